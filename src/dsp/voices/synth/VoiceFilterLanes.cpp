#include "dsp/voices/synth/VoiceFilterLanes.h"

#include "dsp/voices/filters/LadderKernel.h"

#include <bit>

namespace VynDSP
{

VoiceFilterLanes::VoiceFilterLanes() noexcept
{
    for (int path = 0; path < paths; ++path)
    {
        ladders[path].prepare(maxLanes, 44100.0, 1);
        // The values of a filter given no coefficients yet.
        for (int s = 0; s < maxLanes; ++s)
            twoPoles[path].setCoefficients(s, 0.0f, 2.0f, 1.0f);
    }
}

void VoiceFilterLanes::prepare(int slot, double hostSampleRate, int oversamplingFactor) noexcept
{
    for (int path = 0; path < paths; ++path)
    {
        settleTwoPole(path, 1u << slot);
        ladders[path].setLaneRate(slot, hostSampleRate, oversamplingFactor);
        twoPoles[path].resetLane(slot);
    }
}

void VoiceFilterLanes::reset(int slot) noexcept
{
    for (int path = 0; path < paths; ++path)
    {
        settleTwoPole(path, 1u << slot);
        ladders[path].resetLane(slot);
        twoPoles[path].resetLane(slot);
    }
}

// As LadderLanes::prepareCoefficients, the two-pole values with the ladder's, the arithmetic
// inlined: a voice's control calls it every control tick. It leaves the slot's bit in
// coefficientsSet alone: a bit set by the side-by-side form has the same values worked out again
// from the last cutoff.
[[gnu::flatten]] void VoiceFilterLanes::set(int path, int slot, float cutoffHz, float resonance, float thermal) noexcept
{
    LadderLanes& l = ladders[path];
    if (slot < 0 || slot >= l.laneCount)
        return;
    TwoPoleLanes& t = twoPoles[path];
    const auto s = static_cast<size_t>(slot);
    ladder::computeCoefficients({l.sampleRate[s], l.oversampling[s], l.heat[s], l.lastCutoff[s], l.lastResonance[s],
                                 l.feedback[s], t.damping[s], t.g[s], t.norm[s], l.stageGain[s], l.stateGain[s],
                                 l.gainCompensation[s]},
                                cutoffHz, resonance, thermal);
}

void VoiceFilterLanes::copySlot(const VoiceFilterLanes& source, int from, int to) noexcept
{
    for (int path = 0; path < paths; ++path)
    {
        ladders[path].copyLane(source.ladders[path], from, to);
        twoPoles[path].copyLane(source.twoPoles[path], from, to);
    }
}

void VoiceFilterLanes::settleTwoPole(int path, uint32_t slots) noexcept
{
    LadderLanes& l = ladders[path];
    // The two-pole values prepareCoefficients worked out beside the ladder's, from the same
    // cutoff, resonance and rate.
    for (uint32_t due = l.coefficientsSet & slots; due != 0u; due &= due - 1u)
    {
        const int slot = std::countr_zero(due);
        ladder::CoefficientValues<float> c;
        ladder::coefficientsFor(l.lastCutoff[slot], l.lastResonance[slot], &l.radiansPerHz[slot], c);
        twoPoles[path].setCoefficients(slot, c.svfG, c.svfDamping, c.svfNorm);
    }
    l.coefficientsSet &= ~slots;
}

void VoiceFilterLanes::process(KernelSet kernels, int path, uint32_t slots, const float* in, float* out, int count,
                               FilterMode mode, float thermal) noexcept
{
    if (!twoPoleMode(mode))
    {
        ladders[path].process(kernels, slots, in, out, count, mode, thermal);
        return;
    }
    settleTwoPole(path, slots);
    twoPoles[path].process(slots, in, out, count, modeHas<&FilterModeRow::notch>(mode), ladders[path].gainCompensation);
}

} // namespace VynDSP
