#pragma once

#include "dsp/simd/SimdMath.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace VynDSP
{

// The envelope of the voices, as its settings and its step: an RC-based analog generator whose
// attack charges toward a level above full scale (so it arrives with a steep, slightly convex
// rise), whose decay bends faster near the top, and whose release aims a little below zero so it
// ends in finite time. Gate mode replaces the ADSR with a fixed 1.5 ms slew between 0 and 1.
// Wherever an envelope's values live (lanes of many voices, or one object), these are its stages,
// its coefficients and its step.
namespace adsrShape
{
constexpr uint32_t idleStage = 0;
constexpr uint32_t attackStage = 1;
constexpr uint32_t decayStage = 2;
constexpr uint32_t sustainStage = 3;
constexpr uint32_t releaseStage = 4;

// An envelope before its owner sets it: these times at 44.1 kHz, and one-pole coefficients that
// stand in until they are first worked out for a rate.
struct Unset
{
    static constexpr double rate = 44100.0;
    static constexpr float attack = 0.01f, decay = 0.3f, sustain = 0.7f, release = 0.4f;
    static constexpr float coefficient = 0.01f, gateCoefficient = 0.3f;
};

// An envelope's times in seconds and its sustain level (0..1).
struct Times
{
    float attack = Unset::attack, decay = Unset::decay, sustain = Unset::sustain, release = Unset::release;
};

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

// The rate an envelope runs at for `rate`: 44100 where it is not a positive finite value.
inline double usableRate(double rate) noexcept
{
    return (std::isfinite(rate) && rate > 0.0) ? rate : Unset::rate;
}

// One-pole coefficient for a time constant of `seconds` at `rate`: 1 for a zero, negative or
// non-finite time (an instant step), so a bad setting can never stall or blow up the envelope.
inline float coefficientFor(float seconds, double rate)
{
    const float samples = seconds * static_cast<float>(usableRate(rate));
    if (!(samples > 0.0f) || !std::isfinite(samples))
        return 1.0f;
    return 1.0f - std::exp(-1.0f / samples);
}

// The one-pole coefficients of an envelope with these times at `rate` (a usable one); `fast`
// bounds the release to a 3 ms time constant (voice stealing, panic).
struct Coefficients
{
    float attack, decay, release, gate;
};
inline Coefficients coefficientsFor(float attackSeconds, float decaySeconds, float releaseSeconds, bool fast,
                                    double rate)
{
    Coefficients c {coefficientFor(attackSeconds, rate), coefficientFor(decaySeconds, rate),
                    coefficientFor(releaseSeconds, rate), coefficientFor(gateSlewSeconds, rate)};
    if (fast)
        c.release = std::max(c.release, coefficientFor(fastReleaseSeconds, rate));
    return c;
}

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

// a and b have the same bits, over a plain float or a pack.
ORVELIN_SIMD_INLINE bool sameBits(float a, float b) noexcept
{
    return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}
template <int W, int N>
ORVELIN_SIMD_INLINE auto sameBits(const simd::Pack<float, W, N>& a, const simd::Pack<float, W, N>& b) noexcept
{
    return simd::eq(simd::bitcast<int32_t>(a), simd::bitcast<int32_t>(b));
}

// Whether envelopes with this state and these settings stand still, giving output(level) for
// good: a gate where its slew toward its target leaves the level as it is (the same bits), else
// in the sustain at the sustain level, or idle at +0. Over a plain float or a pack, as step.
template <typename F, typename S, typename M>
ORVELIN_SIMD_INLINE auto atRest(const F& level, const S& stage, const M& gateMode, const F& sustain,
                                const F& gateCoefficient) noexcept
{
    using namespace simd;
    using namespace simd::control;
    const auto held = isStage(stage, sustainStage);
    const auto idle = isStage(stage, idleStage);
    const F slew = slewed(level, keep(held, uniform<F>(1.0f)), gateCoefficient);
    const auto gateRests = both(both(either(held, idle), finite(level)), sameBits(slew, level));
    const auto rests = either(both(held, both(finite(sustain), sameBits(level, sustain))),
                              both(idle, sameBits(level, uniform<F>(0.0f))));
    return either(both(gateMode, gateRests), andNot(gateMode, rests));
}

// One step of the envelope over its sample type: a plain float with its stage
// (one envelope), or a pack of envelopes side by side, one a lane, with their stages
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
        const F target = keep(isStage(stage, sustainStage), uniform<F>(1.0f));
        F gate = slewed(level, target, gateCoefficient);
        const auto closed = both(isStage(stage, releaseStage), le(gate, gateEndLevel));
        gate = clearWhere(closed, gate);
        const auto opening = either(isStage(stage, attackStage), isStage(stage, decayStage));
        const S moved = pickStage(closed, idleStage, pickStage(opening, sustainStage, stage));
        next = select(gateMode, gate, next);
        nextStage = pickStage(gateMode, moved, nextStage);
    }
    const auto inAttack = andNot(gateMode, isStage(stage, attackStage));
    if (anyLane(inAttack))
    {
        F rise = charged(level, attack, attackCoefficient);
        const auto full = ge(rise, 1.0f);
        rise = select(full, uniform<F>(1.0f), rise);
        next = select(inAttack, rise, next);
        nextStage = pickStage(both(inAttack, full), decayStage, nextStage);
    }
    const auto inDecay = andNot(gateMode, isStage(stage, decayStage));
    if (anyLane(inDecay))
    {
        F fall = decayed(level, decay, sustain, decayCoefficient);
        const auto there = arrived(fall, level, sustain);
        fall = select(there, sustain, fall);
        next = select(inDecay, fall, next);
        nextStage = pickStage(both(inDecay, there), sustainStage, nextStage);
    }
    const auto inSustain = andNot(gateMode, isStage(stage, sustainStage));
    if (anyLane(inSustain))
        next = select(inSustain, sustain, next);
    const auto inRelease = andNot(gateMode, isStage(stage, releaseStage));
    if (anyLane(inRelease))
    {
        F fall = released(level, releaseCoefficient);
        const auto over = le(fall, releaseEndLevel);
        fall = clearWhere(over, fall);
        next = select(inRelease, fall, next);
        nextStage = pickStage(both(inRelease, over), idleStage, nextStage);
    }
    const auto idle = andNot(gateMode, isStage(stage, idleStage));
    if (anyLane(idle))
        next = clearWhere(idle, next);
    // A non-finite sustain written by an owner must not latch the envelope into NaN.
    next = keep(finite(next), next);
    level = next;
    stage = nextStage;
    return output(next);
}
} // namespace adsrShape

} // namespace VynDSP
