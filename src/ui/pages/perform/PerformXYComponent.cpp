/*
 * Runs a page of XY pads, each steering two chosen target parameters along with the pad's own X
 * and Y parameters. Mouse input becomes normalised puck positions written to all four inside a
 * host gesture; in the other direction a timer moves pucks that aren't being dragged to their
 * targets' values. Mappings come from the preset's class, a menu choice or restored text, and the
 * first two pass through setPadMapping, which updates processor, puck, captions and saved text
 * together. The pads array is the shared state, and configuration text is published to the
 * processor only once publishesConfig is set.
 */
#include "ui/pages/perform/PerformXYComponent.h"

#include "presets/PerformXYConfig.h"
#include "processor/EditorLink.h"
#include "ui/pages/perform/XYAutoMap.h"

#include <cmath>

namespace VynUI
{

namespace
{
// Used for an axis whose processor target is empty; they equal the processor's own first pairs.
const std::array<std::pair<const char*, const char*>, PerformXYComponent::numPads> defaultTargets = {{
    {"SYNTH_VCF_CUTOFF", "SYNTH_EG_DECAY"},
    {"SYNTH_CROSS_MOD", "SYNTH_FILTER_FM"},
    {"SYNTH_EG_SUSTAIN", "SYNTH_EG_RELEASE"},
    {"SYNTH_JUNO_CHORUS", "FLANGER_SPEED"},
}};

// A colour the button leaves unset is 0.
struct ButtonStyle
{
    juce::uint32 button, buttonOn, textOff, textOn;
};

void styleButton(juce::TextButton& b, const ButtonStyle& style, const juce::String& tooltip = {})
{
    b.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    if (tooltip.isNotEmpty())
        b.setTooltip(tooltip);
    const std::pair<int, juce::uint32> colours[] = {{juce::TextButton::buttonColourId, style.button},
                                                    {juce::TextButton::buttonOnColourId, style.buttonOn},
                                                    {juce::TextButton::textColourOffId, style.textOff},
                                                    {juce::TextButton::textColourOnId, style.textOn}};
    // A colour left at 0 is never set on the button, so JUCE looks it up in the look-and-feel
    // instead.
    for (const auto& [id, argb] : colours)
        if (argb != 0)
            b.setColour(id, juce::Colour(argb));
}

juce::uint32 withAlpha(juce::uint32 argb, float alpha)
{
    return juce::Colour(argb).withAlpha(alpha).getARGB();
}

// The bytes are UTF-8 for U+25BE, so they must go through fromUTF8; the plain String constructor
// expects ASCII.
const juce::String arrowSuffix = juce::String::fromUTF8(" \xe2\x96\xbe");
const juce::String adaptText = "ADAPT TO PATCH";
const juce::String adaptedText = juce::String::fromUTF8("\xe2\x9c\x93 ADAPTED");
constexpr juce::uint32 adaptTextColour = 0xfffbbf24, adaptButtonColour = 0xff1e2433;
constexpr juce::uint32 adaptedTextColour = 0xff34d399, adaptedButtonColour = 0xff064e3b;
} // namespace

PerformXYComponent::PerformXYComponent(EditorLink& editorLink, juce::AudioProcessorValueTreeState& apvts)
    : link(editorLink), parameters(apvts), autoMapButton(std::make_unique<juce::TextButton>("AUTO-MAP: ON")),
      adaptButton(std::make_unique<juce::TextButton>(adaptText))
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    // The table must be filled before a mapping is applied: setPadMapping calls resized, which
    // looks up the captions in it.
    populateAvailableParams();

