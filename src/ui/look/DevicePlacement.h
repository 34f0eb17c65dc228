#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace VynUI
{

// Where a component's picture lands on the device when `g`, in the component's coordinates,
// draws it: the map from the component's local coordinates into a picture that starts at the
// fraction of a device pixel where the component starts, and that picture's size. A picture drawn
// back with `toPicture.inverted()` lies on whole device pixels, so the renderer copies it instead
// of resampling it: at zooms that put a component between pixels its edges and text stay sharp,
// and a large picture costs a copy rather than a filtered resampling on every frame.
//
// The component's place in device pixels is taken from its top-level component, which every
// window and snapshot draws from a whole pixel.
struct DevicePlacement
{
    juce::AffineTransform toPicture;
    int width = 1, height = 1;
    juce::Point<float> phase;

    static DevicePlacement of(const juce::Component& component, juce::Graphics& g);

    bool operator==(const DevicePlacement& other) const
    {
        return width == other.width && height == other.height && phase == other.phase &&
               toPicture.mat00 == other.toPicture.mat00 && toPicture.mat11 == other.toPicture.mat11;
    }
};

} // namespace VynUI
