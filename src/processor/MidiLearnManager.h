#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace VynDSP
{

/** One controller's binding. `parameter` is the bound parameter resolved from `paramID`
    on the message thread, so the audio thread never looks a parameter up by its ID. It is
    null while the ID is empty, names no parameter, or no parameter tree is known yet. */
struct MidiMappingEntry
{
    juce::String paramID;
    float minValue = 0.0f;
    float maxValue = 1.0f;
    bool inverted = false;
    juce::RangedAudioParameter* parameter = nullptr;
};

/** The table of learned MIDI controllers: one entry per controller number 0..127.

    Threads: `processMidiController` and `applyDeferredControllers` belong to the audio
    thread, everything else to the message thread.

    The audio thread never waits for `mutex`: it only try-locks it. When the message thread
    happens to hold it (a scan, an edit, a save or a restore), the controller message is kept
    in a small per-controller slot (latest value wins) and applied at the next successful
    try-lock: the next controller message or the next block's `applyDeferredControllers`.
    Whether such a message is consumed is still answered at once from `routedControllers`,
    a lock-free mirror of "this controller drives an existing parameter" that every writer
    updates under the lock.

    Learning changes the table on the audio thread without allocating or freeing memory:
    `startLearning` makes every entry already bound to the pending ID share the pending
    ID's string, and the ID a learned controller displaces is parked in `retiredParamID`
    until the message thread clears it. That is why learning must be started and cancelled
    through `startLearning` and `cancelLearning` rather than by writing the members. */
class MidiLearnManager
{
public:
    static constexpr int numControllers = 128;

    MidiLearnManager();

    /** Message thread. Points the table at the processor's parameter tree and resolves
        every bound ID (and the pending one) to its parameter. Null detaches it. */
    void setParameterTree(juce::AudioProcessorValueTreeState* tree);

    /** Audio thread. Offers one controller message (120, 121 and 123 are never taken).
        True when the message was consumed: learned, or bound to an existing parameter. */
    bool processMidiController(int cc, int value);

    /** Audio thread, once per block before the block's MIDI: applies messages that were
        kept back because the table was busy. Does nothing when there are none. */
    void applyDeferredControllers();

    /** Message thread. Binds cc to paramID, moving any other binding of that ID. An empty
        ID or a cc outside 0..127 is ignored; a non-finite bound falls back to 0 or 1. */
    void assign(int cc, const juce::String& paramID, float minValue, float maxValue, bool inverted);

    /** Message thread. Every binding of paramID becomes unbound with range 0..1, not inverted. */
    void unassign(const juce::String& paramID);

    /** Message thread. Sets the range and direction of every binding of paramID, keeping its
        controller. A non-finite bound falls back to 0 or 1. */
    void setRange(const juce::String& paramID, float minValue, float maxValue, bool inverted);

    /** Message thread. The next controller message binds paramID. */
    void startLearning(const juce::String& paramID);

    /** Message thread. Ends learning without binding anything. */
    void cancelLearning();

    /** Message thread. The pending parameter's ID while learning, else empty. */
    juce::String getPendingParamID() const;

    /** Message thread. The lowest controller bound to paramID, or -1. */
    int getControllerFor(const juce::String& paramID) const;

    /** Message thread. A copy of one entry; an unbound default for a cc outside 0..127. */
    MidiMappingEntry getMapping(int cc) const;

    /** Message thread. The "MIDILearnState" element with one "Mapping" per bound controller. */
    std::unique_ptr<juce::XmlElement> saveToXml() const;

    /** Message thread. Replaces the whole table from a "MIDILearnState" element; null or any
        other element leaves it unchanged. Unusable "Mapping" children are skipped. */
    void loadFromXml(const juce::XmlElement* element);

    /** The controller-to-parameter law: x = value / 127, reversed when inverted, spread over
        minValue..maxValue and clamped to the normalised range 0..1. */
    static float mapControllerValue(float minValue, float maxValue, bool inverted, int value) noexcept;

    /** Guards `mappings` and the learning state. The editor may hold it to scan `mappings`;
        it must change them only through the methods above. */
    mutable std::mutex mutex;
    std::array<MidiMappingEntry, numControllers> mappings;

    /** Read by the editor without the lock (overlay, timer). */
    std::atomic<bool> isLearning {false};

private:
    struct ParameterChange
    {
        juce::RangedAudioParameter* parameter;
        float value;
    };

    struct ChangeList
    {
        std::array<ParameterChange, numControllers + 1> items;
        int count = 0;
    };

    bool handleLocked(int cc, int value, ChangeList& changes);
    bool learnLocked(int cc, int value, ChangeList& changes);
    void drainDeferredLocked(ChangeList& changes);
    void deferMessage(int cc, int value) noexcept;
    static void applyChanges(const ChangeList& changes);

    void resolveLocked(MidiMappingEntry& entry) const;
    void publishRoutingLocked(int cc) noexcept;
    void sharePendingStringLocked();

    juce::String pendingParamID;
    juce::RangedAudioParameter* pendingParameter = nullptr;
    juce::String retiredParamID;
    juce::AudioProcessorValueTreeState* parameterTree = nullptr;

    /** Lock-free mirror of `mappings[cc].parameter != nullptr`, written under `mutex`. */
    std::array<std::atomic<bool>, numControllers> routedControllers;

    // Audio thread only: messages kept back while the table was busy.
    std::array<std::int16_t, numControllers> deferredValues;
    int deferredCount = 0;
    int deferredLearnController = -1;
};

} // namespace VynDSP
