#include "dsp/voices/brass/BrassVoice.h"

#include "dsp/core/CircuitAge.h"
#include "dsp/core/ModulatorPhase.h"
#include "dsp/simd/SimdMath.h"
#include "dsp/voices/MicroTuning.h"

#include <algorithm>
#include <cmath>

namespace VynDSP
{

namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr float centreGain = 0.70710677f;

// Clamps into lo..hi; a NaN lands on lo.
inline float clampOrLow(float x, float lo, float hi) noexcept
{
    return x > lo ? (x < hi ? x : hi) : lo;
}

inline float finiteOr(float x, float fallback) noexcept
{
    return std::isfinite(x) ? x : fallback;
}

inline double usableRate(double rate) noexcept
{
    return (std::isfinite(rate) && rate > 0.0) ? rate : 44100.0;
}
} // namespace

BrassVoice::BrassVoice()
{
    for (auto* osc : {&osc16, &osc8})
    {
        osc->shape = PolyBLEPOscillator::saw;
        osc->waveIndex = 0;
    }
    setSampleRate(44100.0);
}

void BrassVoice::setSampleRate(double rate)
{
    sampleRate = usableRate(rate);
    const double oscRate = 2.0 * sampleRate;
    // The oscillators' output smoother sits well above the audio band at any rate.
    const float smoothing = clampOrLow(static_cast<float>(1.0 - std::exp(-twoPi * 36000.0 / oscRate)), 0.05f, 1.0f);
    for (auto* osc : {&osc16, &osc8})
    {
        osc->sampleRate = oscRate;
        osc->phaseIncrement = osc->frequency / oscRate;
        osc->outputCoefficient = smoothing;
    }

    filter.setSampleRate(sampleRate, 2);
    envelope.setSampleRate(sampleRate);
    decimator.reset();
    declickDecay = static_cast<float>(std::exp(-1.0 / (0.003 * sampleRate)));
}

void BrassVoice::silence(bool clearOscillators)
{
    if (clearOscillators)
    {
        for (auto* osc : {&osc16, &osc8})
        {
            osc->phase = 0.0;
            osc->pwmPhase = 0.0;
            osc->pendingResidual = 0.0f;
            osc->syncedLastSample = false;
            osc->shaperPrimed = false;
        }
        key = -1;
        gainLeft = gainRight = 0.7071f;
        noteOrder = 0;
    }
    noteHeld = false;
    envelope.reset();
    filter.reset();
    decimator.reset();
    lastOut8 = lastOut16 = 0.0f;
    lastOutput = 0.0f;
    declickOffset = 0.0f;
    declickPending = false;
}

void BrassVoice::applyEnvelopeTimes(const BrassParams& params)
{
    // The floors keep the envelope from stepping: a 2 ms attack or release is already a snap.
    const float a = std::max(finiteOr(params.egAttack, 0.0f) * attackScale, 0.002f);
    const float d = std::max(finiteOr(params.egDecay, 0.0f) * decayScale, 0.01f);
    const float s = clampOrLow(params.egSustain, 0.0f, 1.0f);
    const float r = std::max(finiteOr(params.egRelease, 0.0f), 0.002f);
    if (a != envelope.attack || d != envelope.decay || s != envelope.sustain || r != envelope.release)
    {
        envelope.attack = a;
        envelope.decay = d;
        envelope.sustain = s;
        envelope.release = r;
        envelope.updateCoefficients();
    }
}

void BrassVoice::applyFilterSettings(const BrassParams& params)
{
    circuitAgeFactor = ageFactorFor(params.circuitAge);
    voiceCutoffScale = std::max(1.0f + circuitAgeFactor * (cutoffTolerance - 1.0f), 0.1f);
    voiceResonanceScale = std::max(1.0f + circuitAgeFactor * (resonanceTolerance - 1.0f), 0.2f);
    resonance = clampOrLow(voiceResonanceScale * params.vcfReso / 10.0f, 0.0f, 0.95f);
    // Nine octaves of knob: 25 Hz at 0, 12.5 kHz at 10.
    const float c = clampOrLow(params.vcfCutoff / 10.0f, 0.0f, 1.0f);
    baseCutoffHz = 25.0f * std::exp2(8.965784f * c);
    for (auto* osc : {&osc16, &osc8})
    {
        osc->shape = PolyBLEPOscillator::saw;
        osc->waveIndex = 0;
    }
}

