#pragma once

#include <cstdint>

// Plain settings records handed to the engines, voices and arpeggiator. The processor rewrites
// its copies at the start of every audio block; the preset record embeds its own copies.
// Fields hold knob units unless the comment names an engine unit.
namespace VynDSP
{

struct LFOParams
{
    bool on = false;
    int32_t wave = 0;      // 0 Sine, 1 Triangle, 2 Square, 3 S&H, 4 Ramp Up, 5 Ramp Down
    int32_t target = 0;    // 0 Pitch, 1 Filter, 2 VCA
    float speed = 5.0f;    // hertz, 0.05..20
    float depth = 0.0f;    // knob 0..10
    float delay = 0.0f;    // seconds, 0..5
    float fadeTime = 0.2f; // seconds, 0..2
    bool retrigger = false;
    bool sync = false;
    int32_t syncRate = 8; // sync division index, 0 "4/1" .. 16 "1/32"; 8 is "1/4"
};

// One oscillator path's filter, envelope, VCA and LFO settings (SynthParams::path).
struct SynthPathSettings
{
    float cutoff, reso, egInt, velToFilter, hpf;
    int32_t mode, kbdTrack, vcaEgMode;
    float attack, decay, sustain, release;
    bool soloRelease, lfoOn;
    int32_t lfoRoute;
    float filterFm;
};

// Paths 2 and 3 (each oscillator's own filter, envelope and VCA chain) may leave their filter
// and envelope fields at an inherit sentinel, meaning "use the path 1 value". Floats are
// sentinels below 0, ints below 0, the envelope intensities (whose range is bipolar) below -900.
struct SynthParams
{
    SynthParams() = default;

    // Replaces every path 2 and path 3 sentinel with the matching path 1 value. Called on
    // preset records after reading or building them; never on the audio path.
    void resolveVcoFilterEnvDefaults();

    static constexpr float egIntSentinelBelow = -900.0f;

    // The path 2/3 value to use, with a sentinel replaced by the path 1 value. A NaN is no
    // sentinel. The voice uses these when it reads a block that was never resolved.
    static float inherited(float pathValue, float path1Value) { return pathValue < 0.0f ? path1Value : pathValue; }
    static int32_t inherited(int32_t pathValue, int32_t path1Value) { return pathValue < 0 ? path1Value : pathValue; }
    static float inheritedEgInt(float pathValue, float path1Value)
    {
        return pathValue < egIntSentinelBelow ? path1Value : pathValue;
    }

    // One path's (0..2) filter, envelope, VCA and LFO settings, sentinels resolved.
    using Path = SynthPathSettings;
    template <int K> Path path() const noexcept;
    Path path(int k) const noexcept { return k == 0 ? path<0>() : (k == 1 ? path<1>() : path<2>()); }

    bool vco1On = true;
    int32_t vco1Scale = 1; // 0 16', 1 8', 2 4'
    int32_t vco1Wave = 0;  // 0..47
    float vco1Pw = 0.5f;   // 0..1
    float vco1PwmSpeed = 2.0f;
    float vco1Detune = 0.0f; // -1..1
    float vco1Wavefold = 0.0f;
    float vco1NoiseColor = 0.0f; // 0..1

    bool vco2On = true;
    int32_t vco2Scale = 1;
    int32_t vco2Wave = 0;
    float vco2Detune = 0.0f;
    float vco2Pw = 0.5f;
    float vco2PwmSpeed = 2.0f;
    bool detuneMemory = false;
    bool hardSync = false;

    bool vco3On = false;
    int32_t vco3Scale = 1;
    int32_t vco3Wave = 0;
    float vco3Detune = 0.0f;
    float vco3Pw = 0.5f;
    float vco3PwmSpeed = 2.0f;

    float subLevel = 0.0f;
    int32_t subOct = 0;  // 0 "-1 OCT", 1 "-2 OCT"
    int32_t subWave = 0; // 0 SQR, 1 SIN, 2 PLS 25%
    float analogDrift = 1.5f;
    int32_t circuitAge = 1;
    int32_t unisonMode = 0; // OFF, POLY 2, POLY 4, MONO 4, MONO 8
    float unisonDetune = 2.5f;
    float unisonSpread = 6.0f;

    // Path 1 filter, envelope and VCA.
    float vcfCutoff = 5.0f;
    float vcfReso = 0.0f;
    float vcfDrive = 2.5f;
    int32_t vcfMode = 0;     // 24 dB LP, 12 dB LP, BP, HP, notch, 18 dB LP
    int32_t vcfKbdTrack = 1; // OFF, HALF, FULL
    float vcfEgInt = 0.0f;   // -5..5
    float cutoffFine = 0.0f; // -5..5
    float velToFilter = -1.0f; // at or below 0.001: no velocity to cutoff
    float hpfCutoff = 15.0f;   // hertz
    int32_t vcaEgMode = 0;     // 0 Envelope, 1 Gate
    float egAttack = 0.01f;    // seconds
    float egDecay = 0.3f;      // seconds
    float egSustain = 0.7f;    // 0..1
    float egRelease = 0.4f;    // seconds
    bool soloRelease = false;
    bool vco1LfoOn = true;
    int32_t vco1LfoRoute = 1; // 0 OFF, 1 LFO 1, 2 LFO 2

