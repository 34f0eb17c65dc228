/*
 * Runs the preset browser panel: a search box and category buttons narrow the preset list, and
 * clicks on its rows load presets or mark favourites. The rows are not presets but places in
 * filteredIndices, which holds positions in the manager's presetList, so a change to that list or
 * to the filter has to go through updateFilteredList before rows are used again. That call also
 * writes the count to the status line, so a message meant to stay is set after it. Loading goes
 * out through the link, while saving, importing and exporting go through the preset manager and
 * report to the status line. Dialogs finish asynchronously and reach the browser through safe
 * pointers.
 */
#include "ui/presets/PresetBrowserComponent.h"

#include "presets/PresetFiles.h"
#include "processor/EditorLink.h"
#include "ui/look/DerurodLookAndFeel.h"
#include "ui/presets/ProgramCalls.h"
#include "ui/presets/WriteFailureText.h"

#include <cmath>
#include <map>

namespace VynUI
{
namespace
{
// Saving uses these strings as the preset's category and reads the choice back by index, so the
// combo box must be filled from this same array in the same order. An entry that differs from the
// filter values would save presets which that category button does not find.
const juce::StringArray& saveCategories()
{
    static const juce::StringArray items {"Synths", "Bass",  "Lead",    "Pad",        "Keys", "Strings",
                                          "Brass",  "Pluck", "Arp/Seq", "FX/Texture", "Split"};
    return items;
}

bool equalsAnyIgnoringCase(const juce::String& text, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (text.equalsIgnoreCase(name))
            return true;
    return false;
}

constexpr juce::uint32 gold = 0xffffca28;
} // namespace

// Each row holds the button text, the category it filters by, its x and its width. Every x is the
// previous x plus the previous width plus 6, as in 68 + 64 + 6 = 138, so widening one button means
// moving those to its right. The favourites value has to equal favoritesFilter, because
// passesFilter tests for that rather than for a category.
const std::array<PresetBrowserComponent::CategoryFilter, PresetBrowserComponent::numCategories>
    PresetBrowserComponent::categoryFilters {{
        {"ALL", "", 18, 44},
        {"SYNTHS", "Synths", 68, 64},
        {"BASS", "Bass", 138, 52},
        {"LEAD", "Lead", 196, 52},
        {"PAD", "Pad", 254, 50},
        {"KEYS", "Keys", 310, 52},
        {"STRINGS", "Strings", 368, 68},
        {"BRASS", "Brass", 442, 56},
        {"PLUCK", "Pluck", 504, 56},
        {"ARP/SEQ", "Arp/Seq", 566, 68},
        {"FX/TEXTURE", "FX/Texture", 640, 88},
        {"SPLIT", "Split", 734, 56},
        {"FAVORITES", "Favorites", 796, 86},
    }};

PresetBrowserComponent::PresetBrowserComponent(EditorLink& editorLink, DerurodLookAndFeel& look)
    : link(editorLink), lookAndFeel(look)
{
    searchBox.setTextToShowWhenEmpty("Search preset or tag...", juce::Colour(0xff757d90));
    searchBox.setFont(juce::Font(13.0f, juce::Font::bold));
    searchBox.setColour(juce::TextEditor::backgroundColourId, juce::Colour(0xff141720));
    searchBox.setColour(juce::TextEditor::textColourId, juce::Colour(0xfff0e8dc));
    searchBox.setColour(juce::TextEditor::outlineColourId, juce::Colour(0xff3a4254));
    searchBox.setColour(juce::TextEditor::focusedOutlineColourId, juce::Colour(gold));
    searchBox.addListener(this);
    addAndMakeVisible(searchBox);

    clearSearchButton.setTooltip("Clear search");
    // The list is refiltered here directly, without counting on the box to report the clearing as
    // an edit.
    clearSearchButton.onClick = [this]
    {
        searchBox.clear();
        updateFilteredList();
    };
    addAndMakeVisible(clearSearchButton);

    // Buttons and filters are paired by index, here and again in updateCategoryButtonStyles and
    // resized, so the order of the table is the order on screen.
    for (size_t i = 0; i < categoryButtons.size(); ++i)
        setupCategoryButton(categoryButtons[i], categoryFilters[i].text, categoryFilters[i].value);
    updateCategoryButtonStyles();

    closeButton.setTooltip("Close preset browser (Esc)");
    closeButton.onClick = [this] { hideBrowser(); };
    addAndMakeVisible(closeButton);

    // The browser is the list's own model: the list asks it for the row count and has it paint
    // each row. The destructor undoes this link.
    presetListBox.setModel(this);
    presetListBox.setRowHeight(34);
    presetListBox.setColour(juce::ListBox::backgroundColourId, juce::Colour(0xff0d0f14));
    presetListBox.setColour(juce::ListBox::outlineColourId, juce::Colour(0xff232734));
    presetListBox.setOutlineThickness(1);
    addAndMakeVisible(presetListBox);

    exportButton.setButtonText("EXPORT BANK (.vynbank)");
    exportButton.onClick = [this] { exportBankAction(); };
    importButton.setButtonText("IMPORT BANK (.vynbank)");
    importButton.onClick = [this] { importBankAction(); };
    saveButton.setButtonText("SAVE AS...");
    saveButton.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    saveButton.onClick = [this] { saveCurrentPresetAction(); };
    addAndMakeVisible(exportButton);
    addAndMakeVisible(importButton);
    addAndMakeVisible(saveButton);

    statusLabel.setFont(juce::Font(11.0f, juce::Font::bold));
    statusLabel.setColour(juce::Label::textColourId, juce::Colour(0xff8c96ab));
    addAndMakeVisible(statusLabel);

    // Runs last, as it reads the search text and fills both the list and the status label set up
    // above.
    updateFilteredList();
}

PresetBrowserComponent::~PresetBrowserComponent()
{
    searchBox.removeListener(this);
    // Dropping the chooser here closes a file dialog that is still open, before the rest of the
    // browser is taken down.
    fileChooser.reset();
    // The editor can close while the save dialog is open: the dialog goes with the browser, and
    // its completion, which finds the browser gone, does nothing.
    for (auto* dialog : {saveDialog.getComponent(), replaceQuestion.getComponent()})
    {
        if (dialog == nullptr)
            continue;
        // The dialogs borrow a look-and-feel the browser does not own, so it is detached before
        // the window is deleted.
        dialog->setLookAndFeel(nullptr);
        delete dialog;
    }
    // The list must not call back into a model that is being destroyed.
    presetListBox.setModel(nullptr);
}

void PresetBrowserComponent::setupCategoryButton(juce::TextButton& button, const juce::String& text,
                                                 const juce::String& filterValue)
{
    button.setButtonText(text);
    button.setClickingTogglesState(false);
    // filterValue is captured by copy, since the parameter is a reference that need not outlive
    // this call. currentCategory is set first because both refreshes below read it. The button
    // keeps no toggle state of its own; which one looks active is worked out from currentCategory.
    button.onClick = [this, filterValue]
    {
        currentCategory = filterValue;
        link.setBrowsingFavorites(filterValue == favoritesFilter);
        updateCategoryButtonStyles();
        updateFilteredList();
    };
    addAndMakeVisible(button);
}

void PresetBrowserComponent::updateCategoryButtonStyles()
{
    for (size_t i = 0; i < categoryButtons.size(); ++i)
    {
        const bool active = currentCategory == categoryFilters[i].value;
        categoryButtons[i].setColour(juce::TextButton::buttonColourId, juce::Colour(active ? 0xff2d3648 : 0xff161922));
        categoryButtons[i].setColour(juce::TextButton::textColourOffId, juce::Colour(active ? gold : 0xff9aa4b8));
    }
}

// A preset must pass both the category and the search. The search text has to arrive trimmed and
// in lower case, because only the preset's fields are lowered here. Synths and Arp/Seq also accept
// older-style spellings and a name prefix, so a preset named "SYN Glass" in category "Pad" appears
// under both Synths and Pad. The prefix test is case-sensitive, unlike the category comparison.
bool PresetBrowserComponent::passesFilter(const VynDSP::PresetData& preset, const juce::String& category,
                                          const juce::String& search)
{
    bool categoryPasses = false;
    if (category == favoritesFilter)
        categoryPasses = preset.isFavorite;
    else if (category.isEmpty())
        categoryPasses = true;
    else if (equalsAnyIgnoringCase(category, {"Synths", "Synth"}))
        categoryPasses = equalsAnyIgnoringCase(preset.category, {"Synths", "Synth"}) || preset.name.startsWith("SYN ");
    else if (equalsAnyIgnoringCase(category, {"Arp/Seq", "Arp"}))
        categoryPasses =
            equalsAnyIgnoringCase(preset.category, {"Arp/Seq", "Arp", "SEQ"}) || preset.name.startsWith("ARP ");
    else
        categoryPasses = preset.category.equalsIgnoreCase(category);

    if (!categoryPasses)
        return false;
    return search.isEmpty() || preset.name.toLowerCase().contains(search) ||
           preset.category.toLowerCase().contains(search) || preset.tags.toLowerCase().contains(search);
}

// Rebuilds the row-to-preset mapping in presetList order, then has the list box reread it. Call it
// after anything that adds, removes or reorders presets, or the stored positions may point at the
// wrong ones.
void PresetBrowserComponent::updateFilteredList()
{
    filteredIndices.clear();
    const auto search = searchBox.getText().trim().toLowerCase();
    const auto& presets = link.presets().presetList;
    for (size_t i = 0; i < presets.size(); ++i)
        if (passesFilter(presets[i], currentCategory, search))
            filteredIndices.push_back(static_cast<int>(i));

    // The row count must be refreshed before a row is selected. The repaint is still needed
    // afterwards, since two filters can give the same number of rows with different presets.
    presetListBox.updateContent();
    showCurrentProgram();
    presetListBox.repaint();

    // Only a count of exactly 1 takes the singular, so an empty result reads "0 PRESETS
    // AVAILABLE".
    const int count = static_cast<int>(filteredIndices.size());
    const bool one = count == 1;
    const char* const what = currentCategory == favoritesFilter ? (one ? " FAVORITE SAVED" : " FAVORITES SAVED")
                                                                : (one ? " PRESET AVAILABLE" : " PRESETS AVAILABLE");
    statusLabel.setText(juce::String(count) + what, juce::dontSendNotification);
}

// Turns a row into a position in presetList, or -1 when there is no such row. With filteredIndices
// holding 3, 7 and 12, row 1 gives 7 and row 3 gives -1. The range check matters because a JUCE
// list box may ask for rows past the end.
int PresetBrowserComponent::presetIndexOfRow(int row) const noexcept
{
    if (row < 0 || row >= static_cast<int>(filteredIndices.size()))
        return -1;
    return filteredIndices[static_cast<size_t>(row)];
}

// The link learns whether favourites are being browsed before the program changes, so the new
// program is set with that state already in place.
void PresetBrowserComponent::loadPreset(int presetIndex)
{
    link.setBrowsingFavorites(currentCategory == favoritesFilter);
    link.setCurrentProgram(presetIndex);
}

// Hidden first, so onClose already finds the browser invisible.
void PresetBrowserComponent::hideBrowser()
{
    setVisible(false);
    callIfSet(onClose);
}

int PresetBrowserComponent::getNumRows()
{
    return static_cast<int>(filteredIndices.size());
}

void PresetBrowserComponent::listBoxItemClicked(int row, const juce::MouseEvent& e)
{
    const int p = presetIndexOfRow(row);
    if (p < 0)
        return;
    // The star column: the click marks or unmarks the favourite instead of loading.
    if (e.x <= 35)
    {
        // The zone up to 35 takes in the star, drawn from 14.5 to 29.5, and stops short of the
        // preset number at 42. p stays valid through the refilter below because it is a position
        // in presetList; row may stand for another preset once an unmarked favourite has dropped
        // out.
        const auto written = link.presets().toggleFavorite(p);
        presetListBox.repaintRow(row);
        if (currentCategory == favoritesFilter)
            updateFilteredList();
        // After the list's own count, which the favourites filter writes to the status line.
        if (const auto* preset = link.presets().getPreset(p); preset != nullptr && written.failed())
            statusLabel.setText(couldNotWriteText("FAVORITE", preset->name, written), juce::dontSendNotification);
        // The press selected the row; the selection stays with the program that sounds.
        showCurrentProgram();
        return;
    }
    loadPreset(p);
    // The whole list is repainted because the row of the previous program has to lose its
    // highlight too. The browser stays open, so presets can be tried one after another.
    presetListBox.repaint();
    if (onPresetChosen)
        onPresetChosen(p);
}

void PresetBrowserComponent::listBoxItemDoubleClicked(int row, const juce::MouseEvent&)
{
    const int p = presetIndexOfRow(row);
    if (p < 0)
        return;
    // Unlike a single click, this closes the browser, and onClose runs before onPresetChosen.
    loadPreset(p);
    hideBrowser();
    if (onPresetChosen)
        onPresetChosen(p);
}

void PresetBrowserComponent::textEditorTextChanged(juce::TextEditor&)
{
    updateFilteredList();
}

void PresetBrowserComponent::textEditorReturnKeyPressed(juce::TextEditor&)
{
    // Return loads the first match without closing the browser; with no match it leaves the
    // current program alone.
    if (filteredIndices.empty())
        return;
    const int p = filteredIndices.front();
    loadPreset(p);
    presetListBox.selectRow(0, false, true);
    if (onPresetChosen)
        onPresetChosen(p);
}

void PresetBrowserComponent::textEditorEscapeKeyPressed(juce::TextEditor&)
{
    // With the search box focused, Escape arrives through this listener call; keyPressed covers
    // the case where the focus is elsewhere in the browser.
    hideBrowser();
}

bool PresetBrowserComponent::keyPressed(const juce::KeyPress& key)
{
    // Returning false lets other keys travel on to the parent components.
    if (key != juce::KeyPress::escapeKey)
        return false;
    hideBrowser();
    return true;
}

void PresetBrowserComponent::visibilityChanged()
{
    // JUCE calls this for hiding as well as showing, and only showing needs a refresh.
    if (!isVisible())
        return;
    // Presets or the current program may have changed while the browser was hidden. The refilter
    // also has to precede the recovery notice, which its count would otherwise overwrite.
    updateFilteredList();
    if (const auto& notice = link.presets().recoveryNotice(); notice.isNotEmpty() && !recoveryNoticeShown)
    {
        // The flag limits the notice to one showing in the life of this browser; the next refilter
        // replaces it with the count.
        recoveryNoticeShown = true;
        statusLabel.setText(notice, juce::dontSendNotification);
    }
}

// Moves the list's selection to the row of the program in use. If the filter hides that program
// nothing is selected, so no other row is mistaken for it.
void PresetBrowserComponent::showCurrentProgram()
{
    const int current = link.getCurrentProgram();
    const auto found = std::find(filteredIndices.begin(), filteredIndices.end(), current);
    if (found == filteredIndices.end())
    {
        presetListBox.deselectAllRows();
        return;
    }
    const int row = static_cast<int>(found - filteredIndices.begin());
    presetListBox.selectRow(row, false, true);
    presetListBox.scrollToEnsureRowIsOnscreen(row);
}

//==============================================================================
juce::Colour PresetBrowserComponent::getCategoryColor(const std::string& category)
{
    // Keys are matched exactly, case included, so "bass" gets the fallback colour although the
    // Bass filter would accept it. The colours for the empty category and "Default" do not reach
    // the rows, since paintListBoxItem replaces them with the accent.
    static const std::map<std::string, juce::uint32> colours {
        {"", 0xfff59e0b},           {"Bass", 0xffef4444},    {"Lead", 0xff10b981},  {"Synth", 0xff818cf8},
        {"Synths", 0xff818cf8},     {"Default", 0xfff59e0b}, {"Pad", 0xffa855f7},   {"Keys", 0xfff59e0b},
        {"Strings", 0xff06b6d4},    {"Brass", 0xffeab308},   {"Pluck", 0xfff97316}, {"Arp/Seq", 0xff00e5ff},
        {"FX/Texture", 0xffec4899}, {"Split", 0xff38bdf8},
    };
    const auto found = colours.find(category);
    return juce::Colour(found != colours.end() ? found->second : 0xff6366f1);
}

// Builds a five-pointed star from ten points 36 degrees apart, even ones on the outer radius and
// odd ones at 0.45 of it. Angle 0 points straight up because the cosine is subtracted from y:
// centred on (22, 17) with radius 7.5, the first point is (22, 9.5) and the inner radius is 3.375.
void PresetBrowserComponent::drawStar(juce::Graphics& g, float centreX, float centreY, float radius, bool filled)
{
    juce::Path star;
    for (int i = 0; i < 10; ++i)
    {
        const float angle = juce::degreesToRadians(36.0f * static_cast<float>(i));
        const float r = (i % 2 == 0) ? radius : radius * 0.45f;
        const juce::Point<float> point(centreX + r * std::sin(angle), centreY - r * std::cos(angle));
        if (i == 0)
            star.startNewSubPath(point);
        else
            star.lineTo(point);
    }
    star.closeSubPath();

    if (filled)
    {
        g.setColour(juce::Colour(gold));
        g.fillPath(star);
        g.setColour(juce::Colour(0xffe6a817));
        g.strokePath(star, juce::PathStrokeType(1.0f));
        return;
    }
    g.setColour(juce::Colour(0xff454c60));
    g.strokePath(star, juce::PathStrokeType(1.2f));
}

void PresetBrowserComponent::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected)
{
    // A row past the end yields -1, and the null check below then leaves it unpainted.
    const int p = presetIndexOfRow(row);
    const auto* preset = link.presets().getPreset(p);
    if (preset == nullptr)
        return;
    const int c = link.getCurrentProgram();
    const bool current = p == c;
    const float w = static_cast<float>(width), h = static_cast<float>(height);

    // The current program is marked even when another row holds the selection. Stripes go by row
    // rather than by preset position, so they still alternate in a filtered list.
    if (selected || current)
    {
        g.setGradientFill(juce::ColourGradient::vertical(juce::Colour(0xff2c3140), 0.0f, juce::Colour(0xff181b24), h));
        g.fillRect(0.0f, 0.0f, w, h);
        g.setColour(juce::Colour(gold));
        g.fillRect(0.0f, 0.0f, 4.0f, h);
    }
    else if (row % 2 == 1)
    {
        g.setColour(juce::Colour(0xff12141c));
        g.fillRect(0.0f, 0.0f, w, h);
    }

    g.setColour(juce::Colour(0xff1c202a));
    g.drawLine(0.0f, h - 1.0f, w, h - 1.0f);

    drawStar(g, 22.0f, h / 2.0f, 7.5f, preset->isFavorite);

    g.setFont(juce::Font(11.0f, juce::Font::bold));
    g.setColour(juce::Colour(0xff6e788e));
    // The number is the preset's one-based place in the full list, so filtering does not change
    // it: position 6 shows as "#007".
    g.drawText("#" + juce::String(p + 1).paddedLeft('0', 3), 42, 0, 36, height, juce::Justification::centredLeft, true);

    g.setFont(juce::Font(13.0f, current ? juce::Font::bold : juce::Font::plain));
    g.setColour(juce::Colour(current ? gold : 0xffe6e0d4));
    // The name starts at 88 and ends at width - 222, which leaves 12 pixels before the category
    // pill at width - 210. The pill and the badge are placed from the right edge, so only the name
    // stretches with the row.
    g.drawText(preset->name, 88, 0, width - 310, height, juce::Justification::centredLeft, true);

    const float pillY = static_cast<float>(height - 19) / 2.0f;
    auto pillColour = getCategoryColor(preset->category.toStdString());
    if (preset->category.isEmpty() || preset->category == "Default")
        pillColour = juce::Colour(DerurodLookAndFeel::accent);
    const juce::Rectangle<float> pill(w - 210.0f, pillY, 92.0f, 19.0f);
    g.setColour(pillColour.withAlpha(0.2f));
    g.fillRoundedRectangle(pill, 3.5f);
    g.setColour(pillColour.withAlpha(0.7f));
    g.drawRoundedRectangle(pill, 3.5f, 1.0f);
    g.setColour(pillColour);
    g.setFont(juce::Font(9.5f, juce::Font::bold));
    g.drawText(preset->category.isEmpty() ? juce::String("DEFAULT") : preset->category, pill,
               juce::Justification::centred, true);

    // ink colours the text and, for an outlined badge, the border; outlined also switches the text
    // to bold.
    struct Badge
    {
        const char* text;
        juce::uint32 fill;
        juce::uint32 ink;
        bool outlined;
    };
    // The order of the tests decides the badge: the user range comes first, so a user preset named
    // "SYN Glass" shows USER and not SYNTHS. The name prefixes count only for entries before
    // firstUserIndex, other than position 0.
    const Badge badge = p >= link.presets().firstUserIndex ? Badge {"USER", 0xff222634, 0xff9ca3af, false}
                        : p == 0                           ? Badge {"INIT", 0xff3b2712, 0xfff59e0b, true}
                        : preset->name.startsWith("SYN ")  ? Badge {"SYNTHS", 0xff1e1b4b, 0xff818cf8, true}
                        : preset->name.startsWith("RIV ")  ? Badge {"RIVIERA", 0xff2b2818, gold, true}
                                                           : Badge {"FACTORY", 0xff222634, 0xff9ca3af, false};
    const juce::Rectangle<float> badgeArea(w - 100.0f, pillY, 76.0f, 19.0f);
    g.setColour(juce::Colour(badge.fill));
    g.fillRoundedRectangle(badgeArea, 3.5f);
    if (badge.outlined)
    {
        g.setColour(juce::Colour(badge.ink).withAlpha(0.4f));
        g.drawRoundedRectangle(badgeArea, 3.5f, 1.0f);
    }
    g.setColour(juce::Colour(badge.ink));
    g.setFont(juce::Font(9.0f, badge.outlined ? juce::Font::bold : juce::Font::plain));
    g.drawText(badge.text, badgeArea, juce::Justification::centred, true);
}

