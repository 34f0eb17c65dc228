#pragma once

#include "dsp/voices/filters/LadderLanes.h"
#include "dsp/voices/osc/OscillatorLanes.h"
#include "dsp/voices/synth/EnvelopeLanes.h"
#include "dsp/voices/synth/GroupControlLanes.h"
#include "dsp/voices/synth/StepwiseOscillatorLanes.h"
#include "dsp/voices/synth/SynthVoice.h"
#include "dsp/voices/synth/SynthVoiceSteps.h"
#include "dsp/voices/synth/VoiceFilterLanes.h"
#include "dsp/voices/synth/VoiceOutputLanes.h"

#include <array>
#include <cstdint>

namespace VynDSP
{

// Runs the synthesizer engine's voices side by side in SIMD lanes: all grouping of voices into
// lanes lives here. The voices do not hear each other, so any grouping gives the same samples,
// each voice's as its own steps run alone would make them (tests/support/SynthVoiceAlone).
//
// A piece of up to maxChunk host samples (no note event inside it) runs in two parts:
// - The plain voices (SynthVoiceSteps::takesGroupPath) in groups (the voices that agree on the
//   settings the lanes run with), each group through the whole piece in place in the engine's
//   lanes, voice v in slot v (VCO k in sawtooth lane 16 k + v), the other slots standing still.
//   A VCO the registers cannot take steps its own lane at width one; where VCO 1 folds, VCO 2
//   syncs or the VCOs cross-modulate otherwise than VCO 2 -> VCO 1 into a VCO 1 that renders, the
//   members' oscillators take their own sub-sample steps. A note that ends leaves at once.
// - The key-model voices, each straight through the piece from its model (renderKey). Every
//   analog voice that sounds is a plain voice: the rest is silent.
//
// Working storage: nothing of the voices stays here from one piece to the next. Driven only from
// the thread that renders the engine.
class SynthVoiceScheduler
{
public:
    static constexpr int maxVoices = 16;
    static constexpr int maxChunk = SynthVoice::maxChunk;

    // Renders `count` (1..maxChunk) samples of the voices: voiceOut[i][v] is voice v's sample i,
    // sideOut[i][v] its key model's side signal and sounding[i][v] whether it sounded. With
    // `gliding`, sample i has gliding[i] in place of params' own gliding settings. The voices are
    // bound to `lanes`, voice v in slot v (SynthVoice::bind). Every kernel runs on `set`, the
    // engine's choice for the block.
    void render(KernelSet set, std::array<SynthVoice, maxVoices>& voices, SynthVoiceLanes& lanes,
                const SynthParams& params, const SynthGliding* gliding, const float* pitchMultiplier,
                const float* pitchBend, int count, float (*voiceOut)[maxVoices], float (*sideOut)[maxVoices],
                bool (*sounding)[maxVoices]) noexcept;
    // As render, with settings of each voice's own: params[v] for voice v, null for a voice that
    // stands still (silent in the outputs). Voices whose settings agree where a group runs with
    // one value (runsAlike) run side by side, each with its own settings wherever the lanes take
    // them slot by slot.
    void renderEach(KernelSet set, std::array<SynthVoice, maxVoices>& voices, SynthVoiceLanes& lanes,
                    const SynthParams* const* params, const float* pitchMultiplier, const float* pitchBend, int count,
                    float (*voiceOut)[maxVoices], float (*sideOut)[maxVoices], bool (*sounding)[maxVoices]) noexcept;

private:
    // The render running: its instruction set, its voices and their stages in the engine's lanes.
    KernelSet kernels = KernelSet::baseline;
    SynthVoice* voices = nullptr;
    VoiceOutputLanes* output = nullptr;
    VoiceFilterLanes* filterLanes = nullptr;
    SawLanes* vcoLanes = nullptr;
    StepwiseOscillatorLanes* subLanes = nullptr;
    EnvelopeLanes* envelopes = nullptr;
    GroupControlLanes* control = nullptr;

