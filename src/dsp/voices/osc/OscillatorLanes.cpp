#include "dsp/voices/osc/OscillatorLanes.h"

#include "dsp/simd/VoiceSimd.h"

#include <algorithm>
#include <cstddef>

#if defined(__SSE2__)
#include "dsp/simd/SimdPack.h"

#include <immintrin.h>
#endif

namespace VynDSP
{

// Sawtooth oscillators side by side, four lanes (SSE2) or eight (AVX2), their state held in a
// SawLanes between gather and scatter. The arithmetic is render's straight path, operation for
// operation (phase and corrections in double, the wave in float), so every lane's samples equal
// its own render calls bit for bit.
//
// Per sample: the wave from the phase; the band-limiting corrections only when some lane is
// within one increment of the wrap; the drift counters of the drifting lanes as one integer
// vector, and the drift generators of the lanes due stepped side by side; the phase step, whose
// product of speed and increment changes only with a drift value.
struct OscillatorLanes
{
    // One lane's state from its oscillator, and back (the fallback for processors without the
    // lanes, and the reference for the four-lane versions below).
    static void gatherLane(SawLanes::State& s, int l, PolyBLEPOscillator& o) noexcept
    {
        s.osc[l] = &o;
        s.phase[l] = o.phase;
        s.increment[l] = o.phaseIncrement;
        s.step[l] = static_cast<double>(1.0f + o.driftValue) * o.phaseIncrement;
        s.frequency[l] = o.frequency;
        s.output[l] = o.outputState;
        s.coefficient[l] = o.outputCoefficient;
        s.drift[l] = o.driftValue;
        s.counter[l] = o.driftCounter;
        s.driftState[l] = static_cast<int32_t>(o.driftState);
        for (int j = 0; j < 6; ++j)
            s.driftFilter[j][l] = o.driftFilter[j];
        s.driftAmount[l] = o.driftAmount;
        s.driftScale[l] = o.driftAmount * 0.00065f * 0.22f;
        const bool drifting = o.driftAmount > 0.001f;
        s.drifting[l] = drifting ? -1 : 0;
        s.counterStep[l] = drifting ? 1 : 0;
        s.counterKeep[l] = drifting ? 0x7fffffff : -1;
    }

    static void scatterLane(const SawLanes::State& s, int l) noexcept
    {
        PolyBLEPOscillator& o = *s.osc[l];
        o.plainPulseWidth();
        o.frequency = s.frequency[l];
        o.phase = s.phase[l];
        o.phaseIncrement = s.increment[l];
        o.outputState = s.output[l];
        o.driftState = static_cast<uint32_t>(s.driftState[l]);
        for (int j = 0; j < 6; ++j)
            o.driftFilter[j] = s.driftFilter[j][l];
        o.driftValue = s.drift[l];
        o.driftCounter = s.counter[l];
    }

    // Lanes that fill the last register: a still phase away from the wrap, so that they never
    // call for the band-limiting corrections, and no drift.
    static void padLanes(SawLanes::State& s, int from, int to) noexcept
    {
        for (int l = from; l < to; ++l)
        {
            s.osc[l] = nullptr;
            s.phase[l] = 0.5;
            s.increment[l] = 0.01;
            s.step[l] = 0.0;
            s.frequency[l] = 0.0;
            s.output[l] = 0.0f;
            s.coefficient[l] = 0.0f;
            s.drift[l] = 0.0f;
            s.counter[l] = 0;
            s.driftState[l] = 0;
            for (int j = 0; j < 6; ++j)
                s.driftFilter[j][l] = 0.0f;
            s.driftAmount[l] = 0.0f;
            s.driftScale[l] = 0.0f;
            s.drifting[l] = 0;
            s.counterStep[l] = 0;
            s.counterKeep[l] = -1;
        }
    }

    static void plainPulseWidth(PolyBLEPOscillator& o) noexcept { o.plainPulseWidth(); }

    static double wrapToCycle(double phase) noexcept { return PolyBLEPOscillator::wrapToCycle(phase); }

    // One sample of lane l through an oscillator object standing for it: the object's own render.
    static float renderLaneAlone(SawLanes::State& s, int l, double rate) noexcept
    {
        PolyBLEPOscillator o;
        o.sampleRate = rate;
        o.outputCoefficient = s.coefficient[l];
        o.driftAmount = s.driftAmount[l];
        PolyBLEPOscillator* const owner = s.osc[l];
        s.osc[l] = &o;
        scatterLane(s, l);
        const float sample = o.render(false, 0.0, nullptr, nullptr);
        gatherLane(s, l, o);
        s.osc[l] = owner;
        return sample;
    }

