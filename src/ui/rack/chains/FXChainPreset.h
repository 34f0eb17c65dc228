#pragma once

#include "dsp/effects/rack/FXModuleList.h"
#include "processor/ParameterCatalogue.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <optional>
#include <vector>

namespace VynUI
{

class ModularRackCanvas;

// The module type names in VynDSP::FXType order: the slot type parameters' own choice list, also
// written beside each type number in chain files.
inline const VynDSP::ParamChoiceList& fxTypeNames = VynDSP::ParameterCatalogue::fxTypeNames;

// One rack slot of an effect chain, addressed by slot number (never by display order).
struct FXSlotSetting
{
    static constexpr int emptyType = VynDSP::FX_EMPTY;
    static constexpr int maxType = VynDSP::FX_NUM_TYPES - 1;
    static constexpr int numKnobs = 5;

    int typeId = emptyType;
    bool enabled = true;
    bool parallel = false;                              // false: series
    float p[numKnobs] = {5.0f, 5.0f, 5.0f, 5.0f, 5.0f}; // knob scale 0..10; p[4] is the MIX knob
};

// A snapshot of the effect rack's settings. masterOn is kept and saved, never applied: a chain
// changes what the rack does, not whether it runs.
struct FXChainPreset
{
    static constexpr int numSlots = 6;
    static constexpr float defaultOutVolume = 7.0f; // unity gain

    juce::String name;
    juce::String category;
    bool masterOn = false;
    float outVolume = defaultOutVolume;
    bool softClip = true;
    std::vector<FXSlotSetting> slots; // entry n for slot n
    // The rack's display and processing order when the chain was saved (slot numbers, first
    // processed first), so the chain sounds as it was heard. Absent in the factory chains and in
    // files written before chains kept it: such a chain runs in slot-number order.
    std::optional<std::array<int, numSlots>> slotOrder;
};

// The factory chains, built on first use and kept unchanged for the life of the process; a
// chain's position is its factory index.
const std::vector<FXChainPreset>& getFactoryFXChains();
// The generated table behind getFactoryFXChains.
std::vector<FXChainPreset> buildFactoryFXChains();

// Writes a chain into the rack parameters as a user gesture would (host-notifying setters), slot
// n's record into slot n's parameters; slots the chain lacks become empty, on, series, 5.0. The
// rack's power is left as it is. Values outside their ranges, or not finite, never reach the
// parameters: knobs and the output are clamped to 0..10 (a non-finite one takes its default) and a
// type outside 0..44 is the empty slot. IDs that the tree does not have are skipped.
void applyFXChainToParameters(juce::AudioProcessorValueTreeState& parameters, const FXChainPreset& chain);

// applyFXChainToParameters, then the canvas shows the new modules at once.
void applyFXChainPreset(juce::AudioProcessorValueTreeState& parameters, ModularRackCanvas& canvas,
                        const FXChainPreset& chain);

// The rack's current settings (the parameters' plain values) as a "User" chain of six slots;
// an empty name gives "User Chain".
FXChainPreset captureCurrentFXChain(const juce::AudioProcessorValueTreeState& parameters, const juce::String& name);

// A slot record with every value made safe for the parameters: see applyFXChainToParameters.
FXSlotSetting sanitisedSlot(const FXSlotSetting& slot);
float sanitisedKnob(double value, float fallback);

} // namespace VynUI