    // Path 2 (sentinels inherit path 1).
    float vco2VcfCutoff = -1.0f;
    float vco2VcfReso = -1.0f;
    int32_t vco2VcfMode = -1;
    int32_t vco2VcfKbdTrack = -1;
    float vco2VcfEgInt = -999.0f;
    float vco2VelToFilter = -1.0f;
    float vco2HpfCutoff = -1.0f;
    int32_t vco2VcaEgMode = -1;
    float vco2EgAttack = -1.0f;
    float vco2EgDecay = -1.0f;
    float vco2EgSustain = -1.0f;
    float vco2EgRelease = -1.0f;
    bool vco2SoloRelease = false;
    bool vco2LfoOn = true;
    int32_t vco2LfoRoute = 1;

    // Path 3 (sentinels inherit path 1).
    float vco3VcfCutoff = -1.0f;
    float vco3VcfReso = -1.0f;
    int32_t vco3VcfMode = -1;
    int32_t vco3VcfKbdTrack = -1;
    float vco3VcfEgInt = -999.0f;
    float vco3VelToFilter = -1.0f;
    float vco3HpfCutoff = -1.0f;
    int32_t vco3VcaEgMode = -1;
    float vco3EgAttack = -1.0f;
    float vco3EgDecay = -1.0f;
    float vco3EgSustain = -1.0f;
    float vco3EgRelease = -1.0f;
    bool vco3SoloRelease = false;
    bool vco3LfoOn = true;
    int32_t vco3LfoRoute = 1;

    int32_t assignMode = 0; // 0 cyclic, 1 retrigger
    int32_t split = 1;      // 0 low, 1 full, 2 high
    float portaTime = 0.0f; // seconds, 0..2
    float volume = 8.0f;
    bool output = true;
    int32_t junoChorus = 0; // 0 OFF, 1 I, 2 II, 3 I+II
    float crossMod = 0.0f;
    float filterFm = 0.0f;
    float vco2CrossMod = 0.0f;
    float vco2FilterFm = 0.0f;
    float vco3CrossMod = 0.0f;
    float vco3FilterFm = 0.0f;
    int32_t warpMode = 0;  // 0 FOLD, 1 P.DIST, 2 ASYM
    int32_t driveMode = 1; // 0 CLEAN, 1 WARM
    float atVcfCutoff = 3.5f;
    float atVibrato = 2.5f;
    float atCrossMod = 0.0f;
    float mpeTimbreCutoff = 3.0f;
    int32_t temperament = 0;
    float cutoffScale = 1.0f; // written by the supply-sag model, not by a parameter
    int32_t velCurve = 0;     // 0 SOFT, 1 LINEAR, 2 HARD
    bool legato = true;
    LFOParams lfo1;
    LFOParams lfo2;
    int32_t voiceOversampling = 1; // factor index: 0 1x, 1 2x, 2 4x
    float vcaCrossover = 3.5f;
    float vcfThermal = 4.0f;
    float hammerStrike = 0.0f;
    float tineBark = 0.0f;
    int32_t keyEngine = 0; // 0 ANALOG, 1 TINE EP, 2 GRAND PIANO
    float keyTone = 5.0f;
    float keyDecay = 5.0f;
    float keyUnison = 5.0f;
};

namespace synthPaths
{
using S = SynthParams;
// Each path's settings that may hold a sentinel, path 1's first, in Path's order.
inline constexpr float S::*inheritedFloats[3][8] = {
    {&S::vcfCutoff, &S::vcfReso, &S::velToFilter, &S::hpfCutoff, &S::egAttack, &S::egDecay, &S::egSustain,
     &S::egRelease},
    {&S::vco2VcfCutoff, &S::vco2VcfReso, &S::vco2VelToFilter, &S::vco2HpfCutoff, &S::vco2EgAttack, &S::vco2EgDecay,
     &S::vco2EgSustain, &S::vco2EgRelease},
    {&S::vco3VcfCutoff, &S::vco3VcfReso, &S::vco3VelToFilter, &S::vco3HpfCutoff, &S::vco3EgAttack, &S::vco3EgDecay,
     &S::vco3EgSustain, &S::vco3EgRelease}};
inline constexpr int32_t S::*inheritedInts[3][3] = {{&S::vcfMode, &S::vcfKbdTrack, &S::vcaEgMode},
                                                    {&S::vco2VcfMode, &S::vco2VcfKbdTrack, &S::vco2VcaEgMode},
                                                    {&S::vco3VcfMode, &S::vco3VcfKbdTrack, &S::vco3VcaEgMode}};
inline constexpr float S::*egInts[3] = {&S::vcfEgInt, &S::vco2VcfEgInt, &S::vco3VcfEgInt};
// And those it holds as they are.
inline constexpr bool S::*soloReleases[3] = {&S::soloRelease, &S::vco2SoloRelease, &S::vco3SoloRelease};
inline constexpr bool S::*lfoOns[3] = {&S::vco1LfoOn, &S::vco2LfoOn, &S::vco3LfoOn};
inline constexpr int32_t S::*lfoRoutes[3] = {&S::vco1LfoRoute, &S::vco2LfoRoute, &S::vco3LfoRoute};
inline constexpr float S::*filterFms[3] = {&S::filterFm, &S::vco2FilterFm, &S::vco3FilterFm};
} // namespace synthPaths

// Path 1's values come through inherited unchanged: a value is its own inheritance.
template <int K> SynthParams::Path SynthParams::path() const noexcept
{
    using namespace synthPaths;
    const auto f = [&](int i) { return inherited(this->*inheritedFloats[K][i], this->*inheritedFloats[0][i]); };
    const auto n = [&](int i) { return inherited(this->*inheritedInts[K][i], this->*inheritedInts[0][i]); };
    // clang-format off
    return {f(0), f(1), inheritedEgInt(this->*egInts[K], vcfEgInt), f(2), f(3), n(0), n(1), n(2), f(4), f(5), f(6),
            f(7), this->*soloReleases[K], this->*lfoOns[K], this->*lfoRoutes[K], this->*filterFms[K]};
    // clang-format on
}

// The synthesizer settings that glide sample by sample while a knob's smoothing runs and that
// the engine reads every sample (the others it takes once per block). A run of samples carries
// one of these per sample.
struct SynthGliding
{
    float vcfReso = 0.0f;
    float vco1Wavefold = 0.0f;
    float volume = 0.0f;