    static void renderScalar(PolyBLEPOscillator* const* osc, float* const* out, int count, int subSamples) noexcept
    {
        for (int k = 0; k < count; ++k)
            for (int i = 0; i < subSamples; ++i)
                out[k][i] = osc[k]->render(false, 0.0, nullptr, nullptr);
    }
};

double wrapSawPhase(double phase) noexcept
{
    return OscillatorLanes::wrapToCycle(phase);
}

#if defined(__SSE2__)

#define ORVELIN_OSC ORVELIN_SIMD_INLINE

// GCC notes that 32-byte vectors would be passed differently with and without AVX; none is ever
// passed between the two.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace
{
namespace sse2
{
using namespace simd;
constexpr int W = 4;
using F = Pack<float, W>;
using D = Pack<double, W / 2>;
using I = Pack<int32_t, W>;
using DM = MaskOf<double, W / 2, 1>;
using IM = MaskOf<float, W, 1>;
constexpr unsigned allD = 0x3;

// Four lanes' state from their oscillators (gatherLane four at a time), reading each run of
// neighbouring members with one load: the phase with its increment, the output state with its
// coefficient, and the drift generator's state, filters, amount, value and counter.
static_assert(offsetof(PolyBLEPOscillator, phaseIncrement) == offsetof(PolyBLEPOscillator, phase) + 8);
static_assert(offsetof(PolyBLEPOscillator, outputCoefficient) == offsetof(PolyBLEPOscillator, outputState) + 4);
static_assert(offsetof(PolyBLEPOscillator, driftFilter) == offsetof(PolyBLEPOscillator, driftState) + 4);
static_assert(sizeof(PolyBLEPOscillator::driftFilter) == 6 * sizeof(float));
static_assert(offsetof(PolyBLEPOscillator, driftAmount) == offsetof(PolyBLEPOscillator, driftState) + 28);
static_assert(offsetof(PolyBLEPOscillator, driftValue) == offsetof(PolyBLEPOscillator, driftState) + 32);
static_assert(offsetof(PolyBLEPOscillator, driftCounter) == offsetof(PolyBLEPOscillator, driftState) + 36);

inline __m128 loadPair(const float* a, const float* b) noexcept
{
    return _mm_movelh_ps(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a))),
                         _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(b))));
}

