#include "dsp/effects/master/AnalogConsoleStage.h"

#include "dsp/simd/SimdMath.h"

#include <algorithm>
#include <cmath>

namespace VynDSP
{

namespace
{
// log cosh t, written so that it neither overflows nor loses the small end.
inline double logCosh(double t) noexcept
{
    const double a = std::abs(t);
    const double base = a - 0.6931471805599453;
    return a > 25.0 ? base : base + std::log1p(std::exp(-2.0 * a));
}
} // namespace

void AnalogConsoleStage::prepare(double rate) noexcept
{
    sampleRate = rate > 1000.0 && std::isfinite(rate) ? rate : 44100.0;
    const double f = sampleRate;

    // First-order low shelf, +3.5 dB at DC and unity at Nyquist, turning over around 70 Hz.
    const double g = std::tan(439.823 / f);
    const double k = 1.2232071;
    const double norm = 1.0 + g / k;
    preB0 = static_cast<float>((1.0 + g * k) / norm);
    preB1 = static_cast<float>((g * k - 1.0) / norm);
    preA1 = static_cast<float>((g / k - 1.0) / norm);
    // Its exact inverse: the shelf's zero becomes the pole and the other way round.
    deB0 = 1.0f / preB0;
    deB1 = preA1 / preB0;
    deA1 = preB1 / preB0;

    saturatorSmoothing = static_cast<float>(1.0 - std::exp(-1.0 / (f * 0.000035)));
    envelopeCoefficient = static_cast<float>(1.0 - std::exp(-1.0 / (f * 0.04)));
    mixSmoothing = static_cast<float>(1.0 - std::exp(-1.0 / (f * 0.02)));
    slewLimit = static_cast<float>(0.42 * 44100.0 / f);
    consoleMix = 1.0f;
    reset();
}

void AnalogConsoleStage::reset() noexcept
{
    left = {};
    right = {};
}

float AnalogConsoleStage::processChannel(float x, ChannelState& s) const noexcept
{
    if (!std::isfinite(x))
        return 0.0f;
    // Near silence with the filters settled: start from a clean state instead of decaying
    // through the denormal range.
    if (std::abs(x) < 1e-5f && std::abs(s.preEmphasis) < 1e-5f && std::abs(s.deEmphasis) < 1e-5f)
    {
        s = {};
        return 0.0f;
    }

    const float d = preB0 * x + preB1 * s.previousInput - preA1 * s.preEmphasis;
    s.previousInput = x;
    s.preEmphasis = std::isfinite(d) ? d : 0.0f;
    if (!std::isfinite(d) || std::abs(d) < 1e-12f)
        s.previousInput = s.preEmphasis = 0.0f;

    const float level = std::abs(d);
    s.envelope += (level - s.envelope) * envelopeCoefficient;
    if (s.envelope < 1e-6f)
        s.envelope = 0.0f;

    // Mostly odd-order drive that grows with the envelope.
    const float u = (level * d * (0.022f + 0.016f * std::min(s.envelope, 1.0f)) + d) * 0.94f;
    s.saturation += (simd::preciseTanh(u) - s.saturation) * saturatorSmoothing;
    if (!std::isfinite(s.saturation) || (std::abs(u) < 1e-6f && std::abs(s.saturation) < 1e-5f))
        s.saturation = 0.0f;
    const float v = (0.8f * u + 0.2f * s.saturation) * 1.04f;

    // tanh with first-order antiderivative antialiasing; close inputs fall back to the midpoint.
    const float p = s.previousShaperInput;
    float r;
    if (std::abs(v) < 0.08f || std::abs(v - p) < 0.03f)
    {
        r = simd::preciseTanh(0.5f * (p + v));
        s.previousLogCoshValid = false;
    }
    else
    {
        const double here = logCosh(v);
        const double before = s.previousLogCoshValid ? s.previousLogCosh : logCosh(p);
        r = static_cast<float>((here - before) / (static_cast<double>(v) - static_cast<double>(p)));
        s.previousLogCosh = here;
        s.previousLogCoshValid = true;
    }
    s.previousShaperInput = v;

    const float y = deB0 * r + deB1 * s.previousShaperOutput - deA1 * s.deEmphasis;
    s.previousShaperOutput = r;
    s.deEmphasis = std::isfinite(y) ? y : 0.0f;
    if (!std::isfinite(y) || std::abs(y) < 1e-12f)
        s.previousShaperOutput = s.deEmphasis = 0.0f;

    const float out = s.previousOutput + std::clamp(s.deEmphasis - s.previousOutput, -slewLimit, slewLimit);
    s.previousOutput = out;
    return out;
}

} // namespace VynDSP
