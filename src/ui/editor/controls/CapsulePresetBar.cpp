/*
 * Maps the pointer's x position to one of five zones and uses that one mapping for hover, tooltip
 * and clicks. A move stores the zone in hoverZone, which selects the tooltip text and the
 * highlight colour in paint; clicks and wheel turns run the callbacks the owner installed. The
 * drawing has its own fixed offsets, so zone limits, name area and glyph positions must be changed
 * together.
 */
#include "ui/editor/controls/CapsulePresetBar.h"

#include "ui/editor/controls/HeaderGlyphs.h"
#include "ui/look/DerurodLookAndFeel.h"

namespace VynUI
{
namespace
{
// Calling an empty std::function throws, so this check lets an owner leave a callback unset.
void call(const std::function<void()>& callback)
{
    if (callback)
        callback();
}
} // namespace

CapsulePresetBar::CapsulePresetBar()
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

CapsulePresetBar::~CapsulePresetBar()
{
    // A menu opened through onMenu targets this bar; it must not outlive it.
    juce::PopupMenu::dismissAllActiveMenus();
}

// The tests run from the left zones to the right ones, so on a narrow bar the menu and heart win:
// at width 80, x 60 is the heart although the next arrow would start at 58.
int CapsulePresetBar::zoneAt(float x) const noexcept
{
    const auto w = static_cast<float>(getWidth());
    if (x < 32.0f)
        return menuZone;
    if (x < 62.0f)
        return heartZone;
    if (x >= w - 22.0f)
        return nextZone;
    if (x >= w - 44.0f)
        return previousZone;
    return nameZone;
}

void CapsulePresetBar::updateTooltip()
{
    switch (hoverZone)
    {
    case menuZone:
    case nameZone:
        setTooltip("Select Preset (Click to open menu or use mouse wheel)");
        break;
    case heartZone:
        setTooltip(currentIsFavorite ? "Favorite active" : "Mark as favorite");
        break;
    case previousZone:
        setTooltip("Previous Preset");
        break;
    case nextZone:
        setTooltip("Next Preset");
        break;
    default:
        setTooltip({});
        break;
    }
}

juce::Rectangle<float> CapsulePresetBar::getNameArea() const noexcept
{
    // 106 is the 62 px on the left plus the 44 px of the arrows: a 200 px bar gives a 94 px name
    // area ending at 156, where the previous zone begins.
    return {62.0f, 0.0f, juce::jmax(20.0f, static_cast<float>(getWidth()) - 106.0f), static_cast<float>(getHeight())};
}

void CapsulePresetBar::mouseMove(const juce::MouseEvent& e)
{
    const int zone = zoneAt(e.position.x);
    if (zone == hoverZone)
        return;
    hoverZone = zone;
    updateTooltip();
    repaint();
}

void CapsulePresetBar::mouseExit(const juce::MouseEvent&)
{
    // The tooltip keeps its last text: the tooltip window may still be fading it out.
    if (hoverZone == none)
        return;
    hoverZone = none;
    repaint();
}

void CapsulePresetBar::mouseDown(const juce::MouseEvent& e)
{
    switch (zoneAt(e.position.x))
    {
    case menuZone:
    case nameZone:
        call(onMenu);
        break;
    case heartZone:
        // Flipped before the callback so the owner reads the new state; the repaint comes after
        // it, so a state the owner writes back is what gets drawn.
        currentIsFavorite = !currentIsFavorite;
        call(onFavoriteToggled);
        repaint();
        break;
    case previousZone:
        call(onPrevious);
        break;
    case nextZone:
        call(onNext);
        break;
    default:
        break;
    }
}

void CapsulePresetBar::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // Up or left steps back, down or right steps forward. Deltas within 0.01 of zero do nothing,
    // and one event runs at most one callback.
    if (wheel.deltaY > 0.01f || wheel.deltaX < -0.01f)
        call(onPrevious);
    else if (wheel.deltaY < -0.01f || wheel.deltaX > 0.01f)
        call(onNext);
}

void CapsulePresetBar::visibilityChanged()
{
    if (!isVisible())
        juce::PopupMenu::dismissAllActiveMenus();
}

void CapsulePresetBar::paint(juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const float w = bounds.getWidth(), h = bounds.getHeight(), cy = h / 2.0f;
    const juce::Colour accent(DerurodLookAndFeel::accent);
    const auto ink = [&](int zone) { return hoverZone == zone ? accent : juce::Colours::white; };

    g.setGradientFill(juce::ColourGradient::vertical(juce::Colour(0xff16181d), 0.0f, juce::Colour(0xff111216), h));
    g.fillRoundedRectangle(bounds, 5.0f);
    // The half-pixel inset below keeps the 1 px border inside the bounds, where it is not clipped.
    g.setColour(juce::Colour(hoverZone != none ? 0xff3a404e : 0xff252932));
    g.drawRoundedRectangle(bounds.reduced(0.5f), 5.0f, 1.0f);
    g.setColour(juce::Colour(0xff303642).withAlpha(0.4f));
    g.drawRoundedRectangle(bounds.reduced(1.2f), 4.5f, 0.7f);

    HeaderGlyphs::drawBrowseGlyph(g, cy, ink(menuZone));

    g.setColour(juce::Colour(0xff262a34));
    g.drawLine(32.0f, 4.0f, 32.0f, h - 4.0f, 1.0f);

    HeaderGlyphs::drawHeart(g, cy, currentIsFavorite, ink(heartZone));

    g.setColour(ink(nameZone));
    g.setFont(juce::Font(13.0f, juce::Font::bold));
    g.drawText(presetName, getNameArea(), juce::Justification::centred, true);

    HeaderGlyphs::drawStepTriangles(g, w, cy, ink(previousZone), ink(nextZone));
}

} // namespace VynUI
