#pragma once
// Stand-ins for the lane holders, built on the per-sample lane functions.
#include "dsp/voices/LadderFilter.h"
#include "dsp/voices/OscillatorLanes.h"
#include "dsp/voices/SynthVoice.h"

namespace VynDSP
{
struct LadderLanes
{
    static constexpr int maxLanes = LadderFilter::maxLanes;
    LadderFilter* f[maxLanes] {};
    int lanes = 0;
    void gather(LadderFilter* const* filters, int n) noexcept
    {
        lanes = n;
        for (int k = 0; k < n; ++k)
            f[k] = filters[k];
    }
    void scatter(LadderFilter* const*) const noexcept {}
    bool process(const float* in, float* out, int count, LadderFilter::FilterMode mode, float thermal) noexcept
    {
        float ib[maxLanes][4], ob[maxLanes][4];
        const float* ip[maxLanes];
        float* op[maxLanes];
        for (int l = 0; l < lanes; ++l)
        {
            ip[l] = ib[l];
            op[l] = ob[l];
            for (int s = 0; s < count; ++s)
                ib[l][s] = in[s * maxLanes + l];
        }
        if (!LadderFilter::processLanes(f, lanes, ip, op, count, mode, thermal))
            return false;
        for (int l = 0; l < lanes; ++l)
            for (int s = 0; s < count; ++s)
                out[s * maxLanes + l] = ob[l][s];
        return true;
    }
    void prepareCoefficients(int lane, float cutoffHz, float resonance, float thermal) noexcept
    {
        f[lane]->prepareCoefficients(cutoffHz, resonance, thermal, 8);
    }
};

struct VoiceOutputLanes
{
    static constexpr int maxLanes = 16;
    SynthVoice* v[maxLanes] {};
    int count = 0;
    void gather(SynthVoice* const* voices, int n) noexcept
    {
        count = n;
        for (int k = 0; k < n; ++k)
            v[k] = voices[k];
    }
    void scatter() noexcept {}
    void process(const float* in, float* out) noexcept
    {
        for (int l = 0; l < count; ++l)
            for (int s = 0; s < v[0]->inFlight.subSamples; ++s)
                v[l]->inFlight.driveIn[s] = in[s * maxLanes + l];
        SynthVoice::shapeDriveLanes(v, count);
        SynthVoice::completeSampleLanes(v, count, out);
    }
};
} // namespace VynDSP
