#include "presets/banks/FrenchRivieraBank.h"
#include "presets/factory/generated/FactoryRecords.h"

#include <utility>

namespace VynDSP
{
namespace
{
// The bank's finishing step: it owns its copy of the record and appends it exactly once.
void finishFrenchRivieraPreset(std::vector<PresetData>& list, PresetData preset)
{
    preset.synth.resolveVcoFilterEnvDefaults();
    list.push_back(std::move(preset));
}
} // namespace

// Records: tools/data/factory/blocks/french_riviera.txt.
void initFrenchRivieraBank(std::vector<PresetData>& list)
{
    buildFrenchRivieraRecords([&list](PresetData&& record, const FactoryStepArgs&)
                              { finishFrenchRivieraPreset(list, std::move(record)); });
}

} // namespace VynDSP
