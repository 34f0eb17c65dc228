/*
 * Builds the plugin's window and keeps it in step with the processor. Each row of the
 * panelControls table becomes one control, stored at the same index in panelComponents and tied to
 * its parameter by an attachment. Tabs, page buttons and the menu change a few flags (one per
 * page, and the current oscillator and LFO tab), and the visibility passes work out from those
 * flags what is shown. Program changes and undo go through the link first, and the preset bar,
 * browser and pages are refreshed afterwards. All controls must exist before the first layout.
 */
#include "ui/editor/PluginEditor.h"

#include "processor/PluginProcessor.h"
#include "ui/editor/KeptPicture.h"
#include "ui/editor/controls/OutputPowerButton.h"
#include "ui/editor/controls/SegmentedSwitchSlider.h"
#include "ui/look/ControlProperties.h"

#include <cmath>

namespace props = VynUI::ControlProperties;
using VynUI::ControlKind;
using VynUI::panelControls;
using VynUI::PanelSection;

namespace
{
// The limits are 0.75 and 2 times the 1560 x 720 canvas, so both ends of the range have its aspect
// ratio.
constexpr int minWidth = 1170, maxWidth = 3120, minHeight = 540, maxHeight = 1440;

// Sections whose controls depend on the selected tab as well as on the open page. The general
// visibility pass skips them and leaves them to the two strip passes.
bool isStrip(PanelSection s) noexcept
{
    return s == PanelSection::osc1 || s == PanelSection::osc2 || s == PanelSection::osc3 || s == PanelSection::lfo1 ||
           s == PanelSection::lfo2;
}
} // namespace

VynAudioProcessorEditor::VynAudioProcessorEditor(VynAudioProcessor& p)
    : juce::AudioProcessorEditor(p), mainContent(*this), link(p.getEditorLink())
{
    // Taken before any layout call, since resized() writes the size back: setting the resize
    // limits already lays the editor out once. Each side is clamped on its own; a stored size
    // off the aspect ratio is kept as it is.
    const int width = juce::jlimit(minWidth, maxWidth, link.editorWidth());
    // A stored 1000 x 2000 becomes 1170 x 1440.
    const int height = juce::jlimit(minHeight, maxHeight, link.editorHeight());

    // Every stock component of every page draws through the instrument's look. Fonts resolved
    // before it became the default are dropped so they pick up its typeface.
    juce::LookAndFeel::setDefaultLookAndFeel(&derurodLookAndFeel);
    juce::Typeface::clearTypefaceCache();
    setLookAndFeel(&derurodLookAndFeel);
    presetBar.setLookAndFeel(&derurodLookAndFeel);

    // Its paint covers whatever the canvas leaves, so the window behind it is never painted.
    setOpaque(true);
    // Added before the banner, because later siblings are drawn on top and get the clicks first.
    addAndMakeVisible(mainContent);
    // Over the panel, so the clicks that land on it are its own.
    addChildComponent(learningBanner);
    learningBanner.onCancel = [this] { cancelMidiLearn(); };
    // Built before createControls(), which binds the orbit row to a button inside the joystick and
    // skips that row when there is no joystick.
    joystick = std::make_unique<VynUI::JoystickComponent>(link);
    mainContent.addAndMakeVisible(*joystick);
    keyboard = std::make_unique<VynUI::KeyboardComponent>(link);
    mainContent.addAndMakeVisible(*keyboard);

    createControls();

    mainContent.addAndMakeVisible(presetBar);
    presetBar.onBrowse = [this] { toggleBrowser(); };
    // The list is rebuilt only while the browser is visible, here and in the other callbacks.
    presetBar.onFavoriteToggled = [this]
    {
        if (presetBrowser != nullptr && presetBrowser->isVisible())
            presetBrowser->updateFilteredList();
    };
    presetBar.onFailure = [this](const juce::String& text) { showFailure(text); };
    presetBar.onPresetChanged = [this]
    {
        if (presetBrowser != nullptr && presetBrowser->isVisible())
            presetBrowser->updateFilteredList();
        followProgramChange();
    };
    mainContent.addAndMakeVisible(mutateButton);
    mutateButton.onClick = [this] { link.mutateCurrentPreset(0.18f); };
    presetBrowser = std::make_unique<VynUI::PresetBrowserComponent>(link, derurodLookAndFeel);
    presetBrowser->onClose = [this]
    {
        // hideBrowser() and this callback both clear the flag, so whichever comes second finds it
        // false and does no extra repaint.
        if (!presetBar.browserOpen)
            return;
        presetBar.browserOpen = false;
        presetBar.repaint();
    };
    // The chosen index is ignored: the bar reads the current preset back from the processor, so it
    // shows what was really loaded.
    presetBrowser->onPresetChosen = [this](int)
    {
        presetBar.updateFromProcessor();
        followProgramChange();
    };
    presetBrowser->onPresetsChanged = [this] { presetBar.updateFromProcessor(); };
    mainContent.addChildComponent(*presetBrowser);
    presetBrowser->setVisible(false);

    setWantsKeyboardFocus(true);
    setResizable(true, true);
    setResizeLimits(minWidth, minHeight, maxWidth, maxHeight);
    // This is 1560 / 720. Keeping the ratio while the user drags keeps the canvas's horizontal and
    // vertical scales nearly equal, so knobs stay round.
    if (auto* constrainer = getConstrainer())
        constrainer->setFixedAspectRatio(2.1666666666666665);

    setSize(width, height);

    // Closing pages that are not open still runs the full visibility pass, which gives the panel
    // controls their first shown or hidden state from the tabs and sync switches.
    setSeqViewActive(false);
    setFxRackViewActive(false);
    setOscilloscopeViewActive(false);
    setZenViewActive(false);

    initEmbossedLogo();

    // The callback holds a bare pointer to this editor, which is why the destructor replaces it
    // before doing anything else.
    link.onSampleMatchComplete(
        [this](const VynDSP::SampleAnalysisResult& result)
        {
            if (result.success)
            {
                statusText = "High-Precision Audio Clone: " + result.getSummary();
                statusTicks = 120;
            }
            else
            {
                statusText = "Audio Clone Failed: " + result.errorMessage;
                statusTicks = 90;
            }
            repaint();
        });

    // Every control's presses, drags and wheel turns, for the readout and controller learning.
    mainContent.addMouseListener(this, true);

    findTimerTargets();
    // Started last, when every control and page that a tick might reach has been built.
    startTimerHz(30);
}

