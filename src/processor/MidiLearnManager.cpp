/*
 * Turns incoming MIDI controller messages into parameter changes through a table that the message
 * thread may be editing, saving or restoring at the same moment. A message is first checked
 * against the lock-free route flags, then learned or looked up under a try-lock. The resulting
 * values are gathered in a ChangeList and sent to the parameters once the lock is released. A
 * message that finds the lock taken waits in its controller's slot, and the next successful
 * try-lock drains those slots before handling anything newer. Edits keep an entry's ID, its
 * resolved pointer and its route flag in step.
 */
#include "processor/MidiLearnManager.h"

#include <cmath>

namespace VynDSP
{

namespace
{
const juce::Identifier stateTag {"MIDILearnState"};
const juce::Identifier mappingTag {"Mapping"};
const juce::Identifier ccAttribute {"cc"};
const juce::Identifier paramIDAttribute {"paramID"};
const juce::Identifier minAttribute {"min"};
const juce::Identifier maxAttribute {"max"};
const juce::Identifier invAttribute {"inv"};

// Channel-mode messages (all sound off, reset all controllers, all notes off) keep their
// function whatever is bound to them, so they are never learned or consumed.
bool isChannelModeController(int cc) noexcept
{
    // Just these three are held back: 122 and 124 to 127 can still be learned and consumed.
    return cc == 120 || cc == 121 || cc == 123;
}

bool isControllerNumber(int cc) noexcept
{
    return cc >= 0 && cc < MidiLearnManager::numControllers;
}

// A stored state is only trusted when its text really is a number; the framework's
// accessors read "abc" as 0, which would bind bank select or collapse a range.
void readInteger(const juce::XmlElement& element, const juce::Identifier& name, int fallback, bool& ok, int& result)
{
    // A missing attribute is not an error. A Mapping without cc gets the fallback -1, which the
    // caller's range check then rejects.
    if (!element.hasAttribute(name.toString()))
    {
        result = fallback;
        return;
    }

    const auto text = element.getStringAttribute(name).trim();
    // Nine digits stop at 999999999, which fits in an int, so the conversion below cannot
    // overflow. A sign is refused too, so "-1" fails while " 64 " is trimmed and read as 64.
    if (text.isEmpty() || text.length() > 9 || !text.containsOnly("0123456789"))
    {
        // The flag is lowered here but never raised, so one flag can gather the outcome of several
        // reads.
        ok = false;
        return;
    }

    result = text.getIntValue();
}

void readFiniteFloat(const juce::XmlElement& element, const juce::Identifier& name, float fallback, bool& ok,
                     float& result)
{
    if (!element.hasAttribute(name.toString()))
    {
        result = fallback;
        return;
    }

    const auto text = element.getStringAttribute(name).trim();
    // The allowed characters keep out "nan" and "inf", and the digit test keeps out text such as
    // "e-".
    if (text.isEmpty() || !text.containsOnly("0123456789+-.eE") || !text.containsAnyOf("0123456789"))
    {
        ok = false;
        return;
    }

    const auto value = static_cast<float>(text.getDoubleValue());
    // Well-formed text can still be too large: "1e99" fits a double but becomes infinite as a
    // float, and is refused here.
    if (!std::isfinite(value))
    {
        ok = false;
        return;
    }

    result = value;
}
} // namespace

MidiLearnManager::MidiLearnManager()
{
    // Relaxed order is enough because no other thread can know the object while it is being
    // constructed.
    for (auto& flag : routedControllers)
        flag.store(false, std::memory_order_relaxed);

    // -1 marks an empty slot, since 0 is a valid controller value.
    deferredValues.fill(-1);
}

// With a range of 0.2 to 0.8, value 127 gives 0.8, or 0.2 when inverted. A minValue above maxValue
// is allowed and reverses the direction as well. The final clamp matters for wider ranges: with 0
// to 2, value 64 maps to about 1.008 and is returned as 1.
float MidiLearnManager::mapControllerValue(float minValue, float maxValue, bool inverted, int value) noexcept
{
    // Double precision: any two finite floats subtract without overflow.
    auto x = static_cast<double>(juce::jlimit(0, 127, value)) / 127.0;
    if (inverted)
        x = 1.0 - x;

    const auto lo = static_cast<double>(minValue);
    const auto mapped = lo + (static_cast<double>(maxValue) - lo) * x;
    return static_cast<float>(juce::jlimit(0.0, 1.0, mapped));
}

//==============================================================================
void MidiLearnManager::setParameterTree(juce::AudioProcessorValueTreeState* tree)
{
    std::lock_guard<std::mutex> lock(mutex);
    parameterTree = tree;

    // Every entry is looked up again so that no pointer from the previous tree stays in the table.
    // A null tree clears the pointers and route flags but keeps the IDs, so a later tree brings
    // the bindings back.
    for (int cc = 0; cc < numControllers; ++cc)
    {
        resolveLocked(mappings[(size_t)cc]);
        publishRoutingLocked(cc);
    }

    pendingParameter = (tree != nullptr && pendingParamID.isNotEmpty()) ? tree->getParameter(pendingParamID) : nullptr;
}

void MidiLearnManager::resolveLocked(MidiMappingEntry& entry) const
{
    entry.parameter =
        (parameterTree != nullptr && entry.paramID.isNotEmpty()) ? parameterTree->getParameter(entry.paramID) : nullptr;
}

void MidiLearnManager::publishRoutingLocked(int cc) noexcept
{
    // Call this after each change to an entry's pointer. A flag left false would make
    // processMidiController pass the message on without looking at the table.
    routedControllers[(size_t)cc].store(mappings[(size_t)cc].parameter != nullptr, std::memory_order_release);
}

void MidiLearnManager::sharePendingStringLocked()
{
    // Entries that name the pending parameter take the very same string object, so that
    // clearing them during learning (audio thread) drops a reference but never frees.
    if (pendingParamID.isEmpty())
        return;

    // Equal text is not enough here: two strings with the same characters can own separate
    // buffers, and the assignment replaces the entry's buffer with the pending one.
    for (auto& entry : mappings)
        if (entry.paramID == pendingParamID)
            entry.paramID = pendingParamID;
}

//==============================================================================
bool MidiLearnManager::processMidiController(int cc, int value)
{
    if (!isControllerNumber(cc) || isChannelModeController(cc))
        return false;

    // This early reading only decides whether the lock is worth trying. handleLocked reads the
    // flag again under the lock, because learning may have been cancelled in between.
    const bool learning = isLearning.load(std::memory_order_acquire);

    // Unbound controllers never touch the lock: the built-in function runs undelayed.
    if (!learning && !routedControllers[(size_t)cc].load(std::memory_order_acquire))
        return false;

    // The fixed array needs no allocation and cannot overflow: draining adds at most one change
    // for each of the 128 controllers, and the current message adds one more.
    ChangeList changes;
    bool consumed = false;

    {
        std::unique_lock<std::mutex> lock(mutex, std::try_to_lock);
        if (!lock.owns_lock())
        {
            deferMessage(cc, value);
            // The first controller to arrive during learning keeps this place, so a later one
            // cannot take over the binding.
            if (learning && deferredLearnController < 0)
                deferredLearnController = cc;
            return true;
        }

        // Older values go in first. If this controller also has a deferred value, both are applied
        // in order and the newer one ends up in the parameter.
        drainDeferredLocked(changes);
        consumed = handleLocked(cc, value, changes);
    }

    applyChanges(changes);
    return consumed;
}

void MidiLearnManager::applyDeferredControllers()
{
    // The count can be read without the lock because it is touched on the audio thread alone.
    if (deferredCount == 0)
        return;

    ChangeList changes;

    {
        std::unique_lock<std::mutex> lock(mutex, std::try_to_lock);
        // The slots stay filled, so nothing is lost and the next call tries again.
        if (!lock.owns_lock())
            return;

        drainDeferredLocked(changes);
    }

    applyChanges(changes);
}

void MidiLearnManager::deferMessage(int cc, int value) noexcept
{
    // The count tracks filled slots, not messages. Values 10, 20 and 30 for one controller raise
    // it once and leave 30 in the slot.
    auto& slot = deferredValues[(size_t)cc];
    if (slot < 0)
        ++deferredCount;

    slot = static_cast<std::int16_t>(juce::jlimit(0, 127, value));
}

void MidiLearnManager::drainDeferredLocked(ChangeList& changes)
{
    if (deferredCount == 0)
        return;

    // The message that arrived while learning is learned first, as it would have been.
    if (deferredLearnController >= 0)
    {
        const auto cc = deferredLearnController;
        const auto value = deferredValues[(size_t)cc];
        deferredLearnController = -1;

        if (value >= 0)
        {
            deferredValues[(size_t)cc] = -1;
            --deferredCount;

            // Learning may have been cancelled since the message was kept back; it then acts as an
            // ordinary message for its existing binding, if there is one.
            if (isLearning.load(std::memory_order_acquire))
                learnLocked(cc, value, changes);
            else
                handleLocked(cc, value, changes);
        }
    }

    // Slots are drained in controller order, not in order of arrival, and the loop ends as soon as
    // the count reaches zero.
    for (int cc = 0; cc < numControllers && deferredCount > 0; ++cc)
    {
        const auto value = deferredValues[(size_t)cc];
        if (value < 0)
            continue;

        deferredValues[(size_t)cc] = -1;
        --deferredCount;

        // Messages kept back from before learning started still go to their bindings.
        const auto& entry = mappings[(size_t)cc];
        if (entry.parameter != nullptr)
            changes.items[(size_t)changes.count++] = {
                entry.parameter, mapControllerValue(entry.minValue, entry.maxValue, entry.inverted, value)};
    }
}

bool MidiLearnManager::handleLocked(int cc, int value, ChangeList& changes)
{
    if (isLearning.load(std::memory_order_acquire))
        return learnLocked(cc, value, changes);

    const auto& entry = mappings[(size_t)cc];
    // The route flag was read before the lock was taken, so the binding may have gone since. The
    // message is then reported as not consumed.
    if (entry.parameter == nullptr)
        return false;

    changes.items[(size_t)changes.count++] = {
        entry.parameter, mapControllerValue(entry.minValue, entry.maxValue, entry.inverted, value)};
    return true;
}

bool MidiLearnManager::learnLocked(int cc, int value, ChangeList& changes)
{
    // Runs on the audio thread: only reference counts of strings move here. Every entry
    // holding the pending ID shares its string object (sharePendingStringLocked), and the
    // displaced ID of entry cc is parked for the message thread to release.
    if (pendingParamID.isNotEmpty())
    {
        float minValue = 0.0f;
        float maxValue = 1.0f;
        bool inverted = false;

        // The parameter leaves its old controller but takes its range and direction along. If
        // several entries hold the ID, the highest controller's settings are carried over; with no
        // earlier binding, 0 to 1 applies.
        for (int i = 0; i < numControllers; ++i)
        {
            auto& entry = mappings[(size_t)i];
            if (entry.paramID == pendingParamID)
            {
                minValue = entry.minValue;
                maxValue = entry.maxValue;
                inverted = entry.inverted;
                entry.paramID = juce::String();
                entry.parameter = nullptr;
                publishRoutingLocked(i);
            }
        }

        auto& target = mappings[(size_t)cc];
        // retiredParamID is empty at this point: this branch is the one place that fills it, and
        // it runs once per startLearning, which clears it. The swap therefore leaves the target
        // empty, and the assignment below frees nothing.
        if (target.paramID.isNotEmpty())
            target.paramID.swapWith(retiredParamID);

        target.paramID = pendingParamID;
        target.minValue = minValue;
        target.maxValue = maxValue;
        target.inverted = inverted;
        // The pointer was resolved when learning started. If it is null, the binding is still
        // stored, but it stays unrouted until a parameter tree resolves its ID.
        target.parameter = pendingParameter;
        publishRoutingLocked(cc);

        if (pendingParameter != nullptr)
            changes.items[(size_t)changes.count++] = {pendingParameter,
                                                      mapControllerValue(minValue, maxValue, inverted, value)};

        // The target entry now holds the same string, so this drops a reference without freeing
        // the buffer.
        pendingParamID = juce::String();
        pendingParameter = nullptr;
    }

    // With an empty pending ID nothing is bound, yet the message still ends learning and counts as
    // consumed.
    isLearning.store(false, std::memory_order_release);
    return true;
}

// The mutex is not recursive, so a listener that called back into a locking method such as
// getMapping would deadlock if this ran under the lock. Pointers here are never null, because each
// place that adds a change checks first.
void MidiLearnManager::applyChanges(const ChangeList& changes)
{
    // Outside the lock: the parameter's listeners (the pad relay among them) run from here.
    for (int i = 0; i < changes.count; ++i)
        changes.items[(size_t)i].parameter->setValueNotifyingHost(changes.items[(size_t)i].value);
}

//==============================================================================
void MidiLearnManager::assign(int cc, const juce::String& paramID, float minValue, float maxValue, bool inverted)
{
    if (!isControllerNumber(cc) || paramID.isEmpty())
        return;

    if (!std::isfinite(minValue))
        minValue = 0.0f;
    if (!std::isfinite(maxValue))
        maxValue = 1.0f;

    std::lock_guard<std::mutex> lock(mutex);

    // Clearing first leaves the ID on a single controller. Moving it from 7 to 20 empties entry 7
    // and lowers its flag before entry 20 is filled; if cc already holds the ID, it is cleared and
    // filled again.
    for (int i = 0; i < numControllers; ++i)
    {
        auto& entry = mappings[(size_t)i];
        if (entry.paramID == paramID)
        {
            entry.paramID = juce::String();
            entry.parameter = nullptr;
            publishRoutingLocked(i);
        }
    }

    auto& target = mappings[(size_t)cc];
    target.paramID = paramID;
    target.minValue = minValue;
    target.maxValue = maxValue;
    target.inverted = inverted;
    resolveLocked(target);
    publishRoutingLocked(cc);

    // An assignment made while learning is open may bring in the pending ID with a buffer of its
    // own, which learnLocked could then free on the audio thread.
    sharePendingStringLocked();
    retiredParamID = juce::String();
}

void MidiLearnManager::unassign(const juce::String& paramID)
{
    if (paramID.isEmpty())
        return;

    std::lock_guard<std::mutex> lock(mutex);

    for (int i = 0; i < numControllers; ++i)
    {
        if (mappings[(size_t)i].paramID == paramID)
        {
            // The default entry has a null pointer, so the publish that follows lowers the route
            // flag.
            mappings[(size_t)i] = MidiMappingEntry();
            publishRoutingLocked(i);
        }
    }

    retiredParamID = juce::String();
}

void MidiLearnManager::setRange(const juce::String& paramID, float minValue, float maxValue, bool inverted)
{
    if (paramID.isEmpty())
        return;
    if (!std::isfinite(minValue))
        minValue = 0.0f;
    if (!std::isfinite(maxValue))
        maxValue = 1.0f;

    std::lock_guard<std::mutex> lock(mutex);
    // The pointers do not change, so no route flag needs publishing. The parameter keeps its value
    // until the next controller message uses the new range.
    for (auto& entry : mappings)
        if (entry.paramID == paramID)
        {
            entry.minValue = minValue;
            entry.maxValue = maxValue;
            entry.inverted = inverted;
        }
}

void MidiLearnManager::startLearning(const juce::String& paramID)
{
    std::lock_guard<std::mutex> lock(mutex);

    pendingParamID = paramID;
    pendingParameter =
        (parameterTree != nullptr && paramID.isNotEmpty()) ? parameterTree->getParameter(paramID) : nullptr;
    sharePendingStringLocked();
    retiredParamID = juce::String();

    // Raised last and still under the lock: an audio thread that sees it either gets the lock with
    // the pending ID and pointer complete, or defers its message.
    isLearning.store(true, std::memory_order_release);
}

void MidiLearnManager::cancelLearning()
{
    // Lowered before waiting for the lock, so a controller message that gets the lock first
    // already acts as an ordinary one.
    isLearning.store(false, std::memory_order_release);

    std::lock_guard<std::mutex> lock(mutex);
    pendingParamID = juce::String();
    pendingParameter = nullptr;
    retiredParamID = juce::String();
}

juce::String MidiLearnManager::getPendingParamID() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return pendingParamID;
}

