#pragma once

namespace VynDSP
{

// Rational tanh, clipped to +-1 beyond |x| = 3 where the rational form would overshoot.
// Cheap, smooth and odd; shared by the oscillator saturator, the ladder filter and the
// rack's soft clip.
inline float fastTanh(float x) noexcept
{
    if (x < -3.0f)
        return -1.0f;
    if (x > 3.0f)
        return 1.0f;
    const float x2 = x * x;
    return x * (x2 + 27.0f) / (9.0f * x2 + 27.0f);
}

// 4-point cubic Hermite interpolation between x0 and x1 at fraction t (0..1), using the
// neighbours xm1 and x2 for the slopes.
inline float hermite4(float t, float xm1, float x0, float x1, float x2) noexcept
{
    const float c0 = x0;
    const float c1 = 0.5f * (x1 - xm1);
    const float c2 = xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2;
    const float c3 = 0.5f * (x2 - xm1) + 1.5f * (x0 - x1);
    return ((c3 * t + c2) * t + c1) * t + c0;
}

} // namespace VynDSP
