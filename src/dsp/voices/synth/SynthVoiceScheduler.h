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
// lanes lives here. Every voice sounds exactly as its own steps run alone would make it sound; the
// voices do not hear each other, so any grouping gives the same samples.
//
// A piece of up to maxChunk host samples (with no note event inside it) runs in two parts:
// - The plain voices (see SynthVoiceSteps::takesGroupPath) in groups, one after the other, each
//   through the whole piece (a group: the voices that agree on the settings the lanes run with):
//   free sawtooth VCOs (with the sub-oscillators VCO 1 clocks and VCO 2 -> VCO 1 cross
//   modulation) into the one shared filter (or path 1's, path 2's and path 3's own filters, path
//   1's cutoff moved by VCO 2 at audio rate), each path's high-pass stage where the voice has
//   one, and on through the VCA to the drive, the decimators and the declick. Their VCOs live
//   in the engine's sawtooth lanes (VCO k of voice v in lane 16 k + v,
//   SynthVoice::bindOscillators), their filters and output stages in its VoiceFilterLanes and
//   VoiceOutputLanes (voice v in slot v): the members' lanes run in place, the others' stand
//   still, so each sample moves no state in or out of the voices; each voice's control runs
//   sample by sample and hands its new frequencies and filter coefficients to the lanes. A VCO
//   whose frequency the registers cannot take (an increment of a quarter cycle or more) stands
//   still in them and takes width-one steps of its own lane through the rest of the piece; a note
//   that ends leaves the group at once. Where VCO 1 folds, VCO 2 syncs to it or the VCOs
//   cross-modulate otherwise than VCO 2 -> VCO 1 into a VCO 1 that renders, every member's
//   oscillators take their own sub-sample steps (SynthVoiceSteps::oscillatorSubSample) at width
//   one, and the rest of the piece runs in the lanes as above. A VCO the registers cannot take as
//   the piece starts (another wave, a state or a range they cannot run) takes width-one steps of
//   its own lane through the piece, as a wide one does (VCO 2 moving a pulse VCO 1's width as
//   well as its frequency).
// - The key-model voices, each straight through the piece from its model (renderKeys).
// Every analog voice that sounds is a plain voice, so no third route is needed: the rest is silent.
// A voice alone is proved against its own steps (tests/support/SynthVoiceAlone).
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
    // stands still (silent in the outputs). The plain voices run in groups as render's do, those
    // whose settings agree where a group runs with one value (runsAlike) side by side, each member
    // with its own settings wherever the lanes take them slot by slot, and the key models each on
    // their own (renderKeys).
    void renderEach(KernelSet set, std::array<SynthVoice, maxVoices>& voices, SynthVoiceLanes& lanes,
                    const SynthParams* const* params, const float* pitchMultiplier, const float* pitchBend, int count,
                    float (*voiceOut)[maxVoices], float (*sideOut)[maxVoices], bool (*sounding)[maxVoices]) noexcept;

