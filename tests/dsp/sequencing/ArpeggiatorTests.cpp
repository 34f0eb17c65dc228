#include "dsp/sequencing/Arpeggiator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

// The arpeggiator clocked sample by sample as the block loop clocks it; every event is kept
// with the sample it fell on, so onsets, gate lengths and orders can be read off.
namespace
{
using Arp = VynDSP::Arpeggiator;

struct Event
{
    long sample;
    int type;
    int note;
    float velocity;
};

struct Clocked
{
    std::unique_ptr<Arp> arp = std::make_unique<Arp>();
    VynDSP::ArpParams params;
    double bpm = 120.0;
    long now = 0;
    std::vector<Event> events;
    Arp::EventList scratch;

    explicit Clocked(double rate = 48000.0)
    {
        arp->setSampleRate(rate);
        params.on = true;
        params.octave = 1;
        params.rateSync = 3; // "1/16"
    }

    void run(long samples)
    {
        for (long i = 0; i < samples; ++i, ++now)
        {
            scratch.clear();
            arp->processSample(params, bpm, scratch);
            for (const auto& e : scratch)
                events.push_back({now, e.type, e.note, e.velocity});
        }
    }

    std::vector<Event> ons() const
    {
        std::vector<Event> out;
        for (const auto& e : events)
            if (e.type == 0)
                out.push_back(e);
        return out;
    }

    std::vector<int> onNotes() const
    {
        std::vector<int> out;
        for (const auto& e : ons())
            out.push_back(e.note);
        return out;
    }

    // Distances between successive onset samples (chord notes of one step count once).
    std::vector<long> stepLengths() const
    {
        std::vector<long> starts;
        for (const auto& e : ons())
            if (starts.empty() || starts.back() != e.sample)
                starts.push_back(e.sample);
        std::vector<long> out;
        for (size_t i = 1; i < starts.size(); ++i)
            out.push_back(starts[i] - starts[i - 1]);
        return out;
    }
};
} // namespace

