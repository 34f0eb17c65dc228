// The module canvas: slot layout, child placement, parameter bindings, reordering by drag and the
// rack's drawing. Its module menus live in ModuleMenus.cpp, its module table in ModuleDefTable.cpp.

#include "ui/rack/ModularRackCanvas.h"

#include "ui/rack/faceplates/ModuleFaceplatePainter.h"

#include "dsp/effects/rack/FXModuleList.h"
#include "processor/EditorLink.h"
#include "processor/ParameterIds.h"
#include "ui/look/ControlProperties.h"
#include "ui/rack/FXModulesLookAndFeel.h"
#include "ui/rack/RackPaint.h"

#include <algorithm>
#include <cmath>

namespace VynUI
{
namespace
{
// Horizontal budget of the rack: 16 + 5 × 4 + 16 = 52 pixels go to margins and gaps, and the six
// faceplates share what is left.
constexpr float leftMargin = 16.0f;
constexpr float slotGap = 4.0f;
constexpr float rightMargin = 16.0f;
constexpr float slotTop = 12.0f;
// Taller than slotTop, so every faceplate, drawn after the rails, overlaps the top and the bottom
// rail by 2 pixels.
constexpr float railHeight = 14.0f;

using namespace RackSlotParams;
// n is the slot number counted from 0, while k counts from 1: knobs[2][0] is bound to
// FX_SLOT_2_P1.
constexpr auto slotKnob = VynDSP::paramFamily("FX_SLOT_{n}_P{k}");

const juce::Colour background {0xff0d0f12};
const juce::Colour dragGreen {0xff00e676};

// Truncates toward zero, as the child rectangles are placed on whole pixels.
int whole(float v) noexcept
{
    return static_cast<int>(v);
}
} // namespace

// Builds the controls of all six slots once, whatever the slots hold. Later type changes only
// show, hide and restyle them, so the attachments stay bound to the same objects for the canvas's
// whole life.
ModularRackCanvas::ModularRackCanvas(EditorLink& linkToUse, juce::AudioProcessorValueTreeState& parametersToUse,
                                     FXModulesLookAndFeel& lookAndFeelToUse)
    : link(linkToUse), parameters(parametersToUse), lookAndFeel(lookAndFeelToUse), asyncSelf(this)
{
    for (int n = 0; n < numSlots; ++n)
    {
        addAndMakeVisible(powerSwitches[n]);
        addAndMakeVisible(routingSwitches[n]);
        optionsButtons[n].onClick = [this, n] { showModuleMenu(n); };
        addAndMakeVisible(optionsButtons[n]);
        addButtons[n].onClick = [this, n] { showModuleSelectorMenu(n); };
        // Added hidden; updateSlotConfigs at the end of the constructor shows it if the slot turns
        // out to be empty.
        addChildComponent(addButtons[n]);
        for (auto& knob : knobs[n])
        {
            knob.setLookAndFeel(&lookAndFeel);
            knob.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
            knob.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
            // Provisional range and value: the slider attachment made further down replaces both
            // with those of the knob's parameter.
            knob.setRange(0.0, 10.0, 0.05);
            knob.setValue(5.0, juce::sendNotificationAsync);
            knob.setMouseCursor(juce::MouseCursor::PointingHandCursor);
            knob.addListener(this);
            addAndMakeVisible(knob);
        }

        buttonAttachments.push_back(std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(
            parameters, slotOn.at(n).text, powerSwitches[n]));
        buttonAttachments.push_back(std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(
            parameters, slotParallel.at(n).text, routingSwitches[n]));
        for (int k = 1; k <= knobsPerSlot; ++k)
        {
            auto& knob = knobs[n][k - 1];
            const juce::String id = slotKnob.at(n, k).text;
            knob.getProperties().set(ControlProperties::paramID, id);
            sliderAttachments.push_back(
                std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(parameters, id, knob));
        }
        // No control is bound to the type parameter, so the canvas listens to it itself. The
        // destructor must remove the same six registrations.
        parameters.addParameterListener(slotType.at(n).text, this);
    }

    // One set of mode buttons serves the whole rack instead of one set per slot. They start
    // hidden, and resized moves them onto a DIMENSION D faceplate.
    for (int m = 0; m < numDimensionModes; ++m)
    {
        auto button = std::make_unique<DimensionModeButton>(juce::String(m + 1));
        // Without a notification, so marking the initial mode cannot count as a click and write a
        // preset over the knob parameters.
        button->setToggleState(m == dimensionMode, juce::dontSendNotification);
        button->setTooltip("Dimension D Mode " + juce::String(m + 1));
        button->onClick = [this, m] { selectDimensionMode(m); };
        addChildComponent(*button);
        dimensionButtons[static_cast<size_t>(m)] = std::move(button);
    }

    // Parameter listeners report changes only, so the types already in the parameters have to be
    // read once here.
    updateSlotConfigs();
}

// Undoes the raw-pointer registrations by hand. A type refresh that is already posted needs no
// care here: it finds its SafePointer empty and does nothing.
ModularRackCanvas::~ModularRackCanvas()
{
    // Closes every popup menu of the application, not just the ones this canvas opened.
    juce::PopupMenu::dismissAllActiveMenus();
    for (int n = 0; n < numSlots; ++n)
    {
        parameters.removeParameterListener(slotType.at(n).text, this);
        for (auto& knob : knobs[n])
        {
            knob.removeListener(this);
            // The knobs are members and outlive this body, so they let go of the shared look here
            // rather than keep it until their own destruction.
            knob.setLookAndFeel(nullptr);
        }
    }
}

// The bridge from display position to slot number. The engine's answer is range-checked as well,
// because callers index the per-slot arrays with it; on -1 painting and layout skip the position.
int ModularRackCanvas::slotAt(int position) const noexcept
{
    if (position < 0 || position >= numSlots)
        return -1;
    const int slot = link.rackSlotAt(position);
    return slot >= 0 && slot < numSlots ? slot : -1;
}

// Slot -1 gets the empty width, so getSlotBounds still reserves room for a position without a
// valid slot and its neighbours keep sensible places.
float ModularRackCanvas::getNaturalSlotWidth(int slot) const noexcept
{
    if (slot < 0 || slot >= numSlots)
        return getDefForType(VynDSP::FX_EMPTY).width;
    return getDefForType(slotTypes[slot]).width;
}

void ModularRackCanvas::updateSlotConfigs()
{
    for (int n = 0; n < numSlots; ++n)
    {
        const auto* raw = parameters.getRawParameterValue(slotType.at(n).text);
        // A missing or non-finite value leaves the slot's previous type and controls as they were;
        // rounding a NaN to an integer would give an unspecified result.
        if (raw == nullptr || !std::isfinite(raw->load()))
            continue;
        // The raw value is a float, so it is rounded rather than truncated: 6.9999 means type 7,
        // not 6.
        const long r = std::lround(raw->load());
        slotTypes[n] = static_cast<int>(std::clamp(r, 0L, static_cast<long>(VynDSP::FX_NUM_TYPES - 1)));

        const bool empty = r == VynDSP::FX_EMPTY;
        powerSwitches[n].setVisible(!empty);
        routingSwitches[n].setVisible(!empty);
        optionsButtons[n].setVisible(!empty);
        addButtons[n].setVisible(empty);
        const auto& def = getDefForType(slotTypes[n]);
        for (int k = 0; k < knobsPerSlot; ++k)
        {
            auto& knob = knobs[n][k];
            knob.setVisible(!empty);
            // The knobs of an empty slot are hidden, so their old look and tooltip may stay until
            // a module arrives.
            if (empty)
                continue;
            knob.setComponentID(def.knobStyle);
            knob.setTooltip(juce::String(def.name) + " " + def.paramLabels[k]);
        }
    }

    // The buttons are shared, so one DIMENSION D slot anywhere in the rack is enough to show them.
    const bool anyDimension =
        std::any_of(std::begin(slotTypes), std::end(slotTypes), [](int t) { return t == VynDSP::FX_DIMENSION; });
    for (auto& button : dimensionButtons)
        button->setVisible(anyDimension);
}

// Widths are summed in display order from the current slot types, so a change of type or order
// moves every faceplate to its right and, when stretched, alters the others' widths too. Callers
// must refresh slotTypes first.
juce::Rectangle<float> ModularRackCanvas::getSlotBounds(int position, float width, float height) const
{
    float natural[numSlots];
    float total = 0.0f;
    for (int k = 0; k < numSlots; ++k)
    {
        natural[k] = getNaturalSlotWidth(slotAt(k));
        total += natural[k];
    }
    const float available = width - (leftMargin + 5.0f * slotGap + rightMargin);
    // The rack only grows, never shrinks: on a canvas too narrow for the natural widths the
    // faceplates keep them and run past the right edge.
    const bool stretched = total > 0.0f && total < available;
    // Each faceplate gets its proportional share, rounded down to a whole pixel. With a natural
    // total of 800 on a 1252-pixel canvas, 1200 pixels are available, and a module of width 125
    // gets 125 / 800 × 1200 = 187.5, so 187.
    auto widthOf = [&](int k)
    { return stretched ? std::floor(static_cast<double>(natural[k]) / total * available) : natural[k]; };

    // A position outside 0..5 gives the rectangle of the nearest end slot instead of reading past
    // natural.
    const int p = std::clamp(position, 0, numSlots - 1);
    double x = leftMargin;
    for (int k = 0; k < p; ++k)
        x += widthOf(k) + slotGap;
    double w = widthOf(p);
    if (stretched && p == numSlots - 1)
        w = width - rightMargin - x; // the last slot absorbs the rounding so the rack ends 16 px from the edge
    return {static_cast<float>(x), slotTop, static_cast<float>(w), height - 2.0f * slotTop};
}

// Both ends of the test are inclusive and the scan runs from the left, so an x exactly on the next
// faceplate's left edge still belongs to the earlier one. The left margin gives -1, and so does
// the right margin beyond its first 4 pixels.
int ModularRackCanvas::getOrderIndexAtX(float x) const
{
    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());
    for (int i = 0; i < numSlots; ++i)
    {
        const auto r = getSlotBounds(i, w, h);
        if (r.getX() <= x && x <= r.getRight() + slotGap)
            return i;
    }
    return -1;
}

