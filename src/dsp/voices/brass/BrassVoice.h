#pragma once

#include "dsp/simd/SimdPack.h"
#include "dsp/voices/ParameterBlocks.h"
#include "dsp/voices/mod/AdsrShape.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace VynDSP
{

// What a brass voice is beside its running audio state: the note it plays, its calibration row
// and what moves at the control rate (the wander of its pitch, its cutoff). A brass voice has two
// sawtooth oscillators an octave apart (16' and 8'), a saturating input stage and a 24 dB ladder
// low-pass at twice the rate, brought back down by a half-band decimator; one envelope sweeps
// both the filter and the level. Each voice carries its own calibration row (small deviations
// of pitch, cutoff, resonance, envelope times and stereo position), scaled by the circuit age,
// the way the voice cards of an old polyphonic section never quite matched.
//
// The audio state of the voices is in lanes (BrassLanes), the section's eight or a voice rendered
// alone. Plain object; the owner writes the members directly.
class BrassVoiceControl
{
public:
    // The ladder's warm-up drift, the same amount on every brass voice.
    static constexpr float thermalAmount = 0.4f;

    // One voice card's calibration: how far its parts stray from nominal at circuit age 1.
    struct Calibration
    {
        float pitchCents = 0.0f, cutoff = 1.0f, resonance = 1.0f, attack = 1.0f, decay = 1.0f, pan = 0.0f;
        float wanderHz = 0.05f;
        double wanderPhase = 0.0; // cycles, where the wander starts
    };

    // The note's control values: key, velocity, stereo place, pitch, envelope and filter scales.
    void startNote(int newKey, float newVelocity, const BrassParams& params, unsigned long long newNoteOrder,
                   int newChannel);

    // Envelope times for the settings, with this voice's scales and the floors that keep the
    // envelope from stepping.
    adsrShape::Times envelopeTimes(const BrassParams& params) const noexcept;

    // Cutoff and resonance settings, once per block and at a note's start.
    void applyFilterSettings(const BrassParams& params) noexcept;

    // The control-rate work of a sounding voice whose sample count is `counter`: the wander and
    // the cutoff where the count makes them due (the cutoff every sample with `everySample`).
    // Returns whether new coefficients are due at the control rate.
    bool stepControl(const BrassParams& params, float e, uint32_t counter, bool everySample = false) noexcept
    {
        // A slow wander of a fraction of a cent, as an old oscillator never sits still.
        if ((counter & 31u) == 0)
            updateWander();
        const bool coefficientsDue = (counter & 7u) == 0;
        if (coefficientsDue || everySample)
            updateCutoff(params, e);
        return coefficientsDue && !everySample;
    }

    // Whether the section runs without cross modulation and filter FM, with a footage on: the
    // oscillators then follow their own pitch alone and the cutoff moves at the control rate.
    static bool isPlainSection(const BrassParams& params) noexcept
    {
        return crossModDepth(params) == 0.0f && filterFmDepth(params) == 0.0f && (params.scale16 || params.scale8);
    }
    // Cross modulation's and filter FM's depths, 0 where they are off.
    static float crossModDepth(const BrassParams& params) noexcept { return modulationDepth(params.crossMod); }
    static float filterFmDepth(const BrassParams& params) noexcept { return modulationDepth(params.filterFm); }

    // The frequency factor of a bend in semitones (exactly 1 for a bend too small to hear).
    static double bendFactor(float semitones) noexcept
    {
        return std::abs(semitones) > 0.0001f ? std::exp2(semitones / 12.0) : 1.0;
    }

    // Input stage: a little even-order bend, then a soft clip. Over a float, or a pack of them
    // for many voices side by side.
    template <typename V> static ORVELIN_SIMD_INLINE V shapeInput(V mix) noexcept
    {
        const V x = 0.72f * mix;
        const V y = x + 0.038f * x * x;
        const V clipped = 1.15f * y * (y * y + 27.0f) / (9.0f * y * y + 27.0f);
        return simd::select(simd::lt(y, -3.0f), -1.15f, simd::select(simd::gt(y, 3.0f), 1.15f, clipped));
    }

    double sampleRate = 44100.0;

    // The voice card's calibration row; its wander phase runs on from the card's start.
    Calibration card;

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
    unsigned long long noteOrder = 0;
    double baseFrequency = 440.0;
    double detuneFactor = 1.0;
    double vibratoFactor = 1.0;
    float circuitAgeFactor = 1.0f;
    float voiceCutoffScale = 1.0f;
    float voiceResonanceScale = 1.0f;
    float resonance = 0.0f;
    float baseCutoffHz = 1000.0f;
    float cutoffHz = 1000.0f;

protected:
    // A modulation knob's depth: 0 up to a thousandth of the knob, NaN included.
    static float modulationDepth(float knob) noexcept
    {
        const float k = knob > 0.0f ? (knob < 10.0f ? knob : 10.0f) : 0.0f;
        return k > 0.001f ? (k / 10.0f) * 3.5f : 0.0f;
    }

    // The wander's next step, every 32 samples.
    void updateWander() noexcept;
    void updateCutoff(const BrassParams& params, float e) noexcept;
};

} // namespace VynDSP
