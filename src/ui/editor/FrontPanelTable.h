#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstddef>

// The front panel's parameter-bound controls, one row each: the editor creates, binds, shows and
// places every control from this table, and the panel artwork letters each control's caption.
// The rows are generated from tools/data/front_panel_controls.tsv by tools/gen_front_panel.py.
namespace VynUI
{
enum class ControlKind
{
    knob,        // rotary slider
    selector,    // SegmentedSwitchSlider with step names
    toggle,      // juce::ToggleButton
    textButton,  // juce::TextButton that toggles
    outputPower, // OutputPowerButton
    combo,       // ElegantComboBox
    route,       // LfoRouteToggle, not attached: it writes two parameters
    orbitButton  // the joystick's own orbit/bounce toggle
};

// Where a control sits. The strips (lfo1/lfo2, osc1..osc3) share one place each and are shown
// one at a time; header holds the four option selectors, mpe the controls the drawer hosts.
enum class PanelSection
{
    header,
    keyAssign,
    flanger,
    arp,
    lfo1,
    lfo2,
    osc1,
    osc2,
    osc3,
    synth,
    brass,
    strings,
    master,
    mpe
};

struct PanelControl
{
    const char* id;
    ControlKind kind;
    const char* buttonText;
    PanelSection section;
    juce::Rectangle<int> bounds;     // on the 1560 x 720 canvas
    bool placed;                     // false: always hidden, or placed by the drawer or the joystick
    const char* tooltip;             // empty: no tooltip
    const char* items;               // "|"-separated steps or combo items; "@waveInfos" for the waves
    const char* caption;             // the panel's caption over the control; empty: none
    juce::Rectangle<int> captionBox; // the caption's box, its left and top measured from `bounds`'
};

constexpr size_t panelControlCount = 182;
extern const std::array<PanelControl, panelControlCount> panelControls;

// Where a control's caption is lettered on the canvas: its box follows the control.
juce::Rectangle<int> captionBounds(const PanelControl&) noexcept;

// Index of a row by parameter ID, or -1.
int findPanelControl(const juce::String& id);

// The steps of a selector or the items of a combo box, in order.
juce::StringArray panelControlItems(const PanelControl&);

// Bound, but never shown on the panel: kept so they follow their parameters.
bool isAlwaysHiddenControl(const juce::String& id);
} // namespace VynUI
