#include "presets/banks/SpaceSynthsBank.h"
#include "presets/factory/generated/FactoryRecords.h"

#include <utility>

namespace VynDSP
{
namespace
{
// The bank's finishing step: it owns its copy of the record and appends it exactly once.
void finishSpaceSynthsPreset(std::vector<PresetData>& list, PresetData preset)
{
    preset.synth.resolveVcoFilterEnvDefaults();
    list.push_back(std::move(preset));
}
} // namespace

// Records: tools/data/factory/blocks/space_synths.txt. A few presets were voiced complete and
// are appended exactly as built.
void initSpaceSynthsBank(std::vector<PresetData>& list)
{
    buildSpaceSynthsRecords(
        [&list](PresetData&& record, const FactoryStepArgs& args)
        {
            if (args.finish)
                finishSpaceSynthsPreset(list, std::move(record));
            else
                list.push_back(std::move(record));
        });
}

} // namespace VynDSP