// Walks the display positions but places the controls of the slot shown there, which is how a
// reorder moves controls without rebinding them. It relies on slotTypes being current. Heights are
// fixed rows, except for the routing switch, which hangs from the bottom edge.
void ModularRackCanvas::resized()
{
    const auto W = static_cast<float>(getWidth());
    const auto H = static_cast<float>(getHeight());
    for (int i = 0; i < numSlots; ++i)
    {
        const int s = slotAt(i);
        if (s < 0)
            continue;
        const int t = slotTypes[s];
        const auto r = getSlotBounds(i, W, H);
        const float x = r.getX();
        const float w = r.getWidth();
        if (t == VynDSP::FX_EMPTY)
        {
            // Centred in the faceplate: at x = 16 and w = 187 the left edge is 16 + 24.5 = 40.5,
            // placed at 40.
            addButtons[s].setBounds(whole(x + (w - 138.0f) / 2.0f), 174, 138, 44);
            continue;
        }
        optionsButtons[s].setBounds(whole(x + w - 24.0f), 27, 18, 18);
        // The switch ends 28 pixels from the faceplate's right edge, 4 pixels before the options
        // arrow begins.
        powerSwitches[s].setBounds(whole(x + w - 82.0f), 25, 54, 22);
        routingSwitches[s].setBounds(whole(x + (w - 74.0f) / 2.0f), whole(H - 44.0f), 74, 20);
        knobs[s][0].setBounds(whole(x + (w - 44.0f) / 2.0f), 119, 44, 44);
        // The four small knobs sit in two columns centred at 28 % and 72 % of the width, mirror
        // images about the middle; 18 is half a knob.
        knobs[s][1].setBounds(whole(x + 0.28f * w - 18.0f), 209, 36, 36);
        knobs[s][2].setBounds(whole(x + 0.72f * w - 18.0f), 209, 36, 36);
        knobs[s][3].setBounds(whole(x + 0.28f * w - 18.0f), 299, 36, 36);
        knobs[s][4].setBounds(whole(x + 0.72f * w - 18.0f), 299, 36, 36);
        if (t == VynDSP::FX_DIMENSION)
        {
            // Every DIMENSION D slot takes them in display order, so they end on the right-most.
            const float b = x + (w - 119.0f) / 2.0f;
            for (int m = 0; m < numDimensionModes; ++m)
                dimensionButtons[static_cast<size_t>(m)]->setBounds(whole(b + 31.0f * static_cast<float>(m)), 76, 26,
                                                                    18);
        }
    }
}

