#pragma once

#include "dsp/simd/SimdPack.h"
#include "dsp/voices/ParameterBlocks.h"
#include "dsp/voices/filters/HalfBandDecimator.h"
#include "dsp/voices/filters/LadderFilter.h"
#include "dsp/voices/mod/AnalogADSR.h"
#include "dsp/voices/osc/PolyBLEPOscillator.h"
#include "dsp/voices/osc/SectionRetune.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace VynDSP
{

// One brass voice: two sawtooth oscillators an octave apart (16' and 8'), a saturating input
// stage and a 24 dB ladder low-pass at twice the rate, brought back down by a half-band
// decimator; one envelope sweeps both the filter and the level. Each voice carries its own
// calibration row (small deviations of pitch, cutoff, resonance, envelope times and stereo
// position), scaled by the circuit age, the way the voice cards of an old polyphonic section
// never quite matched.
//
// Plain object; the engine writes the members directly. The voice is active exactly while its
// envelope's stage is not idle.
class BrassVoice
{
public:
    BrassVoice();

    // Oscillators and filter at twice `rate`, the envelope and the de-click at the rate itself.
    void setSampleRate(double rate);

    // Starts (or, with single trigger on a sounding voice, takes over) a note.
    void noteOn(int newKey, float newVelocity, const BrassParams& params, bool multiTrigger,
                unsigned long long newNoteOrder, int newChannel);

    // Once per block while the voice is active: envelope times, filter settings, waveforms.
    void prepareBlock(const BrassParams& params);

    // The ladder's warm-up drift, the same amount on every brass voice.
    static constexpr float thermalAmount = 0.4f;

    // What renderFront left for the filter: nothing (the voice is silent this sample, its
    // output 0 and its filter untouched), the two sub-samples in `shaped` to filter with new
    // coefficients for (cutoffHz, resonance) first or with the current ones, or, with the
    // filter swept at audio rate, the filtered sub-samples already in `filtered` (swept: the
    // sub-samples in `shaped` to filter each with new coefficients for (swept[sub], resonance)).
    enum class FrontResult
    {
        silent,
        filterDue,
        filterSettled,
        filtered,
        swept
    };

    // The sample up to the filter: envelope (into e), pitch, oscillators and input stage. The
    // engine runs the filters of all its voices side by side between this and finishOutput.
    // With the filter swept at audio rate, the voice's own filter runs here, unless `swept` is
    // given: then the sub-samples' cutoffs go there for the caller's filter.
    FrontResult renderFront(const BrassParams& params, float pitchMultiplier, float pitchBendSemitones, float& e,
                            float shaped[2], float filtered[2], float* swept = nullptr);

    // The sample after the filter: decimation, level and the take-over glide. A non-finite
    // result clears the filter and the decimator and sets filterWasReset.
    float renderBack(float e, const float filtered[2]);

    // renderBack after the decimation, given the decimator's output.
    float finishOutput(float e, float decimated) noexcept;

    // Whether the section runs without cross modulation and filter FM, with a footage on: the
    // oscillators then follow their own pitch alone and the cutoff moves at the control rate.
    static bool isPlainSection(const BrassParams& params) noexcept;

    // The note's frequency from the section's bend factor, the voice's own bend factor
    // (bendFactor of mpeBendSemitones), baseFrequency, detuneFactor and vibratoFactor: over
    // doubles, or packs of them for many voices side by side.
    template <typename D>
    static ORVELIN_SIMD_INLINE D bentFrequency(const D& globalBend, const D& ownBend, const D& base, const D& detune,
                                               const D& vibrato) noexcept
    {
        return globalBend * ownBend * base * detune * vibrato;
    }

    // The control-rate work of a sounding voice whose sample count is `counter`: the wander and
    // the cutoff where the count makes them due. Returns whether new coefficients are due.
    bool stepControl(const BrassParams& params, float e, uint32_t counter) noexcept
    {
        if ((counter & 31u) == 0)
            updateWander();
        const bool coefficientsDue = (counter & 7u) == 0;
        if (coefficientsDue)
            updateCutoff(params, e);
        return coefficientsDue;
    }

    // The frequency factor of a bend in semitones (exactly 1 for a bend too small to hear).
    static double bendFactor(float semitones) noexcept
    {
        return std::abs(semitones) > 0.0001f ? std::exp2(semitones / 12.0) : 1.0;
    }

    // Gives the oscillator its frequency for target (through sectionMovedFrequency).
    static void setOscillatorFrequency(PolyBLEPOscillator& osc, double target) noexcept;

    // Input stage: a little even-order bend, then a soft clip. Over a float, or a pack of them
    // for many voices side by side.
    template <typename V> static ORVELIN_SIMD_INLINE V shapeInput(V mix) noexcept
    {
        const V x = 0.72f * mix;
        const V y = x + 0.038f * x * x;
        const V clipped = 1.15f * y * (y * y + 27.0f) / (9.0f * y * y + 27.0f);
        return simd::select(simd::lt(y, -3.0f), -1.15f, simd::select(simd::gt(y, 3.0f), 1.15f, clipped));
    }

    // The take-over glide, over a float or packs of them for many voices side by side. A stolen
    // or retriggered voice (`pending`, its first sample of the new note) continues from its last
    // output `last` and glides to the new note with a 3 ms time constant (`decay` a sample), so
    // the take-over never steps; `offset` carries what is left of the correction.
    template <typename V, typename M>
    static ORVELIN_SIMD_INLINE V declick(V out, const V& last, V& offset, const V& decay, const M& pending) noexcept
    {
        const V correction = simd::select(pending, last - out, offset);
        // A correction too small to hear ends the glide.
        const auto corrects = simd::gt(simd::abs(correction), 0.00001f);
        offset = simd::keep(corrects, correction * decay);
        return simd::select(corrects, out + correction, out);
    }

    // Advances the envelope alone while the section makes no sound, so released notes still end.
    void advanceSilently();

    // Back to silence at once; the oscillators keep their phases unless `clearOscillators`.
    void silence(bool clearOscillators);

    double sampleRate = 44100.0;
    PolyBLEPOscillator osc16;      // one octave below the note
    PolyBLEPOscillator osc8;       // at the note
    LadderFilter filter;           // a voice rendered alone; in the section the engine holds the state
    HalfBandDecimator2x decimator; // the same
    AnalogADSR envelope;

    // Calibration row, loaded by the engine.
    float pitchToleranceCents = 0.0f;
    float cutoffTolerance = 1.0f;
    float resonanceTolerance = 1.0f;
    float attackTolerance = 1.0f;
    float decayTolerance = 1.0f;
    float panTolerance = 0.0f;
    float vibratoRateHz = 0.05f;
    double vibratoPhase = 0.0; // cycles

    int key = -1;
    int channel = 1; // -1 for a note without a channel of its own
    float velocity = 0.0f;
    bool noteHeld = false;
    float pressure = 0.0f;
    float mpeBendSemitones = 0.0f;
    float gainLeft = 0.7071f;
    float gainRight = 0.7071f;
    float attackScale = 1.0f;
    float decayScale = 1.0f;
    float lastOut8 = 0.0f;
    float lastOut16 = 0.0f;
    unsigned long long noteOrder = 0;
    float lastOutput = 0.0f;
    float declickOffset = 0.0f;
    float declickDecay = 0.993f;
    bool declickPending = false;
    uint32_t sampleCounter = 0;
    double baseFrequency = 440.0;
    double detuneFactor = 1.0;
    double vibratoFactor = 1.0;
    float circuitAgeFactor = 1.0f;
    float voiceCutoffScale = 1.0f;
    float voiceResonanceScale = 1.0f;
    float resonance = 0.0f;
    float baseCutoffHz = 1000.0f;
    float cutoffHz = 1000.0f;
    bool filterWasReset = false; // set by renderBack, cleared by whoever reads it

private:
    // The envelope into e and the wander; false when the voice is or falls silent.
    bool beginSample(float& e) noexcept;
    // The same without the wander.
    bool stepEnvelope(float& e) noexcept;
    // The wander's next step, every 32 samples.
    void updateWander() noexcept;
    void updateCutoff(const BrassParams& params, float e) noexcept;
    // The note's frequency before the global pitch factor.
    double noteFrequency(float pitchBendSemitones) const noexcept;
    // The same, given the bend's factor.
    double noteFrequencyBent(double globalBend) const noexcept;
    void applyEnvelopeTimes(const BrassParams& params);
    void applyFilterSettings(const BrassParams& params);
};

// The per-sample steps the engine runs for every voice, inline so that its voice loop takes them
// without a call each.

inline bool BrassVoice::stepEnvelope(float& e) noexcept
{
    if (envelope.stage == AnalogADSR::idleStage)
        return false;
    e = envelope.getNextSample();
    if (envelope.stage == AnalogADSR::idleStage)
    {
        // The voice is silent from here: a later note must glide from 0, not from a stale value.
        lastOutput = declickOffset = 0.0f;
        return false;
    }
    return true;
}

inline bool BrassVoice::beginSample(float& e) noexcept
{
    if (!stepEnvelope(e))
        return false;
    // A slow wander of a fraction of a cent, as an old oscillator never sits still.
    if ((sampleCounter & 31u) == 0)
        updateWander();
    return true;
}

inline double BrassVoice::noteFrequencyBent(double globalBend) const noexcept
{
    return bentFrequency(globalBend, bendFactor(mpeBendSemitones), baseFrequency, detuneFactor, vibratoFactor);
}

inline double BrassVoice::noteFrequency(float pitchBendSemitones) const noexcept
{
    return noteFrequencyBent(bendFactor(pitchBendSemitones));
}

inline float BrassVoice::finishOutput(float e, float decimated) noexcept
{
    float out = e * decimated * velocity;
    if (!std::isfinite(out))
    {
        filter.reset();
        decimator.reset();
        filterWasReset = true;
        out = 0.0f;
    }

    out = declick(out, lastOutput, declickOffset, declickDecay, declickPending);
    declickPending = false;
    lastOutput = out;
    return out;
}

} // namespace VynDSP
