/*
 * Shows the chosen oscillator waveform as a small picture with its name, between two arrows that
 * step through the list. Arrow clicks, the wheel and the popup menu all end in selectFromUser,
 * which stores the index, repaints and tells the owner. The menu is asynchronous, so its answer
 * arrives later through a pointer that notices if the display is gone. Hover and pressed flags
 * affect only the colour of the arrows. Painting takes the name, and the shape of most waveforms,
 * from the shared wavetable bank.
 */
#include "ui/editor/controls/WaveformDisplayComponent.h"

#include "dsp/voices/osc/WavetableBank.h"

#include <array>
#include <cmath>

namespace VynUI
{
namespace
{
using VynDSP::WavetableBank;

// The display's index is used directly on the bank's names and tables, so the two counts must
// agree; a mismatch stops the build.
static_assert(WaveformDisplayComponent::numWaves == WavetableBank::numWaves);

struct WaveGroup
{
    const char* title;
    int firstWave;
};

// Twelve waveforms each, in bank order.
constexpr std::array<WaveGroup, 4> waveGroups {{
    {"1. ANALOG (Vintage Circuits)", 0},
    {"2. DIGITAL & FM (Metallic / Bells)", 12},
    {"3. SPECTRAL & HARMONIC (Organs / Overtones)", 24},
    {"4. VOWEL & FORMANT (Vocal Formants / Choir)", 36},
}};
// Four groups of twelve make the menu walk indices 0 to 47 and read waveInfos without a range
// check. A change in the number of waves therefore needs the groups changed too.
constexpr int wavesPerGroup = 12;

int clampWave(int index)
{
    return juce::jlimit(0, WaveformDisplayComponent::numWaves - 1, index);
}
} // namespace

WaveformDisplayComponent::WaveformDisplayComponent()
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    setTooltip("Select Oscillator Waveform - Click < > to browse, or click screen to choose");
}

WaveformDisplayComponent::~WaveformDisplayComponent()
{
    // A pending waveform menu must not deliver its result to a destroyed display.
    juce::PopupMenu::dismissAllActiveMenus();
}

// Both comparisons are strict, so x equal to getWidth() - arrowZoneWidth still belongs to the
// screen. In a display too narrow for both arrow zones, the left one wins where they overlap.
WaveformDisplayComponent::Zone WaveformDisplayComponent::zoneAt(int x) const noexcept
{
    if (x < arrowZoneWidth)
        return Zone::leftArrow;
    if (x > getWidth() - arrowZoneWidth)
        return Zone::rightArrow;
    return Zone::screen;
}

// The index is stored before the callback runs, so a callback that reads the display sees the new
// waveform. Choosing the current one again sends nothing. The range is not checked here: step()
// wraps its result and waveformMenuResult() filters its own.
void WaveformDisplayComponent::selectFromUser(int newIndex)
{
    if (newIndex == waveIndex)
        return;
    waveIndex = newIndex;
    repaint();
    if (onWaveChanged)
        onWaveChanged(waveIndex);
}

// The remainder in C++ keeps the sign, so numWaves is added before the second one. From index 0
// with delta -1: -1 % numWaves is -1, plus numWaves is numWaves - 1, the last waveform.
void WaveformDisplayComponent::step(int delta)
{
    // Wraps at both ends: back from the first waveform is the last.
    const int next = ((waveIndex + delta) % numWaves + numWaves) % numWaves;
    selectFromUser(next);
    repaint();
}

juce::PopupMenu WaveformDisplayComponent::createWaveformMenu() const
{
    auto& look = getLookAndFeel();
    juce::PopupMenu menu;
    // A PopupMenu is not a child component and has no place in this display's hierarchy, so the
    // look-and-feel is handed to it and to each submenu explicitly.
    menu.setLookAndFeel(&look);
    menu.addSectionHeader("ORVELIN WAVEFORMS (" + juce::String(numWaves) + ")");
    for (const auto& group : waveGroups)
    {
        juce::PopupMenu sub;
        sub.setLookAndFeel(&look);
        // Item IDs are the index plus one, because JUCE keeps 0 for a menu closed without a
        // choice. waveformMenuResult() takes the one off again. The last argument ticks the
        // current waveform.
        for (int i = group.firstWave; i < group.firstWave + wavesPerGroup; ++i)
            sub.addItem(i + 1, juce::String(i + 1) + ". " + WavetableBank::waveInfos[i].displayName, true,
                        i == waveIndex);
        menu.addSubMenu(group.title, sub, true);
    }
    return menu;
}

