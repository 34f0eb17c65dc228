// The drive stage of the synthesizer voice: the anti-aliased drive shaper (one voice, or many
// side by side in SIMD lanes), then decimation to the host rate and the output declick.

#include "dsp/voices/SynthVoice.h"

#include "dsp/DspMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace VynDSP
{

// First-order antiderivative anti-aliasing: the result is the mean of the tanh curve between the
// previous input and u, taken as the difference of its integrals over the input step. Each call
// depends on the one before it, so inputs must arrive in time order.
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
        // Over a step of 1e-4 or less the quotient would be mostly rounding error, so the curve is
        // read at the midpoint instead.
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
        // The notch scales small inputs by about 1 - crossover and fades as they grow: with
        // crossover 0.5, x = 0.01 is multiplied by about 0.51 and x = 0.1 by about 0.97.
        if (crossover > 1e-4f)
            x *= 1.0f - crossover * fastExpNonPositive(-280.0f * x * x);
        x += asymmetry * x * std::abs(x);
        // A NaN or infinity kept in the shaper's history would spoil the following difference too,
        // so it becomes 0 before the call.
        if (!std::isfinite(x))
            x = 0.0f;
        inFlight.driveOut[i] = shapeDrive(x);
    }
}

#if defined(__SSE2__)
namespace
{

// Takes a where the mask bits are set and b elsewhere; mask lanes must be all ones or all zeros,
// as SSE comparisons produce them.
inline __m128 selectPs(__m128 mask, __m128 a, __m128 b) noexcept
{
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

inline __m128d selectPd(__m128d mask, __m128d a, __m128d b) noexcept
{
    return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b));
}

// accurateLog1p's branch for 0..4.5 on two lanes, the same operations in the same order.
inline __m128d log1pPair(__m128d x) noexcept
{
    // The two thresholds, sqrt(2) - 1 and 2 sqrt(2) - 1, write 1 + x as 2^e times a factor m near
    // 1. a and b are chosen so that sv equals (m - 1) / (m + 1), which stays within about 0.172 in
    // size.
    const __m128d aboveRoot2 = _mm_cmpge_pd(x, _mm_set1_pd(0.41421356237309515));
    const __m128d above2Root2 = _mm_cmpge_pd(x, _mm_set1_pd(1.8284271247461903));
    const __m128d a = selectPd(above2Root2, _mm_set1_pd(3.0), selectPd(aboveRoot2, _mm_set1_pd(1.0), _mm_set1_pd(0.0)));
    const __m128d b = selectPd(above2Root2, _mm_set1_pd(5.0), selectPd(aboveRoot2, _mm_set1_pd(3.0), _mm_set1_pd(2.0)));
    const __m128d e = selectPd(above2Root2, _mm_set1_pd(2.0), selectPd(aboveRoot2, _mm_set1_pd(1.0), _mm_set1_pd(0.0)));
    const __m128d sv = _mm_div_pd(_mm_sub_pd(x, a), _mm_add_pd(x, b));
    const __m128d s2 = _mm_mul_pd(sv, sv);
    // Horner evaluation of atanh(sv) / sv up to the sv^12 term; the logarithm is then e ln 2 + 2
    // sv times this series.
    __m128d series = _mm_set1_pd(1.0 / 13.0);
    series = _mm_add_pd(_mm_set1_pd(1.0 / 11.0), _mm_mul_pd(s2, series));
    series = _mm_add_pd(_mm_set1_pd(1.0 / 9.0), _mm_mul_pd(s2, series));
    series = _mm_add_pd(_mm_set1_pd(1.0 / 7.0), _mm_mul_pd(s2, series));
    series = _mm_add_pd(_mm_set1_pd(0.2), _mm_mul_pd(s2, series));
    series = _mm_add_pd(_mm_set1_pd(1.0 / 3.0), _mm_mul_pd(s2, series));
    series = _mm_add_pd(_mm_set1_pd(1.0), _mm_mul_pd(s2, series));
    return _mm_add_pd(_mm_mul_pd(e, _mm_set1_pd(0.69314718055994531)),
                      _mm_mul_pd(_mm_mul_pd(_mm_set1_pd(2.0), sv), series));
}

// The rational curve x (x^2 + 27) / (9 x^2 + 27) reaches exactly 1 at x = 3, so the clamps beyond
// 3 and -3 join it without a step.
inline __m128 fastTanhPs(__m128 x) noexcept
{
    const __m128 x2 = _mm_mul_ps(x, x);
    const __m128 rational = _mm_div_ps(_mm_mul_ps(x, _mm_add_ps(x2, _mm_set1_ps(27.0f))),
                                       _mm_add_ps(_mm_mul_ps(_mm_set1_ps(9.0f), x2), _mm_set1_ps(27.0f)));
    return selectPs(_mm_cmplt_ps(x, _mm_set1_ps(-3.0f)), _mm_set1_ps(-1.0f),
                    selectPs(_mm_cmplt_ps(_mm_set1_ps(3.0f), x), _mm_set1_ps(1.0f), rational));
}

