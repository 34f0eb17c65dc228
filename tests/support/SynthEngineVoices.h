#pragma once

#include "dsp/voices/synth/SynthEngine.h"

namespace VynTest
{

// The synthesizer engine's single voices, for the checks that set a voice up by hand or run it
// on its own against the engine's lanes.
struct SynthEngineVoices
{
    // Voice v with everything the scheduler's lanes hold handed back first: it holds its whole
    // state, and what is written into it is what the next render takes up.
    static VynDSP::SynthVoice& of(VynDSP::SynthEngine& engine, int v)
    {
        engine.scheduler.voicesChanged();
        return engine.voices[static_cast<size_t>(v)];
    }

    // A scheduler that has never run: it holds no lanes to take up and gathers afresh.
    static void restartScheduler(VynDSP::SynthEngine& engine)
    {
        engine.scheduler.voicesChanged();
        engine.scheduler = VynDSP::SynthVoiceScheduler {};
    }
};

} // namespace VynTest
