#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstddef>
#include <optional>
#include <span>

// The front panel's parameter-bound controls, one row each: the editor creates, binds, shows and
// places every control from this table, and the panel artwork letters each control's caption.
// The artwork around the controls (frames, panel, sub-headers, grooves, effect boxes) is placed
// from them, and so are the children bound to no parameter (the preset bar, the joystick, the strip
// tabs, the waveform displays). The three tables are generated from tools/data/front_panel_*.tsv
// by tools/gen_front_panel.py.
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

enum class ArtworkKind
{
    frame,     // a section frame with its title bar
    panel,     // the inset panel of the oscillator strips
    subHeader, // a line across the synthesizer section with its text in a pill
    groove,    // a line between two rows of controls
    effectBox  // a box round one effect's controls in the master section, with its title
};

struct ArtworkMargins
{
    int left, top, right, bottom;
};

struct PanelArtwork
{
    const char* name;
    ArtworkKind kind;
    const char* text; // a frame's title, a sub-header's text, an effect box's title; empty: none
    bool highlighted;
    std::span<const short> controls; // rows of panelControls the item is measured from
    std::span<const short> children; // rows of panelChildren it surrounds as well
    int within;                      // the frame (by index) whose width the item spans; -1: its controls'
    ArtworkMargins grow;             // how far it reaches beyond what it is measured from; a line has no bottom
    juce::Rectangle<int> textBox;    // an effect box's title box, measured from the box's top left
};

constexpr size_t panelArtworkCount = 23;
extern const std::array<PanelArtwork, panelArtworkCount> panelArtwork;

// A component of the panel bound to no parameter, placed from what it belongs to.
struct PanelChild
{
    const char* name;
    short anchorControl;             // the row of panelControls its box is measured from; -1: none
    short anchorArtwork;             // else the artwork item; -1 for both: the canvas
    juce::Rectangle<int> box;        // from the anchor's top left
    const char* caption;             // lettered over it with the header's labels; empty: none
    juce::Rectangle<int> captionBox; // from the child's top left
};

constexpr size_t panelChildCount = 10;
extern const std::array<PanelChild, panelChildCount> panelChildren;

constexpr bool isArtworkLine(ArtworkKind kind) noexcept
{
    return kind == ArtworkKind::subHeader || kind == ArtworkKind::groove;
}

// Where artwork item `item` lies with the controls and children placed as `controls` and
// `children` say: a box surrounding its controls, its children and their captions, grown by its
// margins; for a line, a rectangle of height 0 at the line's row. Nothing when none of its controls
// is placed or the result has no width (or, for a box, no height).
std::optional<juce::Rectangle<int>> artworkBounds(size_t item, std::span<const PanelControl> controls = panelControls,
                                                  std::span<const PanelChild> children = panelChildren);

// Where child `child` lies: its box from its anchor's place. Nothing when the anchor has none.
std::optional<juce::Rectangle<int>> childBounds(size_t child, std::span<const PanelControl> controls = panelControls,
                                                std::span<const PanelChild> children = panelChildren);

// Index of a child by name, or -1.
int findPanelChild(const juce::String& name);

// Index of an artwork item by name, or -1.
int findPanelArtwork(const juce::String& name);

// Index of a row by parameter ID, or -1.
int findPanelControl(const juce::String& id);

// The steps of a selector or the items of a combo box, in order.
juce::StringArray panelControlItems(const PanelControl&);

// Bound, but never shown on the panel: kept so they follow their parameters.
bool isAlwaysHiddenControl(const juce::String& id);
} // namespace VynUI
