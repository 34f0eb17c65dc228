/*
 * Shows and edits the step sequencer: a header of switches and a pattern bar, a grid of steps
 * worked with the mouse, and a row of knobs below. The settings live in the "SEQ_" parameters,
 * while the steps and the current pattern live in link.sequencer(). An edit goes to one of those
 * two places first, and the page then redraws from what it reads back. A 30 Hz timer, running
 * while the page is visible, compares both sources with what was last shown and refreshes just the
 * differences. Painting lays the live steps over a cached picture of everything that stays still.
 */
#include "ui/pages/sequencer/ShaperStepToolComponent.h"

#include "presets/PresetApply.h"
#include "ui/presets/WriteFailureText.h"

#include <algorithm>
#include <cmath>

namespace VynUI
{
namespace
{
// Ties one knob to its parameter and unit text. The suffix also picks the number format: the
// constructor gives a knob marked " Hz" whole numbers.
struct KnobRow
{
    const char* paramID;
    const char* suffix;
};

// The order is the order on screen: entry k drives knobs[k], which resized() puts in column k + 1
// under macroLabels()[k + 1]. Column 0 belongs to the rate selector, so moving an entry means
// moving its label too.
constexpr KnobRow knobRows[9] = {
    {"SEQ_SWING", "%"},        {"SEQ_SMOOTH", "%"},          {"SEQ_VOL_DEPTH", "%"},
    {"SEQ_FILTER_DEPTH", "%"}, {"SEQ_FILTER_CUTOFF", " Hz"}, {"SEQ_FILTER_RESO", "%"},
    {"SEQ_PAN_DEPTH", "%"},    {"SEQ_PITCH_DEPTH", " st"},   {"SEQ_MIX", "%"},
};

// The lengths that have a button. stepCount() also accepts values between them, and a length of
// 12, for example, leaves all four buttons unlit.
constexpr int lengthValues[4] = {8, 16, 24, 32};
// Declared order of the trigger buttons and the mode each sets.
constexpr int triggerModes[3] = {VynDSP::SYNC, VynDSP::RETRIG, VynDSP::FREE};

// Submenu titles for the pattern menu. Patterns carry no category here: buildPatternMenuModel()
// assigns them by position in the list, ten to a title, with the remainder under the last.
const char* const categoryTitles[5] = {"Sidechain & Ducking", "Trance & Rhythmic Gates", "Filter Sweeps & Acid",
                                       "Pitch & Arp Sequences", "Complex & Polyrhythms"};

const juce::String heart = juce::String::fromUTF8("\xe2\x99\xa5");
const juce::String emptyHeart = juce::String::fromUTF8("\xe2\x99\xa1");
} // namespace

// One label for each of the ten columns under the grid, the rate selector's first and then the
// knobs' in the order of knobRows.
const juce::StringArray& ShaperStepToolComponent::macroLabels()
{
    static const juce::StringArray labels {"RATE",   "SWING",     "SMOOTH",    "VOL DEPTH",   "FILTER DEPTH",
                                           "CUTOFF", "RESONANCE", "PAN DEPTH", "PITCH DEPTH", "DRY / WET"};
    return labels;
}

// Builds each control before attaching it to its parameter, and attaches only where the tree has
// that parameter, so a missing one leaves its control on the page but unconnected. The final sync
// replaces the provisional button states set on the way.
ShaperStepToolComponent::ShaperStepToolComponent(EditorLink& editorLink, juce::AudioProcessorValueTreeState& tree,
                                                 DerurodLookAndFeel& laf)
    : link(editorLink), parameters(tree), lookAndFeel(laf),
      powerButton("SEQ", "Master Sequencer Power (Click to enable/bypass sequencer)"),
      lockButton("Lock Sequencer: Preserves active state and pattern across presets")
{
    powerButton.setLookAndFeel(&lookAndFeel);
    addAndMakeVisible(powerButton);
    if (parameters.getParameter("SEQ_ON") != nullptr)
        powerAttachment =
            std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(parameters, "SEQ_ON", powerButton);

    addAndMakeVisible(lockButton);
    // Shown without a notification and before onToggle is set, so opening the page with a locked
    // sequencer does not run setLocked(), which would switch SEQ_ON on.
    lockButton.setToggleState(link.seqLocked(), juce::dontSendNotification);
    lockButton.onToggle = [this](bool locked) { setLocked(locked); };

    for (size_t k = 0; k < lengthButtons.size(); ++k)
    {
        auto& b = lengthButtons[k];
        b.setButtonText(juce::String(lengthValues[k]));
        // Group 101 holds the lengths and group 102 the trigger modes. JUCE applies a radio group
        // among the children of one parent, so the two sets need different numbers to stay
        // independent.
        setupToggle(b, 101, juce::Colour(0xfff59e0b).withAlpha(0.25f), juce::Colour(0xfffbbf24));
        const int v = lengthValues[k];
        b.onClick = [this, v] { setLength(v); };
    }
    // Entry 1 is 16, the same value stepCount() falls back to when the parameter is missing.
    lengthButtons[1].setToggleState(true, juce::dontSendNotification);

    const char* triggerTexts[3] = {"SYNC", "RETRIG", "FREE"};
    for (size_t k = 0; k < triggerButtons.size(); ++k)
    {
        auto& b = triggerButtons[k];
        b.setButtonText(triggerTexts[k]);
        setupToggle(b, 102, juce::Colour(0xff38bdf8).withAlpha(0.25f), juce::Colour(0xff38bdf8));
        const int m = triggerModes[k];
        b.onClick = [this, m] { setTriggerMode(m); };
    }
    triggerButtons[1].setToggleState(true, juce::dontSendNotification);

    patternBar.onMenu = [this] { showPatternMenu(); };
    patternBar.onPrevious = [this] { previousPattern(); };
    patternBar.onNext = [this] { nextPattern(); };
    patternBar.onFavoriteToggled = [this] { toggleCurrentFavorite(); };
    addAndMakeVisible(patternBar);

    for (auto* b : {&invertButton, &reverseButton, &clearButton})
    {
        b->setColour(juce::TextButton::buttonColourId, juce::Colour(0xff1c212c));
        b->setColour(juce::TextButton::textColourOffId, juce::Colour(0xffcbd5e1));
        addAndMakeVisible(*b);
    }
    invertButton.onClick = [this] { invertSteps(); };
    reverseButton.onClick = [this] { reverseSteps(); };
    clearButton.onClick = [this] { clearSteps(); };

    // Item IDs start at 1 because a ComboBox uses 0 for "nothing selected". The items are added
    // before the attachment is made, so that it has an entry to select for the current value.
    for (int i = 0; i < VynDSP::numSequencerRates; ++i)
        rateSelector.addItem(VynDSP::sequencerRateNames[i], i + 1);
    rateSelector.setColour(juce::ComboBox::backgroundColourId, juce::Colour(0xff14171f));
    rateSelector.setColour(juce::ComboBox::outlineColourId, juce::Colour(0xff2d3340));
    rateSelector.setColour(juce::ComboBox::textColourId, juce::Colour(0xfff1f5f9));
    addAndMakeVisible(rateSelector);
    if (parameters.getParameter("SEQ_RATE") != nullptr)
        rateAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment>(
            parameters, "SEQ_RATE", rateSelector);

    for (size_t k = 0; k < knobs.size(); ++k)
    {
        auto& s = knobs[k];
        s.setSliderStyle(juce::Slider::RotaryVerticalDrag);
        s.setTextBoxStyle(juce::Slider::TextBoxBelow, false, 56, 16);
        s.setTextBoxIsEditable(true);
        s.setColour(juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
        s.setColour(juce::Slider::textBoxTextColourId, juce::Colour(0xffcbd5e1));
        s.setColour(juce::Slider::rotarySliderFillColourId, juce::Colour(0xfff59e0b));
        s.setColour(juce::Slider::rotarySliderOutlineColourId, juce::Colour(0xff222732));
        s.setTextValueSuffix(knobRows[k].suffix);
        addAndMakeVisible(s);
        s.getProperties().set("paramID", knobRows[k].paramID);
    }
    for (size_t k = 0; k < knobs.size(); ++k)
        if (parameters.getParameter(knobRows[k].paramID) != nullptr)
            knobAttachments[k] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(
                parameters, knobRows[k].paramID, knobs[k]);
    // Whole hertz: a decimal would push "19500.0 Hz" past the box.
    for (size_t k = 0; k < knobs.size(); ++k)
        if (juce::String(knobRows[k].suffix) == " Hz")
        {
            // Set after the attachments are made, since a SliderAttachment installs its own text
            // function on the slider and would replace this one. The box already holds text made
            // by the attachment, hence the updateText() that follows.
            knobs[k].textFromValueFunction = [](double hz) { return juce::String(juce::roundToInt(hz)); };
            knobs[k].updateText();
        }

    syncControlsFromEngine();
    // A JUCE component starts out hidden, so the timer is normally started by visibilityChanged();
    // this covers a page that is already visible by now.
    if (isVisible())
        startTimerHz(30);
}

// Menus go first because they use lookAndFeel, then the timer, so nothing polls a page being taken
// down. The attachments refer to the controls and are released by hand, which makes the teardown
// independent of the order the members are declared in. The power button lets go of the
// look-and-feel, which this page does not own.
ShaperStepToolComponent::~ShaperStepToolComponent()
{
    juce::PopupMenu::dismissAllActiveMenus();
    stopTimer();
    for (auto it = knobAttachments.rbegin(); it != knobAttachments.rend(); ++it)
        it->reset();
    rateAttachment.reset();
    powerAttachment.reset();
    powerButton.setLookAndFeel(nullptr);
}

// Gives a header button its radio behaviour and colours. A click lights the button and puts out
// the others in its group by itself, so the click handlers only have to write the parameter.
void ShaperStepToolComponent::setupToggle(juce::TextButton& b, int group, juce::Colour on, juce::Colour textOn)
{
    b.setRadioGroupId(group, juce::dontSendNotification);
    b.setClickingTogglesState(true);
    b.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff14171f));
    b.setColour(juce::TextButton::buttonOnColourId, on);
    b.setColour(juce::TextButton::textColourOffId, juce::Colour(0xff64748b));
    b.setColour(juce::TextButton::textColourOnId, textOn);
    addAndMakeVisible(b);
}

