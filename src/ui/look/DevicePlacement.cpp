/*
 * Measures a component in its top-level component's coordinates, scales that to device pixels, and
 * splits the result into a whole-pixel picture size, a sub-pixel offset and the transform for
 * drawing into that picture.
 */
#include "ui/look/DevicePlacement.h"

#include <cmath>

namespace VynUI
{

DevicePlacement DevicePlacement::of(const juce::Component& component, juce::Graphics& g)
{
    DevicePlacement placement;
    const auto local = component.getLocalBounds().toFloat();
    if (local.isEmpty())
        return placement;
    const auto onTop = component.getTopLevelComponent()->getLocalArea(&component, local);
    const float spanX = onTop.getWidth() / local.getWidth(), spanY = onTop.getHeight() / local.getHeight();
    // The context's scale already includes any scaling between the component and its top level, so
    // the mean of the two spans is divided out: 3 with spans of 1.5 leaves 2.
    const float outer = spanX > 0.0f && spanY > 0.0f
                            ? g.getInternalContext().getPhysicalPixelScaleFactor() / std::sqrt(spanX * spanY)
                            : 1.0f;
    const auto device = onTop * outer;
    placement.phase = {device.getX() - std::floor(device.getX()), device.getY() - std::floor(device.getY())};
    placement.width = juce::jmax(1, static_cast<int>(std::ceil(placement.phase.x + device.getWidth())));
    placement.height = juce::jmax(1, static_cast<int>(std::ceil(placement.phase.y + device.getHeight())));
    placement.toPicture =
        juce::AffineTransform::scale(device.getWidth() / local.getWidth(), device.getHeight() / local.getHeight())
            .translated(placement.phase.x, placement.phase.y);
    return placement;
}

} // namespace VynUI
