#pragma once

#include "dsp/core/DspMath.h"
#include "dsp/effects/rack/FXModule.h"

#include <algorithm>
#include <cmath>

namespace VynDSP
{

// Feedback wavefolder: the driven input (plus some of the folder's last output) is offset by
// SYMMETRY and folded up to four and a half times, each fold a 1.35x gain reflected back into
// +-1; the fractional fold crossfades, so FOLD moves smoothly. A DC blocker takes out the offset
// that an asymmetric fold leaves.
//
// With enough DRIVE, FOLD and FEEDBK the loop through the folder is unstable around zero and
// keeps itself going without any input, up to a few decibels under full scale. So while both
// inputs are silent the feedback fades out over 50 ms (and back in as sound returns): a note's
// tail ends instead of droning on, and while sound plays the feedback is untouched.
class InstruoAthruDSP
{
public:
    static constexpr FXModuleInfo info {FX_ATHRU,
                                        "athru",
                                        "INSTRUO ATHRU",
                                        "INSTRUO ATHRU",
                                        "ANALOG WAVEFOLDER",
                                        {"DRIVE", "FOLD", "SYMMETRY", "FEEDBK", "MIX"},
                                        0.0f,
                                        FXMeter::None,
                                        true,
                                        {"INSTRUO ATHRU", "ANALOG WAVEFOLDER", 230.0f, FXFamily::Dynamics, 8,
                                         "Instruo Athru", "Instruo Athru (West Coast Wavefolder)"}};

    void prepare(double rate) noexcept
    {
        sampleRate = rate > 1000.0 && std::isfinite(rate) ? rate : 44100.0;
        feedbackFadeStep = static_cast<float>(1.0 / (0.05 * sampleRate));
        reset();
    }

    void reset() noexcept
    {
        lastL = lastR = 0.0f;
        outL = outR = 0.0f;
        previousL = previousR = 0.0f;
        feedbackShare = 1.0f;
    }

    void process(float& l, float& r, float p1, float p2, float p3, float p4, float p5) noexcept
    {
        // Silence in and the feedback settled: stay exactly silent.
        if (std::abs(l) < 1e-7f && std::abs(r) < 1e-7f && std::abs(lastL) < 1e-6f && std::abs(lastR) < 1e-6f)
        {
            reset();
            l = r = 0.0f;
            return;
        }
        updateSettings(p1, p2, p3, p4);

        const bool silentInput = std::abs(l) < 1e-7f && std::abs(r) < 1e-7f;
        feedbackShare = silentInput ? std::max(0.0f, feedbackShare - feedbackFadeStep)
                                    : std::min(1.0f, feedbackShare + feedbackFadeStep);

        const float mix = std::clamp(p5 / 10.0f, 0.0f, 1.0f);
        const float wetL = fold(l, lastL, outL, previousL);
        const float wetR = fold(r, lastR, outR, previousR);
        l = l * (1.0f - mix) + wetL * mix;
        r = r * (1.0f - mix) + wetR * mix;
    }

    double sampleRate = 44100.0;
    float lastL = 0.0f; // folder outputs of the previous sample, fed back
    float lastR = 0.0f;
    float outL = 0.0f; // DC-blocked outputs
    float outR = 0.0f;
    float previousL = 0.0f; // DC blocker inputs of the previous sample
    float previousR = 0.0f;
    float feedbackShare = 1.0f; // 1 while sound plays, fading to 0 through silence

private:
    // One fold: 1.35x gain reflected back into +-1. Seven reflections reach past the most the
    // knobs can drive into a fold; anything beyond (or not a number) is held at the rails.
    static float foldOnce(float b) noexcept
    {
        b *= 1.35f;
        for (int i = 0; i < 7 && (b > 1.0f || b < -1.0f); ++i)
            b = b > 1.0f ? 2.0f - b : -2.0f - b;
        return std::clamp(b, -1.0f, 1.0f);
    }

    float fold(float x, float& last, float& out, float& previous) const noexcept
    {
        float b = (x + feedback * feedbackShare * last) * drive + symmetry;
        for (int i = 0; i < wholeFolds; ++i)
            b = foldOnce(b);
        if (partFold > 0.001f)
            b = (1.0f - partFold) * b + partFold * foldOnce(b);
        last = fastTanh(0.85f * b);
        out = 0.995f * out + (last - previous);
        previous = last;
        return out;
    }

    void updateSettings(float p1, float p2, float p3, float p4) noexcept
    {
        if (p1 == knobs[0] && p2 == knobs[1] && p3 == knobs[2] && p4 == knobs[3])
            return;
        knobs[0] = p1;
        knobs[1] = p2;
        knobs[2] = p3;
        knobs[3] = p4;
        drive = 1.0f + 1.1f * p1;
        const float folds = 0.45f * std::clamp(p2, 0.0f, 10.0f); // keeps the fold count small and the cast defined
        wholeFolds = static_cast<int>(folds);
        partFold = folds - static_cast<float>(wholeFolds);
        symmetry = 1.8f * (p3 / 10.0f - 0.5f);
        feedback = 0.042f * p4;
    }

    float knobs[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    float drive = 1.0f;
    int wholeFolds = 0;
    float partFold = 0.0f;
    float symmetry = 0.0f;
    float feedback = 0.0f;
    float feedbackFadeStep = 1.0f / 2205.0f; // 50 ms at 44.1 kHz
};

} // namespace VynDSP
