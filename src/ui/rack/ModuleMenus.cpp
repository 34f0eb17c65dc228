// What a slot holds: the options menu of an occupied slot, the module selector of an empty one,
// the one operation that writes a slot's module type, and the DIMENSION D knob presets.

#include "ui/rack/ModularRackCanvas.h"

#include "processor/ParameterIds.h"
#include "ui/rack/FXModulesLookAndFeel.h"

#include <algorithm>
#include <iterator>

namespace VynUI
{
namespace
{
using namespace RackSlotParams;

// The module groups, in menu order: the options menu's name, then the selector's.
struct ModuleMenuGroup
{
    const char* optionsName;
    const char* selectorName;
};

const ModuleMenuGroup moduleMenuGroups[] = {
    {"Dynamics & Saturation", "DYNAMICS & SATURATION"},
    {"Filters & EQ", "FILTERS & EQUALIZERS"},
    {"Modulation & 3D Space", "MODULATION & 3D SPACE"},
    {"Delays, Reverbs & Grains", "DELAYS, REVERBS & GRAINS"},
    {"Granular Lab", "GRANULAR LAB"},
};

// One row per module the menus offer, in menu order within its group. The item's result code is
// the type + 1; the empty slot is never offered. The short name is the options menu's text, the
// long name the selector's.
struct ModuleMenuItem
{
    int group;
    VynDSP::FXType type;
    const char* shortName;
    const char* longName;
};

using namespace VynDSP;

const ModuleMenuItem moduleMenuItems[] = {
    {0, FX_CHOW, "Chow Tape", "Chow Tape (Analog Hysteresis)"},
    {0, FX_COMP, "Optical Comp", "Optical Comp (VCA Dynamics)"},
    {0, FX_BOGAUDIO_PRESSOR, "Bogaudio Pressor", "Bogaudio Pressor (VCA / RMS Dynamics)"},
    {0, FX_BUTTERCOMP, "Airwindows ButterComp", "Airwindows ButterComp (Cascade Bi-Quad Glue)"},
    {0, FX_FLAME, "Vult Flame", "Vult Flame (Dual 12AX7 Tube Drive)"},
    {0, FX_CENTAUR, "Chow Centaur", "Chow Centaur (Germanium Overdrive)"},
    {0, FX_DEBRIATUS, "Vult Debriatus", "Vult Debriatus (Wavefolder / Saturator)"},
    {0, FX_ATHRU, "Instruo Athru", "Instruo Athru (West Coast Wavefolder)"},
    {0, FX_SPANK, "Vult Spank", "Vult Spank (Transient Shaper & Punch)"},
    {0, FX_DECIMATOR, "12-Bit Decimator", "12-Bit Decimator (Vintage Lo-Fi)"},
    {1, FX_MOOG, "VCF 904A Filter", "VCF Ladder 904A (Moog Lowpass)"},
    {1, FX_RIPPLES, "MI Ripples", "MI Ripples (Liquid 4-Pole OTA)"},
    {1, FX_BF22, "Befaco BF-22", "Befaco BF-22 (Dual MS-20 Dirty Filter)"},
    {1, FX_VOCODER, "Vocoder Bank", "Vocoder Bank (16-Band Spectral Resonator)"},
    {1, FX_EQ, "Console EQ", "Studio Console EQ (3-Band Parametric)"},
    {2, FX_CHORD, "Chord Engine", "Chord Engine (Harmonizer & Resonator)"},
    {2, FX_DIMENSION, "Dimension D", "Dimension D (Roland Chorus)"},
    {2, FX_FLANGER, "Stereo Flanger", "Stereo BBD Flanger (Through-Zero)"},
    {2, FX_PHASER, "Analog Phaser", "Analog Phaser (8-Stage)"},
    {2, FX_ROTARY, "Rotary Speaker", "Rotary Speaker (Leslie Cabinet)"},
    {2, FX_OCHD, "Instruo ochd", "Instruo ochd (8-LFO Ensemble)"},
    {2, FX_WARPS, "MI Warps", "MI Warps (Meta-Modulator)"},
    {2, FX_BODE, "Bode Frequency Shifter", "Bode Shifter (Frequency Shifter)"},
    {2, FX_MARBLES, "MI Marbles", "MI Marbles (Randomizer & Humanizer)"},
    {2, FX_SPAT, "MindMeld Spat 3D", "MindMeld Spat (3D Binaural Radar)"},
    {2, FX_MSMATRIX, "Bogaudio M/S Matrix", "Bogaudio M/S Matrix (Stereo Expander)"},
    {2, FX_AH_GALAXY, "AH Galaxy (Cosmic Harmonics)", "Amalgamated Harmonics Galaxy (Cosmic Harmonics)"},
    {3, FX_SPACE_ECHO, "Space Echo RE-201", "Space Echo RE-201 (Tape Delay)"},
    {3, FX_CASSETTE, "Chow Cassette", "Chow Cassette (Lo-Fi Tape Wear & Wow)"},
    {3, FX_LUBADH, "Instruo Lubadh", "Instruo Lubadh (Dual Tape Looper)"},
    {3, FX_BEFACO_CRUSH, "Befaco Crush Delay", "Crush Delay (Circuit-Bent LoFi)"},
    {3, FX_CLOUDS, "MI Clouds Granular", "MI Clouds (Granular Texture)"},
    {3, FX_BEADS, "MI Beads Granular", "MI Beads (Next-Gen Granular Texture)"},
    {3, FX_PLATEAU, "Plateau Reverb", "Plateau Reverb (Valley Audio)"},
    {3, FX_BEFACO_SPRING, "Befaco Spring Reverb", "Befaco Spring (Physical Tank)"},
    {3, FX_RINGS, "MI Rings Resonator", "MI Rings (Modal Resonator)"},
    {3, FX_ELEMENTS, "MI Elements Modal Synthesizer", "MI Elements (Modal Synthesizer & Resonator)"},
    {3, FX_RESCOMB, "Vult Rescomb", "Vult Rescomb (Dual Resonant Comb)"},
    {4, FX_CRYSTAL, "Crystal Grains", "Crystal Grains (Pitch Shimmer)"},
    {4, FX_REVERSE_WARP, "Reverse Warp", "Reverse Warp (Reverse & Time-Stretch)"},
    {4, FX_STUTTER, "Grain Stutter", "Grain Stutter (Rhythm Glitch Chopper)"},
    {4, FX_FREEZE, "Spectral Freeze", "Spectral Freeze (Drone Cloud)"},
    {4, FX_SCRUB, "Tape Scrub", "Tape Scrub (Splice Reel Scrub)"},
    {4, FX_FORMANT, "Formant Grains", "Formant Grains (Vocal Resonator Cloud)"},
};

// Knob values P1..P5 (0..10) of the four DIMENSION D modes, from subtle to deep.
constexpr float dimensionPresets[ModularRackCanvas::numDimensionModes][ModularRackCanvas::knobsPerSlot] = {
    {2.0f, 2.5f, 3.0f, 6.0f, 5.0f},
    {3.5f, 4.5f, 5.0f, 8.0f, 7.0f},
    {5.5f, 6.8f, 6.5f, 9.0f, 8.5f},
    {7.5f, 9.0f, 8.0f, 10.0f, 10.0f},
};

juce::PopupMenu groupMenu(int group, bool longNames, juce::LookAndFeel* look)
{
    juce::PopupMenu menu;
    menu.setLookAndFeel(look);
    for (const auto& item : moduleMenuItems)
        if (item.group == group)
            menu.addItem(item.type + 1, longNames ? item.longName : item.shortName);
    return menu;
}

void setNotifying(juce::RangedAudioParameter* param, float plainValue)
{
    if (param != nullptr)
        param->setValueNotifyingHost(param->convertTo0to1(plainValue));
}
} // namespace

juce::PopupMenu ModularRackCanvas::createModuleOptionsMenu(bool routingParallel, juce::LookAndFeel* look)
{
    juce::PopupMenu replace;
    replace.setLookAndFeel(look);
    for (int group = 0; group < static_cast<int>(std::size(moduleMenuGroups)); ++group)
        replace.addSubMenu(moduleMenuGroups[group].optionsName, groupMenu(group, false, look));

    juce::PopupMenu menu;
    menu.setLookAndFeel(look);
    menu.addSectionHeader("MODULE OPTIONS");
    menu.addSubMenu("Replace with...", replace);
    menu.addSeparator();
    menu.addItem(flipRoutingCode,
                 routingParallel ? "Switch to Series Mode (Cascade)" : "Switch to Parallel Bus Mode (Split Send)");
    menu.addItem(clearSlotCode, "Remove / Clear Slot");
    return menu;
}

juce::PopupMenu ModularRackCanvas::createModuleSelectorMenu(juce::LookAndFeel* look)
{
    juce::PopupMenu menu;
    menu.setLookAndFeel(look);
    menu.addSectionHeader("CHOOSE EURORACK MODULE (30 MODULES)");
    for (int group = 0; group < static_cast<int>(std::size(moduleMenuGroups)); ++group)
        menu.addSubMenu(moduleMenuGroups[group].selectorName, groupMenu(group, true, look));
    return menu;
}

void ModularRackCanvas::showModuleMenu(int slot)
{
    if (slot < 0 || slot >= numSlots)
        return;
    auto menu = createModuleOptionsMenu(routingSwitches[slot].getToggleState(), &lookAndFeel);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&optionsButtons[slot]),
                       [self = juce::Component::SafePointer<ModularRackCanvas>(this), slot](int code)
                       {
                           if (auto* canvas = self.getComponent())
                               canvas->handleModuleMenuResult(slot, code);
                       });
}

