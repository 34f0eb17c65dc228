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
#include <cstring>
#include <limits>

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

    // VCO 1 of every lane with amount[l] > 0 to target[l] x power[l], through setHeldFrequency; all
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

    // One sub-sample of the sub-oscillators, VCO 1's phases before it in u.start and after it in
    // the sawtooth lanes. The divider is 2 or 4: dividing by it and multiplying by its reciprocal
    // round the same exact value, so give the same bits, and the multiply is the shorter step.
    static ORVELIN_SIMD_INLINE void renderSubs(StepwiseOscillatorLanes::State& u, const SawLanes::State& s,
                                               float* out) noexcept
    {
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
    static ORVELIN_SIMD_INLINE void stepDrifts(StepwiseOscillatorLanes::State::Drifts& d, int most) noexcept
    {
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
    // vcoOut[i * SawLanes::maxLanes + l], then the sub-oscillators (where u holds them, over u.padded
    // lanes) follow VCO 1's phase into subOut[i * StepwiseOscillatorLanes::maxLanes + l], as
    // renderSubs does.
    template <bool crossed>
    static ORVELIN_SIMD_INLINE void renderRunOf(StepwiseOscillatorLanes::State& u, SawLanes::State& s,
                                                const double (*held)[StepwiseOscillatorLanes::maxLanes],
                                                const double (*increment)[StepwiseOscillatorLanes::maxLanes],
                                                float* vcoOut, float* subOut, int subSamples, int sawEnd) noexcept
    {
        constexpr int H = W / 2;
        constexpr double twoPi = 6.283185307179586;
        const double divider = u.divider;
        const D divisor = broadcast<D>(divider);
        const double reciprocal = 1.0 / divider;
        const int subEnd = u.count > 0 ? u.padded : 0;
        for (int base = 0; base < sawEnd; base += W)
        {
            Registers r;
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
                    store(u.increment + base + half * H, simd::max(D {}, step));
                    const D next = cycle[half] + 1.0;
                    cycle[half] = selectLanes(wrapped, selectLanes(eqLanes(next, divisor), 0.0, next), cycle[half]);
                    argument[half] = twoPi * phase;
                }
                // The oscillator adds its pending sync residual, which is clear here: adding it makes
                // a -0 sine +0, which leaves the smoother's sum below the same either way.
                const F b = sine(fromDoubleParts(argument));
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
    static ORVELIN_SIMD_INLINE bool renderRun(StepwiseOscillatorLanes::State& u, SawLanes::State& s,
                                              const StepwiseOscillatorLanes::Cross* cross, float* vcoOut, float* subOut,
                                              int subSamples, int sawEnd) noexcept
    {
        constexpr int maxLanes = StepwiseOscillatorLanes::maxLanes;
        if (cross == nullptr)
        {
            renderRunOf<false>(u, s, nullptr, nullptr, vcoOut, subOut, subSamples, sawEnd);
            return true;
        }
        alignas(64) double held[4][maxLanes];
        alignas(64) double increment[4][maxLanes];
        if (!crossTargets(cross->target, cross->power, cross->amount, cross->rate, subSamples, held, increment))
            return false;
        renderRunOf<true>(u, s, held, increment, vcoOut, subOut, subSamples, sawEnd);
        return true;
    }
};

#pragma GCC diagnostic pop

// The kernels for the instruction set of a kernel's target.
template <typename Target> using KernelsFor = Kernels<Target::floats>;

} // namespace stepwiselanes

void StepwiseOscillatorLanes::crossPowers(const float* const* source, const float* amount, int count, int rows,
                                          double (*power)[maxLanes]) noexcept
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
        std::fill(std::copy(amount, amount + count, amounts), amounts + maxLanes, 0.0f);
        amount = amounts;
        for (int r = 0; r < rows; ++r)
        {
            std::fill(std::copy(source[r], source[r] + count, sources[r]), sources[r] + maxLanes, 0.0f);
            rowOf[r] = sources[r];
        }
    }
    callKernelFor(
        kernelSet(),
        [](auto target, const float* const* sourceRows, const float* amounts, int rowCount, double(*powers)[maxLanes])
            ORVELIN_INLINED_KERNEL
        { stepwiselanes::KernelsFor<decltype(target)>::crossPowers(sourceRows, amounts, rowCount, powers); },
        rowOf, amount, rows, power);
}

void StepwiseOscillatorLanes::keepRow(float* to, const float* from, int count) noexcept
{
    if (count == maxLanes)
    {
        callKernelFor(
            kernelSet(),
            [](auto target, float* row, const float* kept) ORVELIN_INLINED_KERNEL
            { stepwiselanes::KernelsFor<decltype(target)>::copyRow(row, kept); },
            to, from);
        return;
    }
    for (int l = 0; l < count; ++l)
        to[l] = from[l];
}

