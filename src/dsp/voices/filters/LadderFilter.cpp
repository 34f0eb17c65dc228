#include "dsp/voices/filters/LadderFilter.h"

#include "dsp/voices/filters/LadderKernel.h"

#include "dsp/core/DspMath.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace VynDSP
{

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
    computeCoefficients({sampleRate, oversampling, heat, lastCutoff, lastResonance, feedback, svfDamping, svfG, svfNorm,
                         stageGain, stateGain, gainCompensation},
                        cutoffHz, resonance, thermal);
}

bool LadderFilter::computeCoefficients(const CoefficientFields& f, float cutoffHz, float resonance,
                                       float thermal) noexcept
{
    using namespace ladder;
    const double rate = usableRate(f.sampleRate);
    float fc;
    if (effectiveCutoff(cutoffHz, resonance, usableThermal(thermal), f.heat, f.lastCutoff, f.lastResonance, &rate, fc))
        return false;
    f.lastCutoff = fc;
    f.lastResonance = resonance;
    CoefficientValues<float> c;
    const double perHz = radiansPerHz(rate, f.oversampling);
    coefficientsFor(fc, resonance, &perHz, c);
    f.feedback = c.feedback;
    f.svfDamping = c.svfDamping;
    f.svfG = c.svfG;
    f.svfNorm = c.svfNorm;
    f.stageGain = c.stageGain;
    f.stateGain = c.stateGain;
    f.gainCompensation = c.gainCompensation;
    return true;
}

LADDER_INLINE float LadderFilter::step(float input, FilterMode mode, float thermal) noexcept
{
    using namespace ladder;
    thermal = thermal > 0.0f ? std::min(thermal, 1.0f) : 0.0f;
    const float x = inputStage(input);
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
    const float G = stageGain;
    const float H = stateGain;
    const float k = feedback;
    float s[4];
    for (int i = 0; i < 4; ++i)
        s[i] = stateIn(stageState[i]);
    float o, m;
    scaling(heat, thermal, o, m);
    const StageForms<float> forms = stageForms(o, m, G);

    float u;
    if (k < 0.02f)
        u = 0.94f * x;
    else
        u = newtonDrive(x, s, H, stageOutput[0], stageOutput[1], stageOutput[2], stageOutput[3], forms, o * m, G, k);

    // Heat is paced every 16 sub-samples with 16 times the per-sample coefficient.
    const bool tick = (heatCounter++ & 15u) == 0;
    StageSignals<float> sig {};
    runStages(u, s, H, forms, G, tick || readsEveryStage(mode), stageState, sig);
    for (int i = 0; i < 4; ++i)
        stageOutput[i] = finiteOrZero(sig.y[i]);
    if (tick)
        heat = nextHeat(heat, sig.in2, sig.in3, sig.in4, sig.lp4, k, heatCoefficient);

    return limitOutput(modeOutput(mode, sig.r, sig.in2, sig.in3, sig.in4, sig.lp4, gainCompensation));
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

} // namespace VynDSP
