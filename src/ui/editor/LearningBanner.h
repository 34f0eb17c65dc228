#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace VynUI
{

// The amber strip over the panel's top row while a parameter waits for a hardware controller. It
// covers page buttons and labels, so it takes every click that lands on it: nothing hidden under
// it is pressed through it, and a right-click cancels learning, as its text says.
class LearningBanner : public juce::Component
{
public:
    // The component reaches this far past the drawn box on every side, so the outline's outer
    // half is not clipped away.
    static constexpr int outlineRoom = 2;

    LearningBanner();

    // The drawn box for an editor of the given bounds, in the editor's coordinates.
    static juce::Rectangle<int> boxFor(juce::Rectangle<int> editorBounds) noexcept;

    // Shows the text, or hides the banner when it is empty; repaints only when the text changes.
    void show(const juce::String& text);
    const juce::String& getText() const noexcept { return text; }

    std::function<void()> onCancel;

    void paint(juce::Graphics&) override;
    void mouseDown(const juce::MouseEvent&) override;

private:
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LearningBanner)
};

} // namespace VynUI
