#pragma once

#include "presets/PresetData.h"

#include <initializer_list>
#include <vector>

namespace VynDSP
{

void applyFactoryMetadata(std::vector<PresetData>& list, std::initializer_list<PresetData*> templates);

} // namespace VynDSP