inline void gatherFour(SawLanes::State& s, int l, PolyBLEPOscillator* const* p) noexcept
{
    for (int k = 0; k < 4; ++k)
        s.osc[l + k] = p[k];

    const __m128d pi0 = _mm_loadu_pd(&p[0]->phase);
    const __m128d pi1 = _mm_loadu_pd(&p[1]->phase);
    const __m128d pi2 = _mm_loadu_pd(&p[2]->phase);
    const __m128d pi3 = _mm_loadu_pd(&p[3]->phase);
    const __m128d increment01 = _mm_unpackhi_pd(pi0, pi1);
    const __m128d increment23 = _mm_unpackhi_pd(pi2, pi3);
    _mm_store_pd(s.phase + l, _mm_unpacklo_pd(pi0, pi1));
    _mm_store_pd(s.phase + l + 2, _mm_unpacklo_pd(pi2, pi3));
    _mm_store_pd(s.increment + l, increment01);
    _mm_store_pd(s.increment + l + 2, increment23);
    _mm_store_pd(s.frequency + l, _mm_loadh_pd(_mm_load_sd(&p[0]->frequency), &p[1]->frequency));
    _mm_store_pd(s.frequency + l + 2, _mm_loadh_pd(_mm_load_sd(&p[2]->frequency), &p[3]->frequency));

    const __m128 sc01 = loadPair(&p[0]->outputState, &p[1]->outputState);
    const __m128 sc23 = loadPair(&p[2]->outputState, &p[3]->outputState);
    _mm_store_ps(s.output + l, _mm_shuffle_ps(sc01, sc23, _MM_SHUFFLE(2, 0, 2, 0)));
    _mm_store_ps(s.coefficient + l, _mm_shuffle_ps(sc01, sc23, _MM_SHUFFLE(3, 1, 3, 1)));

    auto driftBlock = [&](int k, int offset)
    { return _mm_loadu_ps(reinterpret_cast<const float*>(&p[k]->driftState) + offset); };
    __m128 noise = driftBlock(0, 0), f0 = driftBlock(1, 0), f1 = driftBlock(2, 0), f2 = driftBlock(3, 0);
    _MM_TRANSPOSE4_PS(noise, f0, f1, f2);
    __m128 f3 = driftBlock(0, 4), f4 = driftBlock(1, 4), f5 = driftBlock(2, 4), amount = driftBlock(3, 4);
    _MM_TRANSPOSE4_PS(f3, f4, f5, amount);
    _mm_store_ps(reinterpret_cast<float*>(s.driftState + l), noise);
    _mm_store_ps(s.driftFilter[0] + l, f0);
    _mm_store_ps(s.driftFilter[1] + l, f1);
    _mm_store_ps(s.driftFilter[2] + l, f2);
    _mm_store_ps(s.driftFilter[3] + l, f3);
    _mm_store_ps(s.driftFilter[4] + l, f4);
    _mm_store_ps(s.driftFilter[5] + l, f5);
    _mm_store_ps(s.driftAmount + l, amount);
    _mm_store_ps(s.driftScale + l, _mm_mul_ps(_mm_mul_ps(amount, _mm_set1_ps(0.00065f)), _mm_set1_ps(0.22f)));
    const __m128i drifting = _mm_castps_si128(_mm_cmpgt_ps(amount, _mm_set1_ps(0.001f)));
    _mm_store_si128(reinterpret_cast<__m128i*>(s.drifting + l), drifting);
    _mm_store_si128(reinterpret_cast<__m128i*>(s.counterStep + l), _mm_and_si128(drifting, _mm_set1_epi32(1)));
    _mm_store_si128(reinterpret_cast<__m128i*>(s.counterKeep + l),
                    _mm_xor_si128(_mm_set1_epi32(-1), _mm_and_si128(drifting, _mm_set1_epi32(INT32_MIN))));

    const __m128 vc01 = loadPair(&p[0]->driftValue, &p[1]->driftValue);
    const __m128 vc23 = loadPair(&p[2]->driftValue, &p[3]->driftValue);
    const __m128 value = _mm_shuffle_ps(vc01, vc23, _MM_SHUFFLE(2, 0, 2, 0));
    _mm_store_ps(s.drift + l, value);
    _mm_store_ps(reinterpret_cast<float*>(s.counter + l), _mm_shuffle_ps(vc01, vc23, _MM_SHUFFLE(3, 1, 3, 1)));
    const __m128 speed = _mm_add_ps(_mm_set1_ps(1.0f), value);
    _mm_store_pd(s.step + l, _mm_mul_pd(_mm_cvtps_pd(speed), increment01));
    _mm_store_pd(s.step + l + 2, _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(speed, speed)), increment23));
}

// scatterLane for lanes l .. l + n - 1 (n up to four), a register's worth at a time.
inline void scatterFour(const SawLanes::State& s, int l, int n) noexcept
{
    PolyBLEPOscillator* const* p = s.osc + l;
    const __m128d phase01 = _mm_load_pd(s.phase + l);
    const __m128d phase23 = _mm_load_pd(s.phase + l + 2);
    const __m128d increment01 = _mm_load_pd(s.increment + l);
    const __m128d increment23 = _mm_load_pd(s.increment + l + 2);
    const __m128d pi[4] = {_mm_unpacklo_pd(phase01, increment01), _mm_unpackhi_pd(phase01, increment01),
                           _mm_unpacklo_pd(phase23, increment23), _mm_unpackhi_pd(phase23, increment23)};

    const __m128 output = _mm_load_ps(s.output + l);
    const __m128 coefficient = _mm_load_ps(s.coefficient + l);
    const __m128 sc[2] = {_mm_unpacklo_ps(output, coefficient), _mm_unpackhi_ps(output, coefficient)};

    __m128 noise = _mm_load_ps(reinterpret_cast<const float*>(s.driftState + l));
    __m128 f0 = _mm_load_ps(s.driftFilter[0] + l), f1 = _mm_load_ps(s.driftFilter[1] + l);
    __m128 f2 = _mm_load_ps(s.driftFilter[2] + l);
    _MM_TRANSPOSE4_PS(noise, f0, f1, f2);
    __m128 f3 = _mm_load_ps(s.driftFilter[3] + l), f4 = _mm_load_ps(s.driftFilter[4] + l);
    __m128 f5 = _mm_load_ps(s.driftFilter[5] + l), amount = _mm_load_ps(s.driftAmount + l);
    _MM_TRANSPOSE4_PS(f3, f4, f5, amount);
    const __m128 first[4] = {noise, f0, f1, f2};
    const __m128 second[4] = {f3, f4, f5, amount};

    const __m128 value = _mm_load_ps(s.drift + l);
    const __m128 counter = _mm_load_ps(reinterpret_cast<const float*>(s.counter + l));
    const __m128 vc[2] = {_mm_unpacklo_ps(value, counter), _mm_unpackhi_ps(value, counter)};

    for (int k = 0; k < n; ++k)
    {
        PolyBLEPOscillator& o = *p[k];
        OscillatorLanes::plainPulseWidth(o);
        o.frequency = s.frequency[l + k];
        _mm_storeu_pd(&o.phase, pi[k]);
        float* drift = reinterpret_cast<float*>(&o.driftState);
        _mm_storeu_ps(drift, first[k]);
        _mm_storeu_ps(drift + 4, second[k]);
        if ((k & 1) == 0)
        {
            _mm_storel_pi(reinterpret_cast<__m64*>(&o.outputState), sc[k >> 1]);
            _mm_storel_pi(reinterpret_cast<__m64*>(&o.driftValue), vc[k >> 1]);
        }
        else
        {
            _mm_storeh_pi(reinterpret_cast<__m64*>(&o.outputState), sc[k >> 1]);
            _mm_storeh_pi(reinterpret_cast<__m64*>(&o.driftValue), vc[k >> 1]);
        }
    }
}