    for (int k = 0; k < numPads; ++k)
    {
        auto& pad = pads[static_cast<size_t>(k)];
        pad.index = k;
        pad.name = "PAD " + juce::String(k + 1);
        // Each axis falls back on its own, so a pad can pair a target held by the processor with a
        // default one.
        const auto xTarget = link.perfPadTarget(k, true);
        const auto yTarget = link.perfPadTarget(k, false);
        pad.xParamID = xTarget.isNotEmpty() ? xTarget : juce::String(defaultTargets[size_t(k)].first);
        pad.yParamID = yTarget.isNotEmpty() ? yTarget : juce::String(defaultTargets[size_t(k)].second);

        pad.xButton = std::make_unique<juce::TextButton>();
        styleButton(*pad.xButton, {0xff161a22, 0xff222a38, 0xff38bdf8, 0xff7dd3fc});
        pad.xButton->onClick = [this, k] { showParamMenu(k, true); };
        addAndMakeVisible(*pad.xButton);

        pad.yButton = std::make_unique<juce::TextButton>();
        styleButton(*pad.yButton, {0xff161a22, 0xff222a38, 0xfffbbf24, 0xfffde047});
        pad.yButton->onClick = [this, k] { showParamMenu(k, false); };
        addAndMakeVisible(*pad.yButton);

        pad.centerButton = std::make_unique<juce::TextButton>(juce::String::fromUTF8("\xe2\x8c\x96"));
        styleButton(*pad.centerButton, {0xff1e2330, 0, 0xff94a3b8, 0}, "Center Puck (50%, 50%)");
        pad.centerButton->onClick = [this, k] { centrePad(k); };
        addAndMakeVisible(*pad.centerButton);

        pad.springButton = std::make_unique<juce::TextButton>("SPRING");
        styleButton(*pad.springButton, {0xff161922, withAlpha(0xfff59e0b, 0.25f), 0xff64748b, 0xfffbbf24},
                    "Spring to Center on Release");
        // The button flips its own state before onClick runs, so the handler reads the new state
        // from it.
        pad.springButton->setClickingTogglesState(true);
        pad.springButton->onClick = [this, k]
        {
            auto& slot = pads[static_cast<size_t>(k)];
            // The edit is noted while springToCenter and the published text still hold the old
            // value.
            link.noteEdit(EditedState::pads);
            slot.springToCenter = slot.springButton->getToggleState();
            publishConfig();
        };
        addAndMakeVisible(*pad.springButton);

        // The puck starts where its target stands. An ID with no parameter behind it leaves the
        // coordinate as it was.
        if (auto* px = find(pad.xParamID))
            pad.x = px->getValue();
        if (auto* py = find(pad.yParamID))
            pad.y = py->getValue();
    }

    autoMapButton->setClickingTogglesState(true);
    autoMapButton->setToggleState(true, juce::dontSendNotification);
    styleButton(*autoMapButton, {0xff161a24, withAlpha(0xff059669, 0.25f), 0xff64748b, 0xff34d399},
                "Automatically adapt 4 XY pads to current preset category & character");
    autoMapButton->onClick = [this] { setAutoAdaptEnabled(autoMapButton->getToggleState()); };
    addAndMakeVisible(*autoMapButton);

    styleButton(*adaptButton, {adaptButtonColour, 0, adaptTextColour, 0},
                "Re-assign all 4 XY pads to the optimal parameters for this specific patch");
    adaptButton->onClick = [this] { adaptButtonClicked(); };
    addAndMakeVisible(*adaptButton);

    // Unforced, so this does nothing when auto-mapping is off. When it runs, it replaces the
    // targets gathered in the loop above.
    if (const auto* preset = currentPreset())
        adaptMappingsToPreset(*preset, false);

    // An empty text is not handed back to the page by the editor: the processor takes the
    // mapping the page has just chosen. A text it holds is restored into the page next.
    publishesConfig = true;
    if (link.performXYConfig().isEmpty())
        publishConfig();
    link.performXYConfigRestored().addChangeListener(this);
}

void PerformXYComponent::visibilityChanged()
{
    // The pucks follow their targets only while someone can see them; a page that appears
    // catches up at once, so it never shows a stale position.
    if (isVisible())
    {
        // Called directly because the timer's first tick comes a full interval later.
        timerCallback();
        startTimerHz(timerHz);
    }
    else
    {
        stopTimer();
    }
}

PerformXYComponent::~PerformXYComponent()
{
    // The listener goes first, so no restore can reach the page while it is being torn down.
    link.performXYConfigRestored().removeChangeListener(this);
    // An open target menu would otherwise call back into a page that no longer exists.
    juce::PopupMenu::dismissAllActiveMenus();
    stopTimer();
    // A host must never be left with a gesture that was begun and never ended.
    for (auto& pad : pads)
        if (pad.isDragging)
        {
            // isDragging marks a pad whose gesture is open. mouseUp clears it after ending the
            // gesture, so a gesture is not ended twice.
            endPadGesture(pad.index);
            pad.isDragging = false;
        }
}