void PresetBrowserComponent::paint(juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const float w = bounds.getWidth(), h = bounds.getHeight();

    g.setColour(juce::Colours::black.withAlpha(0.65f));
    g.fillRoundedRectangle(bounds.translated(0.0f, 4.0f), 8.0f);

    g.setGradientFill(juce::ColourGradient::vertical(juce::Colour(0xf813161f), 0.0f, juce::Colour(0xf80b0c10), h));
    g.fillRoundedRectangle(bounds, 8.0f);
    g.setColour(juce::Colour(0x66c5a059));
    g.drawRoundedRectangle(bounds, 8.0f, 1.2f);

    // These rules sit in the gaps left by resized: the upper one between the category buttons,
    // which end at 82, and the list at 106; the lower one between the list's end at h - 56 and the
    // footer at h - 38. Move them together with that layout.
    g.setColour(juce::Colour(0xff232836));
    g.drawLine(12.0f, 98.0f, w - 12.0f, 98.0f);
    g.drawLine(12.0f, h - 48.0f, w - 12.0f, h - 48.0f);

    const juce::Rectangle<float> plate(18.0f, 14.0f, 160.0f, 26.0f);
    g.setColour(juce::Colour(0xff1c202c));
    g.fillRoundedRectangle(plate, 4.0f);
    g.setColour(juce::Colour(0xff3b4356));
    g.drawRoundedRectangle(plate, 4.0f, 1.0f);

    // Three circles around the same centre, (28, 27), form the lamp; 27 is also the middle of the
    // plate. Shifting it means changing all three.
    const juce::Colour light(0xff00e5ff);
    g.setColour(light.withAlpha(0.35f));
    g.fillEllipse(23.0f, 22.0f, 10.0f, 10.0f);
    g.setColour(light);
    g.fillEllipse(25.0f, 24.0f, 6.0f, 6.0f);
    g.setColour(juce::Colours::white);
    g.fillEllipse(27.0f, 26.0f, 2.0f, 2.0f);

    g.setColour(juce::Colour(0xffe6c875));
    g.setFont(juce::Font(11.0f, juce::Font::bold));
    g.drawText("PRESET BROWSER", juce::Rectangle<float>(36.0f, 14.0f, 142.0f, 26.0f), juce::Justification::centred,
               true);
}

void PresetBrowserComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    // The search box grows with the panel between two limits. At 426 the formula gives 180, the
    // same as the fixed minimum, so the width does not jump there; from 726 on it stays at 480. In
    // between, the box ends 12 pixels before the close button.
    const int s = w < 426 ? 180 : juce::jmin(w, 726) - 246;
    searchBox.setBounds(190, 14, s, 26);
    // Lies over the search box, ending 2 pixels inside its right edge. It stays on top because the
    // constructor adds it after the box.
    clearSearchButton.setBounds(s + 166, 15, 22, 24);
    closeButton.setBounds(w - 44, 14, 28, 26);
    for (size_t i = 0; i < categoryButtons.size(); ++i)
        categoryButtons[i].setBounds(categoryFilters[i].x, 56, categoryFilters[i].width, 26);
    presetListBox.setBounds(16, 106, w - 32, h - 162);
    // As wide as the row leaves it, so a longer message (a failed import's reason) is read whole.
    statusLabel.setBounds(20, h - 38, juce::jmax(240, w - 516 - 28), 26);
    // The three buttons are placed from the right edge with 8 pixels between them. At a width of
    // 900 the save button starts at 384 and the status text ends at 376, so moving that button
    // means adjusting the status width as well.
    exportButton.setBounds(w - 185, h - 38, 165, 26);
    importButton.setBounds(w - 358, h - 38, 165, 26);
    saveButton.setBounds(w - 516, h - 38, 150, 26);
}

