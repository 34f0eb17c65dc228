#pragma once

#include "dsp/effects/rack/FXModule.h"
#include "processor/ParameterIds.h"
#include "ui/look/DraggingHandCursor.h"
#include "ui/rack/RackSlotButtons.h"
#include "ui/rack/RackSlotSwitches.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class EditorLink;

namespace VynUI
{
// The rack slots' parameter families, shared by the canvas and its menus.
namespace RackSlotParams
{
inline constexpr auto slotOn = VynDSP::paramFamily("FX_SLOT_{n}_ON");
inline constexpr auto slotParallel = VynDSP::paramFamily("FX_SLOT_{n}_PARALLEL");
inline constexpr auto slotType = VynDSP::paramFamily("FX_SLOT_{n}_TYPE");
} // namespace RackSlotParams

class FXModulesLookAndFeel;

// The rack page's module canvas: the six rack slots side by side in processing order, each a
// faceplate with its power and routing switches, options arrow and five knobs, or an add button
// when the slot is empty. Dragging a faceplate's upper band reorders the rack.
//
// Slot numbers (0..5) name an engine slot and its FX_SLOT_<n>_ parameters and index every per-slot
// control; display positions (0..5, left to right) index the engine's slot order. Layout,
// hit-testing and dragging work in positions, everything bound to a parameter in slot numbers.
// The order is read from the engine each time, never copied.
//
// Its module table is the one source of every faceplate's natural width (and so of the whole rack
// layout), of each module's knob look and of the knob labels that the faceplates print and the
// knob readout keys its units on.
class ModularRackCanvas : public juce::Component,
                          public juce::AudioProcessorValueTreeState::Listener,
                          public juce::Slider::Listener
{
public:
    struct ModuleDef
    {
        VynDSP::FXType type;
        const char* id;             // short lower-case key of the module kind
        const char* name;           // display name; prefix of the knob tooltips
        const char* subtitle;       // one-line description, empty for the empty slot
        float width;                // natural faceplate width in canvas pixels
        const char* knobStyle;      // component ID given to the module's knobs; picks their look
        const char* paramLabels[5]; // P1..P5
    };

    // The row of a module kind; any value outside 0..44 gives the empty slot's row, so a corrupt
    // or future type number still lays out and draws as an empty slot.
    static const ModuleDef& getDefForType(int type) noexcept;

    static constexpr int numSlots = 6;
    static constexpr int knobsPerSlot = 5;
    static constexpr int numDimensionModes = 4;

    // Module menu result codes besides "type + 1" (1..45); 0 is a dismissed menu.
    static constexpr int clearSlotCode = 1000;
    static constexpr int flipRoutingCode = 2000;

    // The band at the top of every faceplate that picks it up for reordering (rows, inclusive).
    static constexpr int dragBandTop = 14;
    static constexpr int dragBandBottom = 56;

    ModularRackCanvas(EditorLink& link, juce::AudioProcessorValueTreeState& parameters,
                      FXModulesLookAndFeel& lookAndFeel);
    ~ModularRackCanvas() override;

    // Re-reads the six slot types and shows the controls that match; neither lays out nor repaints.
    void updateSlotConfigs();

    // Faceplate rectangle of display position `position` on a canvas of the given size.
    juce::Rectangle<float> getSlotBounds(int position, float width, float height) const;
    // Display position whose faceplate, widened by the gap to its right, holds x; -1 for none.
    int getOrderIndexAtX(float x) const;
    // Natural width of the module shown in a slot (the empty slot's for a type outside the table).
    float getNaturalSlotWidth(int slot) const noexcept;

    // Module menus: the options menu of an occupied slot and the selector of an empty one. Both
    // are asynchronous and hand their result to handleModuleMenuResult; a result that arrives
    // after the canvas is gone is dropped.
    void showModuleMenu(int slot);
    void showModuleSelectorMenu(int slot);
    static juce::PopupMenu createModuleOptionsMenu(bool routingParallel, juce::LookAndFeel* look);
    static juce::PopupMenu createModuleSelectorMenu(juce::LookAndFeel* look);
    // 1..45 puts type code - 1 in the slot, clearSlotCode empties it, flipRoutingCode flips its
    // routing; anything else (a dismissed menu) does nothing.
    void handleModuleMenuResult(int slot, int code);

    // Writes a slot's module type and switches the slot on (off for the empty slot); the slot's
    // knob values and routing are kept, so a new module starts where the old one was set.
    void setSlotModuleType(int slot, VynDSP::FXType type);

    // One of the four DIMENSION D knob presets, written to the lowest-numbered slot holding
    // DIMENSION D; the mode outside 0..3 is clamped.
    void selectDimensionMode(int mode);

    void mouseMove(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;
    void resized() override;
    void sliderValueChanged(juce::Slider*) override;
    void parameterChanged(const juce::String& parameterID, float newValue) override;

    // The slots' controls and state, indexed by slot number.
    int slotTypes[numSlots] = {0, 0, 0, 0, 0, 0};
    ModulePowerSwitch powerSwitches[numSlots];
    ModuleRoutingSwitch routingSwitches[numSlots];
    ModuleOptionsButton optionsButtons[numSlots];
    EmptySlotAddButton addButtons[numSlots];
    juce::Slider knobs[numSlots][knobsPerSlot];
    std::array<std::unique_ptr<DimensionModeButton>, numDimensionModes> dimensionButtons;
    int dimensionMode = 1;

    // Runs after the canvas took over changed slot types (a module chosen or cleared here, or a
    // type changed from outside), so its owner can fit the canvas to the new natural widths.
    std::function<void()> onSlotTypesRefreshed;

    // Meter values of the tape and compressor faces, written by the editor's timer, which also
    // asks for the repaint.
    float tapeDriveLevel = 0.0f;
    float compressorGainReductionDb = 0.0f;

    // The reorder gesture, between press and release.
    bool isDragging = false;
    int dragFromIndex = -1;
    int dragToIndex = -1;

private:
    EditorLink& link;
    juce::AudioProcessorValueTreeState& parameters;
    FXModulesLookAndFeel& lookAndFeel;

    // Made on the message thread before the canvas listens to any parameter: the type listener
    // may run on another thread, where it only copies this reference into the message it posts.
    // Taking a first weak reference there would race with the message thread.
    juce::Component::SafePointer<ModularRackCanvas> asyncSelf;
    // Made once: every cursor made from an image is a new one for the window system.
    const juce::MouseCursor handCursor = makeDraggingHandCursor();

    // Declared after the controls they bind, so they let go of them first.
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>> buttonAttachments;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> sliderAttachments;

    void paintModuleFaceplate(juce::Graphics&, int slot, VynDSP::FXType type, juce::Rectangle<float> bounds,
                              bool enabled);
    void paintRail(juce::Graphics&, float y0) const;
    // Slot shown at a display position (position outside 0..5: -1).
    int slotAt(int position) const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ModularRackCanvas)
};

} // namespace VynUI
