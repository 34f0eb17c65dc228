/*
 * Runs stereo audio one sample at a time through two circular delay lines that share one write
 * position. prepare allocates the lines and must come before process, which leaves its input
 * untouched until then. Each call refreshes the delays if a knob moved, reads both lines, filters
 * what it read and writes the input plus that feedback back into the lines. The output mixes the
 * dry input with the delayed sample, so the current input reaches the wet side one comb period
 * later.
 */
#pragma once

#include "dsp/core/DspMath.h"
#include "dsp/effects/rack/FXModule.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace VynDSP
{

// Two tuned feedback combs, one per channel, with a low-pass and a saturator in the loop; SPREAD
// detunes the channels apart. It keeps recording while MIX is 0, so raising MIX plays what it
// has heard.
class VultRescombDSP
{
public:
    static constexpr FXModuleInfo info {FX_RESCOMB,
                                        "rescomb",
                                        "VULT RESCOMB",
                                        "VULT RESCOMB",
                                        "RESONANT COMB",
                                        {"PITCH", "RESO", "DAMPING", "SPREAD", "MIX"},
                                        0.0f,
                                        FXMeter::None,
                                        true,
                                        {"VULT RESCOMB", "RESONANT COMB", 235.0f, FXFamily::Delays, 11, "Vult Rescomb",
                                         "Vult Rescomb (Dual Resonant Comb)"}};

    void prepare(double rate)
    {
        sampleRate = rate > 1000.0 && std::isfinite(rate) ? rate : 44100.0;
        const auto wanted = static_cast<std::uint64_t>(0.065 * sampleRate);
        // At 44100 Hz 0.065 s is 2866 samples, so the line gets 4096; at 96000 Hz it gets 6240.
        // The longest delay, 1/23.25 s, fits either way.
        bufferLength = wanted >= 4097 ? wanted : 4096;
        bufferL.assign(static_cast<size_t>(bufferLength), 0.0f);
        bufferR.assign(static_cast<size_t>(bufferLength), 0.0f);
        // No knob position equals -1, so the next process call recomputes the delays for the new
        // rate.
        knobs[0] = knobs[1] = -1.0f;
        reset();
    }

    void reset() noexcept
    {
        std::fill(bufferL.begin(), bufferL.end(), 0.0f);
        std::fill(bufferR.begin(), bufferR.end(), 0.0f);
        writeIndex = 0;
        lowpassL = lowpassR = 0.0f;
    }

    std::size_t tailSamples() const noexcept { return bufferL.size(); }

    void process(float& l, float& r, float p1, float p2, float p3, float p4, float p5) noexcept
    {
        // Before prepare the length is 0, which would give updateDelays an upper limit below its
        // lower one and read a modulo by zero.
        if (bufferLength == 0)
            return;
        updateDelays(p1, p4);
        const float mix = std::clamp(p5 / 10.0f, 0.0f, 1.0f);
        const float valueL = read(bufferL, delayL);
        const float valueR = read(bufferR, delayR);
        const float damping = 0.085f * p3;
        lowpassL += damping * (valueL - lowpassL);
        lowpassR += damping * (valueR - lowpassR);
        // At most 0.985 at knob 10, so the feedback is below unity even before the saturator and
        // the ringing dies away.
        const float reso = 0.0985f * p2;
        bufferL[writeIndex] = fastTanh(l + reso * lowpassL);
        bufferR[writeIndex] = fastTanh(r + reso * lowpassR);
        if (++writeIndex >= bufferLength)
            writeIndex = 0;
        l = l * (1.0f - mix) + valueL * mix;
        r = r * (1.0f - mix) + valueR * mix;
    }

    // Delays in samples for the current knobs.
    double delayLeft() const noexcept { return delayL; }
    double delayRight() const noexcept { return delayR; }

    double sampleRate = 44100.0;
    std::uint64_t bufferLength = 0;
    std::vector<float> bufferL, bufferR;
    std::uint64_t writeIndex = 0;
    float lowpassL = 0.0f;
    float lowpassR = 0.0f;

private:
    float read(const std::vector<float>& b, double d) const noexcept
    {
        const double len = static_cast<double>(bufferLength);
        double pos = static_cast<double>(writeIndex) - d;
        // With writeIndex 10, a delay of 188.05 and 4096 samples, pos becomes 3917.95: sample 3917
        // weighs 0.05 and sample 3918 weighs 0.95.
        while (pos < 0.0)
            pos += len;
        const double fl = std::floor(pos);
        // Adding len to a tiny negative pos can round to len itself; the modulo turns that into
        // index 0.
        const auto i = static_cast<std::uint64_t>(fl) % bufferLength;
        const std::uint64_t i1 = i + 1 == bufferLength ? 0 : i + 1;
        const auto t = static_cast<float>(pos - fl);
        return (1.0f - t) * b[static_cast<size_t>(i)] + t * b[static_cast<size_t>(i1)];
    }

    void updateDelays(float p1, float p4) noexcept
    {
        if (p1 == knobs[0] && p4 == knobs[1])
            return;
        knobs[0] = p1;
        knobs[1] = p4;
        // Exponential pitch from 25 Hz at 0 to 2200 Hz at 10; knob 5 gives about 234.5 Hz, or 188
        // samples at 44100 Hz.
        const double f0 = 25.0 * std::pow(88.0, static_cast<double>(p1) / 10.0);
        const double s = 0.014 * static_cast<double>(p4);
        // Reading happens before writing, so a delay of at least 2 keeps both interpolated samples
        // among those already written, and the upper limit keeps them off the wrap.
        const double hi = static_cast<double>(bufferLength) - 4.0;
        delayL = std::clamp(sampleRate / (f0 * (1.0 - s / 2.0)), 2.0, hi);
        delayR = std::clamp(sampleRate / (f0 * (1.0 + s / 2.0)), 2.0, hi);
    }

    float knobs[2] = {-1.0f, -1.0f};
    double delayL = 2.0;
    double delayR = 2.0;
};

} // namespace VynDSP
