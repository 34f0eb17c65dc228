#pragma once

#include "dsp/effects/rack/FXModule.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace VynDSP
{

// Glue compressor in double precision. Each channel's driven signal is split at zero into a
// positive and a negative half; each half has a control gain that slowly settles to the inverse
// square of that half's mean power, so loud passages are pulled down and quiet ones return to
// unity. Two sets of controls take turns sample by sample, each updated at half the rate, which
// smooths the gain; the update speed falls as the output rises, so the compressor lets go
// gently. An optional high-pass in the side chain keeps the bass from pumping it.
class ButterCompDSP
{
public:
    static constexpr FXModuleInfo info {FX_BUTTERCOMP,
                                        "buttercomp",
                                        "BUTTERCOMP",
                                        "BUTTERCOMP",
                                        "CASCADE BI-QUAD GLUE",
                                        {"COMP", "SPEED", "SC HPF", "OUTPUT", "MIX"},
                                        0.001f,
                                        FXMeter::GainReduction,
                                        true,
                                        {"BUTTERCOMP", "CASCADE BI-QUAD GLUE", 220.0f, FXFamily::Dynamics, 4,
                                         "Airwindows ButterComp", "Airwindows ButterComp (Cascade Bi-Quad Glue)"}};

    struct Channel
    {
        double positiveA = 1.0, negativeA = 1.0; // control set A
        double positiveB = 1.0, negativeB = 1.0; // control set B
        double positiveTarget = 1.0, negativeTarget = 1.0;
        double lastOutput = 0.0;
    };

    void prepare(double rate) noexcept
    {
        sampleRate = rate > 0.0 && std::isfinite(rate) ? rate : 44100.0;
        knobs[0] = knobs[1] = knobs[2] = -1.0f; // the update speed and the high-pass depend on the rate
        reset();
    }

    void reset() noexcept
    {
        left = Channel {};
        right = Channel {};
        sideHighPassL = sideHighPassR = 0.0f;
        sidePreviousL = sidePreviousR = 0.0f;
        useSetA = false;
        setReadout(0.0f);
    }

    void process(float& l, float& r, float p1, float p2, float p3, float p4, float p5) noexcept
    {
        const double mix = std::min(static_cast<double>(p5) / 10.0, 1.0);
        if (mix < static_cast<double>(info.bypassBelowMix))
        {
            setReadout(0.0f);
            return;
        }
        updateSettings(p1, p2, p3, p4);

        float sideL = l;
        float sideR = r;
        if (sideChainFiltered)
        {
            sideL = highPass(l, sideHighPassL, sidePreviousL);
            sideR = highPass(r, sideHighPassR, sidePreviousR);
        }

        double multL = 0.0;
        double multR = 0.0;
        const double wetL = compress(left, static_cast<double>(sideL), static_cast<double>(l), multL);
        const double wetR = compress(right, static_cast<double>(sideR), static_cast<double>(r), multR);
        useSetA = !useSetA;

        l = static_cast<float>(static_cast<double>(l) * (1.0 - mix) + wetL * mix);
        r = static_cast<float>(static_cast<double>(r) * (1.0 - mix) + wetR * mix);

        const double a = 0.5 * (multL + multR);
        setReadout(a > 1e-4
                       ? static_cast<float>(std::max(0.0, -20.0 * std::log10(std::clamp(a / normaliser, 0.005, 1.0))))
                       : 0.0f);
    }

    float meterReading() const noexcept { return gainReductionDisplay.load(std::memory_order_relaxed); }

    double sampleRate = 44100.0;
    Channel left;
    Channel right;
    float sideHighPassL = 0.0f; // side-chain high-pass outputs
    float sideHighPassR = 0.0f;
    float sidePreviousL = 0.0f; // side-chain inputs of the previous sample
    float sidePreviousR = 0.0f;
    bool useSetA = false; // which control set runs this sample
    std::atomic<float> gainReductionDisplay {0.0f};

private:
    // Smallest mean power a half's control is steered by. The input can sit on one side of zero
    // for seconds (a DC offset, a held negative level), which starves the other half's power
    // toward 0; steering by 1/power^2 from there would wind its control up by orders of magnitude
    // in one sample and blast the first sample back on that side. The floor keeps the
    // control's rise to a few decibels, far below any mean power music gives the halves.
    static constexpr double minimumPower = 0.1;

    float highPass(float x, float& state, float& previous) const noexcept
    {
        state = highPassCoefficient * (state + x - previous);
        previous = x;
        return state;
    }

    double compress(Channel& c, double side, double x, double& mult) const noexcept
    {
        double& positive = useSetA ? c.positiveA : c.positiveB;
        double& negative = useSetA ? c.negativeA : c.negativeB;

        const double div = speed / (1.0 + std::abs(c.lastOutput));
        const double d = side * inputGain;
        const double pos = std::max(0.0, 1.0 + d);
        const double neg = std::max(0.0, 1.0 - d);
        c.positiveTarget = (1.0 - div) * c.positiveTarget + div * pos * pos;
        c.negativeTarget = (1.0 - div) * c.negativeTarget + div * neg * neg;
        if (d > 0.0)
        {
            const double p = std::max(minimumPower, c.positiveTarget);
            positive = (1.0 - div) * positive + div / (p * p);
        }
        else
        {
            const double n = std::max(minimumPower, c.negativeTarget);
            negative = (1.0 - div) * negative + div / (n * n);
        }
        mult = std::min(0.5 * pos, 1.0) * positive + std::min(0.5 * neg, 1.0) * negative;
        const double wet = x * inputGain * mult / normaliser * outputGain;
        c.lastOutput = wet;
        return wet;
    }

    void setReadout(float db) noexcept { gainReductionDisplay.store(db, std::memory_order_relaxed); }

    void updateSettings(float p1, float p2, float p3, float p4) noexcept
    {
        if (p1 != knobs[0] || p2 != knobs[1])
        {
            knobs[0] = p1;
            knobs[1] = p2;
            const double comp = std::clamp(static_cast<double>(p1) / 10.0, 0.0, 1.0);
            const double s = std::clamp(static_cast<double>(p2) / 10.0, 0.0, 1.0);
            inputGain = std::pow(10.0, 14.0 * comp / 20.0);
            normaliser = 1.0 + (inputGain - 1.0) / 1.5;
            // Per-sample update fraction, scaled so the times in seconds do not depend on the rate.
            speed = 0.012 * comp / (60.0 + 200.0 * (1.0 - s)) / (sampleRate / 44100.0);
        }
        if (p3 != knobs[2])
        {
            knobs[2] = p3;
            sideChainFiltered = p3 > 0.1f;
            const double cutoff = 20.0 + 28.0 * static_cast<double>(p3);
            highPassCoefficient = static_cast<float>(1.0 / (1.0 + 2.0 * 3.14159265358979323846 * cutoff / sampleRate));
        }
        if (p4 != knobs[3])
        {
            knobs[3] = p4;
            outputGain = std::pow(10.0, 1.6 * (static_cast<double>(p4) - 5.0) / 20.0);
        }
    }

    float knobs[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    double inputGain = 1.0;
    double normaliser = 1.0;
    double speed = 0.0; // F / w
    double outputGain = 1.0;
    bool sideChainFiltered = false;
    float highPassCoefficient = 1.0f;
};

} // namespace VynDSP
