#pragma once

// Helpers shared by the custom controls' tests: counting repaints without a window, the glyphs a
// caption should produce, clicks and wheel turns.

#include "../../UiTestSupport.h"
#include "ui/look/DerurodLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace orvelin::test::ui
{

// Installed as a component's cached image, it is told of every repaint of that component while
// the component is visible; no window or display is needed.
class RepaintCounter : public juce::CachedComponentImage
{
public:
    static RepaintCounter& attach(juce::Component& component)
    {
        component.setVisible(true);
        auto* counter = new RepaintCounter();
        component.setCachedComponentImage(counter); // the component owns it
        return *counter;
    }
    static void detach(juce::Component& component) { component.setCachedComponentImage(nullptr); }

    void paint(juce::Graphics&) override {}
    bool invalidateAll() override { return note(); }
    bool invalidate(const juce::Rectangle<int>&) override { return note(); }
    void releaseResources() override {}

    int count = 0;

private:
    bool note()
    {
        ++count;
        return false;
    }
};

// The glyphs `text` is drawn with in `font`; blanks draw nothing.
inline std::vector<int> glyphsOf(const juce::String& text, const juce::Font& font)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    font.getGlyphPositions(text.removeCharacters(" "), glyphs, offsets);
    return {glyphs.begin(), glyphs.end()};
}

inline std::vector<int> glyphNumbers(const std::vector<RecordingContext::Glyph>& recorded)
{
    std::vector<int> numbers;
    for (const auto& glyph : recorded)
        numbers.push_back(glyph.number);
    return numbers;
}

inline juce::ModifierKeys leftButton()
{
    return juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);
}

inline juce::ModifierKeys rightButton()
{
    return juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier);
}

// A press and release at `position`, as a button sees a click.
inline void click(juce::Component& component, juce::Point<float> position)
{
    component.setVisible(true);
    component.mouseDown(mouseEventAt(component, position, leftButton()));
    component.mouseUp(mouseEventAt(component, position));
}

inline void turnWheel(juce::Component& component, float deltaX, float deltaY)
{
    juce::MouseWheelDetails wheel {};
    wheel.deltaX = deltaX;
    wheel.deltaY = deltaY;
    component.mouseWheelMove(mouseEventAt(component, {5.0f, 5.0f}), wheel);
}

// Base fixture: the look-and-feel the editor installs is the default, as in the program, so every
// font that names no typeface is its Inter Bold.
class ControlTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        juce::LookAndFeel::setDefaultLookAndFeel(&look);
    }
    void TearDown() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
        UiTest::TearDown();
    }

    VynUI::DerurodLookAndFeel look;
};

} // namespace orvelin::test::ui