//==============================================================================
juce::RangedAudioParameter* PerformXYComponent::find(const juce::String& paramID) const
{
    // Callers must expect null, both for an empty ID and for one the parameter tree doesn't know.
    if (paramID.isEmpty())
        return nullptr;
    return parameters.getParameter(paramID);
}

// The order is fixed: own X, own Y, target X, target Y. Callers index into it, so a change here
// must be carried into updatePadValuesFromMouse, setPadMapping and timerCallback. Pad indices
// count from 0 but parameter names from 1, so pad 0 uses PERF_PAD1_X. An entry is null where no
// parameter is found.
std::array<juce::RangedAudioParameter*, 4> PerformXYComponent::padParameters(int pad) const
{
    const auto& slot = pads[static_cast<size_t>(pad)];
    const juce::String prefix = "PERF_PAD" + juce::String(pad + 1);
    return {find(prefix + "_X"), find(prefix + "_Y"), find(slot.xParamID), find(slot.yParamID)};
}

// Only the square itself counts, not the card around it. A result of -1 means no pad was hit.
int PerformXYComponent::padAt(juce::Point<float> position) const
{
    for (const auto& pad : pads)
        if (pad.padArea.contains(position))
            return pad.index;
    return -1;
}

const VynDSP::PresetData* PerformXYComponent::currentPreset() const
{
    // The result can be null, so each caller tests it before adapting.
    return link.presets().getPreset(link.getCurrentProgram());
}

//==============================================================================
void PerformXYComponent::resized()
{
    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());

    autoMapButton->setBounds(static_cast<int>(w - 265.0f), 10, 110, 26);
    adaptButton->setBounds(static_cast<int>(w - 145.0f), 10, 125, 26);

    // 36 is the two outer margins of 18 and 42 the three gaps of 14. At a width of 1000 a column
    // is 230.5, and the fourth card ends at 982, which leaves the right margin of 18.
    const float column = (w - 36.0f - 42.0f) / 4.0f;
    // 24 covers margins of 10 at both sides and 4 between the two buttons; a column of 230.5 gives
    // 103.25 each.
    const float halfButton = (column - 24.0f) / 2.0f;

    for (auto& pad : pads)
    {
        const float cardX = 18.0f + static_cast<float>(pad.index) * (column + 14.0f);
        pad.cardBounds = {cardX, 46.0f, column, h - 54.0f};
        const auto& card = pad.cardBounds;

        // Captions are refreshed here along with the layout, so code that changes a target ID has
        // to call resized afterwards.
        pad.xButton->setButtonText("X: " + getParamShortName(pad.xParamID) + arrowSuffix);
        pad.xButton->setBounds(static_cast<int>(cardX + 10.0f), 78, static_cast<int>(halfButton), 22);
        pad.yButton->setButtonText("Y: " + getParamShortName(pad.yParamID) + arrowSuffix);
        pad.yButton->setBounds(static_cast<int>(cardX + 14.0f + halfButton), 78, static_cast<int>(halfButton), 22);
        pad.centerButton->setBounds(static_cast<int>(card.getRight() - 32.0f), static_cast<int>(card.getY() + 6.0f), 24,
                                    20);
        pad.springButton->setBounds(static_cast<int>(card.getRight() - 94.0f), static_cast<int>(card.getY() + 6.0f), 58,
                                    20);

        // Room below the buttons and above the readout, or the card's width less its margins.
        const float side = std::min(card.getY() + card.getHeight() - 144.0f, card.getWidth() - 20.0f);
        // The square is centred across the card. At 1000 by 400 the height allows 248 and the
        // width 210.5, so the side is 210.5 and starts 10 inside the card. At 1000 by 300 the
        // height allows only 148, and the square starts 41.25 inside.
        pad.padArea = {cardX + (card.getWidth() - side) / 2.0f, 110.0f, side, side};
    }
}

