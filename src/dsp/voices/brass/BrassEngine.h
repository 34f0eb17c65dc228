#pragma once

#include "dsp/effects/master/JunoChorus.h"
#include "dsp/simd/VoiceSimd.h"
#include "dsp/voices/ParameterBlocks.h"
#include "dsp/voices/brass/BrassVoice.h"
#include "dsp/voices/filters/LadderFilter.h"
#include "dsp/voices/mod/AnalogADSR.h"
#include "dsp/voices/osc/OscillatorLanes.h"

#include <array>
#include <cstdint>

namespace VynDSP
{

// The eight-voice brass section: keyboard split, trigger select, voice choice and stealing,
// the pan-weighted sum, the section volume and the section's own chorus.
//
// Plain object, held by value by the processor. Everything but setSampleRate runs without
// allocating; the voices are active exactly while their envelope is not idle.
class BrassEngine
{
public:
    static constexpr int numVoices = 8;

    BrassEngine();

    // Prepares every voice and the chorus for the rate and loads each voice's calibration row.
    void setSampleRate(double sampleRate);

    // Everything back to its prepared state; the calibration rows stay.
    void reset();

    // Hard stop of every voice and the chorus, and the held keys forgotten.
    void allNotesOff();

    // Once per block: the sounding voices take the block's envelope times and filter settings.
    void prepareBlock(const BrassParams& params);

    // channel is the note's MIDI channel 1..16 (1 for arpeggiator notes).
    void noteOn(int key, float velocity, const BrassParams& params, int channel);

    // A channel below 0 releases the key on every channel.
    void noteOff(int key, const BrassParams& params, int channel);

    void handlePolyPressure(int key, float pressure);
    void handleChannelPressureForChannel(int channel, float pressure);
    void handleMPEPitchBendForChannel(int channel, float semitones);
    // The same pressure on every sounding voice, whatever its channel.
    void handleChannelPressure(float pressure);

    // A voice seen from outside, by its index 0 .. numVoices - 1.
    struct VoiceInfo
    {
        int key = -1;    // the key it plays or last played; -1 before its first note
        int channel = 1; // -1 for a note without a channel of its own
        float velocity = 0.0f;
        bool noteHeld = false;                  // its key is still down
        uint32_t stage = AnalogADSR::idleStage; // its envelope's stage; idle is a silent voice
        float level = 0.0f;                     // its envelope's level
        float pressure = 0.0f;
        float mpeBendSemitones = 0.0f;
        float cutoffHz = 0.0f; // its filter's latest cutoff
        float gainLeft = 0.0f; // its place in the stereo field
        float gainRight = 0.0f;
        float output = 0.0f; // its latest sample, before the pan

        // Sounding or releasing.
        bool active() const noexcept { return stage != AnalogADSR::idleStage; }
    };
    VoiceInfo voice(int v) const noexcept;

    // Whether any voice sounds (its envelope not idle).
    bool anyVoiceActive() const noexcept;

    // One stereo sample. pitchMultiplier is the global frequency factor, pitchBend the global
    // bend in semitones.
    void process(const BrassParams& params, float pitchMultiplier, float pitchBend, float& left, float& right);

    // count samples (no note event among them) into left[0 .. count) and right[0 .. count), bit
    // for bit what count calls of process give with params.volume = volume[i] and the i-th pitch
    // values. The voices run side by side, one per SIMD lane.
    void processChunk(const BrassParams& params, const float* volume, const float* pitchMultiplier,
                      const float* pitchBend, int count, float* left, float* right);

    // The voice a new note should take: the first idle one, else the lowest steal score.
    int findBestVoiceToSteal(int key) const;

    bool heldKeys[128] = {};
    int heldCount = 0;
    unsigned long long noteCounter = 0;
    JunoChorus chorus;

private:
    static constexpr int decimatorRows = 2 * HalfBandDecimator2x::sectionsPerBranch;

    // Each voice's note, calibration and control-rate values.
    std::array<BrassVoiceControl, numVoices> voices;
    double sampleRate = 44100.0;

    // The voices' running state, voice v in lane v of every row, held here from run to run.
    struct VoiceLanes
    {
        AdsrRows<numVoices> envelopes;
        alignas(32) float velocity[numVoices] = {};
        alignas(32) float lastOutput[numVoices] = {};
        alignas(32) float declickOffset[numVoices] = {};
        alignas(32) float gainLeft[numVoices] = {};
        alignas(32) float gainRight[numVoices] = {};
        // The oscillators' last outputs, which cross modulation feeds back.
        alignas(32) float lastOut16[numVoices] = {};
        alignas(32) float lastOut8[numVoices] = {};
        // What the frequencies are made of (nothing else moves them inside a run but the wander,
        // copied in where it steps), and the sample counts.
        alignas(32) double ownBend[numVoices] = {};
        alignas(32) double baseFrequency[numVoices] = {};
        alignas(32) double detune[numVoices] = {};
        alignas(32) double vibrato[numVoices] = {};
        alignas(32) int32_t sampleCount[numVoices] = {};
        float releaseTime[numVoices] = {}; // the envelopes' release times, for a new rate
        float declickDecay = 0.993f;
        uint32_t declickPending = 0; // bit v: voice v's next sample takes over from its last output
    };
    VoiceLanes lanes;

