#pragma once

#include "dsp/voices/filters/LadderLanes.h"

#include "dsp/simd/LaneCompare.h"
#include "dsp/simd/SimdMath.h"
#include "dsp/simd/SimdPack.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#define LADDER_INLINE ORVELIN_SIMD_INLINE

namespace VynDSP::ladder
{

constexpr double kPi = 3.14159265358979323846;

// The ladder filter's arithmetic, written once over its sample type P: a float for one lane alone
// or a pack of lanes for many side by side. Branches are selects, or clamps where those give the
// same value for every input, NaN included, so every lane gives bit for bit what one filter gives.
using simd::abs;
using simd::finite;
using simd::keep;
using simd::lt;
using simd::negate;
using simd::select;

using simd::inMaskRegister;
using simd::control::uniform;

// The comparisons the kernel selects on. Packs of 512-bit registers keep them in mask registers
// (simd::BitMask, a pack of one register as well: a select is one masked move), other types as
// simd's own masks; either gives the same lanes.
#define LADDER_COMPARISON(name, predicate)                                                                             \
    template <typename P, typename B> LADDER_INLINE auto name(const P& a, const B& b) noexcept                         \
    {                                                                                                                  \
        return simd::compareLanes<predicate, true>(a, b);                                                              \
    }
LADDER_COMPARISON(below, 1)
LADDER_COMPARISON(atMost, 2)
LADDER_COMPARISON(atLeast, 13)
LADDER_COMPARISON(above, 14)
#undef LADDER_COMPARISON

// Where |a| is below infinity (NaN and +-inf not).
template <typename P> LADDER_INLINE auto isFinite(const P& a) noexcept
{
    if constexpr (inMaskRegister<P>)
        return below(abs(a), std::numeric_limits<float>::infinity());
    else
        return finite(a);
}

template <typename P> LADDER_INLINE P finiteOrZero(const P& a) noexcept
{
    return keep(isFinite(a), a);
}

// Whether v <= bound in every lane (NaN is not).
template <typename P, typename B> LADDER_INLINE bool allAtMost(const P& v, const B& bound) noexcept
{
    if constexpr (std::is_same_v<P, float>)
        return v <= bound;
    else
        return simd::allSet(atMost(v, bound));
}

// Whether |v| <= limit in every lane (NaN and infinities are not). The kernel's clamps change
// nothing where this holds, the usual case, so they are only applied where it does not: the
// test runs beside the chain of dependent steps (the branch is predicted), the clamp would be
// on it.
template <typename P> LADDER_INLINE bool allWithin(const P& v, float limit) noexcept
{
    return allAtMost(abs(v), limit);
}

// Packs of more than one register of fewer than 16 lanes clamp regardless: with their few
// registers the test's branches cost them more than the two steps they save.
template <typename P> constexpr bool clampsAlways = false;
template <int W, int N> constexpr bool clampsAlways<simd::Pack<float, W, N>> = N > 1 && W < 16;

// std::clamp(v, lo, hi): v < lo ? lo : (hi < v ? hi : v), which is MAXPS lo, (MINPS hi, v).
template <typename P> LADDER_INLINE P clampTo(const P& v, float lo, float hi) noexcept
{
    return simd::max(lo, simd::min(hi, v));
}

// clampTo(v, -limit, limit), skipping the clamp where every lane is within it.
template <typename P> LADDER_INLINE P clampWithin(const P& v, float limit) noexcept
{
    if (!clampsAlways<P> && allWithin(v, limit))
        return v;
    return clampTo(v, -limit, limit);
}

// The rational tanh of fastTanh, clipped to +-1 beyond +-3, in parts: the argument clamped to
// +-3 (the rational part is exactly +-1 there, so the clamp gives the clipped value with no
// select after the division), x^2 + 27 and 9 x^2 + 27.
template <typename P> struct TanhParts
{
    P x, numerator, denominator;
};

template <typename P> LADDER_INLINE TanhParts<P> tanhParts(const P& input) noexcept
{
    TanhParts<P> t;
    t.x = clampWithin(input, 3.0f);
    const P x2 = t.x * t.x;
    t.numerator = x2 + 27.0f;
    t.denominator = 9.0f * x2 + 27.0f;
    return t;
}

// scale * tanh: the scale goes into the numerator, beside the denominator's steps, so it adds
// nothing to the chain of dependent steps.
template <typename P, typename C> LADDER_INLINE P scaledTanh(const TanhParts<P>& t, const C& scale) noexcept
{
    return (t.x * scale) * t.numerator / t.denominator;
}

template <typename P> LADDER_INLINE P clippedTanh(const P& input) noexcept
{
    const TanhParts<P> t = tanhParts(input);
    return t.x * t.numerator / t.denominator;
}

// The saturator of a stage fed by y (its argument z = o y, |z| <= 3 in every lane) times a scale,
// in a form whose division waits for two steps after y rather than four: fastTanh's rational
// z (z^2 + 27) / (9 z^2 + 27) is z / 9 + (8 z / 3) / (z^2 + 3), which in y is
// y c1 + y c2 / (y^2 + c3) with c1 = o scale / 9, c2 = 8 scale / (3 o) and c3 = 3 / o^2.
template <typename P> struct Shape
{
    P c1, c2;
};

// The stages' shapes for the scaling o, m (see scaling) and the stage gain G, and the scales the
// clipped path uses as they are.
template <typename P> struct StageForms
{
    P o, m, mG, rG;
    P c3;           // 3 / o^2
    P bound;        // the clip point |z| = 3 in y^2: 9 / o^2
    P flat;         // z^2 = 0.005 in y^2, below which the Newton step takes a stage as linear
    Shape<P> drive; // the drive's saturator (o = 1) times 1.06 G
    Shape<P> stage; // a stage's saturator times m G, its input to the next stage
    Shape<P> tap;   // a stage's saturator times m, the tap the modes and the heat read
};

template <typename P> LADDER_INLINE StageForms<P> stageForms(const P& o, const P& m, const P& G) noexcept
{
    // o = 0.96 / m0 and m = 1.04 m0, so 1 / o = m / (1.04 0.96): no division.
    const P inverseO = m * (1.0f / (1.04f * 0.96f));
    StageForms<P> f;
    f.o = o;
    f.m = m;
    f.mG = m * G;
    f.rG = 1.06f * G;
    f.c3 = 3.0f * (inverseO * inverseO);
    f.bound = 3.0f * f.c3;
    f.flat = f.c3 * (0.005f / 3.0f);
    f.drive = {f.rG * (1.0f / 9.0f), f.rG * (8.0f / 3.0f)};
    f.stage = {(o * f.mG) * (1.0f / 9.0f), (f.mG * inverseO) * (8.0f / 3.0f)};
    f.tap = {(o * m) * (1.0f / 9.0f), (m * inverseO) * (8.0f / 3.0f)};
    return f;
}

// Slope of fastTanh at z = o y relative to its slope at 0, used to linearise the stages for the
// Newton step, as a numerator and a denominator. Near 0 it is taken as 1; beyond the clip
// point as 1/|z| (the secant of the flat part), which keeps the loop estimate sane for
// overdriven stages. In between it is (z^2 + 27) / (9 z^2 + 27), here in y as
// (y^2 / 9 + c3) / (y^2 + c3) with c3 = 3 / o^2: two steps after y rather than four.
template <typename P> struct Ratio
{
    P numerator, denominator;
};

template <typename P> LADDER_INLINE Ratio<P> stageSlope(const P& y, const StageForms<P>& f) noexcept
{
    const P y2 = y * y;
    Ratio<P> slope {y2 * (1.0f / 9.0f) + f.c3, y2 + f.c3};
    // A stage past the clip point is rare: the secant is only put in when some lane needs it.
    if (!allAtMost(y2, f.bound))
    {
        const auto within = atMost(y2, f.bound);
        slope.numerator = select(within, slope.numerator, uniform<P>(1.0f));
        slope.denominator = select(within, slope.denominator, abs(f.o * y));
    }
    const auto flat = below(y2, f.flat);
    slope.numerator = select(flat, uniform<P>(1.0f), slope.numerator);
    slope.denominator = select(flat, uniform<P>(1.0f), slope.denominator);
    return slope;
}

// Soft output ceiling: untouched up to 2, then a tanh knee that never passes 3, so a
// self-oscillating or overdriven filter cannot hand the voice an unbounded level.
template <typename P> LADDER_INLINE P limitOutput(const P& y) noexcept
{
    // Within +-2 (so finite) everywhere, the usual case, the output passes as it is.
    if (allWithin(y, 2.0f))
        return y;
    const P a = abs(y);
    const P limited = 2.0f + clippedTanh(a - 2.0f);
    const P signedLimited = select(below(y, 0.0f), negate(limited), limited);
    return keep(isFinite(y), select(atMost(a, 2.0f), y, signedLimited));
}

// Input stage: a gentle |x|x expansion into a soft clip, like a driven input buffer.
template <typename P> LADDER_INLINE P inputStage(const P& input) noexcept
{
    P x = finiteOrZero(input);
    x = 0.95f * x + 0.035f * abs(x) * x;
    return scaledTanh(tanhParts(x), 1.05f);
}

// A stage state as the step reads it: non-finite 0, else clamped to +-6 (within +-6 everywhere,
// the usual case, it passes as it is).
template <typename P> LADDER_INLINE P stateIn(const P& state) noexcept
{
    if (!clampsAlways<P> && allWithin(state, 6.0f))
        return state;
    return keep(isFinite(state), clampTo(state, -6.0f, 6.0f));
}

// The stage scaling: heat softens the saturation (o) while keeping the small-signal gain (m).
template <typename P> LADDER_INLINE void scaling(const P& heat, float thermal, P& o, P& m) noexcept
{
    const P m0 = 1.0f + 0.05f * thermal * heat;
    o = 0.96f / m0;
    m = 1.04f * m0;
}

// The ladder's drive with the feedback loop solved by one Newton step on the zero-delay loop,
// linearising each stage's saturation around its previous output (y0 .. y3, see stageSlope). s holds
// the stage states as read, H the state gain. Returns 0.94 times the solved drive, the argument of
// the first stage's saturator.
template <typename P>
LADDER_INLINE P newtonDrive(const P& x, const P (&s)[4], const P& H, const P& y0, const P& y1, const P& y2, const P& y3,
                            const StageForms<P>& f, const P& A, const P& G, const P& k) noexcept
{
    const Ratio<P> slope0 = stageSlope(y0, f);
    const Ratio<P> slope1 = stageSlope(y1, f);
    const Ratio<P> slope2 = stageSlope(y2, f);
    const Ratio<P> slope3 = stageSlope(y3, f);
    // Stage i's loop gain is bi = A G ni / di. The loop sum S = ((s0 H b1 + s1 H) b2 + s2 H) b3 + s3 H
    // and the product B = b1 b2 b3 are taken over the common denominator D = d0 d1 d2 (S D and
    // B D need no division), and D then goes into the loop's solution with the last stage's d:
    // the step divides twice instead of six times, the slopes' divisions off its chain included.
    const P AG = A * G;
    const P g0 = AG * slope0.numerator;
    const P g1 = AG * slope1.numerator;
    const P g2 = AG * slope2.numerator;
    const P d01 = slope0.denominator * slope1.denominator;
    const P D = d01 * slope2.denominator;
    // The last state is the newest value of the sum: it waits on one step, D folded into H.
    const P SD = (((s[0] * H) * g0 + (s[1] * H) * slope0.denominator) * g1 + (s[2] * H) * d01) * g2 + s[3] * (H * D);
    const P BD = g0 * g1 * g2;
    const P kA = k * A;
    // The last stage's gain a4 = A n / d is the newest value of the loop: rather than divide it
    // out, the loop's solution (x - k a4 S) / (1 + k a4 B G) takes n, d and D into its own
    // numerator and denominator, here times E = d D. kM is k a4 B G times E.
    const P n = slope3.numerator;
    const P d = slope3.denominator;
    const P E = d * D;
    const P nkAS = n * (kA * SD);
    const P kM = n * (kA * (BD * G));
    const P I = clampWithin(((x * D) * d - nkAS) / (E + kM), 5.0f);
    // The correction (K kM 1.06 + R) / ((c + 1) - K^2 c) with K = tanh(0.94 I) = a / b, the
    // rational tanh's numerator and denominator, taken into one fraction by b^2 (and by E, as kM
    // and R = k a4 S + (I - x) are E times theirs): one division after I instead of two in series.
    const TanhParts<P> t = tanhParts(0.94f * I);
    const P a = t.x * t.numerator;
    const P b = t.denominator;
    const P R = nkAS + (I - x) * E;
    const P c = kM * (0.94f * 1.06f);
    // The result's factor 0.94 rides on b, beside the sum it multiplies, rather than after the
    // division.
    const P numerator = (0.94f * b) * (a * (kM * 1.06f) + b * R);
    // |a| <= b (|K| <= 1: b - |a| = (3 - |x|)^3), c >= 0 and E >= 1 (each d is at least 1): the
    // denominator is at least b^2 >= 27^2, so the step needs no floor under it.
    const P denominator = b * (b * (c + E)) - a * (a * c);
    return 0.94f * I - numerator / denominator;
}

// base + scale tanh(z), z = o y, from the quotient q = y c2 / den (den = y^2 + c3); with Based
// false, scale tanh(z) alone. Where some lane is past the clip point, or not finite, those lanes
// take the clipped rational as before, lane by lane, so a lane's value never depends on its
// neighbours.
template <bool Based = true, typename P, typename O, typename B, typename C>
LADDER_INLINE P shaped(const P& base, const P& y, const P& y2, const P& q, bool within, const P& c1, const O& o,
                       const B& bound, const C& scale) noexcept
{
    P fast = y * c1;
    if constexpr (Based)
        fast = base + fast;
    fast = fast + q;
    if (within)
        return fast;
    P clipped = scaledTanh(tanhParts(o * y), scale);
    if constexpr (Based)
        clipped = base + clipped;
    return select(atMost(y2, bound), fast, clipped);
}

// The same with no base.
template <typename P, typename O, typename B, typename C>
LADDER_INLINE P shapedTap(const P& y, const P& y2, const P& q, bool within, const P& c1, const O& o, const B& bound,
                          const C& scale) noexcept
{
    return shaped<false>(y, y, y2, q, within, c1, o, bound, scale);
}

// A tap and the next stage's saturator read the same y over the same den, and the stage's
// numerator constant is the tap's times G: the tap's quotient is the stage's times 1 / G, with no
// division of its own. A lane whose G is not a usable divisor (a filter given no coefficients yet
// holds 0) divides for itself.
template <typename P> struct TapScale
{
    P inverseG;
    decltype(atLeast(P {}, 0.0f)) usable;
    bool all; // every lane usable: no lane divides
};

template <typename P> LADDER_INLINE TapScale<P> tapScale(const P& G) noexcept
{
    TapScale<P> t;
    t.inverseG = 1.0f / G;
    t.usable = atLeast(G, 1e-6f) & atMost(G, 1e6f);
    t.all = simd::laneBits(t.usable) == simd::everyLane(t.usable);
    return t;
}

// The tap's quotient y c2 / den from the stage's quotient q.
template <typename P>
LADDER_INLINE P tapQuotient(const P& q, const P& y, const P& c2, const P& den, const TapScale<P>& t) noexcept
{
    const P scaled = q * t.inverseG;
    if (t.all)
        return scaled;
    return select(t.usable, scaled, (y * c2) / den);
}

// What one sub-sample's stages leave for the outputs, the heat and the next sub-sample.
template <typename P> struct StageSignals
{
    P y[4];          // the stage outputs
    P in2, in3, in4; // the stage inputs (in2 and in4 only where asked for)
    P r;             // the drive (only where asked for)
    P lp4;           // the low-pass output
};

// The four stages of one sub-sample from u, the argument of the drive's saturator: each stage
// is a trapezoidal one-pole (output y = H s + G in, next state 2 y - s) driving the next through a
// saturating buffer. s holds the stage states as read; state takes the next ones. With every
// false, in2, in4 and r are left as they are: only some modes and the heat's ticks read them.
template <typename P>
LADDER_INLINE void runStages(const P& u, const P (&s)[4], const P& H, const StageForms<P>& f, const P& G, bool every,
                             P (&state)[4], StageSignals<P>& out) noexcept
{
    // The drive's argument is u itself: o = 1, c3 = 3 and the clip point at u^2 = 9.
    const P u2 = u * u;
    const P uDen = u2 + 3.0f;
    const bool uWithin = allAtMost(u2, uniform<P>(9.0f));
    const P uq = (u * f.drive.c2) / uDen;
    out.y[0] = shaped(s[0] * H, u, u2, uq, uWithin, f.drive.c1, 1.0f, 9.0f, f.rG);
    state[0] = out.y[0] + (out.y[0] - s[0]);
    TapScale<P> taps {};
    if (every)
    {
        taps = tapScale(G);
        const P driveC2 = uniform<P>(1.06f * 8.0f / 3.0f);
        out.r = shapedTap(u, u2, tapQuotient(uq, u, driveC2, uDen, taps), uWithin, uniform<P>(1.06f / 9.0f), 1.0f, 9.0f,
                          1.06f);
    }
    P y2[4], den[4], q[3];
    bool within[4];
    y2[0] = out.y[0] * out.y[0];
    den[0] = y2[0] + f.c3;
    within[0] = allAtMost(y2[0], f.bound);
    q[0] = (out.y[0] * f.stage.c2) / den[0];
    out.y[1] = shaped(s[1] * H, out.y[0], y2[0], q[0], within[0], f.stage.c1, f.o, f.bound, f.mG);
    state[1] = out.y[1] + (out.y[1] - s[1]);
    y2[1] = out.y[1] * out.y[1];
    den[1] = y2[1] + f.c3;
    within[1] = allAtMost(y2[1], f.bound);
    q[1] = (out.y[1] * f.stage.c2) / den[1];
    out.y[2] = shaped(s[2] * H, out.y[1], y2[1], q[1], within[1], f.stage.c1, f.o, f.bound, f.mG);
    state[2] = out.y[2] + (out.y[2] - s[2]);
    y2[2] = out.y[2] * out.y[2];
    den[2] = y2[2] + f.c3;
    within[2] = allAtMost(y2[2], f.bound);
    q[2] = (out.y[2] * f.stage.c2) / den[2];
    out.y[3] = shaped(s[3] * H, out.y[2], y2[2], q[2], within[2], f.stage.c1, f.o, f.bound, f.mG);
    state[3] = out.y[3] + (out.y[3] - s[3]);
    y2[3] = out.y[3] * out.y[3];
    den[3] = y2[3] + f.c3;
    within[3] = allAtMost(y2[3], f.bound);
    if (every)
        out.in2 = shapedTap(out.y[0], y2[0], tapQuotient(q[0], out.y[0], f.tap.c2, den[0], taps), within[0], f.tap.c1,
                            f.o, f.bound, f.m);
    // The third stage's input is read at every sub-sample: it divides for itself, so that only the
    // sub-samples that read the other taps need 1 / G.
    out.in3 = shapedTap(out.y[1], y2[1], (out.y[1] * f.tap.c2) / den[1], within[1], f.tap.c1, f.o, f.bound, f.m);
    if (every)
        out.in4 = shapedTap(out.y[2], y2[2], tapQuotient(q[2], out.y[2], f.tap.c2, den[2], taps), within[2], f.tap.c1,
                            f.o, f.bound, f.m);
    // The last stage's output feeds no stage: its tap divides.
    out.lp4 = shapedTap(out.y[3], y2[3], (out.y[3] * f.tap.c2) / den[3], within[3], f.tap.c1, f.o, f.bound, f.m) +
              0.00055f * out.in3;
}

// Whether the mode's output reads the stage inputs other than the third and the drive (the
// heat reads them too, where it ticks).
inline bool readsEveryStage(FilterMode mode) noexcept
{
    return modeHas<&FilterModeRow::readsEveryStage>(mode);
}

// The heat's next value from the stage signals, 16 sub-samples on (see runSubSamples).
template <typename P>
LADDER_INLINE P nextHeat(const P& heat, const P& in2, const P& in3, const P& in4, const P& lp4, const P& k,
                         const P& coefficient) noexcept
{
    const P energy = (in4 * in4 + in2 * in2 + in3 * in3 + lp4 * lp4) * 0.25f + k * 0.125f * lp4 * lp4;
    // std::min(energy, 1.5f): 1.5 < energy ? 1.5 : energy, which is MINPS 1.5, energy.
    const P h = heat + (simd::min(1.5f, energy) - heat) * 16.0f * coefficient;
    return keep(isFinite(h) & atLeast(abs(h), std::numeric_limits<float>::min()), h);
}

// The ladder's output for the mode before the ceiling.
template <typename P>
LADDER_INLINE P modeOutput(FilterMode mode, const P& r, const P& in2, const P& in3, const P& in4, const P& lp4,
                           const P& compensation) noexcept
{
    switch (mode)
    {
    case FilterMode::BandPass:
        return 4.0f * lp4 + 4.0f * in3 - 8.0f * in4;
    case FilterMode::HighPass:
        return r - 4.0f * in2 + 6.0f * in3 - 4.0f * in4 + lp4;
    case FilterMode::LowPass18:
        return in4 * compensation;
    default:
        return lp4 * compensation;
    }
}

// The coefficient arithmetic of LadderLanes::set, written once over P as the filter's own:
// first the effective cutoff and resonance and whether either moved enough to need new
// coefficients (heat is cleared where it is not finite), then the coefficients for them.
template <typename P> struct CoefficientValues
{
    P feedback, svfDamping, svfG, svfNorm, stageGain, stateGain, gainCompensation;
};

// `rate` is the usable host rate as doubles (simd::DoubleParts); thermal is already clamped.
// Returns where the coefficients stay as they are.
template <typename P, typename D>
LADDER_INLINE auto effectiveCutoff(const P& cutoffHz, P& resonance, float thermal, P& heat, const P& lastCutoff,
                                   const P& lastResonance, const D* rate, P& fc) noexcept
{
    using simd::max;
    using simd::min;
    constexpr int parts = simd::DoubleParts<P>::count;
    // NaN fails both comparisons and lands on the safe end of each range.
    resonance = select(above(resonance, 0.0f), min(resonance, uniform<P>(1.0f)), uniform<P>(0.0f));
    heat = select(isFinite(heat), heat, uniform<P>(0.0f));

    D ceiling[parts];
    for (int k = 0; k < parts; ++k)
        ceiling[k] = 0.48 * rate[k];
    const P maxCutoff = max(uniform<P>(15.0f), simd::fromDoubleParts(ceiling));

    fc = cutoffHz * (1.0f - 0.045f * thermal * heat);
    // Held to 15 Hz .. maxCutoff, NaN to 15: MINPS maxCutoff, fc keeps a NaN fc and MAXPS takes it
    // to 15 (two steps where a compare and a blend for each bound would take twice as long).
    fc = max(min(maxCutoff, fc), uniform<P>(15.0f));

    // Control-rate callers modulate continuously; skip the tangent when nothing audible moved.
    return below(abs(fc - lastCutoff), 0.1f) & below(abs(resonance - lastResonance), 0.0005f);
}

// With TwoPole false the two-pole filter's values (svfDamping, svfG, svfNorm) are left alone:
// the ladder does not read them (TwoPoleLanes::settle works them out).
// `perHz` is radiansPerHz of each lane's rate and oversampling, as doubles (simd::DoubleParts).
template <bool TwoPole = true, typename P, typename D>
LADDER_INLINE void coefficientsFor(const P& fc, const P& resonance, const D* perHz, CoefficientValues<P>& c) noexcept
{
    using simd::min;
    constexpr int parts = simd::DoubleParts<P>::count;
    const P k = 4.08f * resonance;
    // 4.15 < k, as k > 4.15 (NaN neither).
    c.feedback = select(below(k, 0.0f), uniform<P>(0.0f), select(above(k, 4.15f), uniform<P>(4.15f), k));

    if constexpr (TwoPole)
    {
        const P q = 24.5f * resonance + 0.5f;
        c.svfDamping = 2.0f * (1.0f / (2.0f * q));
    }

    D fcParts[parts], uParts[parts];
    simd::toDoubleParts(fc, fcParts);
    for (int j = 0; j < parts; ++j)
        uParts[j] = fcParts[j] * perHz[j];
    const P u = simd::fromDoubleParts(uParts);
    // Rational tangent: exact to float precision up to the 0.48 x rate ceiling.
    const P u2 = u * u;
    const P g = ((u2 - 105.0f) * u2 + 945.0f) * u / ((15.0f * u2 - 420.0f) * u2 + 945.0f);

    if constexpr (TwoPole)
    {
        c.svfG = g;
        c.svfNorm = 1.0f / (g * g + c.svfDamping * g + 1.0f);
    }
    c.stageGain = g / (g + 1.0f);
    c.stateGain = 1.0f / (g + 1.0f);

    // Resonance drains the pass band of a ladder; make up most of it, less at high cutoffs
    // where the loss is heard less.
    c.gainCompensation = resonance * (3.2f * (1.0f - min(uniform<P>(0.9f), fc / 1800.0f)) + 1.15f) + 1.0f;
}

// The tangent's scale of the cutoff in Hz at the filter's rate: pi / (rate x oversampling), an
// oversampling below 1 (or NaN) taken as 1. Fixed while the rate stands, so held lanes keep it.
inline double radiansPerHz(double rate, float oversampling) noexcept
{
    return kPi / (rate * static_cast<double>(oversampling >= 1.0f ? oversampling : 1.0f));
}

inline double usableRate(double rate) noexcept
{
    return (std::isfinite(rate) && rate > 0.0) ? rate : 44100.0;
}

inline float usableThermal(float thermal) noexcept
{
    return thermal > 0.0f ? std::min(thermal, 1.0f) : 0.0f;
}

// The heat's per-sub-sample coefficient: it follows the signal energy with a time constant of
// about 4.5 seconds.
inline float heatCoefficientFor(double usableHostRate, float oversampling) noexcept
{
    return static_cast<float>(1.0 - std::exp(-1.0 / (static_cast<double>(oversampling) * usableHostRate * 4.5)));
}

} // namespace VynDSP::ladder
