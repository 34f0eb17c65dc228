#include "dsp/voices/OscillatorLanes.h"

#include "dsp/voices/VoiceSimd.h"

#include <cstddef>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace VynDSP
{

// The kernels read neighbouring members with one load: the phase with its increment, the output
// state with its coefficient, and the drift amount with the drift value and counter.
static_assert(offsetof(PolyBLEPOscillator, phaseIncrement) == offsetof(PolyBLEPOscillator, phase) + 8);
static_assert(offsetof(PolyBLEPOscillator, outputCoefficient) == offsetof(PolyBLEPOscillator, outputState) + 4);
static_assert(offsetof(PolyBLEPOscillator, driftValue) == offsetof(PolyBLEPOscillator, driftAmount) + 4);
static_assert(offsetof(PolyBLEPOscillator, driftCounter) == offsetof(PolyBLEPOscillator, driftAmount) + 8);
static_assert(offsetof(PolyBLEPOscillator, driftAmount) + 16 <= sizeof(PolyBLEPOscillator));

// Sawtooth oscillators side by side, four lanes (SSE2) or eight (AVX2). Lanes past the group
// repeat lane 0 and are never written back. The arithmetic is render's straight path, operation
// for operation (phase and corrections in double, the wave in float), so every lane's samples
// equal its own render calls bit for bit.
//
// Per sample: the wave from the phase; the band-limiting corrections only when some lane is
// within one increment of the wrap; the drift counters of the drifting lanes as one integer
// vector, with stepDrift called only for the lanes due; the phase step, whose product of speed
// and increment changes only with a drift value.
struct OscillatorLanes
{
    static void stepDueDrifts(PolyBLEPOscillator* const* lane, int due, float* drift) noexcept
    {
        while (due != 0)
        {
            const int l = __builtin_ctz(static_cast<unsigned>(due));
            due &= due - 1;
            lane[l]->stepDrift();
            drift[l] = lane[l]->driftValue;
        }
    }

    static void writeBack(PolyBLEPOscillator* const* lane, int lanes, const double* phase, const float* state,
                          const int32_t* counter) noexcept
    {
        for (int l = 0; l < lanes; ++l)
        {
            PolyBLEPOscillator& o = *lane[l];
            o.plainPulseWidth();
            o.phase = phase[l];
            o.outputState = state[l];
            o.driftCounter = counter[l];
        }
    }

    static double wrapToCycle(double phase) noexcept { return PolyBLEPOscillator::wrapToCycle(phase); }

    static void renderScalar(PolyBLEPOscillator* const* osc, float* const* out, int count, int subSamples) noexcept
    {
        for (int k = 0; k < count; ++k)
            for (int i = 0; i < subSamples; ++i)
                out[k][i] = osc[k]->render(false, 0.0, nullptr, nullptr);
    }

};

#if defined(__SSE2__)

#define ORVELIN_OSC __attribute__((always_inline)) inline

namespace
{
namespace sse2
{
using F = __m128;
using D = __m128d;
using I = __m128i;
constexpr int W = 4;
constexpr int allD = 0x3;

// clang-format off
ORVELIN_OSC F fset(float x) noexcept { return _mm_set1_ps(x); }
ORVELIN_OSC F fzero() noexcept { return _mm_setzero_ps(); }
ORVELIN_OSC F fload(const float* p) noexcept { return _mm_load_ps(p); }
ORVELIN_OSC void fstore(float* p, F a) noexcept { _mm_store_ps(p, a); }
ORVELIN_OSC F fadd(F a, F b) noexcept { return _mm_add_ps(a, b); }
ORVELIN_OSC F fsub(F a, F b) noexcept { return _mm_sub_ps(a, b); }
ORVELIN_OSC F fmul(F a, F b) noexcept { return _mm_mul_ps(a, b); }
ORVELIN_OSC D dset(double x) noexcept { return _mm_set1_pd(x); }
ORVELIN_OSC D dzero() noexcept { return _mm_setzero_pd(); }
ORVELIN_OSC D dload(const double* p) noexcept { return _mm_load_pd(p); }
ORVELIN_OSC void dstore(double* p, D a) noexcept { _mm_store_pd(p, a); }
ORVELIN_OSC D dadd(D a, D b) noexcept { return _mm_add_pd(a, b); }
ORVELIN_OSC D dsub(D a, D b) noexcept { return _mm_sub_pd(a, b); }
ORVELIN_OSC D dmul(D a, D b) noexcept { return _mm_mul_pd(a, b); }
ORVELIN_OSC D ddiv(D a, D b) noexcept { return _mm_div_pd(a, b); }
ORVELIN_OSC D dand(D a, D b) noexcept { return _mm_and_pd(a, b); }
ORVELIN_OSC D dandnot(D a, D b) noexcept { return _mm_andnot_pd(a, b); }
ORVELIN_OSC D dor(D a, D b) noexcept { return _mm_or_pd(a, b); }
ORVELIN_OSC D dxor(D a, D b) noexcept { return _mm_xor_pd(a, b); }
ORVELIN_OSC D dlt(D a, D b) noexcept { return _mm_cmplt_pd(a, b); }
ORVELIN_OSC D dgt(D a, D b) noexcept { return _mm_cmpgt_pd(a, b); }
ORVELIN_OSC D dge(D a, D b) noexcept { return _mm_cmpge_pd(a, b); }
ORVELIN_OSC int dmask(D a) noexcept { return _mm_movemask_pd(a); }
ORVELIN_OSC I iadd(I a, I b) noexcept { return _mm_add_epi32(a, b); }
ORVELIN_OSC I iand(I a, I b) noexcept { return _mm_and_si128(a, b); }
ORVELIN_OSC void istore(int32_t* p, I a) noexcept { _mm_store_si128(reinterpret_cast<__m128i*>(p), a); }
// clang-format on

// The two double registers' lanes as one float register, and back.
ORVELIN_OSC F narrow(D a, D b) noexcept
{
    return _mm_movelh_ps(_mm_cvtpd_ps(a), _mm_cvtpd_ps(b));
}

ORVELIN_OSC void widen(F x, D& a, D& b) noexcept
{
    a = _mm_cvtps_pd(x);
    b = _mm_cvtps_pd(_mm_movehl_ps(x, x));
}

// The drifting lanes whose counter reached a multiple of eight.
ORVELIN_OSC int dueLanes(I counter, I drifting) noexcept
{
    return _mm_movemask_ps(_mm_castsi128_ps(
        _mm_and_si128(_mm_cmpeq_epi32(_mm_and_si128(counter, _mm_set1_epi32(7)), _mm_setzero_si128()), drifting)));
}

// The lanes' state: phases and increments (lanes 0..1 in A, 2..3 in B), output states and
// coefficients, and the drift counters with what steps them.
struct Gathered
{
    D phaseA, phaseB, dtA, dtB;
    F state, coefficient;
    I counter, drifting, increment, keep;
};

ORVELIN_OSC void gather(PolyBLEPOscillator* const* lane, int lanes, Gathered& g, float* drift) noexcept
{
    const __m128d pd0 = _mm_loadu_pd(&lane[0]->phase);
    const __m128d pd1 = _mm_loadu_pd(&lane[1]->phase);
    const __m128d pd2 = _mm_loadu_pd(&lane[2]->phase);
    const __m128d pd3 = _mm_loadu_pd(&lane[3]->phase);
    g.phaseA = _mm_unpacklo_pd(pd0, pd1);
    g.phaseB = _mm_unpacklo_pd(pd2, pd3);
    g.dtA = _mm_unpackhi_pd(pd0, pd1);
    g.dtB = _mm_unpackhi_pd(pd2, pd3);

    auto stateAndCoefficient = [](const PolyBLEPOscillator* o)
    { return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&o->outputState))); };
    const __m128 sc01 = _mm_movelh_ps(stateAndCoefficient(lane[0]), stateAndCoefficient(lane[1]));
    const __m128 sc23 = _mm_movelh_ps(stateAndCoefficient(lane[2]), stateAndCoefficient(lane[3]));
    g.state = _mm_shuffle_ps(sc01, sc23, _MM_SHUFFLE(2, 0, 2, 0));
    g.coefficient = _mm_shuffle_ps(sc01, sc23, _MM_SHUFFLE(3, 1, 3, 1));

    // Drift amounts, values and counters; only real lanes above the threshold drift.
    __m128 amount = _mm_loadu_ps(&lane[0]->driftAmount);
    __m128 value = _mm_loadu_ps(&lane[1]->driftAmount);
    __m128 counterBits = _mm_loadu_ps(&lane[2]->driftAmount);
    __m128 spare = _mm_loadu_ps(&lane[3]->driftAmount);
    _MM_TRANSPOSE4_PS(amount, value, counterBits, spare);
    const __m128i real = _mm_cmpgt_epi32(_mm_set1_epi32(lanes), _mm_setr_epi32(0, 1, 2, 3));
    g.drifting = _mm_and_si128(real, _mm_castps_si128(_mm_cmpgt_ps(amount, _mm_set1_ps(0.001f))));
    g.increment = _mm_and_si128(g.drifting, _mm_set1_epi32(1));
    // 0x7fffffff where drifting (the counter wraps to 0), all bits elsewhere (left as it is).
    g.keep = _mm_xor_si128(_mm_set1_epi32(-1), _mm_and_si128(g.drifting, _mm_set1_epi32(INT32_MIN)));
    g.counter = _mm_castps_si128(counterBits);
    _mm_store_ps(drift, value);
}

