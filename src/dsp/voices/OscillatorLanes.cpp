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

    static void renderScalar(PolyBLEPOscillator* const* osc, float* const* out, int count, int subSamples) noexcept
    {
        for (int k = 0; k < count; ++k)
            for (int i = 0; i < subSamples; ++i)
                out[k][i] = osc[k]->render(false, 0.0, nullptr, nullptr);
    }

#if defined(__SSE2__)
    static void renderSawQuad(PolyBLEPOscillator* const* osc, float* const* out, int lanes, int subSamples) noexcept;
    static void renderSawOct(PolyBLEPOscillator* const* osc, float* const* out, int lanes, int subSamples) noexcept;
#endif
};

#if defined(__SSE2__)

namespace
{

#define ORVELIN_SSE2 __attribute__((always_inline)) inline

// The saw's step and ramp residuals of two lanes (render's sawResiduals, lane by lane).
ORVELIN_SSE2 void sawResiduals2(__m128d x, __m128d dt, __m128d edge, __m128& step, __m128& ramp) noexcept
{
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d two = _mm_set1_pd(2.0);
    const __m128d twelve = _mm_set1_pd(12.0);
    const __m128d sign = _mm_set1_pd(-0.0);
    const __m128d low = _mm_cmplt_pd(x, dt);
    const __m128d high = _mm_andnot_pd(low, _mm_cmpgt_pd(x, edge));
    const __m128d t = _mm_div_pd(x, dt);
    const __m128d u = _mm_sub_pd(one, t);
    const __m128d stepLow =
        _mm_mul_pd(_mm_mul_pd(_mm_mul_pd(_mm_xor_pd(_mm_add_pd(_mm_mul_pd(two, t), one), sign), u), u), u);
    const __m128d rampLow = _mm_div_pd(_mm_mul_pd(_mm_mul_pd(_mm_mul_pd(_mm_mul_pd(u, u), u), u), dt), twelve);
    const __m128d m = _mm_div_pd(_mm_sub_pd(x, one), dt);
    const __m128d v = _mm_add_pd(one, m);
    const __m128d stepHigh = _mm_mul_pd(_mm_mul_pd(_mm_mul_pd(_mm_sub_pd(one, _mm_mul_pd(two, m)), v), v), v);
    const __m128d rampHigh = _mm_div_pd(_mm_mul_pd(_mm_mul_pd(_mm_mul_pd(_mm_mul_pd(v, v), v), v), dt), twelve);
    step = _mm_cvtpd_ps(_mm_or_pd(_mm_and_pd(low, stepLow), _mm_and_pd(high, stepHigh)));
    ramp = _mm_cvtpd_ps(_mm_or_pd(_mm_and_pd(low, rampLow), _mm_and_pd(high, rampHigh)));
}

// Two lanes' phase step: one cycle off where the sum reaches it.
ORVELIN_SSE2 __m128d stepPhase2(__m128d& phase, __m128d step) noexcept
{
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d next = _mm_add_pd(phase, step);
    phase = _mm_sub_pd(next, _mm_and_pd(_mm_cmpge_pd(next, one), one));
    return next;
}

// Whether both lanes' phases are in [0, 1).
ORVELIN_SSE2 bool inCycle2(__m128d phase) noexcept
{
    return _mm_movemask_pd(_mm_and_pd(_mm_cmpge_pd(phase, _mm_setzero_pd()), _mm_cmplt_pd(phase, _mm_set1_pd(1.0)))) ==
           3;
}

// Whether every lane's phase step is in [0, 1): a phase in [0, 1) then stays in range after
// one subtraction, and the range check can be skipped.
ORVELIN_SSE2 bool stepsInRange2(__m128d a, __m128d b) noexcept
{
    const __m128d zero = _mm_setzero_pd();
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d in = _mm_and_pd(_mm_and_pd(_mm_cmpge_pd(a, zero), _mm_cmplt_pd(a, one)),
                                  _mm_and_pd(_mm_cmpge_pd(b, zero), _mm_cmplt_pd(b, one)));
    return _mm_movemask_pd(in) == 3;
}

#undef ORVELIN_SSE2

} // namespace

