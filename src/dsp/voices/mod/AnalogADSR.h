#pragma once

#include "dsp/simd/SimdMath.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <type_traits>

namespace VynDSP
{

// Voice envelope with the feel of an RC-based analog generator: the attack charges toward a
// level above full scale (so it arrives with a steep, slightly convex rise), the decay bends
// faster near the top, and the release aims a little below zero so it ends in finite time.
// Gate mode replaces the ADSR with a fixed 1.5 ms slew between 0 and 1.
//
// The owner writes the settings directly, calls updateCoefficients() whenever the times,
// fastRelease or the rate change, starts the envelope by setting stage to attackStage (or
// sustainStage in gate mode) without touching level, and releases it by setting releaseStage.
class AnalogADSR
{
public:
    static constexpr uint32_t idleStage = 0;
    static constexpr uint32_t attackStage = 1;
    static constexpr uint32_t decayStage = 2;
    static constexpr uint32_t sustainStage = 3;
    static constexpr uint32_t releaseStage = 4;

    double sampleRate = 44100.0;
    float attack = 0.01f; // seconds
    float decay = 0.3f;   // seconds
    float sustain = 0.7f; // level 0..1
    float release = 0.4f; // seconds
    float attackCoefficient = 0.01f;
    float decayCoefficient = 0.01f;
    float releaseCoefficient = 0.01f;
    float gateCoefficient = 0.3f;
    float level = 0.0f; // may overshoot 1 in the attack and dip below 0 late in the release
    bool gateMode = false;
    bool fastRelease = false; // bounds the release to a 3 ms time constant (voice stealing, panic)
    uint32_t stage = idleStage;

    // Sets the rate (44100 when not a positive finite value) and recomputes the coefficients.
    void setSampleRate(double newSampleRate);

    // Recomputes the one-pole coefficients from the times, the rate and fastRelease.
    void updateCoefficients();

    // Back to silence at once: level 0, idle. Settings and coefficients are kept.
    void reset()
    {
        level = 0.0f;
        stage = idleStage;
    }

    // Advances one sample; returns the level clamped to 0..1.
    float getNextSample();

    // Whether getNextSample would leave the level and stage exactly as they are (a settled
    // sustain or gate, or idle); `output` is then the sample it would return, every time.
    bool atRest(float& output) const noexcept;

    // One-pole coefficient for a time constant of `seconds` at `rate`: 1 for a zero, negative or
    // non-finite time (an instant step), so a bad setting can never stall or blow up the envelope.
    static float coefficientFor(float seconds, double rate);
    // The rate an envelope runs at for `rate`: 44100 where it is not a positive finite value.
    static double usableRate(double rate) noexcept;
    // The one-pole coefficients of an envelope with these times at `rate` (a usable one), as
    // updateCoefficients works them out: wherever the envelope's values live, one formula.
    struct Coefficients
    {
        float attack, decay, release, gate;
    };
    static Coefficients coefficientsFor(float attackSeconds, float decaySeconds, float releaseSeconds, bool fast,
                                        double rate);
};

// Shapes of the stages, shared by getNextSample (inline: the voice calls it six times a
// sample) and the coefficient set-up.
namespace adsrShape
{
// Short attacks aim higher: a fast RC charge toward a far target reaches full scale in a nearly
// straight line, which gives short attacks their snap.
constexpr float shortAttackSeconds = 0.025f;
constexpr float shortAttackTarget = 1.65f;
constexpr float longAttackTarget = 1.35f;

// Short decays bend harder near the top (the decay slows more as it nears the sustain level).
constexpr float shortDecaySeconds = 0.35f;
constexpr float shortDecayCurve = 0.85f;
constexpr float longDecayCurve = 0.35f;
constexpr float decayEndDistance = 0.0002f;

// The release aims slightly below zero so it crosses the end threshold in finite time.
constexpr float releaseTarget = -0.015f;
constexpr float releaseEndLevel = 0.00004f;

constexpr float gateSlewSeconds = 0.0015f;
constexpr float gateEndLevel = 0.0001f;
constexpr float fastReleaseSeconds = 0.003f;

// Written so that a NaN also maps to 0.
inline float clampOutput(float value) noexcept
{
    return value > 1.0f ? 1.0f : (value > 0.0f ? value : 0.0f);
}
} // namespace adsrShape

namespace adsrShape
{
// Whether an envelope with this state and these settings stands still (AnalogADSR::atRest);
// `output` gets the sample it gives every time.
inline bool atRest(float level, uint32_t stage, bool gateMode, float sustain, float gateCoefficient,
                   float& output) noexcept
{
    auto same = [](float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); };
    bool rest = false;
    if (gateMode)
    {
        const float target = stage == AnalogADSR::sustainStage ? 1.0f : 0.0f;
        rest = (stage == AnalogADSR::sustainStage || stage == AnalogADSR::idleStage) && std::isfinite(level) &&
               same(level + (target - level) * gateCoefficient, level);
    }
    else if (stage == AnalogADSR::sustainStage)
    {
        rest = std::isfinite(sustain) && same(level, sustain);
    }
    else if (stage == AnalogADSR::idleStage)
    {
        rest = same(level, 0.0f);
    }
    output = clampOutput(level);
    return rest;
}
} // namespace adsrShape

