#pragma once

#include "processor/PluginProcessor.h"
#include "ui/look/DerurodLookAndFeel.h"
#include "ui/pages/perform/PerformXYComponent.h"
#include "ui/pages/scope/OscilloscopeComponent.h"
#include "ui/pages/sequencer/ShaperStepToolComponent.h"
#include "ui/rack/FXRackViewComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Stand-ins for the pages not built yet, with the constructors the editor uses, until each page
// lands in its own folder. Each draws a plain sheet with its name so an open page covers the panel.
namespace VynUI
{
class PlaceholderPage : public juce::Component
{
public:
    explicit PlaceholderPage(const juce::String& title) : pageTitle(title) {}

    void paint(juce::Graphics& g) override
    {
        g.fillAll(juce::Colour(0xff101216));
        g.setColour(juce::Colour(0xff2d313a));
        g.drawRect(getLocalBounds());
        g.setColour(juce::Colours::white.withAlpha(0.5f));
        g.setFont(juce::Font(16.0f, juce::Font::bold));
        g.drawText(pageTitle, getLocalBounds(), juce::Justification::centred);
    }

private:
    juce::String pageTitle;
};

class ZenHeroComponent : public PlaceholderPage
{
public:
    explicit ZenHeroComponent(VynAudioProcessor&) : PlaceholderPage("ZEN") {}
    std::function<void()> onClose;
};

} // namespace VynUI
