#pragma once

#include "processor/EditorLink.h"
#include "ui/editor/ControlMenu.h"
#include "ui/editor/FrontPanelArtwork.h"
#include "ui/editor/FrontPanelTable.h"
#include "ui/editor/KeyboardFocusKeeper.h"
#include "ui/editor/LearningBanner.h"
#include "ui/editor/MainContentComponent.h"
#include "ui/editor/controls/ElegantComboBox.h"
#include "ui/editor/controls/JoystickComponent.h"
#include "ui/editor/controls/KeyboardComponent.h"
#include "ui/editor/controls/LfoRouteToggle.h"
#include "ui/editor/controls/MpeDrawerComponent.h"
#include "ui/editor/controls/MutateButton.h"
#include "ui/editor/controls/OscTabButton.h"
#include "ui/editor/controls/PageButtons.h"
#include "ui/editor/controls/WaveformDisplayComponent.h"
#include "ui/look/DerurodLookAndFeel.h"
#include "ui/pages/perform/PerformXYComponent.h"
#include "ui/pages/scope/OscilloscopeComponent.h"
#include "ui/pages/sequencer/ShaperStepToolComponent.h"
#include "ui/pages/zen/ZenHeroComponent.h"
#include "ui/presets/ElegantPresetBar.h"
#include "ui/presets/PresetBrowserComponent.h"
#include "ui/rack/FXRackViewComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

// The instrument's window: the front panel on a 1560 x 720 canvas scaled to the window, its
// parameter-bound controls, the pages that share the panel area, and the overlays.
class VynAudioProcessor;

