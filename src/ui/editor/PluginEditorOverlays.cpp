// The editor's live side: the 30 Hz timer that mirrors processor state into the panel, the mouse
// handling behind the knob readout and controller learning, the controller-learning menu, file
// drops and the overlays drawn over the panel.

#include "presets/NestingGuard.h"
#include "ui/editor/KnobReadout.h"
#include "ui/editor/PluginEditor.h"
#include "ui/look/ControlProperties.h"

#include <cmath>
#include <mutex>

namespace props = VynUI::ControlProperties;

namespace
{
// Smallest difference between the drawn offset and the current level that makes a ring repaint. It
// stops tiny changes from redrawing the knobs on every tick.
constexpr double modRingThreshold = 0.008;
constexpr float tapeMeterThreshold = 0.005f;
constexpr float gainReductionThreshold = 0.05f;
constexpr int wheelReadoutTicks = 15;
constexpr int analysisStartTicks = 40;
constexpr int failureTicks = 90;
constexpr juce::uint32 amber = 0xfff59e0b;

// Compared with the result of extensionOf, so entries must be lower case and include the leading
// dot.
const char* const audioExtensions[] = {".wav", ".aif", ".aiff", ".mp3", ".flac", ".ogg"};
const char* const jsonExtensions[] = {".orvelin", ".json"};
constexpr const char* bankExtension = ".vynbank";
// Accepted while dragging so a mixed drag is not refused, never acted on.
constexpr const char* dragOnlyExtension = ".xml";

juce::String extensionOf(const juce::String& path)
{
    return juce::File(path).getFileExtension().toLowerCase();
}

// Taking the list by array reference lets the compiler deduce its length, so an extension can be
// added to a list without updating a count.
template <size_t N> bool isOneOf(const juce::String& extension, const char* const (&list)[N])
{
    for (const char* e : list)
        if (extension == e)
            return true;
    return false;
}

bool isAudioPath(const juce::String& path)
{
    return isOneOf(extensionOf(path), audioExtensions);
}

// The event may come from a child of the slider, such as its text box, so the search climbs
// through the parents. It returns null when the event did not happen inside a slider.
juce::Slider* sliderOf(const juce::MouseEvent& e)
{
    for (auto* c = e.eventComponent; c != nullptr; c = c->getParentComponent())
        if (auto* slider = dynamic_cast<juce::Slider*>(c))
            return slider;
    return nullptr;
}

// The strip is inset 80 pixels on each side and at most 32 high: an editor of 1000 by 700 gives x
// 80, y 2, width 840, height 32. The lower limits of zero keep a very small editor from producing
// negative sizes. Painting and invalidation both use this function, so the repainted area matches
// what is drawn.
juce::Rectangle<int> statusArea(juce::Rectangle<int> b)
{
    return {b.getX() + 80, b.getY() + 2, juce::jmax(b.getWidth() - 160, 0),
            juce::jmax(juce::jmin(b.getHeight(), 36) - 4, 0)};
}

// A JSON file whose object holds "presets" is a bank; anything else, unreadable text included,
// goes to the single-preset reader, which also takes a preset element.
bool isJsonBank(const juce::File& file)
{
    const auto parsed = VynDSP::NestingGuard::parseJson(file.loadFileAsString());
    return parsed.isObject() && parsed.hasProperty("presets");
}
} // namespace

