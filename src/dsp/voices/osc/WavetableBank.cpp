#include "dsp/voices/osc/WavetableBank.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <vector>

namespace VynDSP
{

namespace
{
constexpr float kPi = 3.1415927f;
constexpr double kRadiansPerCycle = 6.283185307179586;

// Partials quieter than this add nothing audible and are skipped; a level whose peak stays
// below it is left silent rather than blown up by normalisation.
constexpr double kSilence = 0.0001;

// Every level is scaled to this peak so that switching levels or waves keeps the loudness
// and leaves headroom for the oscillator's output smoother.
constexpr float kTablePeak = 0.92f;

struct Partial
{
    int harmonic;
    float amplitude;
};

// Resonance peak centred on harmonic c: w / (1 + k (n - c)^2)
inline float peak(float n, float c, float k, float w)
{
    const float d = n - c;
    return w / (1.0f + k * d * d);
}

// Bell curve centred on harmonic c: w exp(-(n - c)^2 / v)
inline float bell(float n, float c, float v, float w)
{
    const float d = n - c;
    return w * std::exp(-(d * d) / v);
}

// A fixed set of partials, as drawbars give: h's amplitude, 0 where h is not among them.
inline float listed(int h, std::initializer_list<Partial> partials)
{
    for (const Partial& p : partials)
        if (p.harmonic == h)
            return p.amplitude;
    return 0.0f;
}

inline bool among(int h, std::initializer_list<int> harmonics)
{
    return std::find(harmonics.begin(), harmonics.end(), h) != harmonics.end();
}

// The sum of three formant peaks {centre, sharpness, weight} at harmonic n.
inline float formants(float n, const float (&f)[3][3])
{
    return peak(n, f[0][0], f[0][1], f[0][2]) + peak(n, f[1][0], f[1][1], f[1][2]) + peak(n, f[2][0], f[2][1], f[2][2]);
}

// The vowel waves' formants, from wave 36 on (43 and 44 draw theirs below).
constexpr float kVowels[12][3][3] = {
    {{6.0f, 0.35f, 1.0f}, {9.0f, 0.3f, 0.8f}, {19.0f, 0.2f, 0.4f}},     // "ah" (over a faint saw)
    {{2.0f, 0.4f, 1.0f}, {18.0f, 0.25f, 0.9f}, {23.0f, 0.2f, 0.6f}},    // "ee"
    {{2.3f, 0.45f, 1.0f}, {6.7f, 0.35f, 0.45f}, {17.0f, 0.2f, 0.15f}},  // "oo"
    {{3.8f, 0.4f, 1.0f}, {7.0f, 0.35f, 0.65f}, {18.5f, 0.2f, 0.25f}},   // "oh"
    {{4.0f, 0.35f, 1.0f}, {14.0f, 0.25f, 0.85f}, {19.0f, 0.2f, 0.45f}}, // "eh"
    {{4.5f, 0.5f, 1.0f}, {11.0f, 0.45f, 0.9f}, {16.0f, 0.35f, 0.5f}},   // talk box
    {{3.5f, 0.25f, 1.0f}, {7.5f, 0.2f, 0.9f}, {15.0f, 0.18f, 0.7f}},    // choir (with a ripple)
    {},                                                                 // bass vox
    {},                                                                 // robot vox
    {{6.0f, 0.3f, 0.6f}, {2.5f, 0.3f, 0.6f}, {16.0f, 0.25f, 0.7f}},     // vowel morph
    {{3.0f, 0.35f, 1.0f}, {10.0f, 0.25f, 0.6f}, {22.0f, 0.2f, 1.1f}},   // soprano
    {{4.2f, 0.3f, 0.9f}, {9.7f, 0.25f, 0.8f}, {17.3f, 0.2f, 0.7f}},     // alien vox
};

// Harmonic h's amplitude in the recipes of waves 15-47 (n: h as a float): 15-25 digital and
// metallic waves, 26-35 reed, cascade, gong and spectral waves, 36-47 formant (vocal) waves.
float laterHarmonicAmplitude(int wave, int h, float n)
{
    const bool odd = (h & 1) != 0;
    switch (wave)
    {
    case 15: // digital wire
        return std::abs(std::sin(0.42f * n)) / std::sqrt(n);
    case 16: // digital glass: Fibonacci partials
        return among(h, {1, 3, 5, 8, 13, 21, 34, 55}) ? 1.0f / std::sqrt(n) : 0.0f;
    case 17: // 8-bit lo-fi
        return (1.0f - 0.45f * std::cos(n * kPi * 0.125f)) / n;
    case 18: // CZ resonant saw
        return 0.15f / n + peak(n, 8.0f, 0.12f, 1.0f);
    case 19: // CZ resonant pulse
    {
        float a = peak(n, 6.0f, 0.18f, 1.0f);
        if (odd)
            a += 0.15f / n;
        return a;
    }
    case 20: // comb clang: every fourth harmonic from the fundamental
        return h % 4 == 1 ? 1.0f / (1.0f + 0.05f * n) : 0.0f;
    case 21:
        return listed(h, {{1, 1.0f}, {3, 0.45f}, {5, 0.28f}, {7, 0.18f}, {9, 0.12f}, {11, 0.08f}, {13, 0.05f}});
    case 22: // glass chime
        return among(h, {1, 4, 9, 15, 22, 31, 42, 56}) ? 0.9f / (1.0f + 0.03f * n) : 0.0f;
    case 23: // resonant peak
        return 0.05f / n + peak(n, 10.0f, 0.25f, 1.0f);
    case 24:
        return listed(h, {{1, 1.0f}, {2, 0.85f}, {3, 0.8f}});
    case 25:
        return listed(
            h,
            {{1, 1.0f}, {2, 0.9f}, {3, 0.85f}, {4, 0.8f}, {6, 0.7f}, {8, 0.7f}, {10, 0.5f}, {12, 0.4f}, {16, 0.35f}});
    case 26: // reed / oboe: strong odd harmonics at the bottom, weaker even ones above
    {
        constexpr float lowest[] = {0.0f, 1.0f, 0.2f, 1.0f, 0.1f, 0.85f};
        return h <= 5 ? lowest[h] : (odd ? 1.0f / n : 0.4f / n);
    }
    case 27:
        return listed(h, {{1, 1.0f}, {2, 0.24f}, {3, 0.14f}, {4, 0.08f}, {5, 0.05f}});
    case 28:
        return listed(h, {{1, 1.0f},
                          {2, 0.75f},
                          {3, 0.6f},
                          {4, 0.55f},
                          {6, 0.4f},
                          {8, 0.35f},
                          {11, 0.25f},
                          {15, 0.2f},
                          {20, 0.14f}});
    case 29: // harmonic cascade
        return 1.0f / std::pow(n, 0.75f);
    case 30: // odd harmonics
        return odd ? 1.0f / n : 0.0f;
    case 31: // inharmonic gong
        return among(h, {1, 2, 5, 8, 14, 21, 32, 45, 61}) ? 1.0f / std::sqrt(n) : 0.0f;
    case 32: // metallic string
        return std::abs(std::cos(0.12f * n * n)) / n;
    case 33: // spectral formant
        return 0.1f / n + bell(n, 3.0f, 1.5f, 0.8f) + bell(n, 7.0f, 2.5f, 1.0f) + bell(n, 12.0f, 3.5f, 0.6f);
    case 34: // shimmer: a band of upper partials only
        return h >= 6 && h <= 36 ? peak(n, 16.0f, 0.04f, 1.0f) : 0.0f;
    case 35:
        return listed(h, {{1, 1.0f}, {2, 0.7f}, {4, 0.45f}, {8, 0.3f}, {16, 0.18f}});
    case 36: // vocal "ah"
        return formants(n, kVowels[0]) + 0.1f / n;
    case 42: // choir: formants with a slow ripple across the spectrum
        return formants(n, kVowels[6]) * (0.25f * std::cos(0.9f * n) + 0.75f);
    case 43: // bass vox
        return 1.0f / n + bell(n, 5.0f, 1.8f, 0.9f) + bell(n, 6.0f, 1.8f, 0.8f);
    case 44: // robot vox: even harmonics stronger than odd ones
        return (peak(n, 3.0f, 0.3f, 1.0f) + peak(n, 8.0f, 0.25f, 0.8f)) * (0.4f * std::cos(kPi * n) + 0.6f);
    default: // the other vowels
        return formants(n, kVowels[wave - 36]);
    }
}

// Harmonic h's amplitude in a wave's recipe (n: h as a float). Waves 0-5 are the plain shapes,
// 6-10 classics with a character of their own, 11-14 drawbar sets.
float harmonicAmplitude(int wave, int h, float n)
{
    const bool odd = (h & 1) != 0;
    switch (wave)
    {
    case 0: // saw
        return 1.0f / n;
    case 1:  // pulse
    case 30: // odd harmonics
        return odd ? 1.0f / n : 0.0f;
    case 2: // pwm: a 25 % pulse, every fourth harmonic missing
        return std::abs(std::sin(n * kPi * 0.25f)) / n;
    case 3: // noise: a fixed, irregular spectrum with scrambled phases
        return (0.4f * std::sin(3.7f * n) + 0.6f) / std::sqrt(n);
    case 4: // triangle: odd harmonics, alternating sign
        return odd ? 1.0f / (n * n) : 0.0f;
    case 5: // sine
        return h == 1 ? 1.0f : 0.0f;
    case 6: // supersaw
        return (0.45f * std::cos(1.85f * n) + 0.55f) / n;
    case 7: // 303 square
        return odd ? 1.0f / n : 0.22f / n;
    case 8: // alpha juno saw: a strong low end over a saw with extra odd harmonics
    {
        constexpr float lowest[] = {0.0f, 1.5f, 0.5f, 0.5f, 0.6f};
        if (h <= 4)
            return lowest[h];
        float a = 1.0f / n;
        if (odd)
            a += 0.5f / n;
        if (h == 8)
            a += 0.35f;
        return a;
    }
    case 9: // moog warm
    {
        float a = std::exp(-0.02f * n) / n;
        if (odd)
            a += 0.25f / std::pow(n, 1.3f);
        return a;
    }
    case 10: // hard-sync formant
    {
        const float d = (n - 4.5f) / 1.7f;
        return 0.25f / n + std::exp(-0.5f * d * d);
    }
    case 11:
        return listed(h, {{1, 1.0f}, {2, 0.85f}, {3, 0.7f}, {4, 0.55f}, {6, 0.4f}, {8, 0.35f}, {12, 0.2f}});
    case 12:
        return listed(
            h, {{1, 0.95f}, {3, 0.75f}, {7, 0.6f}, {11, 0.45f}, {19, 0.35f}, {27, 0.25f}, {37, 0.18f}, {49, 0.12f}});
    case 13:
        return listed(
            h, {{1, 1.0f}, {2, 0.45f}, {3, 0.15f}, {7, 0.55f}, {8, 0.25f}, {14, 0.35f}, {21, 0.2f}, {28, 0.12f}});
    case 14:
        return listed(h, {{1, 1.0f}, {4, 0.7f}, {10, 0.35f}, {15, 0.2f}, {23, 0.1f}, {33, 0.06f}});
    default:
        return laterHarmonicAmplitude(wave, h, n);
    }
}

// Harmonic h's phase in radians: 0 but in the few recipes that turn their partials.
float harmonicPhase(int wave, int h, float n)
{
    switch (wave)
    {
    case 3:
        return kPi * std::sin(11.3f * n);
    case 4:
        return h % 4 == 3 ? kPi : 0.0f;
    case 6:
        return 0.25f * std::sin(2.3f * n);
    case 7:
        return 0.15f * std::sin(0.4f * n);
    case 47:
        return 0.4f * std::sin(1.618f * n);
    default:
        return 0.0f;
    }
}
} // namespace

WavetableBank::WavetableBank()
    : tables(std::make_unique<float[]>(static_cast<size_t>(numWaves) * numLevels * tableSize))
{
    generateAllTables();
}

const float* WavetableBank::getTable(int wave, int level) const noexcept
{
    wave = std::clamp(wave, 0, numWaves - 1);
    level = std::clamp(level, 0, numLevels - 1);
    return tables.get() + (static_cast<size_t>(wave) * numLevels + static_cast<size_t>(level)) * tableSize;
}

void WavetableBank::generateAllTables()
{
    std::array<float, maxHarmonics + 1> amplitudes {};
    std::array<float, maxHarmonics + 1> phases {};
    std::vector<double> sums(tableSize);

    for (int wave = 0; wave < numWaves; ++wave)
    {
        amplitudes.fill(0.0f);
        phases.fill(0.0f);
        computeHarmonics(wave, amplitudes.data(), phases.data(), maxHarmonics);

        // Level m is the sum of harmonics 1..(128 >> m). Accumulating harmonic by harmonic and
        // storing at every power of two builds all eight levels from one pass, adding the
        // terms in the same order a separate sum per level would.
        std::fill(sums.begin(), sums.end(), 0.0);
        float* waveBase = tables.get() + static_cast<size_t>(wave) * numLevels * tableSize;

        for (int k = 1; k <= maxHarmonics; ++k)
        {
            if (static_cast<double>(amplitudes[k]) > kSilence)
            {
                const double a = amplitudes[k];
                const double p = phases[k];
                const double w = static_cast<double>(k) * kRadiansPerCycle;
                for (int i = 0; i < tableSize; ++i)
                {
                    const double t = static_cast<double>(i) * (1.0 / 2048.0);
                    sums[i] += a * std::sin(p + w * t);
                }
            }

            if ((k & (k - 1)) == 0) // k is a power of two: the top harmonic of one level
            {
                int level = numLevels - 1;
                for (int h = k; h > 1; h >>= 1)
                    --level;
                float* table = waveBase + static_cast<size_t>(level) * tableSize;
                for (int i = 0; i < tableSize; ++i)
                    table[i] = static_cast<float>(sums[i]);
            }
        }

        for (int level = 0; level < numLevels; ++level)
        {
            float* table = waveBase + static_cast<size_t>(level) * tableSize;
            float peakValue = 0.0f;
            for (int i = 0; i < tableSize; ++i)
                peakValue = std::max(peakValue, std::abs(table[i]));

            if (static_cast<double>(peakValue) > kSilence)
            {
                const float gain = kTablePeak / peakValue;
                for (int i = 0; i < tableSize; ++i)
                    table[i] *= gain;
            }
        }
    }
}

void WavetableBank::computeHarmonics(int wave, float* amplitudes, float* phases, int count)
{
    if (amplitudes == nullptr || phases == nullptr || count < 1)
        return;
    if (wave < 0 || wave >= numWaves)
        wave = 5;
    for (int h = 1; h <= count; ++h)
    {
        const auto n = static_cast<float>(h);
        amplitudes[h] = harmonicAmplitude(wave, h, n);
        phases[h] = harmonicPhase(wave, h, n);
    }
}
} // namespace VynDSP