//==============================================================================
bool PresetBrowserComponent::exportShownPresetsTo(const juce::File& file)
{
    // A cancelled chooser returns an empty File, which ends here without a message.
    if (file == juce::File())
        return false;
    const auto& manager = link.presets();
    std::vector<VynDSP::PresetData> presets;
    // Only a real subset is exported as shown. With 200 presets and 12 shown, 12 are written; with
    // none shown, the full 200 are written rather than an empty bank.
    if (!filteredIndices.empty() && filteredIndices.size() < manager.presetList.size())
    {
        for (const int index : filteredIndices)
            if (const auto* preset = manager.getPreset(index))
                presets.push_back(*preset);
    }
    else
    {
        presets = manager.presetList;
    }
    // The chooser's default folder need not exist (a machine without a Documents folder); the
    // user accepted the path, so it is made.
    auto written = file.getParentDirectory().createDirectory();
    // The bank takes its name from the chosen file, without the extension.
    if (written.wasOk())
        written = VynDSP::PresetManager::exportBankToFile(file, presets, file.getFileNameWithoutExtension());
    if (written.failed())
    {
        statusLabel.setText(couldNotWriteText("BANK", file.getFullPathName(), written), juce::dontSendNotification);
        return false;
    }
    statusLabel.setText("BANK EXPORTED (" + juce::String(static_cast<int>(presets.size())) + " PRESETS)",
                        juce::dontSendNotification);
    return true;
}