// Takes the editor apart in order: outside callbacks, menus and the timer first, then the
// attachments, then the pads' state is saved, and last the look is detached while it still exists.
VynAudioProcessorEditor::~VynAudioProcessorEditor()
{
    // First, so a sample-match result that arrives from now on finds no editor to call.
    link.onSampleMatchComplete(nullptr);
    juce::PopupMenu::dismissAllActiveMenus();
    stopTimer();
    mainContent.removeMouseListener(this);
    // The header selectors' attachments are members declared before the controls they hold.
    for (auto& attachment : optionAttachments)
        attachment.reset();

    // The page dies with the editor, so its pads are written to the processor, where createPages()
    // finds them for the next editor. The targets are parsed from the stored text, so storing has
    // to come first.
    if (performView != nullptr)
    {
        link.setPerformXYConfig(performView->getSerializedState());
        link.parsePerfXYConfigToTargets(link.performXYConfig());
    }

    // The default look is shared by the whole process. If another editor has installed its own in
    // the meantime, that one must stay; otherwise the default would point at a look about to be
    // destroyed.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &derurodLookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    // Components must let go of the look before it is destroyed; JUCE asserts when a look still in
    // use is deleted.
    presetBar.setLookAndFeel(nullptr);
    setLookAndFeel(nullptr);
}

void VynAudioProcessorEditor::visibilityChanged()
{
    // A menu left open over a hidden window would answer for an editor nobody sees.
    if (!isVisible())
        juce::PopupMenu::dismissAllActiveMenus();
    else
        focusKeeper.takeFocusIfWindowActive();
}

void VynAudioProcessorEditor::parentHierarchyChanged()
{
    // Both are checked because an editor can sit inside a parent or own a native window itself;
    // only with neither is it detached.
    if (getParentComponent() == nullptr && getPeer() == nullptr)
        juce::PopupMenu::dismissAllActiveMenus();
    focusKeeper.followWindow();
}

void VynAudioProcessorEditor::paint(juce::Graphics& g)
{
    // The canvas covers its area opaquely, but a scaled child's area stays in its parent's clip:
    // the whole pixels it covers are left out here, so a frame that redraws something on the
    // canvas paints no margin below it.
    const auto canvas = mainContent.getLocalBounds().toFloat().transformedBy(mainContent.getTransform());
    // Rounded inwards, so a pixel the canvas covers only in part is still filled here. A right
    // edge at 1169.9 becomes 1169, and column 1169 gets the margin colour beneath the canvas.
    const auto left = static_cast<int>(std::ceil(canvas.getX())), top = static_cast<int>(std::ceil(canvas.getY()));
    g.excludeClipRegion(juce::Rectangle<int>::leftTopRightBottom(
        left, top, static_cast<int>(std::floor(canvas.getRight())), static_cast<int>(std::floor(canvas.getBottom()))));
    g.fillAll(juce::Colour(0xff08090d));
}

// Returns true only for keys it has used. With false, JUCE goes on offering the key to the parent
// components.
bool VynAudioProcessorEditor::keyPressed(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Upper-cased so that one comparison serves either letter case of the key code; Shift is
    // tested through the modifiers instead.
    const auto code = juce::CharacterFunctions::toUpperCase(static_cast<juce::juce_wchar>(key.getKeyCode()));
    const auto typed = key.getTextCharacter();
    // On Linux Control is the command key, so Control+Y and Command+Y are one key here.
    if (code == 'Z' && mods.isCommandDown() && !mods.isShiftDown())
    {
        undo();
        return true;
    }
    if ((code == 'Z' && mods.isCommandDown() && mods.isShiftDown()) || (code == 'Y' && mods.isCtrlDown()))
    {
        redo();
        return true;
    }
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        // The banner is the topmost thing on the window: Escape ends learning before it closes
        // the browser.
        if (link.midiLearn().isLearning.load())
        {
            cancelMidiLearn();
            return true;
        }
        // With nothing to close, Escape is passed on instead of being swallowed.
        if (presetBrowser == nullptr || !presetBrowser->isVisible())
            return false;
        hideBrowser();
        return true;
    }
    // Tested after the shortcuts above, because the letter tests here don't look at the modifiers.
    if (key.getKeyCode() == juce::KeyPress::leftKey || key.getKeyCode() == juce::KeyPress::upKey || typed == 'P' ||
        typed == 'p' || typed == '[')
    {
        stepPreset(-1);
        return true;
    }
    if (key.getKeyCode() == juce::KeyPress::rightKey || key.getKeyCode() == juce::KeyPress::downKey || typed == 'N' ||
        typed == 'n' || typed == ']')
    {
        stepPreset(1);
        return true;
    }
    return false;
}

// The refresh happens only when the link reports that a step was taken, so an empty history leaves
// the display alone.
void VynAudioProcessorEditor::undo()
{
    if (link.undo())
        followUndo();
}

void VynAudioProcessorEditor::redo()
{
    if (link.redo())
        followUndo();
}

void VynAudioProcessorEditor::followUndo()
{
    // The step brought back more than parameters: what shows it follows at once.
    presetBar.updateFromProcessor();
    if (presetBrowser != nullptr && presetBrowser->isVisible())
        presetBrowser->updateFilteredList();
    // Pages are brought up to date even while hidden, since opening one does not always refresh
    // it: only the sequencer is synced when it opens.
    if (seqView != nullptr)
        seqView->syncControlsFromEngine();
    if (fxRackView != nullptr)
    {
        // Called directly because the canvas's size has not changed, so JUCE would not lay it out
        // again by itself, although the modules it shows may have changed.
        fxRackView->canvas.resized();
        fxRackView->canvas.repaint();
        fxRackView->followRackSource();
    }
    if (oscilloscopeView != nullptr)
        oscilloscopeView->repaint();
}

