#include "dsp/sequencing/ShaperStepEngine.h"
#include "processor/PluginProcessor.h"

#include "ProcessorProbe.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
using orvelin::test::setPlainValue;
constexpr double shaperRate = 48000.0;
constexpr int sixteenth = 6000; // one "1/16" step at 120 BPM and 48 kHz

// A fresh engine at 48 kHz, on and faded in, with a flat pattern of full, gated steps and no
// smoothing, so each test sets only what it looks at.
std::unique_ptr<VynDSP::ShaperStepEngine> makeEngine()
{
    orvelin::test::ScopedTemporaryHome home; // the constructor reads the favourites file
    auto e = std::make_unique<VynDSP::ShaperStepEngine>();
    e->enabled = true;
    e->setSampleRate(shaperRate);
    e->rateIndex = 7;
    e->steps = 16;
    e->swing = 0.0f;
    e->smooth = 0.0f;
    e->volDepth = 1.0f;
    e->filterDepth = 0.0f;
    e->filterCutoffHz = 20000.0f;
    e->filterReso = 0.0f;
    e->pitchDepth = 0.0f;
    e->panDepth = 0.0f;
    e->mix = 1.0f;
    for (int i = 0; i < VynDSP::ShaperStepEngine::maxSteps; ++i)
    {
        e->levels[i] = 1.0f;
        e->shapes[i] = VynDSP::SHAPE_FLAT;
        e->gates[i] = true;
    }
    return e;
}

// Runs the clock as the block loop does at 120 BPM, a unit signal through the audio stage;
// returns the left output.
std::vector<float> run(VynDSP::ShaperStepEngine& e, int samples, bool playing = false, double ppqStart = 0.0)
{
    std::vector<float> out;
    for (int n = 0; n < samples; ++n)
    {
        e.advanceSample(120.0, ppqStart + n / 24000.0, playing);
        float l = 1.0f, r = 1.0f;
        e.processAudio(l, r);
        out.push_back(l);
    }
    return out;
}
} // namespace

//==============================================================================
// A held note through the processor: the level of each step window follows the gates.
TEST(ShaperStepEngine, StepWindowsOfAHeldNoteFollowTheGatePattern)
{
    const int patterns[] = {10, 11, 13, 43, 44}; // trance gates and euclidean rhythms, "1/16"
    // Under a sanitizer, one of each kind (10 and 43): the same processor path, every step played.
    const std::size_t patternStep = orvelin::test::sanitizerBuild ? 3 : 1;
    for (std::size_t i = 0; i < std::size(patterns); i += patternStep)
    {
        const int index = patterns[i];
        VynAudioProcessor p;
        // The neutral patch of a default record, not the factory "Default" voicing.
        p.applyPresetDataToParameters(VynDSP::PresetData());
        p.prepareToPlay(shaperRate, 512);
        SCOPED_TRACE(ProcessorProbe::shaperStepEngine(p).patterns[static_cast<size_t>(index)].name);
        setPlainValue(p, "SEQ_ON", 1.0f);
        setPlainValue(p, "SEQ_RATE", 7.0f);
        setPlainValue(p, "SEQ_SMOOTH", 3.0f);
        setPlainValue(p, "SEQ_FILTER_CUTOFF", 20000.0f);
        setPlainValue(p, "SEQ_FILTER_RESO", 0.0f);
        ProcessorProbe::shaperStepEngine(p).pendingPatternIndex = index;
        orvelin::test::renderBlocks(p, 8, 512); // the pattern is installed and the fade has run in

        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::noteOn(1, 57, 0.9f), 0);
        const auto out = orvelin::test::renderSamples(p, 16 * sixteenth, 512, midi);

        // The last three quarters of every step: the smoothing has settled and the note is on.
        std::vector<float> level;
        for (int s = 0; s < 16; ++s)
            level.push_back(
                orvelin::test::rms(out.getReadPointer(0) + s * sixteenth + sixteenth / 4, sixteenth * 3 / 4));
        float loudest = *std::max_element(level.begin(), level.end());
        ASSERT_GT(loudest, 0.01f);
        const auto& gates = ProcessorProbe::shaperStepEngine(p).gates;
        for (int s = 1; s < 16; ++s) // step 1 holds the note's attack
        {
            if (gates[s])
                EXPECT_GT(level[static_cast<size_t>(s)], 0.4f * loudest) << "step " << s + 1;
            else
                EXPECT_LT(level[static_cast<size_t>(s)], 0.02f * loudest) << "step " << s + 1;
        }
    }
}

