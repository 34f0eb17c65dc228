#include "presets/factory/FactoryLevelTrims.h"

namespace VynDSP
{

void applyFactoryLevelTrims(std::vector<PresetData>&, std::initializer_list<PresetData*>)
{
    // filled by the catalogue
}

} // namespace VynDSP