// Moves one preset back for a negative direction and one forward for anything else, zero included.
// The program change has to come first, since everything after it reads the new preset back from
// the processor.
void VynAudioProcessorEditor::stepPreset(int direction)
{
    // Each step is an undo step of its own (the program change begins it), as each press of the
    // mouse is: two steps by key would otherwise be taken back by one undo.
    if (direction < 0)
        link.prevPreset();
    else
        link.nextPreset();
    presetBar.updateFromProcessor();
    if (presetBrowser != nullptr && presetBrowser->isVisible())
        presetBrowser->updateFilteredList();
    followProgramChange();
}

// Brings the pages that show preset data into line after a program change, whether it came from a
// key, the preset bar or the browser. Pages not yet built are skipped.
void VynAudioProcessorEditor::followProgramChange()
{
    if (seqView != nullptr)
        seqView->syncControlsFromEngine();
    if (performView != nullptr)
    {
        // The pads' new targets are part of the program change's step.
        link.noteEdit(EditedState::pads);
        // Sits between noting and recording the edit: the pads must change inside that pair for
        // undo to take them back along with the program.
        performView->adaptToCurrentPreset(false);
        link.recordEdits();
    }
}

void VynAudioProcessorEditor::resized()
{
    // These bounds never vary, so the canvas lays out its children at the first call only;
    // afterwards the transform alone follows the window. At 1170 x 540 both factors are 0.75.
    mainContent.setBounds(0, 0, MainContentComponent::canvasWidth, MainContentComponent::canvasHeight);
    mainContent.setTransform(juce::AffineTransform::scale(
        static_cast<float>(getWidth()) / static_cast<float>(MainContentComponent::canvasWidth),
        static_cast<float>(getHeight()) / static_cast<float>(MainContentComponent::canvasHeight)));
    // A knob's kept picture is redrawn only when its pixel size changes; a new scale that rounds
    // to the same size would go on showing the picture drawn at the old one.
    for (auto* control : panelComponents)
        if (auto* cached = control != nullptr ? control->getCachedComponentImage() : nullptr)
            cached->invalidateAll();
    // The banner is a child of the editor, not of the canvas, so it does not scale with the panel.
    // In an editor 1170 wide the box is 930 x 26 and the component 934 x 30, which paint() shrinks
    // back by the same margin.
    learningBanner.setBounds(
        VynUI::LearningBanner::boxFor(getLocalBounds()).expanded(VynUI::LearningBanner::outlineRoom));
    // Stored at every layout, so the next editor opens at the size this one had last.
    link.setEditorSize(getWidth(), getHeight());
}

//==============================================================================
juce::Component* VynAudioProcessorEditor::getPanelControl(const juce::String& id) const
{
    const int row = VynUI::findPanelControl(id);
    // The table and panelComponents share their index. The result is null for an unknown id, and
    // also for a row whose control has not been created yet, so callers have to check.
    return row < 0 ? nullptr : panelComponents[static_cast<size_t>(row)];
}

juce::Slider* VynAudioProcessorEditor::getPanelSlider(const juce::String& id) const
{
    // The cast gives null for a control of another kind as well as for a missing one, so a single
    // null check covers both cases. The button and combo box lookups work the same way.
    return dynamic_cast<juce::Slider*>(getPanelControl(id));
}

juce::Button* VynAudioProcessorEditor::getPanelButton(const juce::String& id) const
{
    return dynamic_cast<juce::Button*>(getPanelControl(id));
}

juce::ComboBox* VynAudioProcessorEditor::getPanelComboBox(const juce::String& id) const
{
    return dynamic_cast<juce::ComboBox*>(getPanelControl(id));
}

// Ties a slider to its parameter and makes the readout follow it. The attachment is kept in a list
// because destroying it would break the link.
void VynAudioProcessorEditor::bindSlider(const juce::String& id, juce::Slider& slider)
{
    // Property and callback first: the attachment sets the range and value right away.
    slider.getProperties().set(props::paramID, id);
    auto* sliderPtr = &slider;
    slider.onValueChange = [this, sliderPtr]
    {
        // The callback also runs when the host or a preset moves the parameter, so knobs other
        // than the active one are ignored.
        if (mainContent.activeKnob.getComponent() == sliderPtr)
            mainContent.repaintReadout();
    };
    sliderAttachments.push_back(
        std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(link.parameters(), id, slider));
}

void VynAudioProcessorEditor::bindButton(const juce::String& id, juce::Button& button)
{
    button.getProperties().set(props::paramID, id);
    buttonAttachments.push_back(
        std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(link.parameters(), id, button));
}