//==============================================================================
void PerformXYComponent::beginPadGesture(int pad)
{
    if (!isPadIndex(pad))
        return;
    // Own and target parameters are opened together, since every move writes both pairs. Each call
    // needs a matching endPadGesture while the pad still has the same target IDs.
    for (auto* param : padParameters(pad))
        if (param != nullptr)
            param->beginChangeGesture();
}

void PerformXYComponent::endPadGesture(int pad)
{
    if (!isPadIndex(pad))
        return;
    for (auto* param : padParameters(pad))
        if (param != nullptr)
            param->endChangeGesture();
}

void PerformXYComponent::updatePadValuesFromMouse(int pad, juce::Point<float> position)
{
    if (!isPadIndex(pad))
        return;
    auto& slot = pads[static_cast<size_t>(pad)];
    const auto& area = slot.padArea;
    // A page that has not been laid out yet has an empty square. Written as a negated test, this
    // also turns away NaN sizes, for which every comparison is false.
    if (!(area.getWidth() > 0.0f && area.getHeight() > 0.0f))
        return;

    // The puck's centre lands under the pointer: positions are read on the puck's travel, and a
    // press in the margin around it pins the puck to that edge.
    const auto travel = puckTravelOf(slot);
    // With the travel starting at 20 and 200 wide, a pointer at 70 gives 0.25; one at 10 gives
    // -0.05, which is held at 0.
    slot.x = juce::jlimit(0.0f, 1.0f, (position.x - travel.getX()) / travel.getWidth());
    // Screen y grows downwards, so it is flipped: the top of the travel is 1 and the bottom 0.
    slot.y = juce::jlimit(0.0f, 1.0f, 1.0f - (position.y - travel.getY()) / travel.getHeight());

    const auto params = padParameters(pad);
    // Laid out in the order of padParameters, so the pad's own parameter and its target receive
    // the same normalised value on each axis.
    const float values[] = {slot.x, slot.y, slot.x, slot.y};
    for (size_t i = 0; i < params.size(); ++i)
        if (params[i] != nullptr)
            params[i]->setValueNotifyingHost(values[i]);
    repaint();
}

// Opens and closes a gesture of its own, so it must not run inside a drag of the same pad. A pad
// index of -1, as padAt gives for a miss, ends here without effect.
void PerformXYComponent::centrePad(int pad)
{
    if (!isPadIndex(pad))
        return;
    auto& slot = pads[static_cast<size_t>(pad)];
    beginPadGesture(pad);
    slot.x = slot.y = 0.5f;
    for (auto* param : padParameters(pad))
        if (param != nullptr)
            param->setValueNotifyingHost(0.5f);
    endPadGesture(pad);
    repaint();
}

void PerformXYComponent::mouseDown(const juce::MouseEvent& e)
{
    const int pad = padAt(e.position);
    if (pad < 0)
        return;
    // From here on the timer leaves this pad alone, so the target's value can't pull the puck away
    // from the pointer.
    pads[static_cast<size_t>(pad)].isDragging = true;
    beginPadGesture(pad);
    // The puck jumps to the pointer on the press itself, without waiting for a movement.
    updatePadValuesFromMouse(pad, e.position);
}

void PerformXYComponent::mouseDrag(const juce::MouseEvent& e)
{
    // The pad is found by its drag flag and not by position, so a drag that leaves the square
    // still steers it, pinned to the nearest edge.
    for (const auto& pad : pads)
        if (pad.isDragging)
        {
            updatePadValuesFromMouse(pad.index, e.position);
            return;
        }
}

void PerformXYComponent::mouseUp(const juce::MouseEvent&)
{
    for (auto& pad : pads)
    {
        if (!pad.isDragging)
            continue;
        // The jump back to the centre is written before the gesture ends, so the host receives it
        // as part of the same movement.
        if (pad.springToCenter)
        {
            pad.x = pad.y = 0.5f;
            for (auto* param : padParameters(pad.index))
                if (param != nullptr)
                    param->setValueNotifyingHost(0.5f);
            repaint();
        }
        endPadGesture(pad.index);
        pad.isDragging = false;
    }
}

