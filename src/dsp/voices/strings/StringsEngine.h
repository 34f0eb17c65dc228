#pragma once

#include "dsp/voices/ParameterBlocks.h"
#include "dsp/voices/SectionVoices.h"
#include "dsp/voices/strings/EnsembleChorus.h"
#include "dsp/voices/strings/StringsLanes.h"

namespace VynDSP
{

// The sixteen-voice string section: the voices' sum through a shared delayed vibrato, a
// two-band tone control and the ensemble, which makes the mono section stereo.
//
// Held by value in the processor: parameters once per block, processChunk once per run; the
// ensemble's lines are the only memory it allocates, in setSampleRate.
class StringsEngine : public SectionVoices<StringsLanes<stringSectionVoices>>
{
public:
    using VoiceInfo = SectionVoiceInfo;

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

    // Every voice and the shared state back to silence; settings and coefficients stay.
    void reset();

    // Stops every voice at once and clears the ensemble.
    void allNotesOff();

    void noteOn(int key, float velocity, const StringsParams& params, int channel);
    // Releases the voices of the key (of that channel only when channel >= 0).
    void noteOff(int key, const StringsParams&, int channel) { releaseKey(key, channel); }

    // count samples (no note event among them) into left[0 .. count) and right[0 .. count), the
    // section volume of sample i volume[i] and its pitch factor and bend the i-th pitch values;
    // bit for bit what the same samples give in runs of any length. A sample with no voice active
    // is 0. Each voice renders its whole run at once.
    void processChunk(const StringsParams& params, const float* volume, const float* pitchMultiplier,
                      const float* pitchBend, int count, float* left, float* right) noexcept;

    // The longest run the voices render at once; longer ones are split by processChunk.
    static constexpr int maxChunk = StringsLanes<numVoices>::maxChunk;

    // The voice a new note takes: the first idle one, else the first released one, else voice 0.
    int chooseVoice() const noexcept;

private:
    // While the section is not heard (output or every footage off): ends the released notes.
    void endReleasedNotes() noexcept;
    // The shared vibrato wave for the next sample (0 while it is off).
    double stepVibrato(const StringsParams& params) noexcept;
    // The tone control's gains after the knobs, worked out again only when one moved.
    void updateToneGains(const StringsParams& params) noexcept;
    // The section level and the tone control of one sample into z (the gains as updateToneGains
    // left them); false, with the tone control's state cleared, where the result is not finite.
    bool toneControl(float volume, float sum, float& z) noexcept;
};

} // namespace VynDSP
