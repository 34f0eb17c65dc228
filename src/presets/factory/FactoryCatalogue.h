#pragma once

#include "presets/PresetData.h"

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace VynDSP
{

// A factory entry's released name, browser category and tags (words joined by ";").
struct FactoryMetadataRow
{
    std::string_view name;
    std::string_view category;
    std::string_view tags;
};

inline constexpr std::size_t kFactoryMetadataRows = 586;

// One row per factory list entry, by list index. Row 0 is what an entry 0 that is not the
// "Default" preset becomes. Generated from tools/data/factory_catalogue.tsv.
extern const std::array<FactoryMetadataRow, kFactoryMetadataRows> kFactoryMetadata;

// Gives the factory entries their released names, categories and tags, which the builders'
// own working names do not carry: entry 0 stays or becomes "Default" with no category, entries
// 1 to 585 take their rows, and entries past the factory part keep theirs. Each non-null
// record of `templates` that still bears an old factory name gets its current one. Running it
// again changes nothing.
void applyFactoryMetadata(std::vector<PresetData>& list, std::initializer_list<PresetData*> templates);

} // namespace VynDSP
