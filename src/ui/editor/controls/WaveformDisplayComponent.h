#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace VynUI
{

// The small screen of an oscillator strip that shows and selects its waveform, one of the 48 of
// the wavetable bank: a glyph and the short name between two chevrons. The chevrons and the wheel
// step through the waveforms, wrapping at both ends; a click on the screen or a popup-menu click
// anywhere opens a menu of all 48 in four groups. The owner writes waveIndex without
// notification; the user's choices arrive through onWaveChanged.
class WaveformDisplayComponent : public juce::Component, public juce::SettableTooltipClient
{
public:
    enum class Zone
    {
        leftArrow,
        screen,
        rightArrow
    };

    static constexpr int numWaves = 48;
    static constexpr int arrowZoneWidth = 16;

    WaveformDisplayComponent();
    ~WaveformDisplayComponent() override;

    std::function<void(int)> onWaveChanged;
    int waveIndex = 0;

    // The zone of a mouse x position in whole pixels.
    Zone zoneAt(int x) const noexcept;

    void showWaveformMenu();
    // All 48 waveforms in four sub-menus of twelve, ids 1..48, the current one ticked.
    juce::PopupMenu createWaveformMenu() const;
    // Where the menu's result arrives: 0 is a dismissal, anything outside 1..48 is ignored.
    void waveformMenuResult(int result);

    // The glyph of a waveform in the box (x, y, width, height): fixed shapes for the six classic
    // waves, two cycles of the bank's fullest table for the others.
    static void buildWavePath(juce::Path&, int waveIndex, float x, float y, float width, float height);
    static void drawChevron(juce::Graphics&, juce::Rectangle<float>, bool pointsLeft, bool hovered, bool pressed);

    void mouseMove(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint(juce::Graphics&) override;

private:
    void step(int delta);
    void selectFromUser(int newIndex);

    bool leftHovered = false;
    bool rightHovered = false;
    bool leftPressed = false;
    bool rightPressed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WaveformDisplayComponent)
};

} // namespace VynUI
