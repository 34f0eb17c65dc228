#include "presets/factory/LegacyPresetNames.h"

#include <utility>

namespace VynDSP
{

const std::unordered_map<std::string, std::string> kLegacyPresetNameMap = []
{
    static const std::pair<const char*, const char*> pairs[] = {
        {"PAD 01: CS-80 Majestic", "PAD 01: Majestic CS-80 Analog Pad"},
        {"PAD 17: Berlin Dream", "PAD 17: Berlin Ambient Drone Nappe"},
        {"PAD 24: Blade Runner Swell", "PAD 24: Dystopian End Title Swell"},
        {"BAS 19: Robotic Zap Bass", "BAS 19: Motorik Zap Bass"},
        {"BAS 31: Taurus Lead Bass", "BAS 31: Taurus Lead Bass"},
        {"BAS 33: Blade Runner Bass", "BAS 33: Replicant CS Bass"},
        {"BRS 02: Blade Runner CS-80", "BRS 02: Dystopian Replicant CS Brass"},
        {"BRS 03: Purple Funk", "BRS 03: Purple Funk Synth Stabs"},
        {"BRS 04: Savanna Africa", "BRS 04: Afro-Poly Vintage Brass"},
        {"ARP 01: Stranger 16th", "ARP 01: Upside Down 16th Synthwave"},
        {"ARP 03: Disco Octave Run", "ARP 03: Euro-Disco Octave Bassline"},
        {"ARP 04: Blade Runner Chase", "ARP 04: Replicant Chase Pulse"},
        {"ARP 07: Computer Pulse", "ARP 07: Motorik Pulse Sequence"},
        {"LED 01: Blade Runner Lead", "LED 01: Cyberpunk Expressive Solo Lead"},
        {"LED 02: French Touch", "LED 02: French Touch Hard-Sync Lead"},
        {"LED 05: Euphoric Horn Lead", "LED 05: Euphoric Colossal Horn Lead"},
        {"LED 07: Computer Love Lead", "LED 07: Krautrock Melodic Sine Lead"},
        {"LED 14: Cosmic Solo Lead", "LED 14: Pure Analog Space Flute Lead"},
        {"LED 21: Jump Brass-Lead", "LED 21: Arena Anthem Brass Lead"},
        {"EXP 02: 2049 Foghorn", "EXP 02: Deep Cyberpunk Drone Foghorn"},
        {"EXP 08: Wormhole Crossing", "EXP 08: Event Horizon Wormhole Drone"},
        {"EXP 21: Stranger Entity", "EXP 21: Shadow Entity Sub Drone"},
        {"ARC 03: Funky Strut Clav", "ARC 03: Funky Autowah D6 Clavinet"},
        {"ARC 15: Spiral Poly", "ARC 15: Spiral Polyphonic CS Strings"},
        {"ARC 22: Around The World", "ARC 22: Talkbox Funky Filter Bass"},
        {"ARC 23: Sitcom Slap Bass", "ARC 23: NYC Slap Attack Synth Bass"},
        {"ARC 26: Midnight Bass", "ARC 26: Outrun Midnight Drive Bass"},
        {"ARC 29: I Feel Love Bass", "ARC 29: Hypnotic Disco Rolling Bass"},
        {"ARC 31: Purple Funk Horns", "ARC 31: Purple Funk Staccato Horns"},
        {"ARC 33: Inception Horns", "ARC 33: Colossal Braam Brass Blast"},
        {"ARC 36: Disco Chase Seq", "ARC 36: Midnight Chase 16th Sequence"},
        {"ARC 37: Berlin Station Seq", "ARC 37: Berlin School Modular Sequencer"},
        {"ARC 38: Stranger Synth", "ARC 38: Nostalgic 80s Mystery Arp"},
        {"ARC 40: Autobahn Cruiser", "ARC 40: Autobahn Motorik Electro Arp"},
        {"AST 07: Cosmic Dust", "AST 07: Vintage Dust Ambient Keys"},
        {"AST 08: Moonchild Pad", "AST 08: Moonchild Ethereal Pad"},
        {"AST 12: Rave Orbit", "AST 12: Euphoric Rave Orbit Lead"},
        {"AST 13: Odessa Sunset", "AST 13: Sunset Joyful Chords"},
        {"AST 16: Portals of Orion", "AST 16: Soulful Orion Strings"},
        {"AST 17: Glitch Ice", "AST 17: Glitch Ice Percussion"},
        {"AST 21: Breakbeat Quasar", "AST 21: Strobe Euphoric Quasar"},
        {"AST 22: Swim in the Cosmos", "AST 22: Cosmic Drift Swell"},
        {"AST 24: Half-Life Comet", "AST 24: Comet Hard-Sync Lead"},
        {"AST 25: Gold Valley Stars", "AST 25: Gold Valley Shimmer Keys"},
        {"AST 26: Everything In", "AST 26: Celestial Orbit Mellotron"},
        {"AST 27: Highway Galaxy", "AST 27: Turbo Highway Galaxy Arp"},
        {"AST 30: Sleep Sound Void", "AST 30: Warm Ambient Sub Void"},
        {"AST 31: Can't Do", "AST 31: Sunlight Cosmic Anthemic Chords"},
        {"AST 33: Day After Eclipse", "AST 33: Shadow Eclipse Dark Lead"},
        {"AST 34: Feel Good Stardust", "AST 34: Warm Velvet Stardust Chords"},
        {"AST 35: Interstellar Pyram", "AST 35: Mystic Pyramid Ambient Pad"},
        {"SEQ 08: Robotic Computer", "SEQ 08: Electro-Pop Robotic Rhythm"},
        {"SEQ 17: Blade Runner", "SEQ 17: Replicant Cyber 16th Sequence"},
        {"SPL 02: Blade Runner Split", "SPL 02: Dystopian Cyber Synth Split"},
        {"SPL 05: Stranger Darkwave", "SPL 05: Dark Mystery Pulse Split"},
    };
    std::unordered_map<std::string, std::string> map;
    map.max_load_factor(1.0f);
    // Inserted in table order; should an old name ever repeat, its first pair wins.
    for (const auto& [oldName, currentName] : pairs)
        map.emplace(oldName, currentName);
    return map;
}();

juce::String currentPresetName(const juce::String& name)
{
    const auto found = kLegacyPresetNameMap.find(name.toStdString());
    return found == kLegacyPresetNameMap.end() ? name : juce::String::fromUTF8(found->second.c_str());
}

} // namespace VynDSP
