#pragma once

#include "dsp/voices/osc/OscillatorLanes.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace VynDSP
{

// Whether the saw lanes' kernels take an increment (SawLanes::setFrequency): one in (0, 0.25).
inline bool sawLanesTake(double increment) noexcept
{
    return increment > 0.0 && increment < 0.25;
}

// How a section's saws run for the lanes set in `moving`, those in `alone` each through its own
// render, over the registers from `from` up to `to` (multiples of eight): where a few lanes move
// (up to four besides those alone: a voice alone always) each runs at width one, else they run
// in registers. Worked out once for as long as the lanes that move stand (sectionSaws).
struct SectionSaws
{
    uint64_t held = 0;  // the lanes that move, but for those alone
    uint64_t alone = 0; // the lanes that move alone
    int from = 0;
    int to = 0;
    bool inRegisters = false;
};

inline SectionSaws sectionSaws(uint64_t moving, uint64_t alone, int from, int to) noexcept
{
    // Up to four lanes moving, each runs at width one: a register run costs its setup and the
    // lanes standing still beside them, which a voice alone (three lanes at most) and a section
    // with a note or two held pay for nothing; from about eight lanes on the registers are faster.
    // A few steps clear four bits, where a count of the bits would be a call on the baseline set.
    alone &= moving;
    const uint64_t held = moving & ~alone;
    uint64_t beyondFew = held;
    for (int i = 0; i < 4; ++i)
        beyondFew &= beyondFew - 1;
    return {held, alone, from, to, beyondFew != 0};
}

// `subSamples` samples of each lane of `run` into out[i * SawLanes::maxLanes + lane]. The other
// lanes stand still; their slots are left as they are where the lanes run at width one, and take
// the last output of the lanes standing still in the registers that run.
inline void renderSectionSaws(KernelSet set, SawLanes& saws, const SectionSaws& run, float* out,
                              int subSamples) noexcept
{
    if (run.inRegisters)
    {
        // Only the lanes rendered count: with none of them still, the kernels skip the masking.
        const uint64_t rendered = ((uint64_t {1} << run.to) - 1u) & ~((uint64_t {1} << run.from) - 1u);
        saws.renderHeld(set, out, subSamples, run.from, run.to, ~run.held & rendered);
    }
    else
        for (uint64_t left = run.held; left != 0; left &= left - 1)
        {
            // A few samples a call, then into the lane's column.
            const int lane = std::countr_zero(left);
            float column[8];
            for (int i = 0; i < subSamples; i += 8)
            {
                const int n = std::min(8, subSamples - i);
                saws.renderLane(lane, column, n);
                for (int j = 0; j < n; ++j)
                    out[(i + j) * SawLanes::maxLanes + lane] = column[j];
            }
        }
    for (uint64_t left = run.alone; left != 0; left &= left - 1)
    {
        const int lane = std::countr_zero(left);
        for (int i = 0; i < subSamples; ++i)
            out[i * SawLanes::maxLanes + lane] = saws.renderOscillator(lane, false, 0.0, nullptr, nullptr);
    }
}

} // namespace VynDSP
