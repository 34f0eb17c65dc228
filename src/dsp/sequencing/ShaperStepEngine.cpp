/*
 * Steps a pattern forward one sample at a time and applies its value to the audio as gain,
 * low-pass cutoff and pan. advanceSample finds the step and phase, from the host's beat position
 * or from its own clock, and leaves the result in stepValue, pitchOffset and fadeLevel.
 * processAudio reads the first and last of these and does not move the clock, so advanceSample
 * goes first for each sample. The pitch offset is only computed here, not applied to the audio.
 * installPattern copies a listed pattern into the live settings that both methods read.
 */
#include "dsp/sequencing/ShaperStepEngine.h"

#include <algorithm>
#include <cmath>

namespace VynDSP
{

namespace
{
constexpr double pi = 3.14159265358979323846;
// The fade nears its target exponentially, so a level under this counts as fully off.
constexpr float fadeFloor = 0.0001f;

// Needed before clamping, because std::clamp lets a NaN through.
float finiteOrDefault(float v, float fallback) noexcept
{
    return std::isfinite(v) ? v : fallback;
}

double beatsPerStep(int rateIndex) noexcept
{
    // Indices past the list (a damaged setting) step in sixteenths.
    return rateIndex >= 0 && rateIndex < numSequencerRates ? sequencerBeatsPerStep[rateIndex] : 0.25;
}

// x^1.75 without a call to pow: x * sqrt(x) * sqrt(sqrt(x)).
float pow175(float x) noexcept
{
    // For x = 0.25 this is 0.25 * 0.5 * 0.7071 = 0.0884. x must not be negative, or the root is
    // NaN.
    const float r = std::sqrt(x);
    return x * r * std::sqrt(r);
}

// The factor a step's shape gives its level at phase x (0..1); a shape outside the list gives
// silence, so a damaged step never sounds louder than its level.
float shapeFactor(int shape, float x, bool& known) noexcept
{
    known = true;
    switch (shape)
    {
    case SHAPE_FLAT:
        return 1.0f;
    case SHAPE_DECAY:
        return pow175(std::max(1.0f - x, 0.0f));
    case SHAPE_RISE:
        return pow175(x);
    case SHAPE_TRIANGLE:
        return 1.0f - 2.0f * std::abs(x - 0.5f);
    case SHAPE_COSINE:
        return 0.5f - 0.5f * static_cast<float>(std::cos(2.0 * pi * x));
    default:
        known = false;
        return 0.0f;
    }
}
} // namespace

ShaperStepEngine::ShaperStepEngine()
{
    // The order matters: the list has to be filled before pattern 0 can be installed. Loading the
    // favourites reads the disk, so an engine is not to be built on the audio thread.
    setSampleRate(44100.0);
    initPresets();
    loadFavoritesFromDisk();
    if (!patterns.empty())
        installPattern(0);
}

void ShaperStepEngine::setSampleRate(double newRate)
{
    sampleRate = newRate > 1000.0 && std::isfinite(newRate) ? newRate : 44100.0;
    const juce::dsp::ProcessSpec spec {sampleRate, 1, 2};
    for (auto* filter : {&resonantFilter, &flatFilter})
    {
        filter->prepare(spec);
        filter->setType(juce::dsp::StateVariableTPTFilterType::lowpass);
    }
    // Outside the range of clamped values, so the next processFilter call has to set both
    // coefficients for the new rate.
    lastCutoffHz = lastResonance = -1.0f;
    // One-pole smoothing with a time constant of 6 ms for pitch and 15 ms for the fade; at 44100
    // Hz the pitch moves about 0.0038 of the remaining distance per sample.
    pitchSmoothCoef = static_cast<float>(1.0 - std::exp(-1.0 / (0.006 * sampleRate)));
    fadeCoef = static_cast<float>(1.0 - std::exp(-1.0 / (0.015 * sampleRate)));
    // Makes advanceSample recompute smoothCoef, which depends on the rate.
    lastSmooth = -1.0f;
    smoothCoef = 0.5f;
    reset();
}

void ShaperStepEngine::reset() noexcept
{
    stepPosition = 0.0;
    currentStep = 0;
    stepValue = 1.0f;
    pitchOffset = 0.0f;
    smoothedValue = 1.0f;
    noteCount = 0;
    notesHeld = false;
    // Jumps straight to the end state, so a reset does not fade.
    fadeLevel = enabled ? 1.0f : 0.0f;
    resonantFilter.reset();
    flatFilter.reset();
}

// A bad index changes nothing. The play position is kept, so a pattern can change while running.
bool ShaperStepEngine::installPattern(int index) noexcept
{
    if (index < 0 || index >= static_cast<int>(patterns.size()))
        return false;
    const auto& p = patterns[static_cast<size_t>(index)];
    steps = p.steps;
    rateIndex = p.rateIndex;
    swing = p.swing;
    smooth = p.smooth;
    volDepth = p.volDepth;
    filterDepth = p.filterDepth;
    filterCutoffHz = p.filterCutoffHz;
    filterReso = p.filterReso;
    pitchDepth = p.pitchDepth;
    panDepth = p.panDepth;
    mix = p.mix;
    for (int i = 0; i < maxSteps; ++i)
    {
        levels[i] = p.levels[i];
        shapes[i] = p.shapes[i];
        gates[i] = p.gates[i];
    }
    currentPatternIndex = index;
    return true;
}

// A level of 0.2 becomes 0.8. Gates and shapes stay, so closed steps remain at 0.
void ShaperStepEngine::invertPattern() noexcept
{
    for (auto& level : levels)
        level = 1.0f - level;
}

void ShaperStepEngine::initPresets()
{
    patterns.clear();
    patterns.reserve(numFactoryPatterns);
    appendFactoryPatterns(patterns);
}

void ShaperStepEngine::advanceSample(double bpm, double ppq, bool isPlaying) noexcept
{
    fadeLevel += ((enabled ? 1.0f : 0.0f) - fadeLevel) * fadeCoef;
    if (!enabled && fadeLevel < fadeFloor)
    {
        stepValue = 1.0f;
        pitchOffset = 0.0f;
        return;
    }

    // Keeps the step index inside the arrays whatever the setting holds.
    const int length = std::clamp(steps, 2, maxSteps);
    const double beats = beatsPerStep(rateIndex);
    int step = 0;
    double phase = 0.0;
    if (triggerMode == SYNC && isPlaying)
    {
        // Locked to the host: the step follows the beat position, whatever the notes do.
        const double d = std::fmod(ppq > 0.0 && std::isfinite(ppq) ? ppq : 0.0, length * beats);
        // With 16 steps of 0.25 beats, a position of 5.1 wraps to 1.1, which is step 4 at phase
        // 0.4. The clamp catches a quotient rounded up to the length.
        step = std::clamp(static_cast<int>(std::floor(d / beats)), 0, length - 1);
        phase = (d - step * beats) / beats;
    }
    else
    {
        if (triggerMode != FREE && !notesHeld && !holdActive)
        {
            // Idle: the play head rests on the first step and the signal is left at full level.
            currentStep = 0;
            stepValue = 1.0f;
            pitchOffset = 0.0f;
            return;
        }
        // A tempo of 20 BPM or less (or none) runs the clock as at 120.
        const double beatsPerSecond = bpm > 20.0 && std::isfinite(bpm) ? bpm / 60.0 : 2.0;
        // At 120 BPM in sixteenths this is 8 steps per second, divided over the samples.
        stepPosition += beatsPerSecond / beats / sampleRate;
        // Written as a negation so that NaN is caught too.
        if (!(stepPosition >= 0.0) || !std::isfinite(stepPosition))
            stepPosition = 0.0;
        // The remainder is kept, so wrapping does not make the clock drift.
        if (stepPosition >= length)
            stepPosition = std::fmod(stepPosition, static_cast<double>(length));
        const double whole = std::floor(stepPosition);
        step = std::clamp(static_cast<int>(whole), 0, length - 1);
        phase = stepPosition - whole;
    }

    // Swing delays the shape of every odd step and squeezes it into the rest of the step; the
    // step boundaries stay where they are.
    if ((step & 1) != 0 && swing > 0.01f)
    {
        // A swing of 0.2 gives w = 0.07: the shape waits for 7% of the step. The cap holds w below
        // 0.3.
        const double w = 0.35 * std::min(swing, 0.85f);
        phase = phase < w ? 0.0 : (phase - w) / (1.0 - w);
    }
    currentStep = step;

    float value = 0.0f;
    if (gates[step])
    {
        bool known = false;
        const float factor = shapeFactor(shapes[step], std::clamp(static_cast<float>(phase), 0.0f, 1.0f), known);
        if (known)
            value = finiteOrDefault(levels[step], 0.0f) * factor;
    }

    const float s = std::min(finiteOrDefault(smooth, 0.0f), 0.999f);
    if (s >= 0.005f)
    {
        if (std::abs(s - lastSmooth) > 0.001f)
        {
            lastSmooth = s;
            // A smooth of 0.06 gives a time constant of 2.6 ms. The exponential is recomputed only
            // when the setting moves.
            smoothCoef = static_cast<float>(1.0 - std::exp(-1.0 / (sampleRate * (0.035 * s + 0.0005))));
        }
        value = smoothedValue + (value - smoothedValue) * smoothCoef;
    }
    // Stored even with smoothing off, so switching it on starts from the current value.
    smoothedValue = value;
    stepValue = std::clamp(value, 0.0f, 1.0f);

    const float depth = finiteOrDefault(pitchDepth, 0.0f);
    // Fade and mix scale the offset here, because pitch does not pass through the blend in
    // processAudio.
    const float target = fadeLevel * mix * (std::abs(depth) > 0.01f ? stepValue * depth : 0.0f);
    pitchOffset += (finiteOrDefault(target, 0.0f) - pitchOffset) * pitchSmoothCoef;
}

void ShaperStepEngine::processAudio(float& left, float& right) noexcept
{
    if (fadeLevel < fadeFloor && !enabled)
        return;
    if (triggerMode == RETRIG && !notesHeld && !holdActive)
        return;

    const float v = stepValue;
    const float dryL = left, dryR = right;
    float l = left, r = right;

    if (volDepth > 0.001f)
    {
        // With a depth of 0.85, a value of 0 leaves a gain of 0.15 and a value of 1 leaves the
        // level unchanged.
        const float gain = 1.0f - volDepth + volDepth * v;
        l *= gain;
        r *= gain;
    }

    if (filterCutoffHz < 19200.0f || std::abs(filterDepth) > 0.005f || filterReso > 0.05f)
    {
        // The sweep spans up to five octaves: 450 Hz at depth 0.35 and value 1 becomes 450 *
        // 2^1.75, about 1514 Hz.
        float cutoff = filterCutoffHz;
        if (filterDepth > 0.005f)
            cutoff *= std::exp2(5.0f * filterDepth * v); // high steps open the filter
        else if (filterDepth < -0.005f)
            cutoff *= std::exp2(5.0f * filterDepth * (1.0f - v)); // low steps close it
        processFilter(l, r, cutoff, filterReso);
    }

    if (std::abs(panDepth) > 0.001f)
    {
        const float p = std::clamp((2.0f * v - 1.0f) * panDepth, -1.0f, 1.0f);
        // Equal-power pan, scaled so that a value of 0.5 gives both sides a gain of 1; a hard pan
        // raises one side to 1.414.
        const double angle = (p + 1.0) * pi / 4.0;
        l *= 1.4142f * static_cast<float>(std::cos(angle));
        r *= 1.4142f * static_cast<float>(std::sin(angle));
    }

    const float f = fadeLevel;
    const float m = std::clamp(mix, 0.0f, 1.0f);
    // The inner blend is the mix and the outer one the on/off fade, so at a fade of 0 the dry
    // signal is returned.
    left = (1.0f - f) * dryL + f * ((1.0f - m) * dryL + m * l);
    right = (1.0f - f) * dryR + f * ((1.0f - m) * dryR + m * r);
}

void ShaperStepEngine::processFilter(float& left, float& right, float cutoffHz, float resonance) noexcept
{
    // Just under half the sample rate, above which the filter's cutoff has no meaning.
    const float top = static_cast<float>(0.485 * sampleRate);
    const float cutoff = std::isfinite(cutoffHz) ? std::clamp(cutoffHz, 20.0f, top) : top;
    const float reso = std::clamp(finiteOrDefault(resonance, 0.0f), 0.0f, 0.95f);

    // The filters' coefficients follow only a cutoff or resonance that has really moved.
    if (std::abs(cutoff - lastCutoffHz) > 0.1f)
    {
        lastCutoffHz = cutoff;
        resonantFilter.setCutoffFrequency(cutoff);
        flatFilter.setCutoffFrequency(cutoff);
    }
    if (std::abs(reso - lastResonance) > 0.0005f)
    {
        lastResonance = reso;
        // Q runs from 0.7071, which has no resonant peak, to about 6.9 at the 0.95 limit.
        resonantFilter.setResonance(0.7071f + 6.5f * reso);
        flatFilter.setResonance(0.7071f);
    }

    // Two 12 dB stages in series: a 24 dB low-pass whose resonance comes from the first alone.
    left = resonantFilter.processSample(0, left);
    right = resonantFilter.processSample(1, right);
    left = flatFilter.processSample(0, left);
    right = flatFilter.processSample(1, right);

    // The filters feed back their own state, so a NaN would stay in them; clearing both costs one
    // silent sample.
    if (!std::isfinite(left) || !std::isfinite(right))
    {
        resonantFilter.reset();
        flatFilter.reset();
        left = right = 0.0f;
    }
}

} // namespace VynDSP
