#include "dsp/voices/osc/Wavefolder.h"

#include <algorithm>
#include <cmath>

namespace VynDSP
{

namespace
{

constexpr int kLastPoint = Wavefolder::pointsPerCurve - 1; // 4096
constexpr int kCentrePoint = kLastPoint / 2;               // input 0

// Antiderivative of the linear interpolation of one curve. Beyond the covered range the
// curve is held at its end value, so the antiderivative continues as a straight line.
inline double integralAt(const float* t, const double* F, double x, double step, double inverseStep) noexcept
{
    if (x <= -2.5)
        return F[0] + (x + 2.5) * static_cast<double>(t[0]);
    if (x >= 2.5)
        return F[kLastPoint] + (x - 2.5) * static_cast<double>(t[kLastPoint]);
    const double s = (x + 2.5) * inverseStep;
    const int n = std::min(static_cast<int>(s), kLastPoint - 1);
    const double f = s - n;
    const double t0 = t[n];
    const double t1 = t[n + 1];
    return F[n] + step * (t0 * f + (t1 - t0) * 0.5 * f * f);
}

inline float curveAt(const float* t, float m, float inverseStep) noexcept
{
    if (m <= -2.5f)
        return t[0];
    if (m >= 2.5f)
        return t[kLastPoint];
    const float s = (m + 2.5f) * inverseStep;
    const int n = std::min(static_cast<int>(s), kLastPoint - 1);
    const float f = s - static_cast<float>(n);
    return t[n] + (t[n + 1] - t[n]) * f;
}

} // namespace

Wavefolder::Tables::Tables()
    : curves(static_cast<size_t>(numCurves * pointsPerCurve)),
      integrals(static_cast<size_t>(numCurves * pointsPerCurve))
{
    const double halfStep = static_cast<double>(step) * 0.5;

    for (int i = 0; i < numCurves; ++i)
    {
        // Difference of two tanh slopes folds the input back around zero; higher curves
        // stretch the input by up to 5.5x and add a sine term, so the blend of neighbouring
        // curves sweeps smoothly from a soft fold to a steep, saturated one.
        const float a = static_cast<float>(i) / 20.0f;
        float* t = curves.data() + i * pointsPerCurve;
        double* F = integrals.data() + i * pointsPerCurve;

        for (int j = 0; j < pointsPerCurve; ++j)
        {
            const float b = (static_cast<float>(j) * step - 2.5f) * (4.5f * a + 1.0f);
            const float c = 1.6f * std::tanh(0.75f * b) - std::tanh(1.5f * b);
            const float folded = 0.85f * a * std::sin((1.4f * a + 1.1f) * c) + c * (1.0f - 0.45f * a);
            t[j] = 1.02f * std::tanh(1.08f * folded / (0.35f * a + 1.0f));
        }

        // Trapezoidal antiderivative outward from input 0, so both halves carry the same
        // rounding and the odd curves stay symmetric.
        F[kCentrePoint] = 0.0;
        for (int j = kCentrePoint + 1; j < pointsPerCurve; ++j)
            F[j] = F[j - 1] + (static_cast<double>(t[j - 1]) + static_cast<double>(t[j])) * halfStep;
        for (int j = kCentrePoint - 1; j >= 0; --j)
            F[j] = F[j + 1] - (static_cast<double>(t[j]) + static_cast<double>(t[j + 1])) * halfStep;
    }
}

const Wavefolder::Tables& Wavefolder::tables()
{
    static const Tables instance;
    return instance;
}

float Wavefolder::process(float input, float amount, WarpMode mode) noexcept
{
    // A non-finite sample would poison the segment average of the next call too.
    if (!std::isfinite(input))
        input = 0.0f;

    if (!(amount >= 0.01f)) // also catches NaN
    {
        lastInput = input;
        return input;
    }

    const float h = std::min(amount / 10.0f, 1.0f);

    if (mode == WarpMode::Asymmetric)
    {
        lastInput = input;
        // The squared term bends the two half-waves differently, adding even harmonics.
        return std::tanh((0.5f * h + 1.0f) * ((input * input - 1.0f) * 0.65f * h + input)) / (0.25f * h + 1.0f);
    }

    if (mode == WarpMode::PhaseDistortion)
    {
        lastInput = input;
        const float l = std::clamp(0.5f * input + 0.5f, 0.0f, 1.0f);
        const float p = 3.2f * h + 1.0f;
        // Power-law phase bend, symmetric about the centre so the result stays odd.
        const float b = l < 0.5f ? 0.5f * std::pow(2.0f * l, p) : 1.0f - 0.5f * std::pow(2.0f - 2.0f * l, p);
        const float bent = static_cast<float>(std::sin(2.0 * 3.14159265358979323846 * static_cast<double>(b)));
        return std::tanh((bent * 0.95f * h + input * (1.0f - 0.45f * h)) * (0.45f * h + 1.0f));
    }

    const Tables& tab = tables();
    const float x1 = input;
    const float x0 = lastInput;
    lastInput = input;

    const float position = 20.0f * h;
    const int r = std::min(static_cast<int>(position), numCurves - 2);
    const float w = position - static_cast<float>(r);

    const float* tA = tab.curves.data() + r * pointsPerCurve;
    const float* tB = tA + pointsPerCurve;

    const double dx = static_cast<double>(x1) - static_cast<double>(x0);
    if (std::abs(dx) > 0.00001)
    {
        const double* FA = tab.integrals.data() + r * pointsPerCurve;
        const double* FB = FA + pointsPerCurve;
        const double step = tab.step;
        const double inverseStep = tab.inverseStep;
        const double wd = w;
        auto phi = [&](double x) {
            return (1.0 - wd) * integralAt(tA, FA, x, step, inverseStep) +
                   wd * integralAt(tB, FB, x, step, inverseStep);
        };
        return static_cast<float>((phi(x1) - phi(x0)) / dx);
    }

    // Too small a step to divide by: the segment average is the curve at its midpoint.
    const float mid = (x0 + x1) * 0.5f;
    return (1.0f - w) * curveAt(tA, mid, tab.inverseStep) + w * curveAt(tB, mid, tab.inverseStep);
}

} // namespace VynDSP
