#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace VynUI
{

// The expression drawer that floats over the front panel: it hosts the editor's MPE switch and
// its five aftertouch and timbre depth knobs, captioned, beside a lamp that glows with the
// pressure arriving over MIDI. The controls stay the editor's; the drawer only lays them out.
class MpeDrawerComponent : public juce::Component, public juce::Timer
{
public:
    using FontFactory = std::function<juce::Font(float)>;

    static constexpr int lampHz = 30;

    // The "✕" button. The cross is drawn as two strokes: the embedded typeface has no glyph for
    // it and would show an empty box.
    class CloseButton : public juce::TextButton
    {
    public:
        CloseButton();

    protected:
        void paintButton(juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    };

    MpeDrawerComponent(std::function<float()> getPressure, juce::Button& mpeButton, juce::Slider& slider1,
                       juce::Slider& slider2, juce::Slider& slider3, juce::Slider& slider4, juce::Slider& slider5,
                       FontFactory fontFactory);
    ~MpeDrawerComponent() override;

    void setInterFonts(FontFactory bold, FontFactory extraBold);

    void visibilityChanged() override;
    void paint(juce::Graphics&) override;
    void resized() override;
    // The lamp update.
    void timerCallback() override;

    // Called by the close button; without it the drawer hides itself.
    std::function<void()> onClose;
    std::function<float()> getPressure;
    juce::Button& mpeButton;
    std::array<juce::Slider*, 5> depthSliders;
    FontFactory fontFactory;
    FontFactory boldFont;
    FontFactory extraBoldFont;
    CloseButton closeButton;
    float shownLevel = 0.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MpeDrawerComponent)
};

} // namespace VynUI
