#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace VynUI
{

// A component's picture kept between repaints, redrawn when the component repaints itself or its
// pixel size or place within a pixel changes. Unlike JUCE's own kept picture it is drawn at the
// fraction of a device pixel where the component starts, and laid on whole pixels: at zooms that
// put a control between pixels (75 % does), its text and edges stay as sharp as a direct paint
// instead of being resampled.
//
// The component's place in device pixels is taken from its top-level component, which every
// window and snapshot draws from a whole pixel.
class KeptPicture : public juce::CachedComponentImage
{
public:
    explicit KeptPicture(juce::Component& owner) : owner(owner) {}

    // Keeps `component`'s picture from now on; the component owns it.
    static void keep(juce::Component& component);

    void paint(juce::Graphics&) override;
    bool invalidateAll() override;
    bool invalidate(const juce::Rectangle<int>&) override;
    void releaseResources() override;

private:
    juce::Component& owner;
    juce::Image picture;
    juce::Point<float> phase;
    bool valid = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KeptPicture)
};

} // namespace VynUI