int MidiLearnManager::getControllerFor(const juce::String& paramID) const
{
    if (paramID.isEmpty())
        return -1;

    std::lock_guard<std::mutex> lock(mutex);
    for (int cc = 0; cc < numControllers; ++cc)
        if (mappings[(size_t)cc].paramID == paramID)
            return cc;

    return -1;
}

MidiMappingEntry MidiLearnManager::getMapping(int cc) const
{
    if (!isControllerNumber(cc))
        return {};

    std::lock_guard<std::mutex> lock(mutex);
    return mappings[(size_t)cc];
}

//==============================================================================
std::unique_ptr<juce::XmlElement> MidiLearnManager::saveToXml() const
{
    // Copying under the lock keeps the snapshot consistent, while the slower XML building runs
    // without making the audio thread defer messages.
    std::array<MidiMappingEntry, numControllers> copy;
    {
        std::lock_guard<std::mutex> lock(mutex);
        copy = mappings;
    }

    auto element = std::make_unique<juce::XmlElement>(stateTag);

    for (int cc = 0; cc < numControllers; ++cc)
    {
        const auto& entry = copy[(size_t)cc];
        // The test is on the ID and not on the pointer, so bindings that no tree has resolved yet
        // are saved too.
        if (entry.paramID.isEmpty())
            continue;

        auto* child = element->createNewChildElement(mappingTag);
        child->setAttribute(ccAttribute, cc);
        child->setAttribute(paramIDAttribute, entry.paramID);
        child->setAttribute(minAttribute, static_cast<double>(entry.minValue));
        child->setAttribute(maxAttribute, static_cast<double>(entry.maxValue));
        child->setAttribute(invAttribute, entry.inverted ? 1 : 0);
    }

    return element;
}

