// The drive stage of the synthesizer voice: the anti-aliased drive shaper, then decimation to the
// host rate and the output declick; for one voice, or for many side by side in SIMD lanes
// (VoiceOutputLanes, which the per-sample lane entry points run for one sample).

#include "dsp/voices/synth/SynthVoice.h"
#include "dsp/voices/synth/VoiceOutputLanes.h"

#include "dsp/core/DspMath.h"
#include "dsp/simd/VoiceSimd.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace VynDSP
{

float SynthVoice::shapeDrive(float u) noexcept
{
    float s;
    const float integral = fastTanhIntegral(u);
    if (!driveShaperPrimed)
    {
        s = fastTanh(u);
        driveShaperPrimed = true;
    }
    else if (std::abs(u - driveLastInput) > 1e-4f)
    {
        s = (integral - driveLastIntegral) / (u - driveLastInput);
    }
    else
    {
        s = fastTanh((u + driveLastInput) * 0.5f);
    }
    driveLastInput = u;
    driveLastIntegral = integral;
    return s;
}

void SynthVoice::shapeDriveInFlight() noexcept
{
    for (int i = 0; i < inFlight.subSamples; ++i)
    {
        // k-l. Drive with a crossover notch and even-order asymmetry, anti-aliased shaper.
        float x = inFlight.driveIn[i];
        x *= driveGain;
        if (crossover > 1e-4f)
            x *= 1.0f - crossover * fastExpNonPositive(-280.0f * x * x);
        x += asymmetry * x * std::abs(x);
        if (!std::isfinite(x))
            x = 0.0f;
        inFlight.driveOut[i] = shapeDrive(x);
    }
}

namespace
{

// The end of completeSample after decimation: the non-finite guard and the output declick, where
// a restarted voice begins where its previous output stood and glides away from it.
inline float finishOutput(SynthVoice& v, float out) noexcept
{
    if (!std::isfinite(out))
    {
        v.decimator2x.reset();
        v.decimator4x.reset();
        out = 0.0f;
    }
    float offset = v.declickOffset;
    if (v.declickPending)
    {
        v.declickPending = false;
        offset = v.lastOutput - out;
    }
    if (std::abs(offset) > SynthVoice::declickFloor)
    {
        out += offset;
        offset *= v.declickCoefficient;
    }
    else
    {
        offset = 0.0f;
    }
    v.declickOffset = offset;
    v.lastOutput = out;
    return out;
}

#if defined(__SSE2__)

#define ORVELIN_LANES __attribute__((always_inline)) inline

namespace sse2
{
using V = __m128;
using VD = __m128d;
using VI = __m128i;
constexpr int W = 4;
constexpr int allLanes = 0xf;

// clang-format off
ORVELIN_LANES V load(const float* p) noexcept { return _mm_load_ps(p); }
ORVELIN_LANES V loadu(const float* p) noexcept { return _mm_loadu_ps(p); }
ORVELIN_LANES void store(float* p, V v) noexcept { _mm_store_ps(p, v); }
ORVELIN_LANES V set1(float f) noexcept { return _mm_set1_ps(f); }
ORVELIN_LANES V add(V a, V b) noexcept { return _mm_add_ps(a, b); }
ORVELIN_LANES V sub(V a, V b) noexcept { return _mm_sub_ps(a, b); }
ORVELIN_LANES V mul(V a, V b) noexcept { return _mm_mul_ps(a, b); }
ORVELIN_LANES V div(V a, V b) noexcept { return _mm_div_ps(a, b); }
ORVELIN_LANES V andv(V a, V b) noexcept { return _mm_and_ps(a, b); }
ORVELIN_LANES V select(V mask, V a, V b) noexcept { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }
// a > b ? a : b, and b where either is NaN.
ORVELIN_LANES V maxv(V a, V b) noexcept { return _mm_max_ps(a, b); }
// a < b ? a : b, and b where either is NaN.
ORVELIN_LANES V minv(V a, V b) noexcept { return _mm_min_ps(a, b); }
ORVELIN_LANES V magnitude(V a) noexcept { return _mm_and_ps(a, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff))); }
ORVELIN_LANES V cmplt(V a, V b) noexcept { return _mm_cmplt_ps(a, b); }
ORVELIN_LANES V cmple(V a, V b) noexcept { return _mm_cmple_ps(a, b); }
ORVELIN_LANES V cmpge(V a, V b) noexcept { return _mm_cmpge_ps(a, b); }
ORVELIN_LANES int movemask(V a) noexcept { return _mm_movemask_ps(a); }
ORVELIN_LANES VI truncate(V a) noexcept { return _mm_cvttps_epi32(a); }
ORVELIN_LANES V toFloat(VI a) noexcept { return _mm_cvtepi32_ps(a); }
// 2^n for whole n within the normal range.
ORVELIN_LANES V pow2(VI n) noexcept
{
    return _mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(n, _mm_set1_epi32(127)), 23));
}
ORVELIN_LANES VD lowToDouble(V a) noexcept { return _mm_cvtps_pd(a); }
ORVELIN_LANES VD highToDouble(V a) noexcept { return _mm_cvtps_pd(_mm_movehl_ps(a, a)); }
ORVELIN_LANES V fromDoubles(VD low, VD high) noexcept { return _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high)); }
template <class T, class Field>
ORVELIN_LANES V gatherLanes(T* const* v, Field field) noexcept
{
    return _mm_setr_ps(field(*v[0]), field(*v[1]), field(*v[2]), field(*v[3]));
}
ORVELIN_LANES V cmpnlt(V a, V b) noexcept { return _mm_cmpnlt_ps(a, b); }
ORVELIN_LANES V clearWhere(V mask, V a) noexcept { return _mm_andnot_ps(mask, a); }
// The all-pass states of four decimators as twelve registers (state k of decimator l in lane l
// of register k), by 4x4 transposes.
ORVELIN_LANES void loadStates(HalfBandDecimator2x* const* d, V (&s)[12]) noexcept
{
    for (int q = 0; q < 12; q += 4)
    {
        s[q] = _mm_loadu_ps(d[0]->allpassState + q);
        s[q + 1] = _mm_loadu_ps(d[1]->allpassState + q);
        s[q + 2] = _mm_loadu_ps(d[2]->allpassState + q);
        s[q + 3] = _mm_loadu_ps(d[3]->allpassState + q);
        _MM_TRANSPOSE4_PS(s[q], s[q + 1], s[q + 2], s[q + 3]);
    }
}
ORVELIN_LANES void storeStates(HalfBandDecimator2x* const* d, int real, const V (&s)[12]) noexcept
{
    for (int q = 0; q < 12; q += 4)
    {
        V r[4] = {s[q], s[q + 1], s[q + 2], s[q + 3]};
        _MM_TRANSPOSE4_PS(r[0], r[1], r[2], r[3]);
        if (real == W)
            for (int l = 0; l < W; ++l)
                _mm_storeu_ps(d[l]->allpassState + q, r[l]);
        else
            for (int l = 0; l < real; ++l)
                _mm_storeu_ps(d[l]->allpassState + q, r[l]);
    }
}
ORVELIN_LANES VD set1d(double f) noexcept { return _mm_set1_pd(f); }
ORVELIN_LANES VD add(VD a, VD b) noexcept { return _mm_add_pd(a, b); }
ORVELIN_LANES VD sub(VD a, VD b) noexcept { return _mm_sub_pd(a, b); }
ORVELIN_LANES VD mul(VD a, VD b) noexcept { return _mm_mul_pd(a, b); }
ORVELIN_LANES VD div(VD a, VD b) noexcept { return _mm_div_pd(a, b); }
ORVELIN_LANES VD andd(VD a, VD b) noexcept { return _mm_and_pd(a, b); }
ORVELIN_LANES VD cmpge(VD a, VD b) noexcept { return _mm_cmpge_pd(a, b); }
// clang-format on