//==============================================================================
void VynAudioProcessorEditor::findTimerTargets()
{
    // Looking controls up once keeps string searches out of the timer. The results are plain
    // pointers, so this has to run again if the controls are rebuilt. An ID without a matching
    // control leaves a null entry, which the timer code checks for before use.
    auto& t = timerTargets;
    t.hold = getPanelButton("KEY_HOLD");
    const char* const waves[] = {"SYNTH_VCO1_WAVE", "SYNTH_VCO2_WAVE", "SYNTH_VCO3_WAVE"};
    const char* const oscOn[] = {"SYNTH_VCO1_ON", "SYNTH_VCO2_ON", "SYNTH_VCO3_ON"};
    const char* const routes[] = {"SYNTH_VCO1_LFO_ROUTE", "SYNTH_VCO2_LFO_ROUTE", "SYNTH_VCO3_LFO_ROUTE"};
    for (size_t i = 0; i < 3; ++i)
    {
        t.waveSelectors[i] = getPanelSlider(waves[i]);
        t.oscSwitches[i] = getPanelButton(oscOn[i]);
        // This is the parameter's live atomic value, which the timer can read without going
        // through a control. It is null for an unknown ID.
        t.routeValues[i] = link.parameters().getRawParameterValue(routes[i]);
        t.routeToggles[i] = dynamic_cast<VynUI::LfoRouteToggle*>(getPanelControl(routes[i]));
    }
    const char* const firstSource[] = {"SYNTH_VCF_CUTOFF", "SYNTH_VCO2_VCF_CUTOFF", "SYNTH_VCO3_VCF_CUTOFF",
                                       "BRASS_VCF_CUTOFF"};
    const char* const secondSource[] = {"SYNTH_VCO1_DETUNE", "SYNTH_VCO2_DETUNE", "SYNTH_VCO3_DETUNE"};
    // The ring array sets the loop length, so the ID list above must have at least as many entries
    // as there are rings.
    for (size_t i = 0; i < t.firstSourceRings.size(); ++i)
        t.firstSourceRings[i] = getPanelSlider(firstSource[i]);
    for (size_t i = 0; i < t.secondSourceRings.size(); ++i)
        t.secondSourceRings[i] = getPanelSlider(secondSource[i]);
    for (size_t lfo = 0; lfo < 2; ++lfo)
    {
        // The first LFO has no number in its IDs: the speed parameters are LFO_SPEED and
        // LFO2_SPEED.
        const juce::String prefix = lfo == 0 ? "LFO_" : "LFO2_";
        t.lfoSwitches[lfo] = getPanelButton(prefix + "ON");
        t.lfoSyncSwitches[lfo] = getPanelButton(prefix + "SYNC");
        t.lfoSpeedKnobs[lfo] = getPanelControl(prefix + "SPEED");
        t.lfoSyncRateKnobs[lfo] = getPanelControl(prefix + "SYNC_RATE");
    }
}