//==============================================================================
TEST(ShaperStepEngine, TriggerModesDecideWhenTheClockRuns)
{
    // Retrig without notes: idle on step 1, the signal untouched.
    {
        auto e = makeEngine();
        e->triggerMode = VynDSP::RETRIG;
        e->gates[0] = false;
        const auto out = run(*e, 3 * sixteenth);
        EXPECT_EQ(e->currentStep, 0);
        EXPECT_EQ(out.back(), 1.0f);
    }
    // Free: runs without notes, from where it was.
    {
        auto e = makeEngine();
        e->triggerMode = VynDSP::FREE;
        run(*e, 3 * sixteenth + 10);
        EXPECT_EQ(e->currentStep, 3);
    }
    // Sync without host play and without notes: idle, but the audio is processed with the
    // value 1 (full pan depth sends it right).
    {
        auto e = makeEngine();
        e->triggerMode = VynDSP::SYNC;
        e->panDepth = 1.0f;
        const auto out = run(*e, sixteenth);
        EXPECT_EQ(e->currentStep, 0);
        EXPECT_EQ(e->stepValue, 1.0f);
        EXPECT_NEAR(out.back(), 0.0f, 1e-6f);
    }
    // Sync while the host plays: the step follows the beat position, notes or not.
    {
        auto e = makeEngine();
        e->triggerMode = VynDSP::SYNC;
        run(*e, 1, true, 2.6); // beat 2.6 in sixteenths: step 10 of 16
        EXPECT_EQ(e->currentStep, 10);
        run(*e, 1, true, 4.0 + 0.3); // one 16-step bar later (four beats) it wraps to step 1
        EXPECT_EQ(e->currentStep, 1);
    }
    // Retrig with a note held: the clock runs a step every 0.125 s at 120 BPM.
    {
        auto e = makeEngine();
        e->notesHeld = true;
        e->noteCount = 1;
        run(*e, sixteenth - 10);
        EXPECT_EQ(e->currentStep, 0);
        run(*e, 20);
        EXPECT_EQ(e->currentStep, 1);
    }
}

TEST(ShaperStepEngine, TheLengthWrapsThePatternAndSlowTemposRunAt120)
{
    struct Case
    {
        int steps;
        double bpm;
        int rateIndex;
        int samples, expectedStep;
    };
    const Case cases[] = {
        {12, 120.0, 7, 12 * sixteenth + 100, 0}, // twelve of sixteen steps, then step 1 again
        {12, 120.0, 7, 11 * sixteenth + 100, 11},
        {16, 10.0, 7, 3 * sixteenth + 100, 3}, // no usable tempo: as at 120 BPM
        {16, 20.0, 7, 3 * sixteenth + 100, 3},
        {16, 60.0, 7, 3 * sixteenth + 100, 1},    // half the tempo, half the steps
        {16, 120.0, 2, 3 * sixteenth + 100, 0},   // "1/4": a step is four sixteenths
        {16, 120.0, 11, 3 * sixteenth + 100, 12}, // "1/64": four steps a sixteenth
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.steps << " steps at " << c.bpm << " BPM, shaperRate " << c.rateIndex);
        auto e = makeEngine();
        e->triggerMode = VynDSP::FREE;
        e->steps = c.steps;
        e->rateIndex = c.rateIndex;
        e->levels[20] = 0.25f;
        for (int n = 0; n < c.samples; ++n)
            e->advanceSample(c.bpm, 0.0, false);
        EXPECT_EQ(e->currentStep, c.expectedStep);
        EXPECT_EQ(e->levels[20], 0.25f); // steps past the length stay as they are
    }
}

