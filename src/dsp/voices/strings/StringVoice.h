#pragma once

#include "dsp/simd/SimdPack.h"
#include "dsp/voices/ParameterBlocks.h"
#include "dsp/voices/mod/AdsrLanes.h"
#include "dsp/voices/osc/OscillatorLanes.h"
#include "dsp/voices/osc/SectionSaws.h"
#include "dsp/voices/strings/StringPitch.h"

#include <cstdint>

namespace VynDSP
{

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

// What a voice of the string section is besides its sound: the note, and the settings its
// envelope and keyboard balance take from the knobs. StringsLanes keeps these per voice beside
// the sound's state (pitch, oscillators, envelopes, balance filters) in its lanes.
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
    int voiceIndex = 0;         // position in the engine, 0..15
    float attackFactor = 1.0f;  // per-voice spread of the attack, fixed at note-on
    float releaseFactor = 1.0f; // per-voice spread of the release, fixed at note-on

    // Takes a note: its key, velocity and channel, and its spread of envelope times. The owner
    // starts the pitch (StringPitchLanes::start) and the envelope (with envelopeTimes) and sets
    // the balance (keyBalance).
    void noteOn(int newKey, float newVelocity, const StringsParams& params, int newChannel);

    // The envelope times for the knobs and this voice's spread.
    adsrShape::Times envelopeTimes(const StringsParams& params) const noexcept;

    // Gain and filter of the keyboard balance for this voice's key.
    KeyBalance keyBalance(const StringsParams& params) const noexcept;

    // Back to no note.
    void reset() noexcept;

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

} // namespace VynDSP