bool StepwiseOscillatorLanes::crossModulate(SawLanes& saw, const double* target, const float* source,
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
        std::fill(std::copy(amount, amount + count, amounts), amounts + maxLanes, 0.0f);
        std::fill(std::copy(source, source + count, sources), sources + maxLanes, 0.0f);
        std::fill(std::copy(target, target + count, targets), targets + maxLanes, 0.0);
        if (power != nullptr)
        {
            std::fill(std::copy(power, power + count, powers), powers + maxLanes, 1.0);
            power = powers;
        }
        amount = amounts;
        source = sources;
        target = targets;
    }
    return callKernelFor(
        saw.state.kernel,
        [](auto target, SawLanes::State* lanes, const double* targets, const float* sources, const float* amounts,
           const double* powers, double sampleRate) ORVELIN_INLINED_KERNEL
        {
            return stepwiselanes::KernelsFor<decltype(target)>::crossModulate(*lanes, targets, sources, amounts, powers,
                                                                              sampleRate);
        },
        &saw.state, target, source, amount, power, rate);
}

bool StepwiseOscillatorLanes::gather(SynthVoice* const* voices, int count, int divider) noexcept
{
    State& u = state;
    u.count = 0;
    // The kernel multiplies by the divider's reciprocal, which is exact for powers of two.
    if (count <= 0 || count > maxLanes || (divider != 2 && divider != 4))
        return false;
    for (int l = 0; l < count; ++l)
    {
        if (voices[l] == nullptr)
            continue;
        const SynthVoice::Oscillators& o = voices[l]->oscillators;
        const PolyBLEPOscillator& sub = o.sub;
        // What renderSub's oscillator renders through its straight sine path.
        if (sub.shape != PolyBLEPOscillator::sine || sub.waveIndex >= PolyBLEPOscillator::firstWavetableWave ||
            sub.syncedLastSample || std::bit_cast<uint32_t>(sub.pendingResidual) != 0u || o.subCycleCount < 0 ||
            o.subCycleCount >= divider)
            return false;
    }
    u.count = count;
    u.padded = (count + 7) & ~7;
    u.divider = static_cast<double>(divider);
    u.renders = 0;
    u.kernel = kernelSet();
    for (int l = 0; l < u.padded; ++l)
    {
        const bool real = l < count && voices[l] != nullptr;
        SynthVoice::Oscillators* o = real ? &voices[l]->oscillators : nullptr;
        u.osc[l] = o;
        u.cycle[l] = real ? static_cast<double>(o->subCycleCount) : 0.0;
        u.phase[l] = 0.0;
        u.increment[l] = 0.0;
        u.start[l] = 0.0;
        u.output[l] = real ? o->sub.outputState : 0.0f;
        u.coefficient[l] = real ? o->sub.outputCoefficient : 0.0f;
        u.gain[l] = real ? o->subGain : 0.0f;
    }
    return true;
}

void StepwiseOscillatorLanes::scatter() noexcept
{
    State& u = state;
    // The drift generator is paced once per sample rendered (it moves only the phase step, which
    // the next renderSub replaces): its counter steps modulo 2^31 and the generator moves each
    // time it reaches a multiple of eight; 2^31 is one, so the count of moves is that of the
    // multiples of eight passed in plain arithmetic. Every lane's moves run side by side.
    State::Drifts& d = u.drifts;
    // Lanes with no moves run on zeros and are never written back: all cleared at once.
    std::memset(&d, 0, sizeof d);
    int most = 0;
    for (int l = 0; l < (u.renders == 0 ? 0 : u.count); ++l)
    {
        if (u.osc[l] == nullptr)
            continue;
        PolyBLEPOscillator& sub = u.osc[l]->sub;
        if (!(sub.driftAmount > 0.001f))
            continue;
        const uint64_t from = static_cast<uint32_t>(sub.driftCounter);
        const uint64_t to = from + static_cast<uint64_t>(u.renders);
        sub.driftCounter = static_cast<int32_t>(to & 0x7fffffffu);
        const int steps = static_cast<int>(to / 8 - from / 8);
        d.steps[l] = steps;
        most = std::max(most, steps);
        d.noise[l] = static_cast<int32_t>(sub.driftState);
        for (int j = 0; j < 6; ++j)
            d.filter[j][l] = sub.driftFilter[j];
        d.scale[l] = sub.driftAmount * 0.00065f * 0.22f;
        d.value[l] = sub.driftValue;
    }
    if (most > 0)
        callKernelFor(
            u.kernel,
            [](auto target, State::Drifts* drifts, int steps) ORVELIN_INLINED_KERNEL
            { stepwiselanes::KernelsFor<decltype(target)>::stepDrifts(*drifts, steps); },
            &d, most);
    for (int l = 0; l < u.count; ++l)
    {
        if (u.osc[l] == nullptr)
            continue;
        SynthVoice::Oscillators& o = *u.osc[l];
        o.subCycleCount = static_cast<int32_t>(u.cycle[l]);
        if (u.renders == 0)
            continue;
        // What renderPlainSine leaves besides the sample: the drift generator (above), and the
        // last sample's phase step, smoother and flags.
        PolyBLEPOscillator& sub = o.sub;
        if (d.steps[l] > 0)
        {
            sub.driftState = static_cast<uint32_t>(d.noise[l]);
            for (int j = 0; j < 6; ++j)
                sub.driftFilter[j] = d.filter[j][l];
            sub.driftValue = d.value[l];
        }
        sub.plainPulseWidth();
        sub.phaseIncrement = u.increment[l];
        double next = u.phase[l] + static_cast<double>(1.0f + sub.driftValue) * u.increment[l];
        if (!(next >= 0.0 && next < 1.0))
            next = PolyBLEPOscillator::wrapToCycle(next);
        sub.phase = next;
        sub.pendingResidual = 0.0f;
        sub.shaperPrimed = false;
        sub.outputState = u.output[l];
    }
    u.count = 0;
    u.renders = 0;
}

