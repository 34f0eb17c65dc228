#pragma once

// What every effect rack module shares: its type number, the row that describes it, and the
// shape of the class.
//
// A module class is a plain class (no bases, no virtuals) with
//   static constexpr FXModuleInfo info;             its registry row
//   void prepare(double sampleRate);                message thread only; the one place that may
//                                                    allocate; stores the rate (44100 when it is
//                                                    not usable), sizes buffers, clears state
//   void reset() noexcept;                           clears state and buffer contents, keeps sizes
//   void process(float& l, float& r, float p1, float p2, float p3, float p4, float p5) noexcept;
//                                                    one stereo sample in place, knobs on 0..10
//   float meterReading() const noexcept;             only when info.meter is not FXMeter::None
//   std::size_t tailSamples() const noexcept;        only for a module that keeps signal (a delay
//                                                    line, a buffer, grains): the longest, in its
//                                                    own samples, that a sample taken in now can
//                                                    stay inside before it has come out;
//                                                    fxTailForever while it keeps what it holds
//                                                    (a frozen buffer). Signal it feeds back comes
//                                                    out on every pass, so the span of one pass
//                                                    is enough.
//
// The rate given to prepare is the rate the rack runs at, which already includes the rack's
// oversampling factor. A module is held by value six times (one per slot) from the rack's
// construction on, for every type, so buffers belong in growable arrays sized by prepare: an
// instance that is never chosen costs only its plain fields. Meter values read by the editor are
// atomics written with relaxed stores.
//
// Adding a module: one file under modules/ and one entry in FXModuleList.h; the slot type
// list, the editor's module table and its menus are read from the rows.

#include <cstddef>

namespace VynDSP
{

// Type numbers as stored in the slot type parameters and saved effect chains.
enum FXType : int
{
    FX_CHOW = 0,
    FX_COMP = 1,
    FX_MOOG = 2,
    FX_PHASER = 3,
    FX_FLANGER = 4,
    FX_DIMENSION = 5,
    FX_SPACE_ECHO = 6,
    FX_CLOUDS = 7,
    FX_PLATEAU = 8,
    FX_EQ = 9,
    FX_RINGS = 10,
    FX_BEFACO_SPRING = 11,
    FX_WARPS = 12,
    FX_BEFACO_CRUSH = 13,
    FX_BODE = 14,
    FX_DECIMATOR = 15,
    FX_EMPTY = 16,
    FX_RIPPLES = 17,
    FX_BF22 = 18,
    FX_FLAME = 19,
    FX_CENTAUR = 20,
    FX_DEBRIATUS = 21,
    FX_LUBADH = 22,
    FX_BEADS = 23,
    FX_SPAT = 24,
    FX_MSMATRIX = 25,
    FX_OCHD = 26,
    FX_MARBLES = 27,
    FX_AH_GALAXY = 28,
    FX_ATHRU = 29,
    FX_RESCOMB = 30,
    FX_ROTARY = 31,
    FX_CASSETTE = 32,
    FX_SPANK = 33,
    FX_VOCODER = 34,
    FX_CHORD = 35,
    FX_CRYSTAL = 36,
    FX_REVERSE_WARP = 37,
    FX_STUTTER = 38,
    FX_FREEZE = 39,
    FX_SCRUB = 40,
    FX_FORMANT = 41,
    FX_ELEMENTS = 42,
    FX_BOGAUDIO_PRESSOR = 43,
    FX_BUTTERCOMP = 44,
    // A type added later needs no name here: its row gives its number as FXType {n}, and the count
    // of types is the length of the class list (FX_NUM_TYPES, FXModuleList.h).
};

constexpr int fxRackNumSlots = 6;

// A module's tail while it holds what it has for as long as it is set so.
inline constexpr std::size_t fxTailForever = static_cast<std::size_t>(-1);

// Which editor readout a module feeds.
enum class FXMeter
{
    None,
    DriveLevel,   // saturation amount, linear 0..about 1
    GainReduction // decibels, 0 or more
};

// The group a module is offered under in the rack editor's menus, in menu order.
enum class FXFamily
{
    None, // never offered (the empty slot)
    Dynamics,
    Filters,
    Modulation,
    Delays,
    Granular
};

// What the rack editor shows of a module. The knob look is chosen by the module's key; a key
// without a look of its own gets the application's plain knob. A module without drawn artwork
// gets a plain faceplate lettered from this row.
struct FXModuleEditorRow
{
    const char* name;     // display name in the rack editor, prefix of the knob tooltips
    const char* subtitle; // one-line description, empty for the empty slot
    float width;          // natural faceplate width in canvas pixels
    FXFamily family;
    int menuRank;             // place within its family's menus, lower first
    const char* menuName;     // text of the slot options menu
    const char* longMenuName; // text of the module selector
};

struct FXModuleInfo
{
    FXType type;
    const char* key;            // identifier in the rack editor
    const char* typeName;       // entry of the slot type choice list and of saved chains
    const char* faceplateTitle; // title on the module's faceplate
    const char* subtitle;       // second faceplate line, empty when the module has none
    const char* knobLabels[5];  // P1..P5; P5 is MIX for every module
    float bypassBelowMix;       // the module skips its work while P5 / 10 is below this; 0: never
    FXMeter meter;
    bool built; // false: a placeholder that the rack treats like an empty slot
    FXModuleEditorRow editor;
};

} // namespace VynDSP
