#pragma once

#include "dsp/voices/ParameterBlocks.h"
#include "dsp/voices/filters/HalfBandDecimator.h"
#include "dsp/voices/filters/LadderLanes.h"
#include "dsp/voices/keys/PhysicalKeyVoice.h"
#include "dsp/voices/mod/GlobalLFO.h"
#include "dsp/voices/osc/OscillatorLanes.h"
#include "dsp/voices/osc/Wavefolder.h"
#include "dsp/voices/synth/EnvelopeLanes.h"
#include "dsp/voices/synth/GroupControlLanes.h"
#include "dsp/voices/synth/StepwiseOscillatorLanes.h"
#include "dsp/voices/synth/VoiceFilterLanes.h"
#include "dsp/voices/synth/VoiceOutputLanes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

namespace VynDSP
{

// The frequency an oscillator at `current` moves to for `target`: false when it keeps its
// own (a non-finite target, or a move under 0.0005 Hz). The target is held to 1 Hz ..
// 0.49 x rate.
inline bool movedFrequency(double current, double target, double rate, double& frequency) noexcept
{
    if (!std::isfinite(target))
        return false;
    frequency = std::clamp(target, 1.0, 0.49 * rate);
    return std::abs(frequency - current) >= 0.0005;
}
// Every store of the synthesizer voices' state, for up to 16 voices side by side: the voice in
// slot s holds slot s of each (its VCO k lane 16 k + s of the VCO lanes). The engine holds one
// for its voices; a voice that stands alone holds its own, in slot 0.
struct SynthVoiceLanes
{
    VoiceOutputLanes outputs;
    EnvelopeLanes envelopes;
    GroupControlLanes control;
    VoiceFilterLanes filters;
    SawLanes vcos;
    StepwiseOscillatorLanes subs;
};

// One voice of the synthesizer engine: three oscillators and a sub-oscillator, a warp stage on
// the first oscillator, one ladder filter, high-pass and VCA per oscillator path (or a single
// shared path when the three would sound the same), six envelopes, two LFOs, a hammer
// transient, a drive stage and an optional physical key model.
//
// The oscillators, filters and high-pass stages run at the internal rate (1x, 2x or 4x the host
// rate) and the result is decimated to one host sample; envelopes and LFOs run at the host
// rate. Pitch and drift are refreshed every 32 samples and filter coefficients every 8, except
// when audio-rate filter FM needs them every sample.
//
// Plain object, held by value in the engine; the engine reads and writes several members
// directly. Driven only from the thread that renders the engine.
class SynthVoice
{
public:
    // Second-order high-pass biquad (transposed direct form II) of one oscillator path.
    struct HighPassStage
    {
        double rate = 44100.0; // the voice's internal rate
        float s1 = 0.0f;
        float s2 = 0.0f;
        float b0 = 1.0f;
        float b1 = 0.0f;
        float b2 = 0.0f;
        float a1 = 0.0f;
        float a2 = 0.0f;
        float lastCutoff = -1.0f; // cutoff the coefficients were made for, -1 = none

        // Rebuilds the coefficients when the cutoff moved by 0.1 Hz or more.
        void setCutoff(float cutoffHz) noexcept;
        float process(float x) noexcept;
        void reset() noexcept
        {
            s1 = 0.0f;
            s2 = 0.0f;
            lastCutoff = -1.0f;
        }
    };

    static constexpr float centrePan = 0.70710677f;
    // Declick offsets below this are dropped: inaudible, and it keeps them from decaying forever.
    static constexpr float declickFloor = 1e-5f;

    double sampleRate = 44100.0;   // host rate
    int32_t oversamplingIndex = 1; // 0 1x, 1 2x, 2 4x

    // The oscillators and what shapes them before the filters.
    struct Oscillators
    {
        Wavefolder wavefolder;
        std::array<float, 3> pulseWidth {0.5f, 0.5f, 0.5f};
        float oscillatorNorm = 1.0f;
    };
    Oscillators oscillators;

    // Where a store of the voice's state keeps it: slot `slot` of `lanes` (the engine's, or the
    // voice's own while it stands alone: see bind).
    template <typename L> struct LaneSlot
    {
        L* lanes = nullptr;
        int32_t slot = 0;
    };

