#pragma once

#include "dsp/effects/rack/FXRackEngine.h"
#include "dsp/sequencing/ShaperStepEngine.h"
#include "presets/PresetData.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace VynDSP::PluginState
{

// 3: the voice oversampling choice lists "2x Standard" first; version 2 and before stored the
// oversampling factor itself.
inline constexpr int currentVersion = 3;
inline constexpr int defaultUiWidth = 1260;
inline constexpr int defaultUiHeight = 690;
inline constexpr int numUserPrograms = 16;

// The sequencer's steps: drawn on the sequencer page or installed from a pattern, they belong
// to no parameter, so the state carries them itself.
struct SequencerSteps
{
    static constexpr int count = ShaperStepEngine::maxSteps;
    int pattern = -1; // the pattern they came from, -1 once edited or unknown
    float levels[count] {};
    int shapes[count] {};
    bool gates[count] {};
};

// The child that holds them, written after the processor's other tables.
inline constexpr const char* sequencerStepsTag = "SequencerSteps";
std::unique_ptr<juce::XmlElement> sequencerStepsToXml(const SequencerSteps&);
// Nothing unless all 32 steps are there with levels 0..1 and known shapes.
std::optional<SequencerSteps> sequencerStepsFromXml(const juce::XmlElement&);

// The effect rack's slot order as text: the slot numbers in display order joined by ",". Reading
// takes exactly a permutation of the slots and nothing else.
std::optional<std::array<int, FXRackEngine::numSlots>> readSlotOrder(const juce::String& text);
juce::String writeSlotOrder(const int order[FXRackEngine::numSlots]);

// The root attribute that carries the loaded preset's output trim (a linear gain); readers that
// do not know it ignore it.
inline constexpr const char* presetTrimAttribute = "presetGainTrim";

// Where the rack's settings came from: the source's name, its kind (0 a program, 1 a factory
// chain, 2 a user chain file) and whether the settings had changed since.
inline constexpr const char* rackSourceAttribute = "rackSource";
inline constexpr const char* rackSourceKindAttribute = "rackSourceKind";
inline constexpr const char* rackSourceChangedAttribute = "rackSourceChanged";
struct SavedRackSource
{
    static constexpr int numKinds = 3;
    juce::String name;
    int kind = 0;
    bool changed = false;
};

// The root attributes the processor writes, in their order.
inline constexpr const char* rootAttributes[] = {"stateVersion",
                                                 "uiWidth",
                                                 "uiHeight",
                                                 "browsingFavorites",
                                                 "currentPresetIndex",
                                                 "fxOrder",
                                                 "performXYConfig",
                                                 "seqLocked",
                                                 "fxRackLocked",
                                                 presetTrimAttribute,
                                                 rackSourceAttribute,
                                                 rackSourceKindAttribute,
                                                 rackSourceChangedAttribute};
// Children that belong to the processor's own tables, not to the parameter tree.
inline constexpr const char* ownChildren[] = {"UserPrograms", "MIDILearnState", "MasterEqualizer", sequencerStepsTag};

// A saved state read in full before the processor takes any of it in. A value that cannot be
// read falls back on its own (to its default, or to what the processor holds) and the rest is
// restored.
struct Document
{
    // The whole document; it becomes the parameter tree's state.
    std::unique_ptr<juce::XmlElement> xml;
    int version = 1;
    // Every stored value of an existing parameter, normalised, in document order, with the
    // renamed and re-numbered parameters of older versions carried over.
    std::vector<std::pair<juce::RangedAudioParameter*, float>> values;
    int uiWidth = defaultUiWidth;
    int uiHeight = defaultUiHeight;
    std::optional<bool> browsingFavorites;
    bool seqLocked = false;
    bool fxRackLocked = false;
    std::optional<float> presetGainTrim;
    int currentPresetIndex = -1;
    // Present only when the stored order is a permutation of the slots.
    std::optional<std::array<int, FXRackEngine::numSlots>> fxOrder;
    std::optional<juce::String> performXYConfig;
    // (program index 0..15, record) for each stored program that holds a preset.
    std::vector<std::pair<int, PresetData>> userPrograms;
    // Children of `xml`; null when the document has none.
    const juce::XmlElement* midiLearn = nullptr;
    const juce::XmlElement* equalizer = nullptr;
    // Absent in documents written before the state carried the steps, or when they are unusable.
    std::optional<SequencerSteps> sequencerSteps;
    // Absent in documents written before the state carried it, or when its kind is unknown.
    std::optional<SavedRackSource> rackSource;
};

// The document of a state blob, or nothing when the blob is no state: not wrapped XML, cut
// short, nested too deeply to parse, or another root than the tree's state type. Reads `tree`
// only to resolve parameter IDs.
std::optional<Document> read(const void* data, int sizeInBytes, juce::AudioProcessorValueTreeState& tree);

} // namespace VynDSP::PluginState
