#pragma once

#include "ui/editor/controls/CapsulePresetBar.h"
#include "ui/editor/controls/LockIconButton.h"
#include "ui/editor/controls/MasterPowerButton.h"
#include "ui/rack/FXModulesLookAndFeel.h"
#include "ui/rack/ModularRackCanvas.h"
#include "ui/rack/RackSlotSwitches.h"
#include "ui/rack/chains/FXChainPreset.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

class EditorLink;

namespace VynUI
{

class DerurodLookAndFeel;

// The effect rack page: a 40-pixel header with the rack's power, lock, chain selector, output
// knob and soft clip, over the module canvas in a horizontally scrolling view.
class FXRackViewComponent : public juce::Component
{
public:
    static constexpr int headerHeight = 40;
    // Pixels the view moves for one unit of wheel movement over the header.
    static constexpr float wheelStep = 120.0f;

    FXRackViewComponent(EditorLink& link, juce::AudioProcessorValueTreeState& parameters,
                        DerurodLookAndFeel& editorLookAndFeel);
    ~FXRackViewComponent() override;

    // Width the canvas needs to show every slot at its natural width, with the rack's margins.
    int getContentWidth() const noexcept;

    // One header screw head centred on (x, y).
    static void drawRackScrew(juce::Graphics& g, float x, float y);

    // A chain or favourite that could not be written or read: the words for the editor's status
    // line.
    std::function<void(const juce::String&)> onFailure;

    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void visibilityChanged() override;
    void paint(juce::Graphics&) override;
    void resized() override;

private:
    EditorLink& link;
    juce::AudioProcessorValueTreeState& parameters;
    DerurodLookAndFeel& editorLookAndFeel; // for the chain name dialog

public:
    // Outlives every component below that draws with it.
    FXModulesLookAndFeel fxLookAndFeel;
    ModularRackCanvas canvas;
    juce::Viewport viewport;
    MasterPowerButton powerButton {"FX RACK", {}};
    LockIconButton lockButton {"Lock FX Rack: Preserves active state and effects chain across presets"};
    CapsulePresetBar presetBar;
    juce::TextButton saveButton {"SAVE CHAIN"};
    juce::TextButton loadButton {"LOAD..."};
    SoftClipSwitch softClipSwitch;
    juce::Label rackOutLabel {{}, "RACK OUT"};
    juce::Slider rackOutKnob;
    // View position last set by the wheel over the header; laid out again on every resize.
    int scrollX = 0;

    // ---- Chain browser (FXChainBrowser.cpp): the capsule, SAVE CHAIN and LOAD... ----
    // The chains form one cyclic list for stepping: the factory chains, then the user chain files.
    // The current chain is the one the rack's settings came from; -1 while they came from a
    // program, or from a chain no list holds.
    int currentChainIndex = -1;
    bool currentChainIsUser = false;
    // The chain folder's ".vynfx" files as of the last refresh, sorted by file name so that
    // stepping is the same on every machine whatever order the folder lists them in.
    std::vector<juce::File> userChainFiles;
    // Display names (factory name, or user file name without extension), compared byte for byte.
    std::set<std::string> favoriteChains;

    // The capsule names where the rack's settings came from (the chain chosen here, or the program
    // that loaded them), marked when they have changed since; the current chain follows it.
    // Called when the page shows, after each choice here, and by the editor's timer while open.
    void followRackSource();
    static constexpr const char* changedMark = " *";

    void refreshPresetList();
    bool isChainFavorite(const juce::String& displayName) const;
    void toggleCurrentFavorite();
    void navigatePresetDelta(int delta);
    // Each returns whether the chain became current (an index out of range or an unreadable file
    // changes nothing).
    bool selectFactoryPreset(int index);
    bool selectUserPreset(int index);
    bool selectPresetByName(const juce::String& name);
    void loadFavoritesFromDisk();
    juce::Result saveFavoritesToDisk() const;

    // The chain menu as data: item ids are 1001 + factory index and 2001 + user file index; -1 is
    // the disabled hint of an empty favourites list.
    struct ChainMenuItem
    {
        int id;
        juce::String text;
        bool enabled;
        bool ticked;
    };
    struct ChainMenuModel
    {
        juce::String favoritesTitle;
        std::vector<ChainMenuItem> favorites;
        std::vector<ChainMenuItem> factory;
        std::vector<ChainMenuItem> user; // empty: no "USER CHAINS" submenu
    };
    static constexpr int factoryItemBase = 1001;
    static constexpr int userItemBase = 2001;
    ChainMenuModel buildChainMenuModel() const;
    juce::PopupMenu createChainMenu(const ChainMenuModel& model);
    void showFXChainPopupMenu();
    // 1001..1999 selects a factory chain, 2001 and up a user chain; anything else does nothing.
    void handleChainMenuResult(int result);

    // SAVE CHAIN: asks for a name, then saveCurrentChainAs.
    void saveCurrentChainPrompt();
    juce::AlertWindow* getSaveDialog() const noexcept { return saveDialog.get(); }
    enum class SaveChainOutcome
    {
        saved,            // written under the typed name
        savedAsLegalName, // written under the name with what a file name cannot hold removed
        noName,           // nothing usable was typed: nothing written
        writeFailed
    };
    // Captures the rack under the trimmed name and writes it to the chain folder as the name's legal
    // file name + ".vynfx" (replacing a file of that name), then makes that file the current chain
    // without applying anything: the rack already holds what was saved. A failed write is reported
    // through onFailure.
    SaveChainOutcome saveCurrentChainAs(const juce::String& typedName);
    juce::File lastSavedChainFile; // the file the last save wrote

    // LOAD...: a file chooser, then loadChainFile.
    void loadPresetFromFile();
    // Applies a chain file from anywhere; it becomes the current chain only when it is one of the
    // listed user files. Returns an error message (nothing changed, and reported through
    // onFailure), empty on success.
    juce::String loadChainFile(const juce::File& file);

private:
    std::unique_ptr<juce::FileChooser> fileChooser;
    // The open name dialog; deleted with the page, so its completion never outlives it.
    std::unique_ptr<juce::AlertWindow> saveDialog;
    // Shows a name and a favourite state in the capsule, repainting only on a change.
    void showInCapsule(const juce::String& text, bool favorite);
    // Makes a file of the user list the current chain without applying it; any other file: nothing.
    void makeListedFileCurrent(const juce::File& file);
    // A chain moves the rack's settings and, when it carries one, its slot order; saving one
    // records both, as the user heard them.
    void applyChain(const FXChainPreset& chain);
    FXChainPreset captureChain(const juce::String& name) const;

    // Declared after the controls they bind, so they let go of them first.
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> powerAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> softClipAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> outVolAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FXRackViewComponent)
};

} // namespace VynUI
