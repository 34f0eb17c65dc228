/*
 * Paints a component through a kept ARGB picture, redrawn in the next paint after an invalidation,
 * a release or a change of the placement's size or phase.
 */
#include "ui/editor/KeptPicture.h"

#include "ui/look/DevicePlacement.h"

namespace VynUI
{

void KeptPicture::keep(juce::Component& component)
{
    component.setCachedComponentImage(new KeptPicture(component));
}

void KeptPicture::paint(juce::Graphics& g)
{
    if (owner.getLocalBounds().isEmpty())
        return;
    const auto placement = DevicePlacement::of(owner, g);
    const int imageW = placement.width, imageH = placement.height;
    if (!valid || !picture.isValid() || picture.getWidth() != imageW || picture.getHeight() != imageH ||
        phase != placement.phase)
    {
        // A reused picture has to be emptied first, or translucent parts would build up over the
        // old drawing.
        if (!picture.isValid() || picture.getWidth() != imageW || picture.getHeight() != imageH)
            picture = juce::Image(juce::Image::ARGB, imageW, imageH, true);
        else
            picture.clear(picture.getBounds());
        phase = placement.phase;
        juce::Graphics pg(picture);
        pg.addTransform(placement.toPicture);
        pg.reduceClipRegion(owner.getLocalBounds());
        // Passing true leaves the component's own alpha out of the picture; it is applied once,
        // when the picture is laid down below.
        owner.paintEntireComponent(pg, true);
        valid = true;
    }
    juce::Graphics::ScopedSaveState save(g);
    g.setOpacity(owner.getAlpha());
    g.drawImageTransformed(picture, placement.toPicture.inverted());
}

bool KeptPicture::invalidateAll()
{
    valid = false;
    // Returning true lets JUCE carry the repaint on to the parent or window.
    return true;
}

bool KeptPicture::invalidate(const juce::Rectangle<int>&)
{
    valid = false;
    return true;
}

void KeptPicture::releaseResources()
{
    picture = {};
    valid = false;
}

} // namespace VynUI
