/*
 * Turns built records into finished presets and appends them to the caller's list. One function
 * edits its own copy of a record in stages: engines, waves, filter and warp, inheritance, LFOs,
 * high-pass and rack. Within a stage the keyword groups mostly form an if/else chain, so the first
 * match wins, and a preset can fall into different families at different stages. Later stages read
 * what earlier ones wrote, so their order matters: a third oscillator added with the waves gets
 * its LFO route further down. The code-stage name is matched whole, by substring and by number, so
 * renaming a preset can change its sound.
 */
#include "presets/banks/FrenchRivieraBank.h"
#include "presets/factory/FactoryStepSupport.h"
#include "presets/factory/generated/FactoryRecords.h"

#include <initializer_list>
#include <string>
#include <unordered_set>
#include <utility>

namespace VynDSP
{
namespace
{
// Whole code-stage names, compared exactly: only these presets were voiced with the string
// ensemble or the brass section, every other one mutes that engine.
const std::unordered_set<std::string>& allowedStringsPresets()
{
    // Built once, on the first call. An entry that differs from the record's name by a single
    // character no longer matches, and that preset loses its strings.
    static const std::unordered_set<std::string> names {
        "RIV 14: Escalet Piano", "RIV 16: Antibes Strings", "RIV 43: Palace Horizon", "RIV 80: Port Hercule Pad",
        "RIV 82: Rock Choir",    "RIV 86: Rose Garden",     "RIV 100: Cote d'Azur",
    };
    return names;
}

// RIV 80 and RIV 100 stand in both sets, so they may keep both engines.
const std::unordered_set<std::string>& allowedBrassPresets()
{
    static const std::unordered_set<std::string> names {
        "RIV 08: Club 55 House",    "RIV 12: Saint-Tropez Brass", "RIV 58: Mont Vinaigre Horn",
        "RIV 68: Chateau Brass",    "RIV 76: Saint-Paul Brass",   "RIV 79: Monte-Carlo",
        "RIV 80: Port Hercule Pad", "RIV 84: Larvotto Sax Synth", "RIV 100: Cote d'Azur",
    };
    return names;
}

// Case-sensitive substring test over the name, then the whole ";"-joined tags string: "Organ" is
// found in "Organic", "Pad" in a name ending "Pad".
struct ContainsTest
{
    // These refer to the preset's own strings, so the test must not be used once the preset has
    // been moved from.
    const juce::String& name;
    const juce::String& tags;

