#pragma once

#include <cstdint>

namespace VynDSP
{

// Voice envelope with the feel of an RC-based analog generator: the attack charges toward a
// level above full scale (so it arrives with a steep, slightly convex rise), the decay bends
// faster near the top, and the release aims a little below zero so it ends in finite time.
// Gate mode replaces the ADSR with a fixed 1.5 ms slew between 0 and 1.
//
// The owner writes the settings directly, calls updateCoefficients() whenever the times,
// fastRelease or the rate change, starts the envelope by setting stage to attackStage (or
// sustainStage in gate mode) without touching level, and releases it by setting releaseStage.
class AnalogADSR
{
public:
    static constexpr uint32_t idleStage = 0;
    static constexpr uint32_t attackStage = 1;
    static constexpr uint32_t decayStage = 2;
    static constexpr uint32_t sustainStage = 3;
    static constexpr uint32_t releaseStage = 4;

    double sampleRate = 44100.0;
    float attack = 0.01f;  // seconds
    float decay = 0.3f;    // seconds
    float sustain = 0.7f;  // level 0..1
    float release = 0.4f;  // seconds
    float attackCoefficient = 0.01f;
    float decayCoefficient = 0.01f;
    float releaseCoefficient = 0.01f;
    float gateCoefficient = 0.3f;
    float level = 0.0f; // may overshoot 1 in the attack and dip below 0 late in the release
    bool gateMode = false;
    bool fastRelease = false; // bounds the release to a 3 ms time constant (voice stealing, panic)
    uint32_t stage = idleStage;

    // Sets the rate (44100 when not a positive finite value) and recomputes the coefficients.
    void setSampleRate(double newSampleRate);

    // Recomputes the one-pole coefficients from the times, the rate and fastRelease.
    void updateCoefficients();

    // Back to silence at once: level 0, idle. Settings and coefficients are kept.
    void reset()
    {
        level = 0.0f;
        stage = idleStage;
    }

    // Advances one sample; returns the level clamped to 0..1.
    float getNextSample();

    // One-pole coefficient for a time constant of `seconds` at `rate`: 1 for a zero, negative or
    // non-finite time (an instant step), so a bad setting can never stall or blow up the envelope.
    static float coefficientFor(float seconds, double rate);
};

} // namespace VynDSP
