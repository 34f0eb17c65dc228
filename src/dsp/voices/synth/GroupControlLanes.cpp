#include "dsp/voices/synth/GroupControlLanes.h"

#include "dsp/simd/SimdMath.h"
#include "dsp/simd/VoiceSimd.h"
#include "dsp/voices/synth/SynthVoice.h"
#include "dsp/voices/synth/SynthVoiceSteps.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <tuple>
#include <type_traits>

namespace VynDSP
{

namespace
{
// The uniform settings of an LFO's terms (lfoTerms) for a sample.
struct LfoTermSettings
{
    int k;        // which LFO, 0 or 1
    int32_t wave; // its wave: the sine (0) and the sample-and-hold (3) come from rows of floats
    bool on;
    int32_t target; // 0 pitch, 1 filter, 2 amplitude
    int termPaths;  // the paths that take a filter or level term (Lanes::termPaths)
};

// The floats of a pack of two registers of doubles, in one register; a plain double's float.
template <typename D> ORVELIN_SIMD_INLINE auto floatsOf(const D& x) noexcept
{
    static_assert(D::registers == 2);
    simd::Pack<double, D::registerWidth> low, high;
    low.r[0] = x.r[0];
    high.r[0] = x.r[1];
    return simd::fromDoubles(low, high);
}
ORVELIN_SIMD_INLINE float floatsOf(double x) noexcept
{
    return static_cast<float>(x);
}

// Lanes l.. of a row of doubles as floats: one register of F, or one lane where F is a float.
template <typename F> ORVELIN_SIMD_INLINE F floatsAt(const double* row, int l) noexcept
{
    if constexpr (std::is_same_v<F, float>)
    {
        return static_cast<float>(row[l]);
    }
    else
    {
        using H = simd::Pack<double, F::registerWidth / 2>;
        return simd::fromDoubles(simd::load<H>(row + l), simd::load<H>(row + l + F::registerWidth / 2));
    }
}

// GlobalLFO's step (no host position) of LFO k's clocks for lanes l.. (D: a pack or one double)
// where `steps`, the fade, wave and sine to their rows for lfoTermsAt. Returns bit i where lane
// l + i steps and its hold clock wrapped.
template <typename D, typename M>
ORVELIN_SIMD_INLINE unsigned stepLfoAt(GroupControlLanes::Lanes& s, int k, int32_t wave, int l, const M& steps) noexcept
{
    using namespace simd;
    const D elapsedBefore = load<D>(s.elapsed[k] + l);
    const D phaseBefore = load<D>(s.phase[k] + l);
    const D holdBefore = load<D>(s.holdPhase[k] + l);
    const D increment = load<D>(s.increment[k] + l);
    D elapsed = elapsedBefore;
    D phase = phaseBefore;
    D holdPhase = holdBefore;
    const D fade = lfoSteps::fade(elapsed, load<D>(s.step[k] + l), load<D>(s.delay[k] + l), load<D>(s.fadeTime[k] + l));
    lfoSteps::advancePhase(phase, increment);
    const unsigned wrapped = laneBits(steps & lfoSteps::advanceHold(holdPhase, increment));
    store(s.fade + l, fade);
    store(s.shape + l, lfoSteps::wave(wave, phase));
    if (wave == 0)
        store(s.sine + l, floatsOf(sineOfCycles(phase)));
    store(s.elapsed[k] + l, select(steps, elapsed, elapsedBefore));
    store(s.phase[k] + l, select(steps, phase, phaseBefore));
    store(s.holdPhase[k] + l, select(steps, holdPhase, holdBefore));
    return wrapped;
}

// LFO k's output for lanes l.. (a pack of F, or one lane where F is a float; I the matching
// integers) from the rows stepLfoAt left, and its terms routed to the paths that listen to it,
// where `stepping`, as GlobalLFO's step and lfoTerms give them for one voice.
template <typename F, typename I, typename M>
ORVELIN_SIMD_INLINE void lfoTermsAt(GroupControlLanes::Lanes& s, const LfoTermSettings& in, int l,
                                    const M& stepping) noexcept
{
    using namespace simd;
    const int k = in.k;
    const F fade = floatsAt<F>(s.fade, l);
    F shape;
    if (in.wave == 0)
        shape = load<F>(s.sine + l);
    else if (in.wave == 3)
        shape = load<F>(s.heldValue[k] + l);
    else
        shape = floatsAt<F>(s.shape, l);
    const F y = shape * fade;
    store(s.fadeOut[k] + l, select(stepping, fade, load<F>(s.fadeOut[k] + l)));
    store(s.output[k] + l, select(stepping, y, load<F>(s.output[k] + l)));
    if (!in.on || in.target < 0 || in.target > 2)
        return;
    const F term = lfoTerm(in.target, load<F>(s.lfoDepth[k] + l), y);
    for (int path = 0; path < (in.target == 0 ? 3 : in.termPaths); ++path)
    {
        float* row = in.target == 0 ? s.pathPitch[path] : in.target == 1 ? s.pathFilter[path] : s.pathAmp[path];
        const auto routed = stepping & eq(load<I>(s.route[path] + l), k + 1);
        store(row + l, select(routed, term, load<F>(row + l)));
    }
}

// LFO k's clocks of all the lanes up to the last member, in whole packs of D (the rows hold
// maxLanes), where it steps (Lanes::steppingWide).
template <typename D>
ORVELIN_SIMD_INLINE unsigned stepLfoLanes(GroupControlLanes::Lanes& s, const LfoTermSettings& in) noexcept
{
    using M = simd::Pack<int64_t, D::registerWidth, D::registers>;
    const int k = in.k;
    const int32_t wave = in.wave;
    const int lanes = s.lanes;
    unsigned wrapped = 0;
    for (int l = 0; l < lanes; l += D::width)
        wrapped |= stepLfoAt<D>(s, k, wave, l, simd::load<M>(s.steppingWide[k] + l)) << l;
    return wrapped;
}

// LFO k's output and terms of all the lanes up to the last member, where it steps.
template <typename F>
ORVELIN_SIMD_INLINE void lfoTermLanes(GroupControlLanes::Lanes& s, const LfoTermSettings& in) noexcept
{
    using S = simd::Pack<int32_t, F::registerWidth>;
    for (int l = 0; l < s.lanes; l += F::width)
        lfoTermsAt<F, S>(s, in, l, simd::load<S>(s.stepping[in.k] + l));
}

// The sample's settings of the control (controlLanes).
struct ControlInputs
{
    float knob[3]; // each path's resonance knob
    bool knobHeld;
    bool anyGlide;
    double multiplier;
};

// SynthVoiceSteps::resonanceOfTenths for the knob (0..10), over the lanes.
template <typename F> ORVELIN_SIMD_INLINE F resonanceLanes(float knob, F scale) noexcept
{
    return SynthVoiceSteps::resonanceOfTenths(simd::broadcast<F>(knob / 10.0f), scale);
}

// The cutoff exponent (with its audio-rate filter FM where it is on), resonance and VCA gain of
// path `p` (1: path 2, 2: path 3) where it has a filter of its own.
template <typename F, typename S>
ORVELIN_SIMD_INLINE void ownPathControl(GroupControlLanes::Lanes& s, int p, const float* egInt, const ControlInputs& in,
                                        GroupControlLanes::Step& out, float* exponent, float* resonance,
                                        unsigned& audioFm) noexcept
{
    using namespace simd;
    const F e = load<F>(out.e[p]);
    F x = SynthVoiceSteps::pathExponentAt(s, p, 0, load<F>(egInt) * e, load<F>(s.pathFilter[p]));
    if (out.fm[p])
    {
        // Moved by the source VCO's last output where it is not 0.
        const F y = load<F>(out.fmSource[p]);
        const auto still = eq(y, 0.0f);
        audioFm = ~laneBits(still);
        x = select(still, x, x + broadcast<F>(out.fmOctaves[p]) * y);
    }
    store(exponent, x);
    store(resonance, in.knobHeld ? load<F>(s.resonance[p]) : resonanceLanes(in.knob[p], load<F>(s.resonanceScale)));
    store(out.gain[p], SynthVoiceSteps::vcaGainAt<F, S>(s, p, 0, e, load<F>(out.g[p])));
    store(out.amp[p], load<F>(s.pathAmp[p]));
}

// The sample's pitch, glide, cutoff exponents, resonances and VCA gains of all lanes (F floats,
// D the same lanes as doubles), as SynthVoiceAlone::beginControl works them out. Returns the lanes
// whose pitch moved (or was never checked), the control ticks and those under audio-rate filter FM.
template <typename F, typename D>
ORVELIN_SIMD_INLINE void controlLanes(GroupControlLanes::Lanes& s, const ControlInputs& in,
                                      GroupControlLanes::Step& out, float (*exponent)[GroupControlLanes::maxLanes],
                                      float (*resonance)[GroupControlLanes::maxLanes], unsigned& pitchMoved,
                                      unsigned& tick, unsigned* audioFm) noexcept
{
    using namespace simd;
    using S = Pack<int32_t, F::registerWidth, F::registers>;
    static_assert(F::width == GroupControlLanes::maxLanes && D::width == GroupControlLanes::maxLanes);

    // Only the slots that step take their new counter and glide; the counter paces the control
    // ticks (the drift steps were taken before).
    const D f = SynthVoiceSteps::stepGlide<S, D>(s, 0, in.anyGlide, load<S>(s.live),
                                                 load<Pack<int64_t, D::registerWidth, D::registers>>(s.liveWide));
    const S n = load<S>(s.counter);
    tick = laneBits(eq(n & 7, 1));
    s.driftDue = laneBits(eq(n & 31, 0)); // for the next sample
    const D f0 = f * in.multiplier;
    store(s.f0, f0);
    const unsigned stands = laneBits(eq(f0, load<D>(s.pitchF0))) &
                            laneBits(eq(load<F>(s.pathPitch[0]), load<F>(s.modPitch[0]))) &
                            laneBits(eq(load<F>(s.pathPitch[1]), load<F>(s.modPitch[1]))) &
                            laneBits(eq(load<F>(s.pathPitch[2]), load<F>(s.modPitch[2]))) & s.settled;
    pitchMoved = ~stands;

    // Path 1's cutoff: every sample under audio-rate filter FM, else at control ticks.
    const F source = load<F>(out.fmSource[0]);
    const auto fm = andNot(eq(source, 0.0f), load<S>(s.filterFm));
    audioFm[0] = laneBits(fm);
    const F e1 = load<F>(out.e[0]);
    F x = SynthVoiceSteps::path1ExponentAt<F, S>(s, 0, load<F>(s.egInt1) * e1, load<F>(s.pathFilter[0]));
    x = select(fm, x + load<F>(s.fmOctaves) * source, x);
    store(exponent[0], x);
    // Only the resonance knob glides inside a chunk: the chunk's resonances hold while it stays.
    store(resonance[0], in.knobHeld ? load<F>(s.resonance[0]) : resonanceLanes(in.knob[0], load<F>(s.resonanceScale)));
    // The VCA: the gate envelope in Gate mode, else the path envelope with a slight curve.
    store(out.gain[0], SynthVoiceSteps::vcaGainAt<F, S>(s, 0, 0, e1, load<F>(out.g[0])));
    store(out.amp[0], load<F>(s.pathAmp[0]));
    if (out.dual)
        ownPathControl<F, S>(s, 1, s.egInt2, in, out, exponent[1], resonance[1], audioFm[1]);
    if (out.third)
        ownPathControl<F, S>(s, 2, s.egInt3, in, out, exponent[2], resonance[2], audioFm[2]);
}

// The sample-and-hold's next value of LFO k in slot l, drawn from the voice's own generator.
inline void drawHeldValue(GroupControlLanes::Lanes& s, int k, int l, LfoSource& lfo) noexcept
{
    s.holdPhase[k][l] -= std::floor(s.holdPhase[k][l]);
    s.heldValue[k][l] = lfo.randomRange(lfo.random);
}

// The same in the slots of `wrapped`. Out of line: built once, not into every set's kernel.
[[gnu::noinline]] void drawHeldValues(GroupControlLanes::Lanes& s, int k, unsigned wrapped) noexcept
{
    for (unsigned bits = wrapped; bits != 0u; bits &= bits - 1u)
    {
        const int l = __builtin_ctz(bits);
        drawHeldValue(s, k, l, k == 0 ? s.voice[l]->lfos.voiceLfo1 : s.voice[l]->lfos.voiceLfo2);
    }
}

// A mask's float-sized and double-sized rows (all bits set in lane l where bit l is) and its
// bits, from the bits.
void setMask(int32_t* row, int64_t* wideRow, unsigned& rowBits, unsigned bits) noexcept
{
    for (int l = 0; l < GroupControlLanes::maxLanes; ++l)
    {
        const bool on = ((bits >> l) & 1u) != 0u;
        row[l] = on ? -1 : 0;
        wideRow[l] = on ? -1 : 0;
    }
    rowBits = bits;
}

// The rows of a slot, each named once. The LFOs' running state (GlobalLFO's), which a reset
// takes back to rest.
using Lanes = GroupControlLanes::Lanes;
constexpr std::tuple lfoRows {&Lanes::elapsed,   &Lanes::phase,   &Lanes::holdPhase,
                              &Lanes::heldValue, &Lanes::fadeOut, &Lanes::output};
// The state that lives here for good beyond the LFOs: the counter, the pitch chain and drift,
constexpr std::tuple pitchRows {&Lanes::counter,         &Lanes::base,        &Lanes::glideFrequency,
                                &Lanes::driftNoiseState, &Lanes::driftNoise1, &Lanes::driftNoise2,
                                &Lanes::driftSmoothing,  &Lanes::detuneCents, &Lanes::temperamentOffset,
                                &Lanes::vibratoPhase,    &Lanes::driftFactor, &Lanes::noteOctaves,
                                &Lanes::noteRatio};
// and the pitch targets with their inputs.
constexpr std::tuple targetRows {
    &Lanes::pitchF0,  &Lanes::targetBend, &Lanes::targetsValid, &Lanes::scaleMultiplier, &Lanes::detuneMultiplier,
    &Lanes::modPitch, &Lanes::target,     &Lanes::known,        &Lanes::applied};
// The block's terms (SynthVoice::setControlTerms; the footage and detune factors are above).
constexpr std::tuple blockRows {&Lanes::on,    &Lanes::route, &Lanes::vcaGate,  &Lanes::glideCoefficient,
                                &Lanes::glide, &Lanes::drift, &Lanes::filterFm, &Lanes::resonanceScale};
// All that goes with a voice to another slot.
constexpr auto slotRows = std::tuple_cat(lfoRows, pitchRows, targetRows, blockRows);

// Calls f with each row of `rows` (a pointer to a member of Lanes).
template <typename Rows, typename F> void forEachRow(const Rows& rows, F&& f) noexcept
{
    std::apply([&](auto... row) { (f(row), ...); }, rows);
}
} // namespace

GroupControlLanes::GroupControlLanes() noexcept
{
    // Every slot as a fresh voice's: no glide to start from, pitch at A, no note exponent taken
    // yet, every factor 1.
    std::fill_n(s.glideFrequency, maxLanes, -1.0);
    std::fill_n(s.base, maxLanes, 440.0);
    std::fill_n(s.driftNoiseState, maxLanes, 0x1b870000u);
    std::fill_n(s.driftSmoothing, maxLanes, 0.00384f);
    std::fill_n(s.noteOctaves, maxLanes, std::numeric_limits<double>::quiet_NaN());
    for (double* row : {s.glideCoefficient, s.driftFactor, s.noteRatio, s.scaleMultiplier[0], s.scaleMultiplier[1],
                        s.scaleMultiplier[2], s.detuneMultiplier[0], s.detuneMultiplier[1], s.detuneMultiplier[2]})
        std::fill_n(row, maxLanes, 1.0);
}

void GroupControlLanes::copySlot(const GroupControlLanes& source, int from, int to) noexcept
{
    std::apply([&](auto... row) { copyColumn(source.s, from, s, to, row...); }, slotRows);
}

void GroupControlLanes::reset(int slot) noexcept
{
    forEachRow(lfoRows,
               [&](auto row)
               {
                   for (auto& lfo : s.*row)
                       lfo[slot] = 0;
               });
}

float GroupControlLanes::stepLfo(int slot, int k, const LFOParams& params, const LfoSource::Pace& pace,
                                 LfoSource& source) noexcept
{
    // Off silences the output but keeps phase and time, so switching it back on neither jumps
    // the phase nor restarts the delay.
    if (!params.on)
    {
        s.output[k][slot] = 0.0f;
        return 0.0f;
    }
    setLfoPace(slot, k, pace, lfoDepth(params));
    // A run's steps at width one.
    if (stepLfoAt<double>(s, k, params.wave, slot, true) != 0u)
        drawHeldValue(s, k, slot, source);
    lfoTermsAt<float, int32_t>(s, {k, params.wave, params.on, params.target, 3}, slot, true);
    return s.output[k][slot];
}

void GroupControlLanes::begin(SynthVoice* const* voices, int count, bool thirdPath) noexcept
{
    s.members = 0;
    s.lanes = 0;
    s.settled = 0; // the voices' targets are checked once before they are taken as they stand
    s.anyGlide = false;
    s.driftDue = 0;
    s.termPaths = thirdPath ? 3 : 2;
    // No LFO term until an LFO that is on steps (whole rows: the slots past the members are
    // never read).
    for (int l = 0; l < maxLanes; ++l)
        clearLfoTerms(l);
    s.onBits[0] = s.onBits[1] = 0u;
    for (int l = 0; l < count; ++l)
    {
        SynthVoice& v = *voices[l];
        const int slot = v.control.slot;
        s.members |= 1u << slot;
        s.lanes = std::max(s.lanes, slot + 1);
        s.voice[slot] = &v;
        for (int k = 0; k < 2; ++k)
        {
            // An LFO that is off reads as silence.
            if (!s.on[k][slot])
                s.output[k][slot] = 0.0f;
            s.onBits[k] |= s.on[k][slot] ? 1u << slot : 0u;
        }
        s.driftDue |= s.counter[slot] % 32 == 0 ? 1u << slot : 0u;
        s.anyGlide = s.anyGlide || s.glide[slot] != 0;
        if (!v.filters.singleFilter && v.inFlight.runPath[2])
            s.termPaths = 3;
    }
    s.steppingBits[0] = s.steppingBits[1] = s.liveBits = ~0u; // the rows are worked out at the first step
}

void GroupControlLanes::stepLfos(KernelSet set, const SynthParams& params, unsigned skip) noexcept
{
    const LFOParams* settings[2] = {&params.lfo1, &params.lfo2};
    for (int k = 0; k < 2; ++k)
    {
        // A slot that takes no step keeps its LFO as the last sample left it (and an LFO that is
        // off is never read: its output stays the silence begin left).
        const unsigned live = s.onBits[k] & ~skip;
        if (live == 0u)
            continue;
        if (live != s.steppingBits[k])
            setMask(s.stepping[k], s.steppingWide[k], s.steppingBits[k], live);
        const LFOParams& p = *settings[k];
        const int32_t wave = p.wave;
        const LfoTermSettings terms {k, wave, p.on, p.target, s.termPaths};
        runKernel(set,
                  [&](auto target)
                  {
                      const unsigned wrapped = stepLfoLanes<simd::Pack<double, target.doubles, 2>>(s, terms);
                      if (wrapped != 0u)
                          drawHeldValues(s, k, wrapped);
                      lfoTermLanes<simd::Pack<float, target.floats>>(s, terms);
                  });
    }
}

void GroupControlLanes::step(KernelSet set, const SynthParams& params, float pitchMultiplier, float pitchBend,
                             unsigned skip, Step& out) noexcept
{
    const unsigned live = s.members & ~skip;
    if (live != s.liveBits)
        setMask(s.live, s.liveWide, s.liveBits, live);
    // Drift every 32 samples, on the voice itself.
    for (unsigned bits = s.driftDue & live; bits != 0u; bits &= bits - 1u)
    {
        const int l = __builtin_ctz(bits);
        SynthVoiceSteps::stepDrift(*s.voice[l], pitchBend);
        s.driftOctaves[l] = SynthVoiceSteps::driftOctavesOf(s.drift[l], s.driftNoise2[l]);
    }
    const ControlInputs in {{params.vcfReso, SynthParams::inherited(params.vco2VcfReso, params.vcfReso),
                             out.third ? SynthParams::inherited(params.vco3VcfReso, params.vcfReso) : 0.0f},
                            params.vcfReso == s.resonanceKnob,
                            s.anyGlide,
                            SynthVoiceSteps::pitchFactor(pitchMultiplier)};
    unsigned moved = 0, tick = 0, audioFm[3] {};
    runKernel(set,
              [&](auto target)
              {
                  // Every slot in whole registers: the floats, and the same slots as doubles.
                  constexpr int floats = target.floats;
                  controlLanes<simd::Pack<float, floats, 16 / floats>, simd::Pack<double, floats / 2, 32 / floats>>(
                      s, in, out, exponent, resonance, moved, tick, audioFm);
              });
    tick |= out.refreshed;
    out.coefficients[0] = (tick | audioFm[0]) & live;
    out.coefficients[1] = out.dual ? ((out.tick[1] ? tick : 0u) | audioFm[1]) & live : 0u;
    out.coefficients[2] = out.third ? ((out.tick[2] ? tick : 0u) | audioFm[2]) & live : 0u;
    out.pitchDue = moved & live;
}

void GroupControlLanes::pitch(int slot, unsigned crossModulated, bool vco2Live, bool vco3Live, bool* retune,
                              double* target) noexcept
{
    SynthVoiceSteps::PitchInputs in {};
    in.f0 = s.f0[slot];
    in.bend = s.bend[slot];
    for (int k = 0; k < 3; ++k)
    {
        in.modPitch[k] = s.pathPitch[k][slot];
        in.crossModulated[k] = ((crossModulated >> k) & 1u) != 0u;
    }
    in.vco2Live = vco2Live;
    in.vco3Live = vco3Live;
    SynthVoiceSteps::pitchTargets(s, slot, in, retune, target);
    s.settled |= 1u << slot;
}

} // namespace VynDSP