void MidiLearnManager::loadFromXml(const juce::XmlElement* element)
{
    if (element == nullptr || !element->hasTagName(stateTag))
        return;

    // Parse into a fresh table first: the lock is then held only for the exchange.
    std::array<MidiMappingEntry, numControllers> restored;
    juce::AudioProcessorValueTreeState* tree = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex);
        tree = parameterTree;
    }

    for (auto* child : element->getChildWithTagNameIterator(mappingTag.toString()))
    {
        bool ok = true;
        int cc = -1;
        int inv = 0;
        float minValue = 0.0f;
        float maxValue = 1.0f;

        readInteger(*child, ccAttribute, -1, ok, cc);
        readFiniteFloat(*child, minAttribute, 0.0f, ok, minValue);
        readFiniteFloat(*child, maxAttribute, 1.0f, ok, maxValue);
        readInteger(*child, invAttribute, 0, ok, inv);

        const auto paramID = child->getStringAttribute(paramIDAttribute);

        if (!ok || !isControllerNumber(cc) || paramID.isEmpty())
            continue;

        juce::RangedAudioParameter* parameter = nullptr;
        if (tree != nullptr)
        {
            parameter = tree->getParameter(paramID);
            if (parameter == nullptr)
                continue; // names nothing this instrument has
        }

        // When two children name the same controller, the later one wins. Without a tree the
        // pointer stays null and setParameterTree resolves it later.
        restored[(size_t)cc] = {paramID, minValue, maxValue, inv != 0, parameter};
    }

    {
        std::lock_guard<std::mutex> lock(mutex);

        // The tree could only have changed in between through another message-thread call.
        if (parameterTree != tree)
            for (auto& entry : restored)
                resolveLocked(entry);

        // Controllers absent from the XML become unbound by this swap, so all 128 flags are
        // published again, not just those that were read.
        std::swap(mappings, restored);
        for (int cc = 0; cc < numControllers; ++cc)
            publishRoutingLocked(cc);

        sharePendingStringLocked();
        retiredParamID = juce::String();
    }
    // The previous table's strings are released here, outside the lock.
}

} // namespace VynDSP
