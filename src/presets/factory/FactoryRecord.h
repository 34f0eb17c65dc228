#pragma once

#include "presets/PresetData.h"

#include <cstdint>
#include <functional>

namespace VynDSP
{

// What a block hands its finishing step beside the record: the classic-sound step's category
// text, the sequence step's step-shaper pattern, and whether the record goes through the step at
// all (a few bank presets are appended exactly as built).
struct FactoryStepArgs
{
    const char* category = nullptr;
    int32_t pattern = -1;
    bool finish = true;
};

// Receives each code-stage record of a block, in build order.
using FactoryRecordSink = std::function<void(PresetData&&, const FactoryStepArgs&)>;

} // namespace VynDSP