void OscillatorLanes::renderSawQuad(PolyBLEPOscillator* const* osc, float* const* out, int lanes,
                                    int subSamples) noexcept
{
    PolyBLEPOscillator* lane[4];
    for (int l = 0; l < 4; ++l)
        lane[l] = osc[l < lanes ? l : 0];

    // Phases and increments.
    const __m128d pd0 = _mm_loadu_pd(&lane[0]->phase);
    const __m128d pd1 = _mm_loadu_pd(&lane[1]->phase);
    const __m128d pd2 = _mm_loadu_pd(&lane[2]->phase);
    const __m128d pd3 = _mm_loadu_pd(&lane[3]->phase);
    __m128d phaseLo = _mm_unpacklo_pd(pd0, pd1);
    __m128d phaseHi = _mm_unpacklo_pd(pd2, pd3);
    const __m128d dtLo = _mm_unpackhi_pd(pd0, pd1);
    const __m128d dtHi = _mm_unpackhi_pd(pd2, pd3);
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d two = _mm_set1_pd(2.0);
    const __m128d edgeLo = _mm_sub_pd(one, dtLo);
    const __m128d edgeHi = _mm_sub_pd(one, dtHi);

    // Output states and coefficients.
    const __m128 sc01 = _mm_movelh_ps(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&lane[0]->outputState))),
                                      _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&lane[1]->outputState))));
    const __m128 sc23 = _mm_movelh_ps(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&lane[2]->outputState))),
                                      _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&lane[3]->outputState))));
    __m128 state = _mm_shuffle_ps(sc01, sc23, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 coefficient = _mm_shuffle_ps(sc01, sc23, _MM_SHUFFLE(3, 1, 3, 1));

    // Drift amounts, values and counters; only real lanes above the threshold drift.
    __m128 amount = _mm_loadu_ps(&lane[0]->driftAmount);
    __m128 value = _mm_loadu_ps(&lane[1]->driftAmount);
    __m128 counterBits = _mm_loadu_ps(&lane[2]->driftAmount);
    __m128 spare = _mm_loadu_ps(&lane[3]->driftAmount);
    _MM_TRANSPOSE4_PS(amount, value, counterBits, spare);
    const __m128i real = _mm_cmpgt_epi32(_mm_set1_epi32(lanes), _mm_setr_epi32(0, 1, 2, 3));
    const __m128i drifting = _mm_and_si128(real, _mm_castps_si128(_mm_cmpgt_ps(amount, _mm_set1_ps(0.001f))));
    const __m128i increment = _mm_and_si128(drifting, _mm_set1_epi32(1));
    // 0x7fffffff where drifting (the counter wraps to 0), all bits elsewhere (left as it is).
    const __m128i keep = _mm_xor_si128(_mm_set1_epi32(-1), _mm_and_si128(drifting, _mm_set1_epi32(INT32_MIN)));
    const __m128i seven = _mm_set1_epi32(7);
    __m128i counter = _mm_castps_si128(counterBits);
    alignas(16) float drift[4];
    _mm_store_ps(drift, value);

    // The phase step, (1 + drift) x increment, per lane.
    __m128d stepLo, stepHi;
    bool checkRange = false;
    auto updateSteps = [&]()
    {
        const __m128 speed = _mm_add_ps(_mm_set1_ps(1.0f), _mm_load_ps(drift));
        stepLo = _mm_mul_pd(_mm_cvtps_pd(speed), dtLo);
        stepHi = _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(speed, speed)), dtHi);
        checkRange = !stepsInRange2(stepLo, stepHi);
    };
    updateSteps();

    __m128 samples[4] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
    for (int i = 0; i < subSamples; ++i)
    {
        const __m128 u = _mm_movelh_ps(_mm_cvtpd_ps(_mm_sub_pd(_mm_mul_pd(two, phaseLo), one)),
                                       _mm_cvtpd_ps(_mm_sub_pd(_mm_mul_pd(two, phaseHi), one)));
        // The small parabola rounds the ramp a little, as a real integrator's does.
        const __m128 curve = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(u, u), _mm_set1_ps(0.3333f)), _mm_set1_ps(-0.08f));
        // The band-limiting corrections are non-zero only within one increment of the wrap;
        // between the edges the saw is u + curve (see sawBetweenEdges).
        __m128 b;
        const __m128d nearLo = _mm_or_pd(_mm_cmplt_pd(phaseLo, dtLo), _mm_cmpgt_pd(phaseLo, edgeLo));
        const __m128d nearHi = _mm_or_pd(_mm_cmplt_pd(phaseHi, dtHi), _mm_cmpgt_pd(phaseHi, edgeHi));
        if (_mm_movemask_pd(_mm_or_pd(nearLo, nearHi)) != 0)
        {
            __m128 stepL, rampL, stepH, rampH;
            sawResiduals2(phaseLo, dtLo, edgeLo, stepL, rampL);
            sawResiduals2(phaseHi, dtHi, edgeHi, stepH, rampH);
            const __m128 step = _mm_movelh_ps(stepL, stepH);
            const __m128 ramp = _mm_movelh_ps(rampL, rampH);
            b = _mm_add_ps(_mm_add_ps(_mm_sub_ps(u, step), curve), _mm_mul_ps(_mm_set1_ps(0.64f), ramp));
            b = _mm_add_ps(b, _mm_setzero_ps()); // render adds the (cleared) pending residual
        }
        else
        {
            b = _mm_add_ps(u, curve);
        }

        // The pitch drift moves every eighth sample of each drifting oscillator.
        counter = _mm_and_si128(_mm_add_epi32(counter, increment), keep);
        const int due = _mm_movemask_ps(
            _mm_castsi128_ps(_mm_and_si128(_mm_cmpeq_epi32(_mm_and_si128(counter, seven), _mm_setzero_si128()), drifting)));
        if (due != 0)
        {
            stepDueDrifts(lane, due, drift);
            updateSteps();
        }

        const __m128d nextLo = stepPhase2(phaseLo, stepLo);
        const __m128d nextHi = stepPhase2(phaseHi, stepHi);
        if (checkRange && !(inCycle2(phaseLo) && inCycle2(phaseHi))) [[unlikely]]
        {
            alignas(16) double n[4];
            _mm_store_pd(n, nextLo);
            _mm_store_pd(n + 2, nextHi);
            for (int l = 0; l < 4; ++l)
                n[l] = PolyBLEPOscillator::wrapToCycle(n[l]);
            phaseLo = _mm_load_pd(n);
            phaseHi = _mm_load_pd(n + 2);
        }

        state = _mm_add_ps(state, _mm_mul_ps(_mm_sub_ps(b, state), coefficient));
        samples[i] = state;
    }

    _MM_TRANSPOSE4_PS(samples[0], samples[1], samples[2], samples[3]);
    for (int l = 0; l < lanes; ++l)
        _mm_storeu_ps(out[l], samples[l]);
    alignas(16) double phase[4];
    _mm_store_pd(phase, phaseLo);
    _mm_store_pd(phase + 2, phaseHi);
    alignas(16) float last[4];
    _mm_store_ps(last, state);
    alignas(16) int32_t counters[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(counters), counter);
    writeBack(lane, lanes, phase, last, counters);
}