void ModularRackCanvas::paintRail(juce::Graphics& g, float y0) const
{
    const auto W = static_cast<float>(getWidth());
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff2b2f38), 0.0f, y0, juce::Colour(0xff17191e), 0.0f,
                                           y0 + railHeight, false));
    g.fillRect(juce::Rectangle<float>(0.0f, y0, W, railHeight));
    g.setColour(juce::Colour(0xff3f4552));
    g.drawLine(0.0f, y0, W, y0, 1.0f);
    g.drawLine(0.0f, y0 + railHeight - 1.0f, W, y0 + railHeight - 1.0f, 1.0f);
    g.setColour(juce::Colour(0xff0a0b0d));
    // Only whole 18-pixel steps get a hole: at W = 1252 that is 69 holes, the last centred at 8 +
    // 18 × 68 = 1232.
    const int holes = static_cast<int>(W / 18.0f);
    for (int j = 0; j < holes; ++j)
        g.fillEllipse(8.0f + 18.0f * static_cast<float>(j) - 2.0f, y0 + 7.0f - 2.0f, 4.0f, 4.0f);
}

void ModularRackCanvas::paintModuleFaceplate(juce::Graphics& g, int slot, VynDSP::FXType type,
                                             juce::Rectangle<float> bounds, bool enabled)
{
    // The needles' live levels come from the editor's timer; the knobs are read here, and the
    // compressor faces ask the engine for their own slot's reduction while they paint.
    FaceplateLiveValues live;
    live.tapeDriveLevel = tapeDriveLevel;
    live.compressorGainReductionDb = compressorGainReductionDb;
    live.gainReductionDbForSlot = [this](int s) { return link.rackGainReductionDbForSlot(s); };
    // A parameter that does not exist leaves that knob at the default value of
    // FaceplateLiveValues.
    for (int k = 0; k < 5; ++k)
        if (auto* value = parameters.getRawParameterValue("FX_SLOT_" + juce::String(slot) + "_P" + juce::String(k + 1)))
            live.knobs[static_cast<size_t>(k)] = static_cast<double>(value->load());
    ModuleFaceplatePainter::paintModuleFaceplate(g, slot, type, bounds, enabled, live);
}