bool PresetBrowserComponent::importBankFrom(const juce::File& file)
{
    // Covers a cancelled chooser too, again without a message.
    if (!file.existsAsFile())
        return false;
    std::vector<VynDSP::PresetData> presets;
    juce::String bankName, error;
    // The file is read in full into a local list before the manager is touched, so a failed read
    // leaves the presets as they were. A file that holds no presets counts as a failure.
    if (!VynDSP::PresetManager::importBankFromFile(file, presets, bankName, error) || presets.empty())
    {
        statusLabel.setText("IMPORT FAILED: " + file.getFileName() + " could not be read (" + error + ")",
                            juce::dontSendNotification);
        return false;
    }
    {
        // One write of each file for the whole bank.
        VynDSP::PresetManager::ScopedBatch batch(link.presets());
        for (const auto& preset : presets)
            link.presets().addCustomPreset(preset);
    }
    // The inner block has ended the batch by now, and the write result is read only after that.
    // The refilter comes before the import message, which its count would replace.
    updateFilteredList();
    // An import that could not be written to disk is gone at the next start: say so.
    const auto& written = link.presets().lastWriteResult();
    const juce::String unsaved = written.wasOk() ? "" : " - NOT SAVED TO DISK (" + written.getErrorMessage() + ")";
    statusLabel.setText("IMPORTED: " + juce::String(static_cast<int>(presets.size())) + " PRESETS (" + bankName + ")" +
                            unsaved,
                        juce::dontSendNotification);
    callIfSet(onPresetsChanged);
    // True means the presets are in the list, even when the disk write failed; that is reported
    // only in the status text.
    return true;
}