void VynAudioProcessorEditor::timerCallback()
{
    const auto& t = timerTargets;
    presetBar.updateFromProcessor();
    if (zenViewActive && zenView != nullptr)
        zenView->wakeOnSound();

    // The button only mirrors the processor here. Sending a notification would make this update
    // look like a user's click to the button's listeners.
    if (t.hold != nullptr)
        t.hold->setToggleState(link.isHoldEnabled(), juce::dontSendNotification);

    for (size_t i = 0; i < waveformDisplays.size(); ++i)
        if (auto* wave = t.waveSelectors[i])
        {
            // The index is limited to 0 to 47 before it reaches the display. Comparing it with the
            // stored index means an unchanged wave costs no repaint.
            const int index = juce::jlimit(0, 47, static_cast<int>(wave->getValue()));
            if (waveformDisplays[i].waveIndex != index)
            {
                waveformDisplays[i].waveIndex = index;
                waveformDisplays[i].repaint();
            }
        }

    // A tab follows its power switch and repaints only when the state differs. Without a switch
    // the tab keeps the state it has.
    const auto followPower = [](VynUI::OscTabButton& tab, const juce::Button* on)
    {
        if (on != nullptr && tab.powered != on->getToggleState())
        {
            tab.powered = on->getToggleState();
            tab.repaint();
        }
    };
    for (size_t i = 0; i < oscTabs.size(); ++i)
        followPower(oscTabs[i], t.oscSwitches[i]);
    for (size_t i = 0; i < lfoTabs.size(); ++i)
        followPower(lfoTabs[i], t.lfoSwitches[i]);

    for (size_t i = 0; i < t.routeValues.size(); ++i)
    {
        auto* toggle = t.routeToggles[i];
        if (t.routeValues[i] == nullptr || toggle == nullptr)
            continue;
        const float raw = t.routeValues[i]->load();
        // The value is limited as a float first, because converting a float outside the int range
        // is undefined. For example 1e10 becomes 3.0, then 3, then 2, while -0.5 truncates to 0. A
        // non-finite value selects state 0.
        const int state = std::isfinite(raw) ? juce::jlimit(0, 2, static_cast<int>(juce::jlimit(-1.0f, 3.0f, raw))) : 0;
        if (toggle->routeState != state)
        {
            toggle->routeState = state;
            toggle->updateTooltip();
            toggle->repaint();
        }
    }

    followModulationRings();

    // The free-rate knob and the sync-division knob swap with the sync switch.
    for (size_t lfo = 0; lfo < 2; ++lfo)
    {
        auto* speed = t.lfoSpeedKnobs[lfo];
        const auto* syncButton = t.lfoSyncSwitches[lfo];
        if (speed == nullptr || syncButton == nullptr)
            continue;
        const bool sync = syncButton->getToggleState();
        // The speed knob should be visible exactly when sync is off, so differing flags mean the
        // pair is already right. When the strip is hidden and sync is off both flags are false,
        // and the code goes on but just hides both knobs again.
        if (sync != speed->isVisible())
            continue;
        // Only the selected LFO tab with no page open may show its knobs. Without this test, a
        // sync switch moved by the host could bring up a knob over a page or over the other LFO's
        // strip.
        const bool strip = !isAnyPageOpen() && currentLfoTab == static_cast<int>(lfo);
        speed->setVisible(strip && !sync);
        if (auto* rate = t.lfoSyncRateKnobs[lfo])
            rate->setVisible(strip && sync);
    }

    // Polling here catches a learn that starts or ends outside the menu actions, so the banner is
    // at most one tick behind.
    followLearning();

    followRackMeters();
    countDownReadout();

    // The test before the decrement stops the counter at zero. The repaint happens once, on the
    // tick that reaches zero, to remove the message. The extra 2 pixels cover the part of the 1.5
    // pixel outline that falls outside the rectangle.
    if (statusTicks > 0 && --statusTicks == 0)
        repaint(statusArea(getLocalBounds()).expanded(2));
}

void VynAudioProcessorEditor::followModulationRings()
{
    // The knob's own property holds the last offset sent to it, so no second cache is needed. A
    // knob that has no such property yet reads as 0.
    const auto follow = [](juce::Slider* knob, float value)
    {
        if (knob == nullptr)
            return;
        // A torn or non-finite display value must not reach the ring.
        const double target = std::isfinite(value) ? static_cast<double>(value) : 0.0;
        const double shown = static_cast<float>(static_cast<double>(knob->getProperties()[props::modOffset]));
        // The comparison is with the last stored offset, not the last level read, so slow drift
        // still shows once it adds up. From 0.100, a level of 0.105 is ignored, but 0.110 is
        // stored and drawn.
        if (std::abs(shown - target) > modRingThreshold)
        {
            knob->getProperties().set(props::modOffset, target);
            knob->repaint();
        }
    };
    // Each level is read once per tick, so all rings of one source show the same value.
    const float m1 = link.modulationLevel(0);
    const float m2 = link.modulationLevel(1);
    for (auto* knob : timerTargets.firstSourceRings)
        follow(knob, m1);
    for (auto* knob : timerTargets.secondSourceRings)
        follow(knob, m2);
}

void VynAudioProcessorEditor::followRackMeters()
{
    if (fxRackView == nullptr || !fxRackViewActive)
        return;
    // The engine reads the first enabled tape slot by slot number, whatever the display order.
    const float tape = link.rackTapeDriveLevel();
    const float gr = link.rackCompressorReductionDb();
    const float clip = link.rackClipLevel();

    auto& canvas = fxRackView->canvas;
    // The reduction is compared before the tape level is handled, so when both have moved they are
    // stored together and share one repaint. A change below its threshold is not stored and keeps
    // counting towards the next comparison. A NaN reading fails the comparison and leaves the
    // meter as it was.
    const bool grMoved = std::abs(gr - canvas.compressorGainReductionDb) > gainReductionThreshold;
    if (std::abs(tape - canvas.tapeDriveLevel) > tapeMeterThreshold)
    {
        canvas.tapeDriveLevel = tape;
        if (grMoved)
            canvas.compressorGainReductionDb = gr;
        canvas.repaint();
    }
    else if (grMoved)
    {
        canvas.compressorGainReductionDb = gr;
        canvas.repaint();
    }
    fxRackView->softClipSwitch.followClipLevel(clip);
    // Knobs, programs, undo and the host all move the rack: its chain name follows them.
    fxRackView->followRackSource();
}