    // The VCOs' whole state: VCO k in lane k x vcoRowStride + slot.
    static constexpr int vcoRowStride = 16;
    LaneSlot<SawLanes> vcoSlot;
    int vcoLane(int k) const noexcept { return k * vcoRowStride + vcoSlot.slot; }
    OscillatorWave& vcoWave(int k) noexcept { return vcoSlot.lanes->wave(vcoLane(k)); }
    const OscillatorWave& vcoWave(int k) const noexcept { return vcoSlot.lanes->wave(vcoLane(k)); }
    // The sub-oscillator, its level and its whole state.
    LaneSlot<StepwiseOscillatorLanes> subSlot;
    // Whether the sawtooth kernels take VCO k this sample: a plain sawtooth with its phase in
    // [0, 1) and an increment in (0, 0.25) (inline: the group's choice asks it of every VCO that
    // sounds, every piece). The ranges are read from the bit patterns: a phase whose bits are
    // below those of 1.0 is exactly one in [+0, 1), and an increment whose bits less one are
    // below those of 0.25 less one is exactly one in (0, 0.25) (no sign, no NaN).
    bool vcoTakesSawLanes(int k) const noexcept
    {
        constexpr uint64_t oneBits = 0x3ff0000000000000u;
        constexpr uint64_t quarterBits = 0x3fd0000000000000u;
        const SawLanes& lanes = *vcoSlot.lanes;
        const int l = vcoLane(k);
        return lanes.wave(l).plainSaw() & (std::bit_cast<uint64_t>(lanes.phase(l)) < oneBits) &
               (std::bit_cast<uint64_t>(lanes.increment(l)) - 1u < quarterBits - 1u);
    }
    // VCO k takes the frequency for `target` (through movedFrequency).
    void retuneVco(int k, double target, double rate) noexcept
    {
        SawLanes& lanes = *vcoSlot.lanes;
        const int l = vcoLane(k);
        double f;
        if (movedFrequency(lanes.frequency(l), target, rate, f))
            lanes.setFrequency(l, f, f / rate);
    }
    // The sub-oscillator's sample (StepwiseOscillatorLanes::renderSub).
    float renderSub(int divider, double vco1StartPhase, double vco1Increment, bool wrapped) noexcept
    {
        return subSlot.lanes->renderSub(subSlot.slot, divider, vco1StartPhase, vco1Increment, wrapped);
    }

    // One ladder filter and one high-pass stage per oscillator path (path 1's alone when
    // singleFilter), with the voice's tolerances on cutoff and resonance. A path's cutoff is
    // SynthVoiceSteps::cutoffFromExponent of its exponent and the three cutoff factors below.
    // The ladder filters live in the lanes.
    struct Filters : LaneSlot<VoiceFilterLanes>
    {
        std::array<HighPassStage, 3> highPass;                     // one a path
        std::array<float, 3> cutoffHz {1000.0f, 1000.0f, 1000.0f}; // each path's knob (prepareBlock)
        float cutoffTolerance = 1.0f;                              // the part tolerance (prepareBlock)
        float cutoffScale = 1.0f; // the engine's scale (SynthVoiceSteps::takeCutoffScale)
        float resonanceScale = 1.0f;
        bool singleFilter = false;
        // The rate switched (SynthVoiceSteps::switchRate): the filters take coefficients for the
        // new rate at the voice's next sample, the one the switch was planned for.
        bool rateSwitched = false;
    };
    Filters filters;

    // The drive, the decimators back to the host rate, and the declick offsets on the way out.
    // The drive shaper, the decimators and the output declick live in the lanes.
    struct OutputStage : LaneSlot<VoiceOutputLanes>
    {
        float sideOutput = 0.0f;
        float sideDeclickOffset = 0.0f;