#include "dsp/voices/synth/SynthVoiceDriveLanes.inc"
} // namespace sse2

// The same kernel eight lanes to a register. Nothing from a shared header is defined in this
// region, so no AVX2 code can stand in for a baseline function elsewhere.
#pragma GCC push_options
#pragma GCC target("avx2")
namespace avx2
{
using V = __m256;
using VD = __m256d;
using VI = __m256i;
constexpr int W = 8;
constexpr int allLanes = 0xff;

// clang-format off
ORVELIN_LANES V load(const float* p) noexcept { return _mm256_load_ps(p); }
ORVELIN_LANES V loadu(const float* p) noexcept { return _mm256_loadu_ps(p); }
ORVELIN_LANES void store(float* p, V v) noexcept { _mm256_store_ps(p, v); }
ORVELIN_LANES V set1(float f) noexcept { return _mm256_set1_ps(f); }
ORVELIN_LANES V add(V a, V b) noexcept { return _mm256_add_ps(a, b); }
ORVELIN_LANES V sub(V a, V b) noexcept { return _mm256_sub_ps(a, b); }
ORVELIN_LANES V mul(V a, V b) noexcept { return _mm256_mul_ps(a, b); }
ORVELIN_LANES V div(V a, V b) noexcept { return _mm256_div_ps(a, b); }
ORVELIN_LANES V andv(V a, V b) noexcept { return _mm256_and_ps(a, b); }
// mask is all bits or none in each lane.
ORVELIN_LANES V select(V mask, V a, V b) noexcept { return _mm256_blendv_ps(b, a, mask); }
ORVELIN_LANES V maxv(V a, V b) noexcept { return _mm256_max_ps(a, b); }
ORVELIN_LANES V minv(V a, V b) noexcept { return _mm256_min_ps(a, b); }
ORVELIN_LANES V magnitude(V a) noexcept
{
    return _mm256_and_ps(a, _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff)));
}
ORVELIN_LANES V cmplt(V a, V b) noexcept { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
ORVELIN_LANES V cmple(V a, V b) noexcept { return _mm256_cmp_ps(a, b, _CMP_LE_OQ); }
ORVELIN_LANES V cmpge(V a, V b) noexcept { return _mm256_cmp_ps(a, b, _CMP_GE_OQ); }
ORVELIN_LANES int movemask(V a) noexcept { return _mm256_movemask_ps(a); }
ORVELIN_LANES VI truncate(V a) noexcept { return _mm256_cvttps_epi32(a); }
ORVELIN_LANES V toFloat(VI a) noexcept { return _mm256_cvtepi32_ps(a); }
ORVELIN_LANES V pow2(VI n) noexcept
{
    return _mm256_castsi256_ps(_mm256_slli_epi32(_mm256_add_epi32(n, _mm256_set1_epi32(127)), 23));
}
ORVELIN_LANES VD lowToDouble(V a) noexcept { return _mm256_cvtps_pd(_mm256_castps256_ps128(a)); }
ORVELIN_LANES VD highToDouble(V a) noexcept { return _mm256_cvtps_pd(_mm256_extractf128_ps(a, 1)); }
ORVELIN_LANES V fromDoubles(VD low, VD high) noexcept
{
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(low)), _mm256_cvtpd_ps(high), 1);
}
template <class T, class Field>
ORVELIN_LANES V gatherLanes(T* const* v, Field field) noexcept
{
    return _mm256_setr_ps(field(*v[0]), field(*v[1]), field(*v[2]), field(*v[3]), field(*v[4]), field(*v[5]),
                          field(*v[6]), field(*v[7]));
}
ORVELIN_LANES V cmpnlt(V a, V b) noexcept { return _mm256_cmp_ps(a, b, _CMP_NLT_UQ); }
ORVELIN_LANES V clearWhere(V mask, V a) noexcept { return _mm256_andnot_ps(mask, a); }
// _MM_TRANSPOSE4_PS within each 128-bit half.
ORVELIN_LANES void transposeHalves(V& a, V& b, V& c, V& d) noexcept
{
    const V t0 = _mm256_unpacklo_ps(a, b);
    const V t1 = _mm256_unpackhi_ps(a, b);
    const V t2 = _mm256_unpacklo_ps(c, d);
    const V t3 = _mm256_unpackhi_ps(c, d);
    a = _mm256_shuffle_ps(t0, t2, 0x44);
    b = _mm256_shuffle_ps(t0, t2, 0xee);
    c = _mm256_shuffle_ps(t1, t3, 0x44);
    d = _mm256_shuffle_ps(t1, t3, 0xee);
}
// The all-pass states of eight decimators as twelve registers: row l of a transpose holds
// decimator l's four states in its low half and decimator l + 4's in its high half.
ORVELIN_LANES void loadStates(HalfBandDecimator2x* const* d, V (&s)[12]) noexcept
{
    for (int q = 0; q < 12; q += 4)
    {
        for (int l = 0; l < 4; ++l)
            s[q + l] = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(d[l]->allpassState + q)),
                                            _mm_loadu_ps(d[l + 4]->allpassState + q), 1);
        transposeHalves(s[q], s[q + 1], s[q + 2], s[q + 3]);
    }
}
ORVELIN_LANES void storeStates(HalfBandDecimator2x* const* d, int real, const V (&s)[12]) noexcept
{
    for (int q = 0; q < 12; q += 4)
    {
        V r[4] = {s[q], s[q + 1], s[q + 2], s[q + 3]};
        transposeHalves(r[0], r[1], r[2], r[3]);
        const __m128 rows[8] = {_mm256_castps256_ps128(r[0]),   _mm256_castps256_ps128(r[1]),
                                _mm256_castps256_ps128(r[2]),   _mm256_castps256_ps128(r[3]),
                                _mm256_extractf128_ps(r[0], 1), _mm256_extractf128_ps(r[1], 1),
                                _mm256_extractf128_ps(r[2], 1), _mm256_extractf128_ps(r[3], 1)};
        if (real == W)
            for (int l = 0; l < W; ++l)
                _mm_storeu_ps(d[l]->allpassState + q, rows[l]);
        else
            for (int l = 0; l < real; ++l)
                _mm_storeu_ps(d[l]->allpassState + q, rows[l]);
    }
}
ORVELIN_LANES VD set1d(double f) noexcept { return _mm256_set1_pd(f); }
ORVELIN_LANES VD add(VD a, VD b) noexcept { return _mm256_add_pd(a, b); }
ORVELIN_LANES VD sub(VD a, VD b) noexcept { return _mm256_sub_pd(a, b); }
ORVELIN_LANES VD mul(VD a, VD b) noexcept { return _mm256_mul_pd(a, b); }
ORVELIN_LANES VD div(VD a, VD b) noexcept { return _mm256_div_pd(a, b); }
ORVELIN_LANES VD andd(VD a, VD b) noexcept { return _mm256_and_pd(a, b); }
ORVELIN_LANES VD cmpge(VD a, VD b) noexcept { return _mm256_cmp_pd(a, b, _CMP_GE_OQ); }
// clang-format on

