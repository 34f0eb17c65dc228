/*
 * Simple versions of three panel parts, each drawing itself from its own size. The joystick and
 * keyboard take the processor but keep nothing of it. The drawer differs: it is handed a button
 * and five sliders made elsewhere, becomes their parent and places them, without owning them.
 */
#pragma once

#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// Stand-ins for the joystick, the on-screen keyboard and the MPE drawer, with the constructors and
// members the editor uses, until each lands in its own folder.
namespace VynUI
{
class JoystickComponent : public juce::Component
{
public:
    class OrbitBounceButton : public juce::ToggleButton
    {
    public:
        OrbitBounceButton() : juce::ToggleButton("ORBIT") {}
    };

    explicit JoystickComponent(VynAudioProcessor&) { addAndMakeVisible(orbitBounceButton); }

    // Sits in the strip that paint() leaves free at the bottom. In a 100 x 100 component the pad
    // ends at y 78 and the button covers 54 to 98 across and 80 to 98 down.
    void resized() override { orbitBounceButton.setBounds(getWidth() - 46, getHeight() - 20, 44, 18); }

    void paint(juce::Graphics& g) override
    {
        const auto area = getLocalBounds().toFloat().reduced(4.0f, 4.0f).withTrimmedBottom(18.0f);
        g.setColour(juce::Colour(0xff0c0d10));
        g.fillRoundedRectangle(area, 6.0f);
        g.setColour(juce::Colour(0xff2d313a));
        g.drawRoundedRectangle(area, 6.0f, 1.0f);
        g.setColour(juce::Colour(0xfff59e0b));
        g.fillEllipse(juce::Rectangle<float>(14.0f, 14.0f).withCentre(area.getCentre()));
    }

    OrbitBounceButton orbitBounceButton;
};

class KeyboardComponent : public juce::Component
{
public:
    explicit KeyboardComponent(VynAudioProcessor&) {}

    void paint(juce::Graphics& g) override
    {
        // 61 keys from C: 36 white keys across the width, black keys over the gaps.
        constexpr int whiteKeys = 36;
        const float keyWidth = static_cast<float>(getWidth()) / whiteKeys;
        const float height = static_cast<float>(getHeight());
        g.fillAll(juce::Colour(0xff0a0b0e));
        for (int k = 0; k < whiteKeys; ++k)
        {
            g.setColour(juce::Colour(0xffe8e6e1));
            g.fillRect(k * keyWidth + 1.0f, 0.0f, keyWidth - 2.0f, height - 2.0f);
        }
        g.setColour(juce::Colour(0xff15161a));
        // Each step is the gap to the right of white key k, so the last key has none. Gaps 2 and 6
        // of every seven (E to F, B to C) have no black key: 35 gaps less 10 leave 25, and 36 + 25
        // makes 61.
        for (int k = 0; k < whiteKeys - 1; ++k)
        {
            const int inOctave = k % 7;
            if (inOctave == 2 || inOctave == 6)
                continue;
            // Centred on the line between two white keys, 0.3 of a key to either side.
            g.fillRect((k + 1) * keyWidth - keyWidth * 0.3f, 0.0f, keyWidth * 0.6f, height * 0.6f);
        }
    }
};

class MpeDrawerComponent : public juce::Component
{
public:
    using FontFactory = std::function<juce::Font(float)>;

    MpeDrawerComponent(std::function<float()> pressureLevel, juce::Button& mpeButton, juce::Slider& vcfCutoff,
                       juce::Slider& vibrato, juce::Slider& crossMod, juce::Slider& bowing, juce::Slider& timbreCutoff,
                       FontFactory boldFont)
        : getPressure(std::move(pressureLevel)),
          button(mpeButton), knobs {&vcfCutoff, &vibrato, &crossMod, &bowing, &timbreCutoff}, bold(std::move(boldFont))
    {
        // Adding a control here takes it from any parent it had, so it shows and hides with the
        // drawer.
        addAndMakeVisible(button);
        for (auto* knob : knobs)
            addAndMakeVisible(*knob);
    }

    void setInterFonts(FontFactory boldFont, FontFactory extraBoldFont)
    {
        bold = std::move(boldFont);
        extraBold = std::move(extraBoldFont);
    }

    std::function<void()> onClose;

    void resized() override
    {
        button.setBounds(12, 40, 80, 24);
        // Knobs start every 74 px and are 44 wide; the fifth covers 406 to 450.
        for (size_t i = 0; i < knobs.size(); ++i)
            knobs[i]->setBounds(110 + static_cast<int>(i) * 74, 36, 44, 44);
    }

    void paint(juce::Graphics& g) override
    {
        g.fillAll(juce::Colour(0xf0101216));
        g.setColour(juce::Colour(0xff2d313a));
        g.drawRect(getLocalBounds());
    }

private:
    std::function<float()> getPressure;
    // Neither the button nor the knobs are owned: they have to live as long as the drawer is laid
    // out.
    juce::Button& button;
    std::vector<juce::Slider*> knobs;
    FontFactory bold, extraBold;
};
} // namespace VynUI