void VynAudioProcessorEditor::countDownReadout()
{
    // The component is null when no readout is active, and also when the knob has been deleted
    // while its readout was showing. The countdown may still be running in that second case, so
    // both are tested before leaving.
    auto* knob = mainContent.activeKnob.getComponent();
    if (mainContent.readoutCountdown <= 0 && knob == nullptr)
        return;
    const auto tick = VynUI::stepKnobReadout(mainContent.readoutCountdown, knob != nullptr,
                                             knob != nullptr && knob->isMouseButtonDown());
    mainContent.readoutCountdown = tick.countdown;
    // The readout stays until the step asks for it to be cleared, or until the countdown is at
    // zero and the knob no longer exists.
    if (!tick.clear && !(tick.countdown == 0 && knob == nullptr))
        return;
    mainContent.repaintReadout();
    mainContent.activeKnob = nullptr;
}

//==============================================================================
void VynAudioProcessorEditor::mouseDown(const juce::MouseEvent& e)
{
    // Each press of the mouse on the editor is one undo step: without a new step every change
    // since start-up would fall into one, and a single undo would take them all back.
    link.beginPressUndoStep();
    // Forgetting the wheeled control makes the next wheel turn open its own undo step, even on the
    // same control as before the press.
    wheeledControl = nullptr;
    if (auto* slider = sliderOf(e))
    {
        if (slider->isRotary())
        {
            // The repaint is requested on both sides of the change, so the readout being replaced
            // and the new one are both redrawn. A countdown of 0 with an active knob means the
            // readout is held by the mouse, which mouseUp relies on to clear it.
            mainContent.repaintReadout();
            mainContent.activeKnob = slider;
            mainContent.readoutCountdown = 0;
            mainContent.repaintReadout();
        }
        // Touching any control ends the dice's run of mutations from one origin.
        link.forgetMutationOrigin();
    }

    // On Linux the popup-menu click is the right button; Control-click is a plain click.
    if (!e.mods.isPopupMenu() || oscilloscopeViewActive)
        return;
    // A popup click on the oscilloscope view or anything inside it does not open the learning
    // menu.
    if (oscilloscopeView != nullptr && e.eventComponent != nullptr &&
        (e.eventComponent == oscilloscopeView.get() || oscilloscopeView->isParentOf(e.eventComponent)))
        return;
    // The nearest component carrying a parameter ID wins, so a click on a part of a control finds
    // the control around it. The climb stops at the panel or the editor.
    for (auto* c = e.eventComponent; c != nullptr && c != this && c != &mainContent; c = c->getParentComponent())
    {
        if (!c->getProperties().contains(props::paramID))
            continue;
        const auto id = c->getProperties()[props::paramID].toString();
        // An empty ID opens no menu, and the search still ends here instead of trying the parents.
        if (id.isNotEmpty())
            showMidiLearnMenu(id, c);
        return;
    }
}

void VynAudioProcessorEditor::mouseDrag(const juce::MouseEvent& e)
{
    auto* slider = sliderOf(e);
    if (slider == nullptr || !slider->isRotary())
        return;
    // A wheel turn during a drag starts a countdown, and the timer may already have cleared the
    // readout. Either way the drag takes the readout back and sets the countdown to 0, so it lasts
    // until the button is released.
    if (mainContent.activeKnob.getComponent() != slider || mainContent.readoutCountdown != 0)
    {
        mainContent.repaintReadout();
        mainContent.activeKnob = slider;
        mainContent.readoutCountdown = 0;
    }
    mainContent.repaintReadout();
}

