/*
 * Compares and merges undo snapshots, in which the bit mask `parts` says which fields carry
 * meaning. Fields of a part whose bit is clear are neither compared nor copied, so a new field has
 * to join its part in both operations.
 */
#include "processor/EditedState.h"

#include <algorithm>

namespace
{
bool sameSteps(const VynDSP::PluginState::SequencerSteps& a, const VynDSP::PluginState::SequencerSteps& b)
{
    using Steps = VynDSP::PluginState::SequencerSteps;
    // The length comes from Steps::count, so the three arrays must each hold that many entries.
    return a.pattern == b.pattern && std::equal(a.levels, a.levels + Steps::count, b.levels) &&
           std::equal(a.shapes, a.shapes + Steps::count, b.shapes) &&
           std::equal(a.gates, a.gates + Steps::count, b.gates);
}
} // namespace

bool EditedState::operator==(const EditedState& other) const
{
    if (parts != other.parts)
        return false;
    const auto holds = [this](Part part) { return (parts & part) != 0; };
    // A part not held passes unread: with parts = program | pads (5), differing slot orders still
    // compare equal.
    return (!holds(program) || (programIndex == other.programIndex && programTrim == other.programTrim)) &&
           (!holds(rack) || (rackSource == other.rackSource && slotOrder == other.slotOrder)) &&
           (!holds(pads) || (padConfig == other.padConfig && padTargets == other.padTargets)) &&
           (!holds(sequencer) || sameSteps(steps, other.steps)) &&
           (!holds(equalizer) || equalizerXml == other.equalizerXml);
}

void EditedState::adopt(const EditedState& other)
{
    const auto takes = [&other](Part part) { return (other.parts & part) != 0; };
    if (takes(program))
    {
        programIndex = other.programIndex;
        programTrim = other.programTrim;
    }
    if (takes(rack))
    {
        rackSource = other.rackSource;
        slotOrder = other.slotOrder;
    }
    if (takes(pads))
    {
        padConfig = other.padConfig;
        padTargets = other.padTargets;
    }
    if (takes(sequencer))
        steps = other.steps;
    if (takes(equalizer))
        equalizerXml = other.equalizerXml;
    // The masks unite: program (1) adopting rack (2) gives 3, and the program fields stay as they
    // were.
    parts |= other.parts;
}