        // Declick inside the oversampled chain. The filters, the drive shaper and the decimators
        // spread a note-on step over several output samples, so an offset taken at the output
        // alone would miss most of it; the step is instead carried across where it arises: at
        // path 1's filter input (VCO 1 and sub-oscillator phase restarts) and before the drive
        // (velocity and level changes). Both offsets decay with the output declick's 3 ms time
        // constant. Only a voice restarted while sounding needs this; a silent voice has no
        // history to carry.
        bool innerDeclickPending = false;
        float filterInputOffset = 0.0f;
        float preDriveOffset = 0.0f;
        float subSampleDeclickCoefficient = 0.993f;
    };
    OutputStage output;
    // VCO k's last output, and the last inputs of path 1's filter and of the drive (the carried
    // steps' reference), in the voice's slot of the output lanes.
    float& lastVco(int k) noexcept { return output.lanes->lastVco[k][output.slot]; }
    float& filterInputLast() noexcept { return output.lanes->lastFilterInput[output.slot]; }
    float& preDriveLast() noexcept { return output.lanes->lastDriveInput[output.slot]; }

    // The path envelopes (filter and VCA) and the gate envelopes of the three paths live in the
    // lanes, rows 0..2 the path envelopes, 3..5 the gates.
    struct EnvelopeSlot : LaneSlot<EnvelopeLanes>
    {
        float attackScale = 1.0f;
        float releaseScale = 1.0f;
    };
    EnvelopeSlot envelopes;

    // The hammer transient: its thump and bark.
    struct Hammer
    {
        float thumpLevel = 0.0f;
        float barkLevel = 0.0f;
        float thumpDecay = 0.99f;
        float barkDecay = 0.99f;
        float thumpOmega = 0.05f;
        float thumpSine = 0.0f;
        float thumpCosine = 0.0f;
        double barkIncrement = 0.05;
        double barkPhase = 0.0;
        uint32_t noiseState = 0x82a1c35u;
    };
    Hammer hammer;

    PhysicalKeyVoice keyModel;
    int32_t keyEngine = 0; // 0 ANALOG, 1 TINE EP, 2 GRAND PIANO
    // Tolerance row loaded by the engine: pitch cents, cutoff factor, resonance factor, attack
    // factor, release factor, pulse-width offset, pan position, drift rate.
    std::array<float, 8> calibration {0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.05f};

    // The note the voice plays and its per-note controls.
    struct NoteState
    {
        int32_t key = -1;
        int32_t midiChannel = 1; // -1 = not channel-bound
        float velocity = 0.0f;   // curved, 0..1
        uint64_t noteOrder = 0;
        bool keyHeld = false;
        float pressure = 0.0f;
        float mpeBend = 0.0f; // semitones
        float timbre = 0.0f;
        float panLeft = centrePan;
        float panRight = centrePan;
        float level = 1.0f;
        float ageFactor = 1.0f;
        bool active = false;
    };
    NoteState note;

    // The voice's control state (its LFOs' running state, its sample counter and its pitch chain:
    // drift, detune, tuning, vibrato, base frequency, glide and the VCOs' frequency targets). The
    // glide's frequency is -1 where the next target is taken without gliding.
    LaneSlot<GroupControlLanes> control;
    int32_t& sampleCounter() noexcept { return control.lanes->counter(control.slot); }
    double& glideFrequency() noexcept { return control.lanes->glideFrequency(control.slot); }
    double glideFrequency() const noexcept { return control.lanes->glideFrequency(control.slot); }
    float detuneCents() const noexcept { return control.lanes->s.detuneCents[control.slot]; }

    // What the block's settings decide for every sample of the block, worked out once by
    // prepareBlock (which note-on and legato also call) and read per sample. Smoothed settings
    // (resonance, wavefold, the sag's cutoff scale) and per-note controls (pressure, bend) are
    // not in it: they move inside a block and are read per sample.
    struct BlockPlan
    {
        int32_t oversamplingIndex = 1; // requested: 0 1x, 1 2x, 2 4x
        bool pressureVibrato = false;
        float crossMod2 = 0.0f; // VCO 3 -> 2 amount, 0..10
        float crossMod3 = 0.0f; // VCO 1 -> 3 amount, 0..10
        bool subOn = false;
        bool vco2Sounds = false; // VCO 2 renders whatever VCO 2 -> 1 cross modulation does
        bool vco3Live = false;
        bool vco1Renders = false; // apart from sync, which follows VCO 2's liveness
        bool crossModulate3 = false;
        float thermal = 0.0f;
        bool pulse[3] {};
        WarpMode warpMode = WarpMode::Fold;
        int32_t subDivider = 2;
        bool hammerOn = false;
        float barkAmount = 0.0f;
        float barkGain = 1.0f;
        float barkMakeup = 1.0f;
    };
    BlockPlan plan;