void WaveformDisplayComponent::showWaveformMenu()
{
    // The call returns at once and the lambda runs when the menu closes. The display may have been
    // deleted by then, in which case the SafePointer has become null.
    createWaveformMenu().showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this),
                                       [safe = juce::Component::SafePointer<WaveformDisplayComponent>(this)](int result)
                                       {
                                           if (safe != nullptr)
                                               safe->waveformMenuResult(result);
                                       });
}

void WaveformDisplayComponent::waveformMenuResult(int result)
{
    // A dismissed menu reports 0 and is ignored here. A result of 13 selects index 12, the first
    // waveform of the second group.
    if (result < 1 || result > numWaves)
        return;
    selectFromUser(result - 1);
}

void WaveformDisplayComponent::mouseMove(const juce::MouseEvent& e)
{
    const auto zone = zoneAt(e.x);
    const bool left = zone == Zone::leftArrow, right = zone == Zone::rightArrow;
    // Most moves stay within one zone; repainting only on a change avoids redrawing the waveform
    // for each of them.
    if (left == leftHovered && right == rightHovered)
        return;
    leftHovered = left;
    rightHovered = right;
    repaint();
}

void WaveformDisplayComponent::mouseExit(const juce::MouseEvent&)
{
    // The pressed flags are cleared as well, so an arrow does not stay in its pressed colour once
    // the mouse has left.
    leftHovered = rightHovered = leftPressed = rightPressed = false;
    repaint();
}

void WaveformDisplayComponent::mouseDown(const juce::MouseEvent& e)
{
    // On Linux a popup-menu click is the right button; it opens the menu even over a chevron.
    if (e.mods.isPopupMenu())
    {
        showWaveformMenu();
        return;
    }
    switch (zoneAt(e.x))
    {
    case Zone::leftArrow:
        // Set before step(), whose repaint then shows the arrow pressed. The step happens on the
        // press, not on release; mouseUp() only clears the flag.
        leftPressed = true;
        step(-1);
        break;
    case Zone::rightArrow:
        rightPressed = true;
        step(1);
        break;
    case Zone::screen:
        showWaveformMenu();
        break;
    }
}

void WaveformDisplayComponent::mouseUp(const juce::MouseEvent&)
{
    leftPressed = rightPressed = false;
    repaint();
}

void WaveformDisplayComponent::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // Movements of up to 0.02 are ignored, and each event beyond that moves exactly one waveform
    // however large its delta is. Wheel up goes back, wheel down forward. If the two axes
    // disagree, this first test wins: deltaY -0.5 with deltaX -0.1 steps back.
    if (wheel.deltaY > 0.02f || wheel.deltaX < -0.02f)
        step(-1);
    else if (wheel.deltaY < -0.02f || wheel.deltaX > 0.02f)
        step(1);
}

