#pragma once

#include "dsp/voices/brass/BrassEngine.h"

namespace VynTest
{

// The brass section's single voices, for the checks that run a voice on its own against the
// section's lanes.
struct BrassEngineVoices
{
    // Voice v with its oscillators handed back first: what is written into it is what the next
    // run takes up. Its filter and decimator are not the ones the section runs: those live in
    // the section's lanes.
    static VynDSP::BrassVoice& of(VynDSP::BrassEngine& engine, int v)
    {
        engine.releaseSection();
        return engine.voices[static_cast<size_t>(v)];
    }
};

} // namespace VynTest
