#include "dsp/voices/strings/StringVoice.h"

#include "dsp/core/CircuitAge.h"
#include "dsp/core/DspMath.h"
#include "dsp/voices/MicroTuning.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace VynDSP
{

namespace
{
constexpr double kRadiansPerCycle = 6.283185307179586;
// Up to this many saw lanes moving, each runs at width one: a register run costs its setup and
// the lanes standing still beside them, which a voice alone (three lanes at most) and a section
// with a note or two held pay for nothing; from about eight lanes on the registers are faster.
constexpr int fewSawLanes = 4;

double usableVoiceRate(double rate) noexcept
{
    return std::isfinite(rate) && rate > 0.0 ? rate : 44100.0;
}

// Per-voice spread of the attack and release, as component tolerances would leave them.
float attackDeviation(int v) noexcept
{
    switch (v % 4)
    {
    case 0:
        return 0.08f;
    case 2:
        return -0.06f;
    default:
        return 0.02f;
    }
}

float releaseDeviation(int v) noexcept
{
    switch (v % 3)
    {
    case 0:
        return 0.09f;
    case 1:
        return -0.07f;
    default:
        return 0.01f;
    }
}

// Whether more than fewSawLanes of `lanes` are set: a few steps, where a count of the bits would
// be a call on the baseline instruction set.
bool manySawLanes(uint64_t lanes) noexcept
{
    for (int i = 0; i < fewSawLanes; ++i)
        lanes &= lanes - 1;
    return lanes != 0;
}

} // namespace

StringVoice::StringVoice()
{
    for (int lane = 0; lane < SawLanes::maxLanes; ++lane)
        saws.startLane(lane);
}

void StringVoiceControl::setSampleRate(double newSampleRate)
{
    sampleRate = usableVoiceRate(newSampleRate);
}

float StringVoice::oscillatorSmoothing(double rate) noexcept
{
    // The oscillators' output smoother sits well above the audio band at any rate.
    return std::clamp(static_cast<float>(1.0 - std::exp(-kRadiansPerCycle * 36000.0 / rate)), 0.05f, 1.0f);
}

void StringVoice::setSampleRate(double newSampleRate)
{
    StringVoiceControl::setSampleRate(newSampleRate);
    envelope.prepare(sampleRate);
    // The oscillators keep their frequencies, now as increments of the new rate.
    const float outputCoefficient = oscillatorSmoothing(sampleRate);
    lanesAlone = 0;
    for (int lane = 0; lane < 3; ++lane)
    {
        const double increment = saws.frequency(lane) / sampleRate;
        saws.setFrequency(lane, saws.frequency(lane), increment);
        saws.setOutputCoefficient(lane, outputCoefficient);
        lanesAlone |= sawLanesTake(increment) ? 0u : uint64_t {1} << lane;
    }
}

void StringVoice::reset() noexcept
{
    // The oscillators start again from phase 0; the rest of their state runs on.
    for (int lane = 0; lane < 3; ++lane)
        saws.setPhase(lane, 0.0);
    envelope.reset(0);
    balance = KeyBalance {};
    balanceLowPassState = 0.0f;
    balanceHighPassState = 0.0f;
    pitch.vibratoElapsed[0] = 0.0f;
    StringVoiceControl::reset();
}

void StringVoiceControl::reset() noexcept
{
    key = -1;
    noteHeld = false;
}

adsrShape::Times StringVoiceControl::envelopeTimes(const StringsParams& params) const noexcept
{
    adsrShape::Times t;
    t.attack = (0.45f * params.attack + 0.005f) * attackFactor;
    t.decay = 0.5f * params.decay + 0.02f;
    t.sustain = params.sustain / 10.0f;
    t.release = (0.6f * params.release + 0.02f) * releaseFactor;
    // Written so that a NaN knob lands on the shortest time or a zero sustain.
    t.attack = t.attack > 0.0002f ? t.attack : 0.0002f;
    t.decay = t.decay > 0.002f ? t.decay : 0.002f;
    t.release = t.release > 0.002f ? t.release : 0.002f;
    t.sustain = t.sustain > 0.0f ? std::min(t.sustain, 1.0f) : 0.0f;
    return t;
}

void StringVoiceControl::noteOn(int newKey, float newVelocity, const StringsParams& params, int newChannel)
{
    key = newKey;
    channel = newChannel;
    velocity = newVelocity > 0.0f ? std::min(newVelocity, 1.0f) : 0.0f;
    noteHeld = true;
    const float age = ageFactorFor(params.circuitAge);
    attackFactor = 1.0f + age * attackDeviation(voiceIndex);
    releaseFactor = 1.0f + age * releaseDeviation(voiceIndex);
}

void StringVoice::noteOn(int newKey, float newVelocity, const StringsParams& params, int newChannel)
{
    StringVoiceControl::noteOn(newKey, newVelocity, params, newChannel);
    pitch.start(0, newKey, voiceIndex, params.temperament);
    envelope.start(0, envelopeTimes(params));
    balance = keyBalance(params);
}

void StringVoice::setPressure(float newPressure) noexcept
{
    pitch.pressure[0] = newPressure > 0.0f ? std::min(newPressure, 1.0f) : 0.0f;
}

void StringVoice::setNoteBend(float semitones) noexcept
{
    pitch.setNoteBend(0, std::isfinite(semitones) ? semitones : 0.0f);
}

void StringVoice::prepareBlock(const StringsParams& params)
{
    if (!envelope.isActive(0))
        return;
    envelope.set(0, envelopeTimes(params));
    balance = keyBalance(params);
}

KeyBalance StringVoiceControl::keyBalance(const StringsParams& params) const noexcept
{
    KeyBalance balance;
    if (key < 0)
        return balance;
    const float d = static_cast<float>(key - 60);
    const float k = params.kbdBalance;

    if (k < 4.95f)
    {
        // Toward the bass: low keys lifted a little, high keys cut and darkened.
        const float a = (5.0f - k) / 5.0f;
        bool lowPass = true;
        if (key <= 60)
        {
            balance.gain = 1.0f + 0.15f * a;
            lowPass = key >= 51;
        }
        else
        {
            balance.gain = std::pow(10.0f, -std::min(0.9f * d, 28.0f) * a / 20.0f);
        }
        balance.lowPassOn = lowPass;
        if (lowPass)
        {
            const float fc = std::clamp(18000.0f * std::exp2(-1.4f * a * (d + 10.0f) / 12.0f), 1200.0f, 20000.0f);
            balance.lowPassCoef = static_cast<float>(1.0 - std::exp(-kRadiansPerCycle * fc / sampleRate));
        }
    }
    else if (k > 5.05f)
    {
        // Toward the treble: high keys lifted a little, low keys cut and thinned.
        const float b = (k - 5.0f) / 5.0f;
        bool highPass = true;
        if (key >= 60)
        {
            balance.gain = 1.0f + 0.15f * b;
            highPass = key <= 69;
        }
        else
        {
            balance.gain = std::pow(10.0f, -std::min(-0.9f * d, 28.0f) * b / 20.0f);
        }
        balance.highPassOn = highPass;
        if (highPass)
        {
            const float fc = std::clamp(20.0f + 160.0f * b * (10.0f - d) / 12.0f, 20.0f, 500.0f);
            balance.highPassCoef = static_cast<float>(1.0 - std::exp(-kRadiansPerCycle * fc / sampleRate));
        }
    }
    // The centre band (and a knob that is not a number) leaves every key alone.
    return balance;
}

float StringVoice::process(const StringsParams& params, float pitchMultiplier, float pitchBendSemitones,
                           double vibratoValue) noexcept
{
    if (!envelope.isActive(0))
        return 0.0f;
    const float e = envelope.stepLane(0);
    if (!envelope.isActive(0))
        return 0.0f;

    using Step = stringpitch::Step<float>;
    const StringPitchKnobs knobs(params, sampleRate);
    const float cents = Step::cents(knobs, knobs.vibratoCents(vibratoValue), true, pitch, 0);
    double frequency;
    Step::frequency(cents, static_cast<double>(stringvoice::pitchFactor(pitchBendSemitones, 12.0f)),
                    static_cast<double>(pitchMultiplier), pitch, 0, &frequency);
    const bool on[3] = {params.scale16, params.scale8, params.scale4};
    const int footages = int(on[0]) + int(on[1]) + int(on[2]);
    if (footages == 0)
        return 0.0f;

    // The footages' lanes, retuned to their share of the frequency (the note at 8').
    constexpr double footageRatio[3] = {0.5, 1.0, 2.0};
    const bool moving = true;
    uint64_t sounding = 0;
    for (int f = 0; f < 3; ++f)
    {
        if (!on[f])
            continue;
        Step::retune(saws.tuning(), f, &frequency, footageRatio[f], &moving, sampleRate, lanesAlone);
        sounding |= uint64_t {1} << f;
    }
    // The footages that are off read 0, which leaves the sum 0 + 16' + 8' + 4' as it is.
    alignas(64) float out[SawLanes::maxLanes] = {};
    // A voice alone: the set for work one voice wide.
    renderSectionSaws(kernelSetFor(1), saws, sectionSaws(sounding, lanesAlone, 0, 8), out, 1);
    const float sum = ((0.0f + out[0]) + out[1]) + out[2];
    return finishKernel(e, sum, footageDivisor(footages), balance.lowPassOn, balance.lowPassCoef, balanceLowPassState,
                        balance.highPassOn, balance.highPassCoef, balanceHighPassState, velocity, balance.gain);
}

SectionSaws sectionSaws(uint64_t moving, uint64_t alone, int from, int to) noexcept
{
    alone &= moving;
    const uint64_t held = moving & ~alone;
    return {held, alone, from, to, manySawLanes(held)};
}

void renderSectionSaws(KernelSet set, SawLanes& saws, const SectionSaws& run, float* out, int subSamples) noexcept
{
    if (run.inRegisters)
        saws.renderHeld(set, out, subSamples, run.from, run.to, ~run.held);
    else
        for (uint64_t left = run.held; left != 0; left &= left - 1)
        {
            // A few samples a call, then into the lane's column.
            const int lane = std::countr_zero(left);
            float column[8];
            for (int i = 0; i < subSamples; i += 8)
            {
                const int n = std::min(8, subSamples - i);
                saws.renderLane(lane, column, n);
                for (int j = 0; j < n; ++j)
                    out[(i + j) * SawLanes::maxLanes + lane] = column[j];
            }
        }
    for (uint64_t left = run.alone; left != 0; left &= left - 1)
    {
        const int lane = std::countr_zero(left);
        for (int i = 0; i < subSamples; ++i)
            out[i * SawLanes::maxLanes + lane] = saws.renderOscillator(lane, false, 0.0, nullptr, nullptr);
    }
}

} // namespace VynDSP