    static SynthGliding of(const SynthParams& p) noexcept { return {p.vcfReso, p.vco1Wavefold, p.volume}; }
    void applyTo(SynthParams& p) const noexcept
    {
        p.vcfReso = vcfReso;
        p.vco1Wavefold = vco1Wavefold;
        p.volume = volume;
    }
};

struct BrassParams
{
    bool scale16 = true;
    bool scale8 = false;
    float vcfCutoff = 4.0f;
    float vcfReso = 2.0f;
    float vcfEgInt = 6.0f;
    float egAttack = 0.04f; // seconds
    float egDecay = 0.4f;   // seconds
    float egSustain = 0.5f; // 0..1
    float egRelease = 0.3f; // seconds
    bool multiTrigger = true;
    bool trigSelect = false;
    int32_t silenceNote = 2; // held-key count 2, 4, 6 or 8 (not the choice index)
    int32_t split = 1;
    float volume = 7.0f;
    bool output = true;
    int32_t circuitAge = 1;
    float atVcfCutoff = 3.5f;
    int32_t temperament = 0;
    float cutoffScale = 1.0f; // written by the supply-sag model, not by a parameter
    float crossMod = 0.0f;
    float filterFm = 0.0f;
    int32_t chorus = 0; // OFF, I, II, I+II
};

struct StringsParams
{
    bool scale16 = true;
    bool scale8 = true;
    bool scale4 = false;
    float attack = 1.0f; // knob; the voice converts to time
    float decay = 3.0f;
    float sustain = 8.0f;
    float release = 2.0f;
    float eqHigh = 0.0f; // -5..5
    float eqLow = 0.0f;  // -5..5
    // Carried through presets only; no engine reads them.
    bool reservedSwitch = false;
    float reservedValueA = 5.0f;
    float reservedValueB = 5.0f;
    bool vibratoOff = true; // inverse of the vibrato switch
    float vibDelay = 3.0f;
    float vibSpeed = 5.0f;
    float vibInt = 3.0f;
    bool ensembleOff = false; // inverse of the ensemble switch
    float kbdBalance = 5.0f;
    int32_t split = 1;
    float volume = 8.0f;
    bool output = true;
    int32_t circuitAge = 1;
    float atBowing = 4.0f;
    float atVibrato = 3.0f;
    int32_t temperament = 0;
};

// Defaults are those of the processor's per-block copy. The preset record stores the octave as
// its choice index (0..3) and gate and swing in percent (75 and 50) instead.
struct ArpParams
{
    bool on = false;
    bool latch = false;
    bool sync = true;
    int32_t rateSync = 0;  // "1/4", "1/8", "1/8T", "1/16", "1/16T", "1/32"
    float rateFree = 8.0f; // hertz, 1..25
    int32_t mode = 0;      // UP, DOWN, U/D, RANDOM, ORDER, CHORD
    int32_t octave = 0;    // octave count 1..4 once a snapshot has run
    float gate = 0.75f;    // fraction of the step, 0.10..0.98
    float swing = 0.5f;    // fraction, 0.50..0.75; 0.5 is straight
    float ratchet = 0.0f;
    bool routeSynthe = true;
    bool routeBrass = false;
    bool routeStrings = false;
};

} // namespace VynDSP
