#pragma once

#include "presets/PresetData.h"

#include <algorithm>
#include <initializer_list>

// The keyword test of the themed banks' finishing steps.
namespace VynDSP::BankStep
{

// True when `keyword` occurs anywhere in the code-stage name or, failing that, in the whole tags
// string: byte for byte and case-sensitive, across word boundaries and the ';' separators, so
// "Sweep" matches the tag Sweeping while "Io" never matches the "io" of Gravitational. An empty
// keyword matches every preset.
inline bool textHas(const PresetData& preset, const char* keyword)
{
    if (keyword == nullptr || *keyword == '\0')
        return true;
    return preset.name.contains(keyword) || preset.tags.contains(keyword);
}

// One group of keywords, tried in order; the first that matches ends the test.
inline bool textHasAny(const PresetData& preset, std::initializer_list<const char*> keywords)
{
    return std::any_of(keywords.begin(), keywords.end(),
                       [&preset](const char* keyword) { return textHas(preset, keyword); });
}

} // namespace VynDSP::BankStep