int PresetBrowserComponent::entryReplacedBySave(const juce::String& name) const
{
    // Trimmed the same way as in saveCurrentSoundAs, so the lookup uses the name that will be
    // stored. A negative result means no stored preset would be replaced.
    return VynDSP::PresetFiles::entryHoldingStoredPreset(link.presets(), name.trim());
}

// False does not always mean the save was refused: for a taken name the question has only been
// asked, and the save may follow later from its answer.
bool PresetBrowserComponent::requestSave(const juce::String& name, const juce::String& category)
{
    if (name.trim().isEmpty())
        return false;
    if (entryReplacedBySave(name) >= 0)
    {
        askToReplace(name.trim(), category);
        return false;
    }
    return saveCurrentSoundAs(name, category);
}

void PresetBrowserComponent::askToReplace(const juce::String& name, const juce::String& category)
{
    // The answer comes after this function has returned, so the callback holds its own copies of
    // the name and category and checks that the browser still exists.
    juce::Component::SafePointer<PresetBrowserComponent> safeBrowser(this);
    juce::AlertWindow::showAsync(juce::MessageBoxOptions()
                                     .withIconType(juce::MessageBoxIconType::QuestionIcon)
                                     .withTitle("REPLACE PRESET")
                                     .withMessage("A preset named " + name + " exists. Replace it?")
                                     .withButton("Replace")
                                     .withButton("Cancel")
                                     .withAssociatedComponent(this),
                                 [safeBrowser, name, category](int result)
                                 {
                                     if (safeBrowser == nullptr)
                                         return;
                                     if (auto* question = safeBrowser->replaceQuestion.getComponent())
                                         question->setLookAndFeel(nullptr);
                                     // "Replace" is 1; "Cancel", Escape and a closed window are 0.
                                     if (result == 1)
                                         safeBrowser->saveCurrentSoundAs(name, category);
                                 });
    // The window is up, modal, by the time showAsync returns on the message thread.
    replaceQuestion = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
    // The cast gives null when the modal component is not a JUCE alert window; the question then
    // simply keeps its own look.
    if (auto* question = replaceQuestion.getComponent())
        question->setLookAndFeel(&lookAndFeel);
}