// Builds the control for one table row, binds it and stores it at the row's index. Ownership goes
// to ownedPanelControls while panelComponents keeps a plain pointer, except for the orbit button,
// which belongs to the joystick. Controls of the MPE section are left without a parent until the
// drawer takes them in.
void VynAudioProcessorEditor::createPanelControl(size_t index)
{
    const auto& row = panelControls[index];
    const juce::String id(row.id);
    const juce::String tooltip(row.tooltip);
    // The drawer adopts its controls; the header selectors and everything else sit on the panel.
    const bool onPanel = row.section != PanelSection::mpe;
    const auto place = [&](juce::Component& c)
    {
        if (onPanel)
            mainContent.addAndMakeVisible(c);
    };

    switch (row.kind)
    {
    case ControlKind::knob:
    case ControlKind::selector:
    {
        std::unique_ptr<juce::Slider> slider;
        if (row.kind == ControlKind::knob)
        {
            slider = std::make_unique<juce::Slider>();
            slider->setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
            // A knob is costly to draw and changes only when it repaints itself (value, hover,
            // modulation ring): keep its picture, so repainting the panel around it reuses it.
            slider->setBufferedToImage(true);
        }
        else
        {
            slider = std::make_unique<SegmentedSwitchSlider>();
            slider->setSliderStyle(juce::Slider::LinearHorizontal);
            // Labels, glyphs and LEDs for every step: kept, as a knob's picture is.
            VynUI::KeptPicture::keep(*slider);
            juce::Array<juce::var> labels;
            // Copied into an array of var because component properties hold var values; the list
            // goes in as one property.
            for (const auto& label : VynUI::panelControlItems(row))
                labels.add(label);
            slider->getProperties().set(props::labels, labels);
            if (id == "ARP_MODE")
                slider->getProperties().set(props::diodeStyle, true);
        }
        slider->setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
        slider->setMouseCursor(juce::MouseCursor::PointingHandCursor);
        if (tooltip.isNotEmpty())
            slider->setTooltip(tooltip);
        place(*slider);
        bindSlider(id, *slider);
        // Has to follow bindSlider(): the attachment sets the double-click value to the
        // parameter's default, and this replaces it.
        if (id == "TOTAL_VOLUME")
            slider->setDoubleClickReturnValue(true, 5.0);
        // The plain pointer is taken before the move on the next line, which leaves the unique
        // pointer empty.
        panelComponents[index] = slider.get();
        ownedPanelControls.push_back(std::move(slider));
        break;
    }
    case ControlKind::toggle:
    case ControlKind::textButton:
    case ControlKind::outputPower:
    {
        std::unique_ptr<juce::Button> button;
        if (row.kind == ControlKind::toggle)
        {
            button = std::make_unique<juce::ToggleButton>();
            // The rocker's gradients and LED change only when it repaints itself.
            VynUI::KeptPicture::keep(*button);
        }
        else if (row.kind == ControlKind::outputPower)
            button = std::make_unique<VynUI::OutputPowerButton>();
        else
        {
            button = std::make_unique<juce::TextButton>(row.buttonText);
            // A text button doesn't change state when clicked unless told to, and the attachment
            // passes on the toggle state.
            button->setClickingTogglesState(true);
        }
        button->setMouseCursor(juce::MouseCursor::PointingHandCursor);
        if (tooltip.isNotEmpty())
            button->setTooltip(tooltip);
        place(*button);
        bindButton(id, *button);
        panelComponents[index] = button.get();
        ownedPanelControls.push_back(std::move(button));
        break;
    }
    case ControlKind::combo:
    {
        auto combo = std::make_unique<ElegantComboBox>();
        // Item ids start at 1 because a combo box uses 0 for no selection. The items must be in
        // place before the attachment is made, since it selects one of them straight away.
        combo->addItemList(VynUI::panelControlItems(row), 1);
        combo->setTooltip(tooltip);
        mainContent.addAndMakeVisible(*combo);
        if (row.section == PanelSection::header)
        {
            // The option selectors are not learnable controls: no paramID, and an attachment of their own.
            size_t slot = 0;
            // Counts the header rows before this one, so the third header row gets slot 2 wherever
            // it stands in the table. optionAttachments needs a slot for every header row.
            for (size_t i = 0; i < index; ++i)
                slot += panelControls[i].section == PanelSection::header ? 1 : 0;
            optionAttachments[slot] =
                std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment>(link.parameters(), id, *combo);
        }
        else
        {
            combo->getProperties().set(props::paramID, id);
            comboBoxAttachments.push_back(std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment>(
                link.parameters(), id, *combo));
        }
        panelComponents[index] = combo.get();
        ownedPanelControls.push_back(std::move(combo));
        break;
    }
    case ControlKind::route:
    {
        auto toggle = std::make_unique<VynUI::LfoRouteToggle>();
        mainContent.addAndMakeVisible(*toggle);
        // This control has no attachment: its state is read once here and written back by the
        // callback below. The callback is not set yet, so taking over the stored state cannot
        // write to the parameters.
        if (const auto* value = link.parameters().getRawParameterValue(id))
        {
            const int state = juce::jlimit(0, 2, static_cast<int>(value->load()));
            if (state != toggle->routeState)
            {
                toggle->routeState = state;
                toggle->updateTooltip();
                toggle->repaint();
            }
        }
        // The oscillator's LFO switch follows the route: any LFO turns it on, OFF turns it off.
        const juce::String onID = id.replace("_LFO_ROUTE", "_LFO_ON");
        // setValueNotifyingHost() expects 0 to 1, so the state is converted by the parameter's own
        // range; with a range of 0 to 2, state 1 is sent as 0.5. The switch is on for states 1 and
        // 2.
        toggle->onRouteChanged = [this, id, onID](int state)
        {
            if (auto* route = link.parameters().getParameter(id))
                route->setValueNotifyingHost(route->convertTo0to1(static_cast<float>(state)));
            if (auto* on = link.parameters().getParameter(onID))
                on->setValueNotifyingHost(state > 0 ? 1.0f : 0.0f);
        };
        panelComponents[index] = toggle.get();
        ownedPanelControls.push_back(std::move(toggle));
        break;
    }
    case ControlKind::orbitButton:
        if (joystick != nullptr)
        {
            bindButton(id, joystick->orbitButton);
            panelComponents[index] = &joystick->orbitButton;
        }
        break;
    }

    // Such a control is still built and bound, so lookups by id find it and its parameter stays
    // attached; it is only kept out of sight.
    if (panelComponents[index] != nullptr && VynUI::isAlwaysHiddenControl(id))
        panelComponents[index]->setVisible(false);
}

