// The rack editor's module table. A module's key and knob labels live once, in its registry row
// next to the DSP (FXModuleList.h); each row here adds only what the editor alone needs: the
// display name, the one-line description and the natural faceplate width. The editor's names are
// its own on purpose: the slot type list and the module menus carry different texts.

#include "ui/rack/ModularRackCanvas.h"

#include "dsp/effects/rack/FXModuleList.h"

#include <array>
#include <cstddef>
#include <utility>

namespace VynUI
{
namespace
{
struct EditorHalf
{
    const char* name;
    const char* subtitle;
    float width;
};

// In FXType order.
constexpr EditorHalf editorHalves[] = {
    {"CHOW TAPE", "ANALOG HYSTERESIS", 220.0f},            //  0
    {"OPTICAL COMP", "VCA DYNAMICS", 200.0f},              //  1
    {"VCF 904A", "LADDER FILTER", 215.0f},                 //  2
    {"PHASER", "8-STAGE ANALOG", 185.0f},                  //  3
    {"BBD FLANGER", "THROUGH-ZERO", 190.0f},               //  4
    {"DIMENSION D", "STUDIO CHORUS", 230.0f},              //  5
    {"SPACE ECHO", "RE-201 TAPE DELAY", 245.0f},           //  6
    {"CLOUDS", "GRANULAR TEXTURE", 250.0f},                //  7
    {"PLATEAU", "VALLEY REVERB", 265.0f},                  //  8
    {"CONSOLE EQ", "3-BAND PARAMETRIC", 210.0f},           //  9
    {"MI RINGS", "MODAL RESONATOR", 240.0f},               // 10
    {"SPRING REVERB", "PHYSICAL TANK", 225.0f},            // 11
    {"MI WARPS", "META-MODULATOR", 235.0f},                // 12
    {"CRUSH DELAY", "CIRCUIT-BENT LO-FI", 220.0f},         // 13
    {"BODE SHIFTER", "FREQUENCY SHIFTER", 215.0f},         // 14
    {"12-BIT DECIMATOR", "VINTAGE SAMPLER", 210.0f},       // 15
    {"EMPTY SLOT", "", 175.0f},                            // 16
    {"MI RIPPLES", "LIQUID OTA FILTER", 220.0f},           // 17
    {"BEFACO BF-22", "DUAL SALLEN-KEY", 230.0f},           // 18
    {"VULT FLAME", "12AX7 DUAL TRIODE", 235.0f},           // 19
    {"CHOW CENTAUR", "GERMANIUM OVERDRIVE", 230.0f},       // 20
    {"VULT DEBRIATUS", "WAVEFOLDER DISTORT", 225.0f},      // 21
    {"INSTRUO LUBADH", "DUAL TAPE LOOPER", 260.0f},        // 22
    {"MI BEADS", "GRANULAR TEXTURE", 255.0f},              // 23
    {"MINDMELD SPAT", "3D BINAURAL RADAR", 245.0f},        // 24
    {"BOGAUDIO M/S", "STEREO EXPANDER", 220.0f},           // 25
    {"INSTRUO OCHD", "8-LFO ENSEMBLE", 230.0f},            // 26
    {"MI MARBLES", "RANDOM & FLUTTER", 235.0f},            // 27
    {"AH GALAXY", "COSMIC HARMONICS", 245.0f},             // 28
    {"INSTRUO ATHRU", "ANALOG WAVEFOLDER", 230.0f},        // 29
    {"VULT RESCOMB", "RESONANT COMB", 235.0f},             // 30
    {"ROTARY SPEAKER", "LESLIE CABINET", 245.0f},          // 31
    {"CHOW CASSETTE", "LO-FI TAPE WEAR", 235.0f},          // 32
    {"VULT SPANK", "TRANSIENT SHAPER", 220.0f},            // 33
    {"VOCODER BANK", "16-BAND SPECTRAL", 255.0f},          // 34
    {"CHORD ENGINE", "HARMONIZER & RESON", 255.0f},        // 35
    {"CRYSTAL GRAINS", "SHIMMER & HARMONIZER", 255.0f},    // 36
    {"REVERSE WARP", "REVERSE TIME-STRETCH", 250.0f},      // 37
    {"GRAIN STUTTER", "CHOPPER & GLITCH", 245.0f},         // 38
    {"SPECTRAL FREEZE", "DRONE & INFINITE CLOUD", 255.0f}, // 39
    {"TAPE SCRUB", "SPLICE REEL SCRUB", 240.0f},           // 40
    {"FORMANT GRAINS", "VOWEL FILTER CLOUD", 255.0f},      // 41
    {"MI ELEMENTS", "MODAL SYNTHESIZER", 260.0f},          // 42
    {"BOGAUDIO PRESSOR", "VCA / RMS DYNAMICS", 225.0f},    // 43
    {"BUTTERCOMP", "CASCADE BI-QUAD GLUE", 220.0f},        // 44
};

static_assert(std::size(editorHalves) == VynDSP::FX_NUM_TYPES, "one editor row per module type");

using ModuleDef = ModularRackCanvas::ModuleDef;

constexpr ModuleDef joinRow(size_t i)
{
    const auto& dsp = VynDSP::FXModules::rows[i];
    const auto& ui = editorHalves[i];
    // The knob look is keyed by the module's own key, so a new module with a look of its own
    // needs no second name for it.
    return {dsp.type,
            dsp.key,
            ui.name,
            ui.subtitle,
            ui.width,
            dsp.key,
            {dsp.knobLabels[0], dsp.knobLabels[1], dsp.knobLabels[2], dsp.knobLabels[3], dsp.knobLabels[4]}};
}

template <size_t... I> constexpr std::array<ModuleDef, sizeof...(I)> joinRows(std::index_sequence<I...>)
{
    return {{joinRow(I)...}};
}
} // namespace

const ModularRackCanvas::ModuleDef& ModularRackCanvas::getDefForType(int type) noexcept
{
    static constexpr auto defs = joinRows(std::make_index_sequence<VynDSP::FX_NUM_TYPES>());

    if (type < 0 || type >= VynDSP::FX_NUM_TYPES)
        type = VynDSP::FX_EMPTY;
    return defs[static_cast<size_t>(type)];
}

} // namespace VynUI
