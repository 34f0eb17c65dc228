#include "dsp/voices/LadderFilter.h"

#include "dsp/DspMath.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace VynDSP
{

namespace
{

constexpr double kPi = 3.14159265358979323846;

// Soft output ceiling: untouched up to 2, then a tanh knee that never passes 3, so a
// self-oscillating or overdriven filter cannot hand the voice an unbounded level.
inline float limitOutput(float y) noexcept
{
    if (!std::isfinite(y))
        return 0.0f;
    const float a = std::abs(y);
    if (a <= 2.0f)
        return y;
    const float limited = 2.0f + fastTanh(a - 2.0f);
    return y < 0.0f ? -limited : limited;
}

// Slope of fastTanh at z relative to its slope at 0, used to linearise the stages for the
// Newton step. Near 0 it is taken as 1; beyond the clip point as 1/|z| (the secant of the
// flat part), which keeps the loop estimate sane for overdriven stages.
inline float stageSlope(float z) noexcept
{
    const float z2 = z * z;
    if (z2 < 0.005f)
        return 1.0f;
    if (std::abs(z) <= 3.0f)
        return (z2 + 27.0f) / (9.0f * z2 + 27.0f);
    return 1.0f / std::abs(z);
}

inline float finiteOrZero(float v) noexcept
{
    return std::isfinite(v) ? v : 0.0f;
}

} // namespace

void LadderFilter::setSampleRate(double hostSampleRate, int oversamplingFactor) noexcept
{
    sampleRate = (std::isfinite(hostSampleRate) && hostSampleRate > 0.0) ? hostSampleRate : 44100.0;
    oversampling = static_cast<float>(std::clamp(oversamplingFactor, 1, 4));
    // Heat follows the signal energy with a time constant of about 4.5 seconds.
    heatCoefficient = static_cast<float>(1.0 - std::exp(-1.0 / (static_cast<double>(oversampling) * sampleRate * 4.5)));
    reset();
}

void LadderFilter::reset() noexcept
{
    std::fill(std::begin(stageState), std::end(stageState), 0.0f);
    std::fill(std::begin(svfState), std::end(svfState), 0.0f);
    std::fill(std::begin(stageOutput), std::end(stageOutput), 0.0f);
    heat = 0.0f;
    heatCounter = 0;
    lastCutoff = -1.0f;
    lastResonance = -1.0f;
}

void LadderFilter::prepareCoefficients(float cutoffHz, float resonance, float thermal, int /*glideSteps*/) noexcept
{
    // NaN fails both comparisons and lands on the safe end of each range.
    resonance = resonance > 0.0f ? std::min(resonance, 1.0f) : 0.0f;
    thermal = thermal > 0.0f ? std::min(thermal, 1.0f) : 0.0f;
    if (!std::isfinite(heat))
        heat = 0.0f;

    const double rate = (std::isfinite(sampleRate) && sampleRate > 0.0) ? sampleRate : 44100.0;
    const float maxCutoff = std::max(15.0f, static_cast<float>(0.48 * rate));

    float fc = cutoffHz * (1.0f - 0.045f * thermal * heat);
    if (std::isnan(fc))
        fc = 15.0f;
    fc = std::clamp(fc, 15.0f, maxCutoff);

    // Control-rate callers modulate continuously; skip the tangent when nothing audible moved.
    if (std::abs(fc - lastCutoff) < 0.1f && std::abs(resonance - lastResonance) < 0.0005f)
        return;
    lastCutoff = fc;
    lastResonance = resonance;

    feedback = std::clamp(4.08f * resonance, 0.0f, 4.15f);

    const float q = 24.5f * resonance + 0.5f;
    svfDamping = 2.0f * (1.0f / (2.0f * q));

    const float os = oversampling >= 1.0f ? oversampling : 1.0f;
    const float u = static_cast<float>(static_cast<double>(fc) * kPi / (rate * static_cast<double>(os)));
    // Rational tangent: exact to float precision up to the 0.48 x rate ceiling.
    const float u2 = u * u;
    const float g = ((u2 - 105.0f) * u2 + 945.0f) * u / ((15.0f * u2 - 420.0f) * u2 + 945.0f);

    svfG = g;
    svfNorm = 1.0f / (g * g + svfDamping * g + 1.0f);
    stageGain = g / (g + 1.0f);
    stateGain = 1.0f / (g + 1.0f);

    // Resonance drains the pass band of a ladder; make up most of it, less at high cutoffs
    // where the loss is heard less.
    gainCompensation = resonance * (3.2f * (1.0f - std::min(0.9f, fc / 1800.0f)) + 1.15f) + 1.0f;
}

float LadderFilter::processSubSample(float input, FilterMode mode, int /*subSampleIndex*/, float thermal) noexcept
{
    return step(input, mode, thermal);
}

void LadderFilter::processSubSamples(const float* input, float* output, int count, FilterMode mode,
                                     float thermal) noexcept
{
    for (int i = 0; i < count; ++i)
        output[i] = step(input[i], mode, thermal);
}

inline float LadderFilter::step(float input, FilterMode mode, float thermal) noexcept
{
    thermal = thermal > 0.0f ? std::min(thermal, 1.0f) : 0.0f;

    // Input stage: a gentle |x|x expansion into a soft clip, like a driven input buffer.
    float x = std::isfinite(input) ? input : 0.0f;
    x = 0.95f * x + 0.035f * std::abs(x) * x;
    if (x < -3.0f)
        x = -1.05f;
    else if (x > 3.0f)
        x = 1.05f;
    else
        x = 1.05f * fastTanh(x);

    const float g = svfG;

    if (mode == FilterMode::LowPass12 || mode == FilterMode::Notch)
    {
        float s1 = finiteOrZero(svfState[0]);
        float s2 = finiteOrZero(svfState[1]);
        const float hp = (x - svfDamping * s1 - g * s1 - s2) * svfNorm;
        const float hpDrive = g * fastTanh(hp);
        const float bp = s1 + hpDrive;
        s1 = bp + hpDrive;
        const float bpDrive = g * fastTanh(bp);
        const float lp = s2 + bpDrive;
        s2 = lp + bpDrive;
        svfState[0] = s1;
        svfState[1] = s2;
        if (mode == FilterMode::Notch)
            return limitOutput(hp + lp);
        return limitOutput(lp * gainCompensation);
    }

    // Ladder path (24 dB, band-pass, high-pass, 18 dB and any unknown mode).
    float s[4];
    for (int i = 0; i < 4; ++i)
    {
        const float v = stageState[i];
        s[i] = std::isfinite(v) ? std::clamp(v, -6.0f, 6.0f) : 0.0f;
    }

    const float m0 = 1.0f + 0.05f * thermal * heat;
    const float o = 0.96f / m0; // heat softens the stage saturation ...
    const float m = 1.04f * m0; // ... while keeping the small-signal stage gain
    const float A = o * m;
    const float G = stageGain;
    const float H = stateGain;
    const float k = feedback;

    float r;
    if (k < 0.02f)
    {
        r = fastTanh(0.94f * x);
    }
    else
    {
        // One Newton step on the zero-delay feedback loop, linearising each stage's
        // saturation around its previous output.
        const float b1g = A * stageSlope(o * stageOutput[0]) * G;
        const float b2g = A * stageSlope(o * stageOutput[1]) * G;
        const float b3g = A * stageSlope(o * stageOutput[2]) * G;
        const float a4 = A * stageSlope(o * stageOutput[3]);
        const float S = (((s[0] * H) * b1g + s[1] * H) * b2g + s[2] * H) * b3g + s[3] * H;
        const float M = b1g * b2g * b3g * (a4 * G);

        float I = (x - k * a4 * S) / (1.0f + k * M);
        I = std::clamp(I, -5.0f, 5.0f);
        const float K = fastTanh(0.94f * I);
        I -= ((M * K * 1.06f + a4 * S) * k + (I - x)) / std::max((1.0f - K * K) * k * M * 0.94f * 1.06f + 1.0f, 0.01f);
        r = fastTanh(0.94f * I);
    }
    r *= 1.06f;

    // Four trapezoidal one-pole stages, each driving the next through a saturating buffer.
    float y[4];
    float stageIn = r;
    float in[4] = {r, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 4; ++i)
    {
        const float v = (stageIn - s[i]) * G;
        y[i] = s[i] + v;
        stageState[i] = y[i] + v;
        stageOutput[i] = finiteOrZero(y[i]);
        if (i < 3)
        {
            stageIn = m * fastTanh(o * y[i]);
            in[i + 1] = stageIn;
        }
    }
    const float in2 = in[1];
    const float in3 = in[2];
    const float in4 = in[3];
    const float y4s = m * fastTanh(o * y[3]);
    const float lp4 = y4s + 0.00055f * in3;

    // Heat is paced every 16 sub-samples with 16 times the per-sample coefficient.
    if ((heatCounter++ & 15u) == 0)
    {
        const float energy = (in4 * in4 + in2 * in2 + in3 * in3 + lp4 * lp4) * 0.25f + k * 0.125f * lp4 * lp4;
        float h = heat + (std::min(energy, 1.5f) - heat) * 16.0f * heatCoefficient;
        if (!std::isfinite(h) || std::abs(h) < std::numeric_limits<float>::min())
            h = 0.0f;
        heat = h;
    }

    float out;
    switch (mode)
    {
    case FilterMode::BandPass:
        out = 4.0f * lp4 + 4.0f * in3 - 8.0f * in4;
        break;
    case FilterMode::HighPass:
        out = r - 4.0f * in2 + 6.0f * in3 - 4.0f * in4 + lp4;
        break;
    case FilterMode::LowPass18:
        out = in4 * gainCompensation;
        break;
    default:
        out = lp4 * gainCompensation;
        break;
    }
    return limitOutput(out);
}

} // namespace VynDSP

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace VynDSP
{

#if defined(__SSE2__)
namespace
{

// N SSE registers side by side: 4 N lanes. Every operation runs over all registers, so the
// independent chains of the registers interleave in the instruction stream.
template <int N> struct Wide
{
    __m128 r[N];
};

// The scalar step's arithmetic on 4 N lanes. Every expression keeps the scalar code's order of
// operations and every branch becomes a select with the same outcome (NaN included), so each
// lane's result is bit for bit that of processSubSample.
template <int N> struct Lanes
{
    using V = Wide<N>;
    template <typename Op> static V map(Op op) noexcept
    {
        V out;
        for (int i = 0; i < N; ++i)
            out.r[i] = op(i);
        return out;
    }
    static V set(float v) noexcept
    {
        return map([v](int) { return _mm_set1_ps(v); });
    }
    static V add(const V& a, const V& b) noexcept
    {
        return map([&](int i) { return _mm_add_ps(a.r[i], b.r[i]); });
    }
    static V sub(const V& a, const V& b) noexcept
    {
        return map([&](int i) { return _mm_sub_ps(a.r[i], b.r[i]); });
    }
    static V mul(const V& a, const V& b) noexcept
    {
        return map([&](int i) { return _mm_mul_ps(a.r[i], b.r[i]); });
    }
    static V div(const V& a, const V& b) noexcept
    {
        return map([&](int i) { return _mm_div_ps(a.r[i], b.r[i]); });
    }
    static V andMask(const V& m, const V& a) noexcept
    {
        return map([&](int i) { return _mm_and_ps(m.r[i], a.r[i]); });
    }
    static V abs(const V& a) noexcept
    {
        return map([&](int i) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), a.r[i]); });
    }
    static V negate(const V& a) noexcept
    {
        return map([&](int i) { return _mm_xor_ps(_mm_set1_ps(-0.0f), a.r[i]); });
    }
    static V select(const V& m, const V& a, const V& b) noexcept
    {
        return map([&](int i) { return _mm_or_ps(_mm_and_ps(m.r[i], a.r[i]), _mm_andnot_ps(m.r[i], b.r[i])); });
    }
    static V lt(const V& a, const V& b) noexcept
    {
        return map([&](int i) { return _mm_cmplt_ps(a.r[i], b.r[i]); });
    }
    static V le(const V& a, const V& b) noexcept
    {
        return map([&](int i) { return _mm_cmple_ps(a.r[i], b.r[i]); });
    }
    static V ge(const V& a, const V& b) noexcept
    {
        return map([&](int i) { return _mm_cmpge_ps(a.r[i], b.r[i]); });
    }
    static V finite(const V& a) noexcept { return lt(abs(a), set(std::numeric_limits<float>::infinity())); }
    static V finiteOrZero(const V& a) noexcept { return andMask(finite(a), a); }
    // std::clamp(v, lo, hi): v < lo ? lo : (hi < v ? hi : v).
    static V clamp(const V& v, float lo, float hi) noexcept
    {
        return select(lt(v, set(lo)), set(lo), select(lt(set(hi), v), set(hi), v));
    }
    // A stage state as the step reads it: non-finite 0, else clamped to +-6.
    static V finiteClamped(const V& a) noexcept { return andMask(finite(a), clamp(a, -6.0f, 6.0f)); }

    static V load(const float* p) noexcept
    {
        return map([p](int i) { return _mm_loadu_ps(p + 4 * i); });
    }
    static void store(const V& a, float* p) noexcept
    {
        for (int i = 0; i < N; ++i)
            _mm_storeu_ps(p + 4 * i, a.r[i]);
    }
    static V maskOf(const bool* lanes) noexcept
    {
        alignas(16) int32_t bits[4 * N];
        for (int l = 0; l < 4 * N; ++l)
            bits[l] = lanes[l] ? -1 : 0;
        return map([&](int i)
                   { return _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(bits + 4 * i))); });
    }

    static V fastTanh(const V& x) noexcept
    {
        const V x2 = mul(x, x);
        const V rational = div(mul(x, add(x2, set(27.0f))), add(mul(set(9.0f), x2), set(27.0f)));
        return select(lt(x, set(-3.0f)), set(-1.0f), select(lt(set(3.0f), x), set(1.0f), rational));
    }

    static V stageSlope(const V& z) noexcept
    {
        const V z2 = mul(z, z);
        const V inner = div(add(z2, set(27.0f)), add(mul(set(9.0f), z2), set(27.0f)));
        const V outer = div(set(1.0f), abs(z));
        return select(lt(z2, set(0.005f)), set(1.0f), select(le(abs(z), set(3.0f)), inner, outer));
    }

    static V limitOutput(const V& y) noexcept
    {
        const V a = abs(y);
        const V limited = add(set(2.0f), fastTanh(sub(a, set(2.0f))));
        const V signedLimited = select(lt(y, set(0.0f)), negate(limited), limited);
        return andMask(finite(y), select(le(a, set(2.0f)), y, signedLimited));
    }
};