void ModularRackCanvas::showModuleSelectorMenu(int slot)
{
    if (slot < 0 || slot >= numSlots)
        return;
    auto menu = createModuleSelectorMenu(&lookAndFeel);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&addButtons[slot]),
                       [self = juce::Component::SafePointer<ModularRackCanvas>(this), slot](int code)
                       {
                           if (auto* canvas = self.getComponent())
                               canvas->handleModuleMenuResult(slot, code);
                       });
}

void ModularRackCanvas::handleModuleMenuResult(int slot, int code)
{
    if (slot < 0 || slot >= numSlots)
        return;
    if (code >= 1 && code <= VynDSP::FX_NUM_TYPES)
        setSlotModuleType(slot, static_cast<VynDSP::FXType>(code - 1));
    else if (code == clearSlotCode)
        setSlotModuleType(slot, VynDSP::FX_EMPTY);
    else if (code == flipRoutingCode)
    {
        if (auto* routing = parameters.getParameter(slotParallel.at(slot).text))
            routing->setValueNotifyingHost(routing->getValue() > 0.5f ? 0.0f : 1.0f);
    }
}

void ModularRackCanvas::setSlotModuleType(int slot, VynDSP::FXType type)
{
    if (slot < 0 || slot >= numSlots || type < 0 || type >= VynDSP::FX_NUM_TYPES)
        return;
    auto* typeParam = parameters.getParameter(slotType.at(slot).text);
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*>(typeParam))
        *choice = static_cast<int>(type); // tells the host only when the index changes
    else
        setNotifying(typeParam, static_cast<float>(type));

    // Choosing a module switches the slot on; clearing it switches it off.
    setNotifying(parameters.getParameter(slotOn.at(slot).text), type == VynDSP::FX_EMPTY ? 0.0f : 1.0f);

    updateSlotConfigs();
    resized();
    repaint();
    if (onSlotTypesRefreshed)
        onSlotTypesRefreshed();
}

void ModularRackCanvas::selectDimensionMode(int mode)
{
    dimensionMode = std::clamp(mode, 0, numDimensionModes - 1);
    for (int m = 0; m < numDimensionModes; ++m)
        dimensionButtons[static_cast<size_t>(m)]->setToggleState(m == dimensionMode, juce::dontSendNotification);

    const auto* first = std::find(std::begin(slotTypes), std::end(slotTypes), static_cast<int>(VynDSP::FX_DIMENSION));
    if (first != std::end(slotTypes))
    {
        const auto slot = static_cast<int>(first - std::begin(slotTypes));
        for (int k = 0; k < knobsPerSlot; ++k)
            knobs[slot][k].setValue(dimensionPresets[dimensionMode][k], juce::sendNotificationSync);
    }
    repaint();
}

} // namespace VynUI