void VynAudioProcessorEditor::mouseUp(const juce::MouseEvent&)
{
    // A readout started by the wheel runs out through the timer.
    if (mainContent.activeKnob.getComponent() == nullptr || mainContent.readoutCountdown != 0)
        return;
    mainContent.repaintReadout();
    mainContent.activeKnob = nullptr;
}

void VynAudioProcessorEditor::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails&)
{
    // A run of wheel turns on one control is one undo step, apart from the press or the control
    // before it; as with a press, the control has already acted on the turn.
    if (e.eventComponent != wheeledControl.getComponent())
    {
        // Turning A twice and then B makes two undo steps. The comparison uses the component that
        // received the event, not the slider around it.
        link.beginPressUndoStep();
        wheeledControl = e.eventComponent;
    }
    auto* slider = sliderOf(e);
    if (slider == nullptr || !slider->isRotary())
        return;
    mainContent.repaintReadout();
    mainContent.activeKnob = slider;
    // Each turn restarts the countdown, so the readout disappears about half a second after the
    // last one.
    mainContent.readoutCountdown = wheelReadoutTicks;
    mainContent.repaintReadout();
}

//==============================================================================
juce::String VynAudioProcessorEditor::parameterDisplayName(const juce::String& paramID) const
{
    // An unknown parameter falls back to its ID, so the menu header and the banner still name
    // something.
    if (auto* parameter = link.parameters().getParameter(paramID))
        return parameter->getName(64);
    return paramID;
}