template <int N>
void runLanes(LadderFilter* const* f, int lanes, const float* const* input, float* const* output, int count,
              LadderFilter::FilterMode mode, float thermal) noexcept
{
    using L = Lanes<N>;
    using V = typename L::V;
    using FilterMode = LadderFilter::FilterMode;
    constexpr int width = 4 * N;
    // Unused lanes repeat lane 0 and are never written back.
    LadderFilter* lane[width];
    const float* in[width];
    for (int l = 0; l < width; ++l)
    {
        lane[l] = f[l < lanes ? l : 0];
        in[l] = input[l < lanes ? l : 0];
    }
    alignas(16) float t[width];
    auto gather = [&](auto member)
    {
        for (int l = 0; l < width; ++l)
            t[l] = lane[l]->*member;
        return L::load(t);
    };

    thermal = thermal > 0.0f ? std::min(thermal, 1.0f) : 0.0f;
    const V thermalV = L::set(thermal);
    V stageState[4];
    V stageOutput[4];
    for (int i = 0; i < 4; ++i)
    {
        for (int l = 0; l < width; ++l)
            t[l] = lane[l]->stageState[i];
        stageState[i] = L::load(t);
        for (int l = 0; l < width; ++l)
            t[l] = lane[l]->stageOutput[i];
        stageOutput[i] = L::load(t);
    }
    V heat = gather(&LadderFilter::heat);
    const V G = gather(&LadderFilter::stageGain);
    const V H = gather(&LadderFilter::stateGain);
    const V k = gather(&LadderFilter::feedback);
    const V compensation = gather(&LadderFilter::gainCompensation);
    const V heatCoefficient = gather(&LadderFilter::heatCoefficient);
    bool newton[width];
    bool anyNewton = false;
    uint8_t counters[width];
    for (int l = 0; l < width; ++l)
    {
        newton[l] = !(lane[l]->feedback < 0.02f);
        anyNewton = anyNewton || newton[l];
        counters[l] = lane[l]->heatCounter;
    }
    const V newtonMask = L::maskOf(newton);
    bool allNewton = true;
    for (int l = 0; l < width; ++l)
        allNewton = allNewton && newton[l];

    // The stage scaling follows the heat, which moves only on its ticks: worked out again after
    // each tick rather than every sub-sample.
    auto scaling = [&](V& o, V& m, V& A)
    {
        const V m0 = L::add(L::set(1.0f), L::mul(L::mul(L::set(0.05f), thermalV), heat));
        o = L::div(L::set(0.96f), m0);
        m = L::mul(L::set(1.04f), m0);
        A = L::mul(o, m);
    };
    V o, m, A;
    scaling(o, m, A);

    for (int n = 0; n < count; ++n)
    {
        for (int l = 0; l < width; ++l)
            t[l] = in[l][n];
        V x = L::finiteOrZero(L::load(t));
        x = L::add(L::mul(L::set(0.95f), x), L::mul(L::mul(L::set(0.035f), L::abs(x)), x));
        x = L::select(L::lt(x, L::set(-3.0f)), L::set(-1.05f),
                      L::select(L::lt(L::set(3.0f), x), L::set(1.05f), L::mul(L::set(1.05f), L::fastTanh(x))));

        V s[4];
        for (int i = 0; i < 4; ++i)
            s[i] = L::finiteClamped(stageState[i]);

        // Lanes without the Newton step take the plain stage drive; with every lane on it,
        // the plain drive is never read.
        V r = allNewton ? x : L::fastTanh(L::mul(L::set(0.94f), x));
        if (anyNewton)
        {
            const V b1g = L::mul(L::mul(A, L::stageSlope(L::mul(o, stageOutput[0]))), G);
            const V b2g = L::mul(L::mul(A, L::stageSlope(L::mul(o, stageOutput[1]))), G);
            const V b3g = L::mul(L::mul(A, L::stageSlope(L::mul(o, stageOutput[2]))), G);
            const V a4 = L::mul(A, L::stageSlope(L::mul(o, stageOutput[3])));
            const V S = L::add(
                L::mul(L::add(L::mul(L::add(L::mul(L::mul(s[0], H), b1g), L::mul(s[1], H)), b2g), L::mul(s[2], H)),
                       b3g),
                L::mul(s[3], H));
            const V M = L::mul(L::mul(L::mul(b1g, b2g), b3g), L::mul(a4, G));
            V I = L::div(L::sub(x, L::mul(L::mul(k, a4), S)), L::add(L::set(1.0f), L::mul(k, M)));
            I = L::clamp(I, -5.0f, 5.0f);
            const V K = L::fastTanh(L::mul(L::set(0.94f), I));
            const V numerator =
                L::add(L::mul(L::add(L::mul(L::mul(M, K), L::set(1.06f)), L::mul(a4, S)), k), L::sub(I, x));
            V denominator = L::add(
                L::mul(L::mul(L::mul(L::mul(L::sub(L::set(1.0f), L::mul(K, K)), k), M), L::set(0.94f)), L::set(1.06f)),
                L::set(1.0f));
            // std::max(d, 0.01f): d < 0.01 ? 0.01 : d.
            denominator = L::select(L::lt(denominator, L::set(0.01f)), L::set(0.01f), denominator);
            I = L::sub(I, L::div(numerator, denominator));
            r = L::select(newtonMask, L::fastTanh(L::mul(L::set(0.94f), I)), r);
        }
        r = L::mul(r, L::set(1.06f));

        V stageIn = r;
        V driven[3];
        V y3 = r;
        for (int i = 0; i < 4; ++i)
        {
            const V v = L::mul(L::sub(stageIn, s[i]), G);
            const V y = L::add(s[i], v);
            stageState[i] = L::add(y, v);
            stageOutput[i] = L::finiteOrZero(y);
            if (i < 3)
            {
                stageIn = L::mul(m, L::fastTanh(L::mul(o, y)));
                driven[i] = stageIn;
            }
            else
            {
                y3 = y;
            }
        }
        const V in2 = driven[0];
        const V in3 = driven[1];
        const V in4 = driven[2];
        const V y4s = L::mul(m, L::fastTanh(L::mul(o, y3)));
        const V lp4 = L::add(y4s, L::mul(L::set(0.00055f), in3));

        bool heatLanes[width];
        bool anyHeat = false;
        for (int l = 0; l < width; ++l)
        {
            heatLanes[l] = (counters[l]++ & 15u) == 0;
            anyHeat = anyHeat || heatLanes[l];
        }
        if (anyHeat)
        {
            const V energy = L::add(
                L::mul(L::add(L::add(L::add(L::mul(in4, in4), L::mul(in2, in2)), L::mul(in3, in3)), L::mul(lp4, lp4)),
                       L::set(0.25f)),
                L::mul(L::mul(L::mul(k, L::set(0.125f)), lp4), lp4));
            // std::min(energy, 1.5f): 1.5 < energy ? 1.5 : energy.
            const V capped = L::select(L::lt(L::set(1.5f), energy), L::set(1.5f), energy);
            V h = L::add(heat, L::mul(L::mul(L::sub(capped, heat), L::set(16.0f)), heatCoefficient));
            h = L::andMask(L::finite(h), L::andMask(L::ge(L::abs(h), L::set(std::numeric_limits<float>::min())), h));
            heat = L::select(L::maskOf(heatLanes), h, heat);
            scaling(o, m, A);
        }

        V out;
        switch (mode)
        {
        case FilterMode::BandPass:
            out = L::sub(L::add(L::mul(L::set(4.0f), lp4), L::mul(L::set(4.0f), in3)), L::mul(L::set(8.0f), in4));
            break;
        case FilterMode::HighPass:
            out = L::add(L::sub(L::add(L::sub(r, L::mul(L::set(4.0f), in2)), L::mul(L::set(6.0f), in3)),
                                L::mul(L::set(4.0f), in4)),
                         lp4);
            break;
        case FilterMode::LowPass18:
            out = L::mul(in4, compensation);
            break;
        default:
            out = L::mul(lp4, compensation);
            break;
        }
        L::store(L::limitOutput(out), t);
        for (int l = 0; l < lanes; ++l)
            output[l][n] = t[l];
    }

    for (int i = 0; i < 4; ++i)
    {
        L::store(stageState[i], t);
        for (int l = 0; l < lanes; ++l)
            lane[l]->stageState[i] = t[l];
        L::store(stageOutput[i], t);
        for (int l = 0; l < lanes; ++l)
            lane[l]->stageOutput[i] = t[l];
    }
    L::store(heat, t);
    for (int l = 0; l < lanes; ++l)
    {
        lane[l]->heat = t[l];
        lane[l]->heatCounter = counters[l];
    }
}

} // namespace
#endif

bool LadderFilter::processLanes(LadderFilter* const* f, int lanes, const float* const* input, float* const* output,
                                int count, FilterMode mode, float thermal) noexcept
{
#if defined(__SSE2__)
    if (mode == FilterMode::LowPass12 || mode == FilterMode::Notch || lanes < 1 || lanes > maxLanes)
        return false;
    // Two registers (eight lanes) is the widest that the x86-64 registers hold without spilling.
    static_assert(maxLanes == 8);
    if (lanes <= 4)
        runLanes<1>(f, lanes, input, output, count, mode, thermal);
    else
        runLanes<2>(f, lanes, input, output, count, mode, thermal);
    return true;
#else
    (void)f;
    (void)lanes;
    (void)input;
    (void)output;
    (void)count;
    (void)mode;
    (void)thermal;
    return false;
#endif
}

} // namespace VynDSP