void PerformXYComponent::mouseDoubleClick(const juce::MouseEvent& e)
{
    // JUCE calls this after the second release, when mouseUp has already closed the press's
    // gesture, so centrePad's gesture does not nest in it.
    centrePad(padAt(e.position));
}

//==============================================================================
void PerformXYComponent::setAutoAdaptEnabled(bool enabled)
{
    // Noted before the flag changes and the new text is published, so the edit is announced ahead
    // of its effect.
    link.noteEdit(EditedState::pads);
    autoAdaptEnabled = enabled;
    // The switch's own onClick leads here; setting its state without a notification keeps the call
    // from coming round again.
    autoMapButton->setToggleState(enabled, juce::dontSendNotification);
    autoMapButton->setButtonText(enabled ? "AUTO-MAP: ON" : "AUTO-MAP: OFF");
    publishConfig();
}

void PerformXYComponent::styleAdaptButton(bool adapted)
{
    adaptButton->setButtonText(adapted ? adaptedText : adaptText);
    adaptButton->setColour(juce::TextButton::textColourOffId,
                           juce::Colour(adapted ? adaptedTextColour : adaptTextColour));
    adaptButton->setColour(juce::TextButton::buttonColourId,
                           juce::Colour(adapted ? adaptedButtonColour : adaptButtonColour));
}

void PerformXYComponent::adaptButtonClicked()
{
    link.noteEdit(EditedState::pads);
    // Forced, so the button works with auto-mapping switched off as well.
    if (const auto* preset = currentPreset())
        adaptMappingsToPreset(*preset, true);

    // The label confirms the click even when there was no preset to adapt to.
    styleAdaptButton(true);
    // The delayed call can outlive the page. SafePointer turns null when the component is deleted,
    // and the label reset is then skipped.
    juce::Component::SafePointer<PerformXYComponent> page(this);
    juce::Timer::callAfterDelay(adaptedLabelMs,
                                [page]
                                {
                                    if (page != nullptr)
                                        page->styleAdaptButton(false);
                                });
}

void PerformXYComponent::adaptToCurrentPreset(bool force)
{
    if (const auto* preset = currentPreset())
        adaptMappingsToPreset(*preset, force);
}

void PerformXYComponent::adaptMappingsToPreset(const VynDSP::PresetData& preset, bool force)
{
    // force overrides the switch; without it, a preset leaves the mapping alone while auto-mapping
    // is off.
    if (!force && !autoAdaptEnabled)
        return;
    // Every pad is set, even when the class gives the pairs it already has: a run also brings
    // the pucks and pad parameters back to the targets' present values. Spring switches, the
    // auto-map switch and the target values themselves stay as they are.
    const auto& cls = classifyForXYPads(preset);
    // Each call publishes the configuration, so the texts sent in between mix new and old pairs;
    // the one sent after the last pad holds the whole mapping.
    for (int k = 0; k < numPads; ++k)
        setPadMapping(k, cls.pads[static_cast<size_t>(k)].xParamID, cls.pads[static_cast<size_t>(k)].yParamID);
}

//==============================================================================
juce::String PerformXYComponent::getSerializedState() const
{
    VynDSP::PerformXYConfig config;
    config.autoMap = autoAdaptEnabled;
    for (const auto& pad : pads)
        config.pads[static_cast<size_t>(pad.index)] = {pad.xParamID, pad.yParamID, pad.springToCenter};
    return config.toText();
}