VynUI::ControlMenuModel VynAudioProcessorEditor::buildMidiLearnMenu(const juce::String& paramID)
{
    using Entry = VynUI::ControlMenuEntry;
    using Kind = Entry::Kind;
    auto& table = link.midiLearn();

    // The pending ID has its own locked reader; the scan below holds the lock once for the rest.
    const bool learningHere = table.isLearning.load() && table.getPendingParamID() == paramID;
    // Controller 0 is a valid assignment, so -1 stands for none and the tests below use >= 0.
    int assigned = -1;
    float minValue = 0.0f, maxValue = 1.0f;
    bool inverted = false;
    {
        // The binding is copied into locals and the lock is released before the menu is built, so
        // other users of the table wait only for the scan. The menu therefore shows the state at
        // the time it was opened.
        const std::lock_guard<std::mutex> lock(table.mutex);
        for (int cc = 0; cc < VynDSP::MidiLearnManager::numControllers; ++cc)
        {
            const auto& entry = table.mappings[static_cast<size_t>(cc)];
            if (entry.paramID == paramID)
            {
                assigned = cc;
                minValue = entry.minValue;
                maxValue = entry.maxValue;
                inverted = entry.inverted;
                // If several controllers drive the same parameter, the menu shows the one with the
                // lowest number.
                break;
            }
        }
    }

    // Chosen later, when the editor may be gone: every action checks it first.
    const juce::Component::SafePointer<VynAudioProcessorEditor> self(this);
    // Wraps an action so that it does nothing once the editor has been deleted. The actions
    // capture the parameter ID by value, because the reference passed to this method may not
    // outlive the call.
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

    VynUI::ControlMenuModel menu;
    menu.push_back({Kind::header, "MIDI Learn: " + parameterDisplayName(paramID), true, false, nullptr, {}});

    if (learningHere)
    {
        // This entry is disabled and has no action: it only tells the user what is being waited
        // for.
        menu.push_back(item(">> Waiting for MIDI CC... (move a hardware knob or fader)", false, false, nullptr));
        menu.push_back(
            item("Cancel MIDI Learn", true, false, onEditor([](VynAudioProcessorEditor& e) { e.cancelMidiLearn(); })));
    }
    else
    {
        const juce::String text = assigned >= 0 ? "Re-Learn MIDI CC (Current: CC " + juce::String(assigned) + ")"
                                                : juce::String("Learn MIDI CC");
        menu.push_back(
            item(text, true, false, onEditor([paramID](VynAudioProcessorEditor& e) { e.startMidiLearn(paramID); })));
    }

    // The remove and range entries act on an existing binding, so they appear only when the scan
    // found one.
    if (assigned >= 0)
    {
        menu.push_back(item("Remove CC Assignment", true, false,
                            onEditor([paramID](VynAudioProcessorEditor& e) { e.removeMidiAssignment(paramID); })));
        struct Range
        {
            const char* text;
            float min, max;
            bool inverted;
        };
        // All these limits are exact in binary floating point, so the ticks can use equality. A
        // binding of 0.1 to 0.9 matches no entry and leaves the submenu without a tick, while an
        // inverted binding ticks the inverted entry whatever its limits are.
        static const Range ranges[] = {
            {"Full Range (0% -> 100%)", 0.0f, 1.0f, false},     {"Inverted Range (100% -> 0%)", 0.0f, 1.0f, true},
            {"Lower Half (0% -> 50%)", 0.0f, 0.5f, false},      {"Upper Half (50% -> 100%)", 0.5f, 1.0f, false},
            {"Center Range (25% -> 75%)", 0.25f, 0.75f, false},
        };
        Entry rangeMenu {Kind::subMenu, "Min/Max Range & Direction", true, false, nullptr, {}};
        for (const auto& r : ranges)
        {
            // An inverted binding also reads as one stored the other way round.
            const bool ticked = r.inverted ? (inverted || (minValue == 1.0f && maxValue == 0.0f))
                                           : (!inverted && minValue == r.min && maxValue == r.max);
            rangeMenu.subItems.push_back(item(r.text, true, ticked,
                                              onEditor([paramID, r](VynAudioProcessorEditor& e)
                                                       { e.setMidiRange(paramID, r.min, r.max, r.inverted); })));
        }
        menu.push_back(std::move(rangeMenu));
    }

    struct Quick
    {
        const char* text;
        int cc;
    };
    static const Quick quick[] = {
        {"Modulation Wheel (CC 1)", 1},   {"Breath Controller (CC 2)", 2},        {"Foot Controller (CC 4)", 4},
        {"Expression (CC 11)", 11},       {"Filter Cutoff / Timbre (CC 74)", 74}, {"General Slider 1 (CC 16)", 16},
        {"General Slider 2 (CC 17)", 17}, {"General Slider 3 (CC 18)", 18},       {"General Slider 4 (CC 19)", 19},
    };
    Entry quickMenu {Kind::subMenu, "Quick CC Assignment", true, false, nullptr, {}};
    // An unassigned parameter has -1 here, which equals none of the listed controllers, so nothing
    // is ticked.
    for (const auto& q : quick)
        quickMenu.subItems.push_back(
            item(q.text, true, q.cc == assigned,
                 onEditor([paramID, cc = q.cc](VynAudioProcessorEditor& e) { e.assignQuickController(paramID, cc); })));
    menu.push_back(std::move(quickMenu));
    return menu;
}

void VynAudioProcessorEditor::showMidiLearnMenu(const juce::String& paramID, juce::Component* target)
{
    showEditorMenu(buildMidiLearnMenu(paramID), target);
}

void VynAudioProcessorEditor::startMidiLearn(const juce::String& paramID)
{
    // Replaces a learn pending for another parameter.
    link.midiLearn().startLearning(paramID);
    // Updates the banner at once instead of on the next timer tick.
    followLearning();
}

void VynAudioProcessorEditor::cancelMidiLearn()
{
    link.midiLearn().cancelLearning();
    followLearning();
}

void VynAudioProcessorEditor::removeMidiAssignment(const juce::String& paramID)
{
    link.midiLearn().unassign(paramID);
    followLearning();
}

void VynAudioProcessorEditor::setMidiRange(const juce::String& paramID, float minValue, float maxValue, bool inverted)
{
    link.midiLearn().setRange(paramID, minValue, maxValue, inverted);
}

