#pragma once

#include "ui/editor/FrontPanelTable.h"
#include "ui/look/DerurodLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <span>

// The panel artwork behind the controls: images, logo layers, lamp, frames, sub-headers and
// captions. Free functions over a Graphics context so each piece can be probed on its own.
namespace VynUI::PanelArt
{
// The embedded images the panel draws; an invalid image takes its drawn fallback.
struct PanelImages
{
    juce::Image texture, woodLeft, woodRight, logo;

    static PanelImages embedded();
};

struct LogoLayers
{
    juce::Image face, highlight, dropShadow;
};

// Face, highlight and drop-shadow layers of the logo artwork; all invalid for an invalid source.
LogoLayers buildEmbossedLogo(const juce::Image& source);

// Face colour of source row i of h: white at the top, 228/232/238 near the bottom.
juce::Colour logoRowColour(int row, int height);

// A red accent keeps its own colour in the face layer; everything else takes the row colour.
bool isLogoAccent(juce::PixelARGB) noexcept;

// The lamp's flicker at time t seconds; stays within 0.76..1.0.
float lampFlicker(double seconds) noexcept;

void drawBackground(juce::Graphics&, const PanelImages&, int width, int height);
void drawLogo(juce::Graphics&, const LogoLayers&);
void drawPowerLamp(juce::Graphics&, const DerurodLookAndFeel&, float centreX, float flicker);
// The header's labels: the preset bar's caption and the option selectors', each over what it names.
void drawHeaderLabels(juce::Graphics&, const DerurodLookAndFeel&,
                      std::span<const PanelControl> controls = panelControls,
                      std::span<const PanelChild> children = panelChildren);
void drawFrame(juce::Graphics&, const DerurodLookAndFeel&, juce::Rectangle<float>, const juce::String& title,
               bool highlighted);
void drawPanel(juce::Graphics&, juce::Rectangle<float>);
// A sub-header's line runs from left to right at row y, broken by the pill its text is centred in.
void drawSubHeader(juce::Graphics&, const DerurodLookAndFeel&, float left, float right, float y,
                   const juce::String& text, bool highlighted);

// The artwork placed from the controls, each piece where the artwork table measures it from the
// controls it surrounds or heads (placed as the panel's own table says, unless given another).
void drawFrames(juce::Graphics&, const DerurodLookAndFeel&, std::span<const PanelControl> controls = panelControls);
// The inset panel behind the oscillator strips (the artwork table's panel items).
void drawOscillatorPanel(juce::Graphics&, std::span<const PanelControl> controls = panelControls);
void drawSubHeaders(juce::Graphics&, const DerurodLookAndFeel&, std::span<const PanelControl> controls = panelControls);
// The 109 captions with the grooves and the two effect boxes under them; each control's caption is
// lettered in its box measured from the control (the header's are its labels, drawn with them),
// each effect box's title in its box.
void drawCaptions(juce::Graphics&, const DerurodLookAndFeel&, std::span<const PanelControl> controls = panelControls);

int captionCount() noexcept;
} // namespace VynUI::PanelArt