// fastExpNonPositive on four lanes, the same operations in the same order.
inline __m128 expNonPositivePs(__m128 x) noexcept
{
    // The lower bound keeps the exponent built below within the normal float range. A NaN fails
    // the comparison and is treated as -87.
    x = selectPs(_mm_cmpge_ps(x, _mm_set1_ps(-87.0f)), x, _mm_set1_ps(-87.0f));
    x = selectPs(_mm_cmple_ps(x, _mm_set1_ps(0.0f)), x, _mm_set1_ps(0.0f));
    // Truncation after subtracting 0.5 rounds a non-positive value to the nearest integer, giving
    // the power of two to split off.
    const __m128i whole = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(x, _mm_set1_ps(1.44269504f)), _mm_set1_ps(-0.5f)));
    const __m128 n = _mm_cvtepi32_ps(whole);
    const __m128 r =
        _mm_add_ps(_mm_sub_ps(x, _mm_mul_ps(n, _mm_set1_ps(0.693359375f))), _mm_mul_ps(n, _mm_set1_ps(2.12194440e-4f)));
    __m128 p = _mm_set1_ps(1.984127e-4f);
    p = _mm_add_ps(_mm_set1_ps(0.0013888889f), _mm_mul_ps(r, p));
    p = _mm_add_ps(_mm_set1_ps(0.0083333338f), _mm_mul_ps(r, p));
    p = _mm_add_ps(_mm_set1_ps(0.041666668f), _mm_mul_ps(r, p));
    p = _mm_add_ps(_mm_set1_ps(0.16666667f), _mm_mul_ps(r, p));
    p = _mm_add_ps(_mm_set1_ps(0.5f), _mm_mul_ps(r, p));
    p = _mm_add_ps(_mm_set1_ps(1.0f), _mm_mul_ps(r, p));
    p = _mm_add_ps(_mm_set1_ps(1.0f), _mm_mul_ps(r, p));
    // Adding the bias 127 and shifting by 23 places the integer in the float's exponent field,
    // which makes 2^whole without a call.
    const __m128 scale = _mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(whole, _mm_set1_epi32(127)), 23));
    return _mm_mul_ps(p, scale);
}