inline bool AnalogADSR::atRest(float& output) const noexcept
{
    return adsrShape::atRest(level, stage, gateMode, sustain, gateCoefficient, output);
}

namespace adsrShape
{
// One step of the envelope, written once over its sample type: a plain float with its stage
// (AnalogADSR::getNextSample) or a pack of envelopes side by side, one a lane, with their stages
// in 32-bit integer lanes and gateMode a mask. Each stage's arithmetic runs only where some lane
// is in it, and a lane takes only its own stage's result, so every lane steps exactly as the
// envelope alone does. Leaves the new level and stage; returns the output clamped to 0..1.
// Each stage's arithmetic, over a plain float or a pack of envelopes: the gate's slew toward
// `target`, the attack's charge, the decay's bend toward the sustain level (and whether it has
// arrived) and the release.
template <typename F> ORVELIN_SIMD_INLINE F slewed(const F& level, const F& target, const F& coefficient) noexcept
{
    return level + (target - level) * coefficient;
}
template <typename F> ORVELIN_SIMD_INLINE F charged(const F& level, const F& attack, const F& coefficient) noexcept
{
    using namespace simd;
    using namespace simd::control;
    const F target =
        select(lt(attack, shortAttackSeconds), uniform<F>(shortAttackTarget), uniform<F>(longAttackTarget));
    return level + (target - level) * coefficient;
}
template <typename F>
ORVELIN_SIMD_INLINE F decayed(const F& level, const F& decay, const F& sustain, const F& coefficient) noexcept
{
    using namespace simd;
    using namespace simd::control;
    const F curve = select(lt(decay, shortDecaySeconds), uniform<F>(shortDecayCurve), uniform<F>(longDecayCurve));
    const F distance = level - sustain;
    return level - distance * coefficient * (curve * distance + 1.0f);
}
// Long decays take steps smaller than half a float ulp of the level well before the end
// distance; a step that no longer moves the level has arrived too. Without this the envelope
// would hang just above its sustain level, in the decay stage, for good.
template <typename F> ORVELIN_SIMD_INLINE auto arrived(const F& next, const F& level, const F& sustain) noexcept
{
    using namespace simd;
    using namespace simd::control;
    return either(lt(abs(next - sustain), decayEndDistance), same(next, level));
}
template <typename F> ORVELIN_SIMD_INLINE F released(const F& level, const F& coefficient) noexcept
{
    using namespace simd;
    using namespace simd::control;
    const F start = select(gt(level, 1.0f), uniform<F>(1.0f), level); // the lesser, as std::min(level, 1)
    return start + (releaseTarget - start) * coefficient;
}
// The output for a level: clamped to 0..1, NaN to 0.
template <typename F> ORVELIN_SIMD_INLINE F output(const F& level) noexcept
{
    using namespace simd;
    using namespace simd::control;
    return select(gt(level, 1.0f), uniform<F>(1.0f), keep(gt(level, 0.0f), level));
}

// One step of the envelope over its sample type: a plain float with its stage
// (AnalogADSR::getNextSample), or a pack of envelopes side by side, one a lane, with their stages
// in 32-bit integer lanes and gateMode a mask. Each stage's arithmetic runs only where some lane
// (the one envelope, for a plain float) is in it, and a lane takes only its own stage's result,
// so every lane steps exactly as the envelope alone does. Leaves the new level and stage; returns
// the output clamped to 0..1.
template <typename F, typename S, typename M>
ORVELIN_SIMD_INLINE F step(F& level, S& stage, const M& gateMode, const F& attack, const F& decay, const F& sustain,
                           const F& attackCoefficient, const F& decayCoefficient, const F& releaseCoefficient,
                           const F& gateCoefficient) noexcept
{
    using namespace simd;
    using namespace simd::control;
    F next = level;
    S nextStage = stage;
    if (anyLane(gateMode))
    {
        const F target = keep(isStage(stage, AnalogADSR::sustainStage), uniform<F>(1.0f));
        F gate = slewed(level, target, gateCoefficient);
        const auto closed = both(isStage(stage, AnalogADSR::releaseStage), le(gate, gateEndLevel));
        gate = clearWhere(closed, gate);
        const auto opening = either(isStage(stage, AnalogADSR::attackStage), isStage(stage, AnalogADSR::decayStage));
        const S moved = pickStage(closed, AnalogADSR::idleStage, pickStage(opening, AnalogADSR::sustainStage, stage));
        next = select(gateMode, gate, next);
        nextStage = pickStage(gateMode, moved, nextStage);
    }
    const auto inAttack = andNot(gateMode, isStage(stage, AnalogADSR::attackStage));
    if (anyLane(inAttack))
    {
        F rise = charged(level, attack, attackCoefficient);
        const auto full = ge(rise, 1.0f);
        rise = select(full, uniform<F>(1.0f), rise);
        next = select(inAttack, rise, next);
        nextStage = pickStage(both(inAttack, full), AnalogADSR::decayStage, nextStage);
    }
    const auto inDecay = andNot(gateMode, isStage(stage, AnalogADSR::decayStage));
    if (anyLane(inDecay))
    {
        F fall = decayed(level, decay, sustain, decayCoefficient);
        const auto there = arrived(fall, level, sustain);
        fall = select(there, sustain, fall);
        next = select(inDecay, fall, next);
        nextStage = pickStage(both(inDecay, there), AnalogADSR::sustainStage, nextStage);
    }
    const auto inSustain = andNot(gateMode, isStage(stage, AnalogADSR::sustainStage));
    if (anyLane(inSustain))
        next = select(inSustain, sustain, next);
    const auto inRelease = andNot(gateMode, isStage(stage, AnalogADSR::releaseStage));
    if (anyLane(inRelease))
    {
        F fall = released(level, releaseCoefficient);
        const auto over = le(fall, releaseEndLevel);
        fall = clearWhere(over, fall);
        next = select(inRelease, fall, next);
        nextStage = pickStage(both(inRelease, over), AnalogADSR::idleStage, nextStage);
    }
    const auto idle = andNot(gateMode, isStage(stage, AnalogADSR::idleStage));
    if (anyLane(idle))
        next = clearWhere(idle, next);
    // A non-finite sustain written by an owner must not latch the envelope into NaN.
    next = keep(finite(next), next);
    level = next;
    stage = nextStage;
    return output(next);
}
} // namespace adsrShape