// The same kernel, eight lanes: two registers of four phases, one of eight floats. Only these
// local functions are compiled for AVX2; nothing from a shared header is defined here.
#pragma GCC push_options
#pragma GCC target("avx2")

namespace
{

#define ORVELIN_AVX2 __attribute__((always_inline)) inline

ORVELIN_AVX2 void sawResiduals4(__m256d x, __m256d dt, __m256d edge, __m128& step, __m128& ramp) noexcept
{
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d two = _mm256_set1_pd(2.0);
    const __m256d twelve = _mm256_set1_pd(12.0);
    const __m256d sign = _mm256_set1_pd(-0.0);
    const __m256d low = _mm256_cmp_pd(x, dt, _CMP_LT_OQ);
    const __m256d high = _mm256_andnot_pd(low, _mm256_cmp_pd(x, edge, _CMP_GT_OQ));
    const __m256d t = _mm256_div_pd(x, dt);
    const __m256d u = _mm256_sub_pd(one, t);
    const __m256d stepLow = _mm256_mul_pd(
        _mm256_mul_pd(_mm256_mul_pd(_mm256_xor_pd(_mm256_add_pd(_mm256_mul_pd(two, t), one), sign), u), u), u);
    const __m256d rampLow =
        _mm256_div_pd(_mm256_mul_pd(_mm256_mul_pd(_mm256_mul_pd(_mm256_mul_pd(u, u), u), u), dt), twelve);
    const __m256d m = _mm256_div_pd(_mm256_sub_pd(x, one), dt);
    const __m256d v = _mm256_add_pd(one, m);
    const __m256d stepHigh =
        _mm256_mul_pd(_mm256_mul_pd(_mm256_mul_pd(_mm256_sub_pd(one, _mm256_mul_pd(two, m)), v), v), v);
    const __m256d rampHigh =
        _mm256_div_pd(_mm256_mul_pd(_mm256_mul_pd(_mm256_mul_pd(_mm256_mul_pd(v, v), v), v), dt), twelve);
    step = _mm256_cvtpd_ps(_mm256_or_pd(_mm256_and_pd(low, stepLow), _mm256_and_pd(high, stepHigh)));
    ramp = _mm256_cvtpd_ps(_mm256_or_pd(_mm256_and_pd(low, rampLow), _mm256_and_pd(high, rampHigh)));
}

ORVELIN_AVX2 __m256d stepPhase4(__m256d& phase, __m256d step) noexcept
{
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d next = _mm256_add_pd(phase, step);
    phase = _mm256_sub_pd(next, _mm256_and_pd(_mm256_cmp_pd(next, one, _CMP_GE_OQ), one));
    return next;
}

ORVELIN_AVX2 bool inCycle4(__m256d phase) noexcept
{
    const __m256d in = _mm256_and_pd(_mm256_cmp_pd(phase, _mm256_setzero_pd(), _CMP_GE_OQ),
                                     _mm256_cmp_pd(phase, _mm256_set1_pd(1.0), _CMP_LT_OQ));
    return _mm256_movemask_pd(in) == 0xf;
}

ORVELIN_AVX2 bool stepsInRange4(__m256d a, __m256d b) noexcept
{
    const __m256d zero = _mm256_setzero_pd();
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d in =
        _mm256_and_pd(_mm256_and_pd(_mm256_cmp_pd(a, zero, _CMP_GE_OQ), _mm256_cmp_pd(a, one, _CMP_LT_OQ)),
                      _mm256_and_pd(_mm256_cmp_pd(b, zero, _CMP_GE_OQ), _mm256_cmp_pd(b, one, _CMP_LT_OQ)));
    return _mm256_movemask_pd(in) == 0xf;
}

// The phases and increments of four lanes.
ORVELIN_AVX2 void loadPairs4(PolyBLEPOscillator* const* lane, __m256d& first, __m256d& second) noexcept
{
    const __m256d a = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(&lane[0]->phase)),
                                           _mm_loadu_pd(&lane[2]->phase), 1);
    const __m256d b = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(&lane[1]->phase)),
                                           _mm_loadu_pd(&lane[3]->phase), 1);
    first = _mm256_unpacklo_pd(a, b);
    second = _mm256_unpackhi_pd(a, b);
}

