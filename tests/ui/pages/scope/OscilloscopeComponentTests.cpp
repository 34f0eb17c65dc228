/*
 * Follows the scope page from sample ring to readout. Signal tests fill the processor's ring with
 * known samples, tick the page so that it captures and measures a window, and then read the
 * captured samples and the texts. Others set the page's members by hand and call its steppers or
 * text getters directly. Clicks need a paint first, since painting lays out the areas that a
 * release is matched against. While the page is frozen, ticks leave both capture and readouts as
 * they were.
 */
#include "ScopeTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace orvelin::test::ui;
using VynUI::OscilloscopeComponent;

class OscilloscopeComponentTest : public ScopeTest
{
protected:
    // Painting also fills in the bounds of the header controls and the plot, so tests call this
    // before they click or read those bounds.
    void paintOnce() { lastPicture = paintToImage(*scope); }
    // Sends no press: the header acts on the release point, so this alone is a full click for it.
    void releaseAt(juce::Point<float> p) { scope->mouseUp(mouseEventAt(*scope, p)); }
    juce::Image lastPicture;
};

TEST_F(OscilloscopeComponentTest, TimerRunsAtFortyHertzOnlyWhileVisible)
{
    EXPECT_FALSE(scope->isTimerRunning()) << "a page created hidden must not tick";
    scope->setVisible(true);
    EXPECT_TRUE(scope->isTimerRunning());
    // 1000 ms / 25 ms gives the forty ticks a second.
    EXPECT_EQ(scope->getTimerInterval(), 25);
    scope->setVisible(false);
    EXPECT_FALSE(scope->isTimerRunning());
}

TEST_F(OscilloscopeComponentTest, CaptureLengthFollowsTimebaseAndRateWithinItsLimits)
{
    struct Case
    {
        double rate;
        float timebaseMs;
        size_t samples;
    };
    // The length is rate times timebase, cut to whole samples and held between 64 and 2048: 44100
    // Hz for 2 ms is 88.2, so 88; 50 ms would be 2205 and is held at 2048; 1 ms would be 44 and is
    // raised to 64. The 8000 Hz and 0 Hz rows give the lengths of 44100 Hz, so such rates are
    // replaced by it.
    const Case cases[] = {
        {44100.0, 10.0f, 441}, {44100.0, 2.0f, 88},  {44100.0, 50.0f, 2048}, {44100.0, 1.0f, 64},
        {48000.0, 20.0f, 960}, {8000.0, 10.0f, 441}, {0.0, 2.0f, 88},
    };
    for (const auto& c : cases)
    {
        // The page takes up the new rate on its next tick, so one page serves all the cases.
        processor->setRateAndBufferSizeDetails(c.rate, 512);
        scope->timebaseMs = c.timebaseMs;
        tick();
        EXPECT_EQ(scope->captureLeft.size(), c.samples) << c.rate << " Hz, " << c.timebaseMs << " ms";
        EXPECT_EQ(scope->captureRight.size(), c.samples);
    }
}

TEST_F(OscilloscopeComponentTest, WithoutARisingCrossingTheWindowRunsFreeBehindTheWritePosition)
{
    // Negative everywhere and rising only across the seam: no trigger, and each value names its slot.
    auto ramp = [](int p) { return -static_cast<float>(p + 1) / 8192.0f; };
    for (const int writeIndex : {1000, 100})
    {
        fillRing(ramp, ramp, writeIndex);
        tick();
        // The window ends 300 samples behind the write position. Index 1000 gives a start of 259;
        // index 100 gives -641, and adding 4096 before the remainder turns that into slot 3455,
        // since % on a negative number would stay negative.
        const int start = (writeIndex - 441 - 300 + 4096) % 4096;
        ASSERT_EQ(scope->captureLeft.size(), 441u);
        for (const int k : {0, 200, 440})
            EXPECT_FLOAT_EQ(scope->captureLeft[static_cast<size_t>(k)], ramp((start + k) % 4096))
                << "write index " << writeIndex << ", sample " << k;
    }
}

TEST_F(OscilloscopeComponentTest, WindowStartsOnARisingZeroCrossing)
{
    auto wave = sine(440.0f, 0.5f);
    fillRing(wave, wave, 0);
    tick();
    ASSERT_FALSE(scope->captureLeft.empty());
    EXPECT_GT(scope->captureLeft[0], 0.0f);
    // A 440 Hz sine of amplitude 0.5 climbs at most about 0.031 per sample at 44100 Hz, so the
    // first sample after a crossing lies below 0.05. A quarter period is about 25 samples, so the
    // wave is still rising five samples later.
    EXPECT_LT(scope->captureLeft[0], 0.05f) << "the first sample should sit just after the crossing";
    EXPECT_GT(scope->captureLeft[5], scope->captureLeft[0]);
}

