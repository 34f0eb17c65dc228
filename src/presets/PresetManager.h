#pragma once

#include "presets/PresetData.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <set>
#include <vector>

namespace VynDSP
{

// The processor's preset store: the preset list that program numbers index (factory presets
// first, then the user's), the favourite names, the 16 user programs and the factory
// templates, and the user's preset files in the per-user "Orvelin" folder. Message thread
// only; the audio thread never touches it.
class PresetManager
{
public:
    static constexpr int numUserPrograms = 16;
    static constexpr int numTemplatePresets = 3;

    // Builds the factory list, then loads the user presets and the favourites.
    PresetManager();

    // Fills the list with the factory entries (entry 0 is "Default"), the templates and the
    // user programs, sets firstUserIndex, then loads the user's files.
    void initPresets();

    // Appends the stored user presets; a stored "Default" replaces entry 0. The index
    // "user_presets.xml" is their one source while it reads; when it is damaged, or missing beside
    // preset files, they are read back from the per-preset files of "UserPresets" instead, and
    // recoveryNotice() says so.
    void loadUserPresetsFromDisk();
    // What the last load had to do without the index, for the preset browser's status line;
    // empty when the index was read (or there was nothing to read).
    const juce::String& recoveryNotice() const noexcept { return loadNotice; }
    // Replaces the favourite names from the favourites file and sets every entry's flag.
    void loadFavoritesFromDisk();

    // Flips one entry's favourite flag and its name in the set, then saves the favourites. When
    // they could not be written the flip is taken back and the result says why.
    juce::Result toggleFavorite(int index);
    std::vector<int> getFavoriteIndices() const;

    // Stores a preset as a user preset: "Default" replaces entry 0, a user preset of the same
    // name is replaced in place, anything else is appended. Then saves both files.
    // False when the preset files could not be written (the preset is still in the list).
    bool addCustomPreset(const PresetData& preset);

    // bank 0 or 1 (A or B), slot 0..7; anything else is ignored.
    void saveUserProgram(int bank, int slot, const PresetData& preset);
    static juce::String userProgramName(int program);

    // Both fail, with the reason, when a file could not be written; the in-memory state stays as
    // it is.
    // Every user preset is written to a file of its own in "UserPresets": its name as a legal file
    // name, or, when an earlier entry holds that name or the file there holds something else, the
    // first free variant "NAME 2", "NAME 3", ...
    juce::Result saveUserPresetsToDisk() const;
    juce::Result saveFavoritesToDisk() const;

    // False when the last write of the preset files after a change failed, so the change lives
    // only in memory; a batch's writes count when the batch ends. Importers report it, since an
    // import that is not on disk is gone at the next start.
    bool lastWriteSucceeded() const noexcept { return lastWrite.wasOk(); }
    const juce::Result& lastWriteResult() const noexcept { return lastWrite; }

    // Holds back the file writes of addCustomPreset and toggleFavorite while alive, so a bulk
    // import writes each file once, when the outermost batch ends, with the same content the
    // last change would have written.
    class ScopedBatch
    {
    public:
        explicit ScopedBatch(PresetManager& owner);
        ~ScopedBatch();
        ScopedBatch(const ScopedBatch&) = delete;
        ScopedBatch& operator=(const ScopedBatch&) = delete;

    private:
        PresetManager& manager;
    };

    // The preset element: see PresetXml.h.
    static std::unique_ptr<juce::XmlElement> presetToXml(const PresetData& preset);
    static bool xmlToPreset(const juce::XmlElement& element, PresetData& preset);

    // Preset and bank files (PresetFiles.cpp). Readers append to their output vector and return
    // false, leaving the record or the vector as it was, for a file that holds no preset.
    // Fails, with the reason, when the file could not be written; what was there stays as it was.
    static juce::Result exportBankToFile(const juce::File& file, const std::vector<PresetData>& presets,
                                         const juce::String& bankName);
    static bool importBankFromFile(const juce::File& file, std::vector<PresetData>& out, juce::String& bankName);
    // The same; on false `error` says why the file gave no preset, in the reader's words.
    static bool importBankFromFile(const juce::File& file, std::vector<PresetData>& out, juce::String& bankName,
                                   juce::String& error);
    static bool varToPreset(const juce::var& object, PresetData& preset);
    static bool jsonToBank(const juce::String& json, std::vector<PresetData>& out, juce::String& bankName);
    static bool importPresetFromFile(const juce::File& file, PresetData& preset);
    static bool importBankFromOrvelinFile(const juce::File& file, std::vector<PresetData>& out, juce::String& bankName);
    // Adds the presets of the ".orvelin", ".json" and ".vynbank" files directly inside `folder`
    // as user presets; returns how many were added. The current program is not touched.
    int importBankFromDirectory(const juce::File& folder);

    // The product folder ("Orvelin") and the older one beside it ("VYN"), which is only read.
    static juce::File productFolder();
    static juce::File legacyFolder();
    // A preset name as a file name: no path separators or reserved characters, no "..",
    // never empty or hidden.
    static juce::String legalPresetFileName(const juce::String& presetName);

    int getNumPresets() const noexcept { return static_cast<int>(presetList.size()); }
    const PresetData* getPreset(int index) const noexcept;

    int firstUserIndex = 0;
    std::vector<PresetData> presetList;
    std::set<juce::String> favoriteNames; // ordered byte-wise: names are UTF-8
    PresetData userPrograms[numUserPrograms];
    PresetData templatePresets[numTemplatePresets];

private:
    bool saveAfterChange(bool userPresets, bool favorites);

    int batchDepth = 0;
    juce::Result lastWrite = juce::Result::ok();
    bool userPresetsPending = false;
    bool favoritesPending = false;

    // A product file that was present but could not be read is moved aside before anything
    // replaces it, so a save never leaves less than the file held.
    mutable bool setAsideUserPresetsFile = false;
    mutable bool setAsideFavoritesFile = false;
    juce::String loadNotice;
};

} // namespace VynDSP