// Written as a user's own turn of the control: the host, the attachments, the audio thread and
// the saved state all hear of it.
void ShaperStepToolComponent::setParameterNotifying(const char* id, float value)
{
    // The value is in the parameter's own units, such as 16 for sixteen steps, and is converted
    // here to the 0 to 1 range that hosts use. An ID the tree does not have is ignored.
    if (auto* p = parameters.getParameter(id))
    {
        // The begin and end calls must stay paired around the change: they tell the host where a
        // user's gesture starts and stops when it records automation.
        p->beginChangeGesture();
        p->setValueNotifyingHost(p->convertTo0to1(value));
        p->endChangeGesture();
    }
}

// The reverse of setParameterNotifying(): takes the normalised value back to the parameter's own
// units. It rounds because the trip through a 0 to 1 float can land just beside the integer, and a
// plain cast would turn 15.9999 into 15.
int ShaperStepToolComponent::choiceSetting(const char* id, int fallback) const
{
    if (const auto* p = parameters.getParameter(id))
        return juce::roundToInt(p->convertFrom0to1(p->getValue()));
    return fallback;
}

// The one source of the grid's length for drawing, hit testing and reversing. The lower limit of 2
// also keeps the divisions by length away from zero.
int ShaperStepToolComponent::stepCount() const
{
    return juce::jlimit(2, SequencerLink::maxSteps, choiceSetting("SEQ_LENGTH", 16));
}