    // The piece's inputs (gliding: none with settings of each voice's own) and outputs.
    struct Piece
    {
        const SynthGliding* gliding;
        const float* pitchMultiplier;
        const float* pitchBend;
        int count;
        float (*voiceOut)[maxVoices];
        float (*sideOut)[maxVoices];
        bool (*sounding)[maxVoices];
    };
    Piece piece {};
    // Both entries: params[v] for voice v (null: silent), each voice with its own where `each`.
    void renderVoices(KernelSet set, std::array<SynthVoice, maxVoices>& voices, SynthVoiceLanes& lanes,
                      const SynthParams* const* params, bool each, const Piece& of) noexcept;
    // Group after group of the plain voices not yet `taken` (bit v: voice v); returns those taken.
    unsigned renderGroups(const SynthParams& params, unsigned taken) noexcept;
    // One group of the plain voices not yet `taken` (marking them there) through the piece into
    // out[i][v] and sounding (the lanes write whole registers: other slots' `out` too). Returns
    // the members (none: no plain voice was left).
    unsigned renderGroup(const SynthParams& params, unsigned& taken, float (*out)[maxVoices]) noexcept;
    // The voices no group took: the key models through renderKey, the rest silent; clears every
    // side signal.
    void renderOthers(unsigned grouped, const SynthParams* const* params) noexcept;
    // Key-model voice v straight through the piece (no oscillators, filters or drive).
    void renderKey(int v, const SynthParams& params) noexcept;
    // Each voice's own settings (renderEach), or null where every voice has the group's.
    const SynthParams* const* eachParams = nullptr;
    // The settings of the group rendering: its first member's.
    const SynthParams* groupParams = nullptr;
    const SynthParams& settingsOf(int slot, const SynthParams& shared) const noexcept
    {
        return eachParams != nullptr ? *eachParams[slot] : shared;
    }
    // Whether two voices' settings agree where a group runs with one value for all its members.
    static bool runsAlike(const SynthParams& a, const SynthParams& b) noexcept;
    // renderGroup's steps, over the slots (a member's lane is its slot).
    template <bool Each> bool chooseGroup(const SynthParams& params, unsigned& taken) noexcept;
    template <bool Each> void beginGroup(const SynthParams& params) noexcept;
    void beginRun() noexcept;
    void stepGroupControl(const SynthParams& params, float pitchMultiplier, float pitchBend, unsigned skip) noexcept;
    void dropEndedLanes(unsigned gone, int i) noexcept;
    void finishGroup(float (*out)[maxVoices]) noexcept;
    void buildLanes() noexcept;
    template <bool Each>
    bool joinsGroup(const SynthVoice& candidate, unsigned form, const bool* candidateLive, bool& otherMode) noexcept;
    void holdSubs() noexcept;
    void applyPitch(int slot, const bool* retunes, const double* targets) noexcept;
    void handOnPitch(int slot, const bool* retunes, const double* targets) noexcept;
    void queueRows(int path, unsigned slotsDue, const float* exponent, const float* resonance) noexcept;
    void flushCoefficients() noexcept;
    void runLadders() noexcept;
    void runModes() noexcept;
    void runHighPasses() noexcept;
    void carryRestarts(float* row, float SynthVoice::OutputStage::*offset, float* last) noexcept;
    void endCarries() noexcept;
    void strikeMembers() noexcept;
    void vibrate(const SynthParams& params, unsigned slots) noexcept;
    void retune(int slot, int vco, double target) noexcept;
    void renderAudio(const SynthParams& params, float* out) noexcept;
    void renderOscillatorsStepwise() noexcept;
    void renderOscillatorsAlone(const SynthParams& params) noexcept;
    void stepOscillators(int s, const double* power, int stepped) noexcept;
    void renderVcoRows(int from, int to) noexcept;
    void keepLastValues(unsigned slots) noexcept;
    void keepFmSources() noexcept;
    void keepVco2(const float* row) noexcept;

    // The members' sub-oscillators run in their lanes beside VCO 1, slot s in lane s.
    bool subsHeld = false;
    // The members' VCO lanes (bit l: lane l) that take width-one steps of their own: those whose
    // increment grew to a quarter cycle or more, and (outsideVcos) those wide from the start.
    uint64_t wideVcos = 0;
    uint64_t outsideVcos = 0;
    // New coefficients of each path's filters (bit s: slot s has some), gathered over a sample's
    // control and worked out for all slots at once before its audio.
    alignas(64) float pendingExponent[3][maxVoices] {};
    alignas(64) float pendingCutoff[3][maxVoices] {};
    alignas(64) float pendingResonance[3][maxVoices] {};
    unsigned pending[3] {};

    // The members (bit s: the voice in slot s) and the kinds of VCO they run; stillVcos has a bit
    // set for every VCO lane but the members'.
    static constexpr unsigned allSlots = (1u << maxVoices) - 1u;
    unsigned members = 0;
    unsigned passedOver = 0; // the plain voices chooseGroup left out, as their settings disagree
    int kinds = 0;
    int kind[3] {};
    uint64_t stillVcos = 0;
    int slotEnd = 0; // the slot after the last member's