#include "dsp/voices/osc/OscillatorLanesSaw.inc"

} // namespace sse2
} // namespace

// The same kernel eight lanes to a register pair. Nothing from a shared header is defined in this
// region, so no AVX2 code can stand in for a baseline function elsewhere.
#pragma GCC push_options
#pragma GCC target("avx2")

namespace
{
namespace avx2
{
using namespace simd;
constexpr int W = 8;
using F = Pack<float, W>;
using D = Pack<double, W / 2>;
using I = Pack<int32_t, W>;
using DM = MaskOf<double, W / 2, 1>;
using IM = MaskOf<float, W, 1>;
constexpr unsigned allD = 0xf;

#include "dsp/voices/osc/OscillatorLanesSaw.inc"

} // namespace avx2
} // namespace

#pragma GCC pop_options

// Sixteen lanes to a register where the processor has AVX-512 (KernelSet::avx512): the same kernel,
// each lane's arithmetic the same operations, so the same samples bit for bit.
#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512dq")

namespace
{
namespace avx512
{
using namespace simd;
constexpr int W = 16;
using F = Pack<float, W>;
using D = Pack<double, W / 2>;
using I = Pack<int32_t, W>;
using DM = MaskOf<double, W / 2, 1>;
using IM = MaskOf<float, W, 1>;
constexpr unsigned allD = 0xff;

#include "dsp/voices/osc/OscillatorLanesSaw.inc"

} // namespace avx512
} // namespace

#pragma GCC pop_options
#pragma GCC diagnostic pop

#undef ORVELIN_OSC

#endif

void SawLanes::gather(PolyBLEPOscillator* const* osc, int count) noexcept
{
    count = count < 0 ? 0 : (count < maxLanes ? count : maxLanes);
    State& s = state;
    s.count = count;
    s.padded = (count + 7) & ~7;
    s.kernel = static_cast<int>(kernelSet());
#if defined(__SSE2__)
    for (int l = 0; l < count; l += 4)
    {
        // A last group short of four repeats its last oscillator; padLanes then clears those.
        PolyBLEPOscillator* four[4];
        for (int k = 0; k < 4; ++k)
            four[k] = osc[l + k < count ? l + k : count - 1];
        sse2::gatherFour(s, l, four);
    }
#else
    for (int l = 0; l < count; ++l)
        OscillatorLanes::gatherLane(s, l, *osc[l]);
#endif
    OscillatorLanes::padLanes(s, count, s.padded);
}

void SawLanes::scatter() noexcept
{
    const State& s = state;
#if defined(__SSE2__)
    for (int l = 0; l < s.count; l += 4)
        sse2::scatterFour(s, l, s.count - l < 4 ? s.count - l : 4);
#else
    for (int l = 0; l < s.count; ++l)
        OscillatorLanes::scatterLane(s, l);
#endif
}

bool SawLanes::holds(PolyBLEPOscillator* const* osc, int count) const noexcept
{
    const State& s = state;
    if (count != s.count || s.kernel != static_cast<int>(kernelSet()))
        return false;
    for (int l = 0; l < count; ++l)
        if (osc[l] != s.osc[l])
            return false;
    return true;
}

