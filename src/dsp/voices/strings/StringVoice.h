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

// A voice's envelope times from the knobs and its own spread (StringVoiceControl's factors).
struct StringEnvelopeTimes
{
    float attack = 0.01f, decay = 0.3f, sustain = 0.7f, release = 0.4f; // seconds, level 0..1

    // Gives `envelope` these times; true when any changed (its coefficients are then stale).
    bool applyTo(AnalogADSR& envelope) const noexcept;
    // Gives `envelope` these times and starts it from the level where it stands, so that a
    // retrigger never clicks.
    void start(AnalogADSR& envelope) const noexcept;
};

// The keyboard balance of a voice's key: its gain, and the one-pole filter that darkens high keys
// (low-pass) or thins low ones (high-pass) when the knob leaves the centre.
struct KeyBalance
{
    float gain = 1.0f;
    float lowPassCoef = 1.0f;
    float highPassCoef = 0.0f;
    bool lowPassOn = false;
    bool highPassOn = false;
};

// What a voice of the string section is besides its sound: the note, its pitch worked out per
// sample (vibrato, pressure vibrato, bends, tolerances), and the settings its envelope and
// keyboard balance take from the knobs. The strings engine keeps these per voice and the sound's
// state (oscillators, envelopes, balance filters) in lanes of its own; StringVoice adds that state
// for a voice on its own.
//
// Plain object.
class StringVoiceControl
{
public:
    double sampleRate = 44100.0;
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
    float vibratoElapsed = 0.0f;       // seconds since note-on, for the vibrato delay
    double baseFrequency = 440.0;      // note frequency after temperament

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

    // Rate of the voice (44100 when not positive).
    void setSampleRate(double newSampleRate);

    // Takes a note: its key, velocity and channel, its pitch and its spread of envelope times.
    // The owner starts the envelope (envelopeTimes().start) and sets the balance (keyBalance).
    void noteOn(int newKey, float newVelocity, const StringsParams& params, int newChannel);

    // The envelope times for the knobs and this voice's spread.
    StringEnvelopeTimes envelopeTimes(const StringsParams& params) const noexcept;

    // Gain and filter of the keyboard balance for this voice's key.
    KeyBalance keyBalance(const StringsParams& params) const noexcept;

    // Back to no note.
    void reset() noexcept;

    // The note's frequency at 8' (the 16' takes half, the 4' twice) for a sample its envelope
    // sounds in; moves the vibrato delay and the pressure vibrato on by the sample.
    double frequencyFor(const StringsParams& params, float pitchMultiplier, float pitchBendSemitones,
                        double vibratoValue) noexcept;

    // The finishing arithmetic of a voice's sample, over a float or a pack of voices side by
    // side: the footage sum over its divisor, the keyboard balance's low-pass and high-pass where
    // they are on (their states move only there), then envelope, velocity and balance gain.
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
};

// One voice of the string section on its own: sawtooth oscillators at 16', 8' and 4' footage
// mixed, through the keyboard-balance filter and one ADSR, each a kernel the section runs over
// its lanes taken at width one. The voice runs at the base rate; its oscillators run freely and
// are never reset by a note, so a chord's voices never start in step.
//
// A voice is active exactly while its envelope's stage is not idle.
class StringVoice : public StringVoiceControl
{
public:
    StringVoice();

    AnalogADSR envelope;
    KeyBalance balance;
    float balanceLowPassState = 0.0f;
    float balanceHighPassState = 0.0f;
    PolyBLEPOscillator osc16; // one octave below the note
    PolyBLEPOscillator osc8;  // at the note
    PolyBLEPOscillator osc4;  // one octave above the note

    // Rate of the voice, its oscillators and its envelope (44100 when not positive).
    void setSampleRate(double newSampleRate);

    // Starts (or restarts from its current level) a note on this voice.
    void noteOn(int newKey, float newVelocity, const StringsParams& params, int newChannel);

    // Once per block while active: envelope times and the keyboard balance follow the knobs.
    void prepareBlock(const StringsParams& params);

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
inline double StringVoiceControl::frequencyFor(const StringsParams& params, float pitchMultiplier,
                                               float pitchBendSemitones, double vibratoValue) noexcept
{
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
    return memo.frequency;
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
        retuneSectionOscillator(*own[f], footageRatio[f] * frequency);
        sum += own[f]->render(false, 0.0, nullptr, nullptr);
    }
    return sum;
}

} // namespace VynDSP