ORVELIN_OSC void storeSamples(F* samples, float* const* out, int lanes) noexcept
{
    _MM_TRANSPOSE4_PS(samples[0], samples[1], samples[2], samples[3]);
    for (int l = 0; l < lanes; ++l)
        _mm_storeu_ps(out[l], samples[l]);
}

#include "dsp/voices/OscillatorLanesSaw.inc"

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
using F = __m256;
using D = __m256d;
using I = __m256i;
constexpr int W = 8;
constexpr int allD = 0xf;

// clang-format off
ORVELIN_OSC F fset(float x) noexcept { return _mm256_set1_ps(x); }
ORVELIN_OSC F fzero() noexcept { return _mm256_setzero_ps(); }
ORVELIN_OSC F fload(const float* p) noexcept { return _mm256_load_ps(p); }
ORVELIN_OSC void fstore(float* p, F a) noexcept { _mm256_store_ps(p, a); }
ORVELIN_OSC F fadd(F a, F b) noexcept { return _mm256_add_ps(a, b); }
ORVELIN_OSC F fsub(F a, F b) noexcept { return _mm256_sub_ps(a, b); }
ORVELIN_OSC F fmul(F a, F b) noexcept { return _mm256_mul_ps(a, b); }
ORVELIN_OSC D dset(double x) noexcept { return _mm256_set1_pd(x); }
ORVELIN_OSC D dzero() noexcept { return _mm256_setzero_pd(); }
ORVELIN_OSC D dload(const double* p) noexcept { return _mm256_load_pd(p); }
ORVELIN_OSC void dstore(double* p, D a) noexcept { _mm256_store_pd(p, a); }
ORVELIN_OSC D dadd(D a, D b) noexcept { return _mm256_add_pd(a, b); }
ORVELIN_OSC D dsub(D a, D b) noexcept { return _mm256_sub_pd(a, b); }
ORVELIN_OSC D dmul(D a, D b) noexcept { return _mm256_mul_pd(a, b); }
ORVELIN_OSC D ddiv(D a, D b) noexcept { return _mm256_div_pd(a, b); }
ORVELIN_OSC D dand(D a, D b) noexcept { return _mm256_and_pd(a, b); }
ORVELIN_OSC D dandnot(D a, D b) noexcept { return _mm256_andnot_pd(a, b); }
ORVELIN_OSC D dor(D a, D b) noexcept { return _mm256_or_pd(a, b); }
ORVELIN_OSC D dxor(D a, D b) noexcept { return _mm256_xor_pd(a, b); }
ORVELIN_OSC D dlt(D a, D b) noexcept { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
ORVELIN_OSC D dgt(D a, D b) noexcept { return _mm256_cmp_pd(a, b, _CMP_GT_OQ); }
ORVELIN_OSC D dge(D a, D b) noexcept { return _mm256_cmp_pd(a, b, _CMP_GE_OQ); }
ORVELIN_OSC int dmask(D a) noexcept { return _mm256_movemask_pd(a); }
ORVELIN_OSC I iadd(I a, I b) noexcept { return _mm256_add_epi32(a, b); }
ORVELIN_OSC I iand(I a, I b) noexcept { return _mm256_and_si256(a, b); }
ORVELIN_OSC void istore(int32_t* p, I a) noexcept { _mm256_store_si256(reinterpret_cast<__m256i*>(p), a); }
// clang-format on

ORVELIN_OSC F halves(__m128 low, __m128 high) noexcept
{
    return _mm256_insertf128_ps(_mm256_castps128_ps256(low), high, 1);
}

ORVELIN_OSC F narrow(D a, D b) noexcept
{
    return halves(_mm256_cvtpd_ps(a), _mm256_cvtpd_ps(b));
}

ORVELIN_OSC void widen(F x, D& a, D& b) noexcept
{
    a = _mm256_cvtps_pd(_mm256_castps256_ps128(x));
    b = _mm256_cvtps_pd(_mm256_extractf128_ps(x, 1));
}

ORVELIN_OSC int dueLanes(I counter, I drifting) noexcept
{
    return _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_and_si256(
        _mm256_cmpeq_epi32(_mm256_and_si256(counter, _mm256_set1_epi32(7)), _mm256_setzero_si256()), drifting)));
}

