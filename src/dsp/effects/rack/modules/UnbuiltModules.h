#pragma once

#include "dsp/effects/rack/FXModule.h"

namespace VynDSP
{

// The empty slot: its row names it in the type list; the rack never prepares, resets or runs it.
struct EmptySlotModule
{
    static constexpr FXModuleInfo info {FX_EMPTY, "empty",       "EMPTY SLOT", "EMPTY SLOT", "", {"", "", "", "", ""},
                                        0.0f,     FXMeter::None, false};
    void prepare(double) noexcept {}
    void reset() noexcept {}
    void process(float&, float&, float, float, float, float, float) noexcept {}
};

// Module types whose DSP is not built yet. Each keeps its place and its name in the type list;
// the rack treats it like an empty slot (nothing runs, nothing is allocated). Building one
// replaces UnbuiltModule<T> in FXModuleList.h by the new class, which carries its own row.
namespace unbuilt
{
struct Name
{
    const char* key;
    const char* typeName;
};

inline constexpr Name names[FX_NUM_TYPES] = {
    {"chow", "CHOW TAPE"},         {"comp", "OPTICAL COMP"},
    {"moog", "VCF LADDER"},        {"phaser", "ANALOG PHASER"},
    {"flanger", "STEREO FLANGER"}, {"dimension", "DIMENSION BBD"},
    {"space_echo", "TAPE DELAY"},  {"clouds", "CLOUDS GRAIN"},
    {"plateau", "PLATEAU REVERB"}, {"eq", "STUDIO EQ"},
    {"rings", "MI RINGS"},         {"befaco_spring", "BEFACO SPRING"},
    {"warps", "MI WARPS"},         {"befaco_crush", "CRUSH DELAY"},
    {"bode", "BODE SHIFTER"},      {"decimator", "12-BIT DECIMATOR"},
    {"empty", "EMPTY SLOT"},       {"ripples", "MI RIPPLES"},
    {"bf22", "BEFACO BF-22"},      {"flame", "VULT FLAME"},
    {"centaur", "CHOW CENTAUR"},   {"debriatus", "VULT DEBRIATUS"},
    {"lubadh", "INSTRUO LUBADH"},  {"beads", "MI BEADS"},
    {"spat", "MINDMELD SPAT"},     {"msmatrix", "BOGAUDIO M/S"},
    {"ochd", "INSTRUO OCHD"},      {"marbles", "MI MARBLES"},
    {"ah_galaxy", "AH GALAXY"},    {"athru", "INSTRUO ATHRU"},
    {"rescomb", "VULT RESCOMB"},   {"rotary", "ROTARY SPEAKER"},
    {"cassette", "CHOW CASSETTE"}, {"spank", "VULT SPANK"},
    {"vocoder", "VOCODER BANK"},   {"chord", "CHORD ENGINE"},
    {"crystal", "CRYSTAL GRAINS"}, {"reverse_warp", "REVERSE WARP"},
    {"stutter", "GRAIN STUTTER"},  {"freeze", "SPECTRAL FREEZE"},
    {"scrub", "TAPE SCRUB"},       {"formant", "FORMANT GRAINS"},
    {"elements", "MI ELEMENTS"},   {"bogaudio_pressor", "BOGAUDIO PRESSOR"},
    {"buttercomp", "BUTTERCOMP"},
};
} // namespace unbuilt

template <FXType T> struct UnbuiltModule
{
    static constexpr FXModuleInfo info {T,
                                        unbuilt::names[T].key,
                                        unbuilt::names[T].typeName,
                                        unbuilt::names[T].typeName,
                                        "",
                                        {"", "", "", "", "MIX"},
                                        0.0f,
                                        FXMeter::None,
                                        false};
    void prepare(double) noexcept {}
    void reset() noexcept {}
    void process(float&, float&, float, float, float, float, float) noexcept {}
};

} // namespace VynDSP