    // The oscillators, voice v's 16' in lane v and its 8' in lane numVoices + v; a lane whose bit
    // is set in sawsAlone has an increment the lane kernels cannot take and renders on its own.
    static constexpr int lane8 = numVoices;
    SawLanes saws;
    uint32_t sawsAlone = 0;

    // Every voice's ladder (voice v in lane v) and decimator (in column v of the rows).
    LadderLanes ladders;
    alignas(32) float decimatorState[decimatorRows][numVoices] = {};
    alignas(32) float decimatorHeld[numVoices] = {};

    // The section's last pitch bend in semitones and its bendFactor (equal bends, 0 and -0
    // included, have equal factors; a NaN never compares equal, so it is always worked out).
    float bendSemitones = 0.0f;
    double bend = 1.0;

    // Whether voice v sounds or releases (its envelope not idle).
    bool isActive(int v) const noexcept;
    // Voice v back to silence at once; its oscillators keep their phases unless `clearOscillators`.
    void silence(int v, bool clearOscillators) noexcept;
    // Voice v's envelope takes the times `t` at the current rate.
    void setEnvelopeTimes(int v, const BrassVoiceControl::EnvelopeTimes& t) noexcept;
    // Gives oscillator lane `lane` its frequency for `target` (through sectionMovedFrequency).
    void retuneSaw(int lane, double target) noexcept;
    // Every voice's ladder and decimator cleared, at the current rate.
    void clearAllFilters() noexcept;
    // Clears the filters and decimators of the voices in `faulty`, whose output was not finite.
    void clearFilters(uint32_t faulty) noexcept;

    // processChunk over the pack types of one instruction set: the voices' envelopes and outputs
    // in Lanes, their stages in Stages and their frequencies in Doubles.
    template <typename Lanes, typename Stages, typename Doubles>
    ORVELIN_SIMD_INLINE void renderIn(const BrassParams& params, const float* volume, const float* pitchMultiplier,
                                      const float* pitchBend, int count, float* left, float* right);

    // What one sample of the voices carries from stage to stage.
    struct Sample;

    // One step of the envelopes of the voices `active` (their stages `stageBefore`) into
    // s.env; returns the mask of those that still sound. One that fell silent glides a later
    // note from 0.
    template <typename Lanes, typename Stages, typename Mask>
    ORVELIN_SIMD_INLINE Mask stepEnvelopes(const Stages& stageBefore, const Mask& active, float* env) noexcept;

    // The wander and cutoff of the sounding voices where due (the cutoff every sample with
    // `everySample`), then each one's frequencies into s.f16 and s.f8 (0 for the others) and the
    // voices due new filter coefficients into s.due.
    template <typename Stages, typename Doubles, typename Mask>
    ORVELIN_SIMD_INLINE void stepPitch(Sample& s, const BrassParams& params, const Mask& sounding,
                                       float pitchMultiplier, float pitchBend, bool everySample);

    // The plain section's oscillators for one sample: two sub-samples of each sounding voice's
    // footage mix, through the input stage, into s.shaped (`sounding` their mask).
    template <typename Lanes, typename Doubles, typename Mask>
    ORVELIN_SIMD_INLINE void renderPlainOscillators(Sample& s, const BrassParams& params, const Mask& sounding);

    // The same with cross modulation or filter FM: the oscillators retuned before each
    // sub-sample where they modulate each other, and with filter FM the sub-samples' cutoffs
    // into s.swept.
    void renderModulatedOscillators(Sample& s, const BrassParams& params);

    // The oscillator lanes `moving` over `subSamples` sub-samples into out, the others still.
    void renderSaws(uint32_t moving, float* out, int subSamples) noexcept;

    // The ladders of the voices in filterMask over one sample: shaped[sub * LadderFilter::maxLanes
    // + v] in, filtered[the same] out; the others stand still. The voices in dueVoices take new
    // coefficients for their cutoffHz and resonance first; with `swept` (laid out as shaped), each
    // voice takes new ones for swept[...] and its resonance before each sub-sample instead.
    void runLadders(uint32_t filterMask, uint32_t dueVoices, const float* shaped, float* filtered,
                    const float* swept = nullptr);

    // Each sounding voice's output from its envelope and decimated sample, after the take-over
    // glide, panned and summed into left and right.
    template <typename Lanes, typename Mask>
    ORVELIN_SIMD_INLINE void finishVoices(const Sample& s, const Mask& active, const Mask& sounding, float& left,
                                          float& right);
};

} // namespace VynDSP