    // Settings fixed for the chunk. The paths' cutoff terms' settings: no gliding setting moves them.
    SynthVoiceSteps::CutoffTermSettings cutoffTerms {};
    int subSamples = 1;
    // Each path's filter mode (path 1's, with the one filter, the first member's).
    FilterMode modes[3] {};
    // The one filter's members in each mode where they differ (modesMixed), and a row for the
    // output of a mode not run first.
    static constexpr int modeCount = static_cast<int>(std::size(filterModes));
    bool modesMixed = false;
    unsigned modeSlots[modeCount] {};
    void sortModes() noexcept;
    alignas(64) float modeOut[4 * maxVoices] {};
    // `dual`: paths 1 and 2 (and with `third` path 3) each through a filter of its own.
    bool dual = false;
    bool third = false;
    // The paths whose filters run (SynthVoice::InFlight::pathMask).
    unsigned paths = 0;
    // Path 3's filter takes coefficients, as for the voice alone, whether it runs or not.
    bool cutoff3 = false;
    // The members whose paths run their high-pass stage after the filter.
    unsigned highPassed[3] {};
    bool anyHighPass = false;
    // The members carrying a restart's steps inside the chain (SynthVoice::OutputStage), and
    // those whose first sample after the restart is the next.
    unsigned carrying = 0;
    unsigned capturing = 0;
    // The members whose rate switched for the next sample, when their filters take coefficients.
    unsigned switched = 0;
    // The control step's rows and the VCA's, set up for the piece.
    void beginSteps(const SynthParams& params) noexcept;
    GroupControlLanes::Step controlStep;
    VoiceOutputLanes::Vca vca {};
    float thermal = 0.0f;
    double rate = 44100.0;
    bool add[3] {};
    bool live[3] {};
    // The members whose VCO 2 renders and those whose VCO 2 goes into the one filter (vco2Mixed: some).
    unsigned vco2Slots = 0;
    unsigned vco2Added = 0;
    bool vco2Mixed = false;
    bool subOn = false; // the voices' sub-oscillators run, VCO 1 (kind 0) their clock
    int subDivider = 2;
    bool anyCrossMod = false;  // some member's VCO 1 is cross-modulated by its VCO 2
    unsigned pulseCrossed = 0; // the members whose VCO 1 so cross-modulated is a (wide) pulse
    // What only the members' own oscillator sub-sample steps render (0: the lanes take it all).
    enum OscillatorForm : unsigned
    {
        foldsVco1 = 1u,
        syncsVco2 = 2u,           // VCO 2 restarts where VCO 1 wraps
        crossModsVco2 = 4u,       // VCO 3 -> VCO 2 cross modulation
        crossModsSilentVco1 = 8u, // VCO 2 -> VCO 1 cross modulation where VCO 1 does not render
        crossModsVco3 = 16u,      // VCO 1 -> VCO 3 cross modulation
    };
    unsigned oscillatorForm = 0;
    unsigned crossModulatedVcos = 0; // bit k: VCO k of every member is cross-modulated (VCO 2, 3)
    static unsigned oscillatorFormOf(const SynthParams& params) noexcept;
    static unsigned oscillatorFormOf(const SynthVoice& v, unsigned form, bool crossMod1, bool vco2Live) noexcept;
    // The VCOs whose last outputs move path 2's or path 3's cutoff at audio rate (bit k: VCO k + 1).
    unsigned fmVcos = 0;
    // Per slot: the VCO 2 -> VCO 1 cross-modulation amount (0: none) and VCO 1's own target.
    alignas(64) float crossMod[maxVoices] {};
    alignas(64) double crossTarget[maxVoices] {};
    // VCO 2's last outputs (the output lanes' row), which move VCO 1 and path 1's filter FM.
    float* lastVco2 = nullptr;

    // One sample's signals, sub-sample by sub-sample across the slots (the VCOs' at their lanes),
    // and each path's filter input and output.
    alignas(64) float vcoOut[4 * SawLanes::maxLanes] {};
    alignas(64) float subOut[4 * maxVoices] {};
    alignas(64) float filterIn[3][4 * maxVoices] {};
    alignas(64) float filterOut[3][4 * maxVoices] {};
    // The drive's inputs (the VCA's outputs), row i for sample i of the piece: the output lanes
    // run a row only when they flush (before members leave, or at the piece's end).
    alignas(64) float driveIn[maxChunk][4 * maxVoices] {};
    // The samples of every group after a piece's first, whose members' columns go to voiceOut.
    alignas(64) float groupOut[maxChunk][maxVoices] {};
    int driveRow = 0; // the row of the sample rendered last
    // The members that left the group and the sample each left at: a slot that left gets its
    // zeros once the lanes wrote the last sample (they write whole registers).
    unsigned left = 0;
    int leftAt[maxVoices] {};

    alignas(64) float norm[maxVoices] {}; // the voices' oscillator level norm and velocity
    alignas(64) float velocity[maxVoices] {};
    // The voices' cutoff factors (SynthVoiceSteps::cutoffFromExponent): each path's cutoff knob in
    // Hz, the part tolerance and the engine's cutoff scale.
    alignas(64) float cutoffHz[3][maxVoices] {};
    alignas(64) float cutoffTolerance[maxVoices] {};
    alignas(64) float cutoffScale[maxVoices] {};
    // The members with a hammer transient or bark ahead of the drive, and their last drive input
    // ahead of it; the members whose pressure vibrato moves their pitch every sample.
    unsigned struck = 0;
    float beforeStrike[maxVoices] {};
    unsigned vibrating = 0;
};

} // namespace VynDSP