int ShaperStepToolComponent::triggerSetting() const
{
    return juce::jlimit(0, 2, choiceSetting("SEQ_TRIG", VynDSP::RETRIG));
}

// Refreshes without comparing, unlike timerCallback(), and so suits the moments when the pattern
// and several settings may have changed together.
void ShaperStepToolComponent::syncControlsFromEngine()
{
    // The settings are the "SEQ_" parameters, which the knobs show through their attachments and
    // the audio thread copies into the engine: this only brings the header and the pattern bar
    // in line with them, and writes nothing.
    lockButton.setToggleState(link.seqLocked(), juce::dontSendNotification);
    refreshHeaderButtons(stepCount(), triggerSetting());
    refreshPatternBar(link.sequencer().pattern());
    repaintPage();
}

// Sets the lights without notifications, so that showing a value never writes it back to the
// parameter. The values are remembered even when no button matches them, otherwise the timer would
// refresh the header on every tick.
void ShaperStepToolComponent::refreshHeaderButtons(int steps, int mode)
{
    for (size_t k = 0; k < lengthButtons.size(); ++k)
        lengthButtons[k].setToggleState(steps == lengthValues[k], juce::dontSendNotification);
    for (size_t k = 0; k < triggerButtons.size(); ++k)
        triggerButtons[k].setToggleState(mode == triggerModes[k], juce::dontSendNotification);
    shownSteps = steps;
    shownTrigger = mode;
}

// An index outside the pattern list is a normal case and shows as "Custom Pattern". The bar is
// repainted only when its name or heart differs, and the index is remembered either way so the
// timer does not come back for it.
void ShaperStepToolComponent::refreshPatternBar(int index)
{
    const auto& seq = link.sequencer();
    const auto& patterns = seq.patterns();
    const bool valid = index >= 0 && index < static_cast<int>(patterns.size());
    const juce::String name =
        valid ? juce::String::fromUTF8(patterns[static_cast<size_t>(index)].name) : juce::String("Custom Pattern");
    if (name != patternBar.presetName)
    {
        patternBar.presetName = name;
        patternBar.repaint();
    }
    const bool favourite = seq.isFavourite(index);
    if (favourite != patternBar.currentIsFavorite)
    {
        patternBar.currentIsFavorite = favourite;
        patternBar.repaint();
    }
    shownPattern = index;
}

// ----------------------------------------------------------------------------------------------
// Header actions

void ShaperStepToolComponent::setLength(int steps)
{
    setParameterNotifying("SEQ_LENGTH", static_cast<float>(juce::jlimit(2, SequencerLink::maxSteps, steps)));
    // Read back from the parameter rather than taken from the argument, so that it equals what
    // timerCallback() will read next and the header is not refreshed a second time.
    shownSteps = stepCount();
    repaintPage();
}

void ShaperStepToolComponent::setTriggerMode(int mode)
{
    setParameterNotifying("SEQ_TRIG", static_cast<float>(juce::jlimit(0, 2, mode)));
    shownTrigger = triggerSetting();
    repaintPage();
}

// Locking also switches the sequencer on. Unlocking leaves SEQ_ON as it stands.
void ShaperStepToolComponent::setLocked(bool locked)
{
    link.setSeqLocked(locked);
    if (locked)
        setParameterNotifying("SEQ_ON", 1.0f);
}

// The step edits on this page share one order: noteEdit() first, then the change to the sequencer,
// then the repaint.
void ShaperStepToolComponent::invertSteps()
{
    link.noteEdit(EditedState::sequencer);
    link.sequencer().invert();
    repaintPage();
}