// _MM_TRANSPOSE4_PS within each 128-bit half.
ORVELIN_OSC void transposeHalves(F& a, F& b, F& c, F& d) noexcept
{
    const F t0 = _mm256_unpacklo_ps(a, b);
    const F t1 = _mm256_unpackhi_ps(a, b);
    const F t2 = _mm256_unpacklo_ps(c, d);
    const F t3 = _mm256_unpackhi_ps(c, d);
    a = _mm256_shuffle_ps(t0, t2, 0x44);
    b = _mm256_shuffle_ps(t0, t2, 0xee);
    c = _mm256_shuffle_ps(t1, t3, 0x44);
    d = _mm256_shuffle_ps(t1, t3, 0xee);
}

// Lanes 0..3 in A, 4..7 in B.
struct Gathered
{
    D phaseA, phaseB, dtA, dtB;
    F state, coefficient;
    I counter, drifting, increment, keep;
};

// The phases and increments of four lanes.
ORVELIN_OSC void loadPairs(PolyBLEPOscillator* const* lane, D& first, D& second) noexcept
{
    const D a = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(&lane[0]->phase)),
                                     _mm_loadu_pd(&lane[2]->phase), 1);
    const D b = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(&lane[1]->phase)),
                                     _mm_loadu_pd(&lane[3]->phase), 1);
    first = _mm256_unpacklo_pd(a, b);
    second = _mm256_unpackhi_pd(a, b);
}