class VynAudioProcessorEditor : public juce::AudioProcessorEditor,
                                public juce::Timer,
                                public juce::FileDragAndDropTarget
{
public:
    explicit VynAudioProcessorEditor(VynAudioProcessor&);
    ~VynAudioProcessorEditor() override;

    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void paint(juce::Graphics&) override;
    // Over the scaled panel and the controller-learning banner: the drop overlay or the status
    // message.
    void paintOverChildren(juce::Graphics&) override;
    bool keyPressed(const juce::KeyPress&) override;
    void resized() override;

    void setZenViewActive(bool);
    void setSeqViewActive(bool);
    void setFxRackViewActive(bool);
    void setOscilloscopeViewActive(bool);
    void setPerformViewActive(bool);
    bool isAnyPageOpen() const noexcept;
    // The pages that cover the whole panel area; the Perform page leaves the panel drawn below it.
    bool isCoveringPageOpen() const noexcept;

    void updateSynthControlsVisibility();
    void updateOscStripVisibility();
    void updateLfoStripVisibility();
    void setOscTab(int);
    void setLfoTab(int);

    void initEmbossedLogo();
    // The preset bar's browse sign: hides the browser, or shows it over the pages area with
    // every page but Perform closed.
    void toggleBrowser();
    void hideBrowser();

    // The control menu as it would open now, and the menu button's action that opens it.
    VynUI::ControlMenuModel buildControlMenu();
    void showControlMenu();
    // The control menu's handlers; the menu's items run them and nothing else.
    void chooseZoom(const VynUI::ZoomChoice&);
    void toggleMpeDrawer();
    static void switchMasterConsole(juce::RangedAudioParameter&, bool wasOn);
    void undo();
    void redo();
    // Steps to the previous or next program and refreshes the bar and the browser's list.
    void stepPreset(int direction);
    // After a program change from the bar or the browser: the pages that mirror the sound follow.
    void followProgramChange();
    // After an undo or redo: the pages show what the step restored.
    void followUndo();

    // The editor hears the mouse of every control inside mainContent: they drive the knob value
    // readout, drop the mutation snapshot and open the controller-learning menu.
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    // The controller-learning menu of a parameter as it would open now, and its opening.
    VynUI::ControlMenuModel buildMidiLearnMenu(const juce::String& paramID);
    void showMidiLearnMenu(const juce::String& paramID, juce::Component* target);
    // The learning menu's handlers; each takes the learning table's lock itself.
    void startMidiLearn(const juce::String& paramID);
    void cancelMidiLearn();
    void removeMidiAssignment(const juce::String& paramID);
    void setMidiRange(const juce::String& paramID, float minValue, float maxValue, bool inverted);
    void assignQuickController(const juce::String& paramID, int cc);

    // The banner's text while a parameter waits for a controller; empty while nothing is learning.
    juce::String getLearningBannerText() const;
    // The banner shows whether a parameter waits for a controller now; learning ends on the audio
    // thread, so the timer calls this too.
    void followLearning();

    // Files dragged onto the window: audio starts the sample matcher, folders, preset and bank
    // files import presets.
    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void fileDragEnter(const juce::StringArray& files, int x, int y) override;
    void fileDragExit(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;

    // The control bound to a parameter ID (the joystick's orbit toggle included), or null.
    juce::Component* getPanelControl(const juce::String& id) const;
    juce::Slider* getPanelSlider(const juce::String& id) const;
    juce::Button* getPanelButton(const juce::String& id) const;
    juce::ComboBox* getPanelComboBox(const juce::String& id) const;

    MainContentComponent mainContent;
    EditorLink& link;
    VynUI::DerurodLookAndFeel derurodLookAndFeel;
    VynUI::ElegantPresetBar presetBar {link};
    MutateButton mutateButton;
    // Hidden over the pages area until the bar's browse sign opens it.
    std::unique_ptr<VynUI::PresetBrowserComponent> presetBrowser;
    bool dragHover = false;
    juce::String statusText;
    int statusTicks = 0;
    VynUI::LearningBanner learningBanner;
    // The shortcuts answer without a click first: the editor takes the focus whenever its window
    // is the active one.
    VynUI::KeyboardFocusKeeper focusKeeper {*this};
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>, 4> optionAttachments;

    VynUI::ZenPageButton zenPageButton;
    std::unique_ptr<VynUI::ZenHeroComponent> zenView;
    bool zenViewActive = false;
    VynUI::SeqPageButton seqPageButton;
    std::unique_ptr<VynUI::ShaperStepToolComponent> seqView;
    bool seqViewActive = false;
    VynUI::FxPageButton fxPageButton;
    std::unique_ptr<VynUI::FXRackViewComponent> fxRackView;
    bool fxRackViewActive = false;
    VynUI::ScopePageButton scopePageButton;
    std::unique_ptr<VynUI::OscilloscopeComponent> oscilloscopeView;
    bool oscilloscopeViewActive = false;
    VynUI::PerformPageButton performPageButton;
    std::unique_ptr<VynUI::PerformXYComponent> performView;
    bool performViewActive = false;
    VynUI::MenuPageButton menuPageButton;

    std::unique_ptr<VynUI::MpeDrawerComponent> mpeDrawer;
    std::unique_ptr<VynUI::JoystickComponent> joystick;
    std::unique_ptr<VynUI::KeyboardComponent> keyboard;

    std::array<VynUI::OscTabButton, 3> oscTabs {VynUI::OscTabButton("OSC 1"), VynUI::OscTabButton("OSC 2"),
                                                VynUI::OscTabButton("OSC 3")};
    int currentOscTab = 0;
    std::array<VynUI::WaveformDisplayComponent, 3> waveformDisplays;
    // One control per row of VynUI::panelControls, in row order; the orbit toggle's entry points
    // into the joystick, which owns it.
    std::vector<std::unique_ptr<juce::Component>> ownedPanelControls;
    std::array<juce::Component*, VynUI::panelControlCount> panelComponents {};
    std::array<VynUI::OscTabButton, 2> lfoTabs {VynUI::OscTabButton("LFO 1"), VynUI::OscTabButton("LFO 2")};
    int currentLfoTab = 0;
    juce::TooltipWindow tooltipWindow {this, 500};
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>> buttonAttachments;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>> comboBoxAttachments;
    // The images the panel draws; a test may empty them to see the drawn fallbacks.
    VynUI::PanelArt::PanelImages panelImages = VynUI::PanelArt::PanelImages::embedded();
    juce::Image logoFace, logoHighlight, logoDropShadow;

    void timerCallback() override;

private:
    // The control the last run of wheel turns went to, while no press came after it.
    juce::Component::SafePointer<juce::Component> wheeledControl;
    void followModulationRings();
    void followRackMeters();
    void countDownReadout();
    juce::String parameterDisplayName(const juce::String& paramID) const;
    void showStatus(const juce::String& text, int ticks);
    // A failure, shown as long as the editor's other failures.
    void showFailure(const juce::String& text);
    void afterPresetImport(bool imported, const juce::File& file);
    // Shows a menu of the editor's; once it closes the editor takes the focus back.
    void showEditorMenu(const VynUI::ControlMenuModel&, juce::Component* target);
    void reportUnsavedImport(const juce::File& file);

    // What the timer follows, looked up once the controls exist: a tick then builds no
    // identifier, searches no table and allocates nothing. Null where a control is missing.
    struct TimerTargets
    {
        juce::Button* hold = nullptr;
        std::array<juce::Slider*, 3> waveSelectors {};
        std::array<juce::Button*, 3> oscSwitches {};
        std::array<juce::Button*, 2> lfoSwitches {};
        std::array<std::atomic<float>*, 3> routeValues {};
        std::array<VynUI::LfoRouteToggle*, 3> routeToggles {};
        std::array<juce::Slider*, 4> firstSourceRings {};
        std::array<juce::Slider*, 3> secondSourceRings {};
        std::array<juce::Button*, 2> lfoSyncSwitches {};
        std::array<juce::Component*, 2> lfoSpeedKnobs {};
        std::array<juce::Component*, 2> lfoSyncRateKnobs {};
    };
    TimerTargets timerTargets;
    void findTimerTargets();
    void createControls();
    void createPanelControl(size_t row);
    void bindSlider(const juce::String& id, juce::Slider&);
    void bindButton(const juce::String& id, juce::Button&);
    void createPages();
    void closePagesExcept(const void* keep);
    void setPageActive(bool& flag, juce::Button& button, juce::Component* page, bool active);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VynAudioProcessorEditor)
};