void ShaperStepToolComponent::reverseSteps()
{
    link.noteEdit(EditedState::sequencer);
    // Passes the current length, which invert() and clear() do not take, because the mirror point
    // depends on it: in a row of 8, the first step trades places with the eighth.
    link.sequencer().reverse(stepCount());
    repaintPage();
}

void ShaperStepToolComponent::clearSteps()
{
    link.noteEdit(EditedState::sequencer);
    link.sequencer().clear();
    repaintPage();
}

// ----------------------------------------------------------------------------------------------
// Pattern browsing

void ShaperStepToolComponent::loadPattern(int index)
{
    auto& seq = link.sequencer();
    link.noteEdit(EditedState::sequencer);
    // A refused index ends here, before it is used to subscript patterns() and before any
    // parameter is touched. The header and the pattern bar are left to the callers, which each run
    // syncControlsFromEngine() afterwards.
    if (!seq.loadPattern(index))
        return;
    // The pattern's settings go through the parameters, as a preset's do, so the knobs, the
    // sound and the saved state take them at once.
    VynDSP::PresetApply::applyPatternSettings(seq.patterns()[static_cast<size_t>(index)], parameters);
}

void ShaperStepToolComponent::previousPattern()
{
    const int n = static_cast<int>(link.sequencer().patterns().size());
    if (n > 0)
    {
        // Adding n before taking one away keeps the step back from the first pattern positive:
        // with 50 patterns, (0 + 50 - 1) % 50 gives 49, the last one.
        const int idx = (link.sequencer().pattern() + n - 1) % n;
        // The remainder of a negative number is negative or zero in C++, so this stops a negative
        // index from being loaded.
        if (idx >= 0)
            loadPattern(idx);
    }
    syncControlsFromEngine();
}

void ShaperStepToolComponent::nextPattern()
{
    const int n = static_cast<int>(link.sequencer().patterns().size());
    if (n > 0)
    {
        // Goes round at the end of the list: with 50 patterns, (49 + 1) % 50 is 0.
        const int idx = (link.sequencer().pattern() + 1) % n;
        if (idx >= 0)
            loadPattern(idx);
    }
    syncControlsFromEngine();
}

void ShaperStepToolComponent::toggleCurrentFavorite()
{
    auto& seq = link.sequencer();
    const int index = seq.pattern();
    const auto written = seq.toggleFavourite(index);
    if (written.failed() && onFailure)
        onFailure(couldNotWriteText("FAVORITE PATTERN", juce::String(seq.patterns()[static_cast<size_t>(index)].name),
                                    written));
    // Asked of the sequencer again instead of assumed from the click, so the heart shows the state
    // it really holds even after a failed write.
    const bool favourite = seq.isFavourite(index);
    if (favourite != patternBar.currentIsFavorite)
    {
        patternBar.currentIsFavorite = favourite;
        patternBar.repaint();
    }
}

// Returns six sections, the favourites and then the five categories. An item's ID is its pattern
// index plus one, because a popup menu reports 0 when it is dismissed. A favourite appears in two
// sections under the same ID, so either entry loads the same pattern.
std::vector<PatternMenuSection> ShaperStepToolComponent::buildPatternMenuModel() const
{
    const auto& seq = link.sequencer();
    const auto& patterns = seq.patterns();
    const int n = static_cast<int>(patterns.size());
    const int current = seq.pattern();

    std::vector<PatternMenuSection> sections(6);
    auto& favourites = sections[0];
    for (int i = 0; i < n; ++i)
        if (seq.isFavourite(i))
            favourites.items.push_back({i + 1,
                                        juce::String::fromUTF8(patterns[static_cast<size_t>(i)].name) + "  " + heart,
                                        true, i == current});
    // The count is taken before the placeholder goes in, so an empty list reads 0. The placeholder
    // is disabled, and its ID of -1 would be turned away by handlePatternMenuResult() anyway.
    favourites.title = heart + " FAVORITES (" + juce::String(static_cast<int>(favourites.items.size())) + ")";
    if (favourites.items.empty())
        favourites.items.push_back({-1, "(No favorites yet - click " + emptyHeart + " to favorite)", false, false});

    for (int c = 0; c < 5; ++c)
        sections[static_cast<size_t>(c + 1)].title = categoryTitles[c];
    for (int i = 0; i < n; ++i)
    {
        auto text = juce::String::fromUTF8(patterns[static_cast<size_t>(i)].name);
        if (seq.isFavourite(i))
            text << "  " << heart;
        // Ten patterns to a category, with the excess in the last and one added to skip the
        // favourites: index 27 gives 2 + 1, section 3, while index 63 is capped at 4 and lands in
        // section 5. Inserting a pattern early in the list therefore shifts later ones between
        // categories.
        sections[static_cast<size_t>(juce::jmin(i / 10, 4) + 1)].items.push_back({i + 1, text, true, i == current});
    }
    return sections;
}

void ShaperStepToolComponent::showPatternMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel(&lookAndFeel);
    const auto sections = buildPatternMenuModel();
    for (size_t s = 0; s < sections.size(); ++s)
    {
        juce::PopupMenu sub;
        sub.setLookAndFeel(&lookAndFeel);
        for (const auto& item : sections[s].items)
            sub.addItem(item.id, item.text, item.enabled, item.ticked);
        menu.addSubMenu(sections[s].title, sub, true);
        if (s == 0)
            menu.addSeparator();
    }
    // The menu is asynchronous and may outlive the page. The safe pointer turns null when the page
    // is deleted, so a late answer is dropped.
    juce::Component::SafePointer<ShaperStepToolComponent> self(this);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&patternBar),
                       [self](int result)
                       {
                           if (self != nullptr)
                               self->handlePatternMenuResult(result);
                       });
}

