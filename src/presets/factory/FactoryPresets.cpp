#include "presets/PresetManager.h"
#include "presets/banks/FrenchRivieraBank.h"
#include "presets/banks/SpaceSynthsBank.h"
#include "presets/factory/EmbeddedPresets.h"
#include "presets/factory/FactoryBlocks.h"
#include "presets/factory/FactoryCatalogue.h"
#include "presets/factory/FactoryLevelTrims.h"
#include "presets/factory/FactoryUserPrograms.h"
#include "presets/factory/generated/FactoryRecords.h"

#include <utility>

namespace VynDSP
{
namespace
{
// Room for every factory entry and some user presets, reserved before the first append so that
// no factory append moves the records (entry 0 keeps its address through the whole build).
constexpr size_t kReservedEntries = 650;
} // namespace

void PresetManager::initPresets()
{
    presetList.clear();
    presetList.reserve(kReservedEntries);

    // The templates are the starting records of the keys and classic-sound pianos; they hold
    // their path 2 and 3 filter and envelope values before those blocks copy them.
    int nextTemplate = 0;
    buildTemplateRecords(
        [this, &nextTemplate](PresetData&& record, const FactoryStepArgs&)
        {
            if (nextTemplate < numTemplatePresets)
                templatePresets[nextTemplate++] = std::move(record);
        });
    for (auto& t : templatePresets)
        t.synth.resolveVcoFilterEnvDefaults();

    buildDefaultRecord([this](PresetData&& record, const FactoryStepArgs&) { presetList.push_back(record); });

    // Block order fixes every list index: the catalogue, the trims and the user programs address
    // entries by position.
    initSpaceSynthsBank(presetList);                   // 1-49
    appendKeysPresets(presetList, templatePresets);    // 50-85
    appendPadPresets(presetList);                      // 86-115
    appendBassPresets(presetList);                     // 116-167
    appendBrassPresets(presetList);                    // 168-197
    appendArpeggioPresets(presetList);                 // 198-227
    appendLeadPresets(presetList);                     // 228-255
    appendExperimentalPresets(presetList);             // 256-285
    appendClassicPresets(presetList, templatePresets); // 286-325
    appendAstralPresets(presetList);                   // 326-360
    appendSequencePresets(presetList);                 // 361-400
    appendSplitPresets(presetList);                    // 401-428
    appendModularPresets(presetList);                  // 429-458
    initFrenchRivieraBank(presetList);                 // 459-558
    applyUserPresetOverrides(presetList);
    appendUserIntegratedPresets(presetList); // 559-585

    for (auto& entry : presetList)
        entry.synth.resolveVcoFilterEnvDefaults();

    applyFactoryMetadata(presetList, {&templatePresets[0], &templatePresets[1], &templatePresets[2]});
    applyFactoryLevelTrims(presetList, {&templatePresets[0], &templatePresets[1], &templatePresets[2]});

    // Taken after the catalogue and the trims, so the programs carry final categories, tags and
    // trimmed levels, and before the user's presets can replace entry 0.
    fillFactoryUserPrograms(presetList, userPrograms);

    firstUserIndex = static_cast<int>(presetList.size());
    loadUserPresetsFromDisk();
    loadFavoritesFromDisk();
}

} // namespace VynDSP