void VynAudioProcessorEditor::assignQuickController(const juce::String& paramID, int cc)
{
    // A quick assignment passes the full range without inversion, so a range chosen earlier for
    // this parameter is not carried over.
    link.midiLearn().assign(cc, paramID, 0.0f, 1.0f, false);
}

//==============================================================================
bool VynAudioProcessorEditor::isInterestedInFileDrag(const juce::StringArray& files)
{
    // One usable entry is enough to accept the whole drag, and filesDropped chooses among the
    // entries later. A folder is accepted without looking inside it.
    for (const auto& path : files)
    {
        const auto extension = extensionOf(path);
        if (juce::File(path).isDirectory() || isOneOf(extension, audioExtensions) ||
            isOneOf(extension, jsonExtensions) || extension == bankExtension || extension == dragOnlyExtension)
            return true;
    }
    return false;
}

void VynAudioProcessorEditor::fileDragEnter(const juce::StringArray& files, int, int)
{
    // The overlay speaks of audio samples, so a drag holding only presets, banks or folders is
    // accepted without showing it.
    for (const auto& path : files)
        if (isAudioPath(path))
        {
            dragHover = true;
            repaint();
            return;
        }
}

void VynAudioProcessorEditor::fileDragExit(const juce::StringArray&)
{
    if (!dragHover)
        return;
    dragHover = false;
    repaint();
}

void VynAudioProcessorEditor::showStatus(const juce::String& text, int ticks)
{
    // A new message replaces the current one and restarts the count. The text is kept after it
    // expires, since the tick counter decides whether it is drawn.
    statusText = text;
    statusTicks = ticks;
    repaint(statusArea(getLocalBounds()).expanded(2));
}

void VynAudioProcessorEditor::showFailure(const juce::String& text)
{
    showStatus(text, failureTicks);
}

void VynAudioProcessorEditor::afterPresetImport(bool imported, const juce::File& file)
{
    // The bar and the browser are refreshed after a failed import too. Only a successful one moves
    // the pages to the new program and checks that it was saved.
    presetBar.updateFromProcessor();
    if (presetBrowser != nullptr)
        presetBrowser->updateFilteredList();
    // A preset or bank that was read became the current program: the pages follow it.
    if (imported)
    {
        followProgramChange();
        reportUnsavedImport(file);
    }
    else
    {
        showStatus("Preset import failed: no preset could be read from " + file.getFileName(), failureTicks);
    }
}

void VynAudioProcessorEditor::reportUnsavedImport(const juce::File& file)
{
    // This asks about the most recent write, so it has to run straight after the import, before
    // anything else writes presets. The import itself succeeded, so the message says it was not
    // saved instead of calling it failed.
    if (!link.presets().lastWriteSucceeded())
        showStatus("Preset import not saved: the user preset files could not be written (" + file.getFileName() + ": " +
                       link.presets().lastWriteResult().getErrorMessage() + ")",
                   failureTicks);
}

void VynAudioProcessorEditor::filesDropped(const juce::StringArray& files, int, int)
{
    dragHover = false;
    repaint();
    // A drop from another application leaves the focus where it was; undo and the preset keys
    // are what the user reaches for next.
    focusKeeper.takeFocusIfWindowActive();

    // The first entry the editor knows what to do with is taken; the rest are left alone.
    for (const auto& path : files)
    {
        const juce::File file(path);
        const auto extension = extensionOf(path);
        if (isOneOf(extension, audioExtensions))
        {
            // Shown before the file is opened, so that a failure message replaces it and not the
            // other way round.
            showStatus("Analyzing audio sample: " + file.getFileName(), analysisStartTicks);
            if (!link.matchSampleFromFile(file))
                showStatus("Audio Clone Failed: " + file.getFileName() + " could not be opened", failureTicks);
            return;
        }
        // Tested before the preset extensions, so a folder named "Pads.json" is imported as a
        // folder and not read as a JSON file.
        if (file.isDirectory())
        {
            const int added = link.presets().importBankFromDirectory(file);
            presetBar.updateFromProcessor();
            if (presetBrowser != nullptr)
                presetBrowser->updateFilteredList();
            if (added <= 0)
                showStatus("Preset import failed: no preset found in " + file.getFileName(), failureTicks);
            else
                reportUnsavedImport(file);
            return;
        }
        if (isOneOf(extension, jsonExtensions))
        {
            // An object such as {"presets": [...]} takes the bank path. A top-level array, or an
            // object without that key, takes the single-preset path.
            const bool imported = isJsonBank(file) ? link.importBankFromFile(file) : link.importPresetFromFile(file);
            afterPresetImport(imported, file);
            return;
        }
        // A bank by extension needs no look at its contents. An .xml entry matches none of these
        // tests, so dropping "a.xml" with "b.wav" goes on to analyse "b.wav", and dropping "a.xml"
        // alone changes no sound or preset.
        if (extension == bankExtension)
        {
            afterPresetImport(link.importBankFromFile(file), file);
            return;
        }
    }
}