// Appends the picture of one waveform to p within the given box. Indices 0 to 5 have fixed shapes
// built from fractions of the box; the rest are sampled from the bank. The path is not cleared
// first, and y grows downwards, so t is the positive peak and b the negative one.
void WaveformDisplayComponent::buildWavePath(juce::Path& p, int index, float x, float y, float w, float h)
{
    index = clampWave(index);
    const float t = y, b = y + h, m = y + h / 2.0f, c = x + w / 2.0f, r = x + w;
    const auto polyline = [&p](std::initializer_list<juce::Point<float>> points)
    {
        bool first = true;
        for (const auto& point : points)
        {
            if (first)
                p.startNewSubPath(point);
            else
                p.lineTo(point);
            first = false;
        }
    };

    switch (index)
    {
    // Two rising ramps, each dropping straight down at its end.
    case 0:
        polyline({{x, b}, {c, t}, {c, b}, {r, t}, {r, b}});
        return;
    case 1:
        polyline({{x, b}, {x, t}, {c, t}, {c, b}, {r, b}, {r, t}});
        return;
    // Two pulses of unequal width: high from 0 to 0.28 of the box and again from 0.5 to 0.88.
    case 2:
        polyline({{x, b},
                  {x, t},
                  {x + 0.28f * w, t},
                  {x + 0.28f * w, b},
                  {c, b},
                  {c, t},
                  {x + 0.88f * w, t},
                  {x + 0.88f * w, b},
                  {r, b}});
        return;
    // An uneven zigzag from constant points, so it looks the same on each repaint.
    case 3:
        polyline({{x, m},
                  {x + 0.1f * w, t + 0.15f * h},
                  {x + 0.22f * w, b - 0.1f * h},
                  {x + 0.35f * w, t},
                  {x + 0.48f * w, m + 0.15f * h},
                  {x + 0.6f * w, b},
                  {x + 0.74f * w, t + 0.25f * h},
                  {x + 0.86f * w, b - 0.18f * h},
                  {r, m}});
        return;
    case 4:
        polyline({{x, m}, {x + 0.25f * w, t}, {x + 0.75f * w, b}, {r, m}});
        return;
    case 5:
        // One sine-like cycle from two Bézier curves. A cubic reaches only three quarters of the
        // way to its control points, so in a box 20 high the crest is 7.5 above the middle, not
        // 10.
        p.startNewSubPath(x, m);
        p.cubicTo(x + 0.13f * w, t, x + 0.37f * w, t, c, m);
        p.cubicTo(x + 0.63f * w, b, x + 0.87f * w, b, r, m);
        return;
    default:
        break;
    }

    // Two cycles of the fullest band-limited table, 81 points across the box.
    const float* table = WavetableBank::getInstance().getTable(index, 0);
    constexpr int points = 80;
    for (int k = 0; k <= points; ++k)
    {
        // Only the fractional part is kept, so the phase runs through the table twice. k = 60
        // gives 1.5 and so 0.5; k = 80 gives 2.0 and so 0, ending the picture on the sample it
        // began with.
        const double phase = 2.0 * k / points - std::floor(2.0 * k / points);
        const double q = phase * WavetableBank::tableSize;
        const int i0 = static_cast<int>(q) & WavetableBank::tableMask;
        // The mask wraps the neighbour of the last sample round to the first, so the interpolation
        // never reads past the table; this relies on a power-of-two table size.
        const int i1 = (i0 + 1) & WavetableBank::tableMask;
        const auto fraction = static_cast<float>(q - std::floor(q));
        // Linear interpolation between the two neighbours. In a box 20 high, a sample of 1 is then
        // drawn 8.8 above the middle, and one of 1.1 would be at 9.68 but is held at 9.
        const float sample = table[i0] + (table[i1] - table[i0]) * fraction;
        // Kept a pixel inside the box, so the stroke never touches the screen's rim.
        const float py = juce::jlimit(t + 1.0f, b - 1.0f, m - 0.44f * h * sample);
        const float px = x + static_cast<float>(k) / points * w;
        if (k == 0)
            p.startNewSubPath(px, py);
        else
            p.lineTo(px, py);
    }
}

