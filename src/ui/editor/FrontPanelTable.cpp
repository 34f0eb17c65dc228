/*
 * Works out canvas rectangles for the panel's artwork and children, and answers lookups in the
 * panel tables. artworkBounds takes the extent of an item's controls and children and applies its
 * margins; childBounds adds a child's box to its anchor's position. The two call each other, and
 * the chain ends because children anchored to artwork are left out of extents and an enclosing
 * frame must come earlier in the table. An empty optional means there is no place, and callers
 * test for it before using the rectangle.
 */
#include "ui/editor/FrontPanelTable.h"

#include "dsp/voices/osc/WavetableBank.h"

namespace VynUI
{
juce::Rectangle<int> captionBounds(const PanelControl& row) noexcept
{
    // The box keeps its size and shifts by the control's top left: a box at (-5, -14) for a
    // control at (100, 200) lands at (95, 186).
    return row.captionBox + row.bounds.getPosition();
}

namespace
{
// The box round the given rows' controls and captions and the given children; controls without a
// place on the panel (hidden, or placed elsewhere) take no part.
std::optional<juce::Rectangle<int>> extentOf(const PanelArtwork& art, std::span<const PanelControl> controls,
                                             std::span<const PanelChild> children)
{
    // Stays empty until something is taken, so an item with no placed member has no extent rather
    // than a box at the origin.
    std::optional<juce::Rectangle<int>> extent;
    const auto take = [&extent](juce::Rectangle<int> r) { extent = extent ? extent->getUnion(r) : r; };
    for (const short row : art.children)
    {
        // A child placed from artwork could be placed from the item itself: only children placed
        // from a control or the canvas are surrounded.
        if (row < 0 || static_cast<size_t>(row) >= children.size() ||
            children[static_cast<size_t>(row)].anchorArtwork >= 0)
            continue;
        if (const auto place = childBounds(static_cast<size_t>(row), controls, children))
            take(*place);
    }
    for (const short row : art.controls)
    {
        // Rows are checked against the spans passed in, which a caller may make shorter than the
        // panel's own tables.
        if (row < 0 || static_cast<size_t>(row) >= controls.size())
            continue;
        const auto& control = controls[static_cast<size_t>(row)];
        if (!control.placed || control.bounds.isEmpty())
            continue;
        take(control.bounds);
        if (*control.caption != 0)
            take(captionBounds(control));
    }
    return extent;
}
} // namespace

std::optional<juce::Rectangle<int>> artworkBounds(size_t item, std::span<const PanelControl> controls,
                                                  std::span<const PanelChild> children)
{
    if (item >= panelArtwork.size())
        return {};
    const auto& art = panelArtwork[item];
    const auto extent = extentOf(art, controls, children);
    if (!extent)
        return {};
    auto across = *extent;
    // The frame supplies only the horizontal span; top and bottom still come from the item's own
    // extent.
    if (art.within >= 0)
    {
        // Only an earlier frame can be named, so the recursion ends.
        const auto frame = static_cast<size_t>(art.within) < item
                               ? artworkBounds(static_cast<size_t>(art.within), controls, children)
                               : std::nullopt;
        if (!frame)
            return {};
        across = *frame;
    }
    // With an extent from x 100 to 200 and side margins of 10 and 12, the item runs from 90 to
    // 212.
    const int left = across.getX() - art.grow.left, right = across.getRight() + art.grow.right;
    const int top = extent->getY() - art.grow.top;
    const bool line = isArtworkLine(art.kind);
    const int bottom = line ? top : extent->getBottom() + art.grow.bottom;
    // Negative margins can use up a box. A line has equal top and bottom by design, so only its
    // width is tested.
    if (right <= left || (!line && bottom <= top))
        return {};
    return juce::Rectangle<int>::leftTopRightBottom(left, top, right, bottom);
}

std::optional<juce::Rectangle<int>> childBounds(size_t child, std::span<const PanelControl> controls,
                                                std::span<const PanelChild> children)
{
    if (child >= children.size())
        return {};
    const auto& c = children[child];
    // The control anchor wins if both anchors are set, and an unplaced control leaves the child
    // without a place.
    if (c.anchorControl >= 0)
    {
        const auto row = static_cast<size_t>(c.anchorControl);
        if (row >= controls.size() || !controls[row].placed)
            return {};
        return c.box + controls[row].bounds.getPosition();
    }
    if (c.anchorArtwork >= 0)
    {
        const auto anchor = artworkBounds(static_cast<size_t>(c.anchorArtwork), controls, children);
        if (!anchor)
            return {};
        return c.box + anchor->getPosition();
    }
    return c.box;
}

int findPanelChild(const juce::String& name)
{
    for (size_t i = 0; i < panelChildren.size(); ++i)
        if (name == panelChildren[i].name)
            return static_cast<int>(i);
    return -1;
}

int findPanelArtwork(const juce::String& name)
{
    for (size_t i = 0; i < panelArtwork.size(); ++i)
        if (name == panelArtwork[i].name)
            return static_cast<int>(i);
    return -1;
}

int findPanelControl(const juce::String& id)
{
    for (size_t i = 0; i < panelControls.size(); ++i)
        if (id == panelControls[i].id)
            return static_cast<int>(i);
    return -1;
}

juce::StringArray panelControlItems(const PanelControl& row)
{
    juce::StringArray items;
    if (juce::String(row.items) == "@waveInfos")
    {
        for (const auto& info : VynDSP::WavetableBank::waveInfos)
            items.add(info.shortName);
        return items;
    }
    items.addTokens(row.items, "|", "");
    // Blank entries are dropped, so "A||B" yields two items and the later one moves down an index.
    items.removeEmptyStrings();
    return items;
}

bool isAlwaysHiddenControl(const juce::String& id)
{
    // The wave selectors and oscillator switches stand behind the waveform displays and the tab
    // lights; the other three have no place on this panel.
    static const juce::StringArray hidden {"SYNTH_VCO1_ON",       "SYNTH_VCO2_ON",     "SYNTH_VCO3_ON",
                                           "SYNTH_VCO1_WAVE",     "SYNTH_VCO2_WAVE",   "SYNTH_VCO3_WAVE",
                                           "SYNTH_DETUNE_MEMORY", "BRASS_TRIG_SELECT", "BRASS_SILENCE_NOTE"};
    return hidden.contains(id);
}
} // namespace VynUI
