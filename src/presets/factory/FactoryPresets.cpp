#include "presets/PresetManager.h"

#include <iterator>

namespace VynDSP
{
namespace
{
// The factory entry each user program starts from, programs A-1 to B-8. An entry the list
// does not (yet) hold falls back to entry (program modulo list size).
constexpr int kUserProgramSources[PresetManager::numUserPrograms] = {0,   50,  52,  53,  56,  86,  87,  91,
                                                                     116, 117, 118, 168, 169, 171, 198, 200};

// Entry 0, the preset a fresh instance starts with. The rest of the factory library appends
// its banks after it.
void appendFactoryEntries(std::vector<PresetData>& list)
{
    PresetData defaultPreset;
    defaultPreset.name = "Default";
    defaultPreset.category = "";
    list.push_back(defaultPreset);
}
} // namespace

void PresetManager::initPresets()
{
    presetList.clear();
    appendFactoryEntries(presetList);
    for (auto& t : templatePresets)
        t.synth.resolveVcoFilterEnvDefaults();
    for (auto& entry : presetList)
        entry.synth.resolveVcoFilterEnvDefaults();

    const int size = static_cast<int>(presetList.size());
    for (int i = 0; i < numUserPrograms && size > 0; ++i)
    {
        const int source = kUserProgramSources[i] < size ? kUserProgramSources[i] : i % size;
        userPrograms[i] = presetList[static_cast<size_t>(source)];
        userPrograms[i].name = userProgramName(i);
    }

    firstUserIndex = size;
    loadUserPresetsFromDisk();
    loadFavoritesFromDisk();
}

} // namespace VynDSP