void BrassVoice::noteOn(int newKey, float newVelocity, const BrassParams& params, bool multiTrigger,
                        unsigned long long newNoteOrder, int newChannel)
{
    declickPending = true;
    key = newKey;
    channel = newChannel;
    velocity = clampOrLow(newVelocity, 0.0f, 1.0f);
    noteOrder = newNoteOrder;
    noteHeld = true;
    pressure = 0.0f;
    mpeBendSemitones = 0.0f;

    // The low register stays in the middle; above it every voice card has its own place.
    if (key < 53)
    {
        gainLeft = gainRight = centreGain;
    }
    else
    {
        const float p = std::clamp(0.35f * panTolerance, -0.45f, 0.45f);
        const double angle = (static_cast<double>(p) + 1.0) * twoPi / 8.0;
        gainLeft = static_cast<float>(std::cos(angle));
        gainRight = static_cast<float>(std::sin(angle));
    }

    circuitAgeFactor = ageFactorFor(params.circuitAge);

    const float offset = MicroTuning::getOffsetSemitones(key, static_cast<Temperament>(params.temperament));
    baseFrequency = 440.0 * std::exp2((static_cast<double>(offset) + key - 69.0) / 12.0);
    detuneFactor = std::exp2(static_cast<double>(circuitAgeFactor * pitchToleranceCents) / 1200.0);
    sampleCounter = 0;

    attackScale = 1.0f + circuitAgeFactor * (attackTolerance - 1.0f);
    decayScale = 1.0f + circuitAgeFactor * (decayTolerance - 1.0f);
    applyEnvelopeTimes(params);

    // A voice that was idle at the start of the block missed its block update; its filter must
    // not start the note on the settings of its previous one.
    applyFilterSettings(params);

    // Single trigger lets a sounding note glide into the new pitch on the same envelope; a
    // voice already releasing is opened again, or the held key would fade away.
    if (multiTrigger || envelope.stage == AnalogADSR::idleStage || envelope.stage == AnalogADSR::releaseStage)
    {
        envelope.fastRelease = false;
        envelope.updateCoefficients();
        envelope.stage = AnalogADSR::attackStage;
    }
}

void BrassVoice::prepareBlock(const BrassParams& params)
{
    if (envelope.stage == AnalogADSR::idleStage)
        return;
    applyEnvelopeTimes(params);
    applyFilterSettings(params);
}

void BrassVoice::advanceSilently()
{
    if (envelope.stage == AnalogADSR::idleStage)
        return;
    envelope.getNextSample();
    if (envelope.stage == AnalogADSR::idleStage)
        lastOutput = declickOffset = 0.0f;
}

void BrassVoice::setOscillatorFrequency(PolyBLEPOscillator& osc, double target) noexcept
{
    retuneSectionOscillator(osc, target);
}

void BrassVoice::updateWander() noexcept
{
    advancePhase(vibratoPhase, 32.0 * vibratoRateHz / sampleRate);
    const double depthCents = (0.5 + 0.5 * circuitAgeFactor) * 0.7;
    vibratoFactor = std::exp2(depthCents * simd::sineOfCycles(vibratoPhase) / 1200.0);
}

void BrassVoice::updateCutoff(const BrassParams& params, float e) noexcept
{
    float octaves = (params.vcfEgInt / 10.0f) * 6.0f * e;
    if (pressure > 0.001f && params.atVcfCutoff > 0.001f)
        octaves += (params.atVcfCutoff / 10.0f) * 3.5f * pressure;
    cutoffHz = std::exp2(octaves) * baseCutoffHz * voiceCutoffScale * params.cutoffScale;
}