// Stores the current sound under the trimmed name and makes it the current program. The result is
// true once the preset is in the list, whether or not the disk write worked; only an empty name
// gives false.
bool PresetBrowserComponent::saveCurrentSoundAs(const juce::String& name, const juce::String& category)
{
    const auto trimmed = name.trim();
    if (trimmed.isEmpty())
        return false;
    auto& manager = link.presets();
    const bool written = manager.addCustomPreset(
        link.captureCurrentParametersToPresetData(trimmed, category.isEmpty() ? juce::String("Synths") : category));
    // The entry just stored, never a factory entry that shares its name: the list, the heart and
    // the arrows all go on from what was saved.
    const int stored = VynDSP::PresetFiles::entryHoldingStoredPreset(manager, trimmed);
    // If the lookup finds nothing, the last entry in the list is taken. The program is set before
    // the refilter, which selects the current program's row.
    ProgramCalls::setCurrentProgramIndex(link, stored >= 0 ? stored : manager.getNumPresets() - 1);
    updateFilteredList();
    // The preset stays in the list for this session either way; say whether it will outlive it.
    statusLabel.setText(written ? "PRESET SAVED TO DISK: " + trimmed
                                : couldNotWriteText("PRESET", trimmed, manager.lastWriteResult()),
                        juce::dontSendNotification);
    callIfSet(onPresetsChanged);
    return true;
}

