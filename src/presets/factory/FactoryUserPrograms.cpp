#include "presets/factory/FactoryUserPrograms.h"

#include "presets/PresetManager.h"

namespace VynDSP
{
namespace
{
static_assert(PresetManager::numUserPrograms == 16);

// The factory entry each program starts from: "Default", then pianos, organ, pads, basses,
// brass and arpeggios.
constexpr size_t kUserProgramSources[PresetManager::numUserPrograms] = {0,   50,  52,  53,  56,  86,  87,  91,
                                                                        116, 117, 118, 168, 169, 171, 198, 200};
} // namespace

void fillFactoryUserPrograms(const std::vector<PresetData>& list, PresetData (&programs)[16])
{
    const size_t size = list.size();
    if (size == 0)
        return;
    for (int i = 0; i < PresetManager::numUserPrograms; ++i)
    {
        const size_t wanted = kUserProgramSources[i];
        programs[i] = list[wanted < size ? wanted : size_t(i) % size];
        programs[i].name = PresetManager::userProgramName(i);
    }
}

} // namespace VynDSP