TEST_F(OscilloscopeComponentTest, SignalsGiveTheirReadouts)
{
    struct Case
    {
        const char* name;
        std::function<float(int)> left, right;
        const char* peak;
        const char* rms;
        const char* correlation;
        juce::uint32 correlationColour;
        bool pitched;
    };
    const auto wave = sine(440.0f, 0.5f);
    // An amplitude of 0.5 is 20 log10(0.5) = -6.0 dB, and a sine's RMS lies 3 dB below its peak,
    // hence -9.0. Inverting one side changes neither level, only the sign of the correlation.
    // Silence stops at the -96 dB floor and has no correlation to show.
    const Case cases[] = {
        {"mono sine", wave, wave, "-6.0 dBFS", "-9.0 dBFS", "1.00 (MONO)", 0xff38bdf8, true},
        {"inverted right", wave, [&](int p) { return -wave(p); }, "-6.0 dBFS", "-9.0 dBFS", "-1.00 (OUT OF PHASE!)",
         0xffef4444, true},
        {"silence", [](int) { return 0.0f; }, [](int) { return 0.0f; }, "-96.0 dBFS", "-96.0 dBFS", "--", 0xff38bdf8,
         false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new page for each case, so that no reading is carried over from the signal before.
        scope = std::make_unique<OscilloscopeComponent>(processor->getEditorLink());
        // Silence starts from 300 to show that the estimate is left alone, while the text still
        // hides it.
        scope->detectedPitchHz = c.pitched ? 440.0f : 300.0f;
        fillRing(c.left, c.right, 0);
        tick(20);
        EXPECT_EQ(scope->getPeakText(), c.peak);
        EXPECT_EQ(scope->getRmsText(), c.rms);
        EXPECT_EQ(scope->getCorrelationText(), c.correlation);
        EXPECT_EQ(scope->getCorrelationColour(), juce::Colour(c.correlationColour));
        if (c.pitched)
        {
            EXPECT_NEAR(scope->detectedPitchHz, 440.0f, 1.0f);
            EXPECT_TRUE(scope->getPitchText().endsWith(" Hz (A4)")) << scope->getPitchText();
        }
        else
        {
            EXPECT_FLOAT_EQ(scope->detectedPitchHz, 300.0f);
            EXPECT_EQ(scope->getPitchText(), "-- Hz");
        }
    }
}

// The verdict names what the figure means: 1 is the same signal on both sides.
TEST_F(OscilloscopeComponentTest, CorrelationVerdicts)
{
    const std::pair<float, const char*> cases[] = {
        {1.0f, "1.00 (MONO)"},    {0.95f, "0.95 (NARROW)"},         {0.5f, "0.50 (NATURAL)"},
        {0.0f, "0.00 (DIFFUSE)"}, {-0.5f, "-0.50 (OUT OF PHASE!)"},
    };
    // No tick measures a signal here, so the flag and the figure are both set by hand.
    scope->hasCorrelation = true;
    for (const auto& [c, text] : cases)
    {
        scope->stereoCorrelation = c;
        EXPECT_EQ(scope->getCorrelationText(), text);
    }
}

// Held notes of the synthesizer, rendered through the processor: the readout names the
// fundamental, not a harmonic, from the bass to the top of the keyboard; silence shows none.
TEST_F(OscilloscopeComponentTest, PitchReadoutOfHeldNotes)
{
    struct Case
    {
        int note;
        float hz;
        const char* name;
    };
    // Note -1 stands for no note at all, and its null name selects the checks for silence.
    const Case cases[] = {{36, 65.41f, "C2"}, {60, 261.63f, "C4"}, {81, 880.0f, "A5"}, {-1, 0.0f, nullptr}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.note);
        auto held = orvelin::test::createPreparedProcessor(rate, 512);
        // The synthesizer alone: the brass and string layers sound an octave lower.
        orvelin::test::setPlainValue(*held, "BRASS_VOLUME", 0.0f);
        orvelin::test::setPlainValue(*held, "STRINGS_VOLUME", 0.0f);

        juce::MidiBuffer midi;
        // The note starts 4800 samples in and gets no note-off, so it still sounds in the tail
        // that goes into the ring.
        if (c.note >= 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, c.note, 0.8f), 4800);
        const auto out = orvelin::test::renderSamples(*held, static_cast<int>(rate), 512, midi);
        const int end = out.getNumSamples();
        // Copies the last scopeSize samples, oldest first: slot 0 takes sample end - scopeSize and
        // the last slot takes end - 1. With the write index at 0 the seam falls between newest and
        // oldest, so the signal runs unbroken through the ring.
        fillRing([&](int p) { return out.getSample(0, end - VynAudioProcessor::scopeSize + p); },
                 [&](int p) { return out.getSample(1, end - VynAudioProcessor::scopeSize + p); }, 0);
        scope = std::make_unique<OscilloscopeComponent>(processor->getEditorLink());
        tick(20);
        if (c.name == nullptr)
        {
            EXPECT_EQ(scope->getPitchText(), "-- Hz");
            EXPECT_EQ(scope->getCorrelationText(), "--");
            continue;
        }
        // The difference in cents, 1200 to the octave. A tolerance of 25 is a quarter of a
        // semitone, about 1 Hz at C2, while naming the second harmonic would be off by 1200.
        EXPECT_NEAR(std::log2(scope->detectedPitchHz / c.hz) * 1200.0f, 0.0f, 25.0f) << scope->detectedPitchHz;
        EXPECT_TRUE(scope->getPitchText().endsWith(juce::String(" Hz (") + c.name + ")")) << scope->getPitchText();
    }
}

