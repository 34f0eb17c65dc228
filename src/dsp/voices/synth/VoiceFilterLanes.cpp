#include "dsp/voices/synth/VoiceFilterLanes.h"

#include "dsp/voices/filters/LadderKernel.h"

#include <algorithm>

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

void VoiceFilterLanes::setRate(int slot, double hostSampleRate, int oversamplingFactor) noexcept
{
    for (int path = 0; path < paths; ++path)
    {
        settleTwoPole(path, slot);
        ladders[path].setLaneRate(slot, hostSampleRate, oversamplingFactor);
        twoPoles[path].resetLane(slot);
    }
}

void VoiceFilterLanes::resetSlot(int slot) noexcept
{
    for (int path = 0; path < paths; ++path)
    {
        settleTwoPole(path, slot);
        ladders[path].resetLane(slot);
        twoPoles[path].resetLane(slot);
    }
}

// As LadderLanes::prepareCoefficients, the two-pole values with the ladder's, the arithmetic
// inlined: a voice's control calls it every control tick. It leaves the slot's bit in
// coefficientsSet alone: a bit set by the side-by-side form has the same values worked out again
// from the last cutoff.
[[gnu::flatten]] void VoiceFilterLanes::prepareCoefficients(int path, int slot, float cutoffHz, float resonance,
                                                            float thermal) noexcept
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

void VoiceFilterLanes::settleTwoPole(int path, int slot) noexcept
{
    LadderLanes& l = ladders[path];
    const uint32_t bit = 1u << slot;
    if ((l.coefficientsSet & bit) == 0u)
        return;
    l.coefficientsSet &= ~bit;
    // The two-pole values prepareCoefficients worked out beside the ladder's, from the same
    // cutoff, resonance and rate.
    ladder::CoefficientValues<float> c;
    ladder::coefficientsFor(l.lastCutoff[slot], l.lastResonance[slot], &l.radiansPerHz[slot], c);
    twoPoles[path].setCoefficients(slot, c.svfG, c.svfDamping, c.svfNorm);
}

void VoiceFilterLanes::processTwoPole(int path, const int* slot, int slots, const float* in, float* out, int count,
                                      LadderFilter::FilterMode mode) noexcept
{
    uint32_t members = 0;
    for (int j = 0; j < slots; ++j)
    {
        settleTwoPole(path, slot[j]);
        members |= 1u << slot[j];
    }
    const bool notch = mode == LadderFilter::FilterMode::Notch;
    // The dense rows into the slots' own lanes and back, four sub-samples at a time.
    for (int done = 0; done < count; done += 4)
    {
        const int n = std::min(4, count - done);
        const float* x = in + maxLanes * done;
        float* y = out + maxLanes * done;
        for (int j = 0; j < slots; ++j)
            for (int k = 0; k < n; ++k)
                slotRows[0][k * maxLanes + slot[j]] = x[k * maxLanes + j];
        twoPoles[path].process(members, slotRows[0], slotRows[1], n, notch, ladders[path].gainCompensation);
        for (int j = 0; j < slots; ++j)
            for (int k = 0; k < n; ++k)
                y[k * maxLanes + j] = slotRows[1][k * maxLanes + slot[j]];
    }
}

void VoiceFilterLanes::processEachOfFirstTwo(KernelSet set, const int* slot, int slots, const float* in0,
                                             const float* in1, float* out0, float* out1, int count,
                                             LadderFilter::FilterMode mode0, LadderFilter::FilterMode mode1,
                                             float thermal) noexcept
{
    process(set, 0, slot, slots, in0, out0, count, mode0, thermal);
    process(set, 1, slot, slots, in1, out1, count, mode1, thermal);
}

void VoiceFilterLanes::processSlot(int path, int slot, const float* in, float* out, int count,
                                   LadderFilter::FilterMode mode, float thermal) noexcept
{
    if (LadderFilter::twoPoleMode(mode))
    {
        settleTwoPole(path, slot);
        twoPoles[path].processLane(slot, in, out, count, mode == LadderFilter::FilterMode::Notch,
                                   ladders[path].gainCompensation[slot]);
    }
    else
    {
        ladders[path].processLane(slot, in, out, count, mode, thermal);
    }
}

} // namespace VynDSP
