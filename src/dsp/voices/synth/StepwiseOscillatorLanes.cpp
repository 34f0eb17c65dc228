#include "dsp/voices/synth/StepwiseOscillatorLanes.h"

#include "dsp/simd/VoiceSimd.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include "dsp/simd/SimdMath.h"
#include "dsp/simd/SimdPack.h"
#include "dsp/voices/osc/SawWave.h"
#endif

namespace VynDSP
{

#if defined(__SSE2__)

#define ORVELIN_STEPWISE ORVELIN_SIMD_INLINE
#define ORVELIN_OSC ORVELIN_SIMD_INLINE

// GCC notes that 32-byte vectors would be passed differently with and without AVX; none is ever
// passed between the two.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace
{
namespace stepwiseSse2
{
using namespace simd;
constexpr int W = 4;
using F = Pack<float, W>;
using D = Pack<double, W / 2>;
using I = Pack<int32_t, W>;
using DM = MaskOf<double, W / 2, 1>;
using IM = MaskOf<float, W, 1>;
constexpr unsigned allD = 0x3;

#include "dsp/voices/osc/OscillatorLanesSawStep.inc"
#include "dsp/voices/synth/StepwiseOscillatorLanes.inc"

} // namespace stepwiseSse2
} // namespace

// The same kernels eight lanes to a register pair. Nothing from a shared header is defined in
// this region, so no AVX2 code can stand in for a baseline function elsewhere.
#pragma GCC push_options
#pragma GCC target("avx2")

namespace
{
namespace stepwiseAvx2
{
using namespace simd;
constexpr int W = 8;
using F = Pack<float, W>;
using D = Pack<double, W / 2>;
using I = Pack<int32_t, W>;
using DM = MaskOf<double, W / 2, 1>;
using IM = MaskOf<float, W, 1>;
constexpr unsigned allD = 0xf;

#include "dsp/voices/osc/OscillatorLanesSawStep.inc"
#include "dsp/voices/synth/StepwiseOscillatorLanes.inc"

} // namespace stepwiseAvx2
} // namespace

#pragma GCC pop_options

// And sixteen lanes to a register where the processor has AVX-512 (KernelSet::avx512), the same
// operations lane by lane.
#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512dq")

namespace
{
namespace stepwiseAvx512
{
using namespace simd;
constexpr int W = 16;
using F = Pack<float, W>;
using D = Pack<double, W / 2>;
using I = Pack<int32_t, W>;
using DM = MaskOf<double, W / 2, 1>;
using IM = MaskOf<float, W, 1>;
constexpr unsigned allD = 0xff;

#include "dsp/voices/osc/OscillatorLanesSawStep.inc"
#include "dsp/voices/synth/StepwiseOscillatorLanes.inc"

} // namespace stepwiseAvx512
} // namespace

#pragma GCC pop_options
#pragma GCC diagnostic pop

#undef ORVELIN_STEPWISE
#undef ORVELIN_OSC

#endif

void StepwiseOscillatorLanes::crossPowers(const float* const* source, const float* amount, int count, int rows,
                                          double (*power)[maxLanes]) noexcept
{
    if (count <= 0 || count > maxLanes || rows <= 0 || rows > 4)
        return;
#if defined(__SSE2__)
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
    if (kernelSet() == KernelSet::avx512)
        stepwiseAvx512::crossPowers(rowOf, amount, rows, power);
    else if (kernelSet() == KernelSet::avx2)
        stepwiseAvx2::crossPowers(rowOf, amount, rows, power);
    else
        stepwiseSse2::crossPowers(rowOf, amount, rows, power);
#else
    (void)source;
    (void)amount;
    (void)power;
#endif
}

void StepwiseOscillatorLanes::keepRow(float* to, const float* from, int count) noexcept
{
#if defined(__SSE2__)
    if (count == maxLanes)
    {
        if (kernelSet() == KernelSet::avx512)
            stepwiseAvx512::copyRow(to, from);
        else if (kernelSet() == KernelSet::avx2)
            stepwiseAvx2::copyRow(to, from);
        else
            stepwiseSse2::copyRow(to, from);
        return;
    }
#endif
    for (int l = 0; l < count; ++l)
        to[l] = from[l];
}

bool StepwiseOscillatorLanes::crossModulate(SawLanes& saw, const double* target, const float* source,
                                            const float* amount, int count, double rate, const double* power) noexcept
{
    if (count <= 0 || count > maxLanes)
        return count <= 0;
#if defined(__SSE2__)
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
    if (saw.state.kernel == 2)
        return stepwiseAvx512::crossModulate(saw.state, target, source, amount, power, rate);
    if (saw.state.kernel == 1)
        return stepwiseAvx2::crossModulate(saw.state, target, source, amount, power, rate);
    return stepwiseSse2::crossModulate(saw.state, target, source, amount, power, rate);
#else
    (void)saw;
    (void)target;
    (void)source;
    (void)amount;
    (void)rate;
    (void)power;
    return false;
#endif
}

bool StepwiseOscillatorLanes::gather(SynthVoice* const* voices, int count, int divider) noexcept
{
    State& u = state;
    u.count = 0;
#if defined(__SSE2__)
    // The kernel multiplies by the divider's reciprocal, which is exact for powers of two.
    if (count <= 0 || count > maxLanes || (divider != 2 && divider != 4))
        return false;
    for (int l = 0; l < count; ++l)
    {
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
    u.kernel = static_cast<int>(kernelSet());
    for (int l = 0; l < u.padded; ++l)
    {
        const bool real = l < count;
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
#else
    (void)voices;
    (void)count;
    (void)divider;
    return false;
#endif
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
#if defined(__SSE2__)
    if (most > 0)
    {
        if (u.kernel == 2)
            stepwiseAvx512::stepDrifts(d, most);
        else if (u.kernel == 1)
            stepwiseAvx2::stepDrifts(d, most);
        else
            stepwiseSse2::stepDrifts(d, most);
    }
#endif
    for (int l = 0; l < u.count; ++l)
    {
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
#if defined(__SSE2__)
    if (u.count == 0)
        return;
    ++u.renders;
    // Sixteen lanes a register only where the lanes fill it: below that the padding would read
    // sawtooth lanes that are not the voices'.
    if (u.padded == maxLanes && u.kernel == 2)
        stepwiseAvx512::renderSubs(u, saw.state, subOut);
    else if (u.kernel == 1 || u.kernel == 2)
        stepwiseAvx2::renderSubs(u, saw.state, subOut);
    else
        stepwiseSse2::renderSubs(u, saw.state, subOut);
#else
    (void)subOut;
#endif
}

bool StepwiseOscillatorLanes::renderRun(SawLanes& saw, float* vcoOut, float* subOut, int sawEnd, int subSamples,
                                        const Cross* cross) noexcept
{
#if defined(__SSE2__)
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
    bool done = false;
    // Sixteen lanes a register only where both the sawtooth lanes and the sub-oscillators fill it.
    if (saw.state.kernel == 2 && sawEnd == maxLanes && (u.count == 0 || u.padded == maxLanes))
        done = stepwiseAvx512::renderRun(u, saw.state, cross, vcoOut, subOut, subSamples, sawEnd);
    else if (saw.state.kernel >= 1)
        done = stepwiseAvx2::renderRun(u, saw.state, cross, vcoOut, subOut, subSamples, sawEnd);
    else
        done = stepwiseSse2::renderRun(u, saw.state, cross, vcoOut, subOut, subSamples, sawEnd);
    if (done && u.count > 0)
        u.renders += subSamples;
    return done;
#else
    (void)saw;
    (void)vcoOut;
    (void)subOut;
    (void)sawEnd;
    (void)subSamples;
    (void)cross;
    return false;
#endif
}

} // namespace VynDSP