TEST_F(OscilloscopeComponentTest, PitchOutsideTheRangeLeavesTheEstimate)
{
    // 30 Hz: one period is 1470 samples, longer than the search.
    auto low = sine(30.0f, 0.5f);
    fillRing(low, low, 0);
    tick(5);
    // 440 is the value a new page starts with, so it shows that the search stored nothing.
    EXPECT_FLOAT_EQ(scope->detectedPitchHz, 440.0f);
    EXPECT_EQ(scope->getPitchText(), "-- Hz") << "no stale pitch is shown";
}

// A single NaN makes any sum it enters NaN as well, so such samples have to be dropped before the
// levels, correlation and spectrum are worked out.
TEST_F(OscilloscopeComponentTest, NotNumbersInTheRingReadAsSilence)
{
    fillRing([](int) { return std::numeric_limits<float>::quiet_NaN(); },
             [](int) { return std::numeric_limits<float>::infinity(); }, 0);
    scope->viewMode = OscilloscopeComponent::spectrumView;
    tick();
    EXPECT_EQ(scope->getPeakText(), "-96.0 dBFS");
    EXPECT_EQ(scope->getCorrelationText(), "--");
    EXPECT_EQ(scope->getPitchText(), "-- Hz");
    for (const float level : scope->spectrumLevels)
        EXPECT_EQ(level, 0.0f);
}

TEST_F(OscilloscopeComponentTest, NoteNames)
{
    // The name is that of the nearest note, held to the MIDI range: 8.18 Hz is note 0, C-1, and 1
    // Hz stays there; 1 MHz stays at note 127, G9. Zero, negative and NaN frequencies have no
    // logarithm to work with and give "--".
    const std::pair<float, const char*> cases[] = {
        {440.0f, "A4"}, {261.6f, "C4"}, {0.0f, "--"},
        {-20.0f, "--"}, {27.5f, "A0"},  {8.18f, "C-1"},
        {1.0f, "C-1"},  {1.0e6f, "G9"}, {std::numeric_limits<float>::quiet_NaN(), "--"},
    };
    for (const auto& [hz, name] : cases)
        EXPECT_EQ(OscilloscopeComponent::getNoteNameFromHz(hz), name) << hz;
}

TEST_F(OscilloscopeComponentTest, SteppersMoveOneStepAndStopAtTheEnds)
{
    // The steps are 2, 5, 10, 20 and 50 ms. A value that is none of them counts as the starting
    // step of 10, so 7 goes up to 20 and down to 5.
    const std::tuple<float, bool, float> timebase[] = {
        {2.0f, false, 2.0f},   {2.0f, true, 5.0f},  {10.0f, true, 20.0f}, {50.0f, true, 50.0f},
        {20.0f, false, 10.0f}, {7.0f, true, 20.0f}, {7.0f, false, 5.0f}};
    for (const auto& [from, up, to] : timebase)
    {
        scope->timebaseMs = from;
        scope->cycleTimebase(up);
        EXPECT_FLOAT_EQ(scope->timebaseMs, to) << from << (up ? " up" : " down");
    }
    // The steps are 0.5, 1, 2 and 4, and a value between them counts as 1, so 3 stepped up gives
    // 2.
    const std::tuple<float, bool, float> gain[] = {{0.5f, false, 0.5f}, {0.5f, true, 1.0f},  {1.0f, true, 2.0f},
                                                   {4.0f, true, 4.0f},  {4.0f, false, 2.0f}, {3.0f, true, 2.0f}};
    for (const auto& [from, up, to] : gain)
    {
        scope->displayGain = from;
        scope->cycleGain(up);
        EXPECT_FLOAT_EQ(scope->displayGain, to) << from << (up ? " up" : " down");
    }
}