inline float AnalogADSR::getNextSample()
{
    return adsrShape::step(level, stage, gateMode, attack, decay, sustain, attackCoefficient, decayCoefficient,
                           releaseCoefficient, gateCoefficient);
}

// The envelopes of N voices side by side, each field a row with voice v in lane v, for stepping
// them in packs (adsrShape::step) over a run and handing level and stage back after it.
template <int N> struct AdsrRows
{
    alignas(32) float level[N], attack[N], decay[N], sustain[N];
    alignas(32) float attackCoefficient[N], decayCoefficient[N], releaseCoefficient[N], gateCoefficient[N];
    alignas(32) int32_t stage[N], gateMode[N];

    void take(int v, const AnalogADSR& envelope) noexcept
    {
        level[v] = envelope.level;
        stage[v] = static_cast<int32_t>(envelope.stage);
        gateMode[v] = envelope.gateMode ? -1 : 0;
        attack[v] = envelope.attack;
        decay[v] = envelope.decay;
        sustain[v] = envelope.sustain;
        attackCoefficient[v] = envelope.attackCoefficient;
        decayCoefficient[v] = envelope.decayCoefficient;
        releaseCoefficient[v] = envelope.releaseCoefficient;
        gateCoefficient[v] = envelope.gateCoefficient;
    }

    void giveBack(int v, AnalogADSR& envelope) const noexcept
    {
        envelope.level = level[v];
        envelope.stage = static_cast<uint32_t>(stage[v]);
    }

    // One step of every row from `level` and `stage` (packs of all N lanes), which it advances;
    // the rows themselves stay as they were.
    template <typename Lanes, typename Stages>
    ORVELIN_SIMD_INLINE Lanes step(Lanes& levels, Stages& stages) const noexcept
    {
        return adsrShape::step(levels, stages, simd::load<Stages>(gateMode), simd::load<Lanes>(attack),
                               simd::load<Lanes>(decay), simd::load<Lanes>(sustain),
                               simd::load<Lanes>(attackCoefficient), simd::load<Lanes>(decayCoefficient),
                               simd::load<Lanes>(releaseCoefficient), simd::load<Lanes>(gateCoefficient));
    }
};

} // namespace VynDSP
