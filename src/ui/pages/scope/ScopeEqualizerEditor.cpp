// The scope page's EQ view as an editor of the master equalizer: hit-testing of the band nodes and
// the badge, the mouse, wheel and key gestures, and the curve-type menus with their icons.

#include "processor/EditorLink.h"
#include "ui/pages/scope/OscilloscopeComponent.h"

#include <algorithm>
#include <cmath>

namespace VynUI
{

namespace
{
using VynDSP::FilterType;
using VynDSP::MasterEqualizer;

// The two limits are a factor of 1000 apart, three decades. frequencyToX divides by that 3 and
// xToFrequency raises that 1000 to a power, so a new limit here needs new constants in both.
constexpr float minFrequency = 20.0f, maxFrequency = 20000.0f;
// The pointer reaches about 15 x 0.5 / 0.44 = 17 dB at the plot's top edge; a drag has to go on
// above the plot to get to 24.
constexpr float minGain = -24.0f, maxGain = 24.0f;
constexpr float minQ = 0.1f, maxQ = 18.0f;
// Drawn gains stop at 1.25 x the +-15 dB scale so a +24 dB band does not leave the screen.
constexpr float displayedScale = 15.0f, displayedLimit = 1.25f;
// Cut bands have no gain to show; their node rests just under the centre line.
constexpr float cutNodeDrop = 14.0f;
// Passing over a node uses the first radius, a press or double click the second, and the context
// menu and wheel the third and widest.
constexpr float hoverRadius = 15.0f, pickRadius = 16.0f, reachRadius = 20.0f;
// The press with a click count of two and the double-click callback both report one double click.
constexpr juce::uint32 doubleClickPauseMs = 250;
// A double click treats a band within this much of 0 dB as flat and removes it instead of
// resetting it. A gain of 0.04 dB, shown as "+0.0 dB", counts as flat.
constexpr float flatGain = 0.05f;

// Notch and band pass are not counted here, so they keep their gain and a node that moves up and
// down.
bool isCut(FilterType type) noexcept
{
    return type == FilterType::LowCut || type == FilterType::HighCut;
}

// A point is inside a box when x >= left, y >= top, x < right and y < bottom.
bool inside(const juce::Rectangle<float>& box, juce::Point<float> p) noexcept
{
    return box.contains(p);
}
} // namespace

// A row's menu ID is its index plus one, and handleCurveTypeMenuResult turns a result back into a
// row by that rule: ID 4 is row 3, the high shelf. Moving a row means renumbering. IDs start at 1
// because JUCE reports 0 for a menu closed without a choice.
const std::array<OscilloscopeComponent::CurveTypeChoice, VynDSP::numFilterTypes>&
OscilloscopeComponent::getCurveTypeChoices()
{
    static const std::array<CurveTypeChoice, VynDSP::numFilterTypes> choices {{
        {FilterType::Bell, 1, "Bell"},
        {FilterType::LowShelf, 2, "Low Shelf"},
        {FilterType::LowCut, 3, "Low Cut"},
        {FilterType::HighShelf, 4, "High Shelf"},
        {FilterType::HighCut, 5, "High Cut"},
        {FilterType::Notch, 6, "Notch"},
        {FilterType::BandPass, 7, "Band Pass"},
        {FilterType::TiltShelf, 8, "Tilt Shelf"},
        {FilterType::FlatTilt, 9, "Flat Tilt"},
    }};
    return choices;
}

// Places a frequency on a logarithmic axis over the plot's width: 200 Hz gives log10(10) / 3, a
// third of the way across.
float OscilloscopeComponent::frequencyToX(float hz) const
{
    // Written as a negated test so that NaN lands on the left edge too, along with anything below
    // 20 Hz.
    if (!(hz >= minFrequency))
        return plotBounds.getX();
    const float f = std::min(hz, maxFrequency);
    return plotBounds.getX() + plotBounds.getWidth() * std::log10(f / minFrequency) / 3.0f;
}

// The inverse of frequencyToX. A pointer left or right of the plot is held at its edge, so a drag
// past the frame stays at 20 Hz or 20 kHz.
float OscilloscopeComponent::xToFrequency(float x) const
{
    // The floor of 1 px keeps an empty plot from dividing by zero.
    const float t = juce::jlimit(0.0f, 1.0f, (x - plotBounds.getX()) / std::max(plotBounds.getWidth(), 1.0f));
    // The middle of the plot, t = 0.5, gives 20 x 31.6, about 632 Hz.
    return minFrequency * std::pow(1000.0f, t);
}

// Puts 15 dB at 0.44 of the height from the centre: in a plot 200 px high, +15 dB lies 88 px above
// the centre line. The curves, grid and nodes share this scale, which keeps them aligned.
float OscilloscopeComponent::gainToY(float db) const
{
    const float yc = plotBounds.getCentreY();
    // A gain that is not finite is drawn on the centre line, so no NaN gets into a path or a
    // distance test.
    const float scaled = std::isfinite(db) ? juce::jlimit(-displayedLimit, displayedLimit, db / displayedScale) : 0.0f;
    return yc - 0.44f * plotBounds.getHeight() * scaled;
}

// The inverse of gainToY up to the drawn limit of 18.75 dB: 44 px above the centre of a 200 px
// plot is 7.5 dB. Beyond the limit they differ: a +24 dB band is drawn at 18.75 and takes the
// pointer's gain as soon as it is dragged.
float OscilloscopeComponent::yToGain(float y) const
{
    const float yc = plotBounds.getCentreY();
    // + 0 turns the centre line's -0 into 0, so a node dragged flat reads "+0.0 dB".
    return juce::jlimit(minGain, maxGain, -displayedScale * (y - yc) / std::max(0.44f * plotBounds.getHeight(), 1.0f)) +
           0.0f;
}

// The range is tested before the array is read, so -1, the value for no selection or no hover, can
// be passed straight in.
bool OscilloscopeComponent::isActiveBand(int band) const
{
    return band >= 0 && band < MasterEqualizer::maxBands && link.equalizerBands()[static_cast<size_t>(band)].active;
}

juce::Point<float> OscilloscopeComponent::getNodePosition(int band) const
{
    // The index is held to 0..9, so an out-of-range band reads an existing slot. Whether that band
    // is active is for the caller to check.
    const auto& b = link.equalizerBands()[static_cast<size_t>(juce::jlimit(0, 9, band))];
    const float x = frequencyToX(b.freqHz);
    if (isCut(b.type))
        return {x, plotBounds.getCentreY() + cutNodeDrop};
    return {x, gainToY(b.gainDb)};
}

// Returns the first active band in index order whose node is within the radius, edge included, not
// the closest one. Where two nodes overlap, the lower number wins. -1 means none.
int OscilloscopeComponent::findBandNear(juce::Point<float> p, float radius) const
{
    for (int i = 0; i < MasterEqualizer::maxBands; ++i)
        if (isActiveBand(i) && getNodePosition(i).getDistanceFrom(p) <= radius)
            return i;
    return -1;
}

// Unlike findBandNear this compares distances, which matters at the wider radius of the context
// menu, where several nodes can be in reach.
int OscilloscopeComponent::findNearestBand(juce::Point<float> p, float radius) const
{
    int best = -1;
    // Starting from the radius makes one comparison serve as both limit and minimum. It is strict,
    // so a node exactly on the radius is missed and a tie keeps the lower index.
    float bestDistance = radius;
    for (int i = 0; i < MasterEqualizer::maxBands; ++i)
    {
        if (!isActiveBand(i))
            continue;
        const float d = getNodePosition(i).getDistanceFrom(p);
        if (d < bestDistance)
        {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

// Height of the total response under a pointer position, held to the same drawn limits as the
// painted curve.
float OscilloscopeComponent::curveYAt(float x) const
{
    return gainToY(link.equalizerMagnitudeDb(xToFrequency(x)));
}

void OscilloscopeComponent::applyBand(int band, FilterType type, float hz, float db, float q, bool enabled)
{
    // Every change of a band is undoable; the moves of one drag merge into one step.
    link.noteEdit(EditedState::equalizer);
    // The limits are applied here, so gestures may pass raw results. Callers often read the values
    // from a reference into the live bands; they arrive by value, so the write cannot alter them
    // halfway.
    link.setEqualizerBand(band, type, juce::jlimit(minFrequency, maxFrequency, hz), juce::jlimit(minGain, maxGain, db),
                          juce::jlimit(minQ, maxQ, q), enabled);
}

// Selection and hover drop to -1 if they pointed at this band, so neither refers to a removed one.
// Callers repaint.
void OscilloscopeComponent::removeBandAt(int band)
{
    link.noteEdit(EditedState::equalizer);
    link.removeEqualizerBand(band);
    if (selectedBand == band)
        selectedBand = -1;
    if (hoveredBand == band)
        hoveredBand = -1;
}

void OscilloscopeComponent::mouseMove(const juce::MouseEvent& e)
{
    if (viewMode != eqView)
        return;
    const auto p = e.position;
    const int previous = hoveredBand;
    hoveredBand = findBandNear(p, hoverRadius);

    // The distance to the curve is measured straight up or down, not along the shortest line.
    // Testing the plot first saves working out the response for a pointer outside it.
    const bool overCurve = inside(plotBounds, p) && std::abs(p.y - curveYAt(p.x)) <= 12.0f;
    // badgeBounds keeps its last rectangle after the badge has gone, so it counts only while a
    // band is selected.
    const bool overBadge = isActiveBand(selectedBand) && inside(badgeBounds, p);
    setMouseCursor(hoveredBand >= 0 || overCurve || overBadge ? juce::MouseCursor::PointingHandCursor
                                                              : juce::MouseCursor::NormalCursor);
    // The cursor may change on any move, but the picture depends on the hovered band alone, so
    // moves within one node cost no repaint.
    if (hoveredBand != previous)
        repaint();
}

void OscilloscopeComponent::mouseDown(const juce::MouseEvent& e)
{
    handleEqPress(e.position, e.getNumberOfClicks(), e.mods.isPopupMenu());
}

// Tests run from the top of the picture down: the context menu, then the badge, which is painted
// over the nodes, then a double click, a node, and last the empty plot. Swapping them would let a
// press on the badge grab a node beneath it.
void OscilloscopeComponent::handleEqPress(juce::Point<float> p, int clicks, bool popup)
{
    if (viewMode != eqView)
        return;

    if (popup)
    {
        const int band = findNearestBand(p, reachRadius);
        if (band >= 0)
        {
            showCurveTypeMenu(band, p);
            return;
        }
        // A context press on empty plot ends here, so it neither clears the selection nor works
        // the badge.
        if (inside(plotBounds, p))
            return;
    }

    if (isActiveBand(selectedBand))
    {
        const auto& b = link.equalizerBands()[static_cast<size_t>(selectedBand)];
        // Keeps the pointer and the value as they were at the press. handleEqDrag measures from
        // these, so small steps do not add up rounding errors. Modes are 1 for frequency, 2 for
        // gain and 3 for Q; 0 is no badge drag.
        const auto startBadgeDrag = [&](int mode, float value)
        {
            badgeDragMode = mode;
            dragStartPosition = p;
            dragStartValue = value;
        };
        if (inside(badgePowerBounds, p))
        {
            // Writes the band back unchanged but for its enabled flag. A disabled band keeps its
            // settings and its node.
            applyBand(selectedBand, b.type, b.freqHz, b.gainDb, b.q, !b.enabled);
            repaint();
            return;
        }
        if (inside(badgeDeleteBounds, p))
        {
            removeBandAt(selectedBand);
            selectedBand = -1;
            repaint();
            return;
        }
        if (inside(badgeTypeBounds, p))
        {
            showCurveTypeMenuForBadge(selectedBand, badgeTypeBounds);
            return;
        }
        // The lambda returns void, so one statement both starts the drag and ends the press.
        if (inside(badgeFreqBounds, p))
            return startBadgeDrag(1, b.freqHz);
        if (inside(badgeGainBounds, p))
            return startBadgeDrag(2, b.gainDb);
        if (inside(badgeQBounds, p))
            return startBadgeDrag(3, b.q);
        // The gaps between the fields take the press as well; otherwise it would fall through and
        // clear the selection.
        if (inside(badgeBounds, p))
            return;
    }

    // Must come before the node test, which would take the second press as the start of a drag and
    // return.
    if (clicks >= 2)
    {
        handleAddOrResetBandDoubleClick(p);
        return;
    }

    // Without keyboard focus, Delete and Backspace would not reach keyPressed. JUCE expects a
    // component to be on screen when it asks for focus, hence the test.
    if (isShowing())
        grabKeyboardFocus();
    // A node caught 10 px off its centre jumps those 10 px at the first drag event, since
    // handleEqDrag puts it at the pointer.
    const int band = findBandNear(p, pickRadius);
    if (band >= 0)
    {
        selectedBand = band;
        draggingNode = true;
        repaint();
        return;
    }
    if (inside(plotBounds, p))
    {
        selectedBand = -1;
        repaint();
    }
}

void OscilloscopeComponent::mouseDrag(const juce::MouseEvent& e)
{
    handleEqDrag(e.position);
}

// Writes the band on each event of a drag. A node drag takes precedence over a badge drag, and
// without an active selected band nothing happens, even if a drag flag is still set.
void OscilloscopeComponent::handleEqDrag(juce::Point<float> p)
{
    if (viewMode != eqView || !isActiveBand(selectedBand))
        return;
    const auto& b = link.equalizerBands()[static_cast<size_t>(selectedBand)];

    if (draggingNode)
    {
        // The node follows the pointer absolutely; a cut has no gain to drag.
        const float gain = isCut(b.type) ? 0.0f : yToGain(p.y);
        applyBand(selectedBand, b.type, xToFrequency(p.x), gain, b.q, b.enabled);
        repaint();
        return;
    }
    if (badgeDragMode == 0)
        return;

    // The whole distance since the press, not since the last event, to go with the value stored at
    // the press.
    const float dy = dragStartPosition.y - p.y; // upward positive
    // Starts from the band's present values so that the two not being dragged are written back as
    // they are.
    float hz = b.freqHz, db = b.gainDb, q = b.q;
    switch (badgeDragMode)
    {
    // From 1000 Hz, 30 px up gives 1000 x 10^0.3, about 1995 Hz.
    case 1:
        // A decade per 100 px, the way the frequency axis reads.
        hz = juce::jlimit(minFrequency, maxFrequency, dragStartValue * std::pow(10.0f, 0.01f * dy));
        break;
    // Gain moves in equal steps of 0.2 dB per pixel: 15 px up adds 3 dB.
    case 2:
        db = juce::jlimit(minGain, maxGain, dragStartValue + 0.2f * dy);
        break;
    // Q moves by ratio like the frequency, so 50 px up from 1.0 gives about 3.16.
    case 3:
        q = juce::jlimit(minQ, maxQ, dragStartValue * std::pow(10.0f, 0.01f * dy));
        break;
    default:
        return;
    }
    applyBand(selectedBand, b.type, hz, db, q, b.enabled);
    repaint();
}

void OscilloscopeComponent::mouseDoubleClick(const juce::MouseEvent& e)
{
    if (viewMode != eqView)
        return;
    // The badge's buttons and fields took the press itself; a quick second click on them is not a
    // request for a new band under the badge.
    if (isActiveBand(selectedBand) && inside(badgeBounds, e.position))
        return;
    handleAddOrResetBandDoubleClick(e.position);
}

void OscilloscopeComponent::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    handleEqWheel(e.position, wheel.deltaY);
}

void OscilloscopeComponent::handleEqWheel(juce::Point<float> p, float deltaY)
{
    if (viewMode != eqView)
        return;
    // A node near the pointer wins over the selected band, which the wheel turns when no node is
    // in reach. Turning does not change the selection.
    int band = findBandNear(p, reachRadius);
    if (band < 0)
        band = selectedBand;
    if (!isActiveBand(band) || !std::isfinite(deltaY))
        return;
    const auto& b = link.equalizerBands()[static_cast<size_t>(band)];
    // The wheel scales Q rather than adding to it: a delta of 0.25 turns 1.0 into 1.4, and -0.25
    // turns it into 0.6. A delta of -0.625 or less makes the factor zero or negative, and the
    // limit then gives 0.1.
    const float q = juce::jlimit(minQ, maxQ, (deltaY * 1.6f + 1.0f) * b.q);
    applyBand(band, b.type, b.freqHz, b.gainDb, q, b.enabled);
    repaint();
}

// Returning false leaves the key for other components, so it is claimed only when a band is really
// removed.
bool OscilloscopeComponent::keyPressed(const juce::KeyPress& key)
{
    if (viewMode != eqView || !isActiveBand(selectedBand))
        return false;
    if (key.getKeyCode() != juce::KeyPress::deleteKey && key.getKeyCode() != juce::KeyPress::backspaceKey)
        return false;
    // A key is a step of its own, apart from the press that chose the band.
    link.beginUndoStep();
    removeBandAt(selectedBand);
    selectedBand = -1;
    repaint();
    return true;
}

void OscilloscopeComponent::handleAddOrResetBandDoubleClick(const juce::Point<float>& p)
{
    if (viewMode != eqView)
        return;
    const juce::uint32 now = juce::Time::getMillisecondCounter();
    // Drops the second report of one double click, which would otherwise remove the band that the
    // first had just reset. The unsigned difference survives the counter's wrap: from 4294967290
    // to 10 is 16 ms.
    if (now - lastDoubleClickMs < doubleClickPauseMs)
        return;
    lastDoubleClickMs = now;

    const auto& eqBands = link.equalizerBands();
    const int band = findBandNear(p, pickRadius);
    if (band >= 0)
    {
        const auto& b = eqBands[static_cast<size_t>(band)];
        // Two stages: a band with gain goes flat first, and a second double click removes it. A
        // cut whose gain is already 0 goes at the first.
        if (std::abs(b.gainDb) > flatGain)
            applyBand(band, b.type, b.freqHz, 0.0f, b.q, b.enabled);
        else
        {
            removeBandAt(band);
            selectedBand = -1;
        }
        // The first click may have begun a node drag; left on, the next movement would lift the
        // band off 0 dB again.
        draggingNode = false;
        repaint();
        return;
    }

    const auto activeCount = std::count_if(eqBands.begin(), eqBands.end(), [](const auto& b) { return b.active; });
    if (!inside(plotBounds, p) || activeCount >= MasterEqualizer::maxBands)
        return;
    // Adding does not pass through applyBand, so the undo note is made here.
    link.noteEdit(EditedState::equalizer);
    const int added = link.addEqualizerBand(FilterType::Bell, xToFrequency(p.x), yToGain(p.y), 1.0f);
    // A negative result means no band was added; selection and picture then stay as they were.
    if (added >= 0)
    {
        selectedBand = added;
        // A drag that goes on after the double click moves the new node.
        draggingNode = true;
        repaint();
    }
}

// An inactive band gets an empty menu. The current type is marked by its icon's colour and white
// text, not by a tick.
juce::PopupMenu OscilloscopeComponent::buildCurveTypeMenu(int band) const
{
    juce::PopupMenu menu;
    if (!isActiveBand(band))
        return menu;
    const auto current = link.equalizerBands()[static_cast<size_t>(band)].type;
    for (const auto& row : getCurveTypeChoices())
    {
        juce::PopupMenu::Item item(row.text);
        item.setID(row.menuId);
        item.setImage(createFilterTypeIcon(row.type, row.type == current));
        item.setColour(row.type == current ? juce::Colours::white : juce::Colour(0xff94a3b8));
        menu.addItem(std::move(item));
    }
    return menu;
}

void OscilloscopeComponent::handleCurveTypeMenuResult(int band, int result)
{
    // Lets the 0 of a dismissed menu go by, and keeps result - 1 within the table.
    if (result < 1 || result > VynDSP::numFilterTypes)
        return;
    // The menu is asynchronous, so the band may have been removed while it was open; it is checked
    // again here.
    if (isActiveBand(band))
    {
        const auto type = getCurveTypeChoices()[static_cast<size_t>(result - 1)].type;
        const auto& b = link.equalizerBands()[static_cast<size_t>(band)];
        // Choosing a cut sets the gain to 0 for good: going back to a bell afterwards gives a flat
        // band, not the former gain.
        applyBand(band, type, b.freqHz, isCut(type) ? 0.0f : b.gainDb, b.q, b.enabled);
    }
    repaint();
}

void OscilloscopeComponent::showCurveTypeMenu(int band, juce::Point<float> position)
{
    if (!isActiveBand(band))
        return;
    // Selecting the band brings up its badge, so it is clear which one the menu acts on.
    selectedBand = band;
    auto menu = buildCurveTypeMenu(band);
    menu.setLookAndFeel(&getLookAndFeel());
    const juce::Rectangle<int> target(static_cast<int>(position.x), static_cast<int>(position.y), 1, 1);
    // The page can be deleted while the menu is open. The safe pointer then turns null and the
    // callback does nothing, where a captured this would dangle.
    juce::Component::SafePointer<OscilloscopeComponent> page(this);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetScreenArea(localAreaToGlobal(target)),
                       [page, band](int result)
                       {
                           if (page != nullptr)
                               page->handleCurveTypeMenuResult(band, result);
                       });
}

// The selection is left alone, as the badge already belongs to the selected band. The menu is
// placed against the type field instead of the pointer.
void OscilloscopeComponent::showCurveTypeMenuForBadge(int band, const juce::Rectangle<float>& area)
{
    if (!isActiveBand(band))
        return;
    auto menu = buildCurveTypeMenu(band);
    menu.setLookAndFeel(&getLookAndFeel());
    juce::Component::SafePointer<OscilloscopeComponent> page(this);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetScreenArea(localAreaToGlobal(area.toNearestInt())),
                       [page, band](int result)
                       {
                           if (page != nullptr)
                               page->handleCurveTypeMenuResult(band, result);
                       });
}

// Shapes are written in fractions of the box, with y growing downward, so 0.18 is near the top.
// One set of numbers serves both the menu icons and the smaller badge icon.
juce::Path OscilloscopeComponent::getFilterIconPath(FilterType type, float x, float y, float w, float h)
{
    const auto at = [=](float fx, float fy) { return juce::Point<float>(x + fx * w, y + fy * h); };
    juce::Path p;
    const auto M = [&](float fx, float fy) { p.startNewSubPath(at(fx, fy)); };
    const auto L = [&](float fx, float fy) { p.lineTo(at(fx, fy)); };
    const auto C = [&](float x1, float y1, float x2, float y2, float x3, float y3)
    { p.cubicTo(at(x1, y1), at(x2, y2), at(x3, y3)); };

    switch (type)
    {
    // In the menu icon's box, 40 x 22 at (4, 4), the peak falls at (24, 7.96).
    case FilterType::Bell:
        M(0.0f, 0.72f);
        C(0.28f, 0.72f, 0.38f, 0.18f, 0.5f, 0.18f);
        C(0.62f, 0.18f, 0.72f, 0.72f, 1.0f, 0.72f);
        break;
    case FilterType::LowShelf:
        M(0.0f, 0.72f);
        L(0.24f, 0.72f);
        C(0.44f, 0.72f, 0.56f, 0.28f, 0.76f, 0.28f);
        L(1.0f, 0.28f);
        break;
    case FilterType::LowCut:
        M(0.04f, 0.88f);
        C(0.12f, 0.55f, 0.26f, 0.24f, 0.5f, 0.24f);
        L(1.0f, 0.24f);
        break;
    case FilterType::HighShelf:
        M(0.0f, 0.28f);
        L(0.24f, 0.28f);
        C(0.44f, 0.28f, 0.56f, 0.72f, 0.76f, 0.72f);
        L(1.0f, 0.72f);
        break;
    case FilterType::HighCut:
        M(0.0f, 0.24f);
        L(0.5f, 0.24f);
        C(0.74f, 0.24f, 0.88f, 0.55f, 0.96f, 0.88f);
        break;
    case FilterType::Notch:
        M(0.0f, 0.28f);
        L(0.3f, 0.28f);
        C(0.42f, 0.28f, 0.46f, 0.88f, 0.5f, 0.88f);
        C(0.54f, 0.88f, 0.58f, 0.28f, 0.7f, 0.28f);
        L(1.0f, 0.28f);
        break;
    case FilterType::BandPass:
        M(0.05f, 0.86f);
        C(0.16f, 0.22f, 0.36f, 0.18f, 0.5f, 0.18f);
        C(0.64f, 0.18f, 0.84f, 0.22f, 0.95f, 0.86f);
        break;
    case FilterType::TiltShelf:
        M(0.04f, 0.82f);
        C(0.34f, 0.82f, 0.4f, 0.5f, 0.5f, 0.5f);
        C(0.6f, 0.5f, 0.66f, 0.18f, 0.96f, 0.18f);
        break;
    case FilterType::FlatTilt:
        M(0.1f, 0.82f);
        L(0.9f, 0.18f);
        break;
    // An unknown type gives an empty path, which strokes as nothing.
    default:
        break;
    }
    return p;
}

std::unique_ptr<juce::Drawable> OscilloscopeComponent::createFilterTypeIcon(FilterType type, bool selected)
{
    // The 40 x 22 shape has a 4 px margin on each side, room for the 1.5 px by which the stroke
    // overhangs its path.
    juce::Image image(juce::Image::ARGB, 48, 30, true);
    {
        // The inner block ends the Graphics object, and with it the drawing, before the image is
        // handed on.
        juce::Graphics g(image);
        g.setColour(juce::Colour(selected ? 0xfff59e0b : 0xff94a3b8));
        g.strokePath(getFilterIconPath(type, 4.0f, 4.0f, 40.0f, 22.0f),
                     juce::PathStrokeType(3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    return std::make_unique<juce::DrawableImage>(image);
}

juce::String OscilloscopeComponent::formatBandFrequency(float hz, bool withUnit)
{
    if (!std::isfinite(hz))
        return "--";
    // Fractions of a hertz are cut off, not rounded: 999.9 reads "999". From 1000 up the text ends
    // in "k" whether or not a unit is asked for, so 1500 reads "1.50k".
    if (hz < 1000.0f)
        return juce::String(static_cast<int>(hz)) + (withUnit ? " Hz" : "");
    return juce::String(hz / 1000.0f, 2) + "k";
}

juce::String OscilloscopeComponent::formatBandGain(float db)
{
    if (!std::isfinite(db))
        return "-- dB";
    // Rounded first, so a gain a hair under zero reads "+0.0 dB", not "-0.0 dB".
    const float shown = std::round(db * 10.0f) / 10.0f + 0.0f;
    // Negative numbers bring their own sign, so just the plus is added: 3.26 reads "+3.3 dB".
    return (shown >= 0.0f ? "+" : "") + juce::String(shown, 1) + " dB";
}

} // namespace VynUI
