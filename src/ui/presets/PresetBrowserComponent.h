#pragma once

#include "presets/PresetData.h"
#include "ui/presets/PresetBrowserButtons.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class EditorLink;

namespace VynUI
{

class DerurodLookAndFeel;

// The overlay in which the user finds, loads, favourites, saves, exports and imports presets: the
// processor's whole preset list filtered by a category button and a search text. The file
// choosers and the save dialog only collect a file or a name; the work is done by the plain
// completion methods, which the tests and the editor's own paths call as well.
class PresetBrowserComponent : public juce::Component, public juce::ListBoxModel, public juce::TextEditor::Listener
{
public:
    PresetBrowserComponent(EditorLink& link, DerurodLookAndFeel& lookAndFeel);
    ~PresetBrowserComponent() override;

    std::function<void()> onClose;
    std::function<void(int)> onPresetChosen;
    std::function<void()> onPresetsChanged;

    struct CategoryFilter
    {
        const char* text;
        const char* value;
        int x;
        int width;
    };
    static constexpr int numCategories = 13;
    static const std::array<CategoryFilter, numCategories> categoryFilters;
    static constexpr const char* favoritesFilter = "Favorites";

    // Whether a preset passes the category filter `category` and the search text `search`
    // (already trimmed and lower-cased).
    static bool passesFilter(const VynDSP::PresetData& preset, const juce::String& category,
                             const juce::String& search);

    void updateFilteredList();

    // Completions of the three actions. Each returns whether it changed anything; on false the
    // list, the files and the status line are as they were.
    // Writes the shown presets (all of them when none or all are shown) as a bank named after
    // the file.
    bool exportShownPresetsTo(const juce::File& file);
    // Adds every preset of a bank or preset file as a user preset. A file that is there but
    // gives no preset changes nothing and says why on the status line.
    bool importBankFrom(const juce::File& file);
    // The save dialog's completion: with a name that a stored preset already holds it asks first
    // (saveCurrentSoundAs on "Replace", nothing on "Cancel"), else it saves at once. Returns
    // whether it saved now.
    bool requestSave(const juce::String& name, const juce::String& category);
    // The list entry that saving under `name` would replace (entry 0 for "Default", the user
    // preset of that name), or -1 when the save adds an entry.
    int entryReplacedBySave(const juce::String& name) const;
    // Stores the current sound as a user preset under the trimmed name (replacing the user preset
    // of that name without asking) and makes the entry it was stored in the current program.
    bool saveCurrentSoundAs(const juce::String& name, const juce::String& category);

    // Category buttons, in the order of categoryFilters.
    juce::TextButton& categoryButton(int index) { return categoryButtons[static_cast<size_t>(index)]; }
    const std::vector<int>& getFilteredIndices() const noexcept { return filteredIndices; }
    const juce::String& getCurrentCategory() const noexcept { return currentCategory; }
    juce::String getStatusText() const { return statusLabel.getText(); }
    juce::TextEditor& getSearchBox() noexcept { return searchBox; }
    juce::ListBox& getListBox() noexcept { return presetListBox; }
    // The save dialog while it is open.
    juce::AlertWindow* getSaveDialog() const noexcept { return saveDialog.getComponent(); }
    // The question whether to replace a preset of the same name, while it is open.
    juce::AlertWindow* getReplaceQuestion() const noexcept { return replaceQuestion.getComponent(); }

    static void drawStar(juce::Graphics&, float centreX, float centreY, float radius, bool filled);
    static juce::Colour getCategoryColor(const std::string& category);

    // juce::Component
    void visibilityChanged() override;
    void paint(juce::Graphics&) override;
    bool keyPressed(const juce::KeyPress&) override;
    void resized() override;

    // juce::ListBoxModel
    int getNumRows() override;
    void paintListBoxItem(int row, juce::Graphics&, int width, int height, bool selected) override;
    void listBoxItemClicked(int row, const juce::MouseEvent&) override;
    void listBoxItemDoubleClicked(int row, const juce::MouseEvent&) override;

    // juce::TextEditor::Listener
    void textEditorTextChanged(juce::TextEditor&) override;
    void textEditorReturnKeyPressed(juce::TextEditor&) override;
    void textEditorEscapeKeyPressed(juce::TextEditor&) override;

    void exportBankAction();
    void importBankAction();
    void saveCurrentPresetAction();

private:
    // Selects the current program's row, when the filter shows it, and scrolls it into view: the
    // list marks its selected row as it marks the current one, so the two never differ.
    void showCurrentProgram();
    void setupCategoryButton(juce::TextButton&, const juce::String& text, const juce::String& filterValue);
    void updateCategoryButtonStyles();
    void loadPreset(int presetIndex);
    void hideBrowser();
    void askToReplace(const juce::String& name, const juce::String& category);
    int presetIndexOfRow(int row) const noexcept;

    EditorLink& link;
    DerurodLookAndFeel& lookAndFeel;

    juce::TextEditor searchBox;
    ClearSearchCrossButton clearSearchButton {"Clear"};
    CloseCrossButton closeButton {"Close"};
    // Drawn by the editor's look in the colours the browser sets on them, so the chosen category
    // stays marked once the mouse has left.
    std::array<juce::TextButton, numCategories> categoryButtons;
    juce::ListBox presetListBox;
    juce::Label statusLabel;
    juce::TextButton exportButton, importButton;
    LuminousOrangeActionButton saveButton;

    std::vector<int> filteredIndices;
    juce::String currentCategory;
    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::Component::SafePointer<juce::AlertWindow> saveDialog;
    juce::Component::SafePointer<juce::AlertWindow> replaceQuestion;
    // What the preset manager had to recover at start-up is told once, when the browser first shows.
    bool recoveryNoticeShown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetBrowserComponent)
};

} // namespace VynUI
