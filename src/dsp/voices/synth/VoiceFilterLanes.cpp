/*
 * Keeps a ladder and a two-pole filter side by side for each path and voice slot, and runs the one
 * the mode asks for. New cutoffs go to the ladder alone and the two-pole filter follows it, so a
 * slot's pair is reset and copied together.
 */
#include "dsp/voices/synth/VoiceFilterLanes.h"

namespace VynDSP
{

VoiceFilterLanes::VoiceFilterLanes() noexcept
{
    for (auto& l : ladders)
        l.prepare(maxLanes, 44100.0, 1);
}

void VoiceFilterLanes::prepare(int slot, double hostSampleRate, int oversamplingFactor) noexcept
{
    // Runs before the rate change, which clears the ladders too, so the two-pole filters settle
    // while their cutoff still stands.
    reset(slot);
    for (auto& l : ladders)
        l.setLaneRate(slot, hostSampleRate, oversamplingFactor);
}

// The two-pole coefficients are settled first: the ladder's reset clears the cutoff they follow.
void VoiceFilterLanes::reset(int slot) noexcept
{
    for (int path = 0; path < paths; ++path)
    {
        // settle takes a mask, not an index: slot 3 gives 8.
        twoPoles[path].settle(ladders[path], 1u << slot);
        ladders[path].reset(slot);
        twoPoles[path].reset(slot);
    }
}

void VoiceFilterLanes::copySlot(const VoiceFilterLanes& source, int from, int to) noexcept
{
    for (int path = 0; path < paths; ++path)
    {
        ladders[path].copyLane(source.ladders[path], from, to);
        twoPoles[path].copyLane(source.twoPoles[path], from, to);
    }
}

// The one place a mode picks its kernel.
void VoiceFilterLanes::process(KernelSet kernels, int path, uint32_t slots, const float* in, float* out, int count,
                               FilterMode mode, float thermal) noexcept
{
    switch (kernelOf(mode))
    {
    case FilterKernel::ladder:
        ladders[path].process(kernels, slots, in, out, count, mode, thermal);
        return;
    case FilterKernel::twoPole:
        twoPoles[path].process(kernels, slots, in, out, count, mode, ladders[path]);
        return;
    }
}

} // namespace VynDSP