TEST_F(OscilloscopeComponentTest, HeaderActsOnTheReleasePointOnly)
{
    // Worked out by hand, because the page holds no tab bounds to read until it has painted. The
    // point lies at x = 733 - 181 + 184 + 43 = 779.
    const juce::Point<float> tab2 {1466.0f / 2.0f - 181.0f + 184.0f + 43.0f, 20.0f};
    releaseAt(tab2);
    EXPECT_EQ(scope->viewMode, 0) << "nothing is hit before the first paint";

    paintOnce();
    const juce::Point<float> nowhere {5.0f, 200.0f};
    scope->mouseDown(mouseEventAt(*scope, tab2));
    releaseAt(nowhere);
    EXPECT_EQ(scope->viewMode, 0) << "a press that slides off the tab cancels it";
    // The reverse of the case above: the press lands on nothing, yet the release on the tab
    // selects it.
    scope->mouseDown(mouseEventAt(*scope, nowhere));
    releaseAt(tab2);
    EXPECT_EQ(scope->viewMode, 2);

    releaseAt(scope->colourSwatchBounds[3].getCentre());
    EXPECT_EQ(scope->traceColourIndex, 3);
    releaseAt(scope->timebaseUpBounds.getCentre());
    EXPECT_FLOAT_EQ(scope->timebaseMs, 20.0f);
    releaseAt(scope->gainDownBounds.getCentre());
    EXPECT_FLOAT_EQ(scope->displayGain, 0.5f);
    releaseAt(scope->stereoButtonBounds.getCentre());
    EXPECT_FALSE(scope->stereoView);
    // The right and bottom edges belong to the neighbour, not the control.
    releaseAt({scope->stereoButtonBounds.getRight(), scope->stereoButtonBounds.getCentreY()});
    EXPECT_FALSE(scope->stereoView);
}

TEST_F(OscilloscopeComponentTest, FreezeHoldsCaptureAndReadouts)
{
    auto wave = sine(440.0f, 0.5f);
    fillRing(wave, wave, 0);
    tick();
    paintOnce();
    releaseAt(scope->freezeButtonBounds.getCentre());
    ASSERT_TRUE(scope->frozen);
    EXPECT_EQ(scope->getFreezeText(), "FROZEN");

    // A copy, not a reference, so that a capture made in spite of the freeze would show as a
    // difference.
    const auto held = scope->captureLeft;
    // Quieter on the left, silent on the right and at another write position, so a tick that got
    // through would change the samples, the peak and the correlation.
    fillRing(
        sine(440.0f, 0.05f), [](int) { return 0.0f; }, 2000);
    tick(3);
    EXPECT_EQ(scope->captureLeft, held);
    EXPECT_EQ(scope->getPeakText(), "-6.0 dBFS");
    EXPECT_EQ(scope->getCorrelationText(), "1.00 (MONO)");

    releaseAt(scope->freezeButtonBounds.getCentre());
    EXPECT_EQ(scope->getFreezeText(), "FREEZE");
    tick();
    // 20 log10(0.05) is -26.0. One tick is enough to get there, so the peak does not sink slowly
    // from the -6.0 it held.
    EXPECT_EQ(scope->getPeakText(), "-26.0 dBFS");
}

TEST_F(OscilloscopeComponentTest, StereoToggleNamesItsModeInEachView)
{
    // Only view 2 has its own pair of names; the other views share STEREO and MONO.
    const std::tuple<int, bool, const char*> cases[] = {
        {0, true, "STEREO"}, {0, false, "MONO"},      {1, true, "STEREO"},
        {3, false, "MONO"},  {2, true, "VECTOR M/S"}, {2, false, "DIRECT X-Y"},
    };
    for (const auto& [view, stereo, text] : cases)
    {
        scope->viewMode = view;
        scope->stereoView = stereo;
        EXPECT_EQ(scope->getStereoToggleText(), text) << view;
    }
}

TEST_F(OscilloscopeComponentTest, EveryViewPaintsItsScreenWithoutAssertions)
{
    auto wave = sine(220.0f, 0.4f);
    fillRing(wave, sine(330.0f, 0.3f), 0);
    for (int view = 0; view < 4; ++view)
    {
        scope->viewMode = view;
        tick();
        paintOnce();
        EXPECT_EQ(scope->plotBounds, juce::Rectangle<float>(12.0f, 40.0f, 1442.0f, 372.0f));
    }
    // Ten pixels are less than the plot's left margin of 12, so no plot area remains, and painting
    // has to cope with an empty one.
    scope->setSize(10, 10);
    paintOnce();
    EXPECT_TRUE(scope->plotBounds.isEmpty());
}

} // namespace
