/*
 * Renders sawtooth oscillators in SIMD lanes with the same samples as their own render calls.
 * renderOscillatorsFree splits a mixed list: oscillators that takesSawLanes accepts are collected
 * into batches for renderSawLanes, the others render one at a time. renderSawLanes copies a
 * group's state into a SawLanes with gather, renders from that copy and writes it back with
 * scatter; in between, the oscillator objects hold stale phases and counters. The kernel text is
 * included twice, over an SSE2 and an AVX2 set of wrappers with the same names, and
 * SawLanes::render chooses between them at run time.
 */
#include "dsp/voices/OscillatorLanes.h"

#include "dsp/voices/VoiceSimd.h"

#if defined(__SSE2__)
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
// vector, with stepDrift called on the oscillator objects (which hold the drift generators) only
// for the lanes due; the phase step, whose product of speed and increment changes only with a
// drift value.
struct OscillatorLanes
{
    // Bit l of `due` stands for lane l. The new drift value is copied from the object into
    // `drift`, so the object and the lane copy agree. A set bit must belong to a real oscillator,
    // since padding lanes have a null pointer.
    static void stepDueDrifts(PolyBLEPOscillator* const* lane, int due, float* drift) noexcept
    {
        while (due != 0)
        {
            const int l = __builtin_ctz(static_cast<unsigned>(due));
            // Clears the lowest set bit: 0b0101 becomes 0b0100 after lane 0, then 0 after lane 2.
            due &= due - 1;
            lane[l]->stepDrift();
            drift[l] = lane[l]->driftValue;
        }
    }

    // Stops at count because the padding lanes have no oscillator behind them. The drift value is
    // not written back, as stepDrift has already changed it on the object itself.
    static void scatter(const SawLanes::State& s) noexcept
    {
        for (int l = 0; l < s.count; ++l)
        {
            PolyBLEPOscillator& o = *s.osc[l];
            o.plainPulseWidth();
            o.frequency = s.frequency[l];
            o.phaseIncrement = s.increment[l];
            o.phase = s.phase[l];
            o.outputState = s.output[l];
            o.driftCounter = s.counter[l];
        }
    }

    static double wrapToCycle(double phase) noexcept { return PolyBLEPOscillator::wrapToCycle(phase); }