void PerformXYComponent::restoreFromSerializedState(const juce::String& text)
{
    // A text that can't be parsed changes nothing on the page; its present mapping is then what
    // gets published below.
    if (const auto config = VynDSP::PerformXYConfig::parse(text))
    {
        // The older 12-token form carries no auto-map flag: the switch stays as it is.
        if (config->autoMap)
        {
            // Set directly and not through setAutoAdaptEnabled, which would note a restore as a
            // user edit and publish before the pads have been read.
            autoAdaptEnabled = *config->autoMap;
            autoMapButton->setToggleState(autoAdaptEnabled, juce::dontSendNotification);
            autoMapButton->setButtonText(autoAdaptEnabled ? "AUTO-MAP: ON" : "AUTO-MAP: OFF");
        }
        // The IDs are taken as they are, without a table lookup and without writing the pad
        // parameters: a restored page shows the targets where they stand.
        for (auto& pad : pads)
        {
            const auto& from = config->pads[static_cast<size_t>(pad.index)];
            pad.xParamID = from.xParamID;
            pad.yParamID = from.yParamID;
            pad.springToCenter = from.springToCenter;
            pad.springButton->setToggleState(pad.springToCenter, juce::dontSendNotification);
            // An ID unknown to the parameter tree is still kept as the mapping, and the puck stays
            // where it was on that axis.
            if (auto* px = find(pad.xParamID))
                pad.x = px->getValue();
            if (auto* py = find(pad.yParamID))
                pad.y = py->getValue();
        }
        // The button captions are built in resized, so the restored IDs would not show without
        // this call.
        resized();
        repaint();
    }

    // Read or not, the processor ends with the page's own text and pairs: a text the page could
    // not read must not stand in the saved state for the mapping the pads really have.
    publishConfig();
    // Runs after publishing, so the text read back comes from the page's current state and not
    // from the one that was handed in.
    link.parsePerfXYConfigToTargets(link.performXYConfig());
}

void PerformXYComponent::publishConfig()
{
    // While the flag is unset, mapping changes made during construction don't replace a text the
    // processor already holds, which the page has yet to read.
    if (publishesConfig)
        link.setPerformXYConfig(getSerializedState());
}

void PerformXYComponent::changeListenerCallback(juce::ChangeBroadcaster*)
{
    // A state restored while the page is open: the page takes the restored text.
    restoreFromSerializedState(link.performXYConfig());
}

//==============================================================================
void PerformXYComponent::setPadMapping(int pad, const juce::String& xID, const juce::String& yID)
{
    if (!isPadIndex(pad))
        return;
    auto& slot = pads[static_cast<size_t>(pad)];
    // Stored before padParameters is called below, because that resolves the targets through the
    // slot's IDs.
    slot.xParamID = xID;
    slot.yParamID = yID;
    link.setPerfPadTarget(pad, true, xID);
    link.setPerfPadTarget(pad, false, yID);

    // The puck moves to the new target's present value, not the other way round, so choosing a
    // target does not change its value. If a target is at 0.8, the puck goes to 0.8 on that axis.
    if (auto* px = find(xID))
        slot.x = px->getValue();
    if (auto* py = find(yID))
        slot.y = py->getValue();

    // Plain writes: a mapping change is not a performance gesture the host should record.
    const auto params = padParameters(pad);
    // Only the first two entries, the pad's own parameters, are written. The targets at 2 and 3
    // already hold these values.
    if (params[0] != nullptr)
        params[0]->setValue(slot.x);
    if (params[1] != nullptr)
        params[1]->setValue(slot.y);

    // The text is built from the slots, so it can only go out once both IDs are stored.
    publishConfig();
    resized();
    repaint();
}

void PerformXYComponent::timerCallback()
{
    bool changed = false;
    for (auto& pad : pads)
    {
        if (pad.isDragging)
            continue;
        const auto params = padParameters(pad.index);
        const auto follow = [](juce::RangedAudioParameter* target, juce::RangedAudioParameter* own, float present)
        {
            // The target leads. The pad's own parameter is followed only when the target doesn't
            // exist, and with neither the puck keeps its place.
            if (target != nullptr)
                return target->getValue();
            if (own != nullptr)
                return own->getValue();
            return present;
        };
        const float newX = follow(params[2], params[0], pad.x);
        const float newY = follow(params[3], params[1], pad.y);
        // The comparison is with the last accepted position, not the last reading, so a slow drift
        // adds up until it passes the threshold. Both axes are then taken over together, even if
        // only one has moved enough.
        if (std::abs(newX - pad.x) > followThreshold || std::abs(newY - pad.y) > followThreshold)
        {
            pad.x = newX;
            pad.y = newY;
            changed = true;
        }
    }
    // One repaint serves all pads, and an idle page requests none.
    if (changed)
        repaint();
}

//==============================================================================
void PerformXYComponent::populateAvailableParams()
{
    availableParams.clear();
    availableParams.reserve(xyTargetTable.size());
    // The table's order is kept, and buildParamMenu takes the order of its groups, items and item
    // numbers from it.
    for (const auto& row : xyTargetTable)
        availableParams.push_back({row.paramID, row.displayName, row.group});
}