TEST(Arpeggiator, ModesPlayTheHeldKeysInTheirOrder)
{
    struct Case
    {
        const char* name;
        int mode, octaves;
        std::vector<int> keys; // pressed in this order
        std::vector<int> played;
    };
    const Case cases[] = {
        {"up", Arp::UP, 2, {67, 60, 64}, {60, 64, 67, 72, 76, 79, 60, 64}},
        {"down", Arp::DOWN, 2, {67, 60, 64}, {79, 76, 72, 67, 64, 60, 79, 76}},
        {"up/down", Arp::UP_DOWN, 2, {67, 60, 64}, {60, 64, 67, 72, 76, 79, 76, 72, 67, 64, 60, 64}},
        {"order", Arp::ORDER, 2, {67, 60, 64}, {67, 60, 64, 79, 72, 76, 67}},
        {"up/down, two keys", Arp::UP_DOWN, 1, {64, 60}, {60, 64, 60, 64, 60}},
        {"up/down, one key", Arp::UP_DOWN, 1, {64}, {64, 64, 64}},
        {"octaves above 127 are skipped", Arp::UP, 4, {120}, {120, 120, 120}},
        {"one key over four octaves", Arp::DOWN, 4, {40}, {76, 64, 52, 40, 76}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Clocked t;
        t.params.mode = c.mode;
        t.params.octave = c.octaves;
        t.run(1); // the pattern is ordered by the settings the arpeggiator last saw
        for (int k : c.keys)
            t.arp->handleNoteOn(k, 0.8f);
        t.run(6000L * static_cast<long>(c.played.size()) - 1);
        EXPECT_EQ(t.onNotes(), c.played);
    }

    // A chord plays the whole pattern at once, in arrival order.
    Clocked chord;
    chord.params.mode = Arp::CHORD;
    chord.params.octave = 2;
    chord.run(1);
    for (int k : {67, 60, 64})
        chord.arp->handleNoteOn(k, 0.8f);
    chord.run(12000);
    const auto ons = chord.ons();
    ASSERT_EQ(ons.size(), 12u);
    EXPECT_EQ(chord.onNotes(), (std::vector<int> {67, 60, 64, 79, 72, 76, 67, 60, 64, 79, 72, 76}));
    EXPECT_EQ(ons[5].sample, ons[0].sample);
    EXPECT_EQ(ons[6].sample - ons[0].sample, 6000);
}

TEST(Arpeggiator, RandomModeRepeatsExactlyFromAFreshStart)
{
    auto play = []()
    {
        Clocked t;
        t.params.mode = Arp::RANDOM;
        t.params.octave = 2;
        t.run(1);
        for (int k : {67, 60, 64})
            t.arp->handleNoteOn(k, 0.8f);
        t.run(6000L * 64);
        return t.onNotes();
    };
    const auto first = play();
    ASSERT_EQ(first.size(), 64u);
    EXPECT_EQ(play(), first);
    // It draws from the whole pattern, not in order.
    EXPECT_EQ(std::set<int>(first.begin(), first.end()), (std::set<int> {60, 64, 67, 72, 76, 79}));
    EXPECT_FALSE(std::is_sorted(first.begin(), first.begin() + 6));
}

TEST(Arpeggiator, StepLengthFollowsTheTempoOrTheFreeRate)
{
    struct Case
    {
        const char* name;
        double rate, bpm;
        bool sync;
        int rateSync;
        float rateFree;
        long expected;
    };
    const Case cases[] = {
        {"1/4 at 120", 48000.0, 120.0, true, 0, 8.0f, 24000},
        {"1/8 at 120", 48000.0, 120.0, true, 1, 8.0f, 12000},
        {"1/8T at 120", 48000.0, 120.0, true, 2, 8.0f, 8000},
        {"1/16 at 120", 48000.0, 120.0, true, 3, 8.0f, 6000},
        {"1/16T at 120", 48000.0, 120.0, true, 4, 8.0f, 4000},
        {"1/32 at 120", 48000.0, 120.0, true, 5, 8.0f, 3000},
        {"1/16 at 120, 44.1 kHz", 44100.0, 120.0, true, 3, 8.0f, 5512},
        {"below 20 BPM runs at 20", 48000.0, 10.0, true, 0, 8.0f, 144000},
        {"above 300 BPM runs at 300", 48000.0, 600.0, true, 0, 8.0f, 9600},
        {"free 25 Hz", 44100.0, 120.0, false, 0, 25.0f, 1764},
        {"free 4 Hz", 48000.0, 120.0, false, 0, 4.0f, 12000},
        {"free rate clamped to 1 Hz", 48000.0, 120.0, false, 0, 0.25f, 48000},
        {"a 10-sample step is 16", 250.0, 120.0, false, 0, 25.0f, 16},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Clocked t(c.rate);
        t.bpm = c.bpm;
        t.params.sync = c.sync;
        t.params.rateSync = c.rateSync;
        t.params.rateFree = c.rateFree;
        t.arp->handleNoteOn(60, 0.8f);
        t.run(c.expected * 4 + 1);
        EXPECT_EQ(t.ons().front().sample, 0); // the first step sounds at once
        EXPECT_EQ(t.stepLengths(), std::vector<long>(4, c.expected));
    }
}

TEST(Arpeggiator, SwingLengthensEvenStepsAndShortensOddOnes)
{
    Clocked t;
    t.params.swing = 0.75f;
    t.arp->handleNoteOn(60, 0.8f);
    t.run(24001);
    EXPECT_EQ(t.stepLengths(), (std::vector<long> {9000, 3000, 9000, 3000}));

    // The swing phase follows the step counter, which keeps counting across a reset: five
    // steps have sounded, so the next one is short.
    t.arp->allNotesOff();
    t.events.clear();
    t.arp->handleNoteOn(60, 0.8f);
    t.run(12001);
    EXPECT_EQ(t.stepLengths(), (std::vector<long> {3000, 9000}));
}

TEST(Arpeggiator, GateSetsHowLongEachNoteSounds)
{
    struct Case
    {
        double rate;
        float rateFree, gate;
        long expected;
    };
    const Case cases[] = {
        {48000.0, 8.0f, 0.75f, 4500}, // 1/16 at 120 BPM: 6000-sample steps
        {48000.0, 8.0f, 0.5f, 3000},  {48000.0, 8.0f, 0.1f, 600},
        {48000.0, 8.0f, 0.98f, 5700}, // at most 0.95 of the step, so notes never overlap
        {250.0, 25.0f, 0.05f, 8},     // the shortest gate
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "gate " << c.gate << " at " << c.rate);
        Clocked t(c.rate);
        t.params.sync = c.rate > 1000.0;
        t.params.rateFree = c.rateFree;
        t.params.gate = c.gate;
        t.arp->handleNoteOn(60, 0.8f);
        t.run(20000);
        ASSERT_GE(t.events.size(), 4u);
        for (size_t i = 0; i + 1 < 4; i += 2)
        {
            EXPECT_EQ(t.events[i].type, 0);
            EXPECT_EQ(t.events[i + 1].type, 1);
            EXPECT_EQ(t.events[i + 1].sample - t.events[i].sample, c.expected);
        }
    }
}

