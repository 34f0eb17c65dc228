#include "ui/editor/KeptPicture.h"

#include <cmath>

namespace VynUI
{

void KeptPicture::keep(juce::Component& component)
{
    component.setCachedComponentImage(new KeptPicture(component));
}

void KeptPicture::paint(juce::Graphics& g)
{
    const auto local = owner.getLocalBounds().toFloat();
    if (local.isEmpty())
        return;
    const auto onTop = owner.getTopLevelComponent()->getLocalArea(&owner, local);
    const float spanX = onTop.getWidth() / local.getWidth(), spanY = onTop.getHeight() / local.getHeight();
    const float outer = spanX > 0.0f && spanY > 0.0f
                            ? g.getInternalContext().getPhysicalPixelScaleFactor() / std::sqrt(spanX * spanY)
                            : 1.0f;
    const auto device = onTop * outer;
    const juce::Point<float> startsAt(device.getX() - std::floor(device.getX()),
                                      device.getY() - std::floor(device.getY()));
    const int imageW = juce::jmax(1, static_cast<int>(std::ceil(startsAt.x + device.getWidth())));
    const int imageH = juce::jmax(1, static_cast<int>(std::ceil(startsAt.y + device.getHeight())));
    const auto toImage =
        juce::AffineTransform::scale(device.getWidth() / local.getWidth(), device.getHeight() / local.getHeight())
            .translated(startsAt.x, startsAt.y);

    if (!valid || !picture.isValid() || picture.getWidth() != imageW || picture.getHeight() != imageH ||
        phase != startsAt)
    {
        if (!picture.isValid() || picture.getWidth() != imageW || picture.getHeight() != imageH)
            picture = juce::Image(juce::Image::ARGB, imageW, imageH, true);
        else
            picture.clear(picture.getBounds());
        phase = startsAt;
        juce::Graphics pg(picture);
        pg.addTransform(toImage);
        pg.reduceClipRegion(owner.getLocalBounds());
        owner.paintEntireComponent(pg, true);
        valid = true;
    }
    juce::Graphics::ScopedSaveState save(g);
    g.setOpacity(owner.getAlpha());
    g.drawImageTransformed(picture, toImage.inverted());
}

bool KeptPicture::invalidateAll()
{
    valid = false;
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