// Takes the chosen ID, where 1 means pattern 0. Zero and negative results do nothing, and an ID
// past the end loads nothing but still brings the page in line.
void ShaperStepToolComponent::handlePatternMenuResult(int result)
{
    if (result <= 0)
        return;
    if (result <= static_cast<int>(link.sequencer().patterns().size()))
        loadPattern(result - 1);
    syncControlsFromEngine();
}

// ----------------------------------------------------------------------------------------------
// Grid editing

void ShaperStepToolComponent::handleGridInteraction(const juce::MouseEvent& event)
{
    auto& seq = link.sequencer();
    const auto pos = event.position;
    const float gx = gridBounds.getX(), gy = gridBounds.getY();
    const float gw = gridBounds.getWidth(), gh = gridBounds.getHeight();
    // Each event is tested by itself, so a drag that leaves the grid stops editing and picks up
    // again when it returns. Testing before noteEdit() also means a press elsewhere on the page
    // records no edit.
    if (!(pos.x >= gx && pos.x < gx + gw && pos.y >= gy && pos.y < gy + gh))
        return;

    const int length = stepCount();
    // The bars leave 22 pixels above for the step numbers and 32 below for the shape and gate
    // rows. With the grid at y 46 and 250 high, they run from 68 to 264. The painting code repeats
    // these margins, and the two must agree or clicks will miss what is drawn.
    const float top = gy + 22.0f;
    const float bottom = gy + gh - 32.0f;
    // The columns sit 4 pixels inside the grid at either side, and the limit gives those margins
    // to the end columns. In a grid 1000 wide with 16 steps, a column is 992 / 16 = 62 pixels, so
    // a point 150 pixels into the columns falls in column 2.
    const int col = juce::jlimit(0, length - 1, static_cast<int>((pos.x - (gx + 4.0f)) / ((gw - 8.0f) / length)));
    // A whole drag over the grid is one undo step: its moves merge into one record.
    link.noteEdit(EditedState::sequencer);

    const auto& mods = event.mods;
    if (mods.isLeftButtonDown())
    {
        if (pos.y >= bottom + 2.0f && pos.y <= bottom + 16.0f)
        {
            if (event.mouseWasClicked())
            {
                // Cycles through the values 0 to 4, going from 4 back to 0.
                seq.setShape(col, (seq.shape(col) + 1) % 5);
                repaintChangedSteps();
            }
            // Returns even when nothing was changed: a drag along this row would otherwise reach
            // the level code below and, lying under the bars, set every column it crossed to 0.
            return;
        }
        if (pos.y > bottom + 16.0f)
        {
            if (event.mouseWasClicked())
            {
                seq.setGate(col, !seq.gate(col));
                repaintChangedSteps();
            }
            return;
        }
    }

    // The right button wipes a column to 0 wherever it is in the grid, the shape and gate rows
    // included. Otherwise the height sets the level: with bars from 68 to 264, y 117 gives t = 49
    // / 196 = 0.25 and a level of 0.75. Points above the bars count as 1 and points just below as
    // 0.
    float level = 0.0f;
    if (!mods.isRightButtonDown())
    {
        const float t = (pos.y - top) / (bottom - top);
        level = t < 0.0f ? 1.0f : 1.0f - juce::jmin(t, 1.0f);
        level = juce::jlimit(0.0f, 1.0f, level);
    }
    seq.setLevel(col, level);
    repaintChangedSteps();
}

void ShaperStepToolComponent::mouseDown(const juce::MouseEvent& event)
{
    handleGridInteraction(event);
}

void ShaperStepToolComponent::mouseDrag(const juce::MouseEvent& event)
{
    handleGridInteraction(event);
}

// ----------------------------------------------------------------------------------------------
// Lifecycle

void ShaperStepToolComponent::visibilityChanged()
{
    if (isVisible())
    {
        // The timer does not watch the lock, so a change made while the page was hidden is picked
        // up here.
        lockButton.setToggleState(link.seqLocked(), juce::dontSendNotification);
        startTimerHz(30);
    }
    else
    {
        juce::PopupMenu::dismissAllActiveMenus();
        stopTimer();
    }
}

// Polls the parameters and the sequencer and compares them with what was last shown, so a tick on
// which nothing moved asks for no repaint.
void ShaperStepToolComponent::timerCallback()
{
    // The length and trigger mode can change without the page (a preset, undo, the host, a MIDI
    // mapping), so the header follows the parameters; the pattern bar follows the steps' pattern.
    const int steps = stepCount();
    const int mode = triggerSetting();
    const int pattern = link.sequencer().pattern();
    if (steps != shownSteps || mode != shownTrigger)
        refreshHeaderButtons(steps, mode);
    if (pattern != shownPattern)
        refreshPatternBar(pattern);
    // The playhead, and steps a preset or the audio thread changed; nothing at all while the
    // sequencer stands still, where a whole page thirty times a second kept a core busy.
    repaintChangedSteps();
}