#include "dsp/voices/synth/SynthVoiceDriveLanes.inc"
} // namespace avx2
#pragma GCC pop_options

#undef ORVELIN_LANES

#endif

constexpr int kShaperPart = 1;
constexpr int kOutputPart = 2;

// Sets d up for voices[0 .. count - 1] and gathers `parts` (kShaperPart, kOutputPart).
void beginLanes(VoiceOutputLanes& d, SynthVoice* const* voices, int count, int parts) noexcept
{
    count = std::clamp(count, 0, VoiceOutputLanes::maxLanes);
    d.count = count;
    d.parts = parts;
    d.lanes = 0;
    d.registers = 0;
    d.subSamples = count > 0 ? voices[0]->inFlight.subSamples : 1;
    d.decimatorResets = 0;
    d.avx2 = false;
    d.ran = false;
    d.anyNotched = false;
    d.allPrimed = true;
    d.anyPending = false;
    for (int l = 0; l < count; ++l)
        d.lane[l] = voices[l];
#if defined(__SSE2__)
    d.direct = d.subSamples != 1 && d.subSamples != 2 && d.subSamples != 4;
#else
    d.direct = true;
#endif
    if (d.direct || count == 0)
        return;
#if defined(__SSE2__)
    d.avx2 = voiceSimd() == VoiceSimd::avx2;
    const int width = d.avx2 ? avx2::W : sse2::W; // a power of 2
    const int lanes = (count + width - 1) & -width;
    d.lanes = lanes;
    d.registers = d.avx2 ? lanes / avx2::W : lanes / sse2::W;
    for (int l = count; l < lanes; ++l)
        d.lane[l] = voices[0];
    // Only the last register can be part-filled; the kernels read padding there alone.
    for (int l = lanes - width; l < lanes; ++l)
        d.padding[l] = l < count ? 0.0f : std::bit_cast<float>(-1);
    if (d.avx2)
        avx2::gatherState(d, parts);
    else
        sse2::gatherState(d, parts);
#endif
}

