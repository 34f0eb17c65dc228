#include "presets/PresetManager.h"
#include "presets/factory/EmbeddedPresets.h"

namespace VynDSP
{
namespace
{
// The presets kept as preset texts, in list order, then the null slot that ends the table. Each
// text holds one preset element; until a preset is voiced its text carries only its name and
// category, and the reader leaves every other field at PresetData().
constexpr const char* kNewPresets[] = {
    // entry 559
    R"(<ORVELIN_PRESET name="Abstractions" category="Keys" tags="Vintage"/>)",
    // entry 560
    R"(<ORVELIN_PRESET name="BAS 52: SH-101 Low Bass 2" category="Bass" tags="Vintage"/>)",
    // entry 561
    R"(<ORVELIN_PRESET name="BAS 53: SH-101 Long Bass" category="Bass" tags="Vintage"/>)",
    // entry 562
    R"(<ORVELIN_PRESET name="Bells in Water" category="Bass" tags="Vintage"/>)",
    // entry 563
    R"(<ORVELIN_PRESET name="Bouncy Grace" category="Bass" tags="Vintage"/>)",
    // entry 564
    R"(<ORVELIN_PRESET name="Chromatic" category="Keys" tags="Vintage"/>)",
    // entry 565
    R"(<ORVELIN_PRESET name="Elephants" category="Bass" tags="Vintage"/>)",
    // entry 566
    R"(<ORVELIN_PRESET name="Gattaca" category="Keys" tags="Vintage"/>)",
    // entry 567
    R"(<ORVELIN_PRESET name="Hollow" category="Pad" tags="Vintage"/>)",
    // entry 568
    R"(<ORVELIN_PRESET name="Hopeman" category="Pad" tags="Vintage"/>)",
    // entry 569
    R"(<ORVELIN_PRESET name="Lavomatic" category="Keys" tags="Vintage"/>)",
    // entry 570
    R"(<ORVELIN_PRESET name="Magician" category="Bass" tags="Vintage"/>)",
    // entry 571
    R"(<ORVELIN_PRESET name="Mellow" category="Bass" tags="Vintage"/>)",
    // entry 572
    R"(<ORVELIN_PRESET name="Mulholland Drive" category="Pad" tags="Vintage"/>)",
    // entry 573
    R"(<ORVELIN_PRESET name="Night Driver" category="Keys" tags="Vintage"/>)",
    // entry 574
    R"(<ORVELIN_PRESET name="Night Sky" category="Bass" tags="Vintage"/>)",
    // entry 575
    R"(<ORVELIN_PRESET name="Printemps" category="Keys" tags="Vintage"/>)",
    // entry 576
    R"(<ORVELIN_PRESET name="Right ?" category="Keys" tags="Vintage"/>)",
    // entry 577
    R"(<ORVELIN_PRESET name="Space Elevator" category="Pad" tags="Vintage"/>)",
    // entry 578
    R"(<ORVELIN_PRESET name="Sweet Morning" category="Keys" tags="Vintage"/>)",
    // entry 579
    R"(<ORVELIN_PRESET name="Violence" category="Keys" tags="Vintage"/>)",
    // entry 580
    R"(<ORVELIN_PRESET name="Young Prodigy" category="Keys" tags="Vintage"/>)",
    // entry 581
    R"(<ORVELIN_PRESET name="Gelato 1970's" category="Keys" tags="Vintage"/>)",
    // entry 582
    R"(<ORVELIN_PRESET name="Paris to Berlin" category="Pad" tags="Vintage"/>)",
    // entry 583
    R"(<ORVELIN_PRESET name="Orvelin Grand Piano" category="Keys" tags="Vintage"/>)",
    // entry 584
    R"(<ORVELIN_PRESET name="Little Angel" category="Arp/Seq" tags="Vintage"/>)",
    // entry 585
    R"(<ORVELIN_PRESET name="Revenge" category="Arp/Seq" tags="Vintage"/>)",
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