// Gathers what paintGrid() draws for each step, for comparison with the last look. Anything new
// that paintGrid() takes from the sequencer belongs here too, or a change in it will not bring on
// a repaint.
ShaperStepToolComponent::GridLook ShaperStepToolComponent::currentGridLook() const
{
    const auto& seq = link.sequencer();
    GridLook look;
    look.length = stepCount();
    // With the sequencer stopped, -1 matches no step. Stopping thus changes the look of the column
    // that was lit, and that column is redrawn without its highlight.
    const int playing = seq.running() ? seq.playingStep() : -1;
    for (int i = 0; i < look.length; ++i)
        look.steps[static_cast<size_t>(i)] = {seq.level(i), seq.shape(i), seq.gate(i), i == playing};
    return look;
}

// The strip that must be redrawn for one step. A bar starts 1.5 pixels in and is at least 2 wide,
// so in a column only 3 wide it ends at 3.5, past the edge; the max() allows for that. Two pixels
// more on each side cover line widths and smoothing. paintGrid() uses the same area to skip
// columns, so whatever a step draws has to fit inside it.
juce::Rectangle<int> ShaperStepToolComponent::columnArea(int step, int length) const
{
    const float stepW = (gridBounds.getWidth() - 8.0f) / static_cast<float>(length);
    const float x = gridBounds.getX() + 4.0f + static_cast<float>(step) * stepW;
    const float right = x + std::max(stepW, 1.5f + std::max(stepW - 3.0f, 2.0f));
    return juce::Rectangle<float>(x - 2.0f, gridBounds.getY(), right - x + 4.0f, gridBounds.getHeight())
        .getSmallestIntegerContainer();
}

// A new length moves every column, so the whole grid is redrawn. At the same length only the
// differing columns are: a playhead moving on by one step costs two, the one it left and the one
// it entered.
void ShaperStepToolComponent::repaintChangedSteps()
{
    const auto look = currentGridLook();
    if (look.length != shownGrid.length)
        repaint(gridBounds.getSmallestIntegerContainer());
    else
        for (int i = 0; i < look.length; ++i)
            if (!(look.steps[static_cast<size_t>(i)] == shownGrid.steps[static_cast<size_t>(i)]))
                repaint(columnArea(i, look.length));
    shownGrid = look;
}

// Takes the new look before asking for the repaint, so the next timer tick finds no difference and
// does not repaint the same steps again.
void ShaperStepToolComponent::repaintPage()
{
    shownGrid = currentGridLook();
    repaint();
}

void ShaperStepToolComponent::resized()
{
    const int w = getWidth();
    powerButton.setBounds(16, 9, 88, 25);
    lockButton.setBounds(108, 9, 25, 25);
    for (int k = 0; k < 4; ++k)
        lengthButtons[static_cast<size_t>(k)].setBounds(196 + 38 * k, 10, 34, 24);
    // The buttons stand on screen as RETRIG, SYNC, FREE, which is not their order in the array.
    triggerButtons[1].setBounds(424, 10, 62, 24);
    triggerButtons[0].setBounds(490, 10, 52, 24);
    triggerButtons[2].setBounds(546, 10, 50, 24);
    patternBar.setBounds(616, 10, 245, 24);
    invertButton.setBounds(871, 10, 60, 24);
    reverseButton.setBounds(935, 10, 70, 24);
    clearButton.setBounds(1009, 10, 56, 24);

    gridBounds = {16.0f, 46.0f, static_cast<float>(w - 32), 250.0f};
    // Drops the cached picture, which was drawn for the old layout; the next paint() builds a new
    // one.
    backdrop = {};
    // Ten equal columns, computed the same way in paintBackdrop() so that labels and controls line
    // up. At a width of 1032 a column is 100 wide, and the first knob starts at 16 + 100 + 50 - 34
    // = 132, half its 68 pixels left of the column's centre at 166.
    const float c = static_cast<float>(w - 32) / 10.0f;
    rateSelector.setBounds(20, 338, static_cast<int>(c - 8.0f), 26);
    const int knobY = static_cast<int>(gridBounds.getBottom() + 10.0f + 20.0f);
    for (int k = 1; k <= 9; ++k)
        knobs[static_cast<size_t>(k - 1)].setBounds(
            static_cast<int>(std::round(16.0f + static_cast<float>(k) * c + c / 2.0f - 34.0f)), knobY, 68, 92);
}

// ----------------------------------------------------------------------------------------------
// Drawing

