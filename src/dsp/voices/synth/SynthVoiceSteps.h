#pragma once

#include "dsp/voices/synth/SynthVoice.h"

namespace VynDSP
{

// The steps of SynthVoice::process, for an owner that runs many voices side by side
// (SynthVoiceScheduler, the drive stage's lanes): every voice's beginSample, then every voice's
// runFilters, then every voice's finishSample. The filters' and the drive's long chains of
// dependent steps of different voices then overlap in the processor. The result is exactly that
// of process. They are kept off the voice's own surface, which is noteOn, noteOff, the per-block
// settings and process.
struct SynthVoiceSteps
{
    // false when the sample is already complete in `out` (idle, key-model or just-ended voice);
    // the other steps are then skipped.
    static bool beginSample(SynthVoice& v, const SynthParams& params, float pitchMultiplier, float pitchBend,
                            float& out)
    {
        return v.beginSample(params, pitchMultiplier, pitchBend, out);
    }
    // beginSample in two steps: beginControl (envelopes, modulation, pitch, filter coefficients;
    // same return as beginSample, but a note that ended is only marked with endPending, for the
    // caller to clear), then either renderOscillators, or, when oscillatorStep.free, the caller
    // renders the VCOs into oscillatorStep.vcoOut and calls takeFreeOscillators.
    static bool beginControl(SynthVoice& v, const SynthParams& params, float pitchMultiplier, float pitchBend,
                             float& out)
    {
        return v.beginControl(params, pitchMultiplier, pitchBend, out);
    }
    static void renderOscillators(SynthVoice& v, const SynthParams& params) noexcept { v.renderOscillators(params); }
    // The new frequencies beginControl handed on (renderOscillators sets them itself).
    static void applyRetunes(SynthVoice& v) noexcept { v.applyRetunes(); }
    static void takeFreeOscillators(SynthVoice& v, const SynthParams& params) noexcept
    {
        v.takeFreeOscillators(params);
    }
    static void runFilters(SynthVoice& v) noexcept { v.runFilters(); }
    // runFilters for one path (0..2) that inFlight.runPath marks.
    static void runFilter(SynthVoice& v, int path) noexcept { v.runFilter(path); }
    static LadderFilter& pathFilter(SynthVoice& v, int path) noexcept { return v.pathFilter(path); }
    static float finishSample(SynthVoice& v) noexcept { return v.finishSample(); }
    // finishSample in three steps: prepareDrive (high-pass, VCA, transient, bark and the drive's
    // gain stages), shapeDrive (the shaper, inFlight.driveIn to inFlight.driveOut) and
    // completeSample (decimation and declick, returning the sample).
    static void prepareDrive(SynthVoice& v) noexcept { v.prepareDrive(); }
    static void shapeDrive(SynthVoice& v) noexcept { v.shapeDriveInFlight(); }
    static float completeSample(SynthVoice& v) noexcept { return v.completeSample(); }

    // The short path for a group of plain voices over a chunk of samples (see
    // SynthVoice::takesGroupPath in SynthVoice.h).
    static bool takesGroupPath(const SynthVoice& v, const SynthParams& params) noexcept
    {
        return v.takesGroupPath(params);
    }
    static void beginGroupChunk(SynthVoice& v) noexcept { v.beginGroupChunk(); }
    // False when the note ended: the caller then calls clearToSilence.
    static bool controlGroup(SynthVoice& v, const SynthParams& params, float pitchMultiplier, float pitchBend,
                             SynthVoice::GroupStep& step) noexcept
    {
        return v.controlGroup(params, pitchMultiplier, pitchBend, step);
    }
    static bool groupControlAhead(const SynthVoice& v) noexcept { return v.groupControlAhead(); }
    static bool controlGroupAhead(SynthVoice& v, const SynthParams& params, const SynthGliding* gliding,
                                  const float* pitchMultiplier, const float* pitchBend, int count, float& gain,
                                  SynthVoice::GroupEvent* events, int& eventCount) noexcept
    {
        return v.controlGroupAhead(params, gliding, pitchMultiplier, pitchBend, count, gain, events, eventCount);
    }
};

} // namespace VynDSP