ORVELIN_AVX2 __m128 loadStateCoefficient(const PolyBLEPOscillator* a, const PolyBLEPOscillator* b) noexcept
{
    return _mm_movelh_ps(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&a->outputState))),
                         _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&b->outputState))));
}

ORVELIN_AVX2 __m256 halves(__m128 low, __m128 high) noexcept
{
    return _mm256_insertf128_ps(_mm256_castps128_ps256(low), high, 1);
}

// _MM_TRANSPOSE4_PS within each 128-bit half.
ORVELIN_AVX2 void transposeHalves(__m256& a, __m256& b, __m256& c, __m256& d) noexcept
{
    const __m256 t0 = _mm256_unpacklo_ps(a, b);
    const __m256 t1 = _mm256_unpackhi_ps(a, b);
    const __m256 t2 = _mm256_unpacklo_ps(c, d);
    const __m256 t3 = _mm256_unpackhi_ps(c, d);
    a = _mm256_shuffle_ps(t0, t2, 0x44);
    b = _mm256_shuffle_ps(t0, t2, 0xee);
    c = _mm256_shuffle_ps(t1, t3, 0x44);
    d = _mm256_shuffle_ps(t1, t3, 0xee);
}

#undef ORVELIN_AVX2

} // namespace

void OscillatorLanes::renderSawOct(PolyBLEPOscillator* const* osc, float* const* out, int lanes,
                                   int subSamples) noexcept
{
    PolyBLEPOscillator* lane[8];
    for (int l = 0; l < 8; ++l)
        lane[l] = osc[l < lanes ? l : 0];

    // Phases and increments, lanes 0..3 in the A registers and 4..7 in the B ones.
    __m256d phaseA, phaseB, dtA, dtB;
    loadPairs4(lane, phaseA, dtA);
    loadPairs4(lane + 4, phaseB, dtB);
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d two = _mm256_set1_pd(2.0);
    const __m256d edgeA = _mm256_sub_pd(one, dtA);
    const __m256d edgeB = _mm256_sub_pd(one, dtB);

    // Output states and coefficients.
    const __m256 sc0145 = halves(loadStateCoefficient(lane[0], lane[1]), loadStateCoefficient(lane[4], lane[5]));
    const __m256 sc2367 = halves(loadStateCoefficient(lane[2], lane[3]), loadStateCoefficient(lane[6], lane[7]));
    __m256 state = _mm256_shuffle_ps(sc0145, sc2367, _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 coefficient = _mm256_shuffle_ps(sc0145, sc2367, _MM_SHUFFLE(3, 1, 3, 1));

    // Drift amounts, values and counters; only real lanes above the threshold drift.
    __m256 amount = halves(_mm_loadu_ps(&lane[0]->driftAmount), _mm_loadu_ps(&lane[4]->driftAmount));
    __m256 value = halves(_mm_loadu_ps(&lane[1]->driftAmount), _mm_loadu_ps(&lane[5]->driftAmount));
    __m256 counterBits = halves(_mm_loadu_ps(&lane[2]->driftAmount), _mm_loadu_ps(&lane[6]->driftAmount));
    __m256 spare = halves(_mm_loadu_ps(&lane[3]->driftAmount), _mm_loadu_ps(&lane[7]->driftAmount));
    transposeHalves(amount, value, counterBits, spare);
    const __m256i real = _mm256_cmpgt_epi32(_mm256_set1_epi32(lanes), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256i drifting =
        _mm256_and_si256(real, _mm256_castps_si256(_mm256_cmp_ps(amount, _mm256_set1_ps(0.001f), _CMP_GT_OQ)));
    const __m256i increment = _mm256_and_si256(drifting, _mm256_set1_epi32(1));
    const __m256i keep =
        _mm256_xor_si256(_mm256_set1_epi32(-1), _mm256_and_si256(drifting, _mm256_set1_epi32(INT32_MIN)));
    const __m256i seven = _mm256_set1_epi32(7);
    __m256i counter = _mm256_castps_si256(counterBits);
    alignas(32) float drift[8];
    _mm256_store_ps(drift, value);

    __m256d stepA, stepB;
    bool checkRange = false;
    // Defined in this region, the lambda is compiled for AVX2 as well.
    auto updateSteps = [&]()
    {
        const __m256 speed = _mm256_add_ps(_mm256_set1_ps(1.0f), _mm256_load_ps(drift));
        stepA = _mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(speed)), dtA);
        stepB = _mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(speed, 1)), dtB);
        checkRange = !stepsInRange4(stepA, stepB);
    };
    updateSteps();

    __m256 samples[4] = {_mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps()};
    for (int i = 0; i < subSamples; ++i)
    {
        const __m256 u = halves(_mm256_cvtpd_ps(_mm256_sub_pd(_mm256_mul_pd(two, phaseA), one)),
                                _mm256_cvtpd_ps(_mm256_sub_pd(_mm256_mul_pd(two, phaseB), one)));
        const __m256 curve =
            _mm256_mul_ps(_mm256_sub_ps(_mm256_mul_ps(u, u), _mm256_set1_ps(0.3333f)), _mm256_set1_ps(-0.08f));
        __m256 b;
        const __m256d nearA =
            _mm256_or_pd(_mm256_cmp_pd(phaseA, dtA, _CMP_LT_OQ), _mm256_cmp_pd(phaseA, edgeA, _CMP_GT_OQ));
        const __m256d nearB =
            _mm256_or_pd(_mm256_cmp_pd(phaseB, dtB, _CMP_LT_OQ), _mm256_cmp_pd(phaseB, edgeB, _CMP_GT_OQ));
        if (_mm256_movemask_pd(_mm256_or_pd(nearA, nearB)) != 0)
        {
            __m128 stepLow, rampLow, stepHigh, rampHigh;
            sawResiduals4(phaseA, dtA, edgeA, stepLow, rampLow);
            sawResiduals4(phaseB, dtB, edgeB, stepHigh, rampHigh);
            const __m256 step = halves(stepLow, stepHigh);
            const __m256 ramp = halves(rampLow, rampHigh);
            b = _mm256_add_ps(_mm256_add_ps(_mm256_sub_ps(u, step), curve), _mm256_mul_ps(_mm256_set1_ps(0.64f), ramp));
            b = _mm256_add_ps(b, _mm256_setzero_ps()); // render adds the (cleared) pending residual
        }
        else
        {
            b = _mm256_add_ps(u, curve);
        }

        counter = _mm256_and_si256(_mm256_add_epi32(counter, increment), keep);
        const int due = _mm256_movemask_ps(_mm256_castsi256_ps(
            _mm256_and_si256(_mm256_cmpeq_epi32(_mm256_and_si256(counter, seven), _mm256_setzero_si256()), drifting)));
        if (due != 0)
        {
            stepDueDrifts(lane, due, drift);
            updateSteps();
        }

        const __m256d nextA = stepPhase4(phaseA, stepA);
        const __m256d nextB = stepPhase4(phaseB, stepB);
        if (checkRange && !(inCycle4(phaseA) && inCycle4(phaseB))) [[unlikely]]
        {
            alignas(32) double n[8];
            _mm256_store_pd(n, nextA);
            _mm256_store_pd(n + 4, nextB);
            for (int l = 0; l < 8; ++l)
                n[l] = PolyBLEPOscillator::wrapToCycle(n[l]);
            phaseA = _mm256_load_pd(n);
            phaseB = _mm256_load_pd(n + 4);
        }

        state = _mm256_add_ps(state, _mm256_mul_ps(_mm256_sub_ps(b, state), coefficient));
        samples[i] = state;
    }

    transposeHalves(samples[0], samples[1], samples[2], samples[3]);
    for (int l = 0; l < 4 && l < lanes; ++l)
        _mm_storeu_ps(out[l], _mm256_castps256_ps128(samples[l]));
    for (int l = 4; l < lanes; ++l)
        _mm_storeu_ps(out[l], _mm256_extractf128_ps(samples[l - 4], 1));
    alignas(32) double phase[8];
    _mm256_store_pd(phase, phaseA);
    _mm256_store_pd(phase + 4, phaseB);
    alignas(32) float last[8];
    _mm256_store_ps(last, state);
    alignas(32) int32_t counters[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(counters), counter);
    writeBack(lane, lanes, phase, last, counters);
}

#pragma GCC pop_options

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
                OscillatorLanes::renderSawOct(osc + k, out + k, count - k < 8 ? count - k : 8, subSamples);
        }
        else
        {
            for (int k = 0; k < count; k += 4)
                OscillatorLanes::renderSawQuad(osc + k, out + k, count - k < 4 ? count - k : 4, subSamples);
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