TEST(ShaperStepEngine, TheClockRestartsAsTheNotesSay)
{
    struct Case
    {
        VynDSP::TriggerMode mode;
        int stepAfterSecondNote, stepAfterRelease;
    };
    // Two steps into a note, a second note; two more steps; every note released.
    const Case cases[] = {
        {VynDSP::RETRIG, 2, 0},
        {VynDSP::SYNC, 4, 0},
        {VynDSP::FREE, 4, 4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        VynAudioProcessor p;
        p.prepareToPlay(shaperRate, 500);
        setPlainValue(p, "SEQ_ON", 1.0f);
        setPlainValue(p, "SEQ_TRIG", static_cast<float>(c.mode));
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.8f), 1000);
        midi.addEvent(juce::MidiMessage::noteOn(1, 64, 0.8f), 1000 + 2 * sixteenth);
        orvelin::test::renderSamples(p, 1000 + 4 * sixteenth + 100, 500, midi);
        EXPECT_EQ(ProcessorProbe::shaperStepEngine(p).currentStep, c.stepAfterSecondNote);

        juce::MidiBuffer release;
        release.addEvent(juce::MidiMessage::noteOff(1, 60), 0);
        release.addEvent(juce::MidiMessage::noteOff(1, 64), 0);
        orvelin::test::renderSamples(p, 500, 500, release);
        EXPECT_EQ(ProcessorProbe::shaperStepEngine(p).currentStep, c.stepAfterRelease);
    }
}

//==============================================================================
TEST(ShaperStepEngine, PitchOffsetSettlesAtTheStepValueTimesTheDepth)
{
    struct Case
    {
        bool enabled;
        float mix, expected;
    };
    const Case cases[] = {{true, 1.0f, 7.0f}, {true, 0.0f, 0.0f}, {false, 1.0f, 0.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "on " << c.enabled << " mix " << c.mix);
        auto e = makeEngine();
        e->notesHeld = true;
        e->pitchDepth = 12.0f;
        e->mix = c.mix;
        e->enabled = c.enabled;
        e->fadeLevel = c.enabled ? 1.0f : 0.0f;
        for (int i = 0; i < 32; ++i)
            e->levels[i] = 7.0f / 12.0f;
        run(*e, 2880); // 60 ms: ten times the glide's time constant
        EXPECT_NEAR(e->pitchOffset, c.expected, 0.01f);
    }
}

TEST(ShaperStepEngine, SwingStartsTheShapeOfOddStepsLate)
{
    // Decay steps, swing 0.85: an odd step holds its level for 0.2975 of the step, then decays;
    // even steps decay from their start. The step boundaries stay on the grid.
    auto e = makeEngine();
    e->notesHeld = true;
    e->swing = 0.85f;
    for (int i = 0; i < 32; ++i)
        e->shapes[i] = VynDSP::SHAPE_DECAY;
    std::vector<float> value;
    std::vector<int> step;
    for (int n = 0; n < 2 * sixteenth; ++n)
    {
        e->advanceSample(120.0, 0.0, false);
        value.push_back(e->stepValue);
        step.push_back(e->currentStep);
    }
    EXPECT_EQ(step[sixteenth - 2], 0);
    EXPECT_EQ(step[sixteenth], 1);
    const int held = static_cast<int>(0.2975 * sixteenth); // 1785 samples
    EXPECT_LT(value[100], 0.99f);                          // step 1 decays at once
    EXPECT_EQ(value[sixteenth + held - 5], 1.0f);          // step 2 still holds
    EXPECT_LT(value[sixteenth + held + 200], 0.98f);       // ... then decays
    EXPECT_NEAR(value[2 * sixteenth - 1], 0.0f, 0.001f);

    // A flat step does not change with swing.
    auto flat = makeEngine();
    flat->notesHeld = true;
    flat->swing = 0.85f;
    const auto out = run(*flat, 2 * sixteenth);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 1.0f; }));
}

