#include "dsp/voices/osc/WavetableBank.h"

#include <algorithm>
#include <array>
#include <cmath>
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

template <size_t N> void writePartials(const std::array<Partial, N>& partials, float* amplitudes, int count)
{
    for (const auto& p : partials)
        if (p.harmonic <= count)
            amplitudes[p.harmonic] = p.amplitude;
}

template <size_t N> void writeInverseRootPartials(const std::array<int, N>& harmonics, float* amplitudes, int count)
{
    for (int h : harmonics)
        if (h <= count)
            amplitudes[h] = 1.0f / std::sqrt(static_cast<float>(h));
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

namespace
{
// The harmonic recipes of the waves, a family at a time (WavetableBank::computeHarmonics): harmonic
// h's amplitude and phase for h = 1 .. count, each recipe given h, h as a float and whether h is odd.
struct EachHarmonic
{
    int count;
    template <typename Recipe> void operator()(Recipe&& recipe) const
    {
        for (int h = 1; h <= count; ++h)
            recipe(h, static_cast<float>(h), (h & 1) != 0);
    }
};

// Waves 6-10: the classics with a character of their own.
void characterHarmonics(int wave, float* amplitudes, float* phases, int count)
{
    const EachHarmonic forEach {count};

    switch (wave)
    {
    case 6: // supersaw
        forEach(
            [&](int h, float n, bool)
            {
                amplitudes[h] = (0.45f * std::cos(1.85f * n) + 0.55f) / n;
                phases[h] = 0.25f * std::sin(2.3f * n);
            });
        break;

    case 7: // 303 square
        forEach(
            [&](int h, float n, bool odd)
            {
                amplitudes[h] = odd ? 1.0f / n : 0.22f / n;
                phases[h] = 0.15f * std::sin(0.4f * n);
            });
        break;

    case 8: // alpha juno saw: a strong low end over a saw with extra odd harmonics
        forEach(
            [&](int h, float n, bool odd)
            {
                constexpr float lowest[] = {0.0f, 1.5f, 0.5f, 0.5f, 0.6f};
                if (h <= 4)
                {
                    amplitudes[h] = lowest[h];
                    return;
                }
                float a = 1.0f / n;
                if (odd)
                    a += 0.5f / n;
                if (h == 8)
                    a += 0.35f;
                amplitudes[h] = a;
            });
        break;

    case 9: // moog warm
        forEach(
            [&](int h, float n, bool odd)
            {
                float a = std::exp(-0.02f * n) / n;
                if (odd)
                    a += 0.25f / std::pow(n, 1.3f);
                amplitudes[h] = a;
            });
        break;

    case 10: // hard-sync formant
        forEach(
            [&](int h, float n, bool)
            {
                const float d = (n - 4.5f) / 1.7f;
                amplitudes[h] = 0.25f / n + std::exp(-0.5f * d * d);
            });
        break;

    default:
        break;
    }
}

// Waves 0-10: the analogue classics; 0-5 the plain shapes.
void classicHarmonics(int wave, float* amplitudes, float* phases, int count)
{
    const EachHarmonic forEach {count};

    switch (wave)
    {
    case 0: // saw
        forEach([&](int h, float n, bool) { amplitudes[h] = 1.0f / n; });
        break;

    case 1: // pulse
        forEach([&](int h, float n, bool odd) { amplitudes[h] = odd ? 1.0f / n : 0.0f; });
        break;

    case 2: // pwm: a 25 % pulse, every fourth harmonic missing
        forEach([&](int h, float n, bool) { amplitudes[h] = std::abs(std::sin(n * kPi * 0.25f)) / n; });
        break;

    case 3: // noise: a fixed, irregular spectrum with scrambled phases
        forEach(
            [&](int h, float n, bool)
            {
                amplitudes[h] = (0.4f * std::sin(3.7f * n) + 0.6f) / std::sqrt(n);
                phases[h] = kPi * std::sin(11.3f * n);
            });
        break;

    case 4: // triangle: odd harmonics, alternating sign
        forEach(
            [&](int h, float n, bool odd)
            {
                if (odd)
                {
                    amplitudes[h] = 1.0f / (n * n);
                    phases[h] = (h % 4 == 3) ? kPi : 0.0f;
                }
            });
        break;

    case 5: // sine
        amplitudes[1] = 1.0f;
        break;

    default:
        characterHarmonics(wave, amplitudes, phases, count);
        break;
    }
}

// Waves 11-14: sets of partials, as drawbars give.
void additiveHarmonics(int wave, float* amplitudes, int count)
{
    switch (wave)
    {
    case 11:
        writePartials(
            std::array<Partial, 7> {{{1, 1.0f}, {2, 0.85f}, {3, 0.7f}, {4, 0.55f}, {6, 0.4f}, {8, 0.35f}, {12, 0.2f}}},
            amplitudes, count);
        break;

    case 12:
        writePartials(
            std::array<Partial, 8> {
                {{1, 0.95f}, {3, 0.75f}, {7, 0.6f}, {11, 0.45f}, {19, 0.35f}, {27, 0.25f}, {37, 0.18f}, {49, 0.12f}}},
            amplitudes, count);
        break;

    case 13:
        writePartials(
            std::array<Partial, 8> {
                {{1, 1.0f}, {2, 0.45f}, {3, 0.15f}, {7, 0.55f}, {8, 0.25f}, {14, 0.35f}, {21, 0.2f}, {28, 0.12f}}},
            amplitudes, count);
        break;

    case 14:
        writePartials(std::array<Partial, 6> {{{1, 1.0f}, {4, 0.7f}, {10, 0.35f}, {15, 0.2f}, {23, 0.1f}, {33, 0.06f}}},
                      amplitudes, count);
        break;

    default:
        break;
    }
}

// Waves 15-25: digital and metallic waves.
void digitalHarmonics(int wave, float* amplitudes, int count)
{
    const EachHarmonic forEach {count};

    switch (wave)
    {
    case 15: // digital wire
        forEach([&](int h, float n, bool) { amplitudes[h] = std::abs(std::sin(0.42f * n)) / std::sqrt(n); });
        break;

    case 16: // digital glass: Fibonacci partials
        writeInverseRootPartials(std::array<int, 8> {1, 3, 5, 8, 13, 21, 34, 55}, amplitudes, count);
        break;

    case 17: // 8-bit lo-fi
        forEach([&](int h, float n, bool) { amplitudes[h] = (1.0f - 0.45f * std::cos(n * kPi * 0.125f)) / n; });
        break;

    case 18: // CZ resonant saw
        forEach([&](int h, float n, bool) { amplitudes[h] = 0.15f / n + peak(n, 8.0f, 0.12f, 1.0f); });
        break;

    case 19: // CZ resonant pulse
        forEach(
            [&](int h, float n, bool odd)
            {
                float a = peak(n, 6.0f, 0.18f, 1.0f);
                if (odd)
                    a += 0.15f / n;
                amplitudes[h] = a;
            });
        break;

    case 20: // comb clang: every fourth harmonic from the fundamental
        forEach(
            [&](int h, float n, bool)
            {
                if (h % 4 == 1)
                    amplitudes[h] = 1.0f / (1.0f + 0.05f * n);
            });
        break;

    case 21:
        writePartials(
            std::array<Partial, 7> {
                {{1, 1.0f}, {3, 0.45f}, {5, 0.28f}, {7, 0.18f}, {9, 0.12f}, {11, 0.08f}, {13, 0.05f}}},
            amplitudes, count);
        break;

    case 22: // glass chime
        for (int h : {1, 4, 9, 15, 22, 31, 42, 56})
            if (h <= count)
                amplitudes[h] = 0.9f / (1.0f + 0.03f * static_cast<float>(h));
        break;

    case 23: // resonant peak
        forEach([&](int h, float n, bool) { amplitudes[h] = 0.05f / n + peak(n, 10.0f, 0.25f, 1.0f); });
        break;

    case 24:
        writePartials(std::array<Partial, 3> {{{1, 1.0f}, {2, 0.85f}, {3, 0.8f}}}, amplitudes, count);
        break;

    case 25:
        writePartials(std::array<Partial, 9> {{{1, 1.0f},
                                               {2, 0.9f},
                                               {3, 0.85f},
                                               {4, 0.8f},
                                               {6, 0.7f},
                                               {8, 0.7f},
                                               {10, 0.5f},
                                               {12, 0.4f},
                                               {16, 0.35f}}},
                      amplitudes, count);
        break;

    default:
        break;
    }
}

// Waves 26-35: reed, cascade, gong and spectral waves.
void spectralHarmonics(int wave, float* amplitudes, int count)
{
    const EachHarmonic forEach {count};

    switch (wave)
    {
    case 26: // reed / oboe: strong odd harmonics at the bottom, weaker even ones above
        forEach(
            [&](int h, float n, bool odd)
            {
                constexpr float lowest[] = {0.0f, 1.0f, 0.2f, 1.0f, 0.1f, 0.85f};
                amplitudes[h] = h <= 5 ? lowest[h] : (odd ? 1.0f / n : 0.4f / n);
            });
        break;

    case 27:
        writePartials(std::array<Partial, 5> {{{1, 1.0f}, {2, 0.24f}, {3, 0.14f}, {4, 0.08f}, {5, 0.05f}}}, amplitudes,
                      count);
        break;

    case 28:
        writePartials(std::array<Partial, 9> {{{1, 1.0f},
                                               {2, 0.75f},
                                               {3, 0.6f},
                                               {4, 0.55f},
                                               {6, 0.4f},
                                               {8, 0.35f},
                                               {11, 0.25f},
                                               {15, 0.2f},
                                               {20, 0.14f}}},
                      amplitudes, count);
        break;

    case 29: // harmonic cascade
        forEach([&](int h, float n, bool) { amplitudes[h] = 1.0f / std::pow(n, 0.75f); });
        break;

    case 30: // odd harmonics
        forEach([&](int h, float n, bool odd) { amplitudes[h] = odd ? 1.0f / n : 0.0f; });
        break;

    case 31: // inharmonic gong
        writeInverseRootPartials(std::array<int, 9> {1, 2, 5, 8, 14, 21, 32, 45, 61}, amplitudes, count);
        break;

    case 32: // metallic string
        forEach([&](int h, float n, bool) { amplitudes[h] = std::abs(std::cos(0.12f * n * n)) / n; });
        break;

    case 33: // spectral formant
        forEach(
            [&](int h, float n, bool) {
                amplitudes[h] =
                    0.1f / n + bell(n, 3.0f, 1.5f, 0.8f) + bell(n, 7.0f, 2.5f, 1.0f) + bell(n, 12.0f, 3.5f, 0.6f);
            });
        break;

    case 34: // shimmer: a band of upper partials only
        for (int h = 6; h <= std::min(count, 36); ++h)
            amplitudes[h] = peak(static_cast<float>(h), 16.0f, 0.04f, 1.0f);
        break;

    case 35:
        writePartials(std::array<Partial, 5> {{{1, 1.0f}, {2, 0.7f}, {4, 0.45f}, {8, 0.3f}, {16, 0.18f}}}, amplitudes,
                      count);
        break;

    default:
        break;
    }
}

// Waves 36-47: formant (vocal) waves.
void vocalHarmonics(int wave, float* amplitudes, float* phases, int count)
{
    const EachHarmonic forEach {count};

    switch (wave)
    {
    case 36: // vocal "ah"
        forEach(
            [&](int h, float n, bool) {
                amplitudes[h] =
                    peak(n, 6.0f, 0.35f, 1.0f) + peak(n, 9.0f, 0.3f, 0.8f) + peak(n, 19.0f, 0.2f, 0.4f) + 0.1f / n;
            });
        break;

    case 37: // vocal "ee"
        forEach(
            [&](int h, float n, bool)
            { amplitudes[h] = peak(n, 2.0f, 0.4f, 1.0f) + peak(n, 18.0f, 0.25f, 0.9f) + peak(n, 23.0f, 0.2f, 0.6f); });
        break;

    case 38: // vocal "oo"
        forEach(
            [&](int h, float n, bool) {
                amplitudes[h] = peak(n, 2.3f, 0.45f, 1.0f) + peak(n, 6.7f, 0.35f, 0.45f) + peak(n, 17.0f, 0.2f, 0.15f);
            });
        break;

    case 39: // vocal "oh"
        forEach(
            [&](int h, float n, bool)
            { amplitudes[h] = peak(n, 3.8f, 0.4f, 1.0f) + peak(n, 7.0f, 0.35f, 0.65f) + peak(n, 18.5f, 0.2f, 0.25f); });
        break;

    case 40: // vocal "eh"
        forEach(
            [&](int h, float n, bool) {
                amplitudes[h] = peak(n, 4.0f, 0.35f, 1.0f) + peak(n, 14.0f, 0.25f, 0.85f) + peak(n, 19.0f, 0.2f, 0.45f);
            });
        break;

    case 41: // talk box
        forEach(
            [&](int h, float n, bool)
            { amplitudes[h] = peak(n, 4.5f, 0.5f, 1.0f) + peak(n, 11.0f, 0.45f, 0.9f) + peak(n, 16.0f, 0.35f, 0.5f); });
        break;

    case 42: // choir: formants with a slow ripple across the spectrum
        forEach(
            [&](int h, float n, bool)
            {
                amplitudes[h] = (peak(n, 3.5f, 0.25f, 1.0f) + peak(n, 7.5f, 0.2f, 0.9f) + peak(n, 15.0f, 0.18f, 0.7f)) *
                                (0.25f * std::cos(0.9f * n) + 0.75f);
            });
        break;

    case 43: // bass vox
        forEach([&](int h, float n, bool)
                { amplitudes[h] = 1.0f / n + bell(n, 5.0f, 1.8f, 0.9f) + bell(n, 6.0f, 1.8f, 0.8f); });
        break;

    case 44: // robot vox: even harmonics stronger than odd ones
        forEach(
            [&](int h, float n, bool) {
                amplitudes[h] =
                    (peak(n, 3.0f, 0.3f, 1.0f) + peak(n, 8.0f, 0.25f, 0.8f)) * (0.4f * std::cos(kPi * n) + 0.6f);
            });
        break;

    case 45: // vowel morph
        forEach(
            [&](int h, float n, bool)
            { amplitudes[h] = peak(n, 6.0f, 0.3f, 0.6f) + peak(n, 2.5f, 0.3f, 0.6f) + peak(n, 16.0f, 0.25f, 0.7f); });
        break;

    case 46: // soprano
        forEach(
            [&](int h, float n, bool)
            { amplitudes[h] = peak(n, 3.0f, 0.35f, 1.0f) + peak(n, 10.0f, 0.25f, 0.6f) + peak(n, 22.0f, 0.2f, 1.1f); });
        break;

    case 47: // alien vox
        forEach(
            [&](int h, float n, bool)
            {
                amplitudes[h] = peak(n, 4.2f, 0.3f, 0.9f) + peak(n, 9.7f, 0.25f, 0.8f) + peak(n, 17.3f, 0.2f, 0.7f);
                phases[h] = 0.4f * std::sin(1.618f * n);
            });
        break;

    default:
        break;
    }
}

} // namespace

void WavetableBank::computeHarmonics(int wave, float* amplitudes, float* phases, int count)
{
    if (amplitudes == nullptr || phases == nullptr || count < 1)
        return;

    for (int n = 1; n <= count; ++n)
    {
        amplitudes[n] = 0.0f;
        phases[n] = 0.0f;
    }

    if (wave < 0 || wave >= numWaves)
        wave = 5;

    if (wave < 11)
        classicHarmonics(wave, amplitudes, phases, count);
    else if (wave < 15)
        additiveHarmonics(wave, amplitudes, count);
    else if (wave < 26)
        digitalHarmonics(wave, amplitudes, count);
    else if (wave < 36)
        spectralHarmonics(wave, amplitudes, count);
    else
        vocalHarmonics(wave, amplitudes, phases, count);
}
} // namespace VynDSP
