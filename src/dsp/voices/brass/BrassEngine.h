#pragma once

#include "dsp/effects/master/JunoChorus.h"
#include "dsp/simd/VoiceSimd.h"
#include "dsp/voices/ParameterBlocks.h"
#include "dsp/voices/brass/BrassVoice.h"
#include "dsp/voices/osc/OscillatorLanes.h"

#include <array>
#include <cstdint>

namespace VynTest
{
struct BrassEngineVoices;
}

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
    // values. The voices' ladders run side by side, one per SIMD lane.
    void processChunk(const BrassParams& params, const float* volume, const float* pitchMultiplier,
                      const float* pitchBend, int count, float* left, float* right);

    // The voice a new note should take: the first idle one, else the lowest steal score.
    int findBestVoiceToSteal(int key) const;

    bool heldKeys[128] = {};
    int heldCount = 0;
    unsigned long long noteCounter = 0;
    JunoChorus chorus;

private:
    friend struct ::VynTest::BrassEngineVoices; // single voices for the checks against one voice

    std::array<BrassVoice, numVoices> voices;

    // The voices' filters and decimators, just prepared or cleared, into the engine's lanes,
    // which hold them from then on.
    void takeFilters() noexcept;

    // processChunk for a plain section (BrassVoice::isPlainSection) with the output on: the
    // voices' oscillators, input stages, ladders and decimators run side by side in lanes.
    void processPlain(const BrassParams& params, const float* volume, const float* pitchMultiplier,
                      const float* pitchBend, int count, float* left, float* right);

    // processPlain over the pack types of one instruction set: the voices' envelopes and outputs
    // in Lanes, their stages in Stages and their frequencies in Doubles.
    template <typename Lanes, typename Stages, typename Doubles>
    ORVELIN_SIMD_INLINE void processPlainIn(const BrassParams& params, const float* volume,
                                            const float* pitchMultiplier, const float* pitchBend, int count,
                                            float* left, float* right);

    // What the plain kernel keeps of each voice over a run, side by side.
    struct PlainRun;

    // processPlainIn's pitch for one sample of the voices `sounding` (their envelopes at env):
    // the wander and cutoff where due, then each one's frequencies f16[v] and f8[v] (0 for the
    // others). Returns the voices due new filter coefficients.
    template <typename Stages, typename Doubles, typename Mask>
    ORVELIN_SIMD_INLINE uint32_t stepPitch(PlainRun& run, const BrassParams& params, const Mask& sounding,
                                           const float* env, float pitchMultiplier, float pitchBend, double* f16,
                                           double* f8);

    // processPlainIn's oscillators, input stages, ladders and decimators for one sample of the
    // voices in renderMask, into decimated[v]; those in `due` take new filter coefficients first.
    template <typename Lanes, typename Doubles>
    ORVELIN_SIMD_INLINE void renderSounding(PlainRun& run, const BrassParams& params, uint32_t renderMask, uint32_t due,
                                            const double* f16, const double* f8, float* decimated);

    // Clears the filters and decimators of the voices in `faulty`, whose output was not finite.
    void clearFilters(uint32_t faulty) noexcept;

    // The ladders of the voices in filterMask over one sample: shaped[sub * LadderFilter::maxLanes
    // + v] in, filtered[the same] out; the others stand still. The voices in dueVoices take new
    // coefficients for their cutoffHz and resonance first; with `swept` (laid out as shaped), each
    // voice takes new ones for swept[...] and its resonance before each sub-sample instead.
    void runLadders(uint32_t filterMask, uint32_t dueVoices, const float* shaped, float* filtered,
                    const float* swept = nullptr);

    // The decimators of the voices in `running` over one sample, from their filtered sub-samples
    // even[v] and odd[v] into decimated[v] (0 for the others, whose decimators stand still).
    void decimate(uint32_t running, const float* even, const float* odd, float* decimated) noexcept;

    // The oscillators (those of the footages on) of the voices in voiceMask, held in lanes where
    // every one of them can run there.
    void holdSection(uint32_t voiceMask, const BrassParams& params);
    // Hands the oscillators back to the voices. processChunk keeps them held from one run to the
    // next; the engine's own calls hand them back where they touch the voices.
    void releaseSection() noexcept;

    // The plain section's oscillators for one sample: each voice in sectionMask takes the
    // frequencies f16[v] and f8[v] and leaves its two sub-samples' footage mix in mixed[sub][v], and
    // its oscillators' outputs of the second in last16[v] and last8[v].
    // Over the pack types of processPlainIn.
    template <typename Lanes, typename Doubles>
    ORVELIN_SIMD_INLINE void renderOscillators(const BrassParams& params, const double* f16, const double* f8,
                                               float (*mixed)[numVoices], float* last16, float* last8);

    // The held oscillators' new frequencies f16[v] and f8[v] (renderOscillators).
    void retuneHeld(const BrassParams& params, const double* f16, const double* f8);

    // Adds the voices in activeMask to one output sample of the section's general path: each one
    // in renderedMask finishes its sample from env[v] and decimated[v]. A voice whose output was
    // not finite has its filter and decimator cleared.
    void sumVoices(uint32_t activeMask, uint32_t renderedMask, const float* env, const float* decimated, float& left,
                   float& right);

    // The section's last pitch bend in semitones and its bendFactor (equal bends, 0 and -0
    // included, have equal factors; a NaN never compares equal, so it is always worked out).
    float bendSemitones = 0.0f;
    double bend = 1.0;

    // Every voice's ladder (voice v in lane v) and decimator (in column v of the rows): the
    // state lives here, not in the voices' own filters and decimators.
    LadderLanes ladders;
    alignas(32) float decimatorState[2 * HalfBandDecimator2x::sectionsPerBranch][numVoices] = {};
    alignas(32) float decimatorHeld[numVoices] = {};

    // The oscillators of the voices in sectionMask, held side by side.
    SawLanes saws;
    bool sawsHeld = false;
    int sawLane16[numVoices] = {};
    int sawLane8[numVoices] = {};
    // The footages and the instruction set the section was taken in.
    bool heldScale16 = false;
    bool heldScale8 = false;
    KernelSet heldSet = KernelSet::baseline;
    uint32_t sectionMask = 0;
};

} // namespace VynDSP
