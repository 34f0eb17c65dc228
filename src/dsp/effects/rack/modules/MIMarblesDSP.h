/*
 * Delays each channel by a slowly wandering number of samples and low-passes the result before
 * blending it with the dry signal. Each process call handles one stereo sample: it moves the two
 * walks, stores the input, reads behind it and steps the write index that both buffers share.
 * prepare must run first, since it allocates the buffers; until then process leaves the samples as
 * they are.
 */
#pragma once

#include "dsp/core/DspMath.h"
#include "dsp/effects/rack/FXModule.h"
#include "dsp/effects/rack/modules/SpatialDelayRead.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace VynDSP
{

// Random-walk flutter: two smoothed random walks wobble a short delay (120 samples, about
// 40 either side) and the brightness of the output; DEJA VU lets the walks wander further.
class MIMarblesDSP
{
public:
    static constexpr FXModuleInfo info {FX_MARBLES,
                                        "marbles",
                                        "MI MARBLES",
                                        "MI MARBLES",
                                        "RANDOM & FLUTTER",
                                        {"RATE", "DEJA VU", "JITTER", "MOD AMT", "MIX"},
                                        0.0f,
                                        FXMeter::None,
                                        true,
                                        {"MI MARBLES", "RANDOM & FLUTTER", 235.0f, FXFamily::Modulation, 9,
                                         "MI Marbles", "MI Marbles (Randomizer & Humanizer)"}};

    static constexpr std::uint32_t seed = 123456789u;

    // The delays are counted in samples, so 1024 holds them at any rate.
    void prepare(double rate)
    {
        sampleRate = rate > 1000.0 && std::isfinite(rate) ? rate : 44100.0;
        bufferL.assign(1024, 0.0f);
        bufferR.assign(1024, 0.0f);
        // Makes the next process call work out walkRate again, because it depends on the sample
        // rate.
        knobRate = -1.0f;
        reset();
    }

    void reset() noexcept
    {
        std::fill(bufferL.begin(), bufferL.end(), 0.0f);
        std::fill(bufferR.begin(), bufferR.end(), 0.0f);
        write = 0;
        m0 = m1 = 0.0f;
        lowL = lowR = 0.0f;
        // Going back to the seed makes the same random sequence play after every reset.
        randomState = seed;
    }

    std::size_t tailSamples() const noexcept { return bufferL.size(); }

    void process(float& l, float& r, float p1, float p2, float p3, float p4, float p5) noexcept
    {
        if (bufferL.empty())
            return;
        if (p1 != knobRate)
        {
            knobRate = p1;
            // At 44.1 kHz a RATE of 10 gives 8.2 / 44100, about 0.000186; settings below about 5.3
            // rest on the 0.0001 floor.
            walkRate = std::clamp(static_cast<float>((0.8 * p1 + 0.2) / sampleRate), 0.0001f, 0.05f);
        }
        const float mix = std::clamp(p5 / 10.0f, 0.0f, 1.0f);
        std::uint32_t state = randomState;
        const std::uint32_t s0 = lcgNext(state);
        const std::uint32_t s1 = lcgNext(state);
        randomState = state;
        // The low 16 bits map to -1 up to just under 1: 0 gives -1 and 32768 gives 0.
        const float u0 = static_cast<float>(s0 & 0xFFFFu) / 32768.0f - 1.0f;
        const float u1 = static_cast<float>(s1 & 0xFFFFu) / 32768.0f - 1.0f;
        const float jitter = p3 / 10.0f;
        const float decay = 1.0f - 0.05f * p2;
        // The leak towards zero keeps each walk within jitter / decay. With JITTER and DEJA VU at
        // 10 that is 1 / 0.5 = 2, so at full MOD AMT the delay spans 40 to 200 samples, inside the
        // 1024 held.
        m0 += walkRate * (jitter * u0 - decay * m0);
        m1 += walkRate * (jitter * u1 - decay * m1);

        bufferL[write] = l;
        bufferR[write] = r;
        const float amount = p4 / 10.0f;
        const double w = static_cast<double>(write);
        const float readL = readLinearWrapped(bufferL, w - (120.0 + 40.0 * m0 * amount));
        const float readR = readLinearWrapped(bufferR, w - (120.0 + 40.0 * m1 * amount));

        // m0 sets the tone of both sides, so their brightness moves together while their delays
        // wander apart.
        const float f = std::clamp(8000.0f + 4000.0f * m0 * amount, 400.0f, 18000.0f);
        const float c = std::clamp(f * 3.14159f / static_cast<float>(sampleRate), 0.01f, 0.45f);
        lowL += c * (readL - lowL);
        lowR += c * (readR - lowR);
        write = (write + 1) % bufferL.size();

        l = l * (1.0f - mix) + lowL * mix;
        r = r * (1.0f - mix) + lowR * mix;
    }

    double sampleRate = 44100.0;
    std::vector<float> bufferL, bufferR;
    std::uint64_t write = 0;
    float m0 = 0.0f, m1 = 0.0f;     // random walks
    float lowL = 0.0f, lowR = 0.0f; // output tone
    std::uint32_t randomState = seed;

private:
    float knobRate = -1.0f;
    float walkRate = 0.0001f;
};

} // namespace VynDSP
