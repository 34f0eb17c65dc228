#pragma once

#include "dsp/voices/ParameterBlocks.h"
#include "dsp/voices/brass/BrassVoice.h"
#include "dsp/voices/filters/HalfBandDecimator.h"
#include "dsp/voices/filters/LadderLanes.h"
#include "dsp/voices/mod/AdsrLanes.h"
#include "dsp/voices/osc/OscillatorLanes.h"

#include <array>
#include <cstdint>

namespace VynDSP
{

class JunoChorus;

// The running audio state of N brass voices, voice v in lane v of every row, and the one kernel
// that renders them: envelopes, pitch, the two sawtooth footages, the input stage, the ladders at
// twice the rate, the decimators, the level and the take-over glide. The section holds eight of
// them; a voice rendered alone (BrassVoice) is the same kernel at width one, and the sample
// matcher runs its candidates' brass voices in either. Beside the lanes each voice keeps its
// BrassVoiceControl (note, calibration, control-rate values).
//
// Plain object. Everything but setSampleRate runs without allocating; a voice is active exactly
// while its envelope is not idle.
template <int N> class BrassLanes
{
public:
    static constexpr int numVoices = N;

    BrassLanes();

    // The oscillators and ladders at twice `rate`, the envelopes and the glide at the rate itself;
    // every ladder and decimator cleared. The voices keep their notes and envelopes.
    void setSampleRate(double rate);
    double rate() const noexcept { return sampleRate; }

    // Voice v's calibration row (applied from its next note on).
    void calibrate(int v, const BrassVoiceControl::Calibration& row) noexcept;

    // Voice v back to silence at once; its oscillators keep their phases unless `clearOscillators`.
    void silence(int v, bool clearOscillators) noexcept;
    // Every voice's ladder and decimator cleared, at the current rate.
    void clearAllFilters() noexcept;

    // Starts a note on voice v, or with single trigger (params.multiTrigger off) takes over the
    // voice's sounding envelope; either way the voice glides from its last output.
    void startNote(int v, int key, float velocity, const BrassParams& params, unsigned long long order, int channel);
    // The key let go: a sounding voice releases.
    void releaseNote(int v) noexcept;

    // Once per block: the sounding voices take the block's envelope times and filter settings.
    void prepareBlock(const BrassParams& params);

    void setPressure(int v, float pressure) noexcept { controls[static_cast<size_t>(v)].pressure = pressure; }
    // Voice v's own bend in semitones (finite).
    void setOwnBend(int v, float semitones) noexcept;

    // Whether voice v sounds or releases (its envelope not idle).
    bool isActive(int v) const noexcept { return lanes.envelopes.isActive(v); }
    const BrassVoiceControl& control(int v) const noexcept { return controls[static_cast<size_t>(v)]; }
    uint32_t stage(int v) const noexcept { return static_cast<uint32_t>(lanes.envelopes.stage[v]); }
    float level(int v) const noexcept { return lanes.envelopes.level[v]; }
    float pressure(int v) const noexcept { return controls[static_cast<size_t>(v)].pressure; }
    float noteBendSemitones(int v) const noexcept { return controls[static_cast<size_t>(v)].mpeBendSemitones; }
    // Voice v's latest sample (before the pan).
    float output(int v) const noexcept { return lanes.lastOutput[v]; }

    // Where render puts each sample: with `voices`, each voice's own sample (before the pan), voice
    // v's of sample i in voices[i * N + v]; without, the section's: the voices' pan-weighted sums,
    // scaled by (volume[i] / 10) x 0.35 and through the chorus, into left[i] and right[i]. A sample
    // in which no voice is active is 0 throughout and leaves the chorus alone.
    struct Outputs
    {
        float* left = nullptr;
        float* right = nullptr;
        const float* volume = nullptr;
        JunoChorus* chorus = nullptr;
        float* voices = nullptr;
    };

    // count samples (no note event among them), the i-th pitch values applying. Each voice gives
    // bit for bit what it gives rendered alone, on every instruction set.
    void render(const BrassParams& params, const float* pitchMultiplier, const float* pitchBend, int count,
                Outputs out) noexcept;

    // Whether voices started under `a` and under `b` can run side by side with either: the
    // settings the kernel reads as it runs agree (those a note takes at its start may differ).
    static bool runAlike(const BrassParams& a, const BrassParams& b) noexcept
    {
        return a.output == b.output && a.scale16 == b.scale16 && a.scale8 == b.scale8 && a.crossMod == b.crossMod &&
               a.filterFm == b.filterFm && a.vcfEgInt == b.vcfEgInt && a.atVcfCutoff == b.atVcfCutoff &&
               a.cutoffScale == b.cutoffScale;
    }

private:
    static constexpr auto idle = static_cast<int32_t>(adsrShape::idleStage);
    // The rows hold whole registers of four at least; the lanes past the voices stay idle.
    static constexpr int rowLanes = N < 4 ? 4 : N;
    static constexpr int decimatorRows = 2 * HalfBandDecimator2x::sectionsPerBranch;
    static constexpr uint32_t allVoices = (1u << N) - 1u;

    // Each voice's note, calibration and control-rate values.
    std::array<BrassVoiceControl, N> controls;
    double sampleRate = 44100.0;

    // The voices' running state, voice v in lane v of every row, held here from run to run.
    struct VoiceLanes
    {
        AdsrLanes<rowLanes> envelopes;
        alignas(32) float velocity[rowLanes] = {};
        alignas(32) float lastOutput[rowLanes] = {};
        alignas(32) float declickOffset[rowLanes] = {};
        alignas(32) float gainLeft[rowLanes] = {};
        alignas(32) float gainRight[rowLanes] = {};
        // The oscillators' last outputs, which cross modulation feeds back.
        alignas(32) float lastOut16[rowLanes] = {};
        alignas(32) float lastOut8[rowLanes] = {};
        // What the frequencies are made of (nothing else moves them inside a run but the wander,
        // copied in where it steps), and the sample counts.
        alignas(32) double ownBend[rowLanes] = {};
        alignas(32) double baseFrequency[rowLanes] = {};
        alignas(32) double detune[rowLanes] = {};
        alignas(32) double vibrato[rowLanes] = {};
        alignas(32) int32_t sampleCount[rowLanes] = {};
        float declickDecay = 0.993f;
        uint32_t declickPending = 0; // bit v: voice v's next sample takes over from its last output
    };
    VoiceLanes lanes;

    // The oscillators, voice v's 16' in lane v and its 8' in lane N + v; a lane whose bit is set
    // in sawsAlone has an increment the lane kernels cannot take and renders on its own.
    static constexpr int lane8 = N;
    // The saw lanes set up: every lane of the registers of eight the voices' lanes fall in.
    static constexpr int sawLanesUsed = (2 * N + 7) / 8 * 8;
    SawLanes saws;
    uint32_t sawsAlone = 0;

    // Every voice's ladder (voice v in lane v) and decimator (in column v of the rows).
    LadderLanes ladders;
    alignas(32) float decimatorState[decimatorRows][rowLanes] = {};
    alignas(32) float decimatorHeld[rowLanes] = {};

    // The section's last pitch bend in semitones and its bendFactor (equal bends, 0 and -0
    // included, have equal factors; a NaN never compares equal, so it is always worked out).
    float bendSemitones = 0.0f;
    double bend = 1.0;

    // Gives oscillator lane `lane` its frequency for `target` (through sectionMovedFrequency).
    void retuneSaw(int lane, double target) noexcept;
    // Clears the filters and decimators of the voices in `faulty`, whose output was not finite.
    void clearFilters(uint32_t faulty) noexcept;

    // What one sample of the voices carries from stage to stage.
    struct Sample;
    // What the control pass leaves for the audio pass, sample by sample over a stretch.
    struct Stretch;
    // Which way a run goes, from its settings: silent (the envelopes alone), the plain section,
    // and with filter FM (the cutoff swept every sub-sample).
    struct Path
    {
        bool silent, plain, swept;
    };

    // render over the pack types of instruction set `set` (render's choice for the section's
    // width, a constant in each set's kernel): the voices' envelopes and outputs in Lanes, their
    // stages in Stages and their frequencies in Doubles. The stages below that run the lane
    // kernels take the same set.
    template <typename Lanes, typename Stages, typename Doubles>
    void renderIn(KernelSet set, const BrassParams& params, const float* pitchMultiplier, const float* pitchBend,
                  int count, Outputs out);

    // The plain section's first pass over `length` samples: the envelopes, the pitch and the
    // control rate into `run`, and the oscillators, each stretch between the samples that retune
    // them or change the voices that sound in one call.
    template <typename Lanes, typename Stages, typename Doubles>
    void controlPass(KernelSet set, Stretch& run, Sample& s, const BrassParams& params, Path path,
                     const float* pitchMultiplier, const float* pitchBend, int length);

    // The plain section's second pass over the same samples: the input stage, the ladders, the
    // decimators and the voices' outputs, into out from sample `first` on.
    template <typename Lanes, typename Stages>
    void audioPass(KernelSet set, const Stretch& run, Sample& s, const BrassParams& params, Path path, int length,
                   Outputs out, int first);

    // The section with cross modulation or filter FM (or silent), both passes sample by sample.
    template <typename Lanes, typename Stages, typename Doubles>
    void renderEachSample(KernelSet set, const BrassParams& params, Path path, const float* pitchMultiplier,
                          const float* pitchBend, int count, Outputs out);

    // The audio of sample i (s.renderMask the voices sounding): the input stage, the ladders, the
    // decimators and the voices' outputs. due, dueCutoff: the voices due new filter coefficients
    // and their cutoffs; sawsOut: the plain section's oscillators' two sub-samples.
    template <typename Lanes, typename Mask>
    void audioSample(KernelSet set, Sample& s, const BrassParams& params, Path path, const float* env,
                     const Mask& active, const Mask& sounding, uint32_t due, const float* dueCutoff,
                     const float* sawsOut, Outputs out, int i);

    // The voices in fellSilent glide a later note from 0.
    void forgetOutputs(uint32_t fellSilent) noexcept;

    // One step of the envelopes of the voices `active` into env (0 for the others), their stages
    // after it into stageAfter; returns the mask of those that still sound.
    template <typename Lanes, typename Stages, typename Mask>
    Mask stepEnvelopes(const Mask& active, float* env, int32_t* stageAfter) noexcept;

    // The wander and cutoff of the sounding voices where due (the cutoff every sample with
    // `everySample`), their envelopes being env; then each one's frequencies into s.f16 and s.f8
    // (0 for the others), the voices due new filter coefficients into s.due and their cutoffs
    // into dueCutoff.
    template <typename Stages, typename Doubles, typename Mask>
    void stepPitch(Sample& s, const BrassParams& params, const Mask& sounding, const float* env, float pitchMultiplier,
                   float pitchBend, bool everySample, float* dueCutoff);

    // The plain section's oscillators retuned where a sounding voice's pitch moved away from
    // theirs; returns whether one did, and the caller renders the samples before it first.
    template <typename Doubles> bool oscillatorsMoved(const Sample& s, const BrassParams& params);
    void retuneSounding(const Sample& s, const BrassParams& params) noexcept;

    // The plain section's oscillators for one sample, rendered into `sawsOut` (two sub-samples):
    // each sounding voice's footage mix, through the input stage, into s.shaped (`sounding` their
    // mask).
    template <typename Lanes, typename Mask>
    void mixPlainOscillators(Sample& s, const BrassParams& params, const Mask& sounding, const float* sawsOut);

    // The same with cross modulation or filter FM: the oscillators retuned before each
    // sub-sample where they modulate each other, and with filter FM the sub-samples' cutoffs
    // into s.swept.
    void renderModulatedOscillators(KernelSet set, Sample& s, const BrassParams& params);

    // The oscillator lanes `moving` over `subSamples` sub-samples into out, the others still,
    // on the kernels of `set`.
    void renderSaws(KernelSet set, uint32_t moving, float* out, int subSamples) noexcept;

    // The ladders of the voices in filterMask over one sample, on the kernels of `set`:
    // shaped[sub * LadderLanes::maxLanes + v] in, filtered[the same] out; the others stand still.
    // The voices in dueVoices take new coefficients for dueCutoff[v] and their resonance first;
    // with `swept` (laid out as shaped), each voice takes new ones for swept[...] and its
    // resonance before each sub-sample instead.
    void runLadders(KernelSet set, uint32_t filterMask, uint32_t dueVoices, const float* dueCutoff, const float* shaped,
                    float* filtered, const float* swept = nullptr);

    // Each sounding voice's output from its envelope env and decimated sample, after the
    // take-over glide, into out (0 for the others), and panned and summed into left and right.
    template <typename Lanes, typename Mask>
    void finishVoices(const Sample& s, const float* env, const Mask& active, const Mask& sounding, Lanes& out,
                      float& left, float& right);
};

// The section's eight voices.
constexpr int brassSectionVoices = 8;

// One brass voice rendered alone: the section's lanes and kernel at width one.
using BrassVoice = BrassLanes<1>;

extern template class BrassLanes<brassSectionVoices>;
extern template class BrassLanes<1>;

} // namespace VynDSP