namespace
{
// The lanes from `from` up to `to` of `s` on the kernels of `kernel` (as SawLanes::State::kernel),
// those set in `still` standing still.
void renderLanes(SawLanes::State& s, int kernel, float* out, int subSamples, int from, int to, uint64_t still) noexcept
{
    to = std::min((to + 7) & ~7, s.padded);
    if (from >= to)
        return;
#if defined(__SSE2__)
    auto run = [&](auto renderSaw, auto renderSawStill, int begin, int end)
    {
        if (still == 0)
            renderSaw(s, out, subSamples, begin, end);
        else
            renderSawStill(s, out, subSamples, begin, end, still);
    };
    if (kernel == 2)
    {
        // Whole registers of sixteen from a multiple of sixteen (where the state's registers are
        // aligned), eight at a time before and after (lanes come in eights).
        const int wideFrom = (from + 15) & ~15;
        const int wideEnd = wideFrom + (std::max(to - wideFrom, 0) & ~15);
        if (from < wideFrom)
            run(avx2::renderSaw, avx2::renderSawStill, from, std::min(wideFrom, to));
        if (wideFrom < wideEnd)
            run(avx512::renderSaw, avx512::renderSawStill, wideFrom, wideEnd);
        if (wideEnd < to && wideFrom < to)
            run(avx2::renderSaw, avx2::renderSawStill, wideEnd, to);
    }
    else if (kernel == 1)
        run(avx2::renderSaw, avx2::renderSawStill, from, to);
    else
        run(sse2::renderSaw, sse2::renderSawStill, from, to);
#else
    // Without the lanes each oscillator renders on its own, from its written-back state.
    (void)kernel;
    for (int l = from; l < std::min(to, s.count); ++l)
        if (((still >> l) & 1u) == 0)
            for (int i = 0; i < subSamples; ++i)
                out[i * SawLanes::maxLanes + l] =
                    OscillatorLanes::renderLaneAlone(s, l, s.osc[l] != nullptr ? s.osc[l]->sampleRate : 44100.0);
#endif
}
} // namespace

void SawLanes::render(float* out, int subSamples, int from, int to) noexcept
{
    renderLanes(state, state.kernel, out, subSamples, from, to, 0);
}

void SawLanes::renderHeld(float* out, int subSamples, int from, int to, uint64_t still) noexcept
{
    renderLanes(state, static_cast<int>(kernelSet()), out, subSamples, from, to, still);
}

void SawLanes::setLane(int lane, const PolyBLEPOscillator& o) noexcept
{
    PolyBLEPOscillator copy = o;
    OscillatorLanes::gatherLane(state, lane, copy);
    state.osc[lane] = nullptr;
    state.count = state.padded = maxLanes;
}

float SawLanes::renderAlone(int lane, double rate) noexcept
{
    return OscillatorLanes::renderLaneAlone(state, lane, rate);
}

void renderSawLanes(PolyBLEPOscillator* const* osc, float* const* out, int count, int subSamples) noexcept
{
    if (subSamples <= 0)
        return;
    if (subSamples > 4)
    {
        OscillatorLanes::renderScalar(osc, out, count, subSamples);
        return;
    }
    SawLanes lanes;
    alignas(32) float samples[4 * SawLanes::maxLanes];
    for (int k = 0; k < count; k += SawLanes::maxLanes)
    {
        const int n = count - k < SawLanes::maxLanes ? count - k : SawLanes::maxLanes;
        lanes.gather(osc + k, n);
        lanes.render(samples, subSamples);
        for (int l = 0; l < n; ++l)
            for (int i = 0; i < subSamples; ++i)
                out[k + l][i] = samples[i * SawLanes::maxLanes + l];
        lanes.scatter();
    }
}

void renderOscillatorsFree(PolyBLEPOscillator* const* osc, float* const* out, int count, int subSamples) noexcept
{
    constexpr int batch = 16;
    PolyBLEPOscillator* group[batch];
    float* groupOut[batch];
    int members = 0;
    for (int k = 0; k < count; ++k)
    {
        if (!takesSawLanes(*osc[k]))
        {
            OscillatorLanes::renderScalar(osc + k, out + k, 1, subSamples);
            continue;
        }
        group[members] = osc[k];
        groupOut[members] = out[k];
        if (++members == batch)
        {
            renderSawLanes(group, groupOut, members, subSamples);
            members = 0;
        }
    }
    if (members > 0)
        renderSawLanes(group, groupOut, members, subSamples);
}

} // namespace VynDSP