// Creates the children in an order that matters twice: some need others to exist already, and
// later ones lie on top of earlier ones. Tabs and displays come first, then the panel rows, the
// MPE rows with their drawer, the header selectors, and the pages last of all.
void VynAudioProcessorEditor::createControls()
{
    for (size_t i = 0; i < oscTabs.size(); ++i)
    {
        mainContent.addAndMakeVisible(oscTabs[i]);
        oscTabs[i].onSelect = [this, i] { setOscTab(static_cast<int>(i)); };
        oscTabs[i].onPowerToggle = [this, i]
        {
            // The hidden or visible ON button is the one holder of the power state. The
            // synchronous notification lets its attachment write the parameter before the strip
            // pass copies the state to the tab.
            if (auto* on = getPanelButton("SYNTH_VCO" + juce::String(i + 1) + "_ON"))
                on->setToggleState(!on->getToggleState(), juce::sendNotificationSync);
            updateOscStripVisibility();
        };
    }
    for (size_t i = 0; i < oscTabs.size(); ++i)
        oscTabs[i].selected = i == 0;

    for (size_t i = 0; i < waveformDisplays.size(); ++i)
    {
        mainContent.addAndMakeVisible(waveformDisplays[i]);
        waveformDisplays[i].onWaveChanged = [this, i](int wave)
        {
            // The display does not write the parameter itself: it moves the wave selector, and the
            // selector's attachment does the rest.
            if (auto* selector = getPanelSlider("SYNTH_VCO" + juce::String(i + 1) + "_WAVE"))
                selector->setValue(wave, juce::sendNotificationSync);
        };
    }

    // Panel sections first, the option selectors after them; the drawer's controls last.
    for (size_t i = 0; i < panelControls.size(); ++i)
        if (panelControls[i].section != PanelSection::header && panelControls[i].section != PanelSection::mpe)
            createPanelControl(i);

    // These rows must be built before the drawer, which takes references to the finished controls.
    for (size_t i = 0; i < panelControls.size(); ++i)
        if (panelControls[i].section == PanelSection::mpe)
            createPanelControl(i);
    auto* mpeButton = getPanelButton("MPE_ENABLED");
    // Dereferences the lookup, so each id used below has to name a slider row of the MPE section.
    const auto knob = [this](const char* id) -> juce::Slider& { return *getPanelSlider(id); };
    mpeDrawer = std::make_unique<VynUI::MpeDrawerComponent>(
        [this] { return link.pressureLevel(); }, *mpeButton, knob("AT_VCF_CUTOFF"), knob("AT_VIBRATO"),
        knob("AT_CROSS_MOD"), knob("AT_BOWING"), knob("MPE_TIMBRE_CUTOFF"),
        [this](float h) { return derurodLookAndFeel.getInterBoldFont(h); });
    mpeDrawer->setInterFonts([this](float h) { return derurodLookAndFeel.getInterBoldFont(h); },
                             [this](float h) { return derurodLookAndFeel.getInterExtraBoldFont(h); });
    mpeDrawer->onClose = [this]
    {
        if (mpeDrawer != nullptr)
            mpeDrawer->setVisible(false);
    };
    mainContent.addChildComponent(*mpeDrawer);
    mpeDrawer->setVisible(false);

    mainContent.addAndMakeVisible(menuPageButton);
    menuPageButton.onClick = [this] { showControlMenu(); };

    for (size_t i = 0; i < lfoTabs.size(); ++i)
    {
        mainContent.addAndMakeVisible(lfoTabs[i]);
        lfoTabs[i].selected = i == 0;
        lfoTabs[i].onSelect = [this, i] { setLfoTab(static_cast<int>(i)); };
        lfoTabs[i].onPowerToggle = [this, i]
        {
            // The first LFO's ids carry no number: LFO_ON and LFO2_ON, not LFO1_ON.
            if (auto* on = getPanelButton(i == 0 ? "LFO_ON" : "LFO2_ON"))
            {
                on->setToggleState(!on->getToggleState(), juce::sendNotificationSync);
                // Copied after the click has been handled, and compared first so that the tab
                // repaints only on a real change.
                if (lfoTabs[i].powered != on->getToggleState())
                {
                    lfoTabs[i].powered = on->getToggleState();
                    lfoTabs[i].repaint();
                }
            }
        };
    }

    // The clock switches swap the knob that is shown.
    if (auto* arpSync = getPanelButton("ARP_SYNC"))
        arpSync->onClick = [this, arpSync]
        {
            // onClick runs after the button has switched, so this is already the new state. The
            // synced and free rate knobs share the job, and exactly one of the two is shown.
            const bool synced = arpSync->getToggleState();
            if (auto* rate = getPanelControl("ARP_RATE_SYNC"))
                rate->setVisible(synced);
            if (auto* rate = getPanelControl("ARP_RATE_FREE"))
                rate->setVisible(!synced);
        };
    for (const char* sync : {"LFO_SYNC", "LFO2_SYNC"})
        if (auto* button = getPanelButton(sync))
            button->onClick = [this]
            {
                updateLfoStripVisibility();
                mainContent.repaint();
            };

    for (size_t i = 0; i < panelControls.size(); ++i)
        if (panelControls[i].section == PanelSection::header)
            createPanelControl(i);

    // Pages come last so that they start out above the panel's controls.
    createPages();
}

void VynAudioProcessorEditor::createPages()
{
    const auto addPage = [this](juce::Button& button, juce::Component& page, std::function<void(bool)> setter)
    {
        mainContent.addAndMakeVisible(button);
        // The setter is given the button's state after the click, so the same button opens and
        // closes its page. The button is held by reference, which works because the buttons are
        // members of the editor.
        button.onClick = [&button, setter] { setter(button.getToggleState()); };
        mainContent.addChildComponent(page);
    };
    seqView = std::make_unique<VynUI::ShaperStepToolComponent>(link, link.parameters(), derurodLookAndFeel);
    addPage(seqPageButton, *seqView, [this](bool on) { setSeqViewActive(on); });
    seqView->setVisible(false);
    seqView->onFailure = [this](const juce::String& text) { showFailure(text); };
    fxRackView = std::make_unique<VynUI::FXRackViewComponent>(link, link.parameters(), derurodLookAndFeel);
    fxRackView->onFailure = [this](const juce::String& text) { showFailure(text); };
    addPage(fxPageButton, *fxRackView, [this](bool on) { setFxRackViewActive(on); });
    fxRackView->setVisible(false);
    oscilloscopeView = std::make_unique<VynUI::OscilloscopeComponent>(link);
    addPage(scopePageButton, *oscilloscopeView, [this](bool on) { setOscilloscopeViewActive(on); });
    oscilloscopeView->setVisible(false);
    zenView = std::make_unique<VynUI::ZenHeroComponent>(link);
    zenView->onClose = [this] { setZenViewActive(false); };
    addPage(zenPageButton, *zenView, [this](bool on) { setZenViewActive(on); });
    zenPageButton.setToggleState(zenViewActive, juce::dontSendNotification);
    zenView->setVisible(zenViewActive);
    performView = std::make_unique<VynUI::PerformXYComponent>(link, link.parameters());
    // Takes up what the previous editor's destructor stored; with nothing stored, the page keeps
    // the pads it was built with.
    if (link.performXYConfig().isNotEmpty())
        performView->restoreFromSerializedState(link.performXYConfig());
    addPage(performPageButton, *performView, [this](bool on) { setPerformViewActive(on); });
    performView->setVisible(false);
}

