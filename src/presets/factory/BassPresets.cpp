#include "presets/factory/BassPresets.h"
#include "presets/factory/FactoryStepSupport.h"

#include "presets/factory/FactoryBlocks.h"
#include "presets/factory/generated/FactoryRecords.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <utility>

namespace VynDSP
{
namespace
{
// Rack module types the bass step loads.
using FactoryStep::chowTape;
constexpr int32_t opticalComp = 1;
constexpr int32_t chowCentaur = 20;
constexpr int32_t rotarySpeaker = 31;

struct RackSetting
{
    int slot;
    int32_t type;
    float knobs[PresetFXSlot::numKnobs];
};

// Glues a sub-heavy patch together without squashing its attack.
constexpr RackSetting subCompressor {0, opticalComp, {3.5f, 4.5f, 5.0f, 5.5f, 7.0f}};
// Overdrive for squelchy resonant lines; the mix follows the gain so the dry body stays.
constexpr RackSetting acidDrive {0, chowCentaur, {4.5f, 6.5f, 6.5f, 5.2f, 4.5f}};
constexpr RackSetting rubberDrive {0, chowCentaur, {4.0f, 6.0f, 6.2f, 5.0f, 4.0f}};
// Tape saturation into an optical compressor for a round, punchy front end.
constexpr RackSetting punchTape {0, chowTape, {3.6f, 2.0f, 5.5f, 1.0f, 4.2f}};
constexpr RackSetting punchCompressor {1, opticalComp, {4.8f, 6.0f, 4.0f, 6.0f, 6.5f}};
constexpr RackSetting organRotary {0, rotarySpeaker, {5.5f, 4.5f, 3.0f, 7.5f, 6.0f}};
constexpr RackSetting slapDrive {0, chowCentaur, {3.8f, 6.5f, 6.5f, 4.8f, 4.0f}};

// A slot is always written whole (type, on, in series, all five knobs) and switches the rack on.
void writeRackSlot(PresetData& preset, const RackSetting& setting)
{
    FactoryStep::setRackSlot(preset, setting.slot, setting.type, setting.knobs, PresetFXSlot::numKnobs);
}

using FactoryStep::nameHas;

// Values at or below this count as never set.
constexpr float unset = FactoryStep::unsetAtOrBelow;
} // namespace

void finishBassPreset(std::vector<PresetData>& list, PresetData preset)
{
    auto& synth = preset.synth;
    preset.category = "Bass";
    preset.strings.output = false;
    preset.arp.on = false;
    synth.assignMode = 1; // retrigger: every note restarts the envelopes, as a bass line expects

    if (synth.unisonMode == 0)
        synth.unisonSpread = 0.0f; // a mono-centred low end unless the patch stacks voices
    if (synth.velToFilter < 0.0f)
        synth.velToFilter = 5.0f;
    if (synth.analogDrift <= unset)
        synth.analogDrift = 1.0f;
    synth.hpfCutoff = 18.0f; // clears rumble below the lowest bass fundamentals
    if (synth.egAttack <= 0.0001f)
        synth.egAttack = 0.0035f; // an instant attack clicks on a low sine

    if (nameHas(preset, {"Sub", "Deep", "Sine", "808", "Motown", "Dub"}))
    {
        // Sub patches keep a few milliseconds of attack so the fundamental starts without a click.
        synth.egAttack = std::max(synth.egAttack, 0.006f);
        if (synth.subLevel <= unset)
        {
            synth.subLevel = 6.5f;
            synth.subOct = 0;
            synth.subWave = 1;
        }
        writeRackSlot(preset, subCompressor);
    }
    else if (synth.subLevel <= unset)
    {
        synth.subLevel = 4.5f;
        synth.subOct = 0;
        synth.subWave = 0;
    }

    if (synth.vcfDrive <= unset)
        synth.vcfDrive = 2.8f;

    const RackSetting* drive = nullptr;
    if (nameHas(preset, {"Acid"}))
    {
        synth.vco1Wave = 7; // "303 Square"
        if (synth.vco2On)
            synth.vco2Wave = 8; // "Alpha Juno Saw"
        drive = &acidDrive;
    }
    else if (nameHas(preset, {"Rubber", "Detroit", "Zap"}))
    {
        drive = &rubberDrive;
    }
    if (drive != nullptr)
    {
        synth.vcfMode = 5; // 18 dB low-pass
        writeRackSlot(preset, *drive);
    }

    if (nameHas(preset, {"Moog", "Punch"}))
    {
        synth.warpMode = 2; // asymmetric
        if (synth.vco1Wavefold <= unset)
            synth.vco1Wavefold = 2.2f;
        writeRackSlot(preset, punchTape);
        writeRackSlot(preset, punchCompressor);
    }
    else if (nameHas(preset, {"Sub", "30Hz", "808", "Dub"}))
    {
        synth.vco1Wave = 35; // "Warm Octaves"
    }
    else if (nameHas(preset, {"Organ", "House"}))
    {
        synth.vco1Wave = 24; // "Drawbar 888"
        synth.vco2Wave = 25; // "Gospel Organ"
        writeRackSlot(preset, organRotary);
    }
    else if (nameHas(preset, {"Slap"}))
    {
        synth.vco1Wave = 15; // "Digital Wire"
        synth.vcfMode = 2;   // band-pass
        if (synth.vcfReso < 3.0f)
            synth.vcfReso = 5.2f;
        writeRackSlot(preset, slapDrive);
    }

    if (synth.crossMod <= unset && nameHas(preset, {"Slap", "Cyber"}))
        synth.crossMod = 2.4f;
    if (synth.filterFm <= unset && nameHas(preset, {"Acid", "Reese"}))
        synth.filterFm = 1.9f;
    if (synth.unisonMode == 0 && nameHas(preset, {"Reese", "Sync", "Saw"}))
    {
        synth.unisonMode = 3; // "MONO 4"
        synth.unisonDetune = 2.4f;
        synth.unisonSpread = 5.0f;
    }

    list.push_back(std::move(preset));
}

// Records: tools/data/factory/blocks/bass.txt.
void appendBassPresets(std::vector<PresetData>& list)
{
    buildBassRecords(
        [&list](PresetData&& record, const FactoryStepArgs& args)
        {
            juce::ignoreUnused(args);
            finishBassPreset(list, std::move(record));
        });
}

} // namespace VynDSP
