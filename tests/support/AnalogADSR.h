#pragma once

#include "dsp/voices/mod/AdsrLanes.h"
#include "dsp/voices/mod/AdsrShape.h"

#include <cstdint>

namespace VynDSP
{

// One voice envelope as an object of its own (adsrShape gives its shape and its step): the
// scalar reference the envelopes kept in lanes (AdsrLanes, EnvelopeLanes) are proved against.
//
// The owner writes the settings directly, calls updateCoefficients() whenever the times,
// fastRelease or the rate change, starts the envelope by setting stage to attackStage (or
// sustainStage in gate mode) without touching level, and releases it by setting releaseStage.
class AnalogADSR
{
public:
    static constexpr uint32_t idleStage = adsrShape::idleStage;
    static constexpr uint32_t attackStage = adsrShape::attackStage;
    static constexpr uint32_t decayStage = adsrShape::decayStage;
    static constexpr uint32_t sustainStage = adsrShape::sustainStage;
    static constexpr uint32_t releaseStage = adsrShape::releaseStage;

    double sampleRate = adsrShape::Unset::rate;
    float attack = adsrShape::Unset::attack;   // seconds
    float decay = adsrShape::Unset::decay;     // seconds
    float sustain = adsrShape::Unset::sustain; // level 0..1
    float release = adsrShape::Unset::release; // seconds
    float attackCoefficient = adsrShape::Unset::coefficient;
    float decayCoefficient = adsrShape::Unset::coefficient;
    float releaseCoefficient = adsrShape::Unset::coefficient;
    float gateCoefficient = adsrShape::Unset::gateCoefficient;
    float level = 0.0f; // may overshoot 1 in the attack and dip below 0 late in the release
    bool gateMode = false;
    bool fastRelease = false; // bounds the release to a 3 ms time constant (voice stealing, panic)
    uint32_t stage = idleStage;

    // Sets the rate (44100 when not a positive finite value) and recomputes the coefficients.
    void setSampleRate(double newSampleRate)
    {
        sampleRate = adsrShape::usableRate(newSampleRate);
        updateCoefficients();
    }

    // Recomputes the one-pole coefficients from the times, the rate and fastRelease.
    void updateCoefficients()
    {
        const adsrShape::Coefficients c = adsrShape::coefficientsFor(attack, decay, release, fastRelease, sampleRate);
        attackCoefficient = c.attack;
        decayCoefficient = c.decay;
        releaseCoefficient = c.release;
        gateCoefficient = c.gate;
    }

    // Back to silence at once: level 0, idle. Settings and coefficients are kept.
    void reset()
    {
        level = 0.0f;
        stage = idleStage;
    }

    // Advances one sample; returns the level clamped to 0..1.
    float getNextSample();

    // Whether getNextSample would leave the level and stage exactly as they are (a settled
    // sustain or gate, or idle); `output` is then the sample it would return, every time.
    bool atRest(float& output) const noexcept;
};

inline bool AnalogADSR::atRest(float& output) const noexcept
{
    output = adsrShape::output(level);
    return adsrShape::atRest(level, stage, gateMode, sustain, gateCoefficient);
}

// One step of lane v of `lanes` alone, through adsrShape::step on its values; returns its output.
template <int N> float stepLaneAlone(AdsrLanes<N>& lanes, int v) noexcept
{
    auto s = static_cast<uint32_t>(lanes.stage[v]);
    const float out =
        adsrShape::step(lanes.level[v], s, false, lanes.attack[v], lanes.decay[v], lanes.sustain[v],
                        lanes.attackCoefficient[v], lanes.decayCoefficient[v], lanes.releaseCoefficient[v], 0.0f);
    lanes.stage[v] = static_cast<int32_t>(s);
    return out;
}

inline float AnalogADSR::getNextSample()
{
    return adsrShape::step(level, stage, gateMode, attack, decay, sustain, attackCoefficient, decayCoefficient,
                           releaseCoefficient, gateCoefficient);
}

} // namespace VynDSP
