#pragma once

#include "dsp/voices/brass/BrassEngine.h"

namespace VynTest
{

// The brass section's single voices, for the checks that run a voice on its own against the
// section's lanes.
struct BrassEngineVoices
{
    // Voice v with everything the lanes hold handed back first: it holds its whole state, and
    // what is written into it is what the next run takes up.
    static VynDSP::BrassVoice& of(VynDSP::BrassEngine& engine, int v)
    {
        engine.releaseLanes();
        return engine.voices[static_cast<size_t>(v)];
    }
};

} // namespace VynTest
