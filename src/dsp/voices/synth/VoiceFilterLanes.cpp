#include "dsp/voices/synth/VoiceFilterLanes.h"

#include "dsp/voices/filters/LadderTwoPole.h"

#include <algorithm>
#include <iterator>

namespace VynDSP
{

VoiceFilterLanes::VoiceFilterLanes() noexcept
{
    const LadderFilter rest;
    LadderFilter* filters[maxLanes];
    std::fill(std::begin(filters), std::end(filters), const_cast<LadderFilter*>(&rest));
    for (int path = 0; path < paths; ++path)
    {
        // gather only reads the filters.
        ladders[path].gather(filters, maxLanes);
        for (int s = 0; s < maxLanes; ++s)
        {
            svfState[path][0][s] = rest.svfState[0];
            svfState[path][1][s] = rest.svfState[1];
            svfCoefficients[path][0][s] = rest.svfG;
            svfCoefficients[path][1][s] = rest.svfDamping;
            svfCoefficients[path][2][s] = rest.svfNorm;
        }
    }
}

void VoiceFilterLanes::setRate(int slot, double hostSampleRate, int oversamplingFactor) noexcept
{
    for (int path = 0; path < paths; ++path)
    {
        settleTwoPole(path, slot);
        ladders[path].setLaneRate(slot, hostSampleRate, oversamplingFactor);
        svfState[path][0][slot] = svfState[path][1][slot] = 0.0f;
    }
}

void VoiceFilterLanes::resetSlot(int slot) noexcept
{
    for (int path = 0; path < paths; ++path)
    {
        settleTwoPole(path, slot);
        ladders[path].resetLane(slot);
        svfState[path][0][slot] = svfState[path][1][slot] = 0.0f;
    }
}

void VoiceFilterLanes::copySlot(const VoiceFilterLanes& source, int from, int to) noexcept
{
    for (int path = 0; path < paths; ++path)
    {
        ladders[path].copyLane(source.ladders[path], from, to);
        svfState[path][0][to] = source.svfState[path][0][from];
        svfState[path][1][to] = source.svfState[path][1][from];
        for (int k = 0; k < 3; ++k)
            svfCoefficients[path][k][to] = source.svfCoefficients[path][k][from];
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
    svfCoefficients[path][0][slot] = c.svfG;
    svfCoefficients[path][1][slot] = c.svfDamping;
    svfCoefficients[path][2][slot] = c.svfNorm;
}

void VoiceFilterLanes::runTwoPole(int path, int slot, const float* in, float* out, int stride, int count,
                                  bool notch) noexcept
{
    settleTwoPole(path, slot);
    float s1 = svfState[path][0][slot];
    float s2 = svfState[path][1][slot];
    const float g = svfCoefficients[path][0][slot];
    const float damping = svfCoefficients[path][1][slot];
    const float norm = svfCoefficients[path][2][slot];
    const float compensation = ladders[path].gainCompensation[slot];
    for (int i = 0; i < count; ++i)
        out[i * stride] = ladder::twoPoleStep(in[i * stride], notch, s1, s2, g, damping, norm, compensation);
    svfState[path][0][slot] = s1;
    svfState[path][1][slot] = s2;
}

void VoiceFilterLanes::processTwoPole(int path, const int* slot, int slots, const float* in, float* out, int count,
                                      LadderFilter::FilterMode mode) noexcept
{
    if (!LadderFilter::twoPoleMode(mode))
        return;
    const bool notch = mode == LadderFilter::FilterMode::Notch;
    for (int j = 0; j < slots; ++j)
        runTwoPole(path, slot[j], in + j, out + j, maxLanes, count, notch);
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
        runTwoPole(path, slot, in, out, 1, count, mode == LadderFilter::FilterMode::Notch);
    else
        ladders[path].processLane(slot, in, out, count, mode, thermal);
}

} // namespace VynDSP
