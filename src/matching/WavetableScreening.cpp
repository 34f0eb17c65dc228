/*
 * Ranks the wavetables in the bank by how closely their harmonic balance matches a recorded note
 * of known pitch, and returns the best indices first. One frame of the note is reduced to the
 * strongest magnitude near each of its first 16 harmonics. A single cycle of each eligible table
 * is then reduced to the same 16 values and scored against that profile. Unusable input or a frame
 * with almost no harmonic energy gives an empty list.
 */
#include "matching/AudioSampleMatcher.h"
#include "matching/SpectrumFrame.h"

#include "dsp/voices/osc/WavetableBank.h"

#include <algorithm>
#include <cmath>

namespace VynDSP
{

std::vector<int> AudioSampleMatcher::screenCandidateWavetables(const float* samples, int numSamples, double sampleRate,
                                                               float pitchHz, int maxCandidates)
{
    // The negated comparisons also turn away a NaN pitch or rate, which would pass a plain "less
    // than" test.
    if (samples == nullptr || numSamples < 1024 || !(pitchHz >= 20.0f) || !(sampleRate > 0.0) || maxCandidates <= 0)
        return {};

    constexpr int frameSize = 2048;
    constexpr int harmonics = 16;
    // Starts a fifth of the way in, but early enough for a full frame: 3000 samples start at 600,
    // 2200 at 152, and 1024 at 0.
    const int offset = std::max(0, std::min(roundHalfEven(0.2 * numSamples), numSamples - frameSize));
    // A sample shorter than a frame is analysed zero-padded.
    std::vector<float> frame(frameSize, 0.0f);
    std::copy(samples + offset, samples + std::min(numSamples, offset + frameSize), frame.begin());
    SpectrumFrame spectrum(11);
    spectrum.analyse(frame.data(), 0);

    const double binHz = sampleRate / frameSize;
    float profile[harmonics + 1] {};
    double energy = 0.0;
    for (int h = 1; h <= harmonics; ++h)
    {
        // Harmonics from here up stay zero in the profile, yet still count in a table's own
        // energy, so tables strong up there score lower.
        if (h * static_cast<double>(pitchHz) >= 0.48 * sampleRate)
            break;
        const int bin = roundHalfEven(h * static_cast<double>(pitchHz) / binHz);
        float best = 0.0f;
        // Two bins either side allow for a slightly wrong pitch, and the lower clamp keeps bin 0
        // out: 440 Hz at 44100 gives bin 20, searched 18 to 22.
        for (int k = std::max(bin, 3) - 2; k <= std::min(bin, 1021) + 2; ++k)
            best = std::max(best, spectrum.magnitude(k));
        profile[h] = best;
        energy += static_cast<double>(best) * best;
    }
    if (energy < 0.0000001)
        return {};

    struct Candidate
    {
        int wave;
        float score;
    };
    std::vector<Candidate> candidates;
    const auto& bank = WavetableBank::getInstance();
    constexpr int cycleLength = 512;
    SpectrumFrame cycleSpectrum(9);
    std::vector<float> cycle(cycleLength);
    // A low note screens only the analog waves: the digital and spectral ones lose their
    // character an octave or two down.
    const int lastWave = pitchHz <= 160.0f ? 11 : WavetableBank::numWaves - 1;
    for (int w = 0; w <= lastWave; ++w)
    {
        const float* table = bank.getTable(w, 0);
        for (int i = 0; i < cycleLength; ++i)
        {
            const double position = static_cast<double>(i) / cycleLength * WavetableBank::tableSize;
            const int p = static_cast<int>(std::floor(position)) & WavetableBank::tableMask;
            const float a = table[p];
            const float b = table[(p + 1) & WavetableBank::tableMask];
            cycle[static_cast<size_t>(i)] = a + (b - a) * static_cast<float>(position - std::floor(position));
        }
        // The frame holds exactly one cycle, so bin h is harmonic h and no window is needed.
        cycleSpectrum.analyseRaw(cycle.data());

        double own = 0.0, dot = 0.0;
        for (int h = 1; h <= harmonics; ++h)
        {
            const double m = cycleSpectrum.magnitude(h);
            own += m * m;
            dot += m * profile[h];
        }
        // Cosine similarity, so loudness cancels out; a silent table scores 0 instead of dividing
        // by zero.
        float score = own > 0.0000001 ? static_cast<float>(dot / (std::sqrt(own) * std::sqrt(energy))) : 0.0f;
        // The analog waves are what such samples most often were; they win a close call.
        if (w < 12)
            score *= 1.12f;
        candidates.push_back({w, score});
    }

    // Stable, so equal scores keep ascending wave order.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
    std::vector<int> waves;
    for (size_t i = 0; i < candidates.size() && static_cast<int>(i) < maxCandidates; ++i)
        waves.push_back(candidates[i].wave);
    return waves;
}

} // namespace VynDSP
