#pragma once

#include "dsp/core/CircuitAge.h"
#include "dsp/core/DspMath.h"
#include "dsp/simd/SimdPack.h"
#include "dsp/voices/ParameterBlocks.h"
#include "dsp/voices/mod/AnalogADSR.h"
#include "dsp/voices/osc/PolyBLEPOscillator.h"
#include "dsp/voices/osc/SectionRetune.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>

namespace VynDSP
{

// What a voice of the string section is besides its oscillators: the note, the envelope, the
// vibrato and pitch worked out per sample, and the keyboard-balance filter and levels that finish
// the footages' sum. The strings engine keeps its voices' oscillators in lanes of its own and
// holds these; StringVoice adds the oscillators for a voice on its own.
//
// Plain object; a voice is active exactly while its envelope's stage is not idle.
class StringVoiceControl
{
public:
    double sampleRate = 44100.0;
    AnalogADSR envelope;
    int key = -1;
    int channel = 1; // MIDI channel of the note, -1 for a note without a channel of its own
    float velocity = 0.0f;
    bool noteHeld = false;
    float pressure = 0.0f; // 0..1
    float mpeBendSemitones = 0.0f;
    float pressureVibratoPhase = 0.0f; // cycles
    int voiceIndex = 0;                // position in the engine, 0..15
    float attackFactor = 1.0f;         // per-voice spread of the attack, fixed at note-on
    float releaseFactor = 1.0f;        // per-voice spread of the release, fixed at note-on
    float balanceGain = 1.0f;
    float balanceLowPassCoef = 1.0f;
    float balanceHighPassCoef = 0.0f;
    float balanceLowPassState = 0.0f;
    float balanceHighPassState = 0.0f;
    bool balanceLowPassOn = false;
    bool balanceHighPassOn = false;
    float vibratoElapsed = 0.0f;  // seconds since note-on, for the vibrato delay
    double baseFrequency = 440.0; // note frequency after temperament

    // A pitch factor 2^(value/stepsPerOctave) with the value it was worked out for: held notes
    // repeat the same offsets sample after sample, so the power is taken only when one moves.
    struct PitchFactor
    {
        float value = 0.0f;
        float factor = 1.0f;
        // Exactly 1 when the value is negligible, so an untouched wheel or a zero offset changes
        // nothing.
        float of(float newValue, float stepsPerOctave) noexcept
        {
            if (newValue != value)
            {
                value = newValue;
                factor = std::abs(newValue) > 0.0001f ? fastExp(newValue * (0.69314718f / stepsPerOctave)) : 1.0f;
            }
            return factor;
        }
    };
    PitchFactor centsFactor, mpeBendFactor, pitchBendFactor;

    // The frequency last worked out from baseFrequency and the four factors (bit patterns), which
    // held notes repeat sample after sample.
    struct FrequencyMemo
    {
        uint64_t base = 0;
        uint32_t factors[4] = {};
        double frequency = -1.0;
    } frequencyMemo;

    // Rate of the voice (44100 when not positive) and the envelope's.
    void setSampleRate(double newSampleRate);

    // Starts (or restarts from its current level) a note on this voice.
    void noteOn(int newKey, float newVelocity, const StringsParams& params, int newChannel);

    // Once per block while active: envelope times and the keyboard balance follow the knobs.
    void prepareBlock(const StringsParams& params);

    // Gain and filter of the keyboard balance for this voice's key.
    void updateKbdBalance(const StringsParams& params);

    // Back to silence: envelope idle, filters cleared.
    void reset() noexcept;

    // The sample up to the oscillators: the envelope into e and the note's frequency at 8' (the
    // 16' takes half, the 4' twice). false when the voice is or falls silent.
    bool renderControl(const StringsParams& params, float pitchMultiplier, float pitchBendSemitones,
                       double vibratoValue, float& e, double& frequency) noexcept;

    // renderControl's envelope step alone, for a sample whose frequency is known to be the last
    // one's (the same pitch inputs, no vibrato moving): false when the voice is or falls silent.
    bool renderEnvelope(float& e) noexcept
    {
        if (envelope.stage == AnalogADSR::idleStage)
            return false;
        e = envelope.getNextSample();
        return envelope.stage != AnalogADSR::idleStage;
    }