juce::String PerformXYComponent::getParamShortName(const juce::String& paramID) const
{
    for (const auto& row : availableParams)
        if (row.paramID == paramID)
            return row.displayName;
    // An ID outside the table, which a restored text can bring in, is shown as it stands, so the
    // button is never blank for it.
    return paramID;
}

juce::String PerformXYComponent::getParamDisplayText(const juce::String& paramID, float normalisedValue) const
{
    if (auto* param = find(paramID))
        return param->getCurrentValueAsText();
    // Halves go to the even neighbour, the default rounding mode's choice.
    return juce::String(static_cast<int>(std::nearbyint(normalisedValue * 100.0f))) + "%";
}

XYTargetMenu PerformXYComponent::buildParamMenu(int pad, bool isX) const
{
    XYTargetMenu menu;
    if (!isPadIndex(pad))
        return menu;
    const auto& slot = pads[static_cast<size_t>(pad)];
    const juce::String& current = isX ? slot.xParamID : slot.yParamID;

    // Numbering starts at 1 because JUCE reports 0 when a menu is closed without a choice.
    int itemId = 1;
    for (const auto& row : availableParams)
    {
        // Groups appear in the order their first rows come in the table. Rows of one group need
        // not be adjacent, since each looks up its group by name.
        auto group = std::find_if(menu.groups.begin(), menu.groups.end(),
                                  [&](const XYTargetMenuGroup& g) { return g.name == row.group; });
        // Inserting can move the vector's storage, so the iterator is taken afresh from insert and
        // not reused.
        if (group == menu.groups.end())
            group = menu.groups.insert(menu.groups.end(), XYTargetMenuGroup {row.group, {}});
        group->items.push_back({itemId, row.displayName, row.paramID, row.paramID == current});
        menu.paramIDsByItem[itemId] = row.paramID;
        ++itemId;
    }
    return menu;
}

void PerformXYComponent::showParamMenu(int pad, bool isX)
{
    if (!isPadIndex(pad))
        return;
    // The item numbers only have meaning together with this map, so it travels with the callback
    // and the result is read against the menu that was shown.
    auto data = buildParamMenu(pad, isX);

    juce::PopupMenu root;
    root.setLookAndFeel(&getLookAndFeel());
    for (const auto& group : data.groups)
    {
        juce::PopupMenu sub;
        sub.setLookAndFeel(&getLookAndFeel());
        for (const auto& item : group.items)
            sub.addItem(item.id, item.text, true, item.ticked);
        root.addSubMenu(group.name, sub, true);
    }

    const auto& slot = pads[static_cast<size_t>(pad)];
    auto* anchor = isX ? slot.xButton.get() : slot.yButton.get();
    // The menu is asynchronous: this method returns while it is still open, and the page may be
    // gone when the answer comes.
    juce::Component::SafePointer<PerformXYComponent> page(this);
    root.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(anchor),
                       [page, pad, isX, ids = std::move(data.paramIDsByItem)](int result)
                       {
                           if (page != nullptr)
                               page->handleParamMenuResult(pad, isX, result, ids);
                       });
}

void PerformXYComponent::handleParamMenuResult(int pad, bool isX, int result,
                                               const std::map<int, juce::String>& paramIDsByItem)
{
    // A result of 0 means the menu was dismissed. It leaves before noteEdit, so closing the menu
    // records no edit.
    if (!isPadIndex(pad) || result <= 0)
        return;
    const auto chosen = paramIDsByItem.find(result);
    if (chosen == paramIDsByItem.end())
        return;
    const auto& slot = pads[static_cast<size_t>(pad)];
    // The pads' targets are kept with the step the choice makes, so undo takes the choice back.
    link.noteEdit(EditedState::pads);
    // setPadMapping takes both axes, so the one that wasn't chosen is passed back with its present
    // ID.
    if (isX)
        setPadMapping(pad, chosen->second, slot.yParamID);
    else
        setPadMapping(pad, slot.xParamID, chosen->second);
}

} // namespace VynUI
