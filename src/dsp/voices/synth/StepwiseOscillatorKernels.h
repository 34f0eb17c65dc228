#pragma once

// The stepwise oscillators' kernels (StepwiseOscillatorLanes.h), written once on the shared pack
// type over W floats a register, beside the sawtooth lanes' sample step they drive; run through
// runKernel by StepwiseOscillatorLanes.cpp.

#include "dsp/simd/SimdLaneMasks.h"
#include "dsp/simd/SimdMath.h"
#include "dsp/simd/SimdPack.h"
#include "dsp/voices/osc/OscillatorLanesSawStep.h"
#include "dsp/voices/synth/StepwiseOscillatorLanes.h"

#include <limits>

namespace VynDSP::stepwiselanes
{
using namespace simd;
using namespace sawlanes;

// shallowExp2N for x with |x| <= 1/2 (no NaN): there the reduction takes out the whole part 0,
// leaving f = x, and multiplies by 2^0 = 1, and no edge applies, so the series alone gives the
// same bits in two thirds of the steps.
template <typename D, int N> ORVELIN_SIMD_INLINE void exp2NearZeroN(D (&x)[N]) noexcept
{
    constexpr const double* c = mathdetail::pow2Series;
    for (int k = 0; k < N; ++k)
    {
        const D f = x[k];
        const D f2 = f * f;
        const D f4 = f2 * f2;
        const D f8 = f4 * f4;
        const D a0 = 1.0 + c[1] * f;
        const D a1 = c[2] + c[3] * f;
        const D a2 = c[4] + c[5] * f;
        const D a3 = c[6] + c[7] * f;
        const D a4 = c[8] + c[9] * f;
        const D a5 = c[10] + c[11] * f;
        const D a6 = c[12] + c[13] * f;
        const D b0 = a0 + a1 * f2;
        const D b1 = a2 + a3 * f2;
        const D b2 = a4 + a5 * f2;
        const D b3 = a6 + c[14] * f2;
        const D e0 = b0 + b1 * f4;
        const D e1 = b2 + b3 * f4;
        x[k] = e0 + e1 * f8;
    }
}

// 2^(source x amount / 10 x 3.5) of every lane (crossModulated's power) for `rows` rows of
// sources, row r at source[r], into power[r]: all rows' and lanes' chains side by side, with no
// branch between them. Every array holds StepwiseOscillatorLanes::maxLanes lanes.
template <int W, int rows>
ORVELIN_SIMD_INLINE void crossPowersOf(const float* const* source, const float* amount,
                                       double (*power)[StepwiseOscillatorLanes::maxLanes]) noexcept
{
    using F = Pack<float, W>;
    using D = Pack<double, W / 2>;
    constexpr int H = W / 2;
    constexpr int maxLanes = StepwiseOscillatorLanes::maxLanes;
    constexpr int parts = maxLanes / H;
    D exponent[rows * parts];
    // A source sounds within about +-1 and an amount is at most 1: the exponents stay within a
    // third of an octave, where the short series serves.
    unsigned near = ~0u;
    for (int r = 0; r < rows; ++r)
        for (int base = 0; base < maxLanes; base += W)
        {
            const F octaves = loadUnaligned<F>(source[r] + base) * loadUnaligned<F>(amount + base) / 10.0f * 3.5f;
            near &= bitsOf(compareLanes<2>(abs(octaves), broadcast<F>(0.5f)));
            exponent[r * parts + base / H] = lowToDouble(octaves);
            exponent[r * parts + base / H + 1] = highToDouble(octaves);
        }
    // 2^x, as crossModulated takes it, for every row and lane side by side.
    if (near == (1u << W) - 1u)
        exp2NearZeroN(exponent);
    else
        shallowExp2N(exponent);
    for (int r = 0; r < rows; ++r)
        for (int p = 0; p < parts; ++p)
            storeUnaligned(power[r] + p * H, exponent[r * parts + p]);
}

template <int W>
void crossPowers(const float* const* source, const float* amount, int rows,
                 double (*power)[StepwiseOscillatorLanes::maxLanes]) noexcept
{
    if (rows == 1)
        crossPowersOf<W, 1>(source, amount, power);
    else if (rows == 2)
        crossPowersOf<W, 2>(source, amount, power);
    else
        for (int r = 0; r < rows; ++r)
            crossPowersOf<W, 1>(source + r, amount, power + r);
}

// The sixteen floats from `from` to `to` (StepwiseOscillatorLanes::keepRow).
template <int W> void copyRow(float* to, const float* from) noexcept
{
    using F = Pack<float, W>;
    for (int base = 0; base < StepwiseOscillatorLanes::maxLanes; base += W)
        storeUnaligned(to + base, loadUnaligned<F>(from + base));
}

// VCO 1 of every lane with amount[l] > 0 to target[l] x power[l], through setHeldFrequency; all
// StepwiseOscillatorLanes::maxLanes lanes (those past the voices with amount 0).
template <int W>
ORVELIN_SIMD_INLINE bool crossApply(SawLanes::State& s, const double* target, const double* power, const float* amount,
                                    double rate) noexcept
{
    using F = Pack<float, W>;
    using D = Pack<double, W / 2>;
    constexpr int H = W / 2;
    constexpr int maxLanes = StepwiseOscillatorLanes::maxLanes;
    constexpr int parts = maxLanes / H;
    // movedFrequency for every lane first; nothing is set unless every moved lane can take its
    // new increment.
    const double top = 0.49 * rate;
    D frequency[parts];
    D increment[parts];
    MaskOf<double, H, 1> moves[parts];
    unsigned refused = 0;
    for (int p = 0; p < parts; ++p)
    {
        const int base = p / 2 * W;
        const F a = loadUnaligned<F>(amount + base);
        const D amountOf = p % 2 == 0 ? lowToDouble(a) : highToDouble(a);
        const D moved = loadUnaligned<D>(target + p * H) * loadUnaligned<D>(power + p * H);
        const D held = select(lt(moved, 1.0), 1.0, select(gt(moved, top), top, moved));
        moves[p] = gt(amountOf, 0.0) & finite(moved) & ge(abs(held - load<D>(s.frequency + p * H)), 0.0005);
        frequency[p] = held;
        increment[p] = held / rate;
        refused |= laneBits(andNot(gt(increment[p], 0.0) & lt(increment[p], 0.25), moves[p]));
    }
    if (refused != 0)
        return false;
    for (int base = 0; base < maxLanes; base += W)
    {
        const F speed = 1.0f + load<F>(s.drift + base);
        const D speedParts[2] = {lowToDouble(speed), highToDouble(speed)};
        for (int half = 0; half < 2; ++half)
        {
            const int p = base / H + half;
            const int at = p * H;
            store(s.frequency + at, select(moves[p], frequency[p], load<D>(s.frequency + at)));
            store(s.increment + at, select(moves[p], increment[p], load<D>(s.increment + at)));
            store(s.step + at, select(moves[p], speedParts[half] * increment[p], load<D>(s.step + at)));
        }
    }
    return true;
}

template <int W>
bool crossModulate(SawLanes::State& s, const double* target, const float* source, const float* amount,
                   const double* power, double rate) noexcept
{
    alignas(32) double own[1][StepwiseOscillatorLanes::maxLanes];
    if (power == nullptr)
    {
        crossPowersOf<W, 1>(&source, amount, own);
        power = own[0];
    }
    return crossApply<W>(s, target, power, amount, rate);
}

// One sub-sample of the sub-oscillators, VCO 1's phases before it in u.start and after it in
// the sawtooth lanes. The divider is 2 or 4: dividing by it and multiplying by its reciprocal
// round the same exact value, so give the same bits, and the multiply is the shorter step.
template <int W> void renderSubs(StepwiseOscillatorLanes::State& u, const SawLanes::State& s, float* out) noexcept
{
    using F = Pack<float, W>;
    using D = Pack<double, W / 2>;
    constexpr int H = W / 2;
    constexpr double twoPi = 6.283185307179586;
    const double divider = u.divider;
    const double reciprocal = 1.0 / divider;
    for (int base = 0; base < u.padded; base += W)
    {
        D argument[2];
        for (int p = 0; p < 2; ++p)
        {
            const int at = base + p * H;
            const D start = load<D>(u.start + at);
            const D cycle = load<D>(u.cycle + at);
            // A lane's increment stays below a quarter cycle, so its phase falls only by wrapping.
            const auto wrapped = lt(load<D>(s.phase + at), start);
            const D position = (start + cycle) * reciprocal;
            const D phase = position - floorOfPositive(position);
            const D step = load<D>(s.increment + at) * reciprocal;
            store(u.phase + at, phase);
            store(u.increment + at, select(lt(step, 0.0), 0.0, step));
            const D next = cycle + 1.0;
            store(u.cycle + at, select(wrapped, select(eq(next, divider), 0.0, next), cycle));
            argument[p] = twoPi * phase;
        }
        // The oscillator adds its pending sync residual, which is clear here.
        const F b = sine(fromDoubles(argument[0], argument[1])) + 0.0f;
        F state = load<F>(u.output + base);
        state = state + (b - state) * load<F>(u.coefficient + base);
        store(u.output + base, state);
        store(out + base, state * load<F>(u.gain + base) * 1.35f);
    }
}

// The drift generators' moves d.steps[l] of every lane (all StepwiseOscillatorLanes::maxLanes of
// them, those with none left as they are), `most` the largest count: the same steps as the
// oscillator's stepDrift, side by side.
template <int W> void stepDrifts(StepwiseOscillatorLanes::State::Drifts& d, int most) noexcept
{
    using F = Pack<float, W>;
    using I = Pack<int32_t, W>;
    for (int base = 0; base < StepwiseOscillatorLanes::maxLanes; base += W)
    {
        I noise = load<I>(d.noise + base);
        F filter[6];
        for (int j = 0; j < 6; ++j)
            filter[j] = load<F>(d.filter[j] + base);
        F value = load<F>(d.value + base);
        const F scale = load<F>(d.scale + base);
        const I steps = load<I>(d.steps + base);
        for (int k = 0; k < most; ++k)
        {
            const auto due = gt(steps, k);
            I nextNoise = noise;
            F nextFilter[6];
            for (int j = 0; j < 6; ++j)
                nextFilter[j] = filter[j];
            const F next = saw::driftStep(nextNoise, nextFilter, scale);
            noise = select(due, nextNoise, noise);
            for (int j = 0; j < 6; ++j)
                filter[j] = select(due, nextFilter[j], filter[j]);
            value = select(due, next, value);
        }
        store(d.noise + base, noise);
        for (int j = 0; j < 6; ++j)
            store(d.filter[j] + base, filter[j]);
        store(d.value + base, value);
    }
}

// The frequencies VCO 1 of every lane is moved to at each of `subSamples` sub-samples, worked out
// ahead of the run: held[i][l] is what crossApply would set at sub-sample i given power[i] (NaN
// where the lane takes none: amount 0, or a moved frequency that is not finite) and increment[i][l]
// its increment. False where some lane could be moved to an increment the sawtooth lanes cannot
// take (then crossApply may refuse, and the caller takes the sub-samples one by one). Every array
// holds StepwiseOscillatorLanes::maxLanes lanes.
template <int W>
ORVELIN_SIMD_INLINE bool crossTargets(const double* target, const double (*power)[StepwiseOscillatorLanes::maxLanes],
                                      const float* amount, double rate, int subSamples,
                                      double (*held)[StepwiseOscillatorLanes::maxLanes],
                                      double (*increment)[StepwiseOscillatorLanes::maxLanes]) noexcept
{
    using F = Pack<float, W>;
    using D = Pack<double, W / 2>;
    constexpr int H = W / 2;
    constexpr int maxLanes = StepwiseOscillatorLanes::maxLanes;
    const D top = broadcast<D>(0.49 * rate);
    const D one = broadcast<D>(1.0);
    const D infinity = broadcast<D>(std::numeric_limits<double>::infinity());
    unsigned refused = 0;
    for (int base = 0; base < maxLanes; base += W)
    {
        const F a = loadUnaligned<F>(amount + base);
        const D amountOf[2] = {lowToDouble(a), highToDouble(a)};
        const auto amounts = gtLanes(amountOf[0], 0.0);
        const auto amountsB = gtLanes(amountOf[1], 0.0);
        for (int i = 0; i < subSamples; ++i)
            for (int half = 0; half < 2; ++half)
            {
                const int at = base + half * H;
                const D moved = loadUnaligned<D>(target + at) * loadUnaligned<D>(power[i] + at);
                // moved < 1 ? 1 : (moved > top ? top : moved), NaN passed through.
                const D clampedMoved = selectLanes(ltLanes(moved, one), one, minOf(top, moved));
                const auto takes = (half == 0 ? amounts : amountsB) & ltLanes(abs(moved), infinity);
                const D step = clampedMoved / rate;
                refused |= bitsOf(andNotLanes(gtLanes(step, 0.0) & ltLanes(step, 0.25), takes));
                store(held[i] + at,
                      selectLanes(takes, clampedMoved, broadcast<D>(std::numeric_limits<double>::quiet_NaN())));
                store(increment[i] + at, step);
            }
    }
    return refused == 0;
}

// `subSamples` sub-samples of the sawtooth lanes below sawEnd (a multiple of W), each register's
// state in registers through them all: with `crossed`, VCO 1 first takes this sub-sample's
// frequency from crossTargets (as crossApply sets it), then every lane renders its sample into
// vcoOut[i * SawLanes::maxLanes + l], then the sub-oscillators (where u holds them, over u.padded
// lanes) follow VCO 1's phase into subOut[i * StepwiseOscillatorLanes::maxLanes + l], as
// renderSubs does.
template <int W, bool crossed>
ORVELIN_SIMD_INLINE void renderRunOf(StepwiseOscillatorLanes::State& u, SawLanes::State& s,
                                     const double (*held)[StepwiseOscillatorLanes::maxLanes],
                                     const double (*increment)[StepwiseOscillatorLanes::maxLanes], float* vcoOut,
                                     float* subOut, int subSamples, int sawEnd) noexcept
{
    using F = Pack<float, W>;
    using D = Pack<double, W / 2>;
    constexpr int H = W / 2;
    constexpr double twoPi = 6.283185307179586;
    const double divider = u.divider;
    const D divisor = broadcast<D>(divider);
    const double reciprocal = 1.0 / divider;
    const int subEnd = u.count > 0 ? u.padded : 0;
    for (int base = 0; base < sawEnd; base += W)
    {
        SawRegisters<W> r;
        r.load(s, base);
        D frequency[2] {};
        if constexpr (crossed)
            for (int half = 0; half < 2; ++half)
                frequency[half] = load<D>(s.frequency + base + half * H);
        const bool withSubs = base < subEnd;
        D cycle[2] {};
        F output {};
        F coefficient {};
        F gain {};
        if (withSubs)
        {
            for (int half = 0; half < 2; ++half)
                cycle[half] = load<D>(u.cycle + base + half * H);
            output = load<F>(u.output + base);
            coefficient = load<F>(u.coefficient + base);
            gain = load<F>(u.gain + base);
        }
        for (int i = 0; i < subSamples; ++i)
        {
            if constexpr (crossed)
            {
                const D speedParts[2] = {r.speedA, r.speedB};
                D dt[2] = {r.dtA, r.dtB};
                D step[2] = {r.stepA, r.stepB};
                for (int half = 0; half < 2; ++half)
                {
                    const int at = base + half * H;
                    const D to = load<D>(held[i] + at);
                    // Unordered where the lane takes none (NaN): no move.
                    const auto moves = geLanes(abs(to - frequency[half]), 0.0005);
                    frequency[half] = selectLanes(moves, to, frequency[half]);
                    dt[half] = selectLanes(moves, load<D>(increment[i] + at), dt[half]);
                    step[half] = selectLanes(moves, speedParts[half] * dt[half], step[half]);
                }
                r.retune(dt[0], dt[1], step[0], step[1]);
            }
            const D start[2] = {r.phaseA, r.phaseB};
            storeUnaligned(vcoOut + i * SawLanes::maxLanes + base, r.sample(s, base));
            if (!withSubs)
                continue;
            const D after[2] = {r.phaseA, r.phaseB};
            const D dt[2] = {r.dtA, r.dtB};
            D argument[2];
            for (int half = 0; half < 2; ++half)
            {
                // A lane's increment stays below a quarter cycle, so its phase falls only by
                // wrapping.
                const auto wrapped = ltLanes(after[half], start[half]);
                const D position = (start[half] + cycle[half]) * reciprocal;
                const D phase = position - floorOfPositive(position);
                const D step = dt[half] * reciprocal;
                // The last sub-sample's phase and increment are what scatter reads; the increment
                // step < 0 ? 0 : step.
                store(u.phase + base + half * H, phase);
                store(u.increment + base + half * H, maxOf(D {}, step));
                const D next = cycle[half] + 1.0;
                cycle[half] = selectLanes(wrapped, selectLanes(eqLanes(next, divisor), 0.0, next), cycle[half]);
                argument[half] = twoPi * phase;
            }
            // The oscillator adds its pending sync residual, which is clear here: adding it makes
            // a -0 sine +0, which leaves the smoother's sum below the same either way.
            const F b = sine(saw::joined(argument));
            output = output + (b - output) * coefficient;
            store(subOut + i * StepwiseOscillatorLanes::maxLanes + base, output * gain * 1.35f);
        }
        if constexpr (crossed)
        {
            r.stepsChanged = true;
            store(s.frequency + base, frequency[0]);
            store(s.frequency + base + H, frequency[1]);
            store(s.increment + base, r.dtA);
            store(s.increment + base + H, r.dtB);
        }
        r.store(s, base);
        if (withSubs)
        {
            for (int half = 0; half < 2; ++half)
                store(u.cycle + base + half * H, cycle[half]);
            store(u.output + base, output);
        }
    }
}

// renderRunOf for the run; false, with nothing done, where crossTargets finds an increment the
// lanes cannot take.
template <int W>
bool renderRun(StepwiseOscillatorLanes::State& u, SawLanes::State& s, const StepwiseOscillatorLanes::Cross* cross,
               float* vcoOut, float* subOut, int subSamples, int sawEnd) noexcept
{
    constexpr int maxLanes = StepwiseOscillatorLanes::maxLanes;
    if (cross == nullptr)
    {
        renderRunOf<W, false>(u, s, nullptr, nullptr, vcoOut, subOut, subSamples, sawEnd);
        return true;
    }
    alignas(64) double held[4][maxLanes];
    alignas(64) double increment[4][maxLanes];
    if (!crossTargets<W>(cross->target, cross->power, cross->amount, cross->rate, subSamples, held, increment))
        return false;
    renderRunOf<W, true>(u, s, held, increment, vcoOut, subOut, subSamples, sawEnd);
    return true;
}

} // namespace VynDSP::stepwiselanes
