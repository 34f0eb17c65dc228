#pragma once

#include "processor/EditorLink.h"
#include "ui/pages/zen/FluidSimulation2D.h"
#include "ui/pages/zen/ZenFrameRenderer.h"

#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <vector>

namespace VynUI
{

// The audio-reactive visual page: a coloured fluid stirred by the instrument's own output
// (onsets, bass and mid energy of the newest samples of the scope ring, 60 times a second) and
// by the mouse, with a four-theme selector in the bottom-right corner. Once nothing sounds and
// the field has faded below what a pixel shows, the page stops its timer until the next note or
// pointer move. Message thread only; it only reads the link.
class ZenHeroComponent : public juce::Component, private juce::Timer
{
public:
    static constexpr int timerHz = 60;
    static constexpr int ringSize = EditorLink::scopeSize;
    static constexpr int fftOrder = 9;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int numBands = 64;
    static constexpr int numThemes = 4;
    static constexpr int coloursPerTheme = 5;
    static constexpr float colourStepPixels = 28.0f;

    explicit ZenHeroComponent(EditorLink&);
    ~ZenHeroComponent() override;

    std::function<void()> onClose;

    juce::Colour getFluidColor(int i) const;
    void selectTheme(int k);
    void updateFFT(int writeIndex, int bufferSize);
    void updateNeonFluid(float rms, float previousLevel);
    void paintNeonFluid(juce::Graphics&, const juce::Rectangle<float>&);
    void paintColorThemeSelector(juce::Graphics&);

    // Theme swatch under (x, y) in component coordinates, or -1.
    int themeSwatchAt(juce::Point<float>) const;
    juce::Rectangle<float> selectorPanelBounds() const;

    void mouseMove(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void paint(juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    // Called by the editor's own timer while this page is open: a page at rest resumes when the
    // instrument sounds again.
    void wakeOnSound();

    using Timer::getTimerInterval;
    using Timer::isTimerRunning;

    static const std::array<std::array<juce::Colour, coloursPerTheme>, numThemes>& themes();
    static const std::array<std::pair<juce::Colour, juce::Colour>, numThemes>& dotColors();

    EditorLink& link;
    juce::Point<float> lastMousePosition;
    juce::dsp::FFT fft;
    juce::dsp::WindowingFunction<float> window;
    std::vector<float> fftData;
    std::vector<float> bandLevels;
    float smoothedLevel = 0.0f;
    FluidSimulation2D fluid;
    int themeIndex = 0;
    int hoveredThemeIndex = -1;
    bool pressOnThemeSelector = false;
    int splatColourIndex = 0;
    float dragDistance = 0.0f;
    bool bassToggle = false;
    bool midToggle = false;
    float onsetAngle = 0.0f;
    float animationTime = 0.0f;
    // The raw level of the previous tick: a tone already sounding then is no new onset, even while
    // the smoothed level is still catching up with it.
    float lastRms = 0.0f;
    // The painted picture at the page's device size.
    ZenFrameRenderer frame;

private:
    // Starts the timer again while the page is visible.
    void wake();
    // The RMS of the newest `fftSize` samples of the ring.
    float newestLevel(int writeIndex) const;
    void repaintSelector();
    void splatRing(float ringRadius, float speed);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZenHeroComponent)
};

} // namespace VynUI
