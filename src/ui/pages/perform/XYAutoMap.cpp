/*
 * Picks the targets of the four XY pads from what a preset is called, how it is categorised and
 * which sections it plays. The preset is first reduced to an XYPresetTraits, then the tests in
 * xyAutoMapClasses are tried from the top and the first match supplies all four pairs. Several
 * tests overlap, so the order of the rows is part of the rules: moving a row can change the class
 * of existing presets. The search words are lower case and the comparison is case-sensitive, so
 * the tests rely on the traits having been lowered beforehand.
 */
#include "ui/pages/perform/XYAutoMap.h"

#include <initializer_list>

namespace VynUI
{

namespace
{
// A section counts only when it is switched on and audible: a fader left at the bottom of its
// travel (0.05 and below) does not make the preset a brass or strings sound.
constexpr float audibleVolume = 0.05f;

// Matches anywhere in the text, not whole words: "sub" is also found in "subtle" and "arp" in
// "sharp". Keep this in mind when adding short words.
bool containsAny(const juce::String& text, std::initializer_list<const char*> words)
{
    for (const auto* word : words)
        if (text.contains(word))
            return true;
    return false;
}

// Being first in the table, this wins over every other class: a preset named "Acid Lead" is mapped
// as a bass.
bool isBass(const XYPresetTraits& t)
{
    return t.category.contains("bass") || containsAny(t.name, {"bass", "sub", "808", "acid"});
}

bool isLead(const XYPresetTraits& t)
{
    return t.category.contains("lead") || containsAny(t.name, {"lead", "solo", "hero"});
}

bool isPad(const XYPresetTraits& t)
{
    return containsAny(t.category, {"pad", "ambient"}) || containsAny(t.name, {"pad", "drone", "warmth", "cloud"});
}

// The synth section plays no part here. This row has to stay above strings, whose category test
// would otherwise claim presets that play both sections.
bool isEnsemble(const XYPresetTraits& t)
{
    return t.brassActive && t.stringsActive;
}

// A string category is enough even with the strings section silent. Without it the section must
// play and brass must not; the synth may play as well.
bool isStrings(const XYPresetTraits& t)
{
    return t.category.contains("string") || (t.stringsActive && !t.brassActive);
}

// Any audible synth or strings rules this out, even when the category says brass. A brass preset
// with the synth also playing falls through to the synth+brass row.
bool isBrass(const XYPresetTraits& t)
{
    return !t.synthActive && !t.stringsActive && (t.brassActive || t.category.contains("brass"));
}

bool isSynthAndBrass(const XYPresetTraits& t)
{
    return t.synthActive && t.brassActive && !t.stringsActive;
}

bool isSequence(const XYPresetTraits& t)
{
    // A category mentioning "seq" is already folded into the sequencer flag, so only "arp" is
    // looked for in the category here.
    return t.arpOn || t.sequencer || t.category.contains("arp") || containsAny(t.name, {"arp", "seq", "rhythm"});
}

// Comes after the sequence test, so a piano preset with its arpeggiator on is mapped as a
// sequence.
bool isKeys(const XYPresetTraits& t)
{
    return containsAny(t.category, {"keys", "poly"}) ||
           containsAny(t.name, {"piano", "clav", "rhodes", "organ", "electric"});
}

// Test of the last row; it accepts any traits, which guarantees that the search finds a class.
bool always(const XYPresetTraits&)
{
    return true;
}
} // namespace

XYPresetTraits XYPresetTraits::of(const VynDSP::PresetData& preset)
{
    XYPresetTraits t;
    t.category = preset.category.trim().toLowerCase();
    t.name = preset.name.toLowerCase();
    // Both conditions are needed, and the comparison is strict: a section at exactly 0.05 counts
    // as silent.
    t.synthActive = preset.synth.output && preset.synth.volume > audibleVolume;
    t.brassActive = preset.brass.output && preset.brass.volume > audibleVolume;
    t.stringsActive = preset.strings.output && preset.strings.volume > audibleVolume;
    t.arpOn = preset.arp.on;
    // Reads the category lowered above, so this line must stay after that assignment for "SEQ" to
    // be recognised.
    t.sequencer = preset.seqOn || t.category.contains("seq");
    return t;
}

// clang-format off
const std::array<XYAutoMapClass, numXYAutoMapClasses> xyAutoMapClasses = {{
    {"bass", isBass, {{{"SYNTH_VCF_CUTOFF", "SYNTH_VCF_RESO"}, {"SYNTH_VCF_DRIVE", "SYNTH_CROSS_MOD"},
                       {"SYNTH_VCO1_WAVEFOLD", "SYNTH_HPF_CUTOFF"}, {"SYNTH_EG_DECAY", "SYNTH_PORTA_TIME"}}}},
    {"lead", isLead, {{{"SYNTH_VCF_CUTOFF", "SYNTH_VCF_EG_INT"}, {"SYNTH_CROSS_MOD", "SYNTH_VCO2_DETUNE"},
                       {"SYNTH_EG_ATTACK", "SYNTH_EG_RELEASE"}, {"DELAY_MIX", "SYNTH_JUNO_CHORUS"}}}},
    {"pad", isPad, {{{"SYNTH_VCF_CUTOFF", "SYNTH_HPF_CUTOFF"}, {"LFO_SPEED", "LFO_DEPTH"},
                     {"SYNTH_EG_ATTACK", "SYNTH_EG_RELEASE"}, {"REVERB_SIZE", "REVERB_MIX"}}}},
    {"ensemble", isEnsemble, {{{"SYNTH_VCF_CUTOFF", "BRASS_VCF_CUTOFF"}, {"STRINGS_VOLUME", "BRASS_VOLUME"},
                               {"STRINGS_DECAY", "STRINGS_VIB_INT"}, {"SYNTH_JUNO_CHORUS", "REVERB_MIX"}}}},
    {"strings", isStrings, {{{"STRINGS_VOLUME", "STRINGS_RELEASE"}, {"STRINGS_DECAY", "STRINGS_VIB_INT"},
                             {"STRINGS_EQ_HIGH", "SYNTH_VCF_CUTOFF"}, {"SYNTH_JUNO_CHORUS", "FLANGER_INTENSITY"}}}},
    {"brass", isBrass, {{{"BRASS_VCF_CUTOFF", "BRASS_VCF_RESO"}, {"BRASS_EG_ATTACK", "BRASS_EG_DECAY"},
                         {"BRASS_FILTER_FM", "BRASS_VCF_EG_INT"}, {"BRASS_CROSS_MOD", "BRASS_CHORUS"}}}},
    {"synth+brass", isSynthAndBrass, {{{"SYNTH_VCF_CUTOFF", "SYNTH_VCF_RESO"}, {"SYNTH_CROSS_MOD", "SYNTH_JUNO_CHORUS"},
                                       {"BRASS_VCF_CUTOFF", "BRASS_VCF_RESO"}, {"BRASS_CROSS_MOD", "BRASS_CHORUS"}}}},
    {"sequence", isSequence, {{{"SYNTH_VCF_CUTOFF", "SYNTH_VCF_RESO"}, {"ARP_GATE", "ARP_SWING"},
                               {"SYNTH_CROSS_MOD", "SYNTH_FILTER_FM"}, {"DELAY_FEEDBACK", "DELAY_MIX"}}}},
    {"keys", isKeys, {{{"SYNTH_VCF_CUTOFF", "SYNTH_VEL_TO_FILTER"}, {"SYNTH_VCO1_WAVEFOLD", "SYNTH_VCF_DRIVE"},
                       {"SYNTH_EG_DECAY", "SYNTH_EG_RELEASE"}, {"SYNTH_JUNO_CHORUS", "FLANGER_FEEDBACK"}}}},
    {"default", always, {{{"SYNTH_VCF_CUTOFF", "SYNTH_VCF_RESO"}, {"SYNTH_CROSS_MOD", "SYNTH_FILTER_FM"},
                          {"SYNTH_VCO1_WAVEFOLD", "SYNTH_HPF_CUTOFF"}, {"DELAY_MIX", "REVERB_MIX"}}}},
}};
// clang-format on

const XYAutoMapClass& classifyForXYPads(const VynDSP::PresetData& preset)
{
    const auto traits = XYPresetTraits::of(preset);
    // With category "Pads" and name "Sub Cloud", the bass row matches on "sub" before the pad row
    // is tried. The loop takes rows by reference because the caller receives a reference into the
    // table; a copy would be gone on return.
    for (const auto& cls : xyAutoMapClasses)
        if (cls.matches(traits))
            return cls;
    // Not reached while the last row accepts everything; it keeps the function returning a valid
    // row if that test is ever narrowed.
    return xyAutoMapClasses.back();
}

} // namespace VynUI