void ShaperStepToolComponent::paint(juce::Graphics& g)
{
    // Everything but the steps changes only with the size, and its large gradient fills cost
    // most of a frame, so it is drawn once into an image at the screen's pixel scale.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int w = juce::roundToInt(static_cast<float>(getWidth()) * scale);
    const int h = juce::roundToInt(static_cast<float>(getHeight()) * scale);
    if (w <= 0 || h <= 0)
        return;
    // The scale is compared as well as the size, because two slightly different scales can round
    // to the same number of pixels.
    if (backdrop.isNull() || backdrop.getWidth() != w || backdrop.getHeight() != h || backdropScale != scale)
    {
        backdrop = juce::Image(juce::Image::ARGB, w, h, true);
        backdropScale = scale;
        juce::Graphics bg(backdrop);
        bg.addTransform(juce::AffineTransform::scale(scale));
        paintBackdrop(bg);
    }
    // The backdrop is already in device pixels, 1548 across for a page 1032 wide at a scale of
    // 1.5. Shrinking it by the scale cancels the context's own, so its pixels land one to one on
    // the screen's.
    g.drawImageTransformed(backdrop, juce::AffineTransform::scale(1.0f / scale));

    if (gridBounds.getWidth() > 0.0f && gridBounds.getHeight() > 0.0f)
        paintGrid(g);
}

void ShaperStepToolComponent::paintBackdrop(juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff0d1017), 0.0f, bounds.getY(), juce::Colour(0xff06080b),
                                           0.0f, bounds.getBottom(), false));
    g.fillRoundedRectangle(bounds, 8.0f);
    g.setColour(juce::Colour(0xff222732));
    g.drawRoundedRectangle(bounds.getX() + 0.5f, bounds.getY() + 0.5f, juce::jmax(bounds.getWidth() - 1.0f, 0.0f),
                           juce::jmax(bounds.getHeight() - 1.0f, 0.0f), 8.0f, 1.2f);

    g.setColour(juce::Colour(0xff1e2430));
    // The dividers and captions fill gaps between buttons that resized() puts at fixed places: the
    // lock ends at 133, the last length button at 344 and the last trigger button at 596. Moving
    // those buttons means moving these as well.
    g.drawLine(140.0f, 10.0f, 140.0f, 34.0f, 1.0f);
    g.setFont(juce::Font(9.0f, juce::Font::bold));
    g.setColour(juce::Colour(0xff64748b));
    g.drawText("STEPS:", 148, 9, 45, 25, juce::Justification::centredLeft);
    g.drawLine(354.0f, 10.0f, 354.0f, 34.0f, 1.0f);
    g.drawText("TRIGGER:", 364, 9, 56, 25, juce::Justification::centredLeft);
    g.drawLine(606.0f, 10.0f, 606.0f, 34.0f, 1.0f);

    if (gridBounds.getWidth() > 0.0f && gridBounds.getHeight() > 0.0f)
        paintGridBackdrop(g);

    const float c = (static_cast<float>(getWidth()) - 32.0f) / 10.0f;
    const float gridBottom = gridBounds.getBottom();
    g.setFont(juce::Font(9.5f, juce::Font::bold));
    for (int k = 0; k < 10; ++k)
    {
        const float x = 16.0f + static_cast<float>(k) * c;
        g.setColour(juce::Colour(0xff94a3b8));
        g.drawText(macroLabels()[k], static_cast<int>(x), static_cast<int>(gridBottom + 10.0f), static_cast<int>(c), 14,
                   juce::Justification::centred);
        g.setColour(juce::Colour(0xff222732));
        g.drawLine(x + 8.0f, gridBottom + 26.0f, x + c - 8.0f, gridBottom + 26.0f, 0.8f);
    }
}

void ShaperStepToolComponent::paintGridBackdrop(juce::Graphics& g)
{
    const float gx = gridBounds.getX(), gy = gridBounds.getY();
    const float gw = gridBounds.getWidth(), gh = gridBounds.getHeight();
    const float top = gy + 22.0f;
    const float bottom = gy + gh - 32.0f;
    const float H = bottom - top;

    g.setGradientFill(
        juce::ColourGradient(juce::Colour(0xff080a0f), 0.0f, gy, juce::Colour(0xff0c0f15), 0.0f, gy + gh, false));
    g.fillRoundedRectangle(gridBounds, 6.0f);
    g.setColour(juce::Colour(0xff1e2330));
    g.drawRoundedRectangle(gridBounds, 6.0f, 1.0f);

    // Guide lines at each quarter of the level, the outer two stronger. They use the same scale as
    // the bars, so a bar at level 0.75 ends on the fourth line.
    const float guides[5] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    for (int k = 0; k < 5; ++k)
    {
        g.setColour(juce::Colour(0xff181d27).withAlpha(k == 0 || k == 4 ? 0.8f : 0.4f));
        const float y = bottom - guides[k] * H;
        g.drawLine(gx + 4.0f, y, gx + gw - 4.0f, y, 0.8f);
    }
}