//==============================================================================
juce::String VynAudioProcessorEditor::getLearningBannerText() const
{
    auto& table = link.midiLearn();
    // An empty text stands for no learning in progress. The right-click in the message below leads
    // to the cancel entry that buildMidiLearnMenu offers on the control being learned.
    if (!table.isLearning.load())
        return {};
    return "[MIDI LEARN ACTIVE] Move a hardware knob/fader to assign \"" +
           parameterDisplayName(table.getPendingParamID()) + "\" (Right-click to cancel)";
}

void VynAudioProcessorEditor::followLearning()
{
    learningBanner.show(getLearningBannerText());
}

void VynAudioProcessorEditor::paintOverChildren(juce::Graphics& g)
{
    const auto bounds = getLocalBounds();
    // The drop overlay takes precedence over a status message. The message's countdown keeps
    // running underneath, so it may expire without being seen again.
    if (dragHover)
    {
        const auto r =
            juce::Rectangle<int>(bounds.getX() + 24, bounds.getY() + 24, juce::jmax(bounds.getWidth() - 48, 0),
                                 juce::jmax(bounds.getHeight() - 48, 0))
                .toFloat();
        g.setColour(juce::Colour(0xff090a0f).withAlpha(0.94f));
        g.fillRoundedRectangle(r, 14.0f);
        g.setColour(juce::Colour(amber));
        g.drawRoundedRectangle(r, 14.0f, 2.5f);

        auto inner = juce::Rectangle<int>(bounds.getX() + 44, bounds.getY() + 44, juce::jmax(bounds.getWidth() - 88, 0),
                                          juce::jmax(bounds.getHeight() - 88, 0));
        // Taking the upper half out leaves the lower half in inner. The headline sits at the
        // bottom of one and the details at the top of the other, so they meet in the middle: a 700
        // pixel high editor gives two halves of 306.
        const auto upper = inner.removeFromTop(inner.getHeight() / 2);
        g.setColour(juce::Colours::white);
        g.setFont(derurodLookAndFeel.getInterExtraBoldFont(24.0f));
        g.drawText("DROP YOUR AUDIO SAMPLE HERE", upper, juce::Justification::centredBottom, false);
        g.setColour(juce::Colour(amber));
        g.setFont(derurodLookAndFeel.getInterBoldFont(14.0f));
        g.drawText("F0 Pitch Analysis | Waveform Detection | VCF Filter & ADSR Envelope", inner,
                   juce::Justification::centredTop, false);
    }
    else if (statusTicks > 0 && statusText.isNotEmpty())
    {
        const auto s = statusArea(bounds).toFloat();
        g.setColour(juce::Colour(0xff10131a).withAlpha(0.96f));
        g.fillRoundedRectangle(s, 8.0f);
        g.setColour(juce::Colour(0xff10b981));
        g.drawRoundedRectangle(s, 8.0f, 1.5f);
        g.setColour(juce::Colour(0xff34d399));
        g.setFont(derurodLookAndFeel.getInterBoldFont(13.0f));
        g.drawText(statusText, s, juce::Justification::centred, false);
    }
}
