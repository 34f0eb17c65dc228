#pragma once

// The synthesizer's filter as one scalar object: the reference the lane kernels (LadderLanes,
// TwoPoleLanes) are proved against, written plainly over one filter's values.

#include "dsp/voices/filters/LadderKernel.h"
#include "dsp/voices/filters/TwoPoleLanes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

namespace VynTest
{

class ScalarLadder
{
public:
    using FilterMode = VynDSP::FilterMode;
    static constexpr int maxLanes = VynDSP::maxFilterLanes;

    static bool twoPoleMode(FilterMode mode) noexcept
    {
        return VynDSP::kernelOf(mode) == VynDSP::FilterKernel::twoPole;
    }

    // Sets the host rate and the oversampling factor (clamped to 1..4; the filter runs at
    // their product), derives the heat coefficient and clears the filter.
    void setSampleRate(double hostSampleRate, int oversamplingFactor) noexcept
    {
        sampleRate = VynDSP::ladder::usableRate(hostSampleRate);
        oversampling = static_cast<float>(std::clamp(oversamplingFactor, 1, 4));
        heatCoefficient = VynDSP::ladder::heatCoefficientFor(sampleRate, oversampling);
        reset();
    }

    // Clears every state, the heat and the current coefficients.
    void reset() noexcept
    {
        std::fill(std::begin(stageState), std::end(stageState), 0.0f);
        std::fill(std::begin(svfState), std::end(svfState), 0.0f);
        std::fill(std::begin(stageOutput), std::end(stageOutput), 0.0f);
        heat = 0.0f;
        heatCounter = 0;
        lastCutoff = -1.0f;
        lastResonance = -1.0f;
    }

    // resonance 0..1, thermal 0..1 (both clamped). New coefficients take effect at once.
    void prepareCoefficients(float cutoffHz, float resonance, float thermal) noexcept
    {
        using namespace VynDSP::ladder;
        const double rate = usableRate(sampleRate);
        float fc;
        // Nothing moved enough to be heard (a non-finite heat may be cleared either way).
        if (effectiveCutoff(cutoffHz, resonance, usableThermal(thermal), heat, lastCutoff, lastResonance, &rate, fc))
            return;
        lastCutoff = fc;
        lastResonance = resonance;
        CoefficientValues<float> c;
        const double perHz = radiansPerHz(rate, oversampling);
        coefficientsFor(fc, resonance, &perHz, c);
        feedback = c.feedback;
        stageGain = c.stageGain;
        stateGain = c.stateGain;
        gainCompensation = c.gainCompensation;
        svfG = c.svfG;
        svfDamping = c.svfDamping;
        svfNorm = c.svfNorm;
    }

    // count consecutive filtered sub-samples.
    void processSubSamples(const float* input, float* output, int count, FilterMode mode, float thermal) noexcept
    {
        for (int i = 0; i < count; ++i)
            output[i] = step(input[i], mode, thermal);
    }

    double sampleRate = 44100.0; // host rate, not the oversampled one
    float stageState[4] = {};    // ladder integrator states
    float heat = 0.0f;           // thermal state, 0..1.5
    float stageGain = 0.0f;      // G = g / (1 + g)
    float feedback = 0.0f;       // ladder feedback gain k
    uint32_t heatCounter = 0;    // sub-sample counter pacing the heat update, wraps
    float gainCompensation = 1.0f;
    float stateGain = 1.0f; // 1 / (1 + g)
    float heatCoefficient = VynDSP::ladder::heatCoefficientFor(44100.0, 1.0f);
    float oversampling = 1.0f; // sub-sample rate as a multiple of sampleRate
    float stageOutput[4] = {}; // ladder stage outputs of the previous sub-sample
    float svfState[2] = {};    // two-pole integrator states
    float lastCutoff = -1.0f;  // effective cutoff of the current coefficients, -1 when none
    float lastResonance = -1.0f;
    float svfG = 0.0f;       // g
    float svfDamping = 2.0f; // 1 / Q
    float svfNorm = 1.0f;    // 1 / (1 + g / Q + g^2)

private:
    float step(float input, FilterMode mode, float thermal) noexcept
    {
        using namespace VynDSP::ladder;
        thermal = usableThermal(thermal);
        if (twoPoleMode(mode))
            return twoPoleStep(input, VynDSP::modeHas<&VynDSP::FilterModeRow::notch>(mode), svfState[0], svfState[1],
                               svfG, svfDamping, svfNorm, gainCompensation);
        const float x = inputStage(input);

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
            u = newtonDrive(x, s, H, stageOutput[0], stageOutput[1], stageOutput[2], stageOutput[3], forms, o * m, G,
                            k);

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
};

} // namespace VynTest
