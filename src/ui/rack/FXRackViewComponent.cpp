/*
 * Builds and lays out the effect rack page: a fixed header of controls above a viewport that
 * scrolls the module canvas sideways. Parameter attachments keep the power button, soft clip
 * switch and output knob in step with the processor, while the lock and the chain name are read
 * from the link when the page is built and again when it is shown. The capsule and the save and
 * load buttons call the chain browser's methods. A change in slot widths leads back to resized,
 * which sizes the canvas and restores the wheel's scroll position.
 */
#include "ui/rack/FXRackViewComponent.h"

#include "processor/EditorLink.h"
#include "processor/ParameterIds.h"
#include "ui/look/ControlProperties.h"

#include <algorithm>

namespace VynUI
{
namespace
{
constexpr auto rackOnId = VynDSP::pid("FX_RACK_ON");
constexpr auto rackSoftClipId = VynDSP::pid("FX_RACK_SOFTCLIP");
constexpr auto rackOutVolId = VynDSP::pid("FX_RACK_OUT_VOL");

// 7 on the output knob is unity gain.
constexpr double rackOutUnity = 7.0;
} // namespace

FXRackViewComponent::FXRackViewComponent(EditorLink& linkToUse, juce::AudioProcessorValueTreeState& parametersToUse,
                                         DerurodLookAndFeel& editorLook)
    : link(linkToUse), parameters(parametersToUse), editorLookAndFeel(editorLook),
      canvas(linkToUse, parametersToUse, fxLookAndFeel)
{
    // A module of another width changes the rack's natural width: the canvas grows with it, so the
    // right-most slots never hang past its edge out of reach of the scroll bar.
    canvas.onSlotTypesRefreshed = [this]
    {
        // Before the page has its first bounds there is nothing to lay out; the first real resize
        // picks up the new width.
        if (!getLocalBounds().isEmpty())
            resized();
    };

    viewport.setLookAndFeel(&fxLookAndFeel);
    viewport.setScrollBarsShown(false, true, false, false);
    viewport.setScrollBarThickness(10);
    // The false keeps the viewport from deleting the canvas, which is a member of the page.
    viewport.setViewedComponent(&canvas, false);
    addAndMakeVisible(viewport);

    powerButton.setLookAndFeel(&fxLookAndFeel);
    powerAttachment =
        std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(parameters, rackOnId.text, powerButton);
    addAndMakeVisible(powerButton);

    addAndMakeVisible(lockButton);
    // Set without notification and before onToggle is assigned: showing a stored lock must not
    // switch the rack on.
    lockButton.setToggleState(link.fxRackLocked(), juce::dontSendNotification);
    // Unlocking leaves the rack's on switch as it is; only locking changes it.
    lockButton.onToggle = [this](bool locked)
    {
        link.setFxRackLocked(locked);
        // A locked rack is one the user means to keep hearing across presets: locking switches it on.
        if (locked)
            if (auto* rackOn = parameters.getParameter(rackOnId.text))
                rackOn->setValueNotifyingHost(1.0f);
    };

    presetBar.onPrevious = [this] { navigatePresetDelta(-1); };
    presetBar.onNext = [this] { navigatePresetDelta(1); };
    presetBar.onMenu = [this] { showFXChainPopupMenu(); };
    presetBar.onFavoriteToggled = [this] { toggleCurrentFavorite(); };
    addAndMakeVisible(presetBar);

    saveButton.setLookAndFeel(&fxLookAndFeel);
    saveButton.setTooltip("Save current FX chain configuration as preset");
    addAndMakeVisible(saveButton);

    loadButton.setLookAndFeel(&fxLookAndFeel);
    loadButton.setTooltip("Load modular FX chain file (.vynfx)");
    addAndMakeVisible(loadButton);

    softClipSwitch.setLookAndFeel(&fxLookAndFeel);
    softClipAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(
        parameters, rackSoftClipId.text, softClipSwitch);
    addAndMakeVisible(softClipSwitch);

    rackOutLabel.setFont(juce::Font(8.5f, juce::Font::bold));
    rackOutLabel.setColour(juce::Label::textColourId, juce::Colour(0xffc5cad6));
    rackOutLabel.setJustificationType(juce::Justification::centredRight);
    addAndMakeVisible(rackOutLabel);

    rackOutKnob.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    rackOutKnob.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    // FXModulesLookAndFeel picks the knob's drawing by this ID.
    rackOutKnob.setComponentID("master_vol");
    rackOutKnob.setLookAndFeel(&fxLookAndFeel);
    rackOutKnob.setRange(0.0, 10.0, 0.1);
    rackOutKnob.setDoubleClickReturnValue(true, rackOutUnity);
    rackOutKnob.setTooltip("FX Rack Master Output Volume (7.0 = 0 dB)");
    rackOutKnob.getProperties().set(ControlProperties::paramID, juce::String(rackOutVolId.text));
    // From here on the knob's value follows the parameter, and turning the knob changes the
    // parameter.
    outVolAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(
        parameters, rackOutVolId.text, rackOutKnob);
    addAndMakeVisible(rackOutKnob);

    saveButton.onClick = [this] { saveCurrentChainPrompt(); };
    loadButton.onClick = [this] { loadPresetFromFile(); };

    // The capsule names what the rack holds; nothing is applied.
    loadFavoritesFromDisk();
    refreshPresetList();
    // Has to come last: it looks up the heart in the favourites and the index in the file list,
    // both loaded just above.
    followRackSource();
}

FXRackViewComponent::~FXRackViewComponent()
{
    // Open menus use fxLookAndFeel, which belongs to the page. The call closes all open JUCE
    // menus, not just the chain menu.
    juce::PopupMenu::dismissAllActiveMenus();
    // An open name dialog or file chooser goes with the page; their completions then find no page.
    saveDialog.reset();
    fileChooser.reset();
    // The controls are members too and may be destroyed after the look they refer to, so each lets
    // go of it first.
    powerButton.setLookAndFeel(nullptr);
    viewport.setLookAndFeel(nullptr);
    saveButton.setLookAndFeel(nullptr);
    loadButton.setLookAndFeel(nullptr);
    softClipSwitch.setLookAndFeel(nullptr);
    rackOutKnob.setLookAndFeel(nullptr);
}

// Adds the slots' natural widths, a 4-pixel gap after each, and margins of 16 and 24. Two slots of
// 200 would give 16 + 204 + 204 + 24 = 448.
int FXRackViewComponent::getContentWidth() const noexcept
{
    float width = 16.0f;
    for (int slot = 0; slot < ModularRackCanvas::numSlots; ++slot)
        width += canvas.getNaturalSlotWidth(slot) + 4.0f;
    return static_cast<int>(width + 24.0f);
}

// The left group has fixed positions and ends at x = 578, while the right group hangs on the
// page's right edge. At a width of 1000 the label starts at 780, the knob at 848 and the switch at
// 888. Below a width of 798 the label would run into the load button.
void FXRackViewComponent::resized()
{
    const int W = getWidth();
    const int H = getHeight();
    powerButton.setBounds(18, 8, 102, 24);
    lockButton.setBounds(124, 8, 24, 24);
    presetBar.setBounds(156, 8, 260, 24);
    saveButton.setBounds(424, 8, 82, 24);
    loadButton.setBounds(510, 8, 68, 24);
    rackOutLabel.setBounds(W - 220, 8, 62, 24);
    rackOutKnob.setBounds(W - 152, 6, 28, 28);
    softClipSwitch.setBounds(W - 112, 8, 96, 24);
    viewport.setBounds(0, headerHeight, W, H - headerHeight);
    // Sized in place: the canvas's position inside the viewport is the view position, which a
    // layout keeps unless the wheel set one.
    canvas.setSize(std::max(W, getContentWidth()), H - headerHeight);
    // Must follow the canvas's new size, because the viewport limits the view position to what its
    // content allows.
    if (scrollX > 0)
        viewport.setViewPosition(scrollX, 0);
}

void FXRackViewComponent::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    const int step = static_cast<int>((wheel.deltaX + wheel.deltaY) * wheelStep);
    const int limit = std::max(0, canvas.getWidth() - viewport.getViewWidth());
    // Starts from the viewport's actual position, since the scroll bar may have moved it after the
    // last wheel turn. With a canvas of 1500 and a view of 1000 the limit is 500: from 480, a step
    // of -40 asks for 520 and gets 500. resized uses the stored result.
    scrollX = std::clamp(viewport.getViewPositionX() - step, 0, limit);
    viewport.setViewPosition(scrollX, 0);
}