void ModularRackCanvas::paint(juce::Graphics& g)
{
    const auto W = static_cast<float>(getWidth());
    const auto H = static_cast<float>(getHeight());
    g.fillAll(background);
    paintRail(g, 0.0f);
    paintRail(g, H - railHeight);

    for (int i = 0; i < numSlots; ++i)
    {
        const int s = slotAt(i);
        if (s < 0)
            continue;
        const int t = slotTypes[s];
        const auto r = getSlotBounds(i, W, H);
        const bool enabled = powerSwitches[s].getToggleState();

        g.setColour(juce::Colours::black.withAlpha(0.4f));
        g.fillRoundedRectangle(r.translated(0.0f, 2.0f), 4.0f);
        // Comes before the faceplate, which is then painted over the middle of the highlight.
        if (isDragging && i == dragFromIndex)
        {
            g.setColour(dragGreen.withAlpha(0.2f));
            g.fillRoundedRectangle(RackPaint::inset(r, -2.0f), 4.0f);
        }
        paintModuleFaceplate(g, s, static_cast<VynDSP::FXType>(t), r, enabled);
        // Dims a switched-off module. The screws are drawn afterwards and keep their full
        // brightness.
        if (t != VynDSP::FX_EMPTY && !enabled)
        {
            g.setColour(juce::Colours::black.withAlpha(0.24f));
            g.fillRoundedRectangle(r, 4.0f);
        }

        const bool gold = t == VynDSP::FX_PLATEAU;
        const juce::Point<float> screws[] = {{r.getX() + 9.0f, r.getY() + 7.0f},
                                             {r.getRight() - 9.0f, r.getY() + 7.0f},
                                             {r.getX() + 9.0f, r.getBottom() - 7.0f},
                                             {r.getRight() - 9.0f, r.getBottom() - 7.0f}};
        for (const auto c : screws)
        {
            g.setColour(juce::Colour(0xff0f1115));
            g.fillRoundedRectangle(c.x - 5.0f, c.y - 3.0f, 10.0f, 6.0f, 2.5f);
            g.setColour(juce::Colour(gold ? 0xffd4af37 : 0xff737a88));
            g.fillEllipse(c.x - 3.5f, c.y - 3.5f, 7.0f, 7.0f);
            g.setColour(juce::Colour(gold ? 0xff5c4813 : 0xff22252a));
            g.drawLine(c.x - 2.5f, c.y, c.x + 2.5f, c.y, 1.2f);
        }

        // The drop marker straddles the target's left edge in both drag directions and fills the
        // height between the rails. It is absent while the pointer is over the picked-up faceplate
        // or outside the rack.
        if (isDragging && i == dragToIndex && dragToIndex != dragFromIndex)
        {
            g.setColour(dragGreen);
            g.fillRect(juce::Rectangle<float>(r.getX() - 2.0f, railHeight, 4.0f, H - 2.0f * railHeight));
        }
    }
}