private:
    KernelSet kernels = KernelSet::baseline;     // the instruction set of the render running
    SynthVoice* voices = nullptr;                // its voices
    VoiceOutputLanes* output = nullptr;          // and their output stages
    VoiceFilterLanes* filterLanes = nullptr;     // and filters
    SawLanes* vcoLanes = nullptr;                // and VCOs
    StepwiseOscillatorLanes* subLanes = nullptr; // and sub-oscillators

    // --- The groups of plain voices. ---
    // Takes a group of the plain voices not yet in inGroup (marking them there) and renders `count` samples of them:
    // voiceOut[i][v] and sounding[i][v] for every voice v taken. The others' sounding is left
    // alone; their voiceOut entries in the registers the members' slots share are not.
    void renderGroup(const SynthParams& params, const SynthGliding* gliding, const float* pitchMultiplier,
                     const float* pitchBend, int count, bool* inGroup, float (*voiceOut)[maxVoices],
                     bool (*sounding)[maxVoices]) noexcept;
    // Group after group of the plain voices not yet in `taken` (each group the voices that agree
    // with the first one left; see chooseGroup) until none is passed over, each taken voice marked
    // in `taken` and in inGroup (which may be the same). `fresh`: no group wrote voiceOut yet, so
    // the first one writes it straight; every later one writes groupOut, whose members' columns go
    // to voiceOut. Returns whether voiceOut is still fresh.
    bool renderGroups(const SynthParams& params, const SynthGliding* gliding, const float* pitchMultiplier,
                      const float* pitchBend, int count, bool fresh, bool* taken, bool* inGroup,
                      float (*voiceOut)[maxVoices], bool (*sounding)[maxVoices]) noexcept;
    // renderEach's groups: every plain voice with settings takes one.
    void renderEachGroups(const SynthParams* const* params, const float* pitchMultiplier, const float* pitchBend,
                          int count, bool* inGroup, float (*voiceOut)[maxVoices], bool (*sounding)[maxVoices]) noexcept;
    // Each voice's own settings (renderEach), or null where every voice has the group's.
    const SynthParams* const* eachParams = nullptr;
    // The settings of the group rendering: its first member's.
    const SynthParams* groupParams = nullptr;
    const SynthParams& settingsOf(int slot, const SynthParams& shared) const noexcept
    {
        return eachParams != nullptr ? *eachParams[slot] : shared;
    }
    // Whether two voices' settings agree where a group runs with one value for all its members
    // (the rest the members take slot by slot, or agree on through their voices' state).
    static bool runsAlike(const SynthParams& a, const SynthParams& b) noexcept;
    // The steps of renderGroup: the choice of the members among the voices not yet in inGroup
    // (false: none), their lanes set up, the sample's control of them all, the members whose note
    // ended taken out, and the lanes kept or handed back at the end. Every step runs over the
    // slots: a member's lane is its slot.
    template <bool Each> bool chooseGroup(const SynthParams& params, bool* inGroup) noexcept;
    template <bool Each> void beginGroup(const SynthParams& params) noexcept;
    void stepGroupControl(const SynthParams& params, float pitchMultiplier, float pitchBend, unsigned ended) noexcept;
    void dropEndedLanes(unsigned gone, int i, int count, bool (*sounding)[maxVoices]) noexcept;
    void finishGroup(int count, float (*voiceOut)[maxVoices]) noexcept;
    void buildLanes() noexcept;
    template <bool Each>
    bool joinsGroup(const SynthVoice& candidate, unsigned form, const bool* candidateLive, bool& otherMode) noexcept;
    void takeOutside(const SynthVoice& v, int slot, bool crossMod1, const bool* vcoLive) noexcept;
    // Whether the members' sub-oscillators can run in the registers beside VCO 1 (subsHeld).
    void holdSubs() noexcept;
    // Slot `slot`'s new pitch targets (GroupControlLanes::pitch) to its VCOs.
    void applyPitch(int slot, const bool* retunes, const double* targets) noexcept;
    void handOnPitch(int slot, const bool* retunes, const double* targets) noexcept;
    // New coefficients of the path's filters for the slots of `slotsDue`, from the control's rows.
    void queueRows(int path, unsigned slotsDue, const float* exponent, const float* resonance) noexcept;
    // New coefficients for the cutoff `exponent` (octaves; see SynthVoiceSteps::cutoffFromExponent).
    void flushCoefficients() noexcept;
    void queueCoefficients(int path, int slot, float exponent, float resonance) noexcept;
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
    // The members' oscillators voice by voice, each through its own sub-sample steps
    // (SynthVoiceSteps::oscillatorSubSample), where oscillatorForm asks for them.
    void renderOscillatorsAlone(const SynthParams& params) noexcept;
    void setOscillatorStep(SynthVoice& v, float crossModInto1) const noexcept;
    // The steps of renderOscillatorsStepwise: the sub-samples at once through the registers, and
    // one sub-sample.
    bool renderStepwiseRun(const double (*powers)[maxVoices], int stepped) noexcept;
    void stepOscillators(int s, const double* power, int stepped) noexcept;
    void renderVcoRows(int from, int to) noexcept;
    void keepLastValues(unsigned slots) noexcept;
    void keepFmSources() noexcept;
    // The VCO lane of kind q (an index into `kind`) of the member in slot `slot`.
    int vcoLane(int q, int slot) const noexcept { return SynthVoice::vcoRowStride * kind[q] + slot; }

    // The members' envelopes and control, in their slots of the engine's lanes.
    EnvelopeLanes* envelopes = nullptr;
    GroupControlLanes* control = nullptr;
    int memberVoices(SynthVoice** member) const noexcept;
    void beginEnvelopes() noexcept;
    void beginControl() noexcept;
    // The members' sub-oscillators run in their lanes beside VCO 1 (every one holds its running
    // state there), the member in slot s in lane s.
    bool subsHeld = false;
    void beginOutputs() noexcept;
    // The members' VCO lanes (bit l: VCO lane l) whose increment the registers cannot take (a
    // quarter cycle or more): they stand still in the registers' runs and take width-one steps of
    // their own lanes through the rest of the piece.
    uint64_t wideVcos = 0;
    // The members' VCO lanes that the registers cannot take as the piece starts (chooseGroup): wide
    // from its start.
    uint64_t outsideVcos = 0;
    // New coefficients for the members' filters of each path, gathered over a sample's control and
    // set side by side before its audio (bit s: slot s has some): their cutoff exponents, turned
    // into cutoffs for all slots at once.
    alignas(64) float pendingExponent[3][maxVoices] {};
    alignas(64) float pendingCutoff[3][maxVoices] {};
    alignas(64) float pendingResonance[3][maxVoices] {};
    unsigned pending[3] {};

    // The members (bit s: the voice in slot s) and the kinds of VCO they run; stillVcos has a bit
    // set for every VCO lane but the members'.
    static constexpr unsigned allSlots = (1u << maxVoices) - 1u;
    unsigned members = 0;
    unsigned chosen = 0;     // the members as chooseGroup took them
    unsigned passedOver = 0; // and the plain voices it left out, as their settings disagree
    int kinds = 0;
    int kind[3] {};
    uint64_t stillVcos = 0;
    // The slot after the last member's.
    int slotEnd = 0;

    // Settings fixed for the chunk.
    // The paths' cutoff terms' settings (SynthVoiceSteps::cutoffTermSettings): worked out once for
    // every voice of the piece, on both paths (no gliding setting moves them).
    SynthVoiceSteps::CutoffTermSettings cutoffTerms {};
    int subSamples = 1;
    FilterMode mode = FilterMode::LowPass24;
    // With the one filter, the members may run it in modes of their own: the members in each mode
    // (modesMixed: more than one; bit s: slot s; indexed by FilterMode), and a row for the
    // output of a mode not run first.
    static constexpr int modeCount = static_cast<int>(std::size(filterModes));
    bool modesMixed = false;
    unsigned modeSlots[modeCount] {};
    void sortModes() noexcept;
    alignas(64) float modeOut[4 * maxVoices] {};
    // Path 1 (VCO 1 and the sub-oscillator) and path 2 (VCO 2) each through their own filter,
    // path 2's in mode2; else all through the one filter.
    // With `third`, path 3 (VCO 3) as well, in mode3.
    bool dual = false;
    FilterMode mode2 = FilterMode::LowPass24;
    bool third = false;
    FilterMode mode3 = FilterMode::LowPass24;
    // The paths whose filters run (bit k: path k, as SynthVoice::InFlight::pathMask): with two
    // filters a path whose VCOs are off is neither filtered nor heard.
    unsigned paths = 0;
    // Path 3's filter takes coefficients (with two filters: where it runs, where VCO 3 renders
    // or where VCO 1 moves its cutoff), as for the voice alone, whether it runs or not.
    bool cutoff3 = false;
    // The members whose paths run their high-pass stage after the filter (bit s: slot s; paths 2
    // and 3 only with filters of their own).
    unsigned highPassed[3] {};
    bool anyHighPass = false;
    // The members restarted while sounding that carry the steps of their restart inside the chain
    // (see SynthVoice::OutputStage), and those whose first sample after the restart is the next.
    unsigned carrying = 0;
    unsigned capturing = 0;
    // The members whose rate switched for the next sample, when their filters take coefficients.
    unsigned switched = 0;
    // The control step's rows and the VCA's, set up for the piece (beginSteps).
    void beginSteps(const SynthParams& params) noexcept;
    GroupControlLanes::Step controlStep;
    VoiceOutputLanes::Vca vca {};
    float thermal = 0.0f;
    double rate = 44100.0;
    bool add[3] {};
    bool live[3] {};
    // The members whose VCO 2 renders (live[1]: some member's does; the others' lanes stand still)
    // and those whose VCO 2 goes into the one filter; vco2Mixed where only some of those that
    // render it hear it (vco2In[s]: slot s does).
    unsigned vco2Slots = 0;
    unsigned vco2Added = 0;
    bool vco2Mixed = false;
    bool vco2In[maxVoices] {};
    bool subOn = false; // the voices' sub-oscillators run, VCO 1 (kind 0) their clock
    int subDivider = 2;
    int vco2Kind = -1;        // VCO 2's kind, -1 when it does not render
    bool anyCrossMod = false; // some member's VCO 1 is cross-modulated by its VCO 2
    // The members whose VCO 1 is a pulse so cross-modulated (bit s: slot s), a wide one.
    unsigned pulseCrossed = 0;
    // What of the members' oscillators only their own sub-sample steps render (the same for every
    // member; 0: the lanes take them all): bits of the forms below.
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
    // The VCOs whose last outputs move path 2's or path 3's cutoff at audio rate (bit k: VCO k + 1),
    // kept in the output lanes' rows every sample.
    unsigned fmVcos = 0;
    // Per slot: the VCO 2 -> VCO 1 cross-modulation amount (0 = none, and for every slot of no
    // member) and VCO 1's own frequency target.
    alignas(64) float crossMod[maxVoices] {};
    alignas(64) double crossTarget[maxVoices] {};
    // VCO 2's last outputs (its row of the output lanes' last values), which move VCO 1 in the
    // next sub-sample (and path 1's cutoff in the next sample under audio-rate filter FM).
    float* lastVco2 = nullptr;

    // One sample's signals, sub-sample by sub-sample across the slots (the VCOs' at their lanes
    // in the VCO lanes).
    alignas(64) float vcoOut[4 * SawLanes::maxLanes] {};
    alignas(64) float subOut[4 * maxVoices] {};
    alignas(64) float filterIn[4 * maxVoices] {};
    alignas(64) float filterOut[4 * maxVoices] {};
    alignas(64) float filterIn2[4 * maxVoices] {};
    alignas(64) float filterOut2[4 * maxVoices] {};
    alignas(64) float filterIn3[4 * maxVoices] {};
    alignas(64) float filterOut3[4 * maxVoices] {};
    // The drive's inputs (the VCA's outputs) in slot order, row i for sample i of the piece: the
    // output lanes run a row only when they flush (before members leave, or at the piece's end).
    alignas(64) float driveIn[maxChunk][4 * maxVoices] {};
    // The samples of a group after a piece's first: the lanes write whole registers, over other
    // groups' slots too, so only the members' columns go on to the caller's voiceOut.
    alignas(64) float groupOut[maxChunk][maxVoices] {};
    int driveRow = 0; // the row of the sample rendered last
    // The members that left the group (bit s: slot s) and the sample each left at: the lanes
    // write the members' samples straight into voiceOut in whole registers, so a slot that left
    // gets its zeros once the last sample is written.
    unsigned left = 0;
    int leftAt[maxVoices] {};

    alignas(64) float gain[maxVoices] {};  // VCA gain of the sample
    alignas(64) float amp[maxVoices] {};   // and the LFO's amplitude factor
    alignas(64) float gain2[maxVoices] {}; // the same of path 2 with its own filter
    alignas(64) float amp2[maxVoices] {};
    alignas(64) float gain3[maxVoices] {}; // and of path 3
    alignas(64) float amp3[maxVoices] {};
    alignas(64) float norm[maxVoices] {}; // the voices' oscillator level norm and velocity
    alignas(64) float velocity[maxVoices] {};
    // The voices' cutoff factors (see SynthVoiceSteps::cutoffFromExponent): each path's cutoff
    // knob in Hz, the part tolerance and the engine's cutoff scale.
    alignas(64) float cutoffHz[3][maxVoices] {};
    alignas(64) float cutoffTolerance[maxVoices] {};
    alignas(64) float cutoffScale[maxVoices] {};
    // The members with a hammer transient or bark ahead of the drive, and their last drive input
    // ahead of it; the members whose pressure vibrato moves their pitch every sample.
    unsigned struck = 0;
    float beforeStrike[maxVoices] {};
    unsigned vibrating = 0;

    // The lanes and voices of a render.
    void attach(KernelSet set, std::array<SynthVoice, maxVoices>& voices, SynthVoiceLanes& lanes) noexcept;
    // The key-model voices of `keys` (bit v: voice v; see SynthVoice::keyEngine), voice v with
    // params[v] (none: silent in the outputs), each straight through the piece from its model
    // (renderKey): they bypass the oscillators, filters and drive, and keep only their declick.
    // With `gliding` every voice has the same settings, with gliding[i] in sample i. Writes all
    // three outputs of each; runs after silenceOthers, which clears every voice's side signal.
    void renderKeys(unsigned keys, const SynthParams* const* params, const SynthGliding* gliding,
                    const float* pitchMultiplier, const float* pitchBend, int count, float (*voiceOut)[maxVoices],
                    float (*sideOut)[maxVoices], bool (*sounding)[maxVoices]) noexcept;
    void renderKey(int v, const SynthParams& params, const SynthGliding* gliding, const float* pitchMultiplier,
                   const float* pitchBend, int count, float (*voiceOut)[maxVoices], float (*sideOut)[maxVoices],
                   bool (*sounding)[maxVoices]) noexcept;
    // The voices outside the groups (inGroup[v]: voice v is in one): silent in the outputs, but
    // for the key-model voices, which it returns for renderKeys (bit v: voice v). Clears every
    // voice's side signal.
    unsigned silenceOthers(const bool* inGroup, int count, float (*voiceOut)[maxVoices], float (*sideOut)[maxVoices],
                           bool (*sounding)[maxVoices]) noexcept;
};

} // namespace VynDSP