ORVELIN_OSC void gather(PolyBLEPOscillator* const* lane, int lanes, Gathered& g, float* drift) noexcept
{
    loadPairs(lane, g.phaseA, g.dtA);
    loadPairs(lane + 4, g.phaseB, g.dtB);

    auto stateAndCoefficient = [](const PolyBLEPOscillator* a, const PolyBLEPOscillator* b)
    {
        return _mm_movelh_ps(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&a->outputState))),
                             _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&b->outputState))));
    };
    const F sc0145 = halves(stateAndCoefficient(lane[0], lane[1]), stateAndCoefficient(lane[4], lane[5]));
    const F sc2367 = halves(stateAndCoefficient(lane[2], lane[3]), stateAndCoefficient(lane[6], lane[7]));
    g.state = _mm256_shuffle_ps(sc0145, sc2367, _MM_SHUFFLE(2, 0, 2, 0));
    g.coefficient = _mm256_shuffle_ps(sc0145, sc2367, _MM_SHUFFLE(3, 1, 3, 1));

    // Drift amounts, values and counters; only real lanes above the threshold drift.
    F amount = halves(_mm_loadu_ps(&lane[0]->driftAmount), _mm_loadu_ps(&lane[4]->driftAmount));
    F value = halves(_mm_loadu_ps(&lane[1]->driftAmount), _mm_loadu_ps(&lane[5]->driftAmount));
    F counterBits = halves(_mm_loadu_ps(&lane[2]->driftAmount), _mm_loadu_ps(&lane[6]->driftAmount));
    F spare = halves(_mm_loadu_ps(&lane[3]->driftAmount), _mm_loadu_ps(&lane[7]->driftAmount));
    transposeHalves(amount, value, counterBits, spare);
    const I real = _mm256_cmpgt_epi32(_mm256_set1_epi32(lanes), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    g.drifting = _mm256_and_si256(real, _mm256_castps_si256(_mm256_cmp_ps(amount, _mm256_set1_ps(0.001f), _CMP_GT_OQ)));
    g.increment = _mm256_and_si256(g.drifting, _mm256_set1_epi32(1));
    g.keep = _mm256_xor_si256(_mm256_set1_epi32(-1), _mm256_and_si256(g.drifting, _mm256_set1_epi32(INT32_MIN)));
    g.counter = _mm256_castps_si256(counterBits);
    _mm256_store_ps(drift, value);
}

ORVELIN_OSC void storeSamples(F* samples, float* const* out, int lanes) noexcept
{
    transposeHalves(samples[0], samples[1], samples[2], samples[3]);
    for (int l = 0; l < 4 && l < lanes; ++l)
        _mm_storeu_ps(out[l], _mm256_castps256_ps128(samples[l]));
    for (int l = 4; l < lanes; ++l)
        _mm_storeu_ps(out[l], _mm256_extractf128_ps(samples[l - 4], 1));
}

#include "dsp/voices/OscillatorLanesSaw.inc"

} // namespace avx2
} // namespace

#pragma GCC pop_options

#undef ORVELIN_OSC

#endif

void renderSawLanes(PolyBLEPOscillator* const* osc, float* const* out, int count, int subSamples) noexcept
{
    if (subSamples <= 0)
        return;
#if defined(__SSE2__)
    if (subSamples <= 4)
    {
        if (voiceSimd() == VoiceSimd::avx2)
        {
            for (int k = 0; k < count; k += 8)
                avx2::renderSaw(osc + k, out + k, count - k < 8 ? count - k : 8, subSamples);
        }
        else
        {
            for (int k = 0; k < count; k += 4)
                sse2::renderSaw(osc + k, out + k, count - k < 4 ? count - k : 4, subSamples);
        }
        return;
    }
#endif
    OscillatorLanes::renderScalar(osc, out, count, subSamples);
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
