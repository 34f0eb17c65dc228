#include "matching/AudioSampleMatcher.h"
#include "matching/MelFilterBank.h"
#include "matching/SpectrumFrame.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace VynDSP
{
namespace
{
constexpr int frameSize = 1024;
constexpr int usedBins = frameSize / 2; // bins 1 .. 511

// One frame's log-mel energies and magnitude centroid (in bins).
struct FrameFeatures
{
    float logMel[MelFilterBank::numBands] {};
    double magnitudeSum = 0.0;
    double centroid = 0.0;
};

void featuresOf(SpectrumFrame& spectrum, const MelFilterBank& bank, const float* samples, int start, FrameFeatures& f)
{
    spectrum.analyse(samples, start);
    double weighted = 0.0;
    f.magnitudeSum = 0.0;
    for (int j = 1; j < usedBins; ++j)
    {
        weighted += j * static_cast<double>(spectrum.magnitude(j));
        f.magnitudeSum += spectrum.magnitude(j);
    }
    f.centroid = f.magnitudeSum > 0.0 ? weighted / f.magnitudeSum : 0.0;
    for (int b = 0; b < MelFilterBank::numBands; ++b)
    {
        const auto& w = bank.weights[static_cast<size_t>(b)];
        float energy = 0.0f;
        for (int j = 1; j < usedBins; ++j)
            energy += w[static_cast<size_t>(j)] * spectrum.magnitude(j);
        // The log keeps quiet bands audible next to loud ones, as the ear weighs them.
        f.logMel[b] = std::log(1.0f + 35.0f * energy);
    }
}

// Third-octave bands centred on 1 kHz x 10^(k / 10), 50 Hz .. 12.5 kHz: the range where a
// synthesizer patch's character lies.
constexpr int firstBand = -13;
constexpr int lastBand = 10;
constexpr int numThirdOctaves = lastBand - firstBand + 1;
// Band levels more than this far under the loudest are inaudible next to it: they are taken as
// that floor, so that noise a hundred decibels down does not count as a difference.
constexpr double bandFloorDb = 60.0;
constexpr double distanceScaleDb = 10.0;

struct BandLevels
{
    std::array<double, numThirdOctaves> levels {}; // dB against the signal's total
    std::array<bool, numThirdOctaves> used {};     // the band holds at least one bin
    bool silent = true;
};

// Averaged power spectrum (Hann frames of up to 8192 samples, half overlapping) in third-octave
// bands, each relative to the total and floored bandFloorDb under the loudest.
BandLevels thirdOctaveLevels(const float* x, int n, double sampleRate)
{
    int order = 10;
    while (order < 13 && (2 << order) <= n)
        ++order;
    const int size = 1 << order;
    SpectrumFrame spectrum(order);
    std::vector<double> power(static_cast<size_t>(size / 2), 0.0);
    for (int start = 0; start <= n - size; start += size / 2)
    {
        spectrum.analyse(x, start);
        for (int k = 1; k < size / 2; ++k)
            power[static_cast<size_t>(k)] += static_cast<double>(spectrum.magnitude(k)) * spectrum.magnitude(k);
    }

    BandLevels out;
    const double binHz = sampleRate / size;
    std::array<double, numThirdOctaves> energy {};
    double total = 0.0;
    for (int b = 0; b < numThirdOctaves; ++b)
    {
        const double centre = 1000.0 * std::pow(10.0, (firstBand + b) / 10.0);
        const double lo = centre * std::pow(2.0, -1.0 / 6.0), hi = centre * std::pow(2.0, 1.0 / 6.0);
        if (hi > 0.5 * sampleRate)
            break;
        for (int k = std::max(1, static_cast<int>(std::ceil(lo / binHz))); k < size / 2 && k * binHz < hi; ++k)
        {
            energy[static_cast<size_t>(b)] += power[static_cast<size_t>(k)];
            out.used[static_cast<size_t>(b)] = true;
        }
        total += energy[static_cast<size_t>(b)];
    }
    if (!(total > 1e-12))
        return out;
    out.silent = false;
    double loudest = -1.0e9;
    for (int b = 0; b < numThirdOctaves; ++b)
    {
        out.levels[static_cast<size_t>(b)] = 10.0 * std::log10(std::max(energy[static_cast<size_t>(b)] / total, 1e-30));
        loudest = std::max(loudest, out.levels[static_cast<size_t>(b)]);
    }
    for (auto& level : out.levels)
        level = std::max(level, loudest - bandFloorDb);
    return out;
}

double segmentRms(const float* x, int start, int length)
{
    double sum = 0.0;
    for (int i = start; i < start + length; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / length);
}

// The quiet part of the loss's segment levels, in dB of full scale (both signals peak at 0.95):
// above its top the level term weighs a difference well; under its floor a level is inaudible
// next to the note's loudest part.
constexpr double quietTopDb = -20.0;
constexpr double quietFloorDb = -60.0;
// Decibels that weigh as one unit of level difference: 20 dB between a tail and a sustain count
// half a unit, as much as a loud segment at half the level.
constexpr double envelopeDbScale = 40.0;

double quietDb(double rms)
{
    return std::clamp(20.0 * std::log10(std::max(rms, 1.0e-9)), quietFloorDb, quietTopDb);
}
} // namespace

float AudioSampleMatcher::evaluateMelSpectralLoss(const std::vector<float>& target, const std::vector<float>& rendering,
                                                  double sampleRate)
{
    const int n = static_cast<int>(std::min(target.size(), rendering.size()));
    if (n < frameSize)
        return 1.0f;

    const auto& bank = MelFilterBank::forSampleRate(sampleRate);
    SpectrumFrame spectrum(10);
    FrameFeatures t, r;
    // At most nine frames whatever the length: the search scores hundreds of candidates.
    const int hop = std::max(128, (n - frameSize) / 8);
    double melSum = 0.0, centroidSum = 0.0;
    int frames = 0;
    for (int start = 0; start <= n - frameSize; start += hop)
    {
        featuresOf(spectrum, bank, target.data(), start, t);
        featuresOf(spectrum, bank, rendering.data(), start, r);
        double difference = 0.0, level = 0.0;
        for (int b = 0; b < MelFilterBank::numBands; ++b)
        {
            difference += std::abs(t.logMel[b] - r.logMel[b]);
            level += t.logMel[b];
        }
        if (level > 0.0001)
            melSum += difference / level;
        if (t.magnitudeSum > 0.00001 && r.magnitudeSum > 0.00001)
            centroidSum += std::abs(t.centroid - r.centroid) / usedBins;
        ++frames;
    }

    // Loudness is compared in level, which weighs the loud body of the note, and in decibels
    // where the sample has gone quiet, which weighs those parts as they are heard: a pluck's tail
    // 40 dB down and a sustain 20 dB down hardly differ in level.
    const int segment = n / 16;
    double envSum = 0.0;
    for (int s = 0; s < 16; ++s)
    {
        const double t = segmentRms(target.data(), s * segment, segment);
        const double r = segmentRms(rendering.data(), s * segment, segment);
        envSum += std::abs(t - r);
        if (quietDb(t) < quietTopDb)
            envSum += std::abs(quietDb(t) - quietDb(r)) / envelopeDbScale;
    }

    const double loss = melSum / frames + 0.35 * centroidSum / frames + 0.7 * envSum / 16.0;
    return std::isfinite(loss) ? static_cast<float>(loss) : 1.0e9f;
}

float AudioSampleMatcher::computeFidelityAccuracy(const std::vector<float>& target, const std::vector<float>& rendering,
                                                  double sampleRate, float pitchCents)
{
    const int n = static_cast<int>(std::min(target.size(), rendering.size()));
    if (n < frameSize || !(sampleRate > 0.0) || !std::isfinite(sampleRate))
        return 0.0f;

    // The spectrum is compared in third-octave bands, as the ear groups it, from frames long
    // enough to tell a bass note from the octave below it.
    const auto t = thirdOctaveLevels(target.data(), n, sampleRate);
    const auto r = thirdOctaveLevels(rendering.data(), n, sampleRate);
    double spectral = 0.0;
    if (t.silent != r.silent)
        spectral = 0.0;
    else if (t.silent)
        spectral = 1.0;
    else
    {
        double distance = 0.0;
        int bands = 0;
        for (size_t b = 0; b < t.levels.size(); ++b)
            if (t.used[b] || r.used[b])
            {
                distance += std::abs(t.levels[b] - r.levels[b]);
                ++bands;
            }
        distance = bands > 0 ? distance / bands : 0.0;
        // A close match differs by a decibel or two per band; a sound an octave off or of
        // another wave family by eight and more.
        spectral = std::exp(-distance / distanceScaleDb);
    }

    const int segment = n / 24;
    double diff = 0.0, total = 0.0;
    for (int s = 0; s < 24; ++s)
    {
        const double a = segmentRms(target.data(), s * segment, segment);
        const double b = segmentRms(rendering.data(), s * segment, segment);
        diff += std::abs(a - b);
        total += a + b;
    }
    const double envelope = total > 0.00001 ? std::clamp(1.0 - diff / total, 0.0, 1.0) : 1.0;
    // An unknown pitch deviation counts as a full semitone off.
    const double centsOff = std::isfinite(pitchCents) ? std::min(1.0, std::abs(pitchCents) / 100.0) : 1.0;

    const double score = 0.7 * spectral + 0.2 * envelope + 0.1 * (1.0 - centsOff);
    return std::isfinite(score) ? static_cast<float>(100.0 * std::clamp(score, 0.0, 1.0)) : 0.0f;
}

} // namespace VynDSP