void FXRackViewComponent::visibilityChanged()
{
    if (isVisible())
    {
        // A restored state, a program or an edit elsewhere may have changed them.
        lockButton.setToggleState(link.fxRackLocked(), juce::dontSendNotification);
        followRackSource();
    }
    else
        juce::PopupMenu::dismissAllActiveMenus();
}

// Centred on (x, y). The dark disc goes first, slightly larger and one pixel lower than the head,
// so its rim shows as a shadow; the line across the head is the slot.
void FXRackViewComponent::drawRackScrew(juce::Graphics& g, float x, float y)
{
    g.setColour(juce::Colour(0xff0b0d11));
    g.fillEllipse(x - 4.0f, y - 3.0f, 8.0f, 8.0f);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff555d70), x - 3.5f, y - 3.5f, juce::Colour(0xff232730),
                                           x + 3.5f, y + 3.5f, false));
    g.fillEllipse(x - 3.5f, y - 3.5f, 7.0f, 7.0f);
    g.setColour(juce::Colour(0xff14161c));
    g.drawLine(x - 2.0f, y, x + 2.0f, y, 1.0f);
}

void FXRackViewComponent::paint(juce::Graphics& g)
{
    const auto W = static_cast<float>(getWidth());
    const auto header = static_cast<float>(headerHeight);
    g.setGradientFill(
        juce::ColourGradient(juce::Colour(0xff181a22), 0.0f, 0.0f, juce::Colour(0xff0d0f14), 0.0f, header, false));
    g.fillRect(juce::Rectangle<float>(0.0f, 0.0f, W, header));

    g.setColour(juce::Colours::white.withAlpha(0.025f));
    // Faint one-pixel lines at y = 2, 5, 8 and so on give the header its brushed texture.
    for (int y = 2; y < headerHeight; y += 3)
        g.fillRect(juce::Rectangle<float>(0.0f, static_cast<float>(y), W, 1.0f));

    g.setColour(juce::Colour(0xff06070a));
    g.fillRect(juce::Rectangle<float>(0.0f, header - 1.0f, W, 1.0f));
    g.setColour(juce::Colour(0xff2d3342));
    g.fillRect(juce::Rectangle<float>(0.0f, header, W, 1.0f));

    // Height 20 is the middle of the header's 24-pixel buttons, which start at 8. The left screw
    // reaches x = 10 and so stays clear of the power button at 18.
    drawRackScrew(g, 6.0f, 20.0f);
    drawRackScrew(g, W - 6.0f, 20.0f);
}

} // namespace VynUI
