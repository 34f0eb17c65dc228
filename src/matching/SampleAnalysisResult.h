#pragma once

#include <juce_core/juce_core.h>

namespace VynDSP
{

// One sample-matching run from start to end: the analysis fills it, the search treats it as the
// genome of a candidate, the offline renderer plays it and the processor keeps the latest one.
// Knob fields hold the value on their parameter's scale (0..10 unless noted); choice fields hold
// the choice index. A plain value type, copied member by member.
struct SampleAnalysisResult
{
    bool success = false;
    juce::String errorMessage;
    float detectedPitchHz = 0.0f;
    int midiNote = 60;        // 12..110; the note candidates are rendered at
    float centsOffset = 0.0f; // -50..50 from midiNote
    juce::String noteName;
    float pitchConfidence = 0.0f; // 0..1

    int vco1Scale = 1; // 0 16', 1 8', 2 4'
    int vco1Wave = 0;  // 0..47
    juce::String waveName = "Sawtooth";
    float vco1PulseWidth = 5.0f;
    float vco1Detune = 0.0f; // -5..5
    bool vco2On = false;
    int vco2Scale = 1;
    int vco2Wave = 0;
    float vco2Detune = 0.0f; // -5..5
    float subLevel = 0.0f;
    int subOctave = 0; // 0 one octave down, 1 two octaves down
    int subWave = 0;   // 0 square, 1 sine, 2 25 % pulse

    float filterCutoff = 5.0f;
    float filterResonance = 0.0f;
    float filterEnvAmount = 0.0f; // -5..5
    float filterDrive = 2.5f;
    int filterMode = 0;
    float highPassCutoff = 15.0f; // hertz
    int chorusMode = 0;           // 0 OFF, 1 I, 2 II, 3 I+II
    float stereoWidth = 0.0f;     // side / (mid + side) energy, 0..1
    float hammerStrike = 0.0f;
    float tineBark = 0.0f;
    int keyboardTracking = 1; // 0 OFF, 1 HALF, 2 FULL

    float envAttack = 1.0f;
    float envDecay = 4.0f;
    float envSustain = 7.0f;
    float envRelease = 3.0f;

    bool brassOn = false;
    bool brass16 = true;
    bool brass8 = false;
    float brassCutoff = 4.0f;
    float brassResonance = 2.0f;
    float brassEnvAmount = 6.0f;
    float brassAttack = 1.5f;
    float brassDecay = 4.0f;
    float brassSustain = 5.0f;
    float brassRelease = 3.0f;
    float brassVolume = 7.0f;
    int brassChorus = 0;

    bool stringsOn = false;
    bool strings16 = true;
    bool strings8 = true;
    bool strings4 = false;
    float stringsAttack = 2.0f;
    float stringsDecay = 3.0f;
    float stringsSustain = 8.0f;
    float stringsRelease = 4.0f;
    bool stringsEnsemble = true;
    float stringsEqHigh = 0.0f; // -5..5
    float stringsEqLow = 0.0f;  // -5..5
    float stringsVolume = 8.0f;

    float delayMix = 0.0f;
    float delayTime = 0.35f; // seconds
    float delayFeedback = 3.5f;
    bool delayPingPong = true;
    float reverbMix = 0.0f;
    float reverbSize = 5.0f;
    float reverbDamp = 2.5f;
    bool fxRackOn = false;
    bool tapeOn = false;
    float tapeDrive = 3.5f;

    // Measured envelope of the sample.
    float attackSeconds = 0.01f;
    float decaySeconds = 0.3f;
    float sustainLevel = 0.7f; // of the peak
    float releaseSeconds = 0.2f;

    // Figures of the search.
    float baselineLoss = 0.0f;
    float bestLoss = 0.0f;
    float improvementPercent = 0.0f;
    float accuracyPercent = 0.0f; // 0 until a search ran
    int testsRun = 0;

    // One line for the status display, e.g.
    // "Note: A4 (440.0 Hz +3.2c) | Wave: Pulse | VCF: 6.1 (Reso 0.0) | ADSR: 0.9/4.4/7.0/3.1"
    juce::String getSummary() const;

    // Field by field; the search promises equal results for equal input.
    bool operator==(const SampleAnalysisResult&) const = default;
};

} // namespace VynDSP
