#pragma once

#include "dsp/sequencing/SequencePreset.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <set>
#include <string>
#include <vector>

namespace VynDSP
{

// How the step shaper's clock starts and runs; the values equal the choice index of SEQ_TRIG.
enum TriggerMode : int
{
    RETRIG = 0, // runs while notes are held (or key hold is on); every note-on restarts it
    SYNC = 1,   // follows the host's beat position while the host plays, else as RETRIG but
                // restarted only by the first note after silence
    FREE = 2    // always runs; only the first note after silence restarts it
};

// A 32-step modulation sequencer on the sum of the engines. Once per sample it advances its
// clock and computes a step value (0..1) from the current step's level, shape and gate, which
// ducks the volume, sweeps a resonant 24 dB low-pass, pans, and gives a pitch offset in
// semitones that the block loop adds to every engine's bend.
//
// The processor rewrites the settings from the "SEQ_" parameters every block; the MIDI
// dispatch and the block loop apply the note-gate rules to noteCount, notesHeld, holdActive,
// stepPosition and currentStep. The sequencer page edits the steps in place (single floats,
// ints and bools; the audio thread bounds every index it reads by the array size).
class ShaperStepEngine
{
public:
    static constexpr int maxSteps = 32;

    ShaperStepEngine();

    void setSampleRate(double sampleRate);
    void reset() noexcept;

    // One sample of the clock, before the engines render: currentStep, stepValue, pitchOffset.
    void advanceSample(double bpm, double ppq, bool isPlaying) noexcept;
    // The current step value applied to one stereo sample of the engines' sum, in place.
    void processAudio(float& left, float& right) noexcept;
    void processFilter(float& left, float& right, float cutoffHz, float resonance) noexcept;

    // Copies pattern `index` into the live data and makes it the current pattern; false
    // (nothing changes) when there is no such pattern. The switch, the trigger mode, the clock
    // and the note gate are kept.
    bool installPattern(int index) noexcept;
    void invertPattern() noexcept;

    // The factory patterns and the favourites file (message thread).
    void initPresets();
    void loadFavoritesFromDisk();
    // Fails, with the reason, when the file could not be written; the old one stays as it was.
    juce::Result saveFavoritesToDisk() const;
    bool isPresetFavorite(int index) const;
    // A flip the file could not keep is taken back; the result says why.
    juce::Result toggleFavorite(int index);

    std::atomic<int> pendingPatternIndex {-1}; // installed by the audio thread at block start
    std::set<std::string> favoriteNames;
    double sampleRate = 44100.0;

    // Settings, rewritten from the "SEQ_" parameters every block.
    bool enabled = false;
    int rateIndex = 7;
    int steps = 16;
    float swing = 0.0f;
    float smooth = 0.05f;
    TriggerMode triggerMode = RETRIG;
    float volDepth = 1.0f;
    float filterDepth = 0.0f;
    float filterCutoffHz = 19500.0f;
    float filterReso = 0.2f;
    float pitchDepth = 0.0f;
    float panDepth = 0.0f;
    float mix = 1.0f;

    float levels[maxSteps] {};
    int shapes[maxSteps] {};
    bool gates[maxSteps] {};

    // Clock and note gate.
    double stepPosition = 0.0;
    float smoothedValue = 1.0f;
    int noteCount = 0;
    bool notesHeld = false;
    bool holdActive = false;

    juce::dsp::StateVariableTPTFilter<float> resonantFilter;
    juce::dsp::StateVariableTPTFilter<float> flatFilter;

    float fadeLevel = 0.0f;
    float pitchSmoothCoef = 0.01f;
    float lastSmooth = -1.0f;
    float smoothCoef = 0.5f;
    int currentStep = 0;
    float stepValue = 1.0f;
    float pitchOffset = 0.0f;
    int currentPatternIndex = 0;
    std::vector<SequencePreset> patterns;

private:
    float fadeCoef = 0.0015f; // 15 ms one-pole at the current rate
    float lastCutoffHz = -1.0f;
    float lastResonance = -1.0f;
};

} // namespace VynDSP
