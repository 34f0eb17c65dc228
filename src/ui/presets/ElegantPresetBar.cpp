/*
 * Shows the current preset and turns clicks, wheel movement and menu picks into program changes or
 * favourite toggles. Both hover and clicks go through zoneAt, so what lights up is what a press
 * acts on. The bar paints from a cached copy of the program's index, name and favourite flag,
 * which updateFromProcessor refreshes. Each program change made here is followed by that refresh
 * and then by onPresetChanged, in that order. The popup menu is asynchronous: its result comes
 * back later through handleMenuResult.
 */
#include "ui/presets/ElegantPresetBar.h"

#include "processor/EditorLink.h"
#include "ui/editor/controls/HeaderGlyphs.h"
#include "ui/look/DerurodLookAndFeel.h"
#include "ui/presets/ProgramCalls.h"
#include "ui/presets/WriteFailureText.h"

namespace VynUI
{
namespace
{
} // namespace

ElegantPresetBar::ElegantPresetBar(EditorLink& editorLink) : link(editorLink)
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    // Fills the cached index, name and flags at once, so the first paint already shows the
    // processor's preset.
    updateFromProcessor();
}

ElegantPresetBar::~ElegantPresetBar()
{
    // The preset menu targets this bar; it must not outlive it.
    juce::PopupMenu::dismissAllActiveMenus();
}

void ElegantPresetBar::updateFromProcessor()
{
    // Runs on every editor tick: the fallback text is made once, so an unchanged bar allocates
    // nothing.
    static const juce::String fallbackName {"Preset"};
    const int index = link.getCurrentProgram();
    const auto* preset = link.presets().getPreset(index);
    // Both branches are existing strings, so the reference binds without a temporary; this holds
    // only while fallbackName stays an object that outlives the call.
    const juce::String& name = preset != nullptr ? preset->name : fallbackName;
    const bool favourite = preset != nullptr && preset->isFavorite;
    const bool mode = link.browsingFavorites();
    // The name and flag are compared as well as the index, since a rename or a favourite toggle
    // can change the picture while the program number stays the same.
    if (index == currentIndex && name == presetName && favourite == currentIsFavorite && mode == favoritesMode)
        return;
    currentIndex = index;
    presetName = name;
    currentIsFavorite = favourite;
    favoritesMode = mode;
    repaint();
}

// At a width of 200, browse covers 0 to 32, the heart 32 to 58, the name 58 to 162, previous 162
// to 180 and next everything from 180. The name gets whatever the fixed widths leave over, and
// paint draws its text in the same span, so the numbers must change together.
int ElegantPresetBar::zoneAt(float x) const noexcept
{
    // Left zones first, so on a very narrow bar browse and the heart still answer.
    const auto w = static_cast<float>(getWidth());
    if (x < 32.0f)
        return browseZone;
    if (x < 58.0f)
        return heartZone;
    if (x >= w - 20.0f)
        return nextZone;
    if (x >= w - 38.0f)
        return previousZone;
    return nameZone;
}

void ElegantPresetBar::updateTooltip()
{
    const bool mode = link.browsingFavorites();
    switch (hoverZone)
    {
    case browseZone:
        setTooltip("Browse All Presets & Banks (Search, Tags, Favorites)");
        break;
    case heartZone:
        if (!currentIsFavorite)
            setTooltip("Add to Favorites");
        else
            setTooltip(mode ? "Favorite Preset (Right-click to toggle Favorites bank navigation)"
                            : "Remove from Favorites");
        break;
    case nameZone:
        setTooltip(mode ? "Playing Favorites Bank (Click for categorized menu or use scroll wheel)"
                        : "Select Preset (Click for categorized menu or use scroll wheel)");
        break;
    case previousZone:
        setTooltip(mode ? "Previous Favorite Preset" : "Previous Preset");
        break;
    case nextZone:
        setTooltip(mode ? "Next Favorite Preset" : "Next Preset");
        break;
    default:
        setTooltip({});
        break;
    }
}

void ElegantPresetBar::mouseMove(const juce::MouseEvent& e)
{
    const int zone = zoneAt(e.position.x);
    // Movement inside one zone changes nothing on screen, so it costs no repaint.
    if (zone == hoverZone)
        return;
    // Stored before updateTooltip, which picks its text from hoverZone.
    hoverZone = zone;
    updateTooltip();
    repaint();
}

void ElegantPresetBar::mouseExit(const juce::MouseEvent&)
{
    // The tooltip keeps its last text: the tooltip window may still be fading it out.
    if (hoverZone == none)
        return;
    hoverZone = none;
    repaint();
}

void ElegantPresetBar::stepped()
{
    // Refreshed before the callback, so a listener that reads the bar finds the new program there.
    updateFromProcessor();
    callIfSet(onPresetChanged);
}

void ElegantPresetBar::mouseDown(const juce::MouseEvent& e)
{
    switch (zoneAt(e.position.x))
    {
    case browseZone:
        callIfSet(onBrowse);
        break;
    case heartZone:
        // The platform's popup-menu click: the right button (on Linux never Control with the left).
        if (e.mods.isPopupMenu())
        {
            // This switches the navigation mode and leaves the preset's favourite flag alone. The
            // cached favoritesMode catches up at the next updateFromProcessor.
            link.setBrowsingFavorites(!link.browsingFavorites());
            repaint();
            break;
        }
        {
            // Acts on the cached index, that is, on the preset the bar is showing.
            const auto written = link.presets().toggleFavorite(currentIndex);
            if (const auto* preset = link.presets().getPreset(currentIndex))
            {
                // The flag is read back instead of flipped here, so the heart shows what the list
                // really holds, also after a failed write.
                currentIsFavorite = preset->isFavorite;
                if (written.failed() && onFailure)
                    onFailure(couldNotWriteText("FAVORITE", preset->name, written));
            }
            callIfSet(onFavoriteToggled);
            repaint();
            break;
        }
    case nextZone:
        ProgramCalls::nextPreset(link);
        stepped();
        break;
    case previousZone:
        ProgramCalls::prevPreset(link);
        stepped();
        break;
    case nameZone:
        showPresetPopupMenu();
        break;
    default:
        break;
    }
}

