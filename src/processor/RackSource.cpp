/*
 * Remembers what the effect rack held when a chain or program filled it, so that a later look at
 * the parameters can tell whether anything has moved. take() snapshots the values and slot order,
 * changed() reads the parameters afresh and compares, and restore() is take() plus a remembered
 * "already changed" flag. All snapshots go through read(), so index i means the same parameter in
 * each.
 */
#include "processor/RackSource.h"

#include "processor/ParameterIds.h"

#include <algorithm>
#include <iterator>

namespace VynDSP
{
namespace
{
constexpr int numSlots = RackSource::numSlots;
// numValues counts on this: two rack-wide values plus eight per slot (type, on, parallel and five
// knobs). Another knob here without raising the eight in the header would write past the array.
constexpr int knobsPerSlot = 5;

// The parameters a chain holds, in a fixed order.
std::array<ParamId, RackSource::numValues> chainParameters()
{
    constexpr auto type = paramFamily("FX_SLOT_{n}_TYPE");
    constexpr auto on = paramFamily("FX_SLOT_{n}_ON");
    constexpr auto parallel = paramFamily("FX_SLOT_{n}_PARALLEL");
    constexpr auto knob = paramFamily("FX_SLOT_{n}_P{k}");
    std::array<ParamId, RackSource::numValues> ids {};
    size_t i = 0;
    ids[i++] = pid("FX_RACK_OUT_VOL");
    ids[i++] = pid("FX_RACK_SOFTCLIP");
    for (int n = 0; n < numSlots; ++n)
    {
        ids[i++] = type.at(n);
        ids[i++] = on.at(n);
        ids[i++] = parallel.at(n);
        // Knob numbers in the ids start at 1, while slots count from 0.
        for (int k = 1; k <= knobsPerSlot; ++k)
            ids[i++] = knob.at(n, k);
    }
    return ids;
}
} // namespace

RackSource::Values RackSource::read(const juce::AudioProcessorValueTreeState& parameters)
{
    static const auto ids = chainParameters();
    Values values {};
    // An id the tree does not know leaves 0 in every snapshot, so it never counts as a change.
    for (size_t i = 0; i < ids.size(); ++i)
        if (const auto* parameter = parameters.getParameter(ids[i].text))
            values[i] = parameter->getValue();
    return values;
}

void RackSource::take(Kind kind, const juce::String& name, const juce::AudioProcessorValueTreeState& parameters,
                      const Order& order)
{
    sourceKind = kind;
    sourceName = name;
    held = read(parameters);
    std::copy(std::begin(order), std::end(order), heldOrder.begin());
    changedBeforeRestore = false;
}

void RackSource::restore(Kind kind, const juce::String& name, bool changedWhenSaved,
                         const juce::AudioProcessorValueTreeState& parameters, const Order& order)
{
    // take() clears the flag, so the saved one must be set after it.
    take(kind, name, parameters, order);
    changedBeforeRestore = changedWhenSaved;
}

bool RackSource::changed(const juce::AudioProcessorValueTreeState& parameters, const Order& order) const
{
    return changedBeforeRestore || !std::equal(std::begin(order), std::end(order), heldOrder.begin()) ||
           read(parameters) != held;
}

} // namespace VynDSP