// Up to VoiceOutputLanes::maxLanes voices that share one sub-sample count.
void shapeDriveBatch(SynthVoice* const* voices, int count) noexcept
{
    VoiceOutputLanes d;
    beginLanes(d, voices, count, kShaperPart);
    if (d.direct)
    {
        for (int v = 0; v < count; ++v)
            voices[v]->shapeDriveInFlight();
        return;
    }
#if defined(__SSE2__)
    if (d.avx2)
    {
        avx2::gatherSubSamples(d, false);
        avx2::shapeSample(d, d.input);
        d.ran = true;
        avx2::scatterState(d);
    }
    else
    {
        sse2::gatherSubSamples(d, false);
        sse2::shapeSample(d, d.input);
        d.ran = true;
        sse2::scatterState(d);
    }
#endif
}

} // namespace

void SynthVoice::shapeDriveLanes(SynthVoice* const* voices, int count) noexcept
{
    for (int first = 0; first < count; first += VoiceOutputLanes::maxLanes)
        shapeDriveBatch(voices + first, std::min(VoiceOutputLanes::maxLanes, count - first));
}

float SynthVoice::completeSample() noexcept
{
    const int numSubSamples = inFlight.subSamples;
    float subSamples[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < numSubSamples; ++i)
        subSamples[i] = inFlight.driveOut[i] * 1.15f * driveMakeup;

    float out;
    if (numSubSamples == 2)
        out = decimator2x.process(subSamples[0], subSamples[1]);
    else if (numSubSamples == 4)
        out = decimator4x.process(subSamples[0], subSamples[1], subSamples[2], subSamples[3]);
    else
        out = subSamples[0];
    return finishOutput(*this, out);
}

