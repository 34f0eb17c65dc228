#pragma once

#include "dsp/simd/SimdMath.h"
#include "dsp/voices/synth/SynthVoice.h"
#include "dsp/voices/synth/SynthVoiceMath.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

namespace VynDSP
{

// The steps of a synthesizer voice's sample that the group path (SynthVoiceScheduler) runs, and
// the arithmetic it shares with the tests' reference in tests/support/SynthVoiceAlone, written
// once over a plain value or a float pack so that the lanes work out every voice exactly as alone.
namespace SynthVoiceSteps
{

// A released note whose envelopes all fell below this is over.
constexpr float endOfNoteLevel = 3e-5f;

// The new frequencies the control step handed on, to the voice's VCOs.
void applyRetunes(SynthVoice& v) noexcept;
// One sub-sample of the voice's oscillators as oscillatorStep sets them up (the group runs it for
// its members where their VCOs hear each other or VCO 1 folds, the voice alone for each
// sub-sample): the cross modulation, the VCOs with VCO 2 synced to VCO 1 and VCO 1
// folded, their last outputs kept, and the sub-oscillator. What does not render reads as 0.
struct OscillatorSamples
{
    float vco[3];
    float sub;
};
OscillatorSamples oscillatorSubSample(SynthVoice& v, const SynthParams& params) noexcept;

// The filter cutoff's one route from the settings to a filter:
// - per block, SynthVoice::prepareBlock sets each path's knob in Hz (filters.cutoffHz, from the
//   cutoff knobs, clamped) and the part tolerance (filters.cutoffTolerance);
// - per chunk on the group path, takeCutoffScale takes the engine's cutoff scale (the supply
//   sag) into filters.cutoffScale;
// - per control tick (or per sample under audio-rate filter FM) the control works out the
//   path's exponent in octaves (envelope, keyboard, velocity, LFO, drift, pressure, timbre, FM);
// - cutoffFromExponent makes the cutoff in Hz of the exponent and those three factors for the
//   group's slots side by side (SynthVoiceScheduler, into VoiceFilterLanes::set over a
//   mask), where the ladder's coefficient arithmetic clamps it to its range and works out the
//   ladder's coefficients; the two-pole modes take theirs from the same cutoff and resonance
//   when their slot next runs (TwoPoleLanes::settle).

// The engine's cutoff scale into the voice: the one place the voices read it. A non-finite scale
// reads as 1.
inline void takeCutoffScale(SynthVoice& v, const SynthParams& params) noexcept
{
    v.filters.cutoffScale = std::isfinite(params.cutoffScale) ? params.cutoffScale : 1.0f;
}

// A path's cutoff in Hz from its exponent in octaves (a non-finite one taken as 0) and the voice's
// factors: its cutoff knob in Hz, its part tolerance and the engine's cutoff scale. Written over a
// plain float or a float pack, so that the group's lanes work out their cutoffs together, each
// exactly as the voice alone would.
template <typename F> ORVELIN_SIMD_INLINE F cutoffFromExponent(F exponent, F hz, F tolerance, F scale) noexcept
{
    // Flat (a factor of 1) within 1e-4 octave of 0 and where the exponent is not finite; the test
    // runs beside the power rather than ahead of it.
    const F magnitude = simd::abs(exponent);
    const auto steep =
        simd::control::both(simd::ge(magnitude, 1e-4f), simd::lt(magnitude, std::numeric_limits<float>::infinity()));
    const F shaped = simd::select(steep, simd::exp2Float(exponent), simd::control::uniform<F>(1.0f));
    return hz * shaped * tolerance * scale;
}
// A path's cutoff exponent in octaves from the terms every path has, before pressure, timbre and
// audio-rate filter FM: the envelope's (its amount times its level), the keyboard's, the
// velocity's, the LFO's and the drift's (paths 2 and 3 with their own filters take no more).
template <typename F> ORVELIN_SIMD_INLINE F pathExponentOf(F envelope, F key, F velocity, F lfo, F drift) noexcept
{
    return envelope + key + velocity + lfo + drift;
}
// Path 1's adds the pressure's and the timbre's where they are on.
template <typename F, typename M>
ORVELIN_SIMD_INLINE F path1ExponentOf(F envelope, F key, F velocity, F lfo, F drift, M pressureOn, F pressure,
                                      M timbreOn, F timbre) noexcept
{
    F exponent = pathExponentOf(envelope, key, velocity, lfo, drift);
    exponent = simd::select(pressureOn, exponent + pressure, exponent);
    return simd::select(timbreOn, exponent + timbre, exponent);
}

// The control slots' terms, read from their rows (GroupControlLanes::Lanes) and composed in one
// place for every route: over slots l.. as a pack of F (with S its integer lanes, the masks), or
// over slot l alone where F is a float and S an int32_t (the masks then bools).
template <typename S> ORVELIN_SIMD_INLINE auto maskAt(const int32_t* row, int l) noexcept
{
    if constexpr (std::is_same_v<S, int32_t>)
        return row[l] != 0;
    else
        return simd::load<S>(row + l);
}
// Path 1's cutoff exponent (path1ExponentOf) from the envelope's term and the LFO's.
template <typename F, typename S>
ORVELIN_SIMD_INLINE F path1ExponentAt(const GroupControlLanes::Lanes& c, int l, F envelope, F lfo) noexcept
{
    using simd::load;
    return path1ExponentOf(envelope, load<F>(c.keyOctaves[0] + l), load<F>(c.velocityOctaves[0] + l), lfo,
                           load<F>(c.driftOctaves + l), maskAt<S>(c.pressureOn, l), load<F>(c.pressureOctaves + l),
                           maskAt<S>(c.timbreOn, l), load<F>(c.timbreOctaves + l));
}
// The cutoff exponent of path `path` (1 or 2) with its own filter (pathExponentOf).
template <typename F>
ORVELIN_SIMD_INLINE F pathExponentAt(const GroupControlLanes::Lanes& c, int path, int l, F envelope, F lfo) noexcept
{
    using simd::load;
    return pathExponentOf(envelope, load<F>(c.keyOctaves[path] + l), load<F>(c.velocityOctaves[path] + l), lfo,
                          load<F>(c.driftOctaves + l));
}

// Audio-rate filter FM's depth, in octaves of cutoff per unit of its source, for an FM knob (0..10).
inline float filterFmOctaves(float knob) noexcept
{
    return knob / 10.0f * 3.5f;
}

// VCO 2 -> VCO 1 cross modulation's amount (0..10) for the voice's pressure.
inline float crossModInto1(const SynthVoice& v, const SynthParams& params) noexcept
{
    const float x = params.atCrossMod * v.note.pressure + params.crossMod;
    return x > 0.0f ? (x < 10.0f ? x : 10.0f) : 0.0f;
}

// A cross-modulated VCO's frequency: its own `target` moved by `amount` (0..10) of the source's
// last output `source`, up to 3.5 octaves either way.
inline double crossModulated(double target, float source, float amount) noexcept
{
    return target * simd::shallowExp2(static_cast<double>(source * amount / 10.0f * 3.5f));
}

// A cross-modulated pulse's width: its own `width` moved by `amount` (0..10) of the source's last
// output `source`.
inline float crossModulatedWidth(float width, float source, float amount) noexcept
{
    return SynthVoiceMath::clampToRange(source * amount / 10.0f * 0.35f + width, 0.04f, 0.96f);
}

// The hammer transient and the bark of the voice's plan (where it has them) on one sub-sample's
// drive input `x`, after the VCA and a restart's carry; each steps the voice's own state.
float strikeAndBark(SynthVoice& v, float x) noexcept;

// Whether the voice's state lets it run on the group path (SynthVoiceScheduler) for a whole
// chunk: a sounding analog voice, whatever its settings (they cannot change inside one).
inline bool takesGroupPath(const SynthVoice& v) noexcept
{
    return v.note.active && v.keyEngine == 0 && v.anyEnvelopeRunning();
}
// The rate switch the voice's plan asks for (made at its next sample, whose filters then take
// coefficients for the new rate: SynthVoice::Filters::rateSwitched).
void switchRate(SynthVoice& v, const SynthParams& params) noexcept;
// A restarted note's first sample: whether it captures the steps it makes inside the chain on its
// first sub-sample (taking the pending restart, and setting the offsets' sub-sample decay).
bool takeRestart(SynthVoice& v) noexcept;
// What the paths' cutoff terms (setCutoffTerms) take from the settings alone, the same for every
// voice: each path's keyboard tracking and velocity amount (a setting left at its sentinel takes
// path 1's) with its octaves per unit velocity, and path 1's pressure and timbre switches and
// octaves per unit pressure or timbre.
struct CutoffTermSettings
{
    int32_t keyTrack[3];
    float velocityAmount[3];
    float velocityScale[3];
    bool pressureOn, timbreOn;
    float pressureScale;
    float timbreScale;
};
CutoffTermSettings cutoffTermSettings(const SynthParams& params) noexcept;
// A slot's drift term of the cutoff in octaves, from its drift amount and its drift noise.
inline float driftOctavesOf(float drift, float noise) noexcept
{
    return drift > 0.001f ? drift * 0.22f * noise : 0.0f;
}
// The voice's cutoff terms in octaves, into its control slot: each path's keyboard and velocity
// terms, path 1's pressure and timbre terms (with their switches) and the drift's. The group
// takes them for a chunk, a voice alone at each step its filters take new coefficients.
// Inlined: it runs for every voice and chunk.
[[gnu::always_inline]] inline void setCutoffTerms(const SynthVoice& v, const CutoffTermSettings& settings) noexcept
{
    GroupControlLanes::Lanes& c = v.control.lanes->s;
    const int l = v.control.slot;
    c.driftOctaves[l] = driftOctavesOf(c.drift[l], c.driftNoise2[l]);
    c.pressureOn[l] = v.note.pressure > 0.001f && settings.pressureOn ? -1 : 0;
    c.pressureOctaves[l] = settings.pressureScale * v.note.pressure;
    c.timbreOn[l] = v.note.timbre > 0.001f && settings.timbreOn ? -1 : 0;
    c.timbreOctaves[l] = settings.timbreScale * v.note.timbre;
    // Half an octave or one per octave of keys from middle C, with one division for all paths.
    const float keyOctaves = static_cast<float>(v.note.key - 60) / 12.0f;
    for (int k = 0; k < 3; ++k)
    {
        const int32_t track = settings.keyTrack[k];
        c.keyOctaves[k][l] = track <= 0 ? 0.0f : keyOctaves * (track == 1 ? 0.5f : 1.0f);
        c.velocityOctaves[k][l] =
            settings.velocityAmount[k] > 0.001f ? settings.velocityScale[k] * v.note.velocity : 0.0f;
    }
}

// What beginGroupChunk takes from the settings alone, the same for every voice of the chunk:
// made once for them all (groupChunkSettings).
struct GroupChunkSettings
{
    float lfoDepth[2];
    // The LFOs' paces for the tempo the voices run at (LfoSource::paceFor), worked out once for the
    // sample rate of each (a voice whose LFO runs at another rate works out its own).
    LfoSource::Pace lfoPace[2];
    double lfoPaceRate[2];
    float egInt[3]; // the paths' envelope intensities
    CutoffTermSettings cutoff;
    float fmOctaves;
    float resonanceKnob[3]; // the resonance knobs of the paths, each over 10
};
// `cutoffTerms`: cutoffTermSettings of params, worked out once by the owner; `first`: a voice of
// the chunk, whose LFOs give the paces.
GroupChunkSettings groupChunkSettings(const SynthParams& params, const CutoffTermSettings& cutoffTerms,
                                      const SynthVoice& first) noexcept;
// The pulse widths of the VCOs that render.
[[gnu::always_inline]] inline void setPulseWidths(SynthVoice& v, bool vco2Live, bool vco3Live) noexcept
{
    v.vcoWave(0).pulseWidth = SynthVoiceMath::clampToRange(v.oscillators.pulseWidth[0], 0.02f, 0.98f);
    if (vco2Live)
        v.vcoWave(1).pulseWidth = SynthVoiceMath::clampToRange(v.oscillators.pulseWidth[1], 0.02f, 0.98f);
    if (vco3Live)
        v.vcoWave(2).pulseWidth = SynthVoiceMath::clampToRange(v.oscillators.pulseWidth[2], 0.02f, 0.98f);
}
// Returns the chunk's VCO 2 -> VCO 1 cross modulation (0 = none).
float beginGroupChunk(SynthVoice& v, const SynthParams& params, const GroupChunkSettings& chunk) noexcept;
// A path's VCA gain: the gate envelope in Gate mode, else the path envelope with a slight curve.
template <typename F, typename M> ORVELIN_SIMD_INLINE F vcaGain(M gateMode, F env, F gate) noexcept
{
    return simd::select(gateMode, gate, (0.72f * env + 0.28f) * env);
}
// Path `path`'s VCA gain of control slots l.. (see path1ExponentAt) in the slots' VCA modes.
template <typename F, typename S>
ORVELIN_SIMD_INLINE F vcaGainAt(const GroupControlLanes::Lanes& c, int path, int l, F env, F gate) noexcept
{
    return vcaGain(maskAt<S>(c.vcaGate[path], l), env, gate);
}

// A filter's resonance 0..1 for the resonance knob (0..10) over 10 (`tenths`) and the voice's part
// tolerance: the knob over 10 as an owner that works it out once for many voices hands it over.
template <typename F> ORVELIN_SIMD_INLINE F resonanceOfTenths(F tenths, F scale) noexcept
{
    using simd::control::uniform;
    const F x = tenths * scale;
    return simd::select(simd::gt(x, 0.0f), simd::select(simd::lt(x, 1.0f), x, uniform<F>(1.0f)), uniform<F>(0.0f));
}

// The glide's step toward `f` where `glides` (else `f` itself), from the frequency it stands at
// (`glided`; none yet where that is 0 or less, -1 after a note that does not glide).
template <typename D, typename M> ORVELIN_SIMD_INLINE D glideToward(D f, D glided, D coefficient, M glides) noexcept
{
    const D previous = simd::select(simd::gt(glided, 0.0), glided, f);
    return simd::select(glides, previous + (f - previous) * coefficient, f);
}

// The drift step taken every 32 samples, in the voice's control slot: new drift noise, and the
// base frequency for the note, the pitch bend `pitchBend` and the new drift.
void stepDrift(const SynthVoice& v, float pitchBend) noexcept;

// The sample's counter and glide of control slots l.. (a pack's worth, flags as its masks), or of
// slot l alone (S an int32_t and D a double, flags as bools): where `live`, the counter one on and
// the glide's frequency a step toward the base frequency (only where the slot glides: none glides
// unless `anyGlide`). Returns the frequency the glide reached.
template <typename S, typename D, typename L, typename LW>
ORVELIN_SIMD_INLINE D stepGlide(GroupControlLanes::Lanes& c, int l, bool anyGlide, L live, LW liveWide) noexcept
{
    using namespace simd;
    const S counted = load<S>(c.counter + l);
    const S n = counted + 1;
    // Wrapped (gone negative) after years of sustain: back to 1, the pacing phases intact.
    store(c.counter + l, select(live, select(eq(shiftRight(n, 31), 1), control::uniform<S>(1), n), counted));
    D f = load<D>(c.base + l);
    const D glided = load<D>(c.glideFrequency + l);
    if (anyGlide)
    {
        LW glides;
        if constexpr (std::is_same_v<LW, bool>)
            glides = c.glide[l] != 0;
        else
            glides = load<LW>(c.glide + l);
        f = glideToward(f, glided, load<D>(c.glideCoefficient + l), glides);
    }
    store(c.glideFrequency + l, select(liveWide, f, glided));
    return f;
}
// The engine's pitch multiplier as a factor (1 where it is not finite).
inline double pitchFactor(float pitchMultiplier) noexcept
{
    return std::isfinite(pitchMultiplier) ? static_cast<double>(pitchMultiplier) : 1.0;
}

// Whether the voice's pressure moves its pitch: its pressure vibrato is on and the note pressed.
inline bool vibrates(const SynthVoice& v) noexcept
{
    return v.note.pressure > 0.001f && v.plan.pressureVibrato;
}
// The pressure vibrato's pitch in semitones for the sample, its phase (in the voice's control
// slot) one step on; the per-note bend takes it where the voice vibrates.
float pressureVibrato(SynthVoice& v, const SynthParams& params) noexcept;

// What a sample's VCO frequency targets come from: the frequency f0 before the paths' own
// factors, the per-note bend in semitones, the paths' LFO pitch terms, which VCOs are
// cross-modulated (and so set their own frequencies from their targets) and which of VCO 2 and 3
// render (VCO 1 always counts).
struct PitchInputs
{
    double f0;
    double bend;
    float modPitch[3];
    bool crossModulated[3];
    bool vco2Live, vco3Live;
};
// The sample's pitch step of control slot `slot`, the one for every route: target[k] gets VCO k's
// target (0 for a VCO that does not count), and due[k] is set where VCO k must take it now (never
// for a cross-modulated one).
void pitchTargets(GroupControlLanes::Lanes& c, int slot, const PitchInputs& in, bool* due, double* target) noexcept;

} // namespace SynthVoiceSteps

} // namespace VynDSP
