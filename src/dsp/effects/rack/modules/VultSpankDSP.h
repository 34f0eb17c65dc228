#pragma once

#include "dsp/core/DspMath.h"
#include "dsp/effects/rack/FXModule.h"

#include <algorithm>
#include <cmath>

namespace VynDSP
{

// Transient shaper: a fast and a slow envelope follower per channel. Where the fast one runs
// ahead of the slow one a note is starting, and ATTACK raises or lowers that part; SUSTAIN
// scales with the slow envelope, the body of the note. PUNCH shortens all four times together.
// At ATTACK and SUSTAIN 5 both gains are exactly 1; CLIP adds a tanh stage after.
class VultSpankDSP
{
public:
    static constexpr FXModuleInfo info {FX_SPANK,
                                        "spank",
                                        "VULT SPANK",
                                        "VULT SPANK",
                                        "TRANSIENT SHAPER",
                                        {"ATTACK", "SUSTAIN", "PUNCH", "CLIP", "MIX"},
                                        0.0f,
                                        FXMeter::None,
                                        true,
                                        {"VULT SPANK", "TRANSIENT SHAPER", 220.0f, FXFamily::Dynamics, 9, "Vult Spank",
                                         "Vult Spank (Transient Shaper & Punch)"}};

    void prepare(double rate) noexcept
    {
        sampleRate = rate > 1000.0 && std::isfinite(rate) ? rate : 44100.0;
        knobs[2] = -1.0f; // the envelope coefficients depend on the rate
        reset();
    }

    void reset() noexcept
    {
        fastL = fastR = 0.0f;
        slowL = slowR = 0.0f;
    }

    void process(float& l, float& r, float p1, float p2, float p3, float p4, float p5) noexcept
    {
        updateSettings(p1, p2, p3, p4);
        const float mix = std::clamp(p5 / 10.0f, 0.0f, 1.0f);
        const float wetL = shape(l, fastL, slowL);
        const float wetR = shape(r, fastR, slowR);
        l = l * (1.0f - mix) + wetL * mix;
        r = r * (1.0f - mix) + wetR * mix;
    }

    double sampleRate = 44100.0;
    float fastL = 0.0f; // fast envelopes
    float fastR = 0.0f;
    float slowL = 0.0f; // slow envelopes
    float slowR = 0.0f;

private:
    static void follow(float& envelope, float level, float attack, float release) noexcept
    {
        envelope += (level > envelope ? attack : release) * (level - envelope);
    }

    float shape(float x, float& fast, float& slow) const noexcept
    {
        const float level = std::abs(x);
        follow(fast, level, fastAttack, fastRelease);
        follow(slow, level, slowAttack, slowRelease);
        const float attackGain = std::max(0.05f, 1.0f + attackAmount * 2.8f * std::max(0.0f, fast - slow));
        const float sustainGain = std::max(0.05f, 1.0f + sustainAmount * 1.6f * slow);
        float y = x * attackGain * sustainGain;
        if (clipOn)
            y = fastTanh(clipDrive * y) * clipScale;
        return y;
    }

    static float coefficient(float seconds, double rate) noexcept
    {
        return static_cast<float>(1.0 - std::exp(-1.0 / (static_cast<double>(seconds) * rate)));
    }

    void updateSettings(float p1, float p2, float p3, float p4) noexcept
    {
        if (p1 != knobs[0])
        {
            knobs[0] = p1;
            attackAmount = 2.0f * (p1 / 10.0f - 0.5f);
        }
        if (p2 != knobs[1])
        {
            knobs[1] = p2;
            sustainAmount = 2.0f * (p2 / 10.0f - 0.5f);
        }
        if (p3 != knobs[2])
        {
            knobs[2] = p3;
            const float punch = 0.5f + 0.15f * std::clamp(p3, 0.0f, 10.0f); // keeps the times positive
            fastAttack = coefficient(0.0018f / punch, sampleRate);
            slowAttack = coefficient(0.025f / punch, sampleRate);
            fastRelease = coefficient(0.015f / punch, sampleRate);
            slowRelease = coefficient(0.12f / punch, sampleRate);
        }
        if (p4 != knobs[3])
        {
            knobs[3] = p4;
            const float d = p4 / 10.0f;
            clipOn = d > 0.05f;
            clipDrive = 2.5f * d + 1.0f;
            clipScale = 1.0f / (0.5f * d + 1.0f);
        }
    }

    float knobs[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    float attackAmount = 0.0f;
    float sustainAmount = 0.0f;
    float fastAttack = 1.0f;
    float slowAttack = 1.0f;
    float fastRelease = 1.0f;
    float slowRelease = 1.0f;
    bool clipOn = false;
    float clipDrive = 1.0f;
    float clipScale = 1.0f;
};

} // namespace VynDSP
