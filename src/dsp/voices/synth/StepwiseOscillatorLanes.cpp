#include "dsp/voices/synth/StepwiseOscillatorLanes.h"

#include "dsp/simd/LaneCompare.h"
#include "dsp/simd/SimdMath.h"
#include "dsp/simd/SimdPack.h"
#include "dsp/simd/VoiceSimd.h"
#include "dsp/voices/osc/SawLaneKernel.h"
#include "dsp/voices/osc/SawWave.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <type_traits>

namespace VynDSP
{

// A named namespace, not an unnamed one: the sanitizer builds compile a folder as one unit,
// where a using-directive in the unnamed namespace would reach every file after this one.
namespace stepwiselanes
{
using simd::MaskOf, simd::Pack, simd::andNotLanes, simd::bitsOf, simd::broadcast, simd::gt, simd::laneBits,
    simd::loadUnaligned, simd::load, simd::storeUnaligned, simd::store;

// GCC notes that 32-byte vectors would be passed differently with and without AVX; none is ever
// passed: everything below is inlined into the kernels.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// One sub-sample of sub-oscillators, written once over the lanes' types: F holds the lanes'
// floats (a pack, or one float for a lane alone) and D their doubles, `parts` of which make one F.
// start[p] is VCO 1's phase before the sub-sample and dt[p] its increment, wrapped[p] whether
// VCO 1 wrapped in it; cycle[p] (the cycle count) and output (the smoother's state) move on, and
// phase[p] and step[p] take the phase and increment the sine renders at. Dividing by the divider
// (2 or 4) and multiplying by its reciprocal round the same exact value, so give the same bits,
// and the multiply is the shorter step. Gives the sub-oscillator's sample.
template <typename F, int parts, typename D, typename M>
ORVELIN_SIMD_INLINE F subSample(const D* start, const D* dt, const M* wrapped, D* cycle, D* phase, D* step, F& output,
                                F coefficient, F gain, double divider) noexcept
{
    constexpr double twoPi = 6.283185307179586;
    const double reciprocal = 1.0 / divider;
    D argument[parts];
    for (int p = 0; p < parts; ++p)
    {
        const D position = (start[p] + cycle[p]) * reciprocal;
        phase[p] = position - simd::floorOfPositive(position);
        const D moved = dt[p] * reciprocal;
        step[p] = simd::max(D {}, moved); // moved < 0 ? 0 : moved
        // A lane alone takes the branch: VCO 1 wraps a few times a period at most.
        if constexpr (std::is_same_v<M, bool>)
        {
            if (wrapped[p])
                cycle[p] = cycle[p] + 1.0 == divider ? 0.0 : cycle[p] + 1.0;
        }
        else
        {
            const D next = cycle[p] + 1.0;
            cycle[p] = simd::select(wrapped[p], simd::select(simd::eq(next, divider), 0.0, next), cycle[p]);
        }
        argument[p] = twoPi * phase[p];
    }
    // The oscillator adds its pending sync residual, which is clear here: adding it would make a
    // -0 sine +0, which leaves the smoother's sum below the same either way.
    const F b = simd::sine(simd::fromDoubleParts(argument));
    output = output + (b - output) * coefficient;
    return output * gain * 1.35f;
}

// The kernels over registers of W floats, each register's lanes side by side: written once, and
// built for an instruction set by callKernelFor (every function here inlined into the
// kernel that runs it).
template <int W> struct Kernels : sawlanes::SawStep<W>
{
    using Step = sawlanes::SawStep<W>;
    using typename Step::D;
    using typename Step::F;
    using Registers = typename Step::Registers;

    // 2^(source x amount / 10 x 3.5) of every lane (crossModulated's power) for `rows` rows of
    // sources, row r at source[r], into power[r]: all rows' and lanes' chains side by side, with no
    // branch between them. Every array holds StepwiseOscillatorLanes::maxLanes lanes.
    template <int rows>
    static ORVELIN_SIMD_INLINE void crossPowersOf(const float* const* source, const float* amount,
                                                  double (*power)[StepwiseOscillatorLanes::maxLanes]) noexcept
    {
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
            shallowExp2N<true>(exponent);
        else
            shallowExp2N(exponent);
        for (int r = 0; r < rows; ++r)
            for (int p = 0; p < parts; ++p)
                storeUnaligned(power[r] + p * H, exponent[r * parts + p]);
    }

    static ORVELIN_SIMD_INLINE void crossPowers(const float* const* source, const float* amount, int rows,
                                                double (*power)[StepwiseOscillatorLanes::maxLanes]) noexcept
    {
        if (rows == 1)
            crossPowersOf<1>(source, amount, power);
        else if (rows == 2)
            crossPowersOf<2>(source, amount, power);
        else
            for (int r = 0; r < rows; ++r)
                crossPowersOf<1>(source + r, amount, power + r);
    }

    // The sixteen floats from `from` to `to` (StepwiseOscillatorLanes::keepRow).
    static ORVELIN_SIMD_INLINE void copyRow(float* to, const float* from) noexcept
    {
        for (int base = 0; base < StepwiseOscillatorLanes::maxLanes; base += W)
            storeUnaligned(to + base, loadUnaligned<F>(from + base));
    }

    // VCO 1 of every lane with amount[l] > 0 to target[l] x power[l], as SynthVoice::retuneVco; all
    // StepwiseOscillatorLanes::maxLanes lanes (those past the voices with amount 0).
    static ORVELIN_SIMD_INLINE bool crossApply(SawLanes::State& s, const double* target, const double* power,
                                               const float* amount, double rate) noexcept
    {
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

    static ORVELIN_SIMD_INLINE bool crossModulate(SawLanes::State& s, const double* target, const float* source,
                                                  const float* amount, const double* power, double rate) noexcept
    {
        alignas(32) double own[1][StepwiseOscillatorLanes::maxLanes];
        if (power == nullptr)
        {
            crossPowersOf<1>(&source, amount, own);
            power = own[0];
        }
        return crossApply(s, target, power, amount, rate);
    }

    // The frequencies VCO 1 of every lane is moved to at each of `subSamples` sub-samples, worked out
    // ahead of the run: held[i][l] is what crossApply would set at sub-sample i given power[i] (NaN
    // where the lane takes none: amount 0, or a moved frequency that is not finite) and increment[i][l]
    // its increment. False where some lane could be moved to an increment the sawtooth lanes cannot
    // take (then crossApply may refuse, and the caller takes the sub-samples one by one). Every array
    // holds StepwiseOscillatorLanes::maxLanes lanes.
    static ORVELIN_SIMD_INLINE bool crossTargets(const double* target,
                                                 const double (*power)[StepwiseOscillatorLanes::maxLanes],
                                                 const float* amount, double rate, int subSamples,
                                                 double (*held)[StepwiseOscillatorLanes::maxLanes],
                                                 double (*increment)[StepwiseOscillatorLanes::maxLanes]) noexcept
    {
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
                    const D clampedMoved = selectLanes(ltLanes(moved, one), one, simd::min(top, moved));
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
    // vcoOut[i * SawLanes::maxLanes + l], then the sub-oscillators (the lanes of u below subEnd)
    // follow VCO 1's phase into subOut[i * StepwiseOscillatorLanes::maxLanes + l]. The lanes set in
    // `still` (bit l for lane l) stand still, sawtooth and sub-oscillator alike, and take no cross
    // modulation.
    template <bool crossed, bool holding>
    static ORVELIN_SIMD_INLINE void renderRunOf(StepwiseOscillatorLanes::State& u, SawLanes::State& s,
                                                const double (*held)[StepwiseOscillatorLanes::maxLanes],
                                                const double (*increment)[StepwiseOscillatorLanes::maxLanes],
                                                float* vcoOut, float* subOut, int subSamples, int sawEnd, int subEnd,
                                                double divider, unsigned still) noexcept
    {
        constexpr int H = W / 2;
        constexpr unsigned every = (1u << W) - 1u;
        for (int base = 0; base < sawEnd; base += W)
        {
            if (((still >> base) & every) == every)
                continue;
            typename Step::template Still<holding> standing(still >> base);
            Registers r;
            r.load(s, base);
            standing.hold(r);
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
                    D dt[2] = {r.dt[0], r.dt[1]};
                    D step[2] = {r.step[0], r.step[1]};
                    for (int half = 0; half < 2; ++half)
                    {
                        const int at = base + half * H;
                        const D to = load<D>(held[i] + at);
                        // Unordered where the lane takes none (NaN): no move.
                        const auto moves = geLanes(abs(to - frequency[half]), 0.0005);
                        frequency[half] = selectLanes(moves, to, frequency[half]);
                        dt[half] = selectLanes(moves, load<D>(increment[i] + at), dt[half]);
                        step[half] = selectLanes(moves, r.speed[half] * dt[half], step[half]);
                    }
                    r.retune(dt, step);
                }
                const D start[2] = {r.phase[0], r.phase[1]};
                storeUnaligned(vcoOut + i * SawLanes::maxLanes + base, r.sample(s, base));
                if (!withSubs)
                    continue;
                const D after[2] = {r.phase[0], r.phase[1]};
                const D dt[2] = {r.dt[0], r.dt[1]};
                // A lane's increment stays below a quarter cycle, so its phase falls only by wrapping.
                const decltype(lt(D {}, D {})) wrapped[2] = {lt(after[0], start[0]), lt(after[1], start[1])};
                // The last sub-sample's phase and increment stay with the lane.
                D phase[2], step[2];
                const F y = subSample<F, 2>(start, dt, wrapped, cycle, phase, step, output, coefficient, gain, divider);
                for (int half = 0; half < 2; ++half)
                {
                    standing.keep(u.phase + base + half * H, half, phase[half]);
                    standing.keep(u.increment + base + half * H, half, step[half]);
                }
                store(subOut + i * StepwiseOscillatorLanes::maxLanes + base, y);
            }
            if constexpr (crossed)
            {
                r.stepsChanged = true;
                for (int half = 0; half < 2; ++half)
                {
                    const int at = base + half * H;
                    store(s.frequency + at, frequency[half]);
                    standing.keep(s.increment + at, half, r.dt[half]);
                }
            }
            r.store(s, base);
            standing.release(s, r, base);
            if (withSubs)
            {
                for (int half = 0; half < 2; ++half)
                    store(u.cycle + base + half * H, cycle[half]);
                standing.keep(u.output + base, output);
            }
        }
    }

    // renderRunOf for the run; false, with nothing done, where crossTargets finds an increment the
    // lanes cannot take.
    static ORVELIN_SIMD_INLINE bool renderRun(StepwiseOscillatorLanes::State& u, SawLanes::State& s,
                                              const StepwiseOscillatorLanes::Cross* cross, float* vcoOut, float* subOut,
                                              int subSamples, int sawEnd, int subEnd, double divider,
                                              unsigned still) noexcept
    {
        constexpr int maxLanes = StepwiseOscillatorLanes::maxLanes;
        if (cross == nullptr)
        {
            if (still == 0u)
                renderRunOf<false, false>(u, s, nullptr, nullptr, vcoOut, subOut, subSamples, sawEnd, subEnd, divider,
                                          0u);
            else
                renderRunOf<false, true>(u, s, nullptr, nullptr, vcoOut, subOut, subSamples, sawEnd, subEnd, divider,
                                         still);
            return true;
        }
        alignas(64) double held[4][maxLanes];
        alignas(64) double increment[4][maxLanes];
        if (!crossTargets(cross->target, cross->power, cross->amount, cross->rate, subSamples, held, increment))
            return false;
        if (still == 0u)
            renderRunOf<true, false>(u, s, held, increment, vcoOut, subOut, subSamples, sawEnd, subEnd, divider, 0u);
        else
            renderRunOf<true, true>(u, s, held, increment, vcoOut, subOut, subSamples, sawEnd, subEnd, divider, still);
        return true;
    }
};

#pragma GCC diagnostic pop

// The kernels for the instruction set of a kernel's target.
template <typename Target> using KernelsFor = Kernels<Target::floats>;

// The first `count` values of `row`, then `fill` up to maxLanes, in `into`: the kernels take every lane.
template <typename T> const T* padRow(const T* row, int count, T* into, T fill) noexcept
{
    std::fill(std::copy(row, row + count, into), into + StepwiseOscillatorLanes::maxLanes, fill);
    return into;
}

} // namespace stepwiselanes

void StepwiseOscillatorLanes::crossPowers(KernelSet set, const float* const* source, const float* amount, int count,
                                          int rows, double (*power)[maxLanes]) noexcept
{
    if (count <= 0 || count > maxLanes || rows <= 0 || rows > 4)
        return;
    // The kernels take every lane; those past count take amount 0.
    // Left unset while every lane is a voice's.
    alignas(64) float amounts[maxLanes];
    alignas(64) float sources[4][maxLanes];
    const float* rowOf[4] = {source[0], rows > 1 ? source[1] : nullptr, rows > 2 ? source[2] : nullptr,
                             rows > 3 ? source[3] : nullptr};
    if (count < maxLanes)
    {
        amount = stepwiselanes::padRow(amount, count, amounts, 0.0f);
        for (int r = 0; r < rows; ++r)
            rowOf[r] = stepwiselanes::padRow(source[r], count, sources[r], 0.0f);
    }
    callKernelFor(
        set,
        [](auto target, const float* const* sourceRows, const float* amounts, int rowCount, double(*powers)[maxLanes])
            ORVELIN_INLINED_KERNEL
        { stepwiselanes::KernelsFor<decltype(target)>::crossPowers(sourceRows, amounts, rowCount, powers); },
        rowOf, amount, rows, power);
}

void StepwiseOscillatorLanes::keepRow(KernelSet set, float* to, const float* from, int count) noexcept
{
    if (count == maxLanes)
    {
        callKernelFor(
            set,
            [](auto target, float* row, const float* kept) ORVELIN_INLINED_KERNEL
            { stepwiselanes::KernelsFor<decltype(target)>::copyRow(row, kept); },
            to, from);
        return;
    }
    for (int l = 0; l < count; ++l)
        to[l] = from[l];
}

bool StepwiseOscillatorLanes::crossModulate(KernelSet set, SawLanes& saw, const double* target, const float* source,
                                            const float* amount, int count, double rate, const double* power) noexcept
{
    if (count <= 0 || count > maxLanes)
        return count <= 0;
    // The kernels take every lane; those past count take amount 0.
    // Left unset while every lane is a voice's.
    alignas(64) float amounts[maxLanes];
    alignas(64) float sources[maxLanes];
    alignas(64) double targets[maxLanes];
    alignas(64) double powers[maxLanes];
    if (count < maxLanes)
    {
        amount = stepwiselanes::padRow(amount, count, amounts, 0.0f);
        source = stepwiselanes::padRow(source, count, sources, 0.0f);
        target = stepwiselanes::padRow(target, count, targets, 0.0);
        if (power != nullptr)
            power = stepwiselanes::padRow(power, count, powers, 1.0);
    }
    return callKernelFor(
        set,
        [](auto target, SawLanes::State* lanes, const double* targets, const float* sources, const float* amounts,
           const double* powers, double sampleRate) ORVELIN_INLINED_KERNEL
        {
            return stepwiselanes::KernelsFor<decltype(target)>::crossModulate(*lanes, targets, sources, amounts, powers,
                                                                              sampleRate);
        },
        &saw.state, target, source, amount, power, rate);
}

void StepwiseOscillatorLanes::prepare(int slot) noexcept
{
    state.wave[slot] = {};
    state.increment[slot] = 0.01;
    state.coefficient[slot] = 0.85f;
    reset(slot);
}

void StepwiseOscillatorLanes::copySlot(int slot, StepwiseOscillatorLanes& lanes, int to) const noexcept
{
    copyColumn(state, slot, lanes.state, to, &State::cycle, &State::phase, &State::increment, &State::output,
               &State::coefficient, &State::gain, &State::wave);
}

namespace
{
// A sub-oscillator as the oscillator step reads it: its phase, increment and smoother in its
// lane, and no drift (its phase is set from VCO 1's every sample).
struct SubOscillator
{
    OscillatorWave& w;
    double& phase;
    double& phaseIncrement;
    float& outputState;
    float outputCoefficient;
    double frequency = 0.0; // selects no wavetable level: a sub-oscillator plays none
    float driftAmount = 0.0f;
    float driftValue = 0.0f;
    int32_t driftCounter = 0;
    int32_t driftState = 0;
    float driftFilter[6] {};
    OscillatorWave& wave() const noexcept { return w; }
    float& filter(int j) noexcept { return driftFilter[j]; }
};
} // namespace

float StepwiseOscillatorLanes::renderSub(int slot, int divider, double start, double increment, bool wrapped) noexcept
{
    constexpr uint64_t oneBits = 0x3ff0000000000000u;
    State& u = state;
    fitCycle(slot, divider);
    if (sine(slot))
    {
        // The registers' sub-sample at width one, kept only where the straight sine's range holds:
        // a phase in [+0, 1) and an increment in (0, 1), read from the bits.
        double cycle = u.cycle[slot], phase, step;
        float output = u.output[slot];
        const float y =
            stepwiselanes::subSample<float, 1>(&start, &increment, &wrapped, &cycle, &phase, &step, output,
                                               u.coefficient[slot], u.gain[slot], static_cast<double>(divider));
        if (std::bit_cast<uint64_t>(phase) < oneBits && std::bit_cast<uint64_t>(step) - 1u < oneBits - 1u)
        {
            u.phase[slot] = phase;
            u.increment[slot] = step;
            u.cycle[slot] = cycle;
            u.output[slot] = output;
            return y;
        }
    }
    // Any other wave, or an increment out of the straight sine's range: the oscillator step.
    auto cycle = static_cast<int32_t>(u.cycle[slot]);
    const double p = (start + cycle) / divider;
    u.phase[slot] = p - std::floor(p);
    u.increment[slot] = std::max(increment / divider, 0.0);
    SubOscillator o {u.wave[slot], u.phase[slot], u.increment[slot], u.output[slot], u.coefficient[slot]};
    const float out = osc::renderOscillator(o, false, 0.0, nullptr, nullptr) * u.gain[slot] * 1.35f;
    if (wrapped)
        cycle = (cycle + 1) % divider;
    u.cycle[slot] = static_cast<double>(cycle);
    return out;
}

void StepwiseOscillatorLanes::fitCycle(int slot, int divider) noexcept
{
    const auto cycle = static_cast<int32_t>(state.cycle[slot]);
    if (cycle >= divider || cycle < 0)
        state.cycle[slot] = static_cast<double>(((cycle % divider) + divider) % divider);
}

bool StepwiseOscillatorLanes::renderRun(KernelSet set, SawLanes& saw, float* vcoOut, float* subOut, int sawEnd,
                                        int subEnd, int divider, int subSamples, const Cross* cross,
                                        unsigned still) noexcept
{
    State& u = state;
    sawEnd = std::min((sawEnd + 7) & ~7, saw.state.padded);
    if (subSamples < 1 || subSamples > 4 || sawEnd <= 0 || subEnd > sawEnd ||
        (cross != nullptr && (cross->count <= 0 || cross->count > maxLanes)))
        return false;
    // The kernels take every lane; those past count take amount 0.
    alignas(64) float amounts[maxLanes];
    alignas(64) double targets[maxLanes];
    Cross padded;
    if (cross != nullptr && cross->count < maxLanes)
    {
        padded = *cross;
        padded.amount = stepwiselanes::padRow(cross->amount, cross->count, amounts, 0.0f);
        padded.target = stepwiselanes::padRow(cross->target, cross->count, targets, 0.0);
        cross = &padded;
    }
    // Sixteen lanes a register only where both the sawtooth lanes and the sub-oscillators fill it,
    // else registers of eight at most, on their set.
    const bool fills = sawEnd == maxLanes && (subEnd <= 0 || subEnd == maxLanes);
    return callKernelFor(
        fills ? set : kernelSetWithin(set, 8),
        [](auto target, State* subs, SawLanes::State* lanes, const Cross* crossing, float* vcos, float* out, int count,
           int end, int subsEnd, double over, unsigned stand) ORVELIN_INLINED_KERNEL
        {
            // Sixteen lanes a register are taken only where the lanes fill one (below): with that
            // end known, the kernel runs one register rather than a loop of them.
            using Target = decltype(target);
            return stepwiselanes::KernelsFor<Target>::renderRun(*subs, *lanes, crossing, vcos, out, count,
                                                                Target::wide ? maxLanes : end, subsEnd, over, stand);
        },
        &u, &saw.state, cross, vcoOut, subOut, subSamples, sawEnd, std::max(subEnd, 0), static_cast<double>(divider),
        still);
}

} // namespace VynDSP