//==============================================================================
bool VynAudioProcessorEditor::isAnyPageOpen() const noexcept
{
    // Decides whether the panel's controls are shown. Perform counts here, since its page takes
    // the controls' place; the preset browser does not, as it simply lies over them.
    return zenViewActive || seqViewActive || fxRackViewActive || oscilloscopeViewActive || performViewActive;
}

bool VynAudioProcessorEditor::isCoveringPageOpen() const noexcept
{
    // Decides whether frames and captions are drawn, so Perform is left out. With only Perform
    // open, the controls are hidden but the panel art still shows around the pads.
    return zenViewActive || seqViewActive || fxRackViewActive || oscilloscopeViewActive;
}

// Opens or closes one page. With the sequencer open, opening the FX rack sets the rack's flag,
// clears the sequencer's, brings the rack to the front and then updates the controls. Closing a
// page touches no other page.
void VynAudioProcessorEditor::setPageActive(bool& flag, juce::Button& button, juce::Component* page, bool active)
{
    flag = active;
    // Sent without notification, or the button's handler would call the setter again.
    button.setToggleState(active, juce::dontSendNotification);
    if (active)
        closePagesExcept(&flag);
    if (page != nullptr)
    {
        page->setVisible(active);
        if (active)
            page->toFront(false);
    }
    // Runs after all flags have settled, because it works only from them.
    updateSynthControlsVisibility();
}

// Closes the browser and every page but the one whose flag is at the given address. It doesn't
// update the panel's controls; setPageActive() does that once at the end.
void VynAudioProcessorEditor::closePagesExcept(const void* keep)
{
    const auto close = [keep](bool& flag, juce::Button& button, juce::Component* page)
    {
        // Compared by address, since the flags' values could not tell one page from another.
        if (&flag == keep)
            return;
        flag = false;
        button.setToggleState(false, juce::dontSendNotification);
        if (page != nullptr)
            page->setVisible(false);
    };
    close(zenViewActive, zenPageButton, zenView.get());
    if (presetBrowser != nullptr && presetBrowser->isVisible())
        hideBrowser();
    close(seqViewActive, seqPageButton, seqView.get());
    close(fxRackViewActive, fxPageButton, fxRackView.get());
    close(oscilloscopeViewActive, scopePageButton, oscilloscopeView.get());
    close(performViewActive, performPageButton, performView.get());
}

void VynAudioProcessorEditor::toggleBrowser()
{
    if (presetBrowser == nullptr)
        return;
    if (presetBrowser->isVisible())
    {
        hideBrowser();
        return;
    }
    // The Perform page stays open beneath the browser; every other page closes.
    setZenViewActive(false);
    // A separate closer, because closePagesExcept() would also close Perform, or keep it only by
    // treating it as the page being opened.
    const auto close = [this](bool& flag, juce::Button& button, juce::Component* page)
    {
        flag = false;
        button.setToggleState(false, juce::dontSendNotification);
        if (page != nullptr)
            page->setVisible(false);
        updateSynthControlsVisibility();
    };
    close(seqViewActive, seqPageButton, seqView.get());
    close(fxRackViewActive, fxPageButton, fxRackView.get());
    close(oscilloscopeViewActive, scopePageButton, oscilloscopeView.get());
    presetBrowser->setVisible(true);
    // Passing true also gives the browser keyboard focus; pages are brought forward without it.
    presetBrowser->toFront(true);
    if (!presetBar.browserOpen)
    {
        presetBar.browserOpen = true;
        presetBar.repaint();
    }
}

// Hides the browser and clears the bar's open mark together, so the two cannot disagree. It can be
// called when the browser is already closed.
void VynAudioProcessorEditor::hideBrowser()
{
    if (presetBrowser != nullptr)
        presetBrowser->setVisible(false);
    if (presetBar.browserOpen)
    {
        presetBar.browserOpen = false;
        presetBar.repaint();
    }
}

void VynAudioProcessorEditor::setZenViewActive(bool active)
{
    setPageActive(zenViewActive, zenPageButton, zenView.get(), active);
    mainContent.repaint();
}

void VynAudioProcessorEditor::setSeqViewActive(bool active)
{
    setPageActive(seqViewActive, seqPageButton, seqView.get(), active);
    // Done on opening, so the page starts from the engine's present values.
    if (active && seqView != nullptr)
        seqView->syncControlsFromEngine();
}

void VynAudioProcessorEditor::setFxRackViewActive(bool active)
{
    setPageActive(fxRackViewActive, fxPageButton, fxRackView.get(), active);
}

void VynAudioProcessorEditor::setOscilloscopeViewActive(bool active)
{
    setPageActive(oscilloscopeViewActive, scopePageButton, oscilloscopeView.get(), active);
}

void VynAudioProcessorEditor::setPerformViewActive(bool active)
{
    setPageActive(performViewActive, performPageButton, performView.get(), active);
}

//==============================================================================
void VynAudioProcessorEditor::updateSynthControlsVisibility()
{
    // Every visibility is worked out afresh from the flags and switches, so the pass can be run at
    // any time and as often as needed.
    const bool show = !isAnyPageOpen();
    for (size_t i = 0; i < panelControls.size(); ++i)
    {
        const auto& row = panelControls[i];
        auto* c = panelComponents[i];
        // Strips have passes of their own, header selectors stay visible over any page, MPE
        // controls follow their drawer, and the orbit button follows the joystick.
        if (c == nullptr || isStrip(row.section) || row.section == PanelSection::header ||
            row.section == PanelSection::mpe || row.kind == ControlKind::orbitButton)
            continue;
        c->setVisible(show && !VynUI::isAlwaysHiddenControl(row.id));
    }
    if (joystick != nullptr)
        joystick->setVisible(show);
    // After the loop, which treats both rate knobs alike and would leave the two of them showing.
    const bool arpSync = getPanelButton("ARP_SYNC") != nullptr && getPanelButton("ARP_SYNC")->getToggleState();
    if (auto* c = getPanelControl("ARP_RATE_SYNC"))
        c->setVisible(show && arpSync);
    if (auto* c = getPanelControl("ARP_RATE_FREE"))
        c->setVisible(show && !arpSync);
    updateOscStripVisibility();
    updateLfoStripVisibility();
    // Opening a page closes the drawer; closing the page does not bring it back.
    if (!show && mpeDrawer != nullptr)
        mpeDrawer->setVisible(false);
    mainContent.repaint();
}