// shapeDriveInFlight on four voices side by side.
void shapeDriveFour(SynthVoice* const* v, int lanes) noexcept
{
    // Slots past the last real voice repeat the first one. Their results are computed but not
    // written back, so a group of one to three works.
    SynthVoice* lane[4];
    for (int l = 0; l < 4; ++l)
        lane[l] = v[l < lanes ? l : 0];
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    __m128 lastInput =
        _mm_setr_ps(lane[0]->driveLastInput, lane[1]->driveLastInput, lane[2]->driveLastInput, lane[3]->driveLastInput);
    __m128 lastIntegral = _mm_setr_ps(lane[0]->driveLastIntegral, lane[1]->driveLastIntegral,
                                      lane[2]->driveLastIntegral, lane[3]->driveLastIntegral);
    __m128 primed =
        _mm_castsi128_ps(_mm_setr_epi32(lane[0]->driveShaperPrimed ? -1 : 0, lane[1]->driveShaperPrimed ? -1 : 0,
                                        lane[2]->driveShaperPrimed ? -1 : 0, lane[3]->driveShaperPrimed ? -1 : 0));
    const __m128 driveGain =
        _mm_setr_ps(lane[0]->driveGain, lane[1]->driveGain, lane[2]->driveGain, lane[3]->driveGain);
    const __m128 crossover =
        _mm_setr_ps(lane[0]->crossover, lane[1]->crossover, lane[2]->crossover, lane[3]->crossover);
    const __m128 notched = _mm_cmplt_ps(_mm_set1_ps(1e-4f), crossover);
    const __m128 asymmetry =
        _mm_setr_ps(lane[0]->asymmetry, lane[1]->asymmetry, lane[2]->asymmetry, lane[3]->asymmetry);
    bool allPrimed = _mm_movemask_ps(primed) == 0xf;
    // The first voice's sub-sample count drives all the lanes, so the voices of a group must share
    // one oversampling factor.
    const int count = lane[0]->inFlight.subSamples;
    alignas(16) float t[4];
    for (int i = 0; i < count; ++i)
    {
        __m128 x = _mm_setr_ps(lane[0]->inFlight.driveIn[i], lane[1]->inFlight.driveIn[i], lane[2]->inFlight.driveIn[i],
                               lane[3]->inFlight.driveIn[i]);
        x = _mm_mul_ps(x, driveGain);
        const __m128 notch =
            _mm_sub_ps(_mm_set1_ps(1.0f),
                       _mm_mul_ps(crossover, expNonPositivePs(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(-280.0f), x), x))));
        x = selectPs(notched, _mm_mul_ps(x, notch), x);
        x = _mm_add_ps(x, _mm_mul_ps(_mm_mul_ps(asymmetry, x), _mm_and_ps(x, absMask)));
        // The comparison is false for NaN and infinity alike, so masking with it turns either into
        // 0 and keeps the history finite.
        const __m128 u =
            _mm_and_ps(_mm_cmplt_ps(_mm_and_ps(x, absMask), _mm_set1_ps(std::numeric_limits<float>::infinity())), x);
        const __m128 au = _mm_and_ps(u, absMask);
        const __m128 u2 = _mm_mul_ps(u, u);
        const __m128 y = _mm_mul_ps(u2, _mm_set1_ps(0.33333334f));
        // The logarithm works on doubles, two per register, so the four values pass through in a
        // low and a high pair.
        const __m128 logLow = _mm_cvtpd_ps(log1pPair(_mm_cvtps_pd(y)));
        const __m128 logHigh = _mm_cvtpd_ps(log1pPair(_mm_cvtps_pd(_mm_movehl_ps(y, y))));
        const __m128 logs = _mm_movelh_ps(logLow, logHigh);
        const __m128 inner =
            _mm_add_ps(_mm_mul_ps(u2, _mm_set1_ps(0.055555556f)), _mm_mul_ps(_mm_set1_ps(1.3333334f), logs));
        const __m128 outer = _mm_add_ps(_mm_sub_ps(au, _mm_set1_ps(3.0f)), _mm_set1_ps(2.3483925f));
        // Both branches are computed for every lane. Where |u| exceeds 3 the inner value may be
        // meaningless, even NaN, and this selection drops it.
        const __m128 integral = selectPs(_mm_cmple_ps(au, _mm_set1_ps(3.0f)), inner, outer);

        const __m128 step = _mm_sub_ps(u, lastInput);
        // A lane with a zero step divides by zero here; the moved mask replaces that quotient
        // below.
        const __m128 quotient = _mm_div_ps(_mm_sub_ps(integral, lastIntegral), step);
        const __m128 moved = _mm_cmplt_ps(_mm_set1_ps(1e-4f), _mm_and_ps(step, absMask));
        // The two tanh fallbacks are rare (a held input, a fresh shaper): work them out only
        // when some lane takes them.
        __m128 s = quotient;
        if (_mm_movemask_ps(moved) != 0xf)
            s = selectPs(moved, quotient, fastTanhPs(_mm_mul_ps(_mm_add_ps(u, lastInput), _mm_set1_ps(0.5f))));
        // Runs at most once per call: after the first sub-sample each lane has a previous input.
        if (!allPrimed)
        {
            s = selectPs(primed, s, fastTanhPs(u));
            primed = _mm_castsi128_ps(_mm_set1_epi32(-1));
            allPrimed = true;
        }
        lastInput = u;
        lastIntegral = integral;
        _mm_store_ps(t, s);
        for (int l = 0; l < lanes; ++l)
            lane[l]->inFlight.driveOut[i] = t[l];
    }
    // With no sub-samples nothing was shaped, so the voices must not be marked as primed.
    if (count <= 0)
        return;
    alignas(16) float in[4];
    _mm_store_ps(in, lastInput);
    _mm_store_ps(t, lastIntegral);
    for (int l = 0; l < lanes; ++l)
    {
        lane[l]->driveShaperPrimed = true;
        lane[l]->driveLastInput = in[l];
        lane[l]->driveLastIntegral = t[l];
    }
}

} // namespace
#endif

// Shapes driveIn into driveOut for count voices, in groups of four under SSE2 and one by one
// elsewhere. Six voices make a group of four and a group of two.
void SynthVoice::shapeDriveLanes(SynthVoice* const* voices, int count) noexcept
{
#if defined(__SSE2__)
    for (int first = 0; first < count; first += 4)
        shapeDriveFour(voices + first, std::min(4, count - first));
#else
    for (int v = 0; v < count; ++v)
        voices[v]->shapeDriveInFlight();
#endif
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
    // The decimators keep past samples, so a bad value could keep circulating; both are cleared
    // and this sample becomes silence.
    if (!std::isfinite(out))
    {
        decimator2x.reset();
        decimator4x.reset();
        out = 0.0f;
    }

    // Declick: a restarted voice begins where its previous output stood and glides away from it.
    float offset = declickOffset;
    if (declickPending)
    {
        // lastOutput already contains any offset still fading, so the new offset can replace the
        // old one without a jump.
        declickPending = false;
        offset = lastOutput - out;
    }
    if (std::abs(offset) > declickFloor)
    {
        out += offset;
        offset *= declickCoefficient;
    }
    else
    {
        offset = 0.0f;
    }
    declickOffset = offset;
    lastOutput = out;
    return out;
}

void SynthVoice::completeSampleLanes(SynthVoice* const* voices, int count, float* out) noexcept
{
    for (int v = 0; v < count; ++v)
        out[v] = voices[v]->completeSample();
}

} // namespace VynDSP