void ElegantPresetBar::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // One event makes one step, however large its delta. Movement within 0.01 on both axes is
    // ignored and fires no callback. The first test wins when the axes disagree: deltaY 0.2 with
    // deltaX 0.2 steps back.
    if (wheel.deltaY > 0.01f || wheel.deltaX < -0.01f)
        ProgramCalls::prevPreset(link);
    else if (wheel.deltaY < -0.01f || wheel.deltaX > 0.01f)
        ProgramCalls::nextPreset(link);
    else
        return;
    stepped();
}

void ElegantPresetBar::visibilityChanged()
{
    // The call closes every active popup menu of the process, not just the one opened from this
    // bar.
    if (!isVisible())
        juce::PopupMenu::dismissAllActiveMenus();
}

PresetMenuData ElegantPresetBar::buildMenu() const
{
    const auto& manager = link.presets();
    return buildPresetBarMenu(manager.presetList, manager.firstUserIndex, link.getCurrentProgram(),
                              link.browsingFavorites());
}

void ElegantPresetBar::showPresetPopupMenu()
{
    const auto menu = buildMenu();
    // The ID layout travels with the open menu, so the result is decoded by the list size it was
    // built from, even if the list has changed meanwhile.
    const auto ids = menu.ids;
    // The callback can run after the bar is deleted; the safe pointer is then null and the result
    // is dropped.
    juce::Component::SafePointer<ElegantPresetBar> safeBar(this);
    toPopupMenu(menu.root, &getLookAndFeel())
        .showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this),
                       [safeBar, ids](int result)
                       {
                           if (safeBar != nullptr)
                               safeBar->handleMenuResult(result, ids);
                       });
}

void ElegantPresetBar::handleMenuResult(int result, const PresetMenuIds& ids)
{
    const auto choice = ids.decode(result);
    // decode only checks against the size the menu was built with, so the index is looked up again
    // in the list as it is now.
    if (!choice.has_value() || link.presets().getPreset(choice->index) == nullptr)
        return;
    // The branch picked from sets the mode: an entry under favourites turns favourites navigation
    // on, an entry anywhere else turns it off.
    link.setBrowsingFavorites(choice->fromFavourites);
    link.setCurrentProgram(choice->index);
    updateFromProcessor();
    callIfSet(onPresetChanged);
}

void ElegantPresetBar::paint(juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const float w = bounds.getWidth(), h = bounds.getHeight(), m = h / 2.0f;
    const juce::Colour accent(DerurodLookAndFeel::accent);
    const auto ink = [&](int zone) { return hoverZone == zone ? accent : juce::Colours::white; };

    g.setGradientFill(juce::ColourGradient::vertical(juce::Colour(0xff16181d), 0.0f, juce::Colour(0xff111216), h));
    g.fillRect(bounds);
    g.setColour(juce::Colour(hoverZone == none ? 0xff252932 : 0xff3a404e));
    g.drawRect(bounds.reduced(0.5f), 1.0f);
    g.setColour(juce::Colour(0xff303642).withAlpha(0.4f));
    g.drawRect(bounds.reduced(1.2f), 0.7f);

    // The sign stays in the accent colour while browserOpen is set, wherever the pointer is.
    HeaderGlyphs::drawBrowseGlyph(g, m, (hoverZone == browseZone || browserOpen) ? accent : juce::Colours::white);

    g.setColour(juce::Colour(0xff262a34));
    g.drawLine(32.0f, 4.0f, 32.0f, h - 4.0f, 1.0f);

    // The glow behind the heart needs both conditions: the preset is a favourite and stepping is
    // in favourites mode.
    if (currentIsFavorite && link.browsingFavorites())
    {
        g.setColour(accent.withAlpha(0.28f));
        g.fillEllipse(39.2f, m - 6.76f, 15.6f, 15.6f);
    }
    HeaderGlyphs::drawHeart(g, m, currentIsFavorite, ink(heartZone));

    // 96 is the 58 pixels left of the name plus the 38 right of it; the floor of 20 keeps the
    // width positive on a very narrow bar.
    const float available = juce::jmax(w - 96.0f, 20.0f);
    juce::Font font(13.0f, juce::Font::bold);
    const float textWidth = font.getStringWidthFloat(presetName);
    // Long names shrink in proportion, but not below 10.5. With 104 pixels available, a 120 pixel
    // name gets about 11.3; a 130 pixel name would need 10.4, so it gets 10.5 and drawText
    // shortens the rest with an ellipsis.
    if (textWidth > available && textWidth > 0.0f)
        font = juce::Font(juce::jmax(13.0f * available / textWidth, 10.5f), juce::Font::bold);
    g.setFont(font);
    g.setColour(ink(nameZone));
    g.drawText(presetName, juce::Rectangle<float>(58.0f, 0.0f, available, h), juce::Justification::centred, true);

    HeaderGlyphs::drawStepTriangles(g, w, m, ink(previousZone), ink(nextZone));
}

} // namespace VynUI