void VynAudioProcessorEditor::updateOscStripVisibility()
{
    const bool show = !isAnyPageOpen();
    for (size_t i = 0; i < oscTabs.size(); ++i)
    {
        oscTabs[i].setVisible(show);
        // The power mark is read from the ON button, so it also follows changes made by the host
        // or a preset whenever this pass runs.
        if (auto* on = getPanelButton("SYNTH_VCO" + juce::String(i + 1) + "_ON"))
            if (oscTabs[i].powered != on->getToggleState())
            {
                oscTabs[i].powered = on->getToggleState();
                oscTabs[i].repaint();
            }
        waveformDisplays[i].setVisible(show && currentOscTab == static_cast<int>(i));
    }
    for (size_t i = 0; i < panelControls.size(); ++i)
    {
        const auto& row = panelControls[i];
        if (panelComponents[i] == nullptr || VynUI::isAlwaysHiddenControl(row.id))
            continue;
        // Gives the tab a row belongs to, or -1 for rows outside the oscillator strips, which are
        // left as they are. With tab 1 selected, only the osc2 rows are shown.
        const int strip = row.section == PanelSection::osc1   ? 0
                          : row.section == PanelSection::osc2 ? 1
                          : row.section == PanelSection::osc3 ? 2
                                                              : -1;
        if (strip >= 0)
            panelComponents[i]->setVisible(show && strip == currentOscTab);
    }
}

void VynAudioProcessorEditor::updateLfoStripVisibility()
{
    const bool show = !isAnyPageOpen();
    for (size_t i = 0; i < lfoTabs.size(); ++i)
    {
        lfoTabs[i].setVisible(show);
        if (auto* on = getPanelButton(i == 0 ? "LFO_ON" : "LFO2_ON"))
            if (lfoTabs[i].powered != on->getToggleState())
            {
                lfoTabs[i].powered = on->getToggleState();
                lfoTabs[i].repaint();
            }
    }
    for (int lfo = 0; lfo < 2; ++lfo)
    {
        const bool stripShown = show && currentLfoTab == lfo;
        const auto section = lfo == 0 ? PanelSection::lfo1 : PanelSection::lfo2;
        const juce::String prefix = lfo == 0 ? "LFO_" : "LFO2_";
        const auto* sync = getPanelButton(prefix + "SYNC");
        const bool synced = sync != nullptr && sync->getToggleState();
        for (size_t i = 0; i < panelControls.size(); ++i)
        {
            if (panelControls[i].section != section || panelComponents[i] == nullptr)
                continue;
            const juce::String id(panelControls[i].id);
            bool visible = stripShown;
            // The two rate knobs take turns. On the second tab with LFO2_SYNC on, LFO2_SYNC_RATE
            // is shown and LFO2_SPEED hidden; the rows of the first LFO are all hidden.
            if (id == prefix + "SPEED")
                visible = stripShown && !synced;
            else if (id == prefix + "SYNC_RATE")
                visible = stripShown && synced;
            panelComponents[i]->setVisible(visible);
        }
    }
}

void VynAudioProcessorEditor::setOscTab(int tab)
{
    // Tabs count from 0 while the ids count from 1, so tab 2 works on SYNTH_VCO3. A value outside
    // the range goes to the nearest tab.
    currentOscTab = juce::jlimit(0, 2, tab);
    for (size_t i = 0; i < oscTabs.size(); ++i)
    {
        const bool selected = static_cast<int>(i) == currentOscTab;
        if (oscTabs[i].selected != selected)
        {
            oscTabs[i].selected = selected;
            oscTabs[i].repaint();
        }
    }
    // Choosing a silent oscillator's tab switches it on; oscillator 1 is never switched on here.
    if (currentOscTab > 0)
        if (auto* on = getPanelButton("SYNTH_VCO" + juce::String(currentOscTab + 1) + "_ON"))
            if (!on->getToggleState())
                on->setToggleState(true, juce::sendNotificationSync);
    // All three displays are brought into line with their selectors, not just the one about to be
    // shown. The value is kept within 0 to 47 before it is used as a wave index.
    for (size_t i = 0; i < waveformDisplays.size(); ++i)
        if (auto* wave = getPanelSlider("SYNTH_VCO" + juce::String(i + 1) + "_WAVE"))
        {
            const int index = juce::jlimit(0, 47, static_cast<int>(wave->getValue()));
            if (waveformDisplays[i].waveIndex != index)
            {
                waveformDisplays[i].waveIndex = index;
                waveformDisplays[i].repaint();
            }
        }
    updateOscStripVisibility();
    mainContent.repaint();
}

void VynAudioProcessorEditor::setLfoTab(int tab)
{
    // Anything above 0 means the second LFO. As with the oscillators, choosing the second tab
    // switches a silent LFO on, while the first is left as it was.
    currentLfoTab = tab > 0 ? 1 : 0;
    for (size_t i = 0; i < lfoTabs.size(); ++i)
    {
        const bool selected = static_cast<int>(i) == currentLfoTab;
        if (lfoTabs[i].selected != selected)
        {
            lfoTabs[i].selected = selected;
            lfoTabs[i].repaint();
        }
    }
    if (currentLfoTab == 1)
        if (auto* on = getPanelButton("LFO2_ON"))
            if (!on->getToggleState())
                on->setToggleState(true, juce::sendNotificationSync);
    updateLfoStripVisibility();
    mainContent.repaint();
}

void VynAudioProcessorEditor::initEmbossedLogo()
{
    auto layers = VynUI::PanelArt::buildEmbossedLogo(panelImages.logo);
    // On failure the earlier layers are kept. The canvas calls this again at its next paint as
    // long as there is no valid face.
    if (!layers.face.isValid())
        return;
    logoHighlight = layers.highlight;
    logoDropShadow = layers.dropShadow;
    logoFace = layers.face;
}

