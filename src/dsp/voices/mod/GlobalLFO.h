#pragma once

#include "dsp/simd/SimdMath.h"
#include "dsp/voices/ParameterBlocks.h"

#include <cstdint>
#include <random>

namespace VynDSP
{

// Number of tempo-sync divisions, "4/1" (index 0) to "1/32" (index 16).
constexpr int numLfoSyncDivisions = 17;

// Beats (quarter notes) per LFO cycle for a sync division; 1 beat for an index out of range.
double getLfoSyncBeats(int index);

// Display name of a sync division ("4/1" .. "1/32"); "1/4" (what it plays) for an index out of range.
const char* getLfoSyncDivisionName(int index);

// What an LFO works out from its settings, the tempo and the rate alone (its pace), and the
// seeded Mersenne Twister its sample-and-hold draws from, so that renders are repeatable: all of
// an LFO but its running clock. A synthesizer voice keeps one per LFO and its clock elsewhere
// (GroupControlLanes); GlobalLFO is the whole LFO.
class LfoSource
{
public:
    double sampleRate = 44100.0;
    std::mt19937 random; // seeded by the owner
    std::uniform_real_distribution<float> randomRange {-1.0f, 1.0f};

    // Sets the rate; 44100 when not a positive finite value.
    void setSampleRate(double newSampleRate);

    // An owner that ticks many times with the same settings, tempo and rate (a voice through a
    // chunk) works this out once; the divisions then leave the per-sample path.
    struct Pace
    {
        double step = 0.0;      // seconds a sample
        double delay = 0.0;     // seconds before the fade-in
        double fadeTime = 0.01; // seconds
        double increment = 0.0; // cycles a sample
    };
    Pace paceFor(const LFOParams& params, double bpm) const noexcept;

private:
    // What paceFor last worked out, and from what (bit for bit): its owners ask again with the
    // same settings every sample (tick) or chunk, and the answer then stands without the divisions.
    struct PaceInputs
    {
        uint64_t rate = 0;
        uint64_t tempo = 0;
        uint32_t speed = 0;
        uint32_t delay = 0;
        uint32_t fadeTime = 0;
        int32_t syncRate = 0;
        bool sync = false;
        bool known = false; // lastPace was worked out from these

        bool operator==(const PaceInputs&) const noexcept = default;
    };
    mutable PaceInputs paceInputs;
    mutable Pace lastPace;
};

// Low-frequency oscillator of the synthesizer: six shapes, onset delay with a linear fade-in,
// free rate or tempo sync (following the host position while it plays), and a sample-and-hold
// whose values come from its source's generator.
//
// Depth, target and note-on retrigger belong to the caller: at note-on a voice sets elapsed
// and fade to 0, and phase to 0 when retrigger is on.
class GlobalLFO : public LfoSource
{
public:
    double phase = 0.0;     // cycles, 0..1
    double elapsed = 0.0;   // seconds since the LFO was last (re)started
    double holdPhase = 0.0; // sample-and-hold clock, 0..1
    float fade = 0.0f;      // 0..1
    float output = 0.0f;    // last result, -1..1 times fade
    float heldValue = 0.0f; // current sample-and-hold value

    // Clears the running state (phase, elapsed time, hold clock, fade, output, held value);
    // the rate and the random generator's position are kept.
    void reset()
    {
        phase = elapsed = holdPhase = 0.0;
        fade = output = heldValue = 0.0f;
    }