bool BrassVoice::isPlainSection(const BrassParams& params) noexcept
{
    return !(clampOrLow(params.crossMod, 0.0f, 10.0f) > 0.001f) &&
           !(clampOrLow(params.filterFm, 0.0f, 10.0f) > 0.001f) && (params.scale16 || params.scale8);
}

BrassVoice::FrontResult BrassVoice::renderFront(const BrassParams& params, float pitchMultiplier,
                                                float pitchBendSemitones, float& e, float shaped[2], float filtered[2],
                                                float* swept)
{
    if (!beginSample(e))
        return FrontResult::silent;

    const float cm = clampOrLow(params.crossMod, 0.0f, 10.0f);
    const float fm = clampOrLow(params.filterFm, 0.0f, 10.0f);
    const bool crossModOn = cm > 0.001f;
    const bool filterFmOn = fm > 0.001f;
    const bool run16 = params.scale16 || crossModOn || filterFmOn;
    const bool run8 = params.scale8 || crossModOn || filterFmOn;
    if (!run16 && !run8)
        return FrontResult::silent;

    bool coefficientsDue = false;
    if (filterFmOn || (sampleCounter & 7u) == 0)
    {
        updateCutoff(params, e);
        coefficientsDue = !filterFmOn;
    }

    const double f = noteFrequency(pitchBendSemitones);
    ++sampleCounter;
    const double f8 = f * pitchMultiplier;
    const double f16 = 0.5 * f * pitchMultiplier;
    if (!crossModOn)
    {
        if (run16)
            setOscillatorFrequency(osc16, f16);
        if (run8)
            setOscillatorFrequency(osc8, f8);
    }

    const float k = (cm / 10.0f) * 3.5f;
    const float fmDepth = (fm / 10.0f) * 3.5f;
    for (int sub = 0; sub < 2; ++sub)
    {
        if (crossModOn)
        {
            // With both footages on the 8' modulates the 16'; with the 8' alone the 16' modulates
            // the 8'; with neither each modulates the other.
            setOscillatorFrequency(osc8, params.scale16 ? f8 : f8 * std::exp2(static_cast<double>(k * lastOut16)));
            setOscillatorFrequency(
                osc16, (params.scale16 || !params.scale8) ? f16 * std::exp2(static_cast<double>(k * lastOut8)) : f16);
        }

        lastOut16 = run16 ? osc16.render(false, 0.0, nullptr, nullptr) : 0.0f;
        lastOut8 = run8 ? osc8.render(false, 0.0, nullptr, nullptr) : 0.0f;

        float mix;
        if (params.scale16 && params.scale8)
            mix = lastOut16 + lastOut8;
        else if (params.scale16)
            mix = lastOut16;
        else if (params.scale8)
            mix = lastOut8;
        else
            mix = (lastOut16 + lastOut8) * 0.5f;
        shaped[sub] = shapeInput(mix);

        if (filterFmOn)
        {
            // The 8' sweeps the cutoff at audio rate: new coefficients before each sub-sample.
            const float cutoff = std::clamp(std::exp2(lastOut8 * fmDepth) * cutoffHz, 20.0f, 22000.0f);
            if (swept != nullptr)
            {
                // The oscillators never hear the filter: it may run after both sub-samples.
                swept[sub] = cutoff;
                continue;
            }
            filter.prepareCoefficients(cutoff, resonance, thermalAmount, 0);
            filtered[sub] =
                filter.processSubSample(shaped[sub], LadderFilter::FilterMode::LowPass24, sub, thermalAmount);
        }
    }
    if (filterFmOn)
        return swept != nullptr ? FrontResult::swept : FrontResult::filtered;
    return coefficientsDue ? FrontResult::filterDue : FrontResult::filterSettled;
}

float BrassVoice::renderBack(float e, const float filtered[2])
{
    return finishOutput(e, decimator.process(filtered[0], filtered[1]));
}

} // namespace VynDSP