TEST(Arpeggiator, RatchetsRepeatStepsWithFallingVelocity)
{
    struct Case
    {
        float knob;
        std::vector<int> subSteps; // per step, step counts 0..7
    };
    const Case cases[] = {
        {0.0f, {1, 1, 1, 1, 1, 1, 1, 1}}, {1.0f, {1, 1, 1, 2, 1, 1, 1, 2}}, {4.0f, {1, 2, 1, 2, 1, 2, 1, 2}},
        {6.0f, {1, 2, 1, 3, 1, 2, 1, 3}}, {8.0f, {1, 2, 1, 4, 1, 2, 1, 4}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "ratchet " << c.knob);
        Clocked t;
        t.params.ratchet = c.knob;
        t.arp->handleNoteOn(60, 0.5f);
        t.run(6000L * 8);
        std::vector<int> perStep(8, 0);
        for (const auto& e : t.ons())
            ++perStep[static_cast<size_t>(e.sample / 6000)];
        EXPECT_EQ(perStep, c.subSteps);
    }

    // A step cut in four: even sub-steps, each a fresh note after the last one's release.
    Clocked t;
    t.params.ratchet = 8.0f;
    t.arp->handleNoteOn(60, 0.5f);
    t.run(6000L * 4);
    std::vector<Event> fourth;
    for (const auto& e : t.events)
        if (e.sample >= 18000)
            fourth.push_back(e);
    ASSERT_EQ(fourth.size(), 8u);
    const float velocities[4] = {0.5f, 0.44f, 0.38f, 0.32f};
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(fourth[2 * k].type, 0);
        EXPECT_EQ(fourth[2 * k].sample, 18000 + 1500 * k);
        EXPECT_NEAR(fourth[2 * k].velocity, velocities[k], 1e-6f);
        EXPECT_EQ(fourth[2 * k + 1].type, 1);
        EXPECT_EQ(fourth[2 * k + 1].sample - fourth[2 * k].sample, 1125); // gate 0.75 of 1500
    }
}