    // Advances one sample and leaves the value in output. ppq is the host position in quarter
    // notes, negative when there is none; it is followed only while playing and synced.
    void tick(const LFOParams& params, double bpm, double ppq, bool playing);
    // `count` ticks with the same arguments, for an owner that reads the output only after the
    // last: the state moves exactly as through the ticks one by one, but only the last sample's
    // fade and wave are worked out (nothing for a count of 0 or less).
    void tickRun(const LFOParams& params, double bpm, double ppq, bool playing, int count);

private:
    // One sample at `pace`; the phase is `hostPhase` when that is 0 or more (following the host).
    void step(const LFOParams& params, const Pace& pace, double hostPhase);
    // The phase (the host's where it leads) and the hold clock with its draws, by one sample.
    void advanceClocks(double hostPhase, double increment);
    // The phase the host position sets (synced, playing, a position), else -1.
    static double hostPhaseOf(const LFOParams& params, double ppq, bool playing);
};

// The steps of GlobalLFO's sample, written once over a plain double or a pack of doubles (one LFO
// a lane), so that an owner running many voices' LFOs side by side steps each exactly as the LFO
// alone: the time and fade, the phase, the sample-and-hold clock and the plain waves.
namespace lfoSteps
{
// Moves the time on by `step` and gives the fade-in's level 0..1 (the float the LFO takes).
template <typename D> ORVELIN_SIMD_INLINE D fade(D& elapsed, const D& step, const D& delay, const D& fadeTime) noexcept
{
    using namespace simd;
    using namespace simd::control;
    elapsed = elapsed + step;
    const auto waiting = lt(elapsed, delay);
    const D faded = elapsed - delay;
    const auto done = ge(faded, fadeTime);
    D level = select(waiting, uniform<D>(0.0), uniform<D>(1.0));
    // Past the fade-in the quotient rounds to 1 or more: no need to divide there.
    const auto fading = neither(waiting, done);
    if (anyLane(fading))
    {
        const D q = faded / fadeTime;
        level = select(fading, select(lt(q, 0.0), uniform<D>(0.0), select(lt(1.0, q), uniform<D>(1.0), q)), level);
    }
    return level;
}

// The free-running phase's step: one cycle wraps to the start.
template <typename D> ORVELIN_SIMD_INLINE void advancePhase(D& phase, const D& increment) noexcept
{
    using namespace simd;
    phase = phase + increment;
    phase = select(ge(phase, 1.0), phase - 1.0, phase);
}

// The sample-and-hold clock's step; where it reaches a whole cycle (the mask) the owner takes the
// whole cycles off and draws the next value.
template <typename D> ORVELIN_SIMD_INLINE auto advanceHold(D& holdPhase, const D& increment) noexcept
{
    holdPhase = holdPhase + increment;
    return simd::ge(holdPhase, 1.0);
}

// The triangle, square and ramps (waves 1, 2, 4, 5) at `phase`; 0 for the others.
template <typename D> ORVELIN_SIMD_INLINE D wave(int32_t shape, const D& phase) noexcept
{
    using namespace simd;
    using namespace simd::control;
    switch (shape)
    {
    case 1:
        return select(lt(phase, 0.5), 4.0 * phase - 1.0, 3.0 - 4.0 * phase);
    case 2:
        return select(lt(phase, 0.5), uniform<D>(1.0), uniform<D>(-1.0));
    case 4:
        return 2.0 * phase - 1.0;
    case 5:
        return 1.0 - 2.0 * phase;
    default:
        return uniform<D>(0.0);
    }
}
} // namespace lfoSteps

// What an LFO's output y does where it is routed, by its target: a pitch term (2 d y semitones),
// a filter term (4 d y octaves) or an amplitude factor (1 - d (y + 1) / 2), with d the depth knob
// over 10. An LFO that is off gives the neutral terms. The depth is held to the knob's 0..10, NaN
// to 0, so that no stray value reaches a voice's pitch or level.
struct LfoTerms
{
    float pitch = 0.0f;  // semitones
    float filter = 0.0f; // octaves
    float amp = 1.0f;    // factor
};

// d of the terms below, for an owner that works it out once for many samples.
inline float lfoDepth(const LFOParams& p) noexcept
{
    return (p.depth > 0.0f ? (p.depth < 10.0f ? p.depth : 10.0f) : 0.0f) / 10.0f;
}

// The term of `target` (0 pitch, 1 filter, 2 amplitude) for output y at d = lfoDepth, over a
// float or a pack of floats (one voice a lane), so that a voice alone and many voices side by
// side work it out with the same operations.
template <typename F> ORVELIN_SIMD_INLINE F lfoTerm(int32_t target, const F& d, const F& y) noexcept
{
    if (target == 0)
        return 2.0f * d * y;
    if (target == 1)
        return 4.0f * d * y;
    return 1.0f - d * (0.5f * y + 0.5f);
}

inline LfoTerms lfoTerms(const LFOParams& p, float y) noexcept
{
    LfoTerms t;
    if (!p.on || p.target < 0 || p.target > 2)
        return t;
    const float term = lfoTerm(p.target, lfoDepth(p), y);
    if (p.target == 0)
        t.pitch = term;
    else if (p.target == 1)
        t.filter = term;
    else
        t.amp = term;
    return t;
}

// Which LFO a voice path listens to (1 or 2; 0 none): an explicit route 0..2, else LFO 1 when
// only the path's switch is set.
inline int lfoRouteFor(int32_t route, bool switchOn) noexcept
{
    if (route >= 0 && route <= 2)
        return route;
    return switchOn ? 1 : 0;
}

} // namespace VynDSP