    // The sample after the oscillators: sum is their output added up, 0 + 16' + 8' + 4' of the
    // footages on, footages their number.
    float finishSample(float e, float sum, int footages) noexcept;

    // finishSample's arithmetic over a float, or a pack of voices side by side: the footage sum
    // over its divisor, the keyboard balance's low-pass and high-pass where they are on (their
    // states move only there), then envelope, velocity and balance gain.
    template <typename V, typename M>
    static ORVELIN_SIMD_INLINE V finishKernel(V e, V sum, float divisor, M lowPassOn, V lowPassCoef, V& lowPassState,
                                              M highPassOn, V highPassCoef, V& highPassState, V velocity,
                                              V gain) noexcept
    {
        V mix = sum / divisor;
        const V low = lowPassState + (mix - lowPassState) * lowPassCoef;
        lowPassState = simd::select(lowPassOn, low, lowPassState);
        mix = simd::select(lowPassOn, low, mix);
        const V high = highPassState + (mix - highPassState) * highPassCoef;
        highPassState = simd::select(highPassOn, high, highPassState);
        mix = simd::select(highPassOn, mix - high, mix);
        return e * mix * velocity * gain;
    }

    // finishKernel where no lane's balance filter is on: the filters' selects would keep every
    // state and the mix as they are, so the same arithmetic without them.
    template <typename V>
    static ORVELIN_SIMD_INLINE V finishUnfiltered(V e, V sum, float divisor, V velocity, V gain) noexcept
    {
        const V mix = sum / divisor;
        return e * mix * velocity * gain;
    }

    // The divisor of a footage sum: a note's footages share one mix level whatever their number,
    // as from a passive resistor mixer (three together are not three times as loud).
    static float footageDivisor(int footages) noexcept { return 0.85f * static_cast<float>(footages); }

private:
    // Sets the envelope times from the knobs and the stored factors; true when any changed.
    bool applyEnvelopeTimes(const StringsParams& params) noexcept;
};

// One voice of the string section on its own: sawtooth oscillators at 16', 8' and 4' footage
// mixed, through the keyboard-balance filter and one ADSR. The voice runs at the base rate; its
// oscillators run freely and are never reset by a note, so a chord's voices never start in step.
class StringVoice : public StringVoiceControl
{
public:
    StringVoice();

    PolyBLEPOscillator osc16; // one octave below the note
    PolyBLEPOscillator osc8;  // at the note
    PolyBLEPOscillator osc4;  // one octave above the note

    // Rate of the voice, its oscillators and its envelope (44100 when not positive).
    void setSampleRate(double newSampleRate);

    // Back to silence: oscillators from phase 0, envelope idle, filters cleared.
    void reset() noexcept;

    // One mono sample. vibratoValue is the engine's shared vibrato wave (-1..1).
    float process(const StringsParams& params, float pitchMultiplier, float pitchBendSemitones,
                  double vibratoValue) noexcept;

    // The footages on, each through its own oscillator object tuned to its share of frequency
    // (the note at 8'), added up in the order 0 + 16' + 8' + 4'.
    float renderFootages(const StringsParams& params, double frequency) noexcept;

    // The coefficient of a section oscillator's output smoother at `rate`.
    static float oscillatorSmoothing(double rate) noexcept;

