/*
 * Keeps pointers to up to 16 voices and runs their drive and output stages together. gather must
 * come before process, which copies the interleaved input (sub-sample s of voice l at s * 16 + l)
 * into each voice, shapes it, then writes one output per voice.
 */
#pragma once
// Stand-ins for the lane holders, built on the per-sample lane functions.
#include "dsp/voices/LadderFilter.h"
#include "dsp/voices/OscillatorLanes.h"
#include "dsp/voices/SynthVoice.h"

namespace VynDSP
{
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
        // The first voice's sub-sample count applies to all, so gathered voices must share it.
        for (int l = 0; l < count; ++l)
            for (int s = 0; s < v[0]->inFlight.subSamples; ++s)
                v[l]->inFlight.driveIn[s] = in[s * maxLanes + l];
        SynthVoice::shapeDriveLanes(v, count);
        SynthVoice::completeSampleLanes(v, count, out);
    }
};
} // namespace VynDSP
