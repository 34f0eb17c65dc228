#pragma once

#include "presets/PresetData.h"

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace VynDSP
{

// A level change for the factory preset of this exact name, in dB.
struct FactoryLevelTrim
{
    std::string_view name;
    float trimDb;
};

inline constexpr std::size_t kFactoryLevelTrimRows = 455;

// Sorted by name in byte order; names are unique. Generated from
// tools/data/factory_level_trims.tsv.
extern const std::array<FactoryLevelTrim, kFactoryLevelTrimRows> kFactoryLevelTrims;

// Balances the finished factory presets' loudness: every entry of `list`, then each non-null
// record of `templates`, whose name has a row of at least 0.05 dB takes that change, as far as
// its section volumes allow (the loudest enabled section stops at 10) and the rest as output
// trim. Presets without a row, or with no audible section, are left alone.
void applyFactoryLevelTrims(std::vector<PresetData>& list, std::initializer_list<PresetData*> templates);

} // namespace VynDSP
