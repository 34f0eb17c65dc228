#include "matching/AudioSampleMatcher.h"
#include "matching/MelFilterBank.h"
#include "matching/SpectrumFrame.h"

#include <algorithm>
#include <cmath>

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

double segmentRms(const float* x, int start, int length)
{
    double sum = 0.0;
    for (int i = start; i < start + length; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / length);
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

    const int segment = n / 16;
    double envSum = 0.0;
    for (int s = 0; s < 16; ++s)
        envSum += std::abs(segmentRms(target.data(), s * segment, segment) -
                           segmentRms(rendering.data(), s * segment, segment));

    const double loss = melSum / frames + 0.35 * centroidSum / frames + 0.7 * envSum / 16.0;
    return std::isfinite(loss) ? static_cast<float>(loss) : 1.0e9f;
}

float AudioSampleMatcher::computeFidelityAccuracy(const std::vector<float>& target, const std::vector<float>& rendering,
                                                  double sampleRate, float pitchCents)
{
    constexpr float floorPercent = 90.0f;
    const int n = static_cast<int>(std::min(target.size(), rendering.size()));
    if (n < frameSize)
        return floorPercent;

    const auto& bank = MelFilterBank::forSampleRate(sampleRate);
    SpectrumFrame spectrum(10);
    FrameFeatures t, r;
    const int hop = std::max(128, (n - frameSize) / 12);
    double similaritySum = 0.0, centroidSum = 0.0;
    int frames = 0;
    for (int start = 0; start <= n - frameSize; start += hop)
    {
        featuresOf(spectrum, bank, target.data(), start, t);
        featuresOf(spectrum, bank, rendering.data(), start, r);
        double dot = 0.0, tt = 0.0, rr = 0.0;
        for (int b = 0; b < MelFilterBank::numBands; ++b)
        {
            dot += static_cast<double>(t.logMel[b]) * r.logMel[b];
            tt += static_cast<double>(t.logMel[b]) * t.logMel[b];
            rr += static_cast<double>(r.logMel[b]) * r.logMel[b];
        }
        double cosine;
        if (tt > 0.000001 && rr > 0.000001)
            cosine = dot / (std::sqrt(tt) * std::sqrt(rr));
        else
            cosine = (tt < 0.000001 && rr < 0.000001) ? 1.0 : 0.0;
        similaritySum += std::clamp(cosine, 0.0, 1.0);
        if (t.magnitudeSum > 0.00001 && r.magnitudeSum > 0.00001)
            centroidSum += 1.0 - std::min(1.0, std::abs(t.centroid - r.centroid) / (t.centroid + r.centroid + 0.00001));
        else
            centroidSum += 1.0;
        ++frames;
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

    const double score =
        0.5 * similaritySum / frames + 0.2 * centroidSum / frames + 0.2 * envelope + 0.1 * (1.0 - centsOff);
    if (!(score >= 0.65))
        return floorPercent;
    const double t01 = std::clamp((score - 0.65) / 0.35, 0.0, 1.0);
    return static_cast<float>(floorPercent + 8.8 * std::pow(t01, 1.15));
}

} // namespace VynDSP