    // Writes exactly `subSamples` slots per oscillator and keeps no buffer of its own, so it has
    // no upper limit on the sample count.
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
// Floats per register; a float register's lanes take two double registers.
constexpr int W = 4;
// What dmask returns when both double lanes are set.
constexpr int allD = 0x3;

// clang-format off
ORVELIN_OSC F fset(float x) noexcept { return _mm_set1_ps(x); }
ORVELIN_OSC F fzero() noexcept { return _mm_setzero_ps(); }
// Aligned access: the address must be a multiple of 16 here and of 32 in the AVX2 set. fstoreu
// takes any address.
ORVELIN_OSC F fload(const float* p) noexcept { return _mm_load_ps(p); }
ORVELIN_OSC void fstore(float* p, F a) noexcept { _mm_store_ps(p, a); }
ORVELIN_OSC void fstoreu(float* p, F a) noexcept { _mm_storeu_ps(p, a); }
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
// Inverts the first operand, not the second: (~a) & b.
ORVELIN_OSC D dandnot(D a, D b) noexcept { return _mm_andnot_pd(a, b); }
ORVELIN_OSC D dor(D a, D b) noexcept { return _mm_or_pd(a, b); }
ORVELIN_OSC D dxor(D a, D b) noexcept { return _mm_xor_pd(a, b); }
// The comparisons give all ones or all zeros per lane, ready for dand and dandnot; a NaN operand
// gives zeros.
ORVELIN_OSC D dlt(D a, D b) noexcept { return _mm_cmplt_pd(a, b); }
ORVELIN_OSC D dgt(D a, D b) noexcept { return _mm_cmpgt_pd(a, b); }
ORVELIN_OSC D dge(D a, D b) noexcept { return _mm_cmpge_pd(a, b); }
ORVELIN_OSC int dmask(D a) noexcept { return _mm_movemask_pd(a); }
ORVELIN_OSC I iadd(I a, I b) noexcept { return _mm_add_epi32(a, b); }
ORVELIN_OSC I iand(I a, I b) noexcept { return _mm_and_si128(a, b); }
ORVELIN_OSC I iload(const int32_t* p) noexcept { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
ORVELIN_OSC void istore(int32_t* p, I a) noexcept { _mm_store_si128(reinterpret_cast<__m128i*>(p), a); }
// clang-format on

// The two double registers' lanes as one float register, and back.
ORVELIN_OSC F narrow(D a, D b) noexcept
{
    // Each conversion leaves its two floats in the low half, so a fills lanes 0 and 1, and b lanes
    // 2 and 3.
    return _mm_movelh_ps(_mm_cvtpd_ps(a), _mm_cvtpd_ps(b));
}

ORVELIN_OSC void widen(F x, D& a, D& b) noexcept
{
    a = _mm_cvtps_pd(x);
    // The conversion reads only the low two floats, so lanes 2 and 3 are moved down first.
    b = _mm_cvtps_pd(_mm_movehl_ps(x, x));
}

// The drifting lanes whose counter reached a multiple of eight.
ORVELIN_OSC int dueLanes(I counter, I drifting) noexcept
{
    // The comparison and `drifting` are both all ones or zero per lane, so the sign bits carry the
    // answer. Counters 8, 9, 16, 24 with lane 3 not drifting give 0b0101.
    return _mm_movemask_ps(_mm_castsi128_ps(
        _mm_and_si128(_mm_cmpeq_epi32(_mm_and_si128(counter, _mm_set1_epi32(7)), _mm_setzero_si128()), drifting)));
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
ORVELIN_OSC void fstoreu(float* p, F a) noexcept { _mm256_storeu_ps(p, a); }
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
// The ordered predicates are false for NaN, matching the SSE2 comparisons, so both kernels choose
// the same lanes.
ORVELIN_OSC D dlt(D a, D b) noexcept { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
ORVELIN_OSC D dgt(D a, D b) noexcept { return _mm256_cmp_pd(a, b, _CMP_GT_OQ); }
ORVELIN_OSC D dge(D a, D b) noexcept { return _mm256_cmp_pd(a, b, _CMP_GE_OQ); }
ORVELIN_OSC int dmask(D a) noexcept { return _mm256_movemask_pd(a); }
ORVELIN_OSC I iadd(I a, I b) noexcept { return _mm256_add_epi32(a, b); }
ORVELIN_OSC I iand(I a, I b) noexcept { return _mm256_and_si256(a, b); }
ORVELIN_OSC I iload(const int32_t* p) noexcept { return _mm256_load_si256(reinterpret_cast<const __m256i*>(p)); }
ORVELIN_OSC void istore(int32_t* p, I a) noexcept { _mm256_store_si256(reinterpret_cast<__m256i*>(p), a); }
// clang-format on

ORVELIN_OSC F halves(__m128 low, __m128 high) noexcept
{
    // The cast leaves the upper half undefined; the insert then fills it.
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

#include "dsp/voices/OscillatorLanesSaw.inc"

} // namespace avx2
} // namespace

#pragma GCC pop_options

#undef ORVELIN_OSC

#endif

// The copy is a snapshot: changes made to an oscillator afterwards are not seen by the lanes, and
// the next scatter overwrites those fields.
void SawLanes::gather(PolyBLEPOscillator* const* osc, int count) noexcept
{
    count = count < 0 ? 0 : (count < maxLanes ? count : maxLanes);
    State& s = state;
    s.count = count;
    // Rounds up to a multiple of eight, one AVX2 register or two SSE2 registers: 5 gives 8, 9
    // gives 16, 0 stays 0.
    s.padded = (count + 7) & ~7;
    for (int l = 0; l < count; ++l)
    {
        PolyBLEPOscillator& o = *osc[l];
        s.osc[l] = &o;
        s.phase[l] = o.phase;
        s.increment[l] = o.phaseIncrement;
        // The sum is rounded to float before it is widened; adding in double could give a slightly
        // different step and break the bit-for-bit match.
        s.step[l] = static_cast<double>(1.0f + o.driftValue) * o.phaseIncrement;
        s.frequency[l] = o.frequency;
        s.output[l] = o.outputState;
        s.coefficient[l] = o.outputCoefficient;
        s.drift[l] = o.driftValue;
        s.counter[l] = o.driftCounter;
        const bool drifting = o.driftAmount > 0.001f;
        // All ones or zero, because dueLanes uses it as a bit mask.
        s.drifting[l] = drifting ? -1 : 0;
        s.counterStep[l] = drifting ? 1 : 0;
        // 0x7fffffff drops the sign bit, so a counter stepped past 2147483647 comes out as 0
        // instead of negative; -1 keeps every bit of an idle lane's counter.
        s.counterKeep[l] = drifting ? 0x7fffffff : -1;
    }
    for (int l = count; l < s.padded; ++l)
    {
        s.osc[l] = nullptr;
        // Padding sits mid-cycle, far more than one increment from either end (0.01 against 0.5),
        // and its zero step holds it there, so it never calls for a band-limiting correction.
        s.phase[l] = 0.5;
        s.increment[l] = 0.01;
        s.step[l] = 0.0;
        s.frequency[l] = 0.0;
        s.output[l] = 0.0f;
        s.coefficient[l] = 0.0f;
        s.drift[l] = 0.0f;
        s.counter[l] = 0;
        s.drifting[l] = 0;
        s.counterStep[l] = 0;
        s.counterKeep[l] = -1;
    }
}

void SawLanes::scatter() noexcept
{
    OscillatorLanes::scatter(state);
}

// Output is interleaved by sample: lane l of sample i is at out[i * maxLanes + l], whatever the
// count. The oscillator objects are current again only after scatter.
void SawLanes::render(float* out, int subSamples) noexcept
{
#if defined(__SSE2__)
    // The AVX2 kernel may be entered only behind this check, since its instructions fault on a
    // processor without them.
    if (voiceSimd() == VoiceSimd::avx2)
        avx2::renderSaw(state, out, subSamples);
    else
        sse2::renderSaw(state, out, subSamples);
#else
    // Without the lanes each oscillator renders on its own, from its written-back state.
    State& s = state;
    OscillatorLanes::scatter(s);
    for (int l = 0; l < s.count; ++l)
        for (int i = 0; i < subSamples; ++i)
            out[i * maxLanes + l] = s.osc[l]->render(false, 0.0, nullptr, nullptr);
    // Reloads what the render calls changed, so a later render or scatter starts from current
    // state. Passing the state's own pointer list is fine: each entry is rewritten with itself.
    gather(s.osc, s.count);
#endif
}

void renderSawLanes(PolyBLEPOscillator* const* osc, float* const* out, int count, int subSamples) noexcept
{
    if (subSamples <= 0)
        return;
    // The sample buffer below has four rows, so longer runs go to the oscillators' own render.
    if (subSamples > 4)
    {
        OscillatorLanes::renderScalar(osc, out, count, subSamples);
        return;
    }
    SawLanes lanes;
    // Aligned to 32 bytes, the width of an AVX2 register.
    alignas(32) float samples[4 * SawLanes::maxLanes];
    for (int k = 0; k < count; k += SawLanes::maxLanes)
    {
        const int n = count - k < SawLanes::maxLanes ? count - k : SawLanes::maxLanes;
        lanes.gather(osc + k, n);
        lanes.render(samples, subSamples);
        // Turns the interleaved rows back into one run per oscillator.
        for (int l = 0; l < n; ++l)
            for (int i = 0; i < subSamples; ++i)
                out[k + l][i] = samples[i * SawLanes::maxLanes + l];
        // Must come before the next group's gather, which overwrites the lane state.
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
        // Tested once per call, before the first sample. A refused oscillator renders at once,
        // ahead of those already collected, so no oscillator's result may depend on another's
        // within the call.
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
    // Renders the partly filled last batch: 20 accepted oscillators run as 16 in the loop and 4
    // here.
    if (members > 0)
        renderSawLanes(group, groupOut, members, subSamples);
}

} // namespace VynDSP