void SynthVoice::completeSampleLanes(SynthVoice* const* voices, int count, float* out) noexcept
{
    for (int first = 0; first < count; first += VoiceOutputLanes::maxLanes)
    {
        const int real = std::min(VoiceOutputLanes::maxLanes, count - first);
        VoiceOutputLanes d;
        beginLanes(d, voices + first, real, kOutputPart);
        if (d.direct)
        {
            for (int v = 0; v < real; ++v)
                out[first + v] = voices[first + v]->completeSample();
            continue;
        }
#if defined(__SSE2__)
        if (d.avx2)
        {
            avx2::gatherSubSamples(d, true);
            avx2::completeSampleOf(d);
            d.ran = true;
            avx2::scatterState(d);
        }
        else
        {
            sse2::gatherSubSamples(d, true);
            sse2::completeSampleOf(d);
            d.ran = true;
            sse2::scatterState(d);
        }
        std::memcpy(out + first, d.result, sizeof(float) * static_cast<size_t>(real));
#endif
    }
}

void VoiceOutputLanes::gather(SynthVoice* const* voices, int count) noexcept
{
    beginLanes(*this, voices, count, kShaperPart | kOutputPart);
}

void VoiceOutputLanes::scatter() noexcept
{
    if (direct || count == 0)
        return;
#if defined(__SSE2__)
    if (avx2)
        avx2::scatterState(*this);
    else
        sse2::scatterState(*this);
#endif
}

void VoiceOutputLanes::process(const float* in, float* out) noexcept
{
    if (direct)
    {
        // No lane kernel for this sub-sample count: the state stays in the voices.
        const int subs = std::min(subSamples, 4);
        for (int l = 0; l < count; ++l)
        {
            SynthVoice& v = *lane[l];
            for (int i = 0; i < subs; ++i)
                v.inFlight.driveIn[i] = in[i * maxLanes + l];
            v.shapeDriveInFlight();
            out[l] = v.completeSample();
        }
        return;
    }
    if (count == 0)
        return;
#if defined(__SSE2__)
    if (avx2)
        avx2::processSample(*this, in);
    else
        sse2::processSample(*this, in);
    ran = true;
    std::memcpy(out, result, sizeof(float) * static_cast<size_t>(count));
#endif
}

} // namespace VynDSP