    // Gives the oscillator its frequency for target; a move under half a millihertz, or a target
    // that is not a number, leaves it where it is.
    static void setOscillatorFrequency(PolyBLEPOscillator& osc, double target) noexcept;
};

namespace stringvoice
{
constexpr float twoPiF = 6.2831853f;

// Each voice's tuning sits a little off, spread evenly over +-1.35 cents across the sixteen.
constexpr float pitchDeviationCents(int v) noexcept
{
    return 0.18f * static_cast<float>(v) - 1.35f;
}

// Vibrato depths in cents per knob step: 70 at full intensity, 45 at full pressure.
constexpr float vibratoCentsPerKnob = 7.0f;
constexpr float pressureVibratoCentsPerKnob = 4.5f;
constexpr float pressureVibratoHz = 5.2f;
constexpr float vibratoDelayPerKnob = 0.18f; // seconds, so the knob spans 0..1.8 s
constexpr float vibratoFadeSeconds = 0.35f;
} // namespace stringvoice

// Inline, so that the engine's lane kernels take it into their own instruction set's code
// instead of calling out (and saving their wide registers around each call) once a voice.
inline bool StringVoiceControl::renderControl(const StringsParams& params, float pitchMultiplier,
                                              float pitchBendSemitones, double vibratoValue, float& e,
                                              double& frequency) noexcept
{
    if (envelope.stage == AnalogADSR::idleStage)
        return false;
    e = envelope.getNextSample();
    if (envelope.stage == AnalogADSR::idleStage)
        return false;

    float cents = 0.0f;
    if (!params.vibratoOff && params.vibInt > 0.001f)
    {
        float fade = 1.0f;
        if (params.vibDelay > 0.05f)
        {
            vibratoElapsed += static_cast<float>(1.0 / sampleRate);
            const float delay = stringvoice::vibratoDelayPerKnob * params.vibDelay;
            fade = vibratoElapsed < delay ? 0.0f
                                          : std::min((vibratoElapsed - delay) / stringvoice::vibratoFadeSeconds, 1.0f);
        }
        cents += static_cast<float>(vibratoValue) * stringvoice::vibratoCentsPerKnob * params.vibInt * fade;
    }

    if (pressure > 0.001f && params.atVibrato > 0.001f)
    {
        pressureVibratoPhase += static_cast<float>(stringvoice::pressureVibratoHz / sampleRate);
        if (pressureVibratoPhase >= 1.0f)
            pressureVibratoPhase -= 1.0f;
        cents += pressure * stringvoice::pressureVibratoCentsPerKnob * params.atVibrato *
                 std::sin(stringvoice::twoPiF * pressureVibratoPhase);
    }

    const float age = ageFactorFor(params.circuitAge);
    if (age > 0.001f)
        cents += age * stringvoice::pitchDeviationCents(voiceIndex);

    const float bend = pitchBendFactor.of(pitchBendSemitones, 12.0f);
    const float noteBend = mpeBendFactor.of(mpeBendSemitones, 12.0f);
    const float detune = centsFactor.of(cents, 1200.0f);
    const uint32_t factors[4] = {std::bit_cast<uint32_t>(bend), std::bit_cast<uint32_t>(pitchMultiplier),
                                 std::bit_cast<uint32_t>(noteBend), std::bit_cast<uint32_t>(detune)};
    auto& memo = frequencyMemo;
    if (std::bit_cast<uint64_t>(baseFrequency) != memo.base || factors[0] != memo.factors[0] ||
        factors[1] != memo.factors[1] || factors[2] != memo.factors[2] || factors[3] != memo.factors[3])
    {
        memo.base = std::bit_cast<uint64_t>(baseFrequency);
        std::copy(std::begin(factors), std::end(factors), std::begin(memo.factors));
        memo.frequency = static_cast<double>(bend) * baseFrequency * static_cast<double>(pitchMultiplier) *
                         static_cast<double>(noteBend) * static_cast<double>(detune);
    }
    frequency = memo.frequency;
    return true;
}

inline float StringVoice::renderFootages(const StringsParams& params, double frequency) noexcept
{
    const bool on[3] = {params.scale16, params.scale8, params.scale4};
    PolyBLEPOscillator* const own[3] = {&osc16, &osc8, &osc4};
    constexpr double footageRatio[3] = {0.5, 1.0, 2.0};
    float sum = 0.0f;
    for (int f = 0; f < 3; ++f)
    {
        if (!on[f])
            continue;
        setOscillatorFrequency(*own[f], footageRatio[f] * frequency);
        sum += own[f]->render(false, 0.0, nullptr, nullptr);
    }
    return sum;
}

} // namespace VynDSP