    bool operator()(std::initializer_list<const char*> keywords) const
    {
        for (const char* keyword : keywords)
            if (name.contains(keyword) || tags.contains(keyword))
                return true;
        return false;
    }
};

// The preset number as the code-stage name starts, "RIV 07: ..." -> 7; 0 for anything else.
int rivieraNumber(const juce::String& name)
{
    if (!name.startsWith("RIV "))
        return 0;
    const auto digits = name.substring(4).upToFirstOccurrenceOf(":", false, false);
    // Without a colon the whole remainder comes back as digits, so "RIV 07" needs the last test to
    // be rejected. The empty test covers "RIV : ...", since an empty text passes containsOnly.
    if (digits.isEmpty() || !digits.containsOnly("0123456789") || !name.substring(4).contains(":"))
        return 0;
    return digits.getIntValue();
}

bool isOneOf(int number, std::initializer_list<int> numbers)
{
    for (int n : numbers)
        if (n == number)
            return true;
    return false;
}

// Rack module types the step loads into slot 0.
constexpr int32_t chowTape = 0;
constexpr int32_t cloudsGrain = 7;
constexpr int32_t miRings = 10;
constexpr int32_t chowCentaur = 20;
constexpr int32_t rotarySpeaker = 31;
constexpr int32_t chowCassette = 32;

// Leaves detune and envelope as they are; callers set those they need afterwards.
void switchOnVco3(SynthParams& synth, int32_t scale, int32_t wave)
{
    synth.vco3On = true;
    synth.vco3Scale = scale;
    synth.vco3Wave = wave;
}

// Delay and fade time are not touched, so a caller that wants a late onset sets them after this
// call.
void setLfo(LFOParams& lfo, int32_t wave, int32_t target, float speed, float depth)
{
    lfo.on = true;
    lfo.wave = wave;
    lfo.target = target;
    lfo.speed = speed;
    lfo.depth = depth;
}
} // namespace

void finishFrenchRivieraPreset(std::vector<PresetData>& list, PresetData preset)
{
    auto& synth = preset.synth;
    const ContainsTest has {preset.name, preset.tags};
    const auto& category = preset.category;
    const int number = rivieraNumber(preset.name);
    const std::string name = preset.name.toStdString();

    // Engines.
    if (allowedStringsPresets().count(name) == 0)
        preset.strings.output = false;
    // The sets only permit an engine: a listed preset whose record has it off stays without it.
    if (allowedBrassPresets().count(name) == 0)
        preset.brass.output = false;

    // Oscillator waves.
    if (has({"Rhodes", "EP", "Pampelonne"}))
    {
        synth.vco1Wave = 13;
        // Only waves 1 and 5 give way to 12; another choice for oscillator 2 is kept.
        if (synth.vco2Wave == 1 || synth.vco2Wave == 5)
            synth.vco2Wave = 12;
        if (FactoryStep::isUnset(synth.crossMod))
            synth.crossMod = 1.2f;
    }
    else if (has({"Talkbox", "Formant", "Vocoder"}))
    {
        synth.vco1Wave = 41;
        if (synth.vco2Wave == 0 || synth.vco2Wave == 1)
            synth.vco2Wave = 36;
    }
    else if (has({"Clav", "Tahiti Plage", "Wah"}))
    {
        // Both waves are replaced whatever the record held, unlike the two groups above, which
        // replace wave 2 only when it has one of two values.
        synth.vco1Wave = 26;
        synth.vco2Wave = 7;
    }
    else if (has({"Organ", "Salis Sunset"}))
    {
        synth.vco1Wave = 24;
        synth.vco2Wave = 25;
    }
    else if (has({"Bells", "Glass", "Ile Riou"}))
    {
        synth.vco1Wave = 16;
        synth.vco2Wave = 22;
    }
    else if (has({"Choir"}) || isOneOf(number, {82, 86}))
    {
        // The numbers admit presets whose name lacks the keyword, such as "RIV 86: Rose Garden".
        synth.vco1Wave = 42;
        synth.vco2Wave = 46;
        if (!synth.vco3On)
        {
            // Reached only while oscillator 3 is off, so a preset that brings its own keeps its
            // scale, wave and envelope.
            switchOnVco3(synth, 2, 34);
            synth.vco3EgAttack = 0.4f;
            synth.vco3EgRelease = 1.8f;
        }
    }
    else if (has({"Stadium", "Flagship", "Climax"}))
    {
        synth.vco1Wave = 6;
        synth.vco2Wave = 9;
        if (!synth.vco3On)
        {
            switchOnVco3(synth, 0, 35);
            synth.vco3Detune = -0.04f;
        }
    }
    else if (has({"Port Hercule"}) || number == 43)
    {
        synth.vco1Wave = 35;
        synth.vco2Wave = 6;
        if (!synth.vco3On)
        {
            switchOnVco3(synth, 2, 42);
            synth.vco3EgAttack = 0.35f;
            synth.vco3EgRelease = 1.6f;
        }
    }
    else if (has({"Acid", "Almanarre"}) || (number == 1 && category == "Bass"))
    {
        // Preset 1 comes here only as a bass, and only when no group above has claimed it.
        synth.vco1Wave = 7;
        if (synth.vco2Wave == 0)
            synth.vco2Wave = 15;
    }

    // Filter mode.
    if (has({"Acid", "Almanarre"}))
    {
        synth.vcfMode = 5; // 18 dB low-pass
    }
    else if (isOneOf(number, {52, 53, 54, 59}))
    {
        synth.vcfMode = 4; // notch; it needs some resonance to be heard
        // The threshold is lower than the value set: a resonance of 2.4 becomes 3.8, while 2.5
        // stays 2.5.
        if (synth.vcfReso < 2.5f)
            synth.vcfReso = 3.8f;
    }

    // Warp mode.
    if (has({"Rhodes", "Bells", "Glass"}))
        synth.warpMode = 1; // phase distortion
    else if (has({"FrenchTouch", "Distortion"}) || isOneOf(number, {6, 11}) ||
             (category == "Bass" && synth.vco1Wavefold > 0.01f))
        synth.warpMode = 2; // asymmetric

    // Paths 2 and 3 take the filter and envelope as they stand now, before the high-pass floor.
    synth.resolveVcoFilterEnvDefaults();

    // LFOs: a set-up LFO keeps everything its builder gave it.
    auto& lfo1 = synth.lfo1;
    auto& lfo2 = synth.lfo2;
    // Taken before any LFO is set up. LFO 2 is filled in only when it is off and oscillator 2 is
    // sounding.
    const bool lfo2Free = !lfo2.on && synth.vco2On;
    // Overwrites the routes the record came with, even when its LFOs were already set up and are
    // kept.
    const auto standardRoutes = [&synth]
    {
        synth.vco1LfoRoute = 1;
        synth.vco2LfoRoute = 2;
    };
    // Set only for presets outside the four families below, whose routes are kept unless they are
    // zero or negative.
    bool floorRoutes = false;
    if (has({"Rhodes", "EP", "Pampelonne"}))
    {
        if (!lfo1.on)
            setLfo(lfo1, 0, 2, 4.6f, 2.2f);
        if (lfo2Free)
            setLfo(lfo2, 0, 0, 0.65f, 0.4f);
        standardRoutes();
    }
    else if (category == "Pad" || has({"Pad", "Horizon", "Choir", "Ethereal", "Dreamwave", "Shimmer"}))
    {
        if (!lfo1.on)
            setLfo(lfo1, 1, 1, 0.28f, 1.6f);
        if (lfo2Free)
        {
            setLfo(lfo2, 0, 0, 4.8f, 0.75f);
            lfo2.delay = 0.45f;
            lfo2.fadeTime = 0.4f;
        }
        standardRoutes();
        // Also reaches an oscillator 3 that the wave stage has just switched on. The later
        // fallback to route 1 then leaves this 2 alone.
        if (synth.vco3On)
            synth.vco3LfoRoute = 2;
    }
    else if (category == "Lead" || has({"Lead", "Talkbox", "Vocoder", "Formant", "Singing"}))
    {
        if (!lfo1.on)
        {
            setLfo(lfo1, 0, 0, 5.2f, 1.2f);
            // Inside the guard, so an LFO 1 that was already on keeps its own delay and fade.
            lfo1.delay = 0.35f;
            lfo1.fadeTime = 0.3f;
        }
        if (lfo2Free)
            setLfo(lfo2, 1, 1, 0.85f, 1.8f);
        standardRoutes();
    }
    else if (category == "Brass" || has({"Brass", "Horn", "Stadium"}))
    {
        if (!lfo1.on)
        {
            setLfo(lfo1, 0, 0, 5.0f, 0.85f);
            lfo1.delay = 0.5f;
        }
        if (lfo2Free)
            setLfo(lfo2, 1, 1, 0.35f, 1.4f);
        standardRoutes();
    }
    else
    {
        floorRoutes = true;
    }
    synth.vco1LfoOn = true;
    synth.vco2LfoOn = true;
    if (floorRoutes && synth.vco1LfoRoute <= 0)
        synth.vco1LfoRoute = 1;
    // Matters only outside the four families, since standardRoutes has already put 2 here for
    // them.
    if (synth.vco2On && synth.vco2LfoRoute <= 0)
        synth.vco2LfoRoute = 1;
    if (synth.vco3On)
    {
        synth.vco3LfoOn = true;
        if (synth.vco3LfoRoute <= 0)
            synth.vco3LfoRoute = 1;
    }

    // High-pass floor: raised only where the preset left the near-default value.
    const auto raiseHighPass = [&synth](float hz)
    {
        // A cutoff of 15 is raised to the given value, while one of 40 stays.
        if (synth.hpfCutoff <= 16.0f)
            synth.hpfCutoff = hz;
    };
    if (category == "Pad" || has({"Pad", "Horizon", "Choir"}))
    {
        // Tested before the category checks below, so a bass with "Pad" in its tags takes this
        // floor and never reaches the 18 Hz rule.
        raiseHighPass(190.0f);
    }
    else if (category == "Keys" || has({"Rhodes"}))
    {
        raiseHighPass(90.0f);
    }
    else if (category == "Lead" || has({"Lead"}))
    {
        raiseHighPass(115.0f);
        // Applies to each preset reaching this branch, even when its cutoff was high enough to be
        // left alone.
        synth.legato = true;
    }
    else if (category == "Bass")
    {
        synth.hpfCutoff = 18.0f; // a bass keeps its fundamental whatever it was built with
    }

    // One rack effect in slot 0.
    if (has({"Rhodes", "EP", "Pampelonne"}))
        FactoryStep::setRackSlot(preset, 0, chowCassette, {2.2f, 1.8f, 1.4f, 5.0f, 4.2f});
    else if (has({"Organ", "Salis Sunset"}))
        FactoryStep::setRackSlot(preset, 0, rotarySpeaker, {6.2f, 5.0f, 3.2f, 8.0f, 7.2f});
    else if (has({"Choir", "Port Hercule"}) || isOneOf(number, {43, 82, 86}))
        FactoryStep::setRackSlot(preset, 0, cloudsGrain, {7.2f, 6.0f, 7.2f, 8.0f, 3.8f});
    else if (has({"Acid", "Almanarre", "FrenchTouch"}) || isOneOf(number, {1, 2, 3, 4, 6, 8, 9, 11, 12}))
        FactoryStep::setRackSlot(preset, 0, chowCentaur, {4.5f, 6.2f, 6.8f, 5.0f, 4.5f});
    else if (has({"Bells", "Glass", "Ile Riou"}))
        FactoryStep::setRackSlot(preset, 0, miRings, {5.2f, 6.5f, 2.0f, 6.0f, 3.2f});
    else if (has({"Stadium", "Flagship", "Climax"}))
        FactoryStep::setRackSlot(preset, 0, chowTape, {2.8f, 1.5f, 6.0f, 1.5f, 4.0f});

    // Comes last because the move may empty the name and tags that the keyword test refers to. A
    // preset that matched no rack group arrives with slot 0 as built.
    list.push_back(std::move(preset));
}

// Records: tools/data/factory/blocks/french_riviera.txt.
void initFrenchRivieraBank(std::vector<PresetData>& list)
{
    // The step arguments are ignored: each record handed over goes through the finishing step, in
    // the order the builder delivers them.
    buildFrenchRivieraRecords([&list](PresetData&& record, const FactoryStepArgs&)
                              { finishFrenchRivieraPreset(list, std::move(record)); });
}

} // namespace VynDSP
