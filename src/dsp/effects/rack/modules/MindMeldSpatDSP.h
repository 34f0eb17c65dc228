/*
 * Places a source around the listener by delaying, attenuating and low-passing each channel by its
 * own amount, with one echo of the opposite channel added to each. process handles one stereo
 * sample: updateSettings refreshes the values derived from the knobs, the input goes into the
 * buffers, and the direct reads and echoes are taken behind the write positions. The echoes come
 * from the stored input, not from the output, so nothing recirculates. prepare has to run before
 * process has any effect.
 */
#pragma once

#include "dsp/effects/rack/FXModule.h"
#include "dsp/effects/rack/modules/SpatialDelayRead.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace VynDSP
{

// Binaural placement: the far ear hears the source up to 0.72 ms later, quieter and duller, and
// each side picks up a room reflection of the other side (12 ms and 8 ms back).
class MindMeldSpatDSP
{
public:
    static constexpr FXModuleInfo info {FX_SPAT,
                                        "spat",
                                        "MINDMELD SPAT",
                                        "MINDMELD SPAT",
                                        "3D BINAURAL RADAR",
                                        {"AZIMUTH", "ELEV", "DIST", "ROOM", "MIX"},
                                        0.0f,
                                        FXMeter::None,
                                        true,
                                        {"MINDMELD SPAT", "3D BINAURAL RADAR", 245.0f, FXFamily::Modulation, 10,
                                         "MindMeld Spat 3D", "MindMeld Spat (3D Binaural Radar)"}};

    // The buffers hold the longest reflection behind the longest ear delay at the prepared rate;
    // at ordinary rates that is the classic 1024 samples.
    void prepare(double rate)
    {
        sampleRate = rate > 1000.0 && std::isfinite(rate) ? rate : 44100.0;
        const size_t n = delayBufferLength(0.01272 * sampleRate + 4.0, 1024);
        bufferL.assign(n, 0.0f);
        bufferR.assign(n, 0.0f);
        // knobs[1] is left out because process applies ELEV straight from its argument and nothing
        // is cached for it.
        knobs[0] = knobs[2] = knobs[3] = -1.0f;
        reset();
    }

    void reset() noexcept
    {
        std::fill(bufferL.begin(), bufferL.end(), 0.0f);
        std::fill(bufferR.begin(), bufferR.end(), 0.0f);
        writeL = writeR = 0;
        lowL = lowR = 0.0f;
    }

    std::size_t tailSamples() const noexcept { return bufferL.size(); }

    void process(float& l, float& r, float p1, float p2, float p3, float p4, float p5) noexcept
    {
        if (bufferL.empty())
            return;
        updateSettings(p1, p3, p4);
        const float mix = std::clamp(p5 / 10.0f, 0.0f, 1.0f);
        const size_t n = bufferL.size();
        bufferL[writeL] = l;
        bufferR[writeR] = r;

        const double posL = static_cast<double>(writeL) - earDelayL;
        const double posR = static_cast<double>(writeR) - earDelayR;
        const float readL = readLinearWrapped(bufferL, posL);
        const float readR = readLinearWrapped(bufferR, posR);
        // The echo is counted back from the already delayed ear position, so the ear delay adds to
        // the reflection time; whole samples are enough here, without interpolation.
        const float tapR = bufferR[wrapIndex(std::floor(posR) - reflectR, n)];
        const float tapL = bufferL[wrapIndex(std::floor(posL) - reflectL, n)];

        const float xL = (readL + room * tapR) * gainL;
        const float xR = (readR + room * tapL) * gainR;
        lowL += coeffL * (xL - lowL);
        lowR += coeffR * (xR - lowR);
        // ELEV is a plain gain on the wet signal: 0.8 at 0, 1 at 5 and 1.2 at 10.
        const float elevation = 1.0f + 0.04f * (p2 - 5.0f);
        const float wetL = lowL * elevation;
        const float wetR = lowR * elevation;

        writeL = (writeL + 1) % n;
        writeR = (writeR + 1) % n;
        l = l * (1.0f - mix) + wetL * mix;
        r = r * (1.0f - mix) + wetR * mix;
    }

    double sampleRate = 44100.0;
    std::vector<float> bufferL, bufferR;
    std::uint64_t writeL = 0;
    std::uint64_t writeR = 0;
    float lowL = 0.0f;
    float lowR = 0.0f;

private:
    static size_t wrapIndex(double position, size_t n) noexcept
    {
        // fmod keeps the sign of the position, so a negative one is lifted by n: with n = 1024,
        // -519 becomes 505. n must not be zero, which process ensures by returning on empty
        // buffers.
        double w = std::fmod(position, static_cast<double>(n));
        if (w < 0.0)
            w += static_cast<double>(n);
        const size_t i = static_cast<size_t>(w);
        // Adding n to a tiny negative remainder can round up to n itself, one past the end, so
        // that case goes to index 0.
        return i < n ? i : 0;
    }

    void updateSettings(float p1, float p3, float p4) noexcept
    {
        if (p1 != knobs[0] || p3 != knobs[2])
        {
            knobs[0] = p1;
            knobs[2] = p3;
            // AZIMUTH covers one full sine: 2.5 gives a = 1, a source on the right with the left
            // ear 0.72 ms late, about 31.8 samples at 44.1 kHz; 7.5 mirrors it, and 0, 5 and 10
            // are centred.
            const float a = static_cast<float>(std::sin(2.0 * 3.14159265358979323846 * p1 / 10.0));
            const float pr = std::max(a, 0.0f);
            const float pl = std::max(-a, 0.0f);
            // The source sits on the side that stays bright and loud; the sound reaches the
            // other, shadowed ear last.
            earDelayL = 0.00072 * sampleRate * pr;
            earDelayR = 0.00072 * sampleRate * pl;
            // DIST 0 gives 1 and DIST 10 gives 1 / sqrt(10), about 0.32; the floor keeps zero and
            // negative values out of the square root.
            const float distance = 1.0f / std::sqrt(std::max(1.0f + 0.9f * p3, 1.0e-3f));
            gainL = distance / (1.0f + 1.5f * pr);
            gainR = distance / (1.0f + 1.5f * pl);
            const float rate = static_cast<float>(sampleRate);
            // At 44.1 kHz the open side's 12000 Hz gives 0.855 and is held at 0.45, while full
            // shadow at 5000 Hz gives 0.356.
            coeffL = std::clamp((12000.0f - 7000.0f * pr) * 3.14159f / rate, 0.01f, 0.45f);
            coeffR = std::clamp((12000.0f - 7000.0f * pl) * 3.14159f / rate, 0.01f, 0.45f);
            reflectR = std::floor(0.012 * sampleRate);
            reflectL = std::floor(0.008 * sampleRate);
        }
        if (p4 != knobs[3])
        {
            knobs[3] = p4;
            room = 0.35f * p4 / 10.0f;
        }
    }

    float knobs[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    double earDelayL = 0.0, earDelayR = 0.0;
    double reflectL = 0.0, reflectR = 0.0;
    float gainL = 1.0f, gainR = 1.0f;
    float coeffL = 0.45f, coeffR = 0.45f;
    float room = 0.0f;
};

} // namespace VynDSP
