#pragma once

#include "processor/EditorLink.h"
#include "ui/editor/controls/CapsulePresetBar.h"
#include "ui/editor/controls/LockIconButton.h"
#include "ui/editor/controls/MasterPowerButton.h"
#include "ui/look/DerurodLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

namespace VynUI
{

// One entry of the pattern menu, kept as data so the menu's content can be checked without
// opening a popup.
struct PatternMenuItem
{
    int id = 0;
    juce::String text;
    bool enabled = true;
    bool ticked = false;
};

struct PatternMenuSection
{
    juce::String title;
    std::vector<PatternMenuItem> items;
};

// The step-sequencer page: it edits the sequencer's steps through the editor link (header
// switches, the 32-step grid, pattern browsing) and binds the ten macro controls to the "SEQ_"
// parameters.
class ShaperStepToolComponent : public juce::Component, public juce::Timer
{
public:
    ShaperStepToolComponent(EditorLink&, juce::AudioProcessorValueTreeState&, DerurodLookAndFeel&);
    ~ShaperStepToolComponent() override;

    // Sets the lock, the header buttons and the pattern bar from the sequencer's parameters and
    // steps. It changes no parameter: opening the page or the editor leaves the sound as it was.
    void syncControlsFromEngine();

    void handleGridInteraction(const juce::MouseEvent&);

    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void paint(juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // Header actions (the buttons' click handlers).
    void setLength(int steps);
    void setTriggerMode(int mode);
    void setLocked(bool locked);
    void invertSteps();
    void reverseSteps();
    void clearSteps();

    // A favourite the file could not keep: the words for the editor's status line.
    std::function<void(const juce::String&)> onFailure;

    // Pattern browsing.
    void loadPattern(int index);
    void previousPattern();
    void nextPattern();
    void toggleCurrentFavorite();
    std::vector<PatternMenuSection> buildPatternMenuModel() const;
    void showPatternMenu();
    void handlePatternMenuResult(int result);

    static const juce::StringArray& macroLabels();

    EditorLink& link;
    juce::AudioProcessorValueTreeState& parameters;
    DerurodLookAndFeel& lookAndFeel;

    MasterPowerButton powerButton;
    LockIconButton lockButton;
    std::array<juce::TextButton, 4> lengthButtons;
    std::array<juce::TextButton, 3> triggerButtons; // "SYNC", "RETRIG", "FREE"
    CapsulePresetBar patternBar;
    juce::TextButton invertButton {"INVERT"};
    juce::TextButton reverseButton {"REVERSE"};
    juce::TextButton clearButton {"CLEAR"};
    juce::ComboBox rateSelector;
    std::array<juce::Slider, 9> knobs;

    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> powerAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> rateAttachment;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 9> knobAttachments;

    juce::Rectangle<float> gridBounds;

private:
    void setupToggle(juce::TextButton&, int group, juce::Colour on, juce::Colour textOn);
    void paintBackdrop(juce::Graphics&);
    void paintGridBackdrop(juce::Graphics&);
    void paintGrid(juce::Graphics&);
    void refreshHeaderButtons(int steps, int mode);
    void refreshPatternBar(int index);
    void setParameterNotifying(const char* id, float value);
    // A whole-numbered parameter's value, or `fallback` when the tree lacks it.
    int choiceSetting(const char* id, int fallback) const;
    // The sequencer's length (2 to 32) and trigger mode as their parameters hold them.
    int stepCount() const;
    int triggerSetting() const;

    // What the header shows, so the timer can notice settings changed elsewhere.
    int shownPattern = -2;
    int shownSteps = -1;
    int shownTrigger = -1;

    // How one grid column looks: a column is drawn again only when this changes.
    struct StepLook
    {
        float level = 0.0f;
        int shape = 0;
        bool gate = true;
        bool playing = false;
        bool operator==(const StepLook&) const = default;
    };
    struct GridLook
    {
        int length = 0;
        std::array<StepLook, SequencerLink::maxSteps> steps {};
    };
    GridLook currentGridLook() const;
    // The area a column's drawing reaches (its bar, glyph, dot, playhead and the beat line on its
    // left edge, anti-aliasing included), the neighbours' edges overlapped.
    juce::Rectangle<int> columnArea(int step, int length) const;
    // Asks to repaint only the columns that look different from the last time the grid was
    // shown, or the whole grid when its length changed.
    void repaintChangedSteps();
    // A change of setting or pattern: the whole page is drawn again.
    void repaintPage();
    GridLook shownGrid;

    juce::Image backdrop;
    float backdropScale = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ShaperStepToolComponent)
};

} // namespace VynUI
