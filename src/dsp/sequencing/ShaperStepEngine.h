#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace VynDSP
{

// How the step shaper's clock starts and runs; the values equal the choice index of SEQ_TRIG.
enum TriggerMode : int
{
    RETRIG = 0,
    SYNC = 1,
    FREE = 2
};

// One sequence pattern: the settings and the 32 steps that installing it copies into the
// shaper's live data.
struct SequencePreset
{
    const char* name = "";
    const char* category = "";
    int steps = 16;
    int rateIndex = 7;
    float swing = 0.0f;
    float smooth = 0.05f;
    float volDepth = 1.0f;
    float filterDepth = 0.0f;
    float filterCutoffHz = 19500.0f;
    float filterReso = 0.0f;
    float pitchDepth = 0.0f;
    float panDepth = 0.0f;
    float mix = 1.0f;
    float levels[32] {};
    int shapes[32] {};
    bool gates[32] {};
};

// Stand-in for the step shaper: keeps the settings, the note-gate members and the clock
// position that the processor writes, and passes audio through until the sequencer lands.
class ShaperStepEngine
{
public:
    static constexpr int maxSteps = 32;

    void setSampleRate(double rate)
    {
        sampleRate = rate > 1000.0 ? rate : 44100.0;
        reset();
    }
    void reset()
    {
        stepPosition = 0.0;
        currentStep = 0;
        stepValue = 1.0f;
        pitchOffset = 0.0f;
        smoothedValue = 1.0f;
        noteCount = 0;
        notesHeld = false;
        fadeLevel = enabled ? 1.0f : 0.0f;
    }
    void advanceSample(double, double, bool) {}
    void processAudio(float&, float&) {}

    // Copies pattern `index` into the live data; false (nothing changes) when there is no such
    // pattern. The trigger mode, the switch, the clock and the note-gate state are kept.
    bool installPattern(int index)
    {
        if (index < 0 || index >= static_cast<int>(patterns.size()))
            return false;
        const auto& p = patterns[static_cast<size_t>(index)];
        steps = p.steps;
        rateIndex = p.rateIndex;
        swing = p.swing;
        smooth = p.smooth;
        volDepth = p.volDepth;
        filterDepth = p.filterDepth;
        filterCutoffHz = p.filterCutoffHz;
        filterReso = p.filterReso;
        pitchDepth = p.pitchDepth;
        panDepth = p.panDepth;
        mix = p.mix;
        for (int i = 0; i < maxSteps; ++i)
        {
            levels[i] = p.levels[i];
            shapes[i] = p.shapes[i];
            gates[i] = p.gates[i];
        }
        currentPatternIndex = index;
        return true;
    }

    std::atomic<int> pendingPatternIndex {-1};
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
    float fadeLevel = 0.0f;
    int currentStep = 0;
    float stepValue = 1.0f;
    float pitchOffset = 0.0f;
    int currentPatternIndex = 0;
    std::vector<SequencePreset> patterns;
};

} // namespace VynDSP