    // What a sample's filters and drive run with: the paths, modes and high-passes of the block,
    // and the sub-samples and restart's declick of the sample.
    struct SampleInFlight
    {
        float thermal = 0.0f;
        int32_t subSamples = 1;
        FilterMode modes[3] {};
        bool runPath[3] {};    // filters that run this sample
        uint32_t pathMask = 0; // runPath as bits
        bool highPass[3] {};   // high-pass stages that run this sample
        bool startDeclick = false;
    };
    SampleInFlight inFlight;

    // The oscillators' part of one sample, as the control step leaves it for the oscillator steps
    // (SynthVoiceSteps::oscillatorSubSample).
    struct OscillatorStep
    {
        double target[3] {};   // frequency of each VCO before cross modulation
        float crossMod[3] {};  // cross-modulation amount into VCO 1, 2, 3; 0 = none
        double rate = 44100.0; // internal rate
        bool vco1Renders = false;
        bool vco2Live = false;
        bool vco3Live = false;
        bool sync = false; // VCO 2 follows VCO 1's wraps
        bool fold = false;
        bool retune[3] {}; // VCO k takes target[k] as its frequency before it renders
    };
    OscillatorStep oscillatorStep;

    // The voice LFOs' rates, paces and sample-and-hold generators; their running clocks live in
    // the control slot (GroupControlLanes), where the voice steps them.
    // Last: each carries a 5 kB random generator that only a sample-and-hold LFO touches, and
    // the engine steps through every voice's sample-path members each sample.
    struct Lfos
    {
        LfoSource voiceLfo1;
        LfoSource voiceLfo2;
    };
    Lfos lfos;

    // Also makes sure the process-wide wavetable bank and fold curves exist, so that no voice
    // ever builds them on the audio thread. The voice starts with output lanes of its own.
    SynthVoice();
    // A voice's output stage belongs to the lanes it is bound to: one voice is not copied.
    SynthVoice(const SynthVoice&) = delete;
    SynthVoice& operator=(const SynthVoice&) = delete;

    // Moves all of the voice's state held in lanes into slot `slot` of `lanes`, which hold it from
    // then on (the owner keeps them alive as long as the voice); the voice's own lanes go.
    void bind(SynthVoiceLanes& lanes, int slot) noexcept;
    // The same for one store alone (the VCOs into lanes slot, slot + 16 and slot + 32).
    void bind(VoiceOutputLanes& lanes, int slot) noexcept { moveSlot(output, lanes, slot); }
    void bind(EnvelopeLanes& lanes, int slot) noexcept { moveSlot(envelopes, lanes, slot); }
    void bind(GroupControlLanes& lanes, int slot) noexcept { moveSlot(control, lanes, slot); }
    void bind(VoiceFilterLanes& lanes, int slot) noexcept { moveSlot(filters, lanes, slot); }
    void bind(SawLanes& lanes, int slot) noexcept;
    void bind(StepwiseOscillatorLanes& lanes, int slot) noexcept;
    VoiceOutputLanes& outputLanes() noexcept { return *output.lanes; }
    const VoiceOutputLanes& outputLanes() const noexcept { return *output.lanes; }
    VoiceFilterLanes& filterLanes() noexcept { return *filters.lanes; }
    const VoiceFilterLanes& filterLanes() const noexcept { return *filters.lanes; }
    // Envelope `row` (path 1..3, then gate 1..3) as a look from outside sees it.
    EnvelopeLanes::Look envelope(int row) const noexcept { return envelopes.lanes->look(envelopes.slot, row); }

    // Switches the internal rate to 1x, 2x or 4x the host rate (index 0, 1, 2; clamped).
    void updateOversamplingRate(int index);

    void noteOn(int key, float velocity, const SynthParams& params, uint64_t noteOrder, float detuneCents,
                float panLeft, float panRight, float level, int midiChannel);

    // A velocity (clamped to 0..1) through the velocity curve (0 soft, 1 linear, 2 hard).
    static float curvedVelocity(float velocity, int curve) noexcept;

    // Per-block refresh of everything that depends only on the block's settings.
    void prepareBlock(const SynthParams& params);