// The sign of dx sets the direction: for a left arrow the two ends lie 1.75 right of the centre
// and the tip 1.75 left of it. The pressed colour outranks the hover colour.
void WaveformDisplayComponent::drawChevron(juce::Graphics& g, juce::Rectangle<float> area, bool pointsLeft,
                                           bool hovered, bool pressed)
{
    const auto centre = area.getCentre();
    const float dx = pointsLeft ? 1.75f : -1.75f;
    juce::Path chevron;
    chevron.startNewSubPath(centre.x + dx, centre.y - 5.0f);
    chevron.lineTo(centre.x - dx, centre.y);
    chevron.lineTo(centre.x + dx, centre.y + 5.0f);
    g.setColour(juce::Colour(pressed ? 0xffff7700 : hovered ? 0xffffaa44 : 0xff7a879d));
    g.strokePath(chevron, juce::PathStrokeType(1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void WaveformDisplayComponent::paint(juce::Graphics& g)
{
    // The first display on screen builds the shared bank, ahead of the first wavetable note.
    WavetableBank::getInstance();

    auto r = getLocalBounds().toFloat().reduced(0.5f);
    r.setSize(juce::jmax(0.0f, r.getWidth()), juce::jmax(0.0f, r.getHeight()));

    g.setGradientFill(juce::ColourGradient::vertical(juce::Colour(0xff1f232c), juce::Colour(0xff12141a), r));
    g.fillRoundedRectangle(r, 4.0f);
    g.setColour(juce::Colour(0xff2d3442));
    g.drawRoundedRectangle(r, 4.0f, 1.0f);

    // The screen leaves 17.5 pixels free on each side for a 16-wide arrow strip and a small gap. A
    // display 100 wide has a 99-wide frame and a 64-wide screen.
    const float sh = juce::jmax(0.0f, r.getHeight() - 3.0f);
    const juce::Rectangle<float> screen(r.getX() + 17.5f, r.getY() + 1.5f, juce::jmax(0.0f, r.getWidth() - 35.0f), sh);
    if (sh > 0.0f)
    {
        g.setGradientFill(juce::ColourGradient::vertical(juce::Colour(0xff090b10), juce::Colour(0xff10131a), screen));
        g.fillRoundedRectangle(screen, 3.0f);
    }
    g.setColour(juce::Colour(0xff1c222e));
    g.drawRoundedRectangle(screen, 3.0f, 1.0f);

    // The line is shortened by 3 at both ends, so a screen of 6 or less would leave it no length.
    if (screen.getWidth() > 6.0f)
    {
        g.setColour(juce::Colour(0xff1e2636).withAlpha(0.6f));
        g.drawHorizontalLine(static_cast<int>(screen.getY() + 0.4f * sh), screen.getX() + 3.0f,
                             screen.getRight() - 3.0f);
    }

    // The picture takes the upper part and leaves the foot to the name. With sh = 30 it covers 3
    // to 17.4 from the screen's top, and the name starts at 19.
    const juce::Rectangle<float> glyphBox(screen.getX() + 5.0f, screen.getY() + 3.0f, screen.getWidth() - 10.0f,
                                          0.48f * sh);
    // A screen too narrow for the glyph's box shows no glyph rather than a mirrored one.
    if (glyphBox.getWidth() > 0.0f && glyphBox.getHeight() > 0.0f)
    {
        juce::Path wave;
        buildWavePath(wave, waveIndex, glyphBox.getX(), glyphBox.getY(), glyphBox.getWidth(), glyphBox.getHeight());
        // The same path is stroked twice: a wide translucent line for the glow, then a thin solid
        // one on top.
        const juce::PathStrokeType glow(3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
        g.setColour(juce::Colour(0xffff9933).withAlpha(0.28f));
        g.strokePath(wave, glow);
        g.setColour(juce::Colour(0xffffaa44));
        g.strokePath(wave, juce::PathStrokeType(1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // Limited to the screen's height, so on a very low display the name's rectangle does not start
    // above the screen.
    const float nameHeight = juce::jmin(sh, 11.0f);
    g.setColour(juce::Colour(0xffd5dce8));
    g.setFont(juce::Font(8.0f, juce::Font::bold));
    g.drawText(WavetableBank::waveInfos[clampWave(waveIndex)].shortName,
               juce::Rectangle<float>(screen.getX(), screen.getY() + sh - nameHeight, screen.getWidth(), nameHeight),
               juce::Justification::centred, true);

    // The arrows are drawn in fixed 16-pixel strips, while clicks are judged by arrowZoneWidth in
    // zoneAt(); a change to one should be matched in the other.
    drawChevron(g, {r.getX(), r.getY(), 16.0f, r.getHeight()}, true, leftHovered, leftPressed);
    drawChevron(g, {r.getRight() - 16.0f, r.getY(), 16.0f, r.getHeight()}, false, rightHovered, rightPressed);
}

} // namespace VynUI
