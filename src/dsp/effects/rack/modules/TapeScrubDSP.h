#pragma once

#include "dsp/core/DspMath.h"
#include "dsp/effects/rack/FXModule.h"
#include "dsp/effects/rack/modules/GranularCore.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace VynDSP
{

// A read head that moves back and forth inside a splice of driven input. With SCRUB centred
// the head stands one splice behind the write head and the module is a plain driven delay;
// either side it scrubs backwards or forwards, wobbled by two flutter sines.
class TapeScrubDSP
{
public:
    static constexpr FXModuleInfo info {FX_SCRUB,
                                        "scrub",
                                        "TAPE SCRUB",
                                        "TAPE SCRUB",
                                        "SPLICE REEL SCRUB",
                                        {"SCRUB", "SPLICE", "FLUTTER", "DRIVE", "MIX"},
                                        granular::minimumMix,
                                        FXMeter::None,
                                        true,
                                        {"TAPE SCRUB", "SPLICE REEL SCRUB", 240.0f, FXFamily::Granular, 5, "Tape Scrub",
                                         "Tape Scrub (Splice Reel Scrub)"}};

    void prepare(double rate)
    {
        ring.prepare(rate, 2.5);
        flutterStep1 = static_cast<float>(2.0 * 3.14159265358979323846 * 0.7 / ring.sampleRate);
        flutterStep2 = static_cast<float>(2.0 * 3.14159265358979323846 * 8.5 / ring.sampleRate);
        reset();
    }

    void reset() noexcept
    {
        ring.clear();
        scrubOffset = 0.0f;
        flutterPhase1 = flutterPhase2 = 0.0f;
    }

    std::size_t tailSamples() const noexcept { return static_cast<std::size_t>(ring.length()); }

    void process(float& l, float& r, float p1, float p2, float p3, float p4, float p5) noexcept
    {
        const float mix = granular::mixOf(p5);
        if (ring.empty() || mix < granular::minimumMix)
            return;
        const float drive = 1.0f + 0.35f * p4;
        const std::uint64_t written = ring.push(fastTanh(l * drive), fastTanh(r * drive));

        float u = 0.16f * (p1 - 5.0f);
        if (p1 < 4.5f)
            u = -2.0f * (1.0f - p1 / 4.5f);
        else if (p1 > 5.5f)
            u = 2.0f * (p1 - 5.5f) / 4.5f;

        // 200 pi is a whole number of turns, so stepping back by it leaves the sines unchanged.
        constexpr float wrap = 628.318530718f;
        flutterPhase1 += flutterStep1;
        if (flutterPhase1 >= wrap)
            flutterPhase1 -= wrap;
        flutterPhase2 += flutterStep2;
        if (flutterPhase2 >= wrap)
            flutterPhase2 -= wrap;

        const float splice = (50.0f + 115.0f * p2) * static_cast<float>(ring.sampleRate) / 1000.0f;
        const float fl = 0.008f * p3;
        scrubOffset += u;
        if (u != 0.0f)
            scrubOffset += fl * std::sin(flutterPhase1) + 0.45f * fl * std::sin(flutterPhase2);
        // A shortened splice can leave the head more than one splice out; fold it back in one step.
        if (scrubOffset > splice)
            scrubOffset = splice > 0.0f ? std::fmod(scrubOffset, splice) : 0.0f;
        if (scrubOffset < 0.0f)
            scrubOffset = splice > 0.0f ? splice + std::fmod(scrubOffset, splice) : 0.0f;
        if (!std::isfinite(scrubOffset))
            scrubOffset = 0.0f;

        float vl = 0.0f, vr = 0.0f;
        ring.read(static_cast<float>(written) - splice + scrubOffset, vl, vr);
        const float wetL = fastTanh(vl + 0.12f * vl * vl);
        const float wetR = fastTanh(vr + 0.12f * vr * vr);
        l = l * (1.0f - mix) + wetL * mix;
        r = r * (1.0f - mix) + wetR * mix;
    }

    granular::StereoRing ring;
    float scrubOffset = 0.0f;
    float flutterPhase1 = 0.0f;
    float flutterPhase2 = 0.0f;

private:
    float flutterStep1 = 0.0f;
    float flutterStep2 = 0.0f;
};

} // namespace VynDSP