//==============================================================================
void PresetBrowserComponent::exportBankAction()
{
    // The chooser is kept in a member because launchAsync returns while the dialog is still open,
    // and destroying the chooser would end it.
    fileChooser = std::make_unique<juce::FileChooser>(
        "Export Orvelin preset bank (.vynbank)",
        juce::File::getSpecialLocation(juce::File::userDocumentsDirectory).getChildFile("ORVELIN_Bank.vynbank"),
        "*.vynbank", true);
    juce::Component::SafePointer<PresetBrowserComponent> safeBrowser(this);
    fileChooser->launchAsync(juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                                 juce::FileBrowserComponent::warnAboutOverwriting,
                             [safeBrowser](const juce::FileChooser& chooser)
                             {
                                 // The browser may be gone by the time the user answers. A
                                 // cancelled dialog also comes through here, and
                                 // exportShownPresetsTo turns its empty File away.
                                 if (safeBrowser != nullptr)
                                     safeBrowser->exportShownPresetsTo(chooser.getResult());
                             });
}

void PresetBrowserComponent::importBankAction()
{
    // Kept in the same member as the export chooser, so starting one replaces the other.
    fileChooser = std::make_unique<juce::FileChooser>(
        "Import preset pack or bank (.vynbank / .xml)",
        juce::File::getSpecialLocation(juce::File::userDocumentsDirectory), "*.vynbank;*.xml", true);
    juce::Component::SafePointer<PresetBrowserComponent> safeBrowser(this);
    fileChooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                             [safeBrowser](const juce::FileChooser& chooser)
                             {
                                 if (safeBrowser != nullptr)
                                     safeBrowser->importBankFrom(chooser.getResult());
                             });
}

void PresetBrowserComponent::saveCurrentPresetAction()
{
    // Only one save dialog exists at a time; pressing the button again brings the open one forward
    // with what was typed in it.
    if (auto* open = saveDialog.getComponent())
    {
        open->toFront(true);
        return;
    }

    // These defaults apply only when the current program has no preset to take a name and category
    // from.
    juce::String defaultName = "My Custom Patch", defaultCategory = "Synths";
    if (const auto* current = link.presets().getPreset(link.getCurrentProgram()))
    {
        defaultName = current->name;
        defaultCategory = current->category;
    }

    auto* dialog = new juce::AlertWindow(
        "SAVE PRESET", "Enter a name for your preset and choose a category:", juce::MessageBoxIconType::NoIcon, this);
    dialog->setLookAndFeel(&lookAndFeel);
    dialog->addTextEditor("presetName", defaultName, "Preset Name:");
    const auto& items = saveCategories();
    dialog->addComboBox("category", items, "Category:");
    // A category missing from the list gives index -1, which is raised to 0, so a preset in
    // "Default" starts out on "Synths".
    if (auto* box = dialog->getComboBoxComponent("category"))
        box->setSelectedItemIndex(juce::jmax(0, items.indexOf(defaultCategory)), juce::dontSendNotification);
    dialog->addButton("Save", 1, juce::KeyPress(juce::KeyPress::returnKey));
    dialog->addButton("Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey));
    saveDialog = dialog;

    juce::Component::SafePointer<PresetBrowserComponent> safeBrowser(this);
    juce::Component::SafePointer<juce::AlertWindow> safeDialog(dialog);
    // The final true argument hands the window to JUCE, which deletes it once it is dismissed.
    // That is why it is created with a plain new, and why the callback and the browser refer to it
    // through safe pointers.
    dialog->enterModalState(true,
                            juce::ModalCallbackFunction::create(
                                [safeBrowser, safeDialog](int result)
                                {
                                    if (safeDialog == nullptr)
                                        return;
                                    // Detached before the early return below, so a cancelled
                                    // dialog also lets go of the shared look before it is deleted.
                                    safeDialog->setLookAndFeel(nullptr);
                                    if (safeBrowser == nullptr || result != 1)
                                        return;
                                    // The fields are read here because the window is deleted once
                                    // the callback is done.
                                    const auto name = safeDialog->getTextEditorContents("presetName");
                                    const auto& categories = saveCategories();
                                    const auto* box = safeDialog->getComboBoxComponent("category");
                                    const int chosen = box != nullptr ? box->getSelectedItemIndex() : -1;
                                    // With nothing selected the index is -1, which fails the range
                                    // check and falls back to "Synths". requestSave may open the
                                    // replace question instead of saving at once.
                                    safeBrowser->requestSave(name, juce::isPositiveAndBelow(chosen, categories.size())
                                                                       ? categories[chosen]
                                                                       : juce::String("Synths"));
                                }),
                            true);
}

} // namespace VynUI
