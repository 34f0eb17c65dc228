#pragma once

#include "dsp/voices/ParameterBlocks.h"
#include "dsp/voices/osc/OscillatorLanes.h"
#include "dsp/voices/strings/EnsembleChorus.h"
#include "dsp/voices/strings/StringVoice.h"

#include <array>

namespace VynDSP
{

// The sixteen-voice string section: the voices' sum through a shared delayed vibrato, a
// two-band tone control and the ensemble, which makes the mono section stereo.
//
// Held by value in the processor: parameters once per block, process once per sample; the
// ensemble's lines are the only memory it allocates, in setSampleRate.
class StringsEngine
{
public:
    static constexpr int numVoices = 16;

    StringsEngine();

    // A voice seen from outside the section: the note it plays and where it stands.
    struct VoiceInfo
    {
        int key = -1;
        int channel = 1; // -1 for a note without a channel of its own
        float velocity = 0.0f;
        bool noteHeld = false;
        uint32_t stage = adsrShape::idleStage; // the envelope's stage; idle is a silent voice
        float level = 0.0f;                    // the envelope's level
        float pressure = 0.0f;
        float mpeBendSemitones = 0.0f;

        bool active() const noexcept { return stage != adsrShape::idleStage; }
    };

    // Voice v (0 .. numVoices - 1).
    VoiceInfo voice(int v) const noexcept;

    // Whether any voice sounds (its envelope not idle).
    bool anyVoiceActive() const noexcept;
    // Some voice sounds whose key is up.
    bool anyNoteReleased() const noexcept;

    double sampleRate = 44100.0;
    EnsembleChorus ensemble;
    double vibratoPhase = 0.0; // shared vibrato, cycles
    float eqLowState = 0.0f;
    float eqHighState = 0.0f;
    float eqLowCoef = 0.0f;
    float eqHighCoef = 0.0f;
    float lastEqLow = -999.0f; // knob value behind eqLowGain
    float lastEqHigh = -999.0f;
    float eqLowGain = 1.0f;
    float eqHighGain = 1.0f;

    // Stores the rate, sets up the voices and sizes the ensemble's lines (allocates).
    void setSampleRate(double newSampleRate);
    // setSampleRate but for the ensemble and the tone control: for voices heard through
    // renderVoices alone (a voice rendered on its own is the section holding one note).
    void prepareVoices(double newSampleRate);

    // Every voice and the shared state back to silence; settings and coefficients stay.
    void reset();

    // Stops every voice at once and clears the ensemble.
    void allNotesOff();

    void noteOn(int key, float velocity, const StringsParams& params, int channel);
    // Releases the voices of the key (of that channel only when channel >= 0).
    void noteOff(int key, const StringsParams& params, int channel);
    void handlePolyPressure(int key, float pressure);
    void handleChannelPressureForChannel(int channel, float pressure);
    void handleChannelPressure(float pressure);
    void handleMPEPitchBendForChannel(int channel, float semitones);

    void prepareBlock(const StringsParams& params);

    // One stereo sample: processChunk of one sample (0 with no voice active).
    void process(const StringsParams& params, float pitchMultiplier, float pitchBend, float& left,
                 float& right) noexcept;

    // count samples (no note event among them) into left[0 .. count) and right[0 .. count), bit
    // for bit what count calls of process give with params.volume = volume[i] and the i-th pitch
    // values; a sample with no voice active is 0. Each voice renders its whole run at once.
    void processChunk(const StringsParams& params, const float* volume, const float* pitchMultiplier,
                      const float* pitchBend, int count, float* left, float* right) noexcept;

    // The longest run processChunk and renderVoices take; longer ones are split by processChunk.
    static constexpr int maxChunk = 64;

    // The voices alone over a run of count samples (at most maxChunk, no note event inside),
    // before the section's level, tone control and ensemble: sample by sample with their
    // oscillators side by side in lanes, each voice's sample added into sum[i] in voice order.
    // vibrato[i] is the shared vibrato wave (-1..1). Returns how many samples from the run's start
    // had a voice active at their start (none with every footage off); sum is left alone from there on.
    int renderVoices(const StringsParams& params, const float* pitchMultiplier, const float* pitchBend,
                     const double* vibrato, int count, float* sum) noexcept;

    // The voice a new note takes: the first idle one, else the first released one, else voice 0.
    int chooseVoice() const noexcept;

private:
    // Each voice's note; its pitch and its sound's state are in the lanes below, voice v in lane v.
    std::array<StringVoiceControl, numVoices> voices {};
    // The voices' pitch state, stepped where it lies.
    StringPitchLanes<numVoices> pitch;
    // The voices' envelopes, kept here for good: the runs step them where they lie.
    alignas(64) AdsrLanes<numVoices> envelopes;
    // The voices' finishing stage: the keyboard balance's settings and filter states, and the
    // velocity, a lane each.
    struct FinishLanes
    {
        alignas(64) float lowPassCoef[numVoices];
        alignas(64) float highPassCoef[numVoices];
        alignas(64) float gain[numVoices];
        alignas(64) float velocity[numVoices];
        alignas(64) float lowPassState[numVoices];
        alignas(64) float highPassState[numVoices];
        uint32_t lowPassVoices = 0, highPassVoices = 0; // the voices whose filter is on
    } finishLanes;

    bool isActive(int v) const noexcept { return envelopes.isActive(v); }
    // Voice v's keyboard balance into its lanes.
    void setBalance(int v, const KeyBalance& balance) noexcept;
    // Voice v (and every lane of it) back to silence.
    void silence(int v) noexcept;

    // While the section is not heard (output or every footage off): ends the released notes.
    void endReleasedNotes() noexcept;
    // The shared vibrato wave for the next sample (0 while it is off).
    double stepVibrato(const StringsParams& params) noexcept;
    // The tone control's gains after the knobs, worked out again only when one moved.
    void updateToneGains(const StringsParams& params) noexcept;
    // The section level and the tone control of one sample into z (the gains as updateToneGains
    // left them); false, with the tone control's state cleared, where the result is not finite.
    bool toneControl(float volume, float sum, float& z) noexcept;

    // renderVoices's stages over one run, with the voices' lanes `width` to a register.
    template <int width> struct LaneRun;

    // The voices' oscillators, kept here from one run to the next, a lane each: footage f (16',
    // 8', 4') of voice v in lane sawLane(v, f). A voice's lanes move only while it sounds.
    SawLanes saws;
    // The instruction set of the run rendering (renderVoices's choice).
    KernelSet kernels = KernelSet::baseline;
    // The lanes whose increment the lane kernels cannot take (a quarter cycle a sample or more,
    // past the top of the keyboard): they render alone, one by one.
    uint64_t lanesAlone = 0;
    static constexpr int sawLane(int v, int f) noexcept { return numVoices * f + v; }
    // `subSamples` samples of the lanes of the footages `on` of the voices in voiceMask into
    // out[i * SawLanes::maxLanes + lane]; the other lanes stand still (renderSectionSaws).
    void renderSaws(uint32_t voiceMask, const bool* on, float* out, int subSamples) noexcept;
    // How renderSaws last ran the saws, and for which voices, footages (bit f for footage f) and
    // lanes alone: the section asks every sample, mostly for the same ones.
    struct SawRun
    {
        uint32_t voices = 0;
        unsigned footages = 0;
        uint64_t alone = 0;
        SectionSaws run {0, 0, SawLanes::maxLanes, 0, false}; // nothing moves
    };
    SawRun sawRun;
};

} // namespace VynDSP