//==============================================================================
VynUI::ControlMenuModel VynAudioProcessorEditor::buildControlMenu()
{
    using Entry = VynUI::ControlMenuEntry;
    using Kind = Entry::Kind;
    // Chosen later, when the editor may be gone: every action but the console's checks it first.
    const juce::Component::SafePointer<VynAudioProcessorEditor> self(this);
    // Wraps an action so that it runs on the editor if it still exists and otherwise does nothing.
    const auto onEditor = [self](std::function<void(VynAudioProcessorEditor&)> act)
    {
        return [self, act]
        {
            if (auto* editor = self.getComponent())
                act(*editor);
        };
    };
    const auto item = [](juce::String text, bool enabled, bool ticked, std::function<void()> action)
    { return Entry {Kind::item, std::move(text), enabled, ticked, std::move(action), {}}; };
    const Entry separator {Kind::separator, {}, true, false, nullptr, {}};

    VynUI::ControlMenuModel menu;
    menu.push_back({Kind::header, "ORVELIN / CONTROL", true, false, nullptr, {}});

    Entry zoom {Kind::subMenu, "Interface Scale / Zoom", true, false, nullptr, {}};
    // Each action refers to its entry in the zoomChoices table itself, not to a copy, so the table
    // has to outlast the open menu.
    for (const auto& choice : VynUI::zoomChoices)
        // The tick names the size the editor has, however it got it (a zoom choice, a stored size
        // or the window's corner); a size no item offers ticks nothing.
        zoom.subItems.push_back(item(choice.text, true, getWidth() == choice.width && getHeight() == choice.height,
                                     onEditor([&choice](VynAudioProcessorEditor& e) { e.chooseZoom(choice); })));
    menu.push_back(std::move(zoom));
    menu.push_back(separator);

    menu.push_back(item("POLY-AFTERTOUCH / MPE...", true, mpeDrawer != nullptr && mpeDrawer->isVisible(),
                        onEditor([](VynAudioProcessorEditor& e) { e.toggleMpeDrawer(); })));
    menu.push_back(separator);

    // The tick shows the state when the menu was built, while the action flips the flag as it is
    // when chosen. The other page items do the same.
    menu.push_back(item("FX Rack View", true, fxRackViewActive,
                        onEditor([](VynAudioProcessorEditor& e) { e.setFxRackViewActive(!e.fxRackViewActive); })));
    menu.push_back(item("Shaper Step Sequencer", true, seqViewActive,
                        onEditor([](VynAudioProcessorEditor& e) { e.setSeqViewActive(!e.seqViewActive); })));
    menu.push_back(
        item("Oscilloscope / Spectrum", true, oscilloscopeViewActive,
             onEditor([](VynAudioProcessorEditor& e) { e.setOscilloscopeViewActive(!e.oscilloscopeViewActive); })));
    menu.push_back(item("Zen Performance Cover", true, zenViewActive,
                        onEditor([](VynAudioProcessorEditor& e) { e.setZenViewActive(!e.zenViewActive); })));
    menu.push_back(separator);

    // The console stage belongs to the processor, so its item works on the parameter alone.
    auto* console = link.parameters().getParameter("MASTER_CONSOLE");
    // A missing parameter counts as on, but its item is disabled. The state is captured here, so
    // choosing the item sets the opposite of what the menu showed, even if the host has changed
    // the parameter since.
    const bool consoleOn = console == nullptr || console->getValue() > 0.5f;
    menu.push_back(item("Master Console Saturation (analog glue)", console != nullptr, consoleOn,
                        [console, consoleOn]
                        {
                            if (console != nullptr)
                                switchMasterConsole(*console, consoleOn);
                        }));
    menu.push_back(separator);

    // Goes through the editor's own undo() rather than the undo manager, so the display is
    // refreshed too.
    menu.push_back(item("Undo (Ctrl+Z)", link.undoManager().canUndo(), false,
                        onEditor([](VynAudioProcessorEditor& e) { e.undo(); })));
    menu.push_back(item("Redo (Ctrl+Shift+Z)", link.undoManager().canRedo(), false,
                        onEditor([](VynAudioProcessorEditor& e) { e.redo(); })));
    return menu;
}

void VynAudioProcessorEditor::showControlMenu()
{
    // Built anew each time, so ticks and enabled items match the present state.
    showEditorMenu(buildControlMenu(), &menuPageButton);
}

// Returns at once; the menu stays open on its own. When it closes, with or without a choice,
// keyboard focus goes back to the editor if that still exists, so the preset and undo keys go on
// working.
void VynAudioProcessorEditor::showEditorMenu(const VynUI::ControlMenuModel& menu, juce::Component* target)
{
    VynUI::toPopupMenu(menu, derurodLookAndFeel)
        .showMenuAsync(juce::PopupMenu::Options().withTargetComponent(target),
                       [safe = juce::Component::SafePointer<VynAudioProcessorEditor>(this)](int)
                       {
                           if (safe != nullptr)
                               safe->focusKeeper.takeFocusIfWindowActive();
                       });
}

void VynAudioProcessorEditor::chooseZoom(const VynUI::ZoomChoice& choice)
{
    // Changing the size runs resized(), which rescales the canvas and stores the new size.
    setSize(choice.width, choice.height);
}

void VynAudioProcessorEditor::toggleMpeDrawer()
{
    if (mpeDrawer == nullptr)
        return;
    const bool show = !mpeDrawer->isVisible();
    mpeDrawer->setVisible(show);
    // Brought to the front because the page buttons and other panel controls lie in the area it
    // covers.
    if (show)
        mpeDrawer->toFront(true);
}

// Needs no editor, so the menu can call it after the window has closed. The begin and end calls
// mark the change as one complete user gesture for the host, as automation recording expects.
void VynAudioProcessorEditor::switchMasterConsole(juce::RangedAudioParameter& console, bool wasOn)
{
    console.beginChangeGesture();
    console.setValueNotifyingHost(wasOn ? 0.0f : 1.0f);
    console.endChangeGesture();
}
