#include "matching/AudioSampleMatcher.h"

#include "dsp/voices/osc/WavetableBank.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace VynDSP
{

const char* const kNoteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

namespace
{
// The note the candidates fall back to when the sample has no pitch the detector trusts.
constexpr float fallbackPitchHz = 130.81f;
constexpr int fallbackNote = 60;

// Pitch outside this range, or a less certain one, is more likely noise or a harmonic than the note.
constexpr float minUsablePitchHz = 25.0f;
constexpr float maxUsablePitchHz = 4000.0f;
constexpr float minPitchConfidence = 0.35f;

constexpr int eightFootScale = 1;

float clampf(float x, float lo, float hi)
{
    return std::min(hi, std::max(lo, x));
}

// A note's peak holds for this long before anything clearly louder follows.
constexpr double firstPeakHoldSeconds = 0.08;
// Below this share of the loudest frame a bump is a click or noise ahead of the note.
constexpr float firstPeakMinLevel = 0.5f;
// What the following frames may exceed the peak by: the ripple that is left of a low note's
// waveform, or of beating oscillators, in windows of two periods (20 ms at least). An attack still rising is steeper
// than this over the hold time for any attack shorter than the four seconds measured at most.
constexpr float firstPeakRipple = 1.03f;

// The first note, on the frame levels taken over `window` frames: its onset, the first level of
// a tenth of the loudest; its peak, the first frame from there at least half the loudest that no
// level of the next `hold` frames clearly exceeds; and `reached`, the first frame within a tenth
// of that peak, where the ripple no longer hides the rise.
struct FirstNote
{
    int onset;
    int peak;
    int reached;
};

FirstNote firstNote(const std::vector<float>& env, int hold, int window)
{
    const int n = static_cast<int>(env.size());
    std::vector<float> smooth(env.size());
    for (int k = 0; k < n; ++k)
    {
        double sum = 0.0;
        int count = 0;
        for (int j = std::max(0, k - (window - 1) / 2); j <= std::min(n - 1, k + window / 2); ++j, ++count)
            sum += static_cast<double>(env[static_cast<size_t>(j)]) * env[static_cast<size_t>(j)];
        smooth[static_cast<size_t>(k)] = static_cast<float>(std::sqrt(sum / count));
    }
    const float loudest = *std::max_element(smooth.begin(), smooth.end());
    int peak = static_cast<int>(std::max_element(smooth.begin(), smooth.end()) - smooth.begin());
    int onset = 0;
    while (onset < peak && smooth[static_cast<size_t>(onset)] < 0.1f * loudest)
        ++onset;
    for (int k = onset; k < n; ++k)
    {
        const float level = smooth[static_cast<size_t>(k)];
        if (level < firstPeakMinLevel * loudest)
            continue;
        const int end = std::min(n, k + hold + 1);
        if (std::all_of(smooth.begin() + k + 1, smooth.begin() + end,
                        [level](float e) { return e <= firstPeakRipple * level; }))
        {
            peak = k;
            break;
        }
    }
    int reached = std::min(onset, peak);
    while (reached < peak && smooth[static_cast<size_t>(reached)] < 0.9f * smooth[static_cast<size_t>(peak)])
        ++reached;
    return {onset, peak, reached};
}
} // namespace

int AudioSampleMatcher::roundHalfEven(double x)
{
    if (!std::isfinite(x))
        return 0;
    // nearbyint follows the default rounding mode, round-to-nearest-even.
    const double r = std::nearbyint(x);
    return static_cast<int>(std::clamp(r, -2.0e9, 2.0e9));
}

float AudioSampleMatcher::secondsToAttackKnob(float s)
{
    return 10.0f * std::pow(clampf((s - 0.001f) / 4.5f, 0.0f, 1.0f), 0.4f);
}

float AudioSampleMatcher::secondsToDecayKnob(float s)
{
    return 10.0f * std::pow(clampf((s - 0.01f) / 6.0f, 0.0f, 1.0f), 0.4f);
}

float AudioSampleMatcher::sustainLevelToKnob(float l)
{
    return 10.0f * clampf(l, 0.0f, 1.0f);
}

float AudioSampleMatcher::secondsToReleaseKnob(float s)
{
    return 10.0f * std::pow(clampf((s - 0.015f) / 6.0f, 0.0f, 1.0f), 0.4f);
}

float AudioSampleMatcher::cutoffHzToKnob(float hz)
{
    constexpr float log2Of1000 = 9.965784f; // the knob spans 20 Hz .. 20 kHz, ten octaves
    return clampf(10.0f * std::log2(clampf(hz, 20.0f, 20000.0f) / 20.0f) / log2Of1000, 0.0f, 10.0f);
}

float AudioSampleMatcher::detectPitchYin(const float* x, int numSamples, double sampleRate, float& confidence)
{
    confidence = 0.0f;
    if (x == nullptr || numSamples <= 0 || !(sampleRate > 0.0))
        return 0.0f;

    // Lags for 35 Hz .. 1500 Hz, with three periods of the lowest in the signal; the shorter
    // periods of higher notes are looked for apart, once a lag is found here.
    const int maxLag = std::min(numSamples / 3, roundHalfEven(sampleRate / 35.0));
    const int minLag = std::max(2, roundHalfEven(sampleRate / 1500.0));
    if (maxLag <= minLag || minLag + maxLag >= numSamples)
        return 0.0f;

    std::vector<float> d(static_cast<size_t>(maxLag) + 1, 0.0f);
    for (int t = 1; t <= maxLag; ++t)
    {
        float sum = 0.0f;
        for (int j = 0; j < maxLag; ++j)
        {
            const float diff = x[j] - x[j + t];
            sum += diff * diff;
        }
        d[static_cast<size_t>(t)] = sum;
    }

    // Cumulative mean normalised difference.
    std::vector<float> dn(static_cast<size_t>(maxLag) + 1, 1.0f);
    float running = 0.0f;
    for (int t = 1; t <= maxLag; ++t)
    {
        running += d[static_cast<size_t>(t)];
        dn[static_cast<size_t>(t)] =
            running > 1e-7f ? d[static_cast<size_t>(t)] * static_cast<float>(t) / running : 1.0f;
    }
    auto at = [&dn](int t) { return dn[static_cast<size_t>(t)]; };

    // The first dip under the threshold from `from` up to `to`, followed down to its bottom; -1
    // when there is none.
    constexpr float threshold = 0.15f;
    auto firstDip = [&](int from, int to)
    {
        for (int t = from; t <= to; ++t)
            if (at(t) < threshold)
            {
                while (t < maxLag && at(t + 1) < at(t))
                    ++t;
                return t;
            }
        return -1;
    };
    // A lag between its neighbours, on the parabola through the three.
    auto interpolated = [&](int t)
    {
        if (t < 2 || t >= maxLag)
            return static_cast<double>(t);
        const float den = 2.0f * (2.0f * at(t) - at(t - 1) - at(t + 1));
        return t + static_cast<double>(std::abs(den) > 1e-6f ? (at(t + 1) - at(t - 1)) / den : 0.0f);
    };

    int lag = firstDip(minLag, maxLag);
    if (lag < 0)
    {
        lag = minLag;
        for (int t = minLag + 1; t <= maxLag; ++t)
            if (at(t) < at(lag))
                lag = t;
    }

    // A note above 1500 Hz repeats within the lags searched above, at two or more of its periods.
    // Its own period is a dip at a shorter lag of which the lag found is a whole multiple: a note
    // at or below 1500 Hz has no such dip, so its reading stays as it was. The shortest lags are
    // searched too, so that a tone above the usable range is read as what it is and turned away,
    // not taken an octave or two down.
    if (const int shortPeriod = firstDip(2, minLag - 1); shortPeriod > 0)
    {
        const double multiple = interpolated(lag) / interpolated(shortPeriod);
        const double whole = std::round(multiple);
        // Within half a semitone of that multiple.
        if (whole >= 2.0 && std::abs(multiple / whole - 1.0) < 0.03)
            lag = shortPeriod;
    }

    if (lag < 2 || lag >= maxLag)
        return 0.0f;

    confidence = clampf(1.0f - at(lag), 0.0f, 1.0f);
    const double period = interpolated(lag);

    // A window of one longest period finds the period, but reads it wherever a held note's
    // vibrato, chorus or settling drift happens to stand (a tine piano or a chorused texture read
    // 10 to 15 cents off). The period is therefore refined over half a second of the note, where
    // there is that much, close to the one found: the choice of octave and the confidence stay
    // those of the short reading, and half a second spans a slow vibrato's cycle.
    const int window = std::clamp(roundHalfEven(0.5 * sampleRate), maxLag, numSamples - maxLag);
    const int reach = std::max(2, roundHalfEven(0.03 * lag)); // half a semitone either way
    const int lo = std::max(1, lag - reach);
    const int hi = std::min(maxLag, lag + reach);
    std::vector<double> longD(static_cast<size_t>(hi - lo) + 1, 0.0);
    for (int t = lo; t <= hi; ++t)
    {
        double sum = 0.0;
        for (int j = 0; j < window; ++j)
        {
            const double diff = static_cast<double>(x[j]) - x[j + t];
            sum += diff * diff;
        }
        longD[static_cast<size_t>(t - lo)] = sum;
    }
    const auto best = static_cast<int>(std::min_element(longD.begin(), longD.end()) - longD.begin());
    // A minimum at the edge of the reach is no dip the short reading's period belongs to.
    if (best == 0 || best == hi - lo)
        return static_cast<float>(sampleRate / period);
    const double la = longD[static_cast<size_t>(best) - 1];
    const double lb = longD[static_cast<size_t>(best)];
    const double lc = longD[static_cast<size_t>(best) + 1];
    const double longDen = 2.0 * (2.0 * lb - la - lc);
    const double longShift = longDen < 0.0 ? (lc - la) / longDen : 0.0;
    return static_cast<float>(sampleRate / (static_cast<double>(lo + best) + longShift));
}

void AudioSampleMatcher::extractAdsr(const float* x, int numSamples, double sampleRate, float& attackSeconds,
                                     float& decaySeconds, float& sustainLevel, float& releaseSeconds, float pitchHz)
{
    attackSeconds = 0.01f;
    decaySeconds = 0.3f;
    sustainLevel = 0.7f;
    releaseSeconds = 0.2f;
    if (x == nullptr || numSamples <= 0 || !(sampleRate > 0.0))
        return;

    // 5 ms frames: short enough for a plucked attack, long enough to smooth out the waveform.
    const int frame = std::max(64, roundHalfEven(0.005 * sampleRate));
    const int n = numSamples / frame;
    if (n <= 3)
        return;

    std::vector<float> env(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        double sum = 0.0;
        for (int j = 0; j < frame; ++j)
        {
            const double s = x[i * frame + j];
            sum += s * s;
        }
        env[static_cast<size_t>(i)] = static_cast<float>(std::sqrt(sum / frame));
    }
    const float maxLevel = *std::max_element(env.begin(), env.end());
    if (!(maxLevel >= 1e-5f))
        return;
    for (auto& e : env)
        e /= maxLevel;
    auto at = [&env](int i) { return env[static_cast<size_t>(i)]; };
    const double frameSeconds = frame / sampleRate;

    // The envelope is that of the first note: a recording of repeated notes has its loudest
    // frame anywhere, and measuring up to it would read seconds of attack for a struck note.
    // A frame of a low note holds part of a period, whose level swings with the phase it starts
    // at: the peak is looked for over two periods.
    const double periodFrames = pitchHz > 0.0f && std::isfinite(pitchHz) ? sampleRate / (pitchHz * frame) : 0.0;
    const int window = std::clamp(static_cast<int>(std::ceil(2.0 * periodFrames)), 4, 64);
    const auto first = firstNote(env, std::max(1, roundHalfEven(firstPeakHoldSeconds * sampleRate / frame)), window);
    const int peakFrame = first.peak;
    // The rise from a tenth to nine tenths of the peak is eight ninths of the rise from the
    // onset to the peak along a straight attack.
    attackSeconds =
        clampf(static_cast<float>(std::max(1, first.reached - first.onset) * frameSeconds * 9.0 / 8.0), 0.001f, 4.0f);

    // The sustain is read after the attack's overshoot has settled and before the release tail.
    const int a = roundHalfEven(0.06 * sampleRate / frame);
    const int b = roundHalfEven(0.1 * sampleRate / frame);
    const int start = std::min(peakFrame + a, n - 1);
    const int tail = n - b;
    float level;
    if (tail > start + 5)
    {
        double sum = 0.0;
        for (int i = start; i < tail; ++i)
            sum += at(i);
        level = static_cast<float>(sum / (tail - start));
    }
    else
        level = at(std::min(peakFrame + 4, n - 1));
    if (level < 0.12f)
        level = 0.0f;
    sustainLevel = std::min(level, 1.0f);

    const float threshold = sustainLevel + 0.15f * (1.0f - sustainLevel);
    int k = peakFrame;
    while (k < n && at(k) > threshold)
        ++k;
    decaySeconds = clampf(static_cast<float>(std::max(1, k - peakFrame) * frameSeconds), 0.02f, 5.0f);

    int r = std::min(std::max(start, tail), n - 1);
    while (r > peakFrame && at(r) < 0.8f * sustainLevel)
        --r;
    int j = r;
    while (j < n && at(j) > 0.05f)
        ++j;
    releaseSeconds = clampf(static_cast<float>(std::max(2, j - r) * frameSeconds), 0.02f, 5.0f);
}

SampleAnalysisResult AudioSampleMatcher::analyze(const juce::AudioBuffer<float>& buffer, double sampleRate,
                                                 bool optimise, const SearchOptions& options)
{
    SampleAnalysisResult result;
    const int n = buffer.getNumSamples();
    const int channels = std::min(2, buffer.getNumChannels());
    if (!std::isfinite(sampleRate) || sampleRate < 8000.0 || n < 512 || channels < 1)
    {
        result.errorMessage = "Audio sample too short or invalid sample rate.";
        return result;
    }

    // A damaged file may decode to NaN or infinite samples; they are taken as silence so that
    // no measure and no setting derived from them is poisoned.
    juce::AudioBuffer<float> input(channels, n);
    for (int ch = 0; ch < channels; ++ch)
    {
        const float* src = buffer.getReadPointer(ch);
        float* dst = input.getWritePointer(ch);
        for (int i = 0; i < n; ++i)
            dst[i] = std::isfinite(src[i]) ? src[i] : 0.0f;
    }

    std::vector<float> mono(static_cast<size_t>(n));
    if (channels >= 2)
    {
        const float* l = input.getReadPointer(0);
        const float* r = input.getReadPointer(1);
        double midSum = 0.0;
        double sideSum = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double mid = (static_cast<double>(l[i]) + r[i]) * 0.5;
            const double side = (static_cast<double>(l[i]) - r[i]) * 0.5;
            midSum += mid * mid;
            sideSum += side * side;
            mono[static_cast<size_t>(i)] = (l[i] + r[i]) * 0.5f;
        }
        if (midSum + sideSum > 1e-5)
        {
            result.stereoWidth = static_cast<float>(sideSum / (midSum + sideSum));
            result.chorusMode = result.stereoWidth > 0.28f ? 2 : (result.stereoWidth > 0.12f ? 1 : 0);
        }
    }
    else
        std::copy(input.getReadPointer(0), input.getReadPointer(0) + n, mono.begin());

    float peak = 0.0f;
    for (float s : mono)
        peak = std::max(peak, std::abs(s));
    if (peak < 1e-4f)
    {
        result.errorMessage = "Audio file is silent or too low in volume.";
        return result;
    }
    const float gain = 0.95f / peak;
    for (auto& s : mono)
        s *= gain;

    float confidence = 0.0f;
    const int pitchStart = settledStart(mono.data(), n, sampleRate);
    float pitch = detectPitchYin(mono.data() + pitchStart, n - pitchStart, sampleRate, confidence);
    if (pitch > minUsablePitchHz && pitch < maxUsablePitchHz && confidence > minPitchConfidence)
    {
        pitch = partialSeriesFundamental(mono.data() + pitchStart, n - pitchStart, sampleRate, pitch);
        result.detectedPitchHz = pitch;
        result.pitchConfidence = confidence;
        const double m = 12.0 * std::log2(static_cast<double>(pitch) / 440.0) + 69.0;
        result.midiNote = std::clamp(roundHalfEven(m), 12, 110);
        result.centsOffset = clampf(static_cast<float>((m - result.midiNote) * 100.0), -50.0f, 50.0f);
        result.vco1Detune = result.centsOffset / 10.0f;
        result.noteName = juce::String(kNoteNames[result.midiNote % 12]) + juce::String(result.midiNote / 12 - 1);
        // The candidates play the detected note itself, and 8' is the footage that sounds a key
        // at its own pitch: 16' or 4' would put every candidate an octave off the sample.
        result.vco1Scale = eightFootScale;
    }
    else
    {
        result.detectedPitchHz = fallbackPitchHz;
        result.midiNote = fallbackNote;
        result.centsOffset = 0.0f;
        result.vco1Detune = 0.0f;
        result.noteName = "C3 (estimated)";
        result.pitchConfidence = 0.0f;
        result.vco1Scale = eightFootScale;
    }

    extractAdsr(mono.data(), n, sampleRate, result.attackSeconds, result.decaySeconds, result.sustainLevel,
                result.releaseSeconds, result.detectedPitchHz);
    result.envAttack = secondsToAttackKnob(result.attackSeconds);
    result.envDecay = secondsToDecayKnob(result.decaySeconds);
    result.envSustain = sustainLevelToKnob(result.sustainLevel);
    result.envRelease = secondsToReleaseKnob(result.releaseSeconds);

    analyzeSpectrum(mono.data(), n, sampleRate, result.detectedPitchHz, result.vco1Wave, result.vco1PulseWidth,
                    result.filterCutoff, result.filterResonance, result.filterEnvAmount, result.vco2On,
                    result.vco2Detune);
    result.vco2Scale = result.vco1Scale;
    result.vco2Wave = result.vco1Wave;

    // A struck or plucked sound: its level falls away instead of holding, so it is played as a
    // decaying keyed note with the hammer transient.
    if (result.sustainLevel < 0.28f && result.decaySeconds > 0.3f)
    {
        result.keyboardTracking = 2;
        result.envSustain = 0.0f;
        result.hammerStrike = 6.5f;
    }

    detectSubBass(mono.data(), n, sampleRate, result.detectedPitchHz, result);
    detectBrassAndStrings(result);
    detectSpaceAndFX(input, sampleRate, result);

    if (optimise)
        optimizeEvolutionary(mono, sampleRate, result, options);

    result.waveName = result.vco1Wave >= 0 && result.vco1Wave < WavetableBank::numWaves
                          ? juce::String(WavetableBank::waveInfos[result.vco1Wave].displayName)
                          : juce::String("Sawtooth");
    result.success = true;
    return result;
}

} // namespace VynDSP
