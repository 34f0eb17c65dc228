#include "dsp/voices/filters/LadderFilter.h"

#include "dsp/simd/SimdPack.h"
#include "dsp/simd/VoiceSimd.h"

#include "dsp/core/DspMath.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace VynDSP
{

namespace
{

constexpr double kPi = 3.14159265358979323846;

// The filter's arithmetic, written once over its sample type P: a float for one filter (step)
// or a pack of lanes for many side by side (the lane kernels below). Branches are selects, or
// clamps where those give the same value for every input, NaN included, so every lane gives bit
// for bit what one filter gives.
using simd::abs;
using simd::finite;
using simd::keep;
using simd::le;
using simd::lt;
using simd::negate;
using simd::select;

#define LADDER_INLINE ORVELIN_SIMD_INLINE

template <typename P> LADDER_INLINE P splat(float x) noexcept
{
    if constexpr (std::is_same_v<P, float>)
        return x;
    else
        return simd::broadcast<P>(x);
}

// The comparisons the kernel selects on. Packs of 16-lane registers keep them in mask registers
// (simd::BitMask: a select is one masked move), other types as simd's own masks; either gives
// the same lanes.
template <typename P> struct InMaskRegisters : std::false_type
{
};
template <int N> struct InMaskRegisters<simd::Pack<float, 16, N>> : std::true_type
{
};

template <typename P, typename B> LADDER_INLINE auto below(const P& a, const B& b) noexcept
{
    if constexpr (InMaskRegisters<P>::value)
        return simd::ltBits(a, b);
    else
        return lt(a, b);
}

template <typename P, typename B> LADDER_INLINE auto atMost(const P& a, const B& b) noexcept
{
    if constexpr (InMaskRegisters<P>::value)
        return simd::leBits(a, b);
    else
        return le(a, b);
}

template <typename P, typename B> LADDER_INLINE auto atLeast(const P& a, const B& b) noexcept
{
    if constexpr (InMaskRegisters<P>::value)
        return simd::geBits(a, b);
    else
        return simd::ge(a, b);
}

template <typename P, typename B> LADDER_INLINE auto above(const P& a, const B& b) noexcept
{
    if constexpr (InMaskRegisters<P>::value)
        return simd::gtBits(a, b);
    else
        return simd::gt(a, b);
}

template <typename P> LADDER_INLINE auto isFinite(const P& a) noexcept
{
    if constexpr (InMaskRegisters<P>::value)
        return simd::finiteBits(a);
    else
        return finite(a);
}

template <typename P> LADDER_INLINE P finiteOrZero(const P& a) noexcept
{
    return keep(isFinite(a), a);
}

// Whether |v| <= limit in every lane (NaN and infinities are not). The kernel's clamps change
// nothing where this holds, the usual case, so they are only applied where it does not: the
// test runs beside the chain of dependent steps (the branch is predicted), the clamp would be
// on it.
template <typename P> LADDER_INLINE bool allWithin(const P& v, float limit) noexcept
{
    if constexpr (std::is_same_v<P, float>)
    {
        return abs(v) <= limit;
    }
    else if constexpr (P::registerWidth == 16)
    {
        // The lanes' mask registers, ANDed: no vector mask to move out.
        const P a = abs(v);
        const typename P::Reg bound = typename P::Reg {} + limit;
        unsigned bits = 0xffffu;
        for (int i = 0; i < P::registers; ++i)
            bits &= __builtin_ia32_cmpps512_mask(a.r[i], bound, 2 /* less or equal, NaN false */, 0xffff, 4);
        return bits == 0xffffu;
    }
    else
    {
        const auto within = le(abs(v), limit);
        simd::MaskOf<float, P::registerWidth, 1> all;
        all.r[0] = within.r[0];
        for (int i = 1; i < P::registers; ++i)
            all.r[0] &= within.r[i];
        return simd::laneBits(all) == simd::everyLane(all);
    }
}

// std::clamp(v, lo, hi): v < lo ? lo : (hi < v ? hi : v), which is MAXPS lo, (MINPS hi, v).
template <typename P> LADDER_INLINE P clampTo(const P& v, float lo, float hi) noexcept
{
    return simd::max(lo, simd::min(hi, v));
}

// clampTo(v, -limit, limit), skipping the clamp where every lane is within it. Packs of more than
// one register of fewer than 16 lanes clamp regardless: with their few registers the test's
// branches cost them more than the two steps they save.
template <typename P> LADDER_INLINE P clampWithin(const P& v, float limit) noexcept
{
    if constexpr (!std::is_same_v<P, float>)
        if constexpr (P::registers > 1 && P::registerWidth < 16)
            return clampTo(v, -limit, limit);
    if (allWithin(v, limit))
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

// Whether v <= bound in every lane (NaN is not).
template <typename P> LADDER_INLINE bool allAtMost(const P& v, const P& bound) noexcept
{
    if constexpr (std::is_same_v<P, float>)
    {
        return v <= bound;
    }
    else if constexpr (P::registerWidth == 16)
    {
        unsigned bits = 0xffffu;
        for (int i = 0; i < P::registers; ++i)
            bits &= __builtin_ia32_cmpps512_mask(v.r[i], bound.r[i], 2 /* less or equal, NaN false */, 0xffff, 4);
        return bits == 0xffffu;
    }
    else
    {
        const auto within = le(v, bound);
        simd::MaskOf<float, P::registerWidth, 1> all;
        all.r[0] = within.r[0];
        for (int i = 1; i < P::registers; ++i)
            all.r[0] &= within.r[i];
        return simd::laneBits(all) == simd::everyLane(all);
    }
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
        slope.numerator = select(within, slope.numerator, splat<P>(1.0f));
        slope.denominator = select(within, slope.denominator, abs(f.o * y));
    }
    const auto flat = below(y2, f.flat);
    slope.numerator = select(flat, splat<P>(1.0f), slope.numerator);
    slope.denominator = select(flat, splat<P>(1.0f), slope.denominator);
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

// A stage state as the step reads it: non-finite 0, else clamped to +-6.
template <typename P> LADDER_INLINE P stateIn(const P& state) noexcept
{
    // Within +-6 everywhere (so finite), the usual case, the state passes as it is.
    if constexpr (!std::is_same_v<P, float>)
        if constexpr (P::registers > 1 && P::registerWidth < 16)
            return keep(isFinite(state), clampTo(state, -6.0f, 6.0f));
    if (allWithin(state, 6.0f))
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

// base + scale tanh(z), z = o y, from the quotient q = y c2 / den (den = y^2 + c3). Where some lane
// is past the clip point, or not finite, those lanes take the clipped rational as before, lane by
// lane, so a lane's value never depends on its neighbours.
template <typename P, typename O, typename B, typename C>
LADDER_INLINE P shaped(const P& base, const P& y, const P& y2, const P& q, bool within, const P& c1, const O& o,
                       const B& bound, const C& scale) noexcept
{
    const P fast = (base + y * c1) + q;
    if (within)
        return fast;
    return select(atMost(y2, bound), fast, base + scaledTanh(tanhParts(o * y), scale));
}

// The same with no base.
template <typename P, typename O, typename B, typename C>
LADDER_INLINE P shapedTap(const P& y, const P& y2, const P& q, bool within, const P& c1, const O& o, const B& bound,
                          const C& scale) noexcept
{
    const P fast = y * c1 + q;
    if (within)
        return fast;
    return select(atMost(y2, bound), fast, scaledTanh(tanhParts(o * y), scale));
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
    const bool uWithin = allAtMost(u2, splat<P>(9.0f));
    const P uq = (u * f.drive.c2) / uDen;
    out.y[0] = shaped(s[0] * H, u, u2, uq, uWithin, f.drive.c1, 1.0f, 9.0f, f.rG);
    state[0] = out.y[0] + (out.y[0] - s[0]);
    TapScale<P> taps {};
    if (every)
    {
        taps = tapScale(G);
        const P driveC2 = splat<P>(1.06f * 8.0f / 3.0f);
        out.r = shapedTap(u, u2, tapQuotient(uq, u, driveC2, uDen, taps), uWithin, splat<P>(1.06f / 9.0f), 1.0f, 9.0f,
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
inline bool readsEveryStage(LadderFilter::FilterMode mode) noexcept
{
    return mode == LadderFilter::FilterMode::BandPass || mode == LadderFilter::FilterMode::HighPass ||
           mode == LadderFilter::FilterMode::LowPass18;
}

// The heat's next value from the stage signals, 16 sub-samples on (see step).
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
LADDER_INLINE P modeOutput(LadderFilter::FilterMode mode, const P& r, const P& in2, const P& in3, const P& in4,
                           const P& lp4, const P& compensation) noexcept
{
    switch (mode)
    {
    case LadderFilter::FilterMode::BandPass:
        return 4.0f * lp4 + 4.0f * in3 - 8.0f * in4;
    case LadderFilter::FilterMode::HighPass:
        return r - 4.0f * in2 + 6.0f * in3 - 4.0f * in4 + lp4;
    case LadderFilter::FilterMode::LowPass18:
        return in4 * compensation;
    default:
        return lp4 * compensation;
    }
}

// The coefficient arithmetic of prepareCoefficients, written once over P as the filter's own:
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
    using simd::ge;
    using simd::gt;
    using simd::max;
    using simd::min;
    constexpr int parts = simd::DoubleParts<P>::count;
    // NaN fails both comparisons and lands on the safe end of each range.
    resonance = select(above(resonance, 0.0f), min(resonance, splat<P>(1.0f)), splat<P>(0.0f));
    heat = select(isFinite(heat), heat, splat<P>(0.0f));

    D ceiling[parts];
    for (int k = 0; k < parts; ++k)
        ceiling[k] = 0.48 * rate[k];
    const P maxCutoff = max(splat<P>(15.0f), simd::fromDoubleParts(ceiling));

    fc = cutoffHz * (1.0f - 0.045f * thermal * heat);
    // Held to 15 Hz .. maxCutoff, NaN to 15: MINPS maxCutoff, fc keeps a NaN fc and MAXPS takes it
    // to 15 (two steps where a compare and a blend for each bound would take twice as long).
    fc = max(min(maxCutoff, fc), splat<P>(15.0f));

    // Control-rate callers modulate continuously; skip the tangent when nothing audible moved.
    return below(abs(fc - lastCutoff), 0.1f) & below(abs(resonance - lastResonance), 0.0005f);
}

// With TwoPole false the two-pole filter's values (svfDamping, svfG, svfNorm) are left alone:
// the ladder does not read them, and the lanes work them out when they hand the filters back.
// `perHz` is radiansPerHz of each lane's rate and oversampling, as doubles (simd::DoubleParts).
template <bool TwoPole = true, typename P, typename D>
LADDER_INLINE void coefficientsFor(const P& fc, const P& resonance, const D* perHz, CoefficientValues<P>& c) noexcept
{
    using simd::min;
    constexpr int parts = simd::DoubleParts<P>::count;
    const P k = 4.08f * resonance;
    // 4.15 < k, as k > 4.15 (NaN neither).
    c.feedback = select(below(k, 0.0f), splat<P>(0.0f), select(above(k, 4.15f), splat<P>(4.15f), k));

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
    c.gainCompensation = resonance * (3.2f * (1.0f - min(splat<P>(0.9f), fc / 1800.0f)) + 1.15f) + 1.0f;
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

} // namespace

void LadderFilter::setSampleRate(double hostSampleRate, int oversamplingFactor) noexcept
{
    sampleRate = (std::isfinite(hostSampleRate) && hostSampleRate > 0.0) ? hostSampleRate : 44100.0;
    oversampling = static_cast<float>(std::clamp(oversamplingFactor, 1, 4));
    // Heat follows the signal energy with a time constant of about 4.5 seconds.
    heatCoefficient = static_cast<float>(1.0 - std::exp(-1.0 / (static_cast<double>(oversampling) * sampleRate * 4.5)));
    reset();
}

void LadderFilter::reset() noexcept
{
    std::fill(std::begin(stageState), std::end(stageState), 0.0f);
    std::fill(std::begin(svfState), std::end(svfState), 0.0f);
    std::fill(std::begin(stageOutput), std::end(stageOutput), 0.0f);
    heat = 0.0f;
    heatCounter = 0;
    lastCutoff = -1.0f;
    lastResonance = -1.0f;
}

void LadderFilter::prepareCoefficients(float cutoffHz, float resonance, float thermal, int /*glideSteps*/) noexcept
{
    computeCoefficients({sampleRate, oversampling, heat, lastCutoff, lastResonance, feedback, svfDamping, svfG, svfNorm,
                         stageGain, stateGain, gainCompensation},
                        cutoffHz, resonance, thermal);
}

bool LadderFilter::computeCoefficients(const CoefficientFields& f, float cutoffHz, float resonance,
                                       float thermal) noexcept
{
    const double rate = usableRate(f.sampleRate);
    float fc;
    if (effectiveCutoff(cutoffHz, resonance, usableThermal(thermal), f.heat, f.lastCutoff, f.lastResonance, &rate, fc))
        return false;
    f.lastCutoff = fc;
    f.lastResonance = resonance;
    CoefficientValues<float> c;
    const double perHz = radiansPerHz(rate, f.oversampling);
    coefficientsFor(fc, resonance, &perHz, c);
    f.feedback = c.feedback;
    f.svfDamping = c.svfDamping;
    f.svfG = c.svfG;
    f.svfNorm = c.svfNorm;
    f.stageGain = c.stageGain;
    f.stateGain = c.stateGain;
    f.gainCompensation = c.gainCompensation;
    return true;
}

LADDER_INLINE float LadderFilter::step(float input, FilterMode mode, float thermal) noexcept
{
    thermal = thermal > 0.0f ? std::min(thermal, 1.0f) : 0.0f;
    const float x = inputStage(input);
    const float g = svfG;

    if (mode == FilterMode::LowPass12 || mode == FilterMode::Notch)
    {
        float s1 = finiteOrZero(svfState[0]);
        float s2 = finiteOrZero(svfState[1]);
        const float hp = (x - svfDamping * s1 - g * s1 - s2) * svfNorm;
        const float hpDrive = g * fastTanh(hp);
        const float bp = s1 + hpDrive;
        s1 = bp + hpDrive;
        const float bpDrive = g * fastTanh(bp);
        const float lp = s2 + bpDrive;
        s2 = lp + bpDrive;
        svfState[0] = s1;
        svfState[1] = s2;
        if (mode == FilterMode::Notch)
            return limitOutput(hp + lp);
        return limitOutput(lp * gainCompensation);
    }

    // Ladder path (24 dB, band-pass, high-pass, 18 dB and any unknown mode).
    const float G = stageGain;
    const float H = stateGain;
    const float k = feedback;
    float s[4];
    for (int i = 0; i < 4; ++i)
        s[i] = stateIn(stageState[i]);
    float o, m;
    scaling(heat, thermal, o, m);
    const StageForms<float> forms = stageForms(o, m, G);

    float u;
    if (k < 0.02f)
        u = 0.94f * x;
    else
        u = newtonDrive(x, s, H, stageOutput[0], stageOutput[1], stageOutput[2], stageOutput[3], forms, o * m, G, k);

    // Heat is paced every 16 sub-samples with 16 times the per-sample coefficient.
    const bool tick = (heatCounter++ & 15u) == 0;
    StageSignals<float> sig {};
    runStages(u, s, H, forms, G, tick || readsEveryStage(mode), stageState, sig);
    for (int i = 0; i < 4; ++i)
        stageOutput[i] = finiteOrZero(sig.y[i]);
    if (tick)
        heat = nextHeat(heat, sig.in2, sig.in3, sig.in4, sig.lp4, k, heatCoefficient);

    return limitOutput(modeOutput(mode, sig.r, sig.in2, sig.in3, sig.in4, sig.lp4, gainCompensation));
}

float LadderFilter::processSubSample(float input, FilterMode mode, int /*subSampleIndex*/, float thermal) noexcept
{
    return step(input, mode, thermal);
}

void LadderFilter::processSubSamples(const float* input, float* output, int count, FilterMode mode,
                                     float thermal) noexcept
{
    for (int i = 0; i < count; ++i)
        output[i] = step(input[i], mode, thermal);
}

} // namespace VynDSP

#if defined(__SSE2__) && defined(__GNUC__) && !defined(__clang__)
#define ORVELIN_LADDER_LANES 1
#include <cstddef>
#include <cstring>
#include <utility>
#endif

namespace VynDSP
{

#if defined(ORVELIN_LADDER_LANES)
namespace
{

// The lane kernel runs the arithmetic above on the shared pack type and is built twice: for the
// baseline instruction set (4 lanes a register) and, chosen at run time, for AVX2 (8 lanes a
// register). Everything it calls is inlined into the entry points, so each copy is compiled for
// its own instruction set.

// GCC notes that 32-byte vectors would be passed differently with and without AVX; none is ever
// passed: everything below is inlined into the entry points.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

using Sse = simd::Register<float, 4>;
using Avx = simd::Register<float, 8>;
using Zmm = simd::Register<float, 16>;

// N registers of the register type V side by side (see SimdPack.h).
template <typename V> constexpr int widthOf = static_cast<int>(sizeof(V) / sizeof(float));
template <typename V, int N> using Pack = simd::Pack<float, widthOf<V>, N>;
template <typename V, int N> using PackMask = simd::MaskOf<float, widthOf<V>, N>;

using simd::laneBits;

// Lane moves. Each filter keeps its values as consecutive floats: four of them are read (or
// written) at once and transposed, four filters by four values at a time (in both halves of an
// AVX register, which holds filters j and j + 4 of its eight in row j).
LADDER_INLINE Sse loadPart(const float* p, int count) noexcept
{
    Sse v {};
    std::memcpy(&v, p, sizeof(float) * static_cast<size_t>(count >= 4 ? 4 : (count >= 2 ? 2 : 1)));
    if (count == 3)
        v[2] = p[2];
    return v;
}

// The same, one load per float: the caller has just written the inputs one by one, and a wider
// load would wait for those stores to complete instead of taking their values on the way.
LADDER_INLINE Sse loadEach(const float* p, int count) noexcept
{
    Sse v {};
    v[0] = p[0];
    if (count > 1)
        v[1] = p[1];
    if (count > 2)
        v[2] = p[2];
    if (count > 3)
        v[3] = p[3];
    return v;
}

LADDER_INLINE void storePart(float* p, const Sse& v, int count) noexcept
{
    std::memcpy(p, &v, sizeof(float) * static_cast<size_t>(count >= 4 ? 4 : (count >= 2 ? 2 : 1)));
    if (count == 3)
        p[2] = v[2];
}

// The blocks of four after stageState (see the layout checks below): heat, stageGain,
// feedback, heatCounter; and gainCompensation, stateGain, heatCoefficient, oversampling.
LADDER_INLINE float* heatBlock(LadderFilter* f) noexcept
{
    return reinterpret_cast<float*>(reinterpret_cast<char*>(f) + offsetof(LadderFilter, heat));
}

LADDER_INLINE float* gainBlock(LadderFilter* f) noexcept
{
    return reinterpret_cast<float*>(reinterpret_cast<char*>(f) + offsetof(LadderFilter, gainCompensation));
}

template <typename V> LADDER_INLINE void transpose(V& a, V& b, V& c, V& d) noexcept
{
    if constexpr (sizeof(V) == 16)
    {
        const V t0 = __builtin_shufflevector(a, b, 0, 4, 1, 5);
        const V t1 = __builtin_shufflevector(c, d, 0, 4, 1, 5);
        const V t2 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
        const V t3 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
        a = __builtin_shufflevector(t0, t1, 0, 1, 4, 5);
        b = __builtin_shufflevector(t0, t1, 2, 3, 6, 7);
        c = __builtin_shufflevector(t2, t3, 0, 1, 4, 5);
        d = __builtin_shufflevector(t2, t3, 2, 3, 6, 7);
    }
    else
    {
        const V t0 = __builtin_shufflevector(a, b, 0, 8, 1, 9, 4, 12, 5, 13);
        const V t1 = __builtin_shufflevector(c, d, 0, 8, 1, 9, 4, 12, 5, 13);
        const V t2 = __builtin_shufflevector(a, b, 2, 10, 3, 11, 6, 14, 7, 15);
        const V t3 = __builtin_shufflevector(c, d, 2, 10, 3, 11, 6, 14, 7, 15);
        a = __builtin_shufflevector(t0, t1, 0, 1, 8, 9, 4, 5, 12, 13);
        b = __builtin_shufflevector(t0, t1, 2, 3, 10, 11, 6, 7, 14, 15);
        c = __builtin_shufflevector(t2, t3, 0, 1, 8, 9, 4, 5, 12, 13);
        d = __builtin_shufflevector(t2, t3, 2, 3, 10, 11, 6, 7, 14, 15);
    }
}

// Row j of a register: the values of its lane j, and for AVX of its lane j + 4 beside them.
template <typename V, typename Source> LADDER_INLINE void loadRow(V& row, Source source, int j) noexcept
{
    if constexpr (sizeof(V) == 16)
        row = source(j);
    else
        row = __builtin_shufflevector(source(j), source(j + 4), 0, 1, 2, 3, 4, 5, 6, 7);
}

// Four values of every lane of a register: source(j) gives the four of its lane j as an Sse.
template <typename V, typename Source> LADDER_INLINE void gatherFour(Source source, V& c0, V& c1, V& c2, V& c3) noexcept
{
    loadRow(c0, source, 0);
    loadRow(c1, source, 1);
    loadRow(c2, source, 2);
    loadRow(c3, source, 3);
    transpose(c0, c1, c2, c3);
}

// The inverse: sink(j, v) takes the four values of lane j.
template <typename V, typename Sink>
LADDER_INLINE void scatterFour(Sink sink, const V& c0, const V& c1, const V& c2, const V& c3) noexcept
{
    V a = c0, b = c1, c = c2, d = c3;
    transpose(a, b, c, d);
    if constexpr (sizeof(V) == 16)
    {
        sink(0, a);
        sink(1, b);
        sink(2, c);
        sink(3, d);
    }
    else
    {
        sink(0, __builtin_shufflevector(a, a, 0, 1, 2, 3));
        sink(1, __builtin_shufflevector(b, b, 0, 1, 2, 3));
        sink(2, __builtin_shufflevector(c, c, 0, 1, 2, 3));
        sink(3, __builtin_shufflevector(d, d, 0, 1, 2, 3));
        // VEXTRACTF128, which stores the upper half directly.
        sink(4, __builtin_ia32_vextractf128_ps256(a, 1));
        sink(5, __builtin_ia32_vextractf128_ps256(b, 1));
        sink(6, __builtin_ia32_vextractf128_ps256(c, 1));
        sink(7, __builtin_ia32_vextractf128_ps256(d, 1));
    }
}

// Moves between the held arrays and registers: lanes W i .. W i + W - 1 of an array are register
// i of a Pack, so each is one load or store, with no transposes.
template <typename Packed, typename T> LADDER_INLINE Packed loadHeld(const T* p) noexcept
{
    return simd::loadUnaligned<Packed>(p);
}

template <typename Packed, typename T> LADDER_INLINE void storeHeld(T* p, const Packed& v) noexcept
{
    simd::storeUnaligned(p, v);
}

// S banks of held lanes run as one pack: bank j's lanes are registers j N / S .. (j + 1) N / S - 1
// of a Pack of N registers. The banks' filters are independent, so in one pass their chains of
// dependent steps interleave in the processor.
template <int S> struct HeldBanks
{
    LadderLanes* bank[S];
    LadderFilter::FilterMode mode[S];
};

// The value `field` picks (an array of the held lanes) of every bank, as one pack.
template <typename Packed, int S, typename Field>
LADDER_INLINE Packed loadBanks(const HeldBanks<S>& h, Field field) noexcept
{
    constexpr int per = Packed::registers / S;
    using Part = simd::Pack<typename Packed::Element, Packed::registerWidth, per>;
    Packed out;
    for (int j = 0; j < S; ++j)
    {
        const Part part = loadHeld<Part>(field(*h.bank[j]));
        for (int i = 0; i < per; ++i)
            out.r[j * per + i] = part.r[i];
    }
    return out;
}

template <int S, typename Packed, typename Field>
LADDER_INLINE void storeBanks(const HeldBanks<S>& h, Field field, const Packed& v) noexcept
{
    constexpr int per = Packed::registers / S;
    using Part = simd::Pack<typename Packed::Element, Packed::registerWidth, per>;
    for (int j = 0; j < S; ++j)
    {
        Part part;
        for (int i = 0; i < per; ++i)
            part.r[i] = v.r[j * per + i];
        storeHeld(field(*h.bank[j]), part);
    }
}

// modeOutput for each bank's own mode.
template <int S, typename P>
LADDER_INLINE P bankOutput(const HeldBanks<S>& h, const P& r, const P& in2, const P& in3, const P& in4, const P& lp4,
                           const P& compensation) noexcept
{
    bool oneMode = true;
    for (int j = 1; j < S; ++j)
        oneMode = oneMode && h.mode[j] == h.mode[0];
    if (oneMode)
        return modeOutput(h.mode[0], r, in2, in3, in4, lp4, compensation);
    constexpr int per = P::registers / S;
    using Part = simd::Pack<typename P::Element, P::registerWidth, per>;
    auto slice = [](const P& v, int j)
    {
        Part part;
        for (int i = 0; i < per; ++i)
            part.r[i] = v.r[j * per + i];
        return part;
    };
    P out;
    for (int j = 0; j < S; ++j)
    {
        const Part y = modeOutput(h.mode[j], slice(r, j), slice(in2, j), slice(in3, j), slice(in4, j), slice(lp4, j),
                                  slice(compensation, j));
        for (int i = 0; i < per; ++i)
            out.r[j * per + i] = y.r[i];
    }
    return out;
}

// The sub-samples' inputs and outputs, which stay in registers.
template <typename V, int N> struct LaneSamples
{
    Pack<V, N> x[4]; // input of each sub-sample, conditioned by the kernel
    Pack<V, N> y[4]; // output of each sub-sample
};

template <typename V, int N, bool Newton, int S>
LADDER_INLINE void runSubSamples(const HeldBanks<S>& s, LaneSamples<V, N>& io, int count, float thermal,
                                 bool allNewton) noexcept
{
    using P = Pack<V, N>;
    using PM = PackMask<V, N>;

    P state[4];
    state[0] = loadBanks<P>(s, [](LadderLanes& b) { return b.stageState[0]; });
    state[1] = loadBanks<P>(s, [](LadderLanes& b) { return b.stageState[1]; });
    state[2] = loadBanks<P>(s, [](LadderLanes& b) { return b.stageState[2]; });
    state[3] = loadBanks<P>(s, [](LadderLanes& b) { return b.stageState[3]; });
    P heat = loadBanks<P>(s, [](LadderLanes& b) { return b.heat; });
    const P G = loadBanks<P>(s, [](LadderLanes& b) { return b.stageGain; });
    const P k = loadBanks<P>(s, [](LadderLanes& b) { return b.feedback; });
    const P H = loadBanks<P>(s, [](LadderLanes& b) { return b.stateGain; });
    const P compensation = loadBanks<P>(s, [](LadderLanes& b) { return b.gainCompensation; });
    const P coefficient = loadBanks<P>(s, [](LadderLanes& b) { return b.heatCoefficient; });
    P o, m;
    scaling(heat, thermal, o, m);
    // The stage forms are a dozen values: carried across the loop where they fit in registers
    // beside the rest, else worked out afresh from o and m each sub-sample (a few multiplications
    // off the chain, and the same values), as spilling them costs more.
    constexpr bool carryForms = P::registers <= (P::registerWidth == 16 ? 2 : 1);
    P A {};
    StageForms<P> forms {};
    if constexpr (carryForms)
    {
        A = o * m;
        forms = stageForms(o, m, G);
    }
    // The previous sub-sample's stage outputs for the Newton step.
    P out[4] {};
    PM newtonMask {};
    if (Newton)
    {
        out[0] = loadBanks<P>(s, [](LadderLanes& b) { return b.stageOutput[0]; });
        out[1] = loadBanks<P>(s, [](LadderLanes& b) { return b.stageOutput[1]; });
        out[2] = loadBanks<P>(s, [](LadderLanes& b) { return b.stageOutput[2]; });
        out[3] = loadBanks<P>(s, [](LadderLanes& b) { return b.stageOutput[3]; });
        // !(k < 0.02), NaN included.
        newtonMask = ~lt(k, 0.02f);
    }
    bool everyStage = false;
    for (int j = 0; j < S; ++j)
        everyStage = everyStage || readsEveryStage(s.mode[j]);

    // Heat ticks when a filter's counter, stepped once per sub-sample, reaches a multiple of
    // 16: on sub-sample tickAt (0..15) of this call.
    PM counter = loadBanks<PM>(s, [](LadderLanes& b) { return b.heatCounter; });
    PM tickAt;
    for (int i = 0; i < N; ++i)
        tickAt.r[i] = (0 - counter.r[i]) & 15;

    StageSignals<P> sig {}; // count is at least 1: the last sub-sample's outputs are stored
    for (int n = 0; n < count; ++n)
    {
        const P x = io.x[n];
        if constexpr (!carryForms)
        {
            A = o * m;
            forms = stageForms(o, m, G);
        }
        P st[4];
        for (int j = 0; j < 4; ++j)
            st[j] = stateIn(state[j]);

        P u;
        if (Newton)
        {
            // Lanes without the Newton step take the plain stage drive; with every lane on it,
            // the plain drive is never needed.
            const P newton = newtonDrive(x, st, H, out[0], out[1], out[2], out[3], forms, A, G, k);
            u = allNewton ? newton : select(newtonMask, newton, 0.94f * x);
        }
        else
        {
            u = 0.94f * x;
        }

        const PM ticks = simd::eq(tickAt, n);
        const bool tick = laneBits(ticks) != 0;
        runStages(u, st, H, forms, G, tick || everyStage, state, sig);
        if (Newton)
            for (int j = 0; j < 4; ++j)
                out[j] = finiteOrZero(sig.y[j]);

        if (tick)
        {
            heat = select(ticks, nextHeat(heat, sig.in2, sig.in3, sig.in4, sig.lp4, k, coefficient), heat);
            scaling(heat, thermal, o, m);
            if constexpr (carryForms)
            {
                A = o * m;
                forms = stageForms(o, m, G);
            }
        }

        const P output = bankOutput(s, sig.r, sig.in2, sig.in3, sig.in4, sig.lp4, compensation);
        io.y[n] = limitOutput(output);
    }

    storeBanks(
        s, [](LadderLanes& b) { return b.stageState[0]; }, state[0]);
    storeBanks(
        s, [](LadderLanes& b) { return b.stageState[1]; }, state[1]);
    storeBanks(
        s, [](LadderLanes& b) { return b.stageState[2]; }, state[2]);
    storeBanks(
        s, [](LadderLanes& b) { return b.stageState[3]; }, state[3]);
    storeBanks(s, [](LadderLanes& b) { return b.heat; }, heat);
    for (int i = 0; i < N; ++i)
        counter.r[i] += count;
    storeBanks(s, [](LadderLanes& b) { return b.heatCounter; }, counter);
    storeBanks(
        s, [](LadderLanes& b) { return b.stageOutput[0]; }, finiteOrZero(sig.y[0]));
    storeBanks(
        s, [](LadderLanes& b) { return b.stageOutput[1]; }, finiteOrZero(sig.y[1]));
    storeBanks(
        s, [](LadderLanes& b) { return b.stageOutput[2]; }, finiteOrZero(sig.y[2]));
    storeBanks(
        s, [](LadderLanes& b) { return b.stageOutput[3]; }, finiteOrZero(sig.y[3]));
}

// The one kernel: count (1..4) sub-samples of the held lanes 0 .. width, from the raw inputs
// io.x into io.y. beforeNewton() runs before the Newton step first reads the held stage outputs,
// when some lane takes it.
template <typename V, int N, int S, typename BeforeNewton>
LADDER_INLINE void runHeld(const HeldBanks<S>& s, LaneSamples<V, N>& io, int count, float thermal,
                           BeforeNewton beforeNewton) noexcept
{
    using P = Pack<V, N>;

    for (int n = 0; n < count; ++n)
        io.x[n] = inputStage(io.x[n]);

    thermal = thermal > 0.0f ? std::min(thermal, 1.0f) : 0.0f;
    // The Newton step runs in the lanes whose feedback is not below 0.02 (NaN included).
    const P k = loadBanks<P>(s, [](LadderLanes& b) { return b.feedback; });
    const PackMask<V, N> newton = ~lt(k, 0.02f);
    const unsigned newtonLanes = laneBits(newton);
    if (newtonLanes != 0)
    {
        beforeNewton();
        runSubSamples<V, N, true>(s, io, count, thermal, newtonLanes == simd::everyLane(newton));
    }
    else
    {
        runSubSamples<V, N, false>(s, io, count, thermal, false);
    }
}

// Blocks of four consecutive floats of each filter (see the layout checks below), moved between
// the W filters of one register and four held arrays (a null array: values not held).
LADDER_INLINE float* svfBlock(LadderFilter* f) noexcept
{
    return reinterpret_cast<float*>(reinterpret_cast<char*>(f) + offsetof(LadderFilter, svfState));
}

template <typename V, typename Source>
LADDER_INLINE void gatherRow(Source source, void* a0, void* a1, void* a2, void* a3) noexcept
{
    V c0, c1, c2, c3;
    gatherFour(source, c0, c1, c2, c3);
    if (a0 != nullptr)
        std::memcpy(a0, &c0, sizeof(V));
    if (a1 != nullptr)
        std::memcpy(a1, &c1, sizeof(V));
    std::memcpy(a2, &c2, sizeof(V));
    std::memcpy(a3, &c3, sizeof(V));
}

template <typename V, typename Sink>
LADDER_INLINE void scatterRow(Sink sink, const void* a0, const void* a1, const void* a2, const void* a3) noexcept
{
    V c0, c1, c2, c3;
    std::memcpy(&c0, a0, sizeof(V));
    std::memcpy(&c1, a1, sizeof(V));
    std::memcpy(&c2, a2, sizeof(V));
    std::memcpy(&c3, a3, sizeof(V));
    scatterFour(sink, c0, c1, c2, c3);
}

// What the kernel reads, of the W filters f[0 .. W) into lanes at .. at + W: the stage states,
// then heat, stageGain, feedback, heatCounter, then gainCompensation, stateGain,
// heatCoefficient, oversampling.
template <typename V> LADDER_INLINE void gatherKernelRow(LadderLanes& s, LadderFilter* const* f, int at) noexcept
{
    gatherRow<V>([&](int j) { return loadPart(f[j]->stageState, 4); }, s.stageState[0] + at, s.stageState[1] + at,
                 s.stageState[2] + at, s.stageState[3] + at);
    gatherRow<V>([&](int j) { return loadPart(heatBlock(f[j]), 4); }, s.heat + at, s.stageGain + at, s.feedback + at,
                 s.heatCounter + at);
    gatherRow<V>([&](int j) { return loadPart(gainBlock(f[j]), 4); }, s.gainCompensation + at, s.stateGain + at,
                 s.heatCoefficient + at, s.oversampling + at);
}

template <typename V> LADDER_INLINE void gatherOutputRow(LadderLanes& s, LadderFilter* const* f, int at) noexcept
{
    gatherRow<V>([&](int j) { return loadPart(f[j]->stageOutput, 4); }, s.stageOutput[0] + at, s.stageOutput[1] + at,
                 s.stageOutput[2] + at, s.stageOutput[3] + at);
}

// What the kernel writes: stage states, the heat block (stageGain and feedback as they are
// held) and stage outputs.
template <typename V> LADDER_INLINE void scatterKernelRow(const LadderLanes& s, LadderFilter* const* f, int at) noexcept
{
    scatterRow<V>([&](int j, const Sse& v) { storePart(f[j]->stageState, v, 4); }, s.stageState[0] + at,
                  s.stageState[1] + at, s.stageState[2] + at, s.stageState[3] + at);
    scatterRow<V>([&](int j, const Sse& v) { storePart(heatBlock(f[j]), v, 4); }, s.heat + at, s.stageGain + at,
                  s.feedback + at, s.heatCounter + at);
    scatterRow<V>([&](int j, const Sse& v) { storePart(f[j]->stageOutput, v, 4); }, s.stageOutput[0] + at,
                  s.stageOutput[1] + at, s.stageOutput[2] + at, s.stageOutput[3] + at);
}

// processLanes on filters lane[0 .. width) with count (1..4) sub-samples each: gather, the
// kernel and scatter, with the inputs and outputs moved straight between the filters' buffers
// and registers, and the stage outputs only gathered when the Newton step reads them.
template <typename V, int N>
LADDER_INLINE void runLanes(LadderFilter* const* lane, const float* const* in, float* const* out, int count,
                            LadderFilter::FilterMode mode, float thermal) noexcept
{
    constexpr int W = Pack<V, N>::registerWidth;

    // The lanes of one register at a time, their filters' addresses held in registers meanwhile.
    LadderLanes s;
    LaneSamples<V, N> io;
#pragma GCC unroll 4
    for (int i = 0; i < N; ++i)
    {
        LadderFilter* f[W];
        for (int j = 0; j < W; ++j)
            f[j] = lane[W * i + j];
        gatherKernelRow<V>(s, f, W * i);
        const float* const* x = in + W * i;
        gatherFour([&](int j) { return loadEach(x[j], count); }, io.x[0].r[i], io.x[1].r[i], io.x[2].r[i],
                   io.x[3].r[i]);
    }

    runHeld<V, N>(HeldBanks<1> {{&s}, {mode}}, io, count, thermal,
                  [&]()
                  {
#pragma GCC unroll 4
                      for (int i = 0; i < N; ++i)
                          gatherOutputRow<V>(s, lane + W * i, W * i);
                  });

#pragma GCC unroll 4
    for (int i = 0; i < N; ++i)
    {
        LadderFilter* f[W];
        for (int j = 0; j < W; ++j)
            f[j] = lane[W * i + j];
        scatterKernelRow<V>(s, f, W * i);
        float* y[W];
        for (int j = 0; j < W; ++j)
            y[j] = out[W * i + j];
        scatterFour([&](int j, const Sse& v) { storePart(y[j], v, count); }, io.y[0].r[i], io.y[1].r[i], io.y[2].r[i],
                    io.y[3].r[i]);
    }
}

// LadderLanes::gather on filters lane[0 .. width): all the kernel reads, and lastCutoff and
// lastResonance for prepareCoefficients.
template <typename V, int N> LADDER_INLINE void gatherHeld(LadderLanes& s, LadderFilter* const* lane) noexcept
{
    constexpr int W = Pack<V, N>::registerWidth;
#pragma GCC unroll 4
    for (int i = 0; i < N; ++i)
    {
        LadderFilter* f[W];
        for (int j = 0; j < W; ++j)
            f[j] = lane[W * i + j];
        gatherKernelRow<V>(s, f, W * i);
        gatherOutputRow<V>(s, f, W * i);
        gatherRow<V>([&](int j) { return loadPart(svfBlock(f[j]), 4); }, nullptr, nullptr, s.lastCutoff + W * i,
                     s.lastResonance + W * i);
    }
}

// LadderLanes::scatter's moves of four at a time, to filters lane[0 .. width); the gain block
// only when prepareCoefficients may have changed it.
template <typename V, int N>
LADDER_INLINE void scatterHeld(const LadderLanes& s, LadderFilter* const* lane, bool coefficients) noexcept
{
    constexpr int W = Pack<V, N>::registerWidth;
#pragma GCC unroll 4
    for (int i = 0; i < N; ++i)
    {
        LadderFilter* f[W];
        for (int j = 0; j < W; ++j)
            f[j] = lane[W * i + j];
        const int at = W * i;
        scatterKernelRow<V>(s, f, at);
        if (coefficients)
            scatterRow<V>([&](int j, const Sse& v) { storePart(gainBlock(f[j]), v, 4); }, s.gainCompensation + at,
                          s.stateGain + at, s.heatCoefficient + at, s.oversampling + at);
    }
}

// LadderLanes::process on lanes 0 .. width, count (1..4) sub-samples.
// prepareCoefficients for the lanes in `which` (bits below laneCount) of the held filters,
// one register of lanes at a time; the other lanes are left as they are.
template <typename V>
LADDER_INLINE void coefficientsHeld(LadderLanes& s, const float* cutoff, const float* resonance, unsigned which,
                                    float thermal) noexcept
{
    using P = Pack<V, 1>;
    using M = PackMask<V, 1>;
    using D = typename simd::DoubleParts<P>::type;
    constexpr int W = P::width;
    thermal = usableThermal(thermal);
    for (int at = 0; at < s.laneCount; at += W)
    {
        const unsigned mine = (which >> at) & ((1u << W) - 1u);
        if (mine == 0)
            continue;
        // Lane j is wanted where bit j of `mine` is set.
        const auto in = [&]
        {
            if constexpr (InMaskRegisters<P>::value)
                return simd::BitMask<1> {{static_cast<unsigned short>(mine)}};
            else
            {
                M bit;
                for (int j = 0; j < W; ++j)
                    bit.r[0][j] = 1 << j;
                return ~simd::eq(bit & static_cast<int32_t>(mine), 0);
            }
        }();
        // Gather holds the usable rates, and lanes past the filters held copy lane 0's.
        const D rate[2] = {simd::load<D>(s.sampleRate + at), simd::load<D>(s.sampleRate + at + W / 2)};
        P r = simd::load<P>(resonance + at);
        P heat = simd::load<P>(s.heat + at);
        const P lastCutoff = simd::load<P>(s.lastCutoff + at);
        const P lastResonance = simd::load<P>(s.lastResonance + at);
        P fc;
        const auto stays =
            effectiveCutoff(simd::load<P>(cutoff + at), r, thermal, heat, lastCutoff, lastResonance, rate, fc);
        store(s.heat + at, select(in, heat, simd::load<P>(s.heat + at)));
        const auto moves = simd::andNot(stays, in);
        const unsigned moved = laneBits(moves);
        if (moved == 0)
            continue;
        CoefficientValues<P> c;
        const D perHz[2] = {simd::load<D>(s.radiansPerHz + at), simd::load<D>(s.radiansPerHz + at + W / 2)};
        coefficientsFor<false>(fc, r, perHz, c);
        auto put = [&](float* to, const P& v) { store(to + at, select(moves, v, simd::load<P>(to + at))); };
        put(s.lastCutoff, fc);
        put(s.lastResonance, r);
        put(s.feedback, c.feedback);
        put(s.stageGain, c.stageGain);
        put(s.stateGain, c.stateGain);
        put(s.gainCompensation, c.gainCompensation);
        s.coefficientsSet |= moved << at;
    }
}

template <typename V, int N>
LADDER_INLINE void processHeld(LadderLanes& s, const float* in, float* out, int count, LadderFilter::FilterMode mode,
                               float thermal) noexcept
{
    LaneSamples<V, N> io;
    for (int n = 0; n < count; ++n)
        io.x[n] = loadHeld<Pack<V, N>>(in + LadderFilter::maxLanes * n);
    runHeld<V, N>(HeldBanks<1> {{&s}, {mode}}, io, count, thermal, []() {});
    for (int n = 0; n < count; ++n)
        storeHeld(out + LadderFilter::maxLanes * n, io.y[n]);
}

// Two banks of held lanes in one pass, each as processHeld on its own: registers 0 .. N - 1 of the
// pack are a's, N .. 2 N - 1 b's.
template <typename V, int N>
LADDER_INLINE void processHeldPair(LadderLanes& a, LadderLanes& b, const float* const* in, float* const* out, int count,
                                   const LadderFilter::FilterMode* modes, float thermal) noexcept
{
    LaneSamples<V, 2 * N> io;
    for (int n = 0; n < count; ++n)
        for (int j = 0; j < 2; ++j)
        {
            const auto x = loadHeld<Pack<V, N>>(in[j] + LadderFilter::maxLanes * n);
            for (int i = 0; i < N; ++i)
                io.x[n].r[j * N + i] = x.r[i];
        }
    runHeld<V, 2 * N>(HeldBanks<2> {{&a, &b}, {modes[0], modes[1]}}, io, count, thermal, []() {});
    for (int n = 0; n < count; ++n)
        for (int j = 0; j < 2; ++j)
        {
            Pack<V, N> y;
            for (int i = 0; i < N; ++i)
                y.r[i] = io.y[n].r[j * N + i];
            storeHeld(out[j] + LadderFilter::maxLanes * n, y);
        }
}

// Every lane of an entry point is filled: lanes past the filters given repeat the first
// filter. In processLanes they compute exactly what the first lane does and write the same
// values to it.
struct LaneArgs
{
    LadderFilter* const* f;
    const float* const* input;
    float* const* output;
    int count; // 1..4
    LadderFilter::FilterMode mode;
    float thermal;
};

// The entry points of one width and instruction set.
struct LaneKernels
{
    void (*lanes)(const LaneArgs&) noexcept;
    void (*gather)(LadderLanes&, LadderFilter* const*) noexcept;
    void (*scatter)(const LadderLanes&, LadderFilter* const*, bool) noexcept;
    void (*process)(LadderLanes&, const float*, float*, int, LadderFilter::FilterMode, float) noexcept;
    void (*coefficients)(LadderLanes&, const float*, const float*, unsigned, float) noexcept;
    void (*processPair)(LadderLanes&, LadderLanes&, const float* const*, float* const*, int,
                        const LadderFilter::FilterMode*, float) noexcept;
    int width;
};

#define LADDER_ENTRIES(name, V, N, attributes)                                                                         \
    attributes void name##Lanes(const LaneArgs& a) noexcept                                                            \
    {                                                                                                                  \
        runLanes<V, N>(a.f, a.input, a.output, a.count, a.mode, a.thermal);                                            \
    }                                                                                                                  \
    attributes void name##Gather(LadderLanes& s, LadderFilter* const* f) noexcept                                      \
    {                                                                                                                  \
        gatherHeld<V, N>(s, f);                                                                                        \
    }                                                                                                                  \
    attributes void name##Scatter(const LadderLanes& s, LadderFilter* const* f, bool coefficients) noexcept            \
    {                                                                                                                  \
        scatterHeld<V, N>(s, f, coefficients);                                                                         \
    }                                                                                                                  \
    attributes void name##Process(LadderLanes& s, const float* in, float* out, int count,                              \
                                  LadderFilter::FilterMode mode, float thermal) noexcept                               \
    {                                                                                                                  \
        processHeld<V, N>(s, in, out, count, mode, thermal);                                                           \
    }                                                                                                                  \
    attributes void name##Coefficients(LadderLanes& s, const float* cutoff, const float* resonance, unsigned which,    \
                                       float thermal) noexcept                                                         \
    {                                                                                                                  \
        coefficientsHeld<V>(s, cutoff, resonance, which, thermal);                                                     \
    }                                                                                                                  \
    attributes void name##ProcessPair(LadderLanes& a, LadderLanes& b, const float* const* in, float* const* out,       \
                                      int count, const LadderFilter::FilterMode* modes, float thermal) noexcept        \
    {                                                                                                                  \
        processHeldPair<V, N>(a, b, in, out, count, modes, thermal);                                                   \
    }                                                                                                                  \
    constexpr LaneKernels name {name##Lanes,        name##Gather,      name##Scatter,    name##Process,                \
                                name##Coefficients, name##ProcessPair, Pack<V, N>::width};
LADDER_ENTRIES(sse1, Sse, 1, __attribute__((noinline)))
LADDER_ENTRIES(sse2, Sse, 2, __attribute__((noinline)))
LADDER_ENTRIES(sse4, Sse, 4, __attribute__((noinline)))
LADDER_ENTRIES(avx1, Avx, 1, __attribute__((noinline, target("avx2"))))
LADDER_ENTRIES(avx2, Avx, 2, __attribute__((noinline, target("avx2"))))
// Eight lanes where the processor has AVX-512 as well: the same code over twice as many vector
// registers (and mask registers for the comparisons), so a pack's chain of dependent steps keeps
// its values in registers rather than spilling them.
LADDER_ENTRIES(avx1Wide, Avx, 1, __attribute__((noinline, target("avx2,avx512f,avx512dq,avx512vl"))))
#undef LADDER_ENTRIES

// Sixteen lanes in one 512-bit register, where the processor has it: a pair of banks holds its
// lanes in two registers instead of four, so the kernel's values stay in registers. Only the
// kernel and the coefficients run this wide; the moves in and out are the AVX2 ones.
#define LADDER_WIDE __attribute__((noinline, target("avx2,avx512f,avx512dq")))
LADDER_WIDE void wideProcess(LadderLanes& s, const float* in, float* out, int count, LadderFilter::FilterMode mode,
                             float thermal) noexcept
{
    processHeld<Zmm, 1>(s, in, out, count, mode, thermal);
}
LADDER_WIDE void wideProcessPair(LadderLanes& a, LadderLanes& b, const float* const* in, float* const* out, int count,
                                 const LadderFilter::FilterMode* modes, float thermal) noexcept
{
    processHeldPair<Zmm, 1>(a, b, in, out, count, modes, thermal);
}
// The coefficients of all sixteen lanes in one register, their tangents' double halves in one
// register each.
LADDER_WIDE void wideCoefficients(LadderLanes& s, const float* cutoff, const float* resonance, unsigned which,
                                  float thermal) noexcept
{
    coefficientsHeld<Zmm>(s, cutoff, resonance, which, thermal);
}
#undef LADDER_WIDE

// The two-pole filter's values (svfG, svfDamping, svfNorm) of the held lanes' last coefficients,
// for lanes 0 .. laneCount rounded up to whole registers, side by side: what scatter hands back
// to each filter whose coefficients moved, with the scalar arithmetic's result in every lane.
struct TwoPoleRows
{
    alignas(64) float g[LadderFilter::maxLanes];
    alignas(64) float damping[LadderFilter::maxLanes];
    alignas(64) float norm[LadderFilter::maxLanes];
};

template <typename V> LADDER_INLINE void twoPoleHeld(const LadderLanes& s, TwoPoleRows& out) noexcept
{
    using P = Pack<V, 1>;
    using D = typename simd::DoubleParts<P>::type;
    constexpr int W = P::width;
    for (int at = 0; at < s.laneCount; at += W)
    {
        const D perHz[2] = {simd::load<D>(s.radiansPerHz + at), simd::load<D>(s.radiansPerHz + at + W / 2)};
        CoefficientValues<P> c;
        coefficientsFor(simd::load<P>(s.lastCutoff + at), simd::load<P>(s.lastResonance + at), perHz, c);
        store(out.g + at, c.svfG);
        store(out.damping + at, c.svfDamping);
        store(out.norm + at, c.svfNorm);
    }
}

__attribute__((noinline)) void twoPoleSse(const LadderLanes& s, TwoPoleRows& out) noexcept
{
    twoPoleHeld<Sse>(s, out);
}
__attribute__((noinline, target("avx2"))) void twoPoleAvx(const LadderLanes& s, TwoPoleRows& out) noexcept
{
    twoPoleHeld<Avx>(s, out);
}
__attribute__((noinline, target("avx2,avx512f,avx512dq"))) void twoPoleWide(const LadderLanes& s,
                                                                            TwoPoleRows& out) noexcept
{
    twoPoleHeld<Zmm>(s, out);
}

constexpr LaneKernels wide {avx2Lanes,        avx2Gather,      avx2Scatter,        wideProcess,
                            wideCoefficients, wideProcessPair, Pack<Avx, 2>::width};
static_assert(Pack<Zmm, 1>::width == Pack<Avx, 2>::width);

#pragma GCC diagnostic pop
#undef LADDER_INLINE

static_assert(offsetof(LadderFilter, heat) == offsetof(LadderFilter, stageState) + 4 * sizeof(float) &&
                  offsetof(LadderFilter, stageGain) == offsetof(LadderFilter, heat) + sizeof(float) &&
                  offsetof(LadderFilter, feedback) == offsetof(LadderFilter, heat) + 2 * sizeof(float) &&
                  offsetof(LadderFilter, heatCounter) == offsetof(LadderFilter, heat) + 3 * sizeof(float) &&
                  sizeof(LadderFilter::heatCounter) == sizeof(float) &&
                  offsetof(LadderFilter, gainCompensation) == offsetof(LadderFilter, heat) + 4 * sizeof(float) &&
                  offsetof(LadderFilter, stateGain) == offsetof(LadderFilter, gainCompensation) + sizeof(float) &&
                  offsetof(LadderFilter, heatCoefficient) ==
                      offsetof(LadderFilter, gainCompensation) + 2 * sizeof(float) &&
                  offsetof(LadderFilter, oversampling) ==
                      offsetof(LadderFilter, gainCompensation) + 3 * sizeof(float) &&
                  offsetof(LadderFilter, lastCutoff) == offsetof(LadderFilter, svfState) + 2 * sizeof(float) &&
                  offsetof(LadderFilter, lastResonance) == offsetof(LadderFilter, svfState) + 3 * sizeof(float),
              "the lane kernel moves these members as blocks of four");

// The kernels for `lanes` (1..16) filters: the narrowest that holds them, on AVX2 where chosen.
const LaneKernels& kernelsFor(int lanes) noexcept
{
    if (lanes <= 4)
        return sse1;
    if (voiceSimd() == VoiceSimd::avx2)
    {
        if (voiceSimdWide())
            return lanes <= 8 ? avx1Wide : wide;
        return lanes <= 8 ? avx1 : avx2;
    }
    return lanes <= 8 ? sse2 : sse4;
}

void runChunk(LadderFilter* const* f, int lanes, const float* const* input, float* const* output, int count,
              LadderFilter::FilterMode mode, float thermal) noexcept
{
    const LaneKernels& kernels = kernelsFor(lanes);
    const int width = kernels.width;
    if (lanes == width)
    {
        kernels.lanes(LaneArgs {f, input, output, count, mode, thermal});
        return;
    }
    LadderFilter* paddedFilters[LadderFilter::maxLanes];
    const float* paddedInput[LadderFilter::maxLanes];
    float* paddedOutput[LadderFilter::maxLanes];
    for (int l = 0; l < width; ++l)
    {
        const int from = l < lanes ? l : 0;
        paddedFilters[l] = f[from];
        paddedInput[l] = input[from];
        paddedOutput[l] = output[from];
    }
    kernels.lanes(LaneArgs {paddedFilters, paddedInput, paddedOutput, count, mode, thermal});
}

} // namespace
#endif

bool LadderFilter::processLanes(LadderFilter* const* f, int lanes, const float* const* input, float* const* output,
                                int count, FilterMode mode, float thermal) noexcept
{
#if defined(ORVELIN_LADDER_LANES)
    if (mode == FilterMode::LowPass12 || mode == FilterMode::Notch || lanes < 1 || lanes > maxLanes)
        return false;
    static_assert(maxLanes == 16, "the widest kernel holds 16 lanes");
    if (count <= 4)
    {
        if (count > 0)
            runChunk(f, lanes, input, output, count, mode, thermal);
        return true;
    }
    // The kernel takes up to four sub-samples at a time.
    const float* in[maxLanes];
    float* out[maxLanes];
    for (int done = 0; done < count; done += 4)
    {
        for (int l = 0; l < lanes; ++l)
        {
            in[l] = input[l] + done;
            out[l] = output[l] + done;
        }
        runChunk(f, lanes, in, out, std::min(4, count - done), mode, thermal);
    }
    return true;
#else
    (void)f;
    (void)lanes;
    (void)input;
    (void)output;
    (void)count;
    (void)mode;
    (void)thermal;
    return false;
#endif
}

void LadderLanes::gather(LadderFilter* const* f, int lanes) noexcept
{
    coefficientsSet = 0;
    laneCount = (lanes >= 1 && lanes <= maxLanes) ? lanes : 0;
    if (laneCount == 0)
        return;
#if defined(ORVELIN_LADDER_LANES)
    const LaneKernels& kernels = kernelsFor(laneCount);
    LadderFilter* padded[maxLanes];
    for (int l = 0; l < kernels.width; ++l)
        padded[l] = f[l < laneCount ? l : 0];
    kernels.gather(*this, padded);
    for (int l = 0; l < kernels.width; ++l)
    {
        sampleRate[l] = usableRate(padded[l]->sampleRate);
        radiansPerHz[l] = VynDSP::radiansPerHz(sampleRate[l], oversampling[l]);
    }
#else
    for (int l = 0; l < laneCount; ++l)
    {
        const LadderFilter& g = *f[l];
        for (int i = 0; i < 4; ++i)
        {
            stageState[i][l] = g.stageState[i];
            stageOutput[i][l] = g.stageOutput[i];
        }
        heat[l] = g.heat;
        stageGain[l] = g.stageGain;
        feedback[l] = g.feedback;
        heatCounter[l] = g.heatCounter;
        gainCompensation[l] = g.gainCompensation;
        stateGain[l] = g.stateGain;
        heatCoefficient[l] = g.heatCoefficient;
        oversampling[l] = g.oversampling;
        lastCutoff[l] = g.lastCutoff;
        lastResonance[l] = g.lastResonance;
        sampleRate[l] = usableRate(g.sampleRate);
        radiansPerHz[l] = VynDSP::radiansPerHz(sampleRate[l], oversampling[l]);
    }
#endif
}

void LadderLanes::scatter(LadderFilter* const* f) const noexcept
{
    if (laneCount < 1 || laneCount > maxLanes)
        return;
#if defined(ORVELIN_LADDER_LANES)
    const LaneKernels& kernels = kernelsFor(laneCount);
    // The kernels move four lanes at a time; the lanes past the filters held go to a spare.
    LadderFilter spare;
    LadderFilter* padded[maxLanes];
    for (int l = 0; l < kernels.width; ++l)
        padded[l] = l < laneCount ? f[l] : &spare;
    kernels.scatter(*this, padded, coefficientsSet != 0);
#else
    for (int l = 0; l < laneCount; ++l)
    {
        LadderFilter& g = *f[l];
        for (int i = 0; i < 4; ++i)
        {
            g.stageState[i] = stageState[i][l];
            g.stageOutput[i] = stageOutput[i][l];
        }
        g.heat = heat[l];
        g.heatCounter = heatCounter[l];
        g.stageGain = stageGain[l];
        g.feedback = feedback[l];
        g.gainCompensation = gainCompensation[l];
        g.stateGain = stateGain[l];
    }
#endif
#if defined(ORVELIN_LADDER_LANES)
    // The two-pole values of the lanes' last coefficients, from the cutoffs and resonances they
    // were made for, all lanes at once (every lane up to the kernel's width was gathered).
    if (coefficientsSet == 0)
        return;
    TwoPoleRows twoPole;
    if (&kernels == &wide)
        twoPoleWide(*this, twoPole);
    else if (&kernels == &avx1 || &kernels == &avx1Wide || &kernels == &avx2)
        twoPoleAvx(*this, twoPole);
    else
        twoPoleSse(*this, twoPole);
    for (unsigned bits = coefficientsSet; bits != 0u; bits &= bits - 1u)
    {
        const int l = __builtin_ctz(bits);
        LadderFilter& g = *f[l];
        g.lastCutoff = lastCutoff[l];
        g.lastResonance = lastResonance[l];
        g.svfG = twoPole.g[l];
        g.svfDamping = twoPole.damping[l];
        g.svfNorm = twoPole.norm[l];
    }
#else
    for (int l = 0; l < laneCount; ++l)
    {
        if ((coefficientsSet & (1u << l)) == 0)
            continue;
        LadderFilter& g = *f[l];
        g.lastCutoff = lastCutoff[l];
        g.lastResonance = lastResonance[l];
        // The two-pole values of the lane's last coefficients, from the cutoff and resonance they
        // were made for.
        CoefficientValues<float> c;
        coefficientsFor(lastCutoff[l], lastResonance[l], &radiansPerHz[l], c);
        g.svfG = c.svfG;
        g.svfDamping = c.svfDamping;
        g.svfNorm = c.svfNorm;
    }
#endif
}

#if defined(ORVELIN_LADDER_LANES)
namespace
{

// LadderLanes::process with more than four sub-samples, or fewer lanes than the kernel's
// width: lanes past the filters held run lane 0's input, like their state, and their outputs
// are dropped.
__attribute__((noinline)) void processInParts(LadderLanes& lanes, const LaneKernels& kernels, const float* in,
                                              float* out, int count, LadderFilter::FilterMode mode,
                                              float thermal) noexcept
{
    constexpr int maxLanes = LadderFilter::maxLanes;
    const int held = lanes.laneCount;
    for (int done = 0; done < count; done += 4)
    {
        const int n = std::min(4, count - done);
        const float* x = in + maxLanes * done;
        float* y = out + maxLanes * done;
        if (held == kernels.width)
        {
            kernels.process(lanes, x, y, n, mode, thermal);
            continue;
        }
        alignas(64) float paddedIn[4 * maxLanes];
        alignas(64) float paddedOut[4 * maxLanes];
        for (int sub = 0; sub < n; ++sub)
            for (int l = 0; l < kernels.width; ++l)
                paddedIn[maxLanes * sub + l] = x[maxLanes * sub + (l < held ? l : 0)];
        kernels.process(lanes, paddedIn, paddedOut, n, mode, thermal);
        for (int sub = 0; sub < n; ++sub)
            for (int l = 0; l < held; ++l)
                y[maxLanes * sub + l] = paddedOut[maxLanes * sub + l];
    }
}

} // namespace
#endif

bool LadderLanes::process(const float* in, float* out, int count, LadderFilter::FilterMode mode, float thermal) noexcept
{
#if defined(ORVELIN_LADDER_LANES)
    using FilterMode = LadderFilter::FilterMode;
    if (mode == FilterMode::LowPass12 || mode == FilterMode::Notch || laneCount < 1 || laneCount > maxLanes)
        return false;
    const LaneKernels& kernels = kernelsFor(laneCount);
    if (laneCount == kernels.width && count >= 1 && count <= 4)
        kernels.process(*this, in, out, count, mode, thermal);
    else if (count > 0)
        processInParts(*this, kernels, in, out, count, mode, thermal);
    return true;
#else
    (void)in;
    (void)out;
    (void)count;
    (void)mode;
    (void)thermal;
    return false;
#endif
}

bool LadderLanes::processPair(LadderLanes& a, LadderLanes& b, const float* inA, const float* inB, float* outA,
                              float* outB, int count, LadderFilter::FilterMode modeA, LadderFilter::FilterMode modeB,
                              float thermal) noexcept
{
#if defined(ORVELIN_LADDER_LANES)
    using FilterMode = LadderFilter::FilterMode;
    const auto ladderMode = [](FilterMode m) { return m != FilterMode::LowPass12 && m != FilterMode::Notch; };
    if (!ladderMode(modeA) || !ladderMode(modeB) || a.laneCount != b.laneCount || a.laneCount < 1 ||
        a.laneCount > maxLanes)
        return false;
    const LaneKernels& kernels = kernelsFor(a.laneCount);
    if (a.laneCount == kernels.width && count >= 1 && count <= 4)
    {
        const float* in[2] = {inA, inB};
        float* out[2] = {outA, outB};
        const FilterMode modes[2] = {modeA, modeB};
        kernels.processPair(a, b, in, out, count, modes, thermal);
        return true;
    }
    // Lanes padded to the kernel's width, or longer runs: one bank after the other (each takes them,
    // as checked above).
    a.process(inA, outA, count, modeA, thermal);
    b.process(inB, outB, count, modeB, thermal);
    return true;
#else
    (void)a;
    (void)b;
    (void)inA;
    (void)inB;
    (void)outA;
    (void)outB;
    (void)count;
    (void)modeA;
    (void)modeB;
    (void)thermal;
    return false;
#endif
}

void LadderLanes::prepareCoefficients(const float* cutoffHz, const float* resonance, unsigned which,
                                      float thermal) noexcept
{
    if (laneCount < 1 || laneCount > maxLanes)
        return;
    which &= (1u << laneCount) - 1u;
    if (which == 0)
        return;
#if defined(ORVELIN_LADDER_LANES)
    kernelsFor(laneCount).coefficients(*this, cutoffHz, resonance, which, thermal);
#else
    for (int l = 0; l < laneCount; ++l)
        if ((which >> l) & 1u)
            prepareCoefficients(l, cutoffHz[l], resonance[l], thermal);
#endif
}

void LadderLanes::prepareCoefficients(int lane, float cutoffHz, float resonance, float thermal) noexcept
{
    if (lane < 0 || lane >= laneCount)
        return;
    const auto l = static_cast<size_t>(lane);
    float svfDamping, svfG, svfNorm; // worked out again by scatter
    if (LadderFilter::computeCoefficients({sampleRate[l], oversampling[l], heat[l], lastCutoff[l], lastResonance[l],
                                           feedback[l], svfDamping, svfG, svfNorm, stageGain[l], stateGain[l],
                                           gainCompensation[l]},
                                          cutoffHz, resonance, thermal))
        coefficientsSet |= 1u << lane;
}

} // namespace VynDSP
