#pragma once

#include "dsp/simd/VoiceSimd.h"
#include "dsp/voices/synth/EnvelopeLanes.h"
#include "dsp/voices/synth/GroupControlLanes.h"
#include "dsp/voices/synth/SynthVoice.h"
#include "dsp/voices/synth/SynthVoiceSteps.h"
#include "dsp/voices/synth/VoiceFilterLanes.h"
#include "dsp/voices/synth/VoiceOutputLanes.h"

#include <cstdint>

namespace VynTest
{

// One synthesizer voice processed alone, sample by sample: the reference the engine's lanes are
// proved against. It runs the voice's own steps (control, oscillators, each path's filter over the
// voice's one slot, the drive's preparation and the output stage over that slot), with no
// scheduler grouping voices together.
namespace SynthVoiceAlone
{

// One sample's envelope outputs.
struct Envelopes
{
    float e[3] {};      // path envelopes
    float g[3] {};      // gate envelopes
    bool ended = false; // the note is over
};

// One sample's work between the voice's own steps, none of it kept from one sample to the next.
struct Sample
{
    float filterIn[3][4] {};  // filter input of each path and sub-sample
    float filterOut[3][4] {}; // filter output of each path and sub-sample
    float pathGain[3] {};     // VCA gain of each path
    float pathAmp[3] {};      // LFO amplitude factor of each path
    float driveIn[4] {};      // drive shaper input of each sub-sample
    bool ended = false;       // the note is over: the caller calls clearToSilence
};

// The voice's own steps (SynthVoiceAlone.cpp). A sample starts with beginControl (envelopes,
// modulation, pitch, filter coefficients; false when the sample is already complete in `out`, for
// an idle voice, or a note that ended, which is only marked in sample.ended, for the caller to
// clear; the other steps are then skipped), then renderOscillators (the oscillators into the
// filters' inputs), each path's filter, and prepareDrive (the high-pass, VCA, transient, bark and
// the drive's gain stages, to sample.driveIn) ahead of the output stage.
bool beginControl(VynDSP::SynthVoice& v, Sample& sample, const VynDSP::SynthParams& params, float pitchMultiplier,
                  float pitchBend, float& out);
void renderOscillators(VynDSP::SynthVoice& v, Sample& sample, const VynDSP::SynthParams& params) noexcept;
void prepareDrive(VynDSP::SynthVoice& v, Sample& sample) noexcept;
// The voice's counter, drift and glide for one sample, in its control slot: the frequency
// before the paths' own factors, times `pitchMultiplier` (1 where that is not finite).
double stepPitch(VynDSP::SynthVoice& v, float pitchMultiplier, float pitchBend) noexcept;

// One sample of slot `slot`'s six envelopes alone (adsrShape::step, a twin row copying the row it
// follows): e[k] the path envelopes', g[k] the gates'. The envelope run's kernel at width one.
void stepEnvelopeSlot(VynDSP::EnvelopeLanes& lanes, int slot, float* e, float* g) noexcept;
// LFO k of slot `slot` switched off: it reads as silence.
inline void silenceLfo(VynDSP::GroupControlLanes& lanes, int slot, int k) noexcept
{
    lanes.s.output[k][slot] = 0.0f;
}
// Path p's LFO terms of the slot, as its LFOs' last step left them.
inline VynDSP::LfoTerms lfoTermsOf(const VynDSP::GroupControlLanes& lanes, int slot, int p) noexcept
{
    return {lanes.s.pathPitch[p][slot], lanes.s.pathFilter[p][slot], lanes.s.pathAmp[p][slot]};
}

// One host sample of slot `slot` of the output lanes alone (subSamples inputs in `in`): a run over
// that slot, one lane wide.
inline float output(VynDSP::VoiceOutputLanes& lanes, int slot, const float* in, int subSamples) noexcept
{
    constexpr int stride = VynDSP::VoiceOutputLanes::maxLanes;
    lanes.begin(VynDSP::kernelSetFor(1), 1u << slot, subSamples);
    alignas(64) float rows[4 * stride] {};
    for (int i = 0; i < subSamples; ++i)
        rows[i * stride + slot] = in[i];
    alignas(64) float out[stride];
    lanes.queue(rows, out);
    lanes.flush();
    return out[slot];
}

// The filter of path `path` (0..2) over the voice's one slot, from sample.filterIn to
// sample.filterOut.
inline void runFilter(VynDSP::SynthVoice& v, Sample& sample, int path) noexcept
{
    constexpr int stride = VynDSP::VoiceFilterLanes::maxLanes;
    const int slot = v.filters.slot;
    const int count = v.inFlight.subSamples;
    alignas(64) float in[4 * stride] {};
    alignas(64) float out[4 * stride];
    for (int k = 0; k < count; ++k)
        in[k * stride + slot] = sample.filterIn[path][k];
    v.filters.lanes->process(VynDSP::kernelSet(), path, 1u << slot, in, out, count, v.inFlight.modes[path],
                             v.inFlight.thermal);
    for (int k = 0; k < count; ++k)
        sample.filterOut[path][k] = out[k * stride + slot];
}

// One host sample of the voice; a key-model voice hands over to its own processPhysical.
inline float process(VynDSP::SynthVoice& v, const VynDSP::SynthParams& params, float pitchMultiplier, float pitchBend)
{
    if (v.keyEngine != 0)
        return v.isSounding()
                   ? v.processPhysical(VynDSP::kernelSet(), params, v.physicalPaces(params), pitchMultiplier, pitchBend)
                   : 0.0f;
    float out = 0.0f;
    Sample sample;
    if (!beginControl(v, sample, params, pitchMultiplier, pitchBend, out))
    {
        if (sample.ended)
            v.clearToSilence();
        return out;
    }
    renderOscillators(v, sample, params);
    for (int path = 0; path < 3; ++path)
        if (v.inFlight.runPath[path])
            runFilter(v, sample, path);
    prepareDrive(v, sample);
    return output(*v.output.lanes, v.output.slot, sample.driveIn, v.inFlight.subSamples);
}

} // namespace SynthVoiceAlone

} // namespace VynTest