    // normalRelease false releases every envelope within a 3 ms time constant.
    void noteOff(bool normalRelease);

    // Silences and clears the voice (keeps active, keyHeld, midiChannel, noteOrder, key model).
    void reset();

    // The paces of a key-model voice's LFOs (LfoSource::paceFor at the voices' fixed tempo): they
    // hold while the settings do, so a run of samples works them out once.
    struct PhysicalPaces
    {
        LfoSource::Pace lfo[2];
    };
    PhysicalPaces physicalPaces(const SynthParams& params) const noexcept;
    // One host sample of a key-model voice, its LFOs stepped at `paces` (physicalPaces of params)
    // and its modes turned on the kernels of `set`; also leaves the side signal in sideOutput.
    float processPhysical(KernelSet set, const SynthParams& params, const PhysicalPaces& paces, float pitchMultiplier,
                          float pitchBend);

    // Ends the note at once and frees the voice: envelopes idle, every filter, decimator,
    // shaper, transient and declick state back to rest, key model silent, active false.
    // The voice does this itself when a released note has decayed; the engine uses it to
    // stop all notes.
    void clearToSilence() noexcept;

    // Allocated and still making sound: an envelope running, or a key model ringing.
    bool isSounding() const noexcept
    {
        return note.active && (keyEngine != 0 ? keyModel.active : anyEnvelopeRunning());
    }

    // The rate the oscillators, filters and high-pass stages run at.
    double internalRate() const noexcept
    {
        const double r = static_cast<double>(oversamplingFactor()) * sampleRate;
        return (std::isfinite(r) && r > 0.0) ? r : 44100.0;
    }

    // Number of internal sub-samples per host sample (1, 2 or 4).
    int oversamplingFactor() const noexcept { return oversamplingIndex <= 0 ? 1 : (oversamplingIndex == 1 ? 2 : 4); }

    static constexpr int maxChunk = 16; // host samples

    // One of the six envelopes still runs.
    bool anyEnvelopeRunning() const noexcept { return envelopes.lanes->anyRunning(envelopes.slot); }

private:
    // The stages of noteOn.
    void takeNote(int key, float velocity, const SynthParams& params, uint64_t noteOrder, float detuneCents,
                  float level, int midiChannel) noexcept;
    void placeInStereo(const SynthParams& params, float panLeft, float panRight) noexcept;
    void startEnvelopes(const SynthParams& params, float ageFactor);
    void strikeHammer(const SynthParams& params) noexcept;
    void startKeyModel(const SynthParams& params) noexcept;
    // The stages of prepareBlock.
    void setPitchFactors(const SynthParams& params) noexcept;
    void applyTolerances(const SynthParams& params, float ageFactor) noexcept;
    void setLevels(const SynthParams& params) noexcept;
    using Paths = SynthParams::Path[3];
    void setCutoffKnobs(const SynthParams& params, const Paths& paths) noexcept;
    void setWaves(const SynthParams& params) noexcept;
    void makePlan(const SynthParams& params, const Paths& paths) noexcept;
    void setControlTerms(const SynthParams& params, const Paths& paths) noexcept;
    void setEnvelope(int row, bool gate, float a, float d, float s, float r, bool restart);
    void startEnvelope(int row, const SynthParams::Path& path, bool restart);
    void clearSignalState() noexcept;
    // Moves the store `at` describes into slot `slot` (clamped to `slots`) of `lanes`, which hold
    // it from then on; `copy(slot)` copies the state across.
    template <typename L, typename Copy>
    static void moveSlot(LaneSlot<L>& at, L& lanes, int slot, int slots, Copy copy) noexcept
    {
        slot = std::clamp(slot, 0, slots - 1);
        if (&lanes == at.lanes && slot == at.slot)
            return;
        copy(slot);
        at.lanes = &lanes;
        at.slot = slot;
    }
    template <typename L> static void moveSlot(LaneSlot<L>& at, L& lanes, int slot) noexcept
    {
        moveSlot(at, lanes, slot, L::maxLanes, [&](int to) { lanes.copySlot(*at.lanes, at.slot, to); });
    }

    // The lanes of a voice that stands alone (released once bound to others whole).
    std::unique_ptr<SynthVoiceLanes> ownLanes;
};

} // namespace VynDSP