// Draws the steps from the sequencer's current state, not from shownGrid, which serves only to
// decide what to repaint.
void ShaperStepToolComponent::paintGrid(juce::Graphics& g)
{
    const auto& seq = link.sequencer();
    const float gx = gridBounds.getX(), gy = gridBounds.getY();
    const float gw = gridBounds.getWidth(), gh = gridBounds.getHeight();
    const float top = gy + 22.0f;
    const float bottom = gy + gh - 32.0f;
    const float H = bottom - top;

    const int length = stepCount();
    const bool running = seq.running();
    const int playing = seq.playingStep();
    const float stepW = (gw - 8.0f) / static_cast<float>(length);
    const float barW = juce::jmax(stepW - 3.0f, 2.0f);
    const juce::Font numberPlain(8.5f), numberBold(8.5f, juce::Font::bold);

    for (int i = 0; i < length; ++i)
    {
        // Most frames repaint one or two columns: the others are not drawn at all.
        if (!g.clipRegionIntersects(columnArea(i, length)))
            continue;
        const float level = seq.level(i);
        const int shape = seq.shape(i);
        const bool gate = seq.gate(i);
        const float x = gx + 4.0f + static_cast<float>(i) * stepW;
        const float cx = x + stepW / 2.0f;
        const float bx = x + 1.5f;
        const bool active = running && i == playing;

        // Marks groups of four steps with a line at the left edge of steps 5, 9, 13 and so on. The
        // first step is left out, as the grid's own border is there.
        if (i > 0 && i % 4 == 0)
        {
            g.setColour(juce::Colour(0xff2d3545).withAlpha(0.6f));
            g.drawLine(x, gy + 4.0f, x, gy + gh - 4.0f, 1.2f);
        }

        g.setFont(active ? numberBold : numberPlain);
        g.setColour(juce::Colour(active ? 0xfffbbf24 : 0xff475569));
        g.drawText(juce::String(i + 1), static_cast<int>(x), static_cast<int>(gy + 4.0f), static_cast<int>(stepW), 14,
                   juce::Justification::centred);

        const float barH = level * H;
        // A step with its gate on gets a bar, or nothing when the bar would be a pixel or less. A
        // step with its gate off gets a short dim stub whatever its level, which remains stored
        // but is not shown.
        if (gate && barH > 1.0f)
        {
            const juce::Colour c1(active ? 0xfffde047 : 0xfff59e0b);
            const juce::Colour c2(active ? 0xfff59e0b : 0xffb45309);
            g.setGradientFill(juce::ColourGradient(c1, 0.0f, bottom - barH, c2.withAlpha(0.35f), 0.0f, bottom, false));
            g.fillRoundedRectangle(bx, bottom - barH, barW, barH, 2.0f);
            g.setColour(active ? juce::Colours::white : c1);
            g.fillRoundedRectangle(bx, bottom - barH, barW, 2.0f, 1.0f);
        }
        else if (!gate)
        {
            g.setColour(juce::Colour(0xff1e2430).withAlpha(0.4f));
            g.fillRect(bx, bottom - 3.0f, barW, 3.0f);
        }

        const float x0 = bx + 1.0f, x1 = bx + barW - 1.0f, d = x1 - x0;
        // The glyphs lie between 4 and 16 pixels under the bars, inside the row where a click
        // changes the shape. The control point sits near the low end, so the decay drops fast and
        // then levels off, and the rise is its mirror image.
        const float yTop = bottom + 4.0f, yMid = bottom + 10.0f, yLow = bottom + 16.0f, yCtl = bottom + 14.8f;
        juce::Path glyph;
        switch (shape)
        {
        case VynDSP::SHAPE_FLAT:
            glyph.startNewSubPath(x0, yMid);
            glyph.lineTo(x1, yMid);
            break;
        case VynDSP::SHAPE_DECAY:
            glyph.startNewSubPath(x0, yTop);
            glyph.quadraticTo(x0 + 0.6f * d, yCtl, x1, yLow);
            break;
        case VynDSP::SHAPE_RISE:
            glyph.startNewSubPath(x0, yLow);
            glyph.quadraticTo(x0 + 0.4f * d, yCtl, x1, yTop);
            break;
        case VynDSP::SHAPE_TRIANGLE:
            glyph.startNewSubPath(x0, yLow);
            glyph.lineTo(x0 + d / 2.0f, yTop);
            glyph.lineTo(x1, yLow);
            break;
        case VynDSP::SHAPE_COSINE:
            glyph.startNewSubPath(x0, yLow);
            glyph.cubicTo(x0 + 0.4f * d, yLow, x0 + 0.6f * d, yTop, x1, yTop);
            break;
        // A shape value outside the five leaves the path empty, and the check below then draws
        // nothing for it.
        default:
            break;
        }
        if (!glyph.isEmpty())
        {
            g.setColour(juce::Colour(active ? 0xfffbbf24 : 0xff64748b));
            g.strokePath(glyph, juce::PathStrokeType(1.2f));
        }

        if (gate)
        {
            g.setColour(juce::Colour(active ? 0xfffbbf24 : 0xff10b981));
            g.fillEllipse(cx - 2.5f, bottom + 19.5f, 5.0f, 5.0f);
        }
        else
        {
            g.setColour(juce::Colour(0xff334155));
            g.drawEllipse(cx - 2.5f, bottom + 19.5f, 5.0f, 5.0f, 0.8f);
        }

        // Drawn last so the tint lies over the bar and glyph. It stays within the step's own
        // column, so repainting that column is enough to remove it when the playhead moves on.
        if (active)
        {
            g.setColour(juce::Colour(0xfff59e0b).withAlpha(0.14f));
            g.fillRect(x, gy + 18.0f, stepW, gh - 22.0f);
            g.setColour(juce::Colours::white.withAlpha(0.7f));
            g.drawLine(cx, gy + 18.0f, cx, bottom, 1.2f);
        }
    }
}

} // namespace VynUI
