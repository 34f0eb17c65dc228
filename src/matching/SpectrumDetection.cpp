#include "matching/AudioSampleMatcher.h"
#include "matching/SpectrumFrame.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace VynDSP
{
namespace
{
float clampToRange(float x, float lo, float hi)
{
    return std::min(hi, std::max(lo, x));
}

// Largest magnitude over bins lo .. hi (0 for an empty range).
float largestMagnitude(const SpectrumFrame& spectrum, int lo, int hi)
{
    float best = 0.0f;
    for (int k = lo; k <= hi; ++k)
        best = std::max(best, spectrum.magnitude(k));
    return best;
}

// Spectral centroid in hertz over bins 1 .. 1023 of a 2048-point spectrum, with the magnitude
// sum; `sum` at or below 1e-7 means an empty frame.
double weightedFrequency(const SpectrumFrame& spectrum, double binHz, double& sum)
{
    double weighted = 0.0;
    sum = 0.0;
    for (int k = 1; k < 1024; ++k)
    {
        weighted += k * binHz * spectrum.magnitude(k);
        sum += spectrum.magnitude(k);
    }
    return weighted;
}

double rootMeanSquare(const float* x, int count)
{
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return count > 0 ? std::sqrt(sum / count) : 0.0;
}

constexpr int maxHarmonic = 18;

// Harmonics at least this many bins apart keep their Hann main lobes (two bins either side)
// apart, so each harmonic's peak is its own and a missing one reads as missing.
constexpr double binsBetweenHarmonics = 8.0;
constexpr int minFrameOrder = 11;
constexpr int maxFrameOrder = 15;

// The smallest frame order from minOrder whose bins are at most `spacingHz` / `bins` wide, or
// 0 when that frame is longer than the signal or than the largest frame.
int frameOrderFor(int n, double sr, double spacingHz, double bins, int minOrder)
{
    for (int order = minOrder; order <= maxFrameOrder && (1 << order) <= n; ++order)
        if (sr / (1 << order) <= spacingHz / bins)
            return order;
    return 0;
}

// Peak magnitudes h[1 .. K] at the harmonics of f0 (K at most maxHarmonic, stopping below
// 0.48 x sr), from a frame long enough to resolve them (at least 2048 samples, from a quarter
// into the signal); returns K. A low note needs the longer frame: at 55 Hz the harmonics of a
// 2048-sample frame lie two and a half bins apart and run into each other.
int measureHarmonics(const float* samples, int n, double sr, float f0, float* h)
{
    int order = frameOrderFor(n, sr, f0, binsBetweenHarmonics, minFrameOrder);
    if (order == 0)
        order =
            std::clamp(static_cast<int>(std::floor(std::log2(static_cast<double>(n)))), minFrameOrder, maxFrameOrder);
    const int size = 1 << order;
    SpectrumFrame spectrum(order);
    spectrum.analyse(samples, std::min(n - size, n / 4));
    const double binHz = sr / size;
    const int topBin = size / 2 - 1;

    int harmonics = 0;
    for (int k = 1; k <= maxHarmonic; ++k)
    {
        if (k * static_cast<double>(f0) >= 0.48 * sr)
            break;
        const int c = AudioSampleMatcher::roundHalfEven(k * static_cast<double>(f0) / binHz);
        // The search window widens with pitch: three percent of the fundamental either side.
        const int w = std::max(1, AudioSampleMatcher::roundHalfEven(3.0 * f0 / (100.0 * binHz)));
        h[k] = largestMagnitude(spectrum, std::max(1, c - w), std::min(topBin, c + w));
        harmonics = k;
    }
    return harmonics;
}

// The first harmonic m (2 .. 12) that is missing between two present neighbours, measured
// against the 1/m fall of a sawtooth; 0 when every harmonic is there. A filter only tilts the
// 1/m line, so a filtered sawtooth never shows a gap.
int firstMissingHarmonic(const float* h, int harmonics)
{
    if (!(h[1] > 1e-6f))
        return 0;
    auto relative = [h](int m) { return static_cast<float>(m) * h[m] / h[1]; };
    constexpr float presentLevel = 0.05f; // -26 dB against a sawtooth's harmonic there
    constexpr float gapRatio = 0.3f;      // a missing harmonic stays 10 dB under both neighbours
    for (int m = 2; m <= std::min(12, harmonics - 1); ++m)
    {
        const float below = relative(m - 1), above = relative(m + 1);
        if (below >= presentLevel && above >= presentLevel && relative(m) < gapRatio * std::min(below, above))
            return m;
    }
    return 0;
}

bool isLayerWave(int wave)
{
    // The saw and pulse families whose sound the brass and string sections can layer convincingly.
    return wave == 0 || wave == 1 || wave == 6 || wave == 7 || wave == 9 || wave == 29;
}
} // namespace

void AudioSampleMatcher::analyzeSpectrum(const float* samples, int n, double sr, float f0, int& wave, float& pulseWidth,
                                         float& cutoffKnob, float& resonance, float& envAmount, bool& secondOscOn,
                                         float& secondOscDetune)
{
    wave = 0;
    pulseWidth = 5.0f;
    cutoffKnob = 5.0f;
    resonance = 0.0f;
    envAmount = 0.0f;
    secondOscOn = false;
    secondOscDetune = 0.0f;
    constexpr int frameSize = 2048;
    if (samples == nullptr || n < frameSize || !(sr > 0.0) || !std::isfinite(f0))
        return;

    SpectrumFrame spectrum(11);
    const int start1 = std::min(n - frameSize, n / 4);
    const double binHz = sr / frameSize;

    float h[maxHarmonic + 1] {};
    const int harmonics = measureHarmonics(samples, n, sr, f0, h);
    double e = 0.0;
    for (int k = 1; k <= harmonics; ++k)
        e += static_cast<double>(h[k]) * h[k];

    if (e > 1e-7)
    {
        const int gap = firstMissingHarmonic(h, harmonics);
        if (static_cast<double>(h[1]) * h[1] / e > 0.88)
            wave = 4; // nearly all fundamental: a triangle is the closest soft wave
        else if (gap > 0)
        {
            // A pulse of duty 1/m has no m-th harmonic (the square's missing second harmonic
            // is m = 2); a sawtooth has every harmonic, however hard it is filtered.
            wave = 1;
            pulseWidth = clampToRange(10.0f / static_cast<float>(gap), 0.5f, 5.0f);
        }
        else
            wave = 0;
    }

    spectrum.analyse(samples, start1);

    double magnitudeSum = 0.0;
    const double weighted = weightedFrequency(spectrum, binHz, magnitudeSum);
    const double centroid = magnitudeSum > 1e-7 ? weighted / magnitudeSum : 1000.0;
    // A low-pass sits roughly an octave above the spectral centroid it leaves.
    cutoffKnob = cutoffHzToKnob(static_cast<float>(std::clamp(2.2 * centroid, 60.0, 18000.0)));

    if (h[1] > 1e-6f)
    {
        float peak = 0.0f;
        for (int k = 2; k <= std::min(10, harmonics); ++k)
        {
            const float ratio = h[k] / h[1];
            if (ratio > 1.8f / static_cast<float>(k))
                peak = std::max(peak, static_cast<float>(k) * ratio);
        }
        resonance = peak > 2.0f ? clampToRange((peak - 2.0f) * 1.5f, 0.5f, 6.5f) : 0.0f;
    }

    // A brighter onset than body means a filter envelope that closes after the attack.
    const int start2 = std::max(0, std::min(n - frameSize, roundHalfEven(0.01 * sr)));
    spectrum.analyse(samples, start2);
    double earlySum = 0.0;
    const double earlyWeighted = weightedFrequency(spectrum, binHz, earlySum);
    const double earlyCentroid = earlySum > 1e-7 ? earlyWeighted / earlySum : earlyWeighted;
    if (centroid > 0.0 && earlyCentroid > 1.25 * centroid)
        envAmount = clampToRange(static_cast<float>((earlyCentroid / centroid - 1.0) * 3.0), 0.5f, 4.5f);

    // Beating between two detuned oscillators shows as a slow rise and fall of the rectified
    // signal: count its turning points over half a second.
    const int length = std::min(n - start1, roundHalfEven(0.5 * sr));
    if (length >= 257)
    {
        int count = 0;
        float previous = 0.0f;
        for (int i = 0; i <= length - 2; ++i)
        {
            const float d = std::abs(samples[start1 + i + 1]) - std::abs(samples[start1 + i]);
            if ((previous > 0.0f && d < 0.0f) || (previous < 0.0f && d > 0.0f))
                ++count;
            previous = d;
        }
        const double rate = (count / 2.0) / (length / sr);
        if (rate >= 0.8 && rate <= 8.0)
        {
            secondOscOn = true;
            secondOscDetune = clampToRange(static_cast<float>(0.4 * rate), 0.3f, 2.5f);
        }
    }
}

void AudioSampleMatcher::detectSubBass(const float* samples, int n, double sr, float f0, SampleAnalysisResult& result)
{
    constexpr int minOrder = 12;
    if (samples == nullptr || n < (1 << minOrder) || !(f0 >= 20.0f) || !(sr > 0.0))
        return;
    // The sub-octave and the fundamental must lie apart by more than the two-bin windows they
    // are read in plus the Hann main lobe: a shorter frame would read the fundamental's own skirt
    // as a sub-octave. A sample too short for that frame is not given a sub-oscillator.
    const int order = frameOrderFor(n, sr, 0.5 * f0, 6.0, minOrder);
    if (order == 0)
        return;
    const int frameSize = 1 << order;

    SpectrumFrame spectrum(order);
    const int start = std::clamp(roundHalfEven(0.2 * n), 0, n - frameSize);
    spectrum.analyse(samples, start);
    const double binHz = sr / frameSize;

    auto peakAround = [&](double hz)
    {
        const int b = roundHalfEven(hz / binHz);
        return largestMagnitude(spectrum, std::max(1, b - 2), std::min(frameSize / 2 - 1, b + 2));
    };
    const float subPeak = 0.5f * f0 >= 20.0f ? peakAround(0.5 * f0) : 0.0f;
    const float fundPeak = peakAround(f0);

    // Only a sub-octave the sample really has is recreated: a sub-oscillator added to a bass
    // that has none plays the note an octave below the one heard.
    if (fundPeak > 1e-5f && subPeak > 0.2f * fundPeak)
    {
        result.subLevel = clampToRange(6.5f * subPeak / fundPeak, 3.5f, 8.5f);
        result.subOctave = 0;
        result.subWave = 0;
    }
}

std::vector<float> AudioSampleMatcher::subOctaveShares(const float* samples, int n, double sr, float f0, int maxFrames)
{
    constexpr int minOrder = 12;
    constexpr int partials = 8; // the fundamental's first eight harmonics and the eight sub-octave partials among them
    std::vector<float> shares;
    if (samples == nullptr || n < (1 << minOrder) || !(f0 >= 20.0f) || !(sr > 0.0) || !std::isfinite(f0) ||
        maxFrames < 1)
        return shares;
    // Neighbouring partials of the two series lie half the fundamental apart: each is read in its
    // own few bins, clear of the next one's main lobe (as for the sub-octave detection).
    const int order = frameOrderFor(n, sr, 0.5 * f0, 6.0, minOrder);
    if (order == 0)
        return shares;
    const int frameSize = 1 << order;
    // Frames overlapping by at most half, spread evenly from the first sample to the last.
    const int frames = std::min(maxFrames, 1 + (n - frameSize) / (frameSize / 2));
    SpectrumFrame spectrum(order);
    const double binHz = sr / frameSize;
    // A partial's power is that of the Hann main lobe around it, whichever way it falls between
    // bins (its peak bin alone reads up to 1.4 dB low).
    auto power = [&](double hz)
    {
        const int b = roundHalfEven(hz / binHz);
        double sum = 0.0;
        for (int k = std::max(1, b - 2); k <= std::min(frameSize / 2 - 1, b + 2); ++k)
            sum += static_cast<double>(spectrum.magnitude(k)) * spectrum.magnitude(k);
        return sum;
    };
    std::vector<double> sub(static_cast<size_t>(frames)), total(static_cast<size_t>(frames));
    double loudest = 0.0;
    for (int f = 0; f < frames; ++f)
    {
        const int start =
            frames > 1 ? static_cast<int>(static_cast<int64_t>(n - frameSize) * f / (frames - 1)) : (n - frameSize) / 2;
        spectrum.analyse(samples, start);
        double s = 0.0, h = 0.0;
        for (int k = 1; k <= partials && k * static_cast<double>(f0) < 0.45 * sr; ++k)
        {
            s += power((k - 0.5) * f0);
            h += power(k * static_cast<double>(f0));
        }
        sub[static_cast<size_t>(f)] = s;
        total[static_cast<size_t>(f)] = s + h;
        loudest = std::max(loudest, s + h);
    }
    // The note as it sounds: a frame 20 dB under the loudest (the silence before a late onset, a
    // tail dying away) holds too little of it to say what is heard.
    if (!(loudest > 1e-12))
        return shares;
    for (int f = 0; f < frames; ++f)
        if (total[static_cast<size_t>(f)] >= 0.01 * loudest)
            shares.push_back(static_cast<float>(sub[static_cast<size_t>(f)] / total[static_cast<size_t>(f)]));
    return shares;
}

void AudioSampleMatcher::detectBrassAndStrings(SampleAnalysisResult& r)
{
    const bool lowPitch = r.midiNote < 44 || r.detectedPitchHz <= 145.0f;
    const bool layerWave = isLayerWave(r.vco1Wave);
    const bool subOctaveHeard = r.subLevel > 0.0f;

    // Brass: a moderately quick, held note in the section's range.
    r.brassOn = layerWave && !lowPitch && r.attackSeconds >= 0.015f && r.attackSeconds <= 0.28f && r.midiNote >= 44 &&
                r.midiNote <= 88 && r.sustainLevel >= 0.25f;
    if (r.brassOn)
    {
        r.brassCutoff = clampToRange(r.filterCutoff, 2.5f, 7.5f);
        r.brassResonance = clampToRange(0.7f * r.filterResonance, 1.0f, 4.0f);
        r.brassEnvAmount = std::min(8.5f, std::max(5.0f, 1.3f * r.filterEnvAmount));
        r.brassAttack = r.envAttack;
        r.brassDecay = r.envDecay;
        r.brassSustain = r.envSustain;
        r.brassRelease = r.envRelease;
        // The 16' footage sounds an octave below the key: only for a sample with a sub-octave.
        r.brass16 = subOctaveHeard && r.midiNote < 60;
        r.brass8 = !r.brass16 || r.midiNote >= 48;
        r.brassVolume = 7.5f;
        r.brassChorus = r.stereoWidth > 0.18f ? 1 : 0;
    }

    // Strings: a slower, well sustained note with some width.
    r.stringsOn = layerWave && !lowPitch && r.attackSeconds >= 0.035f && r.sustainLevel >= 0.45f &&
                  (r.chorusMode > 0 || r.stereoWidth > 0.12f);
    if (r.stringsOn)
    {
        r.strings16 = subOctaveHeard && r.midiNote < 65;
        r.strings8 = true;
        r.strings4 = r.midiNote >= 55;
        r.stringsAttack = r.envAttack;
        r.stringsDecay = r.envDecay;
        r.stringsSustain = r.envSustain;
        r.stringsRelease = r.envRelease;
        r.stringsEnsemble = true;
        r.stringsEqHigh = r.filterCutoff > 6.0f ? 1.5f : -0.5f;
        r.stringsVolume = 8.0f;
    }
}

void AudioSampleMatcher::detectSpaceAndFX(const juce::AudioBuffer<float>& buffer, double sr,
                                          SampleAnalysisResult& result)
{
    const int n = buffer.getNumSamples();
    if (n < 2048 || buffer.getNumChannels() < 1 || !(sr > 0.0))
        return;
    const float* left = buffer.getReadPointer(0);
    const float* right = buffer.getNumChannels() >= 2 ? buffer.getReadPointer(1) : left;

    // Reverb: a tail whose side signal is a large share of it is room, not source.
    int tailStart = roundHalfEven(static_cast<double>(0.45f * static_cast<float>(n)));
    tailStart = tailStart < 1024 ? 1024 : std::min(tailStart, n - 1024);
    const int tailLength = n - tailStart;
    if (tailLength > 2048)
    {
        double midSum = 0.0, sideSum = 0.0;
        for (int i = tailStart; i < n; ++i)
        {
            const double mid = (static_cast<double>(left[i]) + right[i]) * 0.5;
            const double side = (static_cast<double>(left[i]) - right[i]) * 0.5;
            midSum += mid * mid;
            sideSum += side * side;
        }
        const double midRms = std::sqrt(midSum / tailLength);
        const double sideRms = std::sqrt(sideSum / tailLength);
        const double share = midRms + sideRms > 1e-5 ? sideRms / (midRms + sideRms) : 0.0;
        if (midRms > 0.012 && share > 0.22)
        {
            result.reverbMix = clampToRange(static_cast<float>(20.0 * midRms + 3.0 * share), 2.0f, 6.0f);
            result.reverbSize = clampToRange(static_cast<float>(2.5 * tailLength / sr), 3.5f, 8.5f);
            result.reverbDamp = 3.0f;
            result.fxRackOn = true;
        }
        else
            result.reverbMix = 0.0f;
    }

    // Echo: a repeating rise in the level envelope of 256-sample frames.
    if (n >= 7936)
    {
        constexpr int hop = 256;
        const int frames = n / hop;
        std::vector<double> e(static_cast<size_t>(frames));
        double mean = 0.0;
        for (int i = 0; i < frames; ++i)
        {
            e[static_cast<size_t>(i)] = rootMeanSquare(left + i * hop, hop);
            mean += e[static_cast<size_t>(i)];
        }
        mean /= frames;
        double variance = 0.0;
        for (double v : e)
            variance += (v - mean) * (v - mean);
        variance /= frames;

        bool echo = false;
        if (variance > 0.003 && std::sqrt(variance) > 0.15 * mean)
        {
            const int maxLag = std::min(n / 512, roundHalfEven(0.7 * sr / hop));
            const int minLag = roundHalfEven(0.12 * sr / hop);
            auto correlation = [&](int lag)
            {
                if (lag < 0 || lag >= frames)
                    return 0.0;
                double cross = 0.0, a = 0.0, b = 0.0;
                for (int m = 0; m + lag < frames; ++m)
                {
                    const double x = e[static_cast<size_t>(m + lag)] - mean;
                    const double y = e[static_cast<size_t>(m)] - mean;
                    cross += x * y;
                    a += x * x;
                    b += y * y;
                }
                return a > 1e-6 && b > 1e-6 ? cross / std::sqrt(a * b) : 0.0;
            };

            int echoLag = -1;
            double echoR = 0.0;
            for (int lag = minLag + 1; lag <= maxLag - 1; ++lag)
            {
                const double r = correlation(lag);
                if (r > 0.65 && r > correlation(lag - 1) && r > correlation(lag + 1) && (echoLag < 0 || r > echoR))
                {
                    echoLag = lag;
                    echoR = r;
                }
            }

            const int earlyFrames = std::min(frames, roundHalfEven(0.35 * sr / hop));
            int loudest = 0;
            for (int i = 1; i < earlyFrames; ++i)
                if (e[static_cast<size_t>(i)] > e[static_cast<size_t>(loudest)])
                    loudest = i;
            const double loudestLevel = earlyFrames > 0 ? e[static_cast<size_t>(loudest)] : 0.0;
            double dip = loudestLevel;
            if (echoLag >= 3 && loudest + 2 < frames)
                for (int i = loudest + 2; i < std::min(loudest + echoLag, frames); ++i)
                    dip = std::min(dip, e[static_cast<size_t>(i)]);

            // The level must fall between the note and its repeat, or the correlation is only
            // the sound's own slow movement.
            if (echoLag > 0 && loudestLevel > 0.02 && dip < 0.4 * loudestLevel)
            {
                echo = true;
                result.delayTime = static_cast<float>(echoLag * hop / sr);
                result.delayFeedback = clampToRange(static_cast<float>(6.5 * echoR), 2.0f, 6.0f);
                result.delayMix = clampToRange(static_cast<float>((echoR - 0.45) * 8.0), 1.5f, 5.5f);
                result.delayPingPong = result.stereoWidth > 0.15f;
                result.fxRackOn = true;
            }
        }
        if (!echo)
            result.delayMix = 0.0f;
    }

    // Tape: a flattened, limited waveform has a low crest factor.
    const double rms = rootMeanSquare(left, n);
    if (rms > 1e-4)
    {
        float peak = 0.0f;
        for (int i = 0; i < n; ++i)
            peak = std::max(peak, std::abs(left[i]));
        const double crest = peak / rms;
        if (crest < 2.5)
        {
            result.tapeDrive = clampToRange(static_cast<float>((2.8 - crest) * 4.0 + 2.5), 2.0f, 6.0f);
            result.tapeOn = true;
            result.fxRackOn = true;
        }
    }
}

} // namespace VynDSP
