#include "presets/PresetManager.h"
#include "presets/factory/EmbeddedPresets.h"

namespace VynDSP
{
namespace
{
// The presets kept as preset texts, in list order, then the null slot that ends the table. The
// texts are generated from tools/data/factory/embedded.txt.
constexpr const char* kNewPresets[] = {
#include "presets/factory/generated/IntegratedPresetTexts.inc"
    nullptr,
};
} // namespace

void appendUserIntegratedPresets(std::vector<PresetData>& list)
{
    for (const char* const* text = kNewPresets; *text != nullptr; ++text)
    {
        const auto element = juce::parseXML(juce::String::fromUTF8(*text));
        if (element == nullptr)
            continue;
        PresetData preset;
        PresetManager::xmlToPreset(*element, preset);
        list.push_back(preset);
    }
}

} // namespace VynDSP
