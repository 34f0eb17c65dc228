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