TEST(ShaperStepEngine, ClosedGatesSilenceAndShapesLevelsAndPanShape)
{
    // With volume depth 1 and mix 1 a closed gate silences its step once smoothed.
    auto e = makeEngine();
    e->notesHeld = true;
    e->smooth = 0.05f;
    e->gates[1] = false;
    e->levels[2] = 0.5f;
    e->shapes[3] = 9; // not a shape: silence rather than anything louder than the level
    const auto out = run(*e, 4 * sixteenth);
    const int end = sixteenth - 10; // near each step's end
    EXPECT_NEAR(out[end], 1.0f, 1e-4f);
    EXPECT_NEAR(out[sixteenth + end], 0.0f, 1e-4f);
    EXPECT_NEAR(out[2 * sixteenth + end], 0.5f, 1e-4f);
    EXPECT_NEAR(out[3 * sixteenth + end], 0.0f, 1e-4f);

    // Full pan depth: a step of 1 sends the signal right, a step of 0 left.
    auto pan = makeEngine();
    pan->notesHeld = true;
    pan->volDepth = 0.0f;
    pan->panDepth = 1.0f;
    pan->levels[1] = 0.0f;
    float l = 0.0f, r = 0.0f;
    for (int n = 0; n < 2 * sixteenth; ++n)
    {
        pan->advanceSample(120.0, 0.0, false);
        l = r = 1.0f;
        pan->processAudio(l, r);
        if (n == sixteenth - 1)
        {
            EXPECT_NEAR(l, 0.0f, 1e-4f);
            EXPECT_NEAR(r, 1.4142f, 1e-4f);
        }
    }
    EXPECT_NEAR(l, 1.4142f, 1e-4f);
    EXPECT_NEAR(r, 0.0f, 1e-4f);
}

TEST(ShaperStepEngine, FilterDepthOpensTheFilterOnHighSteps)
{
    // A 2 kHz tone under a 200 Hz cutoff: a full step opens the filter five octaves.
    auto e = makeEngine();
    e->notesHeld = true;
    e->volDepth = 0.0f;
    e->filterCutoffHz = 200.0f;
    e->filterDepth = 1.0f;
    e->levels[1] = 0.0f;
    std::vector<float> out;
    for (int n = 0; n < 2 * sixteenth; ++n)
    {
        e->advanceSample(120.0, 0.0, false);
        float l = std::sin(2.0f * 3.14159265f * 2000.0f * static_cast<float>(n) / 48000.0f), r = l;
        e->processAudio(l, r);
        out.push_back(l);
    }
    const float open = orvelin::test::rms(out.data() + 3000, 3000);
    const float closed = orvelin::test::rms(out.data() + sixteenth + 3000, 3000);
    EXPECT_GT(open, 0.5f);
    EXPECT_LT(closed, 0.05f * open);
}

TEST(ShaperStepEngine, SwitchingOnAndOffFadesAndNothingAllocates)
{
    auto e = makeEngine();
    e->notesHeld = true;
    e->levels[0] = 0.0f;
    e->enabled = false;
    e->reset(); // off and faded out: the signal passes untouched
    e->notesHeld = true;
    auto out = run(*e, 100);
    EXPECT_EQ(out.back(), 1.0f);
    e->enabled = true; // the step of level 0 fades in over 15 ms
    out = run(*e, 720);
    EXPECT_GT(out.back(), 0.3f);
    EXPECT_LT(out.back(), 0.8f);
    out = run(*e, 4800);
    EXPECT_NEAR(out.back(), 0.0f, 0.01f);

    float l = 1.0f, r = 1.0f;
    orvelin::test::ScopedAllocationGuard guard;
    for (int n = 0; n < 48000; ++n)
    {
        e->advanceSample(120.0, 0.0, false);
        e->processAudio(l, r);
    }
    EXPECT_EQ(guard.allocations(), 0);
}

TEST(ShaperStepEngine, InvertTwiceRestoresTheLevels)
{
    auto e = makeEngine();
    e->installPattern(20);
    float before[32];
    std::copy(std::begin(e->levels), std::end(e->levels), before);
    e->invertPattern();
    EXPECT_EQ(e->levels[0], 0.0f); // a level of 1 becomes 0
    e->invertPattern();
    for (int i = 0; i < 32; ++i) // exact for levels of 0.5 and more, within an ulp below
        EXPECT_NEAR(e->levels[i], before[i], 1e-7f) << i;
    EXPECT_FALSE(e->installPattern(50));
    EXPECT_EQ(e->currentPatternIndex, 20);
}
