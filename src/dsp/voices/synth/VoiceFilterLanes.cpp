#include "dsp/voices/synth/VoiceFilterLanes.h"

#include "dsp/voices/filters/LadderKernel.h"

#include <algorithm>
#include <iterator>

namespace VynDSP
{

namespace
{
bool twoPoleFilterMode(LadderFilter::FilterMode mode) noexcept
{
    return mode == LadderFilter::FilterMode::LowPass12 || mode == LadderFilter::FilterMode::Notch;
}
} // namespace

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
            svfG[path][s] = rest.svfG;
            svfDamping[path][s] = rest.svfDamping;
            svfNorm[path][s] = rest.svfNorm;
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

void VoiceFilterLanes::prepareCoefficients(int path, int slot, float cutoffHz, float resonance, float thermal) noexcept
{
    // The two-pole values come with the ladder's here, so the slot's are settled.
    if (ladders[path].prepareCoefficients(slot, cutoffHz, resonance, thermal, svfG[path][slot], svfDamping[path][slot],
                                          svfNorm[path][slot]))
        ladders[path].coefficientsSet &= ~(1u << slot);
}

void VoiceFilterLanes::prepareCoefficients(int path, const float* cutoffHz, const float* resonance, uint32_t slots,
                                           float thermal) noexcept
{
    ladders[path].prepareCoefficients(cutoffHz, resonance, slots, thermal);
}

void VoiceFilterLanes::copySlot(const VoiceFilterLanes& source, int from, int to) noexcept
{
    for (int path = 0; path < paths; ++path)
    {
        ladders[path].copyLane(source.ladders[path], from, to);
        svfState[path][0][to] = source.svfState[path][0][from];
        svfState[path][1][to] = source.svfState[path][1][from];
        svfG[path][to] = source.svfG[path][from];
        svfDamping[path][to] = source.svfDamping[path][from];
        svfNorm[path][to] = source.svfNorm[path][from];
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
    svfG[path][slot] = c.svfG;
    svfDamping[path][slot] = c.svfDamping;
    svfNorm[path][slot] = c.svfNorm;
}

void VoiceFilterLanes::runTwoPole(int path, int slot, const float* in, float* out, int count,
                                  LadderFilter::FilterMode mode, float /*thermal*/) noexcept
{
    settleTwoPole(path, slot);
    const bool notch = mode == LadderFilter::FilterMode::Notch;
    float& s1 = svfState[path][0][slot];
    float& s2 = svfState[path][1][slot];
    const float g = svfG[path][slot];
    const float damping = svfDamping[path][slot];
    const float norm = svfNorm[path][slot];
    const float compensation = ladders[path].gainCompensation[slot];
    for (int i = 0; i < count; ++i)
        out[i] = LadderFilter::twoPoleStep(in[i], notch, s1, s2, g, damping, norm, compensation);
}

void VoiceFilterLanes::processTwoPole(int path, uint32_t members, const float* in, float* out, int count,
                                      LadderFilter::FilterMode mode, float thermal) noexcept
{
    if (!twoPoleFilterMode(mode))
        return;
    float x[4], y[4];
    for (uint32_t m = members; m != 0u; m &= m - 1u)
    {
        const int s = __builtin_ctz(m);
        for (int done = 0; done < count; done += 4)
        {
            const int n = std::min(4, count - done);
            for (int i = 0; i < n; ++i)
                x[i] = in[(done + i) * maxLanes + s];
            runTwoPole(path, s, x, y, n, mode, thermal);
            for (int i = 0; i < n; ++i)
                out[(done + i) * maxLanes + s] = y[i];
        }
    }
}

void VoiceFilterLanes::processSlot(int path, int slot, const float* in, float* out, int count,
                                   LadderFilter::FilterMode mode, float thermal) noexcept
{
    if (twoPoleFilterMode(mode))
    {
        runTwoPole(path, slot, in, out, count, mode, thermal);
        return;
    }
    // Only the slot's entries are read: a slot alone runs packed into a register of its own.
    alignas(64) float x[4 * maxLanes] {};
    alignas(64) float y[4 * maxLanes];
    for (int i = 0; i < count; ++i)
        x[i * maxLanes + slot] = in[i];
    ladders[path].processMembers(1u << slot, x, y, count, mode, thermal);
    for (int i = 0; i < count; ++i)
        out[i] = y[i * maxLanes + slot];
}

} // namespace VynDSP