TEST(Arpeggiator, LatchKeepsASetPlayingUntilANewOneStarts)
{
    Clocked t;
    t.params.latch = true;
    t.run(1);
    t.arp->handleNoteOn(60, 0.8f);
    t.arp->handleNoteOn(64, 0.8f);
    t.arp->handleNoteOff(60);
    t.arp->handleNoteOff(64);
    t.run(6000L * 4);
    EXPECT_EQ(t.onNotes(), (std::vector<int> {60, 64, 60, 64}));

    // The first key after the release starts a new set; keys pressed while it is down join it.
    t.events.clear();
    t.arp->handleNoteOn(67, 0.8f);
    t.run(6000L * 2);
    EXPECT_EQ(t.onNotes(), (std::vector<int> {67, 67}));
    t.events.clear();
    t.arp->handleNoteOn(69, 0.8f);
    t.run(6000L * 4);
    const auto notes = t.onNotes();
    ASSERT_EQ(notes.size(), 4u);
    EXPECT_EQ(std::set<int>(notes.begin(), notes.end()), (std::set<int> {67, 69}));
    EXPECT_TRUE(notes[0] != notes[1] && notes[1] != notes[2] && notes[2] != notes[3]);

    // Latch switched off with no key down: the sounding note stops at once, the pattern empties.
    t.arp->handleNoteOff(67);
    t.arp->handleNoteOff(69);
    t.run(10); // a step has just started: its gate is open
    ASSERT_TRUE(t.arp->gateOpen);
    t.events.clear();
    t.params.latch = false;
    t.run(1);
    ASSERT_EQ(t.events.size(), 1u);
    EXPECT_EQ(t.events[0].type, 1);
    EXPECT_TRUE(t.arp->pattern.empty());
    t.run(24000);
    EXPECT_EQ(t.events.size(), 1u);

    // Latch switched on with keys down takes them as the set (key hold does the same).
    Clocked h;
    h.arp->handleNoteOn(62, 0.8f);
    h.arp->latchHeldNotes();
    h.arp->handleNoteOff(62);
    EXPECT_EQ(h.arp->latchedNotes.size(), 1);
    EXPECT_TRUE(h.arp->heldNotes.empty());
}

TEST(Arpeggiator, StoppingReleasesEveryNoteItStarted)
{
    // Switched off while a note sounds: the note-off comes on the next clocked sample.
    Clocked t;
    t.params.mode = Arp::CHORD;
    t.arp->handleNoteOn(60, 0.8f);
    t.arp->handleNoteOn(64, 0.8f);
    t.run(100);
    ASSERT_TRUE(t.arp->gateOpen);
    t.events.clear();
    t.params.on = false;
    t.run(1);
    ASSERT_EQ(t.events.size(), 2u);
    EXPECT_EQ(t.events[0].type, 1);
    EXPECT_EQ(t.events[1].type, 1);
    EXPECT_FALSE(t.arp->gateOpen);

    // Releasing every key (latch off) stops the note and rewinds the pattern; a key pressed
    // later waits for the running step to run out.
    Clocked r;
    r.params.mode = Arp::UP;
    for (int k : {60, 64, 67})
        r.arp->handleNoteOn(k, 0.8f);
    r.run(6100);
    r.arp->handleNoteOff(60);
    r.arp->handleNoteOff(64);
    r.arp->handleNoteOff(67);
    r.events.clear();
    r.run(1);
    ASSERT_EQ(r.events.size(), 1u);
    EXPECT_EQ(r.events[0].type, 1);
    EXPECT_EQ(r.arp->stepIndex, 0);
    r.arp->handleNoteOn(67, 0.8f);
    r.arp->handleNoteOn(60, 0.8f);
    r.events.clear();
    r.run(6000);
    ASSERT_EQ(r.ons().size(), 1u);
    EXPECT_EQ(r.ons()[0].note, 60);
    EXPECT_EQ(r.ons()[0].sample, 12001); // the clock stood still for the one empty sample

    // A reset forgets everything and says nothing.
    r.events.clear();
    r.arp->allNotesOff();
    r.run(24000);
    EXPECT_TRUE(r.events.empty());
}

TEST(Arpeggiator, EveryKeyOverFourOctavesFitsItsFixedLists)
{
    Clocked t;
    t.params.mode = Arp::CHORD;
    t.params.octave = 4;
    t.params.gate = 0.5f;
    t.run(1);
    for (int k = 0; k < 128; ++k)
        t.arp->handleNoteOn(k, 0.8f);
    t.arp->handleNoteOn(128, 0.8f); // not a MIDI note: ignored
    t.arp->handleNoteOn(-1, 0.8f);
    EXPECT_EQ(t.arp->heldNotes.size(), 128);
    EXPECT_EQ(t.arp->pattern.size(), 128 + 116 + 104 + 92);

    t.run(6000);
    EXPECT_EQ(t.ons().size(), 440u);
    EXPECT_EQ(t.events.size(), 880u); // each note-on followed by its note-off
    for (int k = 0; k < 128; ++k)
        t.arp->handleNoteOff(k);
    t.run(10);
    EXPECT_FALSE(t.arp->gateOpen);
}