void StepwiseOscillatorLanes::render(SawLanes& saw, float* vcoOut, float* subOut, int sawEnd) noexcept
{
    State& u = state;
    std::memcpy(u.start, saw.state.phase, sizeof(u.start));
    saw.render(vcoOut, 1, 0, sawEnd);
    if (u.count == 0)
        return;
    ++u.renders;
    // Sixteen lanes a register only where the lanes fill it: below that the padding would read
    // sawtooth lanes that are not the voices'.
    const KernelSet set = u.kernel == KernelSet::avx512 && u.padded < maxLanes ? KernelSet::avx2 : u.kernel;
    callKernelFor(
        set,
        [](auto target, State* subs, const SawLanes::State* lanes, float* out) ORVELIN_INLINED_KERNEL
        { stepwiselanes::KernelsFor<decltype(target)>::renderSubs(*subs, *lanes, out); },
        &u, &saw.state, subOut);
}

bool StepwiseOscillatorLanes::renderRun(SawLanes& saw, float* vcoOut, float* subOut, int sawEnd, int subSamples,
                                        const Cross* cross) noexcept
{
    State& u = state;
    sawEnd = std::min((sawEnd + 7) & ~7, saw.state.padded);
    if (subSamples < 1 || subSamples > 4 || sawEnd <= 0 || (u.count > 0 && u.padded > sawEnd) ||
        (cross != nullptr && (cross->count <= 0 || cross->count > maxLanes)))
        return false;
    // The kernels take every lane; those past count take amount 0.
    alignas(64) float amounts[maxLanes];
    alignas(64) double targets[maxLanes];
    Cross padded;
    if (cross != nullptr && cross->count < maxLanes)
    {
        std::fill(std::copy(cross->amount, cross->amount + cross->count, amounts), amounts + maxLanes, 0.0f);
        std::fill(std::copy(cross->target, cross->target + cross->count, targets), targets + maxLanes, 0.0);
        padded = *cross;
        padded.amount = amounts;
        padded.target = targets;
        cross = &padded;
    }
    // Sixteen lanes a register only where both the sawtooth lanes and the sub-oscillators fill it.
    const bool fills = sawEnd == maxLanes && (u.count == 0 || u.padded == maxLanes);
    const KernelSet set = saw.state.kernel == KernelSet::avx512 && !fills ? KernelSet::avx2 : saw.state.kernel;
    const bool done = callKernelFor(
        set,
        [](auto target, State* subs, SawLanes::State* lanes, const Cross* crossing, float* vcos, float* out, int count,
           int end) ORVELIN_INLINED_KERNEL
        {
            // Sixteen lanes a register are taken only where the lanes fill one (below): with that
            // end known, the kernel runs one register rather than a loop of them.
            using Target = decltype(target);
            return stepwiselanes::KernelsFor<Target>::renderRun(*subs, *lanes, crossing, vcos, out, count,
                                                                Target::wide ? maxLanes : end);
        },
        &u, &saw.state, cross, vcoOut, subOut, subSamples, sawEnd);
    if (done && u.count > 0)
        u.renders += subSamples;
    return done;
}

} // namespace VynDSP