namespace
{
bool inDragBand(const juce::MouseEvent& e) noexcept
{
    // Rows are whole pixels, so y = 56.9 is still row 56 and in the band, while 57.0 is out.
    const int row = static_cast<int>(std::floor(e.position.y));
    return row >= ModularRackCanvas::dragBandTop && row <= ModularRackCanvas::dragBandBottom;
}
} // namespace

// Uses the same two tests as mouseDown, so the hand appears exactly where a press would start a
// drag.
void ModularRackCanvas::mouseMove(const juce::MouseEvent& e)
{
    const bool overHandle = inDragBand(e) && getOrderIndexAtX(e.position.x) >= 0;
    setMouseCursor(overHandle ? handCursor : juce::MouseCursor(juce::MouseCursor::NormalCursor));
}

// The power switch and options arrow lie inside the band but are child components, so they receive
// their own presses and never start a drag.
void ModularRackCanvas::mouseDown(const juce::MouseEvent& e)
{
    if (!inDragBand(e))
        return;
    dragFromIndex = dragToIndex = getOrderIndexAtX(e.position.x);
    isDragging = dragFromIndex >= 0;
    repaint();
}

void ModularRackCanvas::mouseDrag(const juce::MouseEvent& e)
{
    if (!isDragging)
        return;
    // Only x counts once a drag is under way: the pointer may leave the band vertically. Beyond
    // either end of the rack the target becomes -1.
    dragToIndex = getOrderIndexAtX(e.position.x);
    repaint();
}

void ModularRackCanvas::mouseUp(const juce::MouseEvent&)
{
    if (!isDragging)
        return;
    // Releasing outside the rack or on the starting faceplate cancels the gesture, and no edit is
    // noted.
    if (dragFromIndex >= 0 && dragToIndex >= 0 && dragFromIndex != dragToIndex)
    {
        link.noteEdit(EditedState::rack);
        link.moveRackSlot(dragFromIndex, dragToIndex);
        // The canvas keeps its size in a reorder, so JUCE would not call this itself and the
        // controls would stay at their old positions.
        resized();
    }
    isDragging = false;
    dragFromIndex = dragToIndex = -1;
    repaint();
}

void ModularRackCanvas::sliderValueChanged(juce::Slider*)
{
    // Some faces show knob values, so any knob repaints the whole rack.
    repaint();
}

void ModularRackCanvas::parameterChanged(const juce::String&, float)
{
    // May run on any thread: only copy the reference made at construction and post the refresh.
    juce::MessageManager::callAsync(
        [self = asyncSelf]
        {
            if (auto* canvas = self.getComponent())
            {
                // The order matters: resized measures with the refreshed types, and the owner is
                // told last so that it reads the new natural widths. Each refresh re-reads all six
                // slots, so several queued ones end in the same state.
                canvas->updateSlotConfigs();
                canvas->resized();
                canvas->repaint();
                if (canvas->onSlotTypesRefreshed)
                    canvas->onSlotTypesRefreshed();
            }
        });
}

} // namespace VynUI
