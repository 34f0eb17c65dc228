#include "presets/factory/FactoryCatalogue.h"

namespace VynDSP
{

void applyFactoryMetadata(std::vector<PresetData>&, std::initializer_list<PresetData*>)
{
    // filled by the catalogue
}

} // namespace VynDSP
