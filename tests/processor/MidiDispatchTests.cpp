/*
 * Sends MIDI messages one at a time into the processor's handler and then reads what they left
 * behind: held keys, controller values, engine voices, the arpeggiator's notes and the step
 * shaper's clock. The fixture owns one prepared processor and the context passed with each
 * message, and the internal state is read through ProcessorProbe. Most tests render no audio, so a
 * released voice stays in its release stage, where a check can still find it. Table tests run
 * their rows on the same processor and call SetUp() again between them, so each row depends on
 * that call clearing what the row before left. Notes from the on-screen keyboard go through a
 * queue first; those tests read the queue, replay it through the handler, or let a rendered block
 * do both.
 */
#include "processor/PluginProcessor.h"

#include "ProcessorProbe.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Brass = VynDSP::BrassEngine;
using Strings = VynDSP::StringsEngine;

// Keys the brass section is left holding: voices sounding and not yet released.
std::set<int> soundingKeys(const Brass& engine)
{
    // Two voices on one key give one entry, so the result can be compared with the keys a player
    // expects and says nothing about how many voices play them.
    std::set<int> keys;
    for (int v = 0; v < Brass::numVoices; ++v)
        if (engine.voice(v).noteHeld && engine.voice(v).active())
            keys.insert(engine.voice(v).key);
    return keys;
}

// Keys the string section is left holding, and every key its sounding voices play.
std::set<int> soundingKeys(const Strings& engine)
{
    std::set<int> keys;
    for (int v = 0; v < Strings::numVoices; ++v)
        if (engine.voice(v).noteHeld && engine.voice(v).active())
            keys.insert(engine.voice(v).key);
    return keys;
}

// Unlike soundingKeys(), this also counts voices whose key has been let go. The difference tells a
// note that was started and released from one that never reached the engine.
std::set<int> stringVoiceKeys(const Strings& engine)
{
    std::set<int> keys;
    for (int v = 0; v < Strings::numVoices; ++v)
        if (engine.voice(v).active())
            keys.insert(engine.voice(v).key);
    return keys;
}

// The sounding string voice of a key (the first, when several play it).
std::optional<Strings::VoiceInfo> stringVoiceOf(const Strings& engine, int key)
{
    // The result is a copy taken at the time of the call: after another message the caller has to
    // ask again to see the change.
    for (int v = 0; v < Strings::numVoices; ++v)
        if (engine.voice(v).active() && engine.voice(v).key == key)
            return engine.voice(v);
    return std::nullopt;
}

// Starts a string note the dispatch never sent; returns the voice it took.
int sustainStringVoice(Strings& engine, int key, int channel)
{
    // Asked before noteOn(), which changes which voice would be chosen next. The index returned is
    // right as long as noteOn() makes its choice the same way.
    const int voice = engine.chooseVoice();
    engine.noteOn(key, 1.0f, VynDSP::StringsParams {}, channel);
    return voice;
}

// Starts a brass note the dispatch never sent, so that what reaches the section for that key or
// channel shows on its voice; returns the voice it took.
int sustainBrassVoice(Brass& engine, int key, int channel)
{
    // Same order as for the strings, but the brass choice also depends on the key, so both calls
    // must be given the same one.
    const int voice = engine.findBestVoiceToSteal(key);
    engine.noteOn(key, 1.0f, VynDSP::BrassParams {}, channel);
    return voice;
}

// Stricter than an empty soundingKeys(), which passes over voices that are still fading out.
bool brassSilent(const Brass& engine)
{
    return !engine.anyVoiceActive();
}

// The three bytes of one queued message, in the order of the queue's columns. A note-off carries
// velocity 0.
struct UiEntry
{
    int status, note, velocity;
};

// Reads (and consumes) what the on-screen keyboard queued, as the block loop would.
std::vector<UiEntry> drainUiQueue(VynAudioProcessor& p)
{
    std::vector<UiEntry> out;
    // The scoped read marks the entries as consumed when it goes out of scope, which is after both
    // parts have been copied. Reading the number ready first makes it take everything queued so
    // far.
    const auto scope = ProcessorProbe::uiNoteFifo(p).read(ProcessorProbe::uiNoteFifo(p).getNumReady());
    auto take = [&](int start, int size)
    {
        for (int i = start; i < start + size; ++i)
            out.push_back({ProcessorProbe::uiNoteBuffer(p)[i][0], ProcessorProbe::uiNoteBuffer(p)[i][1],
                           ProcessorProbe::uiNoteBuffer(p)[i][2]});
    };
    // The first part runs up to the end of the ring and the second holds what wrapped round to its
    // start, so this order returns the messages as they were queued. If the ring is not wrapped,
    // the second size is 0 and its loop does nothing.
    take(scope.startIndex1, scope.blockSize1);
    take(scope.startIndex2, scope.blockSize2);
    return out;
}

// Each test gets a new fixture, and with it a new processor and context; rows inside one test
// share them.
class MidiDispatch : public ::testing::Test
{
protected:
    // Also called by hand between table rows, so it has to work on a processor that has already
    // played. It leaves ctx as it is: a row that changed hold or mpe must set them back itself.
    void SetUp() override
    {
        // The neutral patch of a default record, not the factory "Default" voicing.
        p.applyPresetDataToParameters(VynDSP::PresetData());
        // Later rows count on the voices being empty again after this. In the routing test the
        // second row leaves brass voices with keys 60 and 62, and the third expects no brass voice
        // to have a key.
        p.prepareToPlay(48000.0, 512);
    }

    // Runs the handler at once on the calling thread, so the effects can be checked on the next
    // line. A change to ctx counts from the next message sent.
    void send(const juce::MidiMessage& m) { p.handleMidiMessage(m, ctx); }
    // The velocity type matters: with juce::uint8 JUCE takes the raw MIDI value from 0 to 127,
    // while its float overload expects 0 to 1.
    void noteOn(int note, int channel = 1, juce::uint8 velocity = 100)
    {
        send(juce::MidiMessage::noteOn(channel, note, velocity));
    }
    void noteOff(int note, int channel = 1) { send(juce::MidiMessage::noteOff(channel, note)); }
    void cc(int number, int value, int channel = 1)
    {
        send(juce::MidiMessage::controllerEvent(channel, number, value));
    }

    VynAudioProcessor p;
    // Stands in for the settings a block would pass to the handler. Tests switch hold and mpe here
    // directly instead of going through parameters.
    VynAudioProcessor::MidiContext ctx;
};
} // namespace

//==============================================================================
// Key hold and the sustain pedal. Steps: "+60" press, "-60" release, "~60" note-on with
// velocity 0, "P+"/"P-" pedal down/up, "H+" key hold switched on while no key is down.
TEST_F(MidiDispatch, KeyHoldAndSustainPedalLeaveTheExpectedKeysSounding)
{
    // One key sequence and the two results it must leave, since what sounds and what is shown as
    // held can differ.
    struct Case
    {
        const char* name;
        bool hold;
        std::vector<std::string> steps;
        std::set<int> sounding;
        // Keys for which isNoteHeld() must answer true. A key that sounds through the pedal alone
        // is not among them: "P+", "+60", "-60" leaves 60 sounding and nothing shown. A key kept
        // by hold is shown.
        std::set<int> shownHeld;
    };
    // Under hold, the question at each press is whether some key is still down. After "-60",
    // "-64", "-67" none is, so "+62" drops the old chord and leaves {62}. With 64 still down,
    // "+67" joins it, and {60, 64, 67} remains after all are released.
    const Case cases[] = {
        {"plain release", false, {"+60", "+64", "-60"}, {64}, {64}},
        {"velocity-0 note-on releases", false, {"+60", "~60"}, {}, {}},
        {"hold keeps a released chord", true, {"+60", "+64", "+67", "-60", "-64", "-67"}, {60, 64, 67}, {60, 64, 67}},
        {"hold: a new chord replaces the held one",
         true,
         {"+60", "+64", "+67", "-60", "-64", "-67", "+62", "-62"},
         {62},
         {62}},
        {"hold: a key still down keeps the chord growing",
         true,
         {"+60", "+64", "-60", "+67", "-64", "-67"},
         {60, 64, 67},
         {60, 64, 67}},
        {"pedal sustains a release", false, {"P+", "+60", "-60"}, {60}, {}},
        {"pedal up releases", false, {"P+", "+60", "-60", "P-"}, {}, {}},
        {"a key down again survives pedal up", false, {"P+", "+60", "-60", "+60", "P-"}, {60}, {60}},
        {"... and stops at its release", false, {"P+", "+60", "-60", "+60", "P-", "-60"}, {}, {}},
        {"pedal up releases only the sustained keys", false, {"P+", "+60", "+64", "-60", "P-"}, {64}, {64}},
        {"hold: the pedal changes nothing", true, {"P+", "+60", "-60", "P-"}, {60}, {60}},
        {"pedal up under hold releases a key sustained before hold", false, {"P+", "+60", "-60", "H+", "P-"}, {}, {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetUp();
        // The row before may end with the pedal down or with keys kept by hold. The pedal is
        // lifted by its own message, then 123 clears the keys and voices, before the context is
        // replaced for the new row.
        cc(64, 0);
        cc(123, 0);
        ctx = {};
        ctx.hold = c.hold;
        for (const auto& step : c.steps)
        {
            if (step == "P+")
                cc(64, 127);
            else if (step == "P-")
                cc(64, 0);
            else if (step == "H+")
                ctx.hold = true;
            else
            {
                // The first character is the action and the rest the key, so "-60" gives 60 and
                // not minus 60. A step that is not a number after its first character makes
                // std::stoi throw and fails the test.
                const int note = std::stoi(step.substr(1));
                if (step[0] == '+')
                    noteOn(note);
                else if (step[0] == '~')
                    send(juce::MidiMessage::noteOn(1, note, (juce::uint8)0));
                else
                    noteOff(note);
            }
        }

        // One expected set serves both engines, because in these rows the keys play the brass and
        // the strings alike.
        EXPECT_EQ(soundingKeys(ProcessorProbe::brassEngine(p)), c.sounding);
        EXPECT_EQ(soundingKeys(ProcessorProbe::stringsEngine(p)), c.sounding);
        std::set<int> shown;
        // Goes one step past the 128 MIDI keys on both sides: -1 and 128 must answer false, as a
        // true would put them into the set and fail the comparison.
        for (int k = -1; k <= 128; ++k)
            if (p.isNoteHeld(k))
                shown.insert(k);
        EXPECT_EQ(shown, c.shownHeld);
    }
}

TEST_F(MidiDispatch, HeldKeyCountFollowsThePhysicalKeysAndNeverGoesNegative)
{
    noteOn(60);
    noteOn(60); // a repeated press is still one key
    noteOn(62);
    EXPECT_EQ(ProcessorProbe::heldKeyCount(p), 2);
    // Four releases follow a count of 2. A plain counter would end at -2, so a release may lower
    // the count just when its key is down.
    noteOff(60);
    noteOff(60);
    noteOff(62);
    noteOff(70); // never pressed
    EXPECT_EQ(ProcessorProbe::heldKeyCount(p), 0);

    // A press clears the key's pending pedal release.
    cc(64, 127);
    // With the pedal down the release is noted in sustainedKeys instead of being acted on. If the
    // new press did not clear that note, lifting the pedal would stop a key the player is holding.
    noteOn(60);
    noteOff(60);
    EXPECT_TRUE(ProcessorProbe::sustainedKeys(p)[60]);
    EXPECT_TRUE(ProcessorProbe::arpeggiator(p).heldNotes.empty()); // the arpeggiator hears the key go up, pedal or not
    noteOn(60);
    EXPECT_FALSE(ProcessorProbe::sustainedKeys(p)[60]);
    noteOff(60);
    cc(64, 0);
    // The dispatcher does not know key 70 as pressed, so it would have no count to change. A voice
    // started straight in the engine shows whether the release was still passed on.
    const int stray = sustainBrassVoice(ProcessorProbe::brassEngine(p), 70, 1);
    noteOff(70);

    // The stray release still reaches the engines.
    EXPECT_FALSE(ProcessorProbe::brassEngine(p).voice(stray).noteHeld);
    EXPECT_EQ(ProcessorProbe::brassEngine(p).voice(stray).stage, VynDSP::adsrShape::releaseStage);
}

TEST_F(MidiDispatch, NoteOnCarriesVelocityAndRestartsTheDelayedVibrato)
{
    // Any value other than 0 will do: it lets the check below tell a restart from a clock that
    // never moved.
    ProcessorProbe::delayedVibratoTime(p) = 3.0;
    // The two ends of the velocities that start a note: 127 becomes 1.0 and 1 becomes 1/127, about
    // 0.008.
    noteOn(60, 1, 127);
    noteOn(61, 1, 1);
    ASSERT_EQ(soundingKeys(ProcessorProbe::brassEngine(p)), (std::set<int> {60, 61}));
    EXPECT_FLOAT_EQ(ProcessorProbe::brassEngine(p).voice(0).velocity, 1.0f);
    EXPECT_FLOAT_EQ(ProcessorProbe::brassEngine(p).voice(1).velocity, 1.0f / 127.0f);
    EXPECT_EQ(ProcessorProbe::delayedVibratoTime(p), 0.0);
    // A fatal check, because the next lines dereference the optional voice of each key, which is
    // empty if that key does not sound.
    ASSERT_EQ(soundingKeys(ProcessorProbe::stringsEngine(p)), (std::set<int> {60, 61}));
    EXPECT_FLOAT_EQ(stringVoiceOf(ProcessorProbe::stringsEngine(p), 60)->velocity, 1.0f);
    EXPECT_FLOAT_EQ(stringVoiceOf(ProcessorProbe::stringsEngine(p), 61)->velocity, 1.0f / 127.0f);
    // Fatal as well: the lines after it index the first two held notes, which stand in the order
    // the keys were pressed.
    ASSERT_EQ(ProcessorProbe::arpeggiator(p).heldNotes.size(), 2);
    EXPECT_FLOAT_EQ(ProcessorProbe::arpeggiator(p).heldNotes[0].velocity, 1.0f);
    EXPECT_FLOAT_EQ(ProcessorProbe::arpeggiator(p).heldNotes[1].velocity, 1.0f / 127.0f);
}

//==============================================================================
TEST_F(MidiDispatch, EnginesRoutedToARunningArpeggiatorGetNoNotesFromTheKeys)
{
    // The switches of one row and, for each engine, whether the keys themselves must start its
    // notes.
    struct Case
    {
        bool arpOn, routeBrass, routeStrings;
        // Both columns follow one rule: an engine is played directly if the arpeggiator is off or
        // the engine is not routed to it. In the first row the arpeggiator is on with the brass
        // routed, so the keys reach the strings and not the brass.
        bool brassDirect, stringsDirect;
    };
    const Case cases[] = {
        {true, true, false, false, true},
        {true, false, true, true, false},
        {true, true, true, false, false},
        {false, true, true, true, true}, // routes mean nothing while the arpeggiator is off
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "arp " << c.arpOn << " brass " << c.routeBrass << " strings "
                                        << c.routeStrings);
        SetUp();
        ProcessorProbe::arpParams(p).on = c.arpOn;
        ProcessorProbe::arpParams(p).routeSynthe = false;
        ProcessorProbe::arpParams(p).routeBrass = c.routeBrass;
        ProcessorProbe::arpParams(p).routeStrings = c.routeStrings;

        noteOn(60);
        EXPECT_EQ(ProcessorProbe::arpeggiator(p).heldNotes.size(),
                  1); // the arpeggiator hears every key, whatever the routing
        noteOff(60);
        // Key 62 takes the other way out: its release waits until the pedal goes up. That late
        // release must reach the same engines as the press, or a directly played 62 would stay
        // held and fail the soundingKeys() checks below.
        cc(64, 127);
        noteOn(62);
        EXPECT_EQ(ProcessorProbe::arpeggiator(p).heldNotes.size(), 1);
        noteOff(62);
        EXPECT_TRUE(ProcessorProbe::arpeggiator(p).heldNotes.empty());
        cc(64, 0); // the pedal's release goes the same way

        // A voice keeps its key after release, so a key of 0 or more marks one that was used. A
        // list rather than a set also catches doubled notes: a second voice for 60 would give {60,
        // 60, 62}.
        std::vector<int> brassKeys;
        for (int v = 0; v < Brass::numVoices; ++v)
            if (ProcessorProbe::brassEngine(p).voice(v).key >= 0)
                brassKeys.push_back(ProcessorProbe::brassEngine(p).voice(v).key);
        EXPECT_EQ(brassKeys, (c.brassDirect ? std::vector<int> {60, 62} : std::vector<int> {}));
        EXPECT_TRUE(soundingKeys(ProcessorProbe::brassEngine(p)).empty()); // the releases came the same way
        // The string voices started by the keys, all released again.
        const std::set<int> started = c.stringsDirect ? std::set<int> {60, 62} : std::set<int> {};
        // Nothing was rendered since the releases, so both voices are still active here although
        // no key holds them. The next check makes sure they really were released.
        EXPECT_EQ(stringVoiceKeys(ProcessorProbe::stringsEngine(p)), started);
        EXPECT_TRUE(soundingKeys(ProcessorProbe::stringsEngine(p)).empty());
    }
}

TEST_F(MidiDispatch, ANewHeldChordReleasesTheOldOneInEveryEngine)
{
    // The latched set is stopped everywhere, even in an engine the arpeggiator drives.
    ProcessorProbe::arpParams(p).on = true;
    ProcessorProbe::arpParams(p).routeBrass = true;
    ctx.hold = true;
    const int latched =
        sustainBrassVoice(ProcessorProbe::brassEngine(p), 60, 9); // as if the arpeggiator played it; any channel
    noteOn(60);
    noteOff(60);
    // No key is down at this press, so it replaces the latched chord and has to stop 60. Since the
    // brass is routed to the running arpeggiator, neither press starts a brass voice, and the
    // voice started by hand is the one that may change.
    noteOn(64);
    EXPECT_FALSE(ProcessorProbe::brassEngine(p).voice(latched).noteHeld);
    for (int v = 0; v < Brass::numVoices; ++v) // released, and nothing new started
        EXPECT_EQ(ProcessorProbe::brassEngine(p).voice(v).stage,
                  v == latched ? VynDSP::adsrShape::releaseStage : VynDSP::adsrShape::idleStage)
            << v;
}

//==============================================================================
TEST_F(MidiDispatch, ResetAllControllersRestoresExpressionWheelAndBendOnly)
{
    cc(7, 64);
    cc(11, 30);
    cc(1, 100);
    send(juce::MidiMessage::pitchWheel(1, 0));
    cc(64, 127);
    // Controllers 101 and 100 select registered parameter 0, the pitch bend range, and controller
    // 6 then sets it, here to 12 semitones on channel 2. Both the range and the selection must
    // outlast the reset.
    cc(101, 0, 2);
    cc(100, 0, 2);
    cc(6, 12, 2);
    // These make sure the three values are away from neutral before the reset; otherwise the
    // checks after it could pass without anything being restored.
    ASSERT_FLOAT_EQ(ProcessorProbe::expressionGain(p), 30.0f / 127.0f);
    ASSERT_FLOAT_EQ(ProcessorProbe::modWheel(p), 100.0f / 127.0f);
    ASSERT_FLOAT_EQ(ProcessorProbe::pitchBend(p), -1.0f);

    // Learned or not, 121 keeps its function.
    p.getMidiLearn().assign(121, "TOTAL_VOLUME", 0.0f, 1.0f, false);
    cc(121, 0);

    // Neutral means full gain for expression but 0 for the wheel and the bend. The values checked
    // after these three must stay as they were sent.
    EXPECT_EQ(ProcessorProbe::expressionGain(p), 1.0f);
    EXPECT_EQ(ProcessorProbe::modWheel(p), 0.0f);
    EXPECT_EQ(ProcessorProbe::pitchBend(p), 0.0f);
    EXPECT_FLOAT_EQ(ProcessorProbe::midiVolumeGain(p), 64.0f / 127.0f);
    EXPECT_TRUE(ProcessorProbe::sustainPedalDown(p));
    EXPECT_EQ(ProcessorProbe::channelBendRange(p)[2], 12.0f);
    EXPECT_EQ(ProcessorProbe::rpnMsb(p)[2], 0);
    EXPECT_EQ(ProcessorProbe::rpnLsb(p)[2], 0);
}

TEST_F(MidiDispatch, AllNotesOffAndAllSoundOffStopEverythingEvenWhenLearned)
{
    // Both controllers are held to the same result, so each must clear the keys, the voices and
    // the arpeggiator.
    for (int number : {120, 123})
    {
        SCOPED_TRACE(number);
        SetUp();
        p.getMidiLearn().assign(number, "TOTAL_VOLUME", 0.0f, 1.0f, false);
        // Leaves different things to clear: 60 was let go when 64 replaced it under hold, 64
        // sounds on through the pedal after its key went up, and 67 is still down when the
        // controller arrives.
        ctx.hold = true;
        noteOn(60);
        noteOff(60);
        noteOn(64);
        ctx.hold = false;
        cc(64, 127);
        noteOff(64);
        ASSERT_EQ(soundingKeys(ProcessorProbe::brassEngine(p)), std::set<int> {64});
        noteOn(67);
        // Called directly so that the pattern has notes in it before the controller arrives.
        // Without that, the last check would pass on a pattern that was never filled.
        ProcessorProbe::arpeggiator(p).latchHeldNotes();
        ASSERT_FALSE(ProcessorProbe::arpeggiator(p).pattern.empty());

        cc(number, 0);

        EXPECT_EQ(ProcessorProbe::heldKeyCount(p), 0);
        for (int k = 0; k < VynAudioProcessor::numKeys; ++k)
            EXPECT_FALSE(ProcessorProbe::heldKeys(p)[k] || ProcessorProbe::latchedKeys(p)[k] ||
                         ProcessorProbe::sustainedKeys(p)[k])
                << k;
        // Uses the checks that count fading voices too: after 123 as after 120, no release tail
        // may be left in the brass or the strings.
        EXPECT_TRUE(brassSilent(ProcessorProbe::brassEngine(p)));
        EXPECT_TRUE(stringVoiceKeys(ProcessorProbe::stringsEngine(p)).empty());
        EXPECT_TRUE(ProcessorProbe::arpeggiator(p).heldNotes.empty());
        EXPECT_TRUE(ProcessorProbe::arpeggiator(p).latchedNotes.empty());
        EXPECT_TRUE(ProcessorProbe::arpeggiator(p).pattern.empty());
    }
}

//==============================================================================
TEST_F(MidiDispatch, DataEntrySetsTheBendRangeOfItsChannelWithinOneTo96)
{
    // A parameter selection, the data value sent after it and the bend range channel 3 must end up
    // with.
    struct Case
    {
        int msb, lsb, data;
        float expected;
    };
    // With 0/0 selected, the data is limited to 1 to 96: 0 gives 1 and 127 gives 96. The other
    // selections must leave the default of 48. 0/1 and 1/0 each match in one byte, so a handler
    // that looked at just one of them would fail; 127/127 is MIDI's way of selecting no parameter.
    const Case cases[] = {
        {0, 0, 12, 12.0f},  {0, 0, 0, 1.0f},   {0, 0, 1, 1.0f},       {0, 0, 96, 96.0f},
        {0, 0, 127, 96.0f}, {0, 1, 12, 48.0f}, {127, 127, 12, 48.0f}, {1, 0, 12, 48.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.msb << "/" << c.lsb << " data " << c.data);
        // Channel 3 may still have the range of the row before. The 0/0 row with data 127 leaves
        // 96, and the next row expects 48, so the default has to come back here.
        SetUp();
        cc(101, c.msb, 3);
        cc(100, c.lsb, 3);
        cc(6, c.data, 3);
        // The table is indexed by MIDI channel number, which starts at 1. Every channel but 3 must
        // keep 48.
        for (int ch = 1; ch <= 16; ++ch)
            EXPECT_EQ(ProcessorProbe::channelBendRange(p)[ch], ch == 3 ? c.expected : 48.0f) << ch;
    }

    // The selection is per channel: RPN 0 chosen on channel 3 does not open channel 4.
    SetUp();
    cc(101, 0, 3);
    cc(100, 0, 3);
    cc(6, 12, 4);
    EXPECT_EQ(ProcessorProbe::channelBendRange(p)[4], 48.0f);
}

TEST_F(MidiDispatch, PitchWheelMapsToMinusOneUpToJustBelowOne)
{
    // The wheel is centred on 8192 and divided by 8192: 16383 gives 8191/8192, about 0.9999, so
    // the top never reaches 1. Dividing by a power of two is exact here, which is why the check
    // can ask for equality.
    const std::pair<int, float> cases[] = {{8192, 0.0f}, {0, -1.0f}, {16383, 8191.0f / 8192.0f}};
    for (const auto& [wheel, bend] : cases)
    {
        send(juce::MidiMessage::pitchWheel(1, wheel));
        EXPECT_EQ(ProcessorProbe::pitchBend(p), bend) << wheel;
    }
}

//==============================================================================
TEST_F(MidiDispatch, MpeRoutesNoteOffsBendAndPressureByChannel)
{
    ctx.mpe = true;
    // Narrows channel 3 to 12 semitones and leaves the other channels at 48, so the bends below
    // show whose range was used.
    cc(101, 0, 3);
    cc(100, 0, 3);
    cc(6, 12, 3);

    noteOn(60, 3);
    noteOn(62, 1);
    noteOff(60, 3);
    noteOff(62, 1); // channel 1 is not a per-note channel
    // The voices for keys 64 and 65 sit on channels 5 and 7. Together with the notes on 3 and 1,
    // each bend and the pressure below have a voice to reach and others they must miss.
    const int b5 = sustainBrassVoice(ProcessorProbe::brassEngine(p), 64, 5);
    const int b6 = sustainBrassVoice(ProcessorProbe::brassEngine(p), 65, 7);
    const int s5 = sustainStringVoice(ProcessorProbe::stringsEngine(p), 64, 5);
    const int s6 = sustainStringVoice(ProcessorProbe::stringsEngine(p), 65, 7);
    send(juce::MidiMessage::pitchWheel(3, 16383));
    send(juce::MidiMessage::pitchWheel(5, 0));
    send(juce::MidiMessage::channelPressureChange(7, 127));

    auto brass = [&](int v) { return ProcessorProbe::brassEngine(p).voice(v); };
    EXPECT_EQ(brass(0).key, 60);
    EXPECT_EQ(brass(0).channel, 3);
    EXPECT_EQ(brass(1).key, 62);
    EXPECT_EQ(brass(1).channel, 1);
    EXPECT_FALSE(brass(0).noteHeld || brass(1).noteHeld);
    auto strings = [&](int v) { return ProcessorProbe::stringsEngine(p).voice(v); };
    EXPECT_EQ(strings(0).key, 60);
    EXPECT_EQ(strings(0).channel, 3);
    EXPECT_EQ(strings(1).key, 62);
    EXPECT_EQ(strings(1).channel, 1);
    EXPECT_FALSE(strings(0).noteHeld || strings(1).noteHeld);

    // Voice 0 has been released but still follows its channel: 12 * 8191 / 8192 is about 11.9985
    // semitones. Channel 5 kept the default range, so its wheel at 0 gives -1 * 48.
    EXPECT_FLOAT_EQ(brass(0).mpeBendSemitones, 12.0f * 8191.0f / 8192.0f); // channel 3's own range
    EXPECT_EQ(brass(1).mpeBendSemitones, 0.0f);
    EXPECT_FLOAT_EQ(brass(b5).mpeBendSemitones, -48.0f);
    EXPECT_EQ(brass(b6).mpeBendSemitones, 0.0f);
    EXPECT_FLOAT_EQ(strings(0).mpeBendSemitones, 12.0f * 8191.0f / 8192.0f);
    EXPECT_EQ(strings(1).mpeBendSemitones, 0.0f);
    EXPECT_FLOAT_EQ(strings(s5).mpeBendSemitones, -48.0f);
    EXPECT_EQ(strings(s6).mpeBendSemitones, 0.0f);
    EXPECT_EQ(ProcessorProbe::pitchBend(p), 0.0f); // the global wheel did not move

    // Checks every voice of both engines, so pressure on channel 7 that spilled over to another
    // channel or an idle voice would show.
    for (int v = 0; v < Strings::numVoices; ++v)
        EXPECT_EQ(strings(v).pressure, v == s6 ? 1.0f : 0.0f) << v;
    for (int v = 0; v < Brass::numVoices; ++v)
        EXPECT_EQ(brass(v).pressure, v == b6 ? 1.0f : 0.0f) << v;

    // Channel 1 bends the whole instrument even with MPE on.
    send(juce::MidiMessage::pitchWheel(1, 0));
    EXPECT_EQ(ProcessorProbe::pitchBend(p), -1.0f);
}

TEST_F(MidiDispatch, WithoutMpeEveryChannelActsOnTheWholeInstrument)
{
    // Same key as the note sent below, but on channel 9. With MPE this would be a separate note;
    // without it, the release on channel 4 has to stop this voice as well.
    const int b7 = sustainBrassVoice(ProcessorProbe::brassEngine(p), 60, 9);
    const int s7 = sustainStringVoice(ProcessorProbe::stringsEngine(p), 60, 9);
    noteOn(60, 4);
    noteOff(60, 4);
    send(juce::MidiMessage::pitchWheel(4, 0));
    // Started after the release, so it is still held when the pressure arrives, while the two
    // voices on key 60 are fading. The pressure on channel 4 must reach it on channel 2.
    const int b2 = sustainBrassVoice(ProcessorProbe::brassEngine(p), 62, 2);
    send(juce::MidiMessage::channelPressureChange(4, 64));

    // The dispatched note took the voice after the one started beside it.
    const int b0 = b7 + 1;
    auto brass = [&](int v) { return ProcessorProbe::brassEngine(p).voice(v); };
    EXPECT_EQ(brass(b0).key, 60);
    EXPECT_EQ(brass(b0).channel, 4); // the note still remembers its channel
    EXPECT_FALSE(brass(b0).noteHeld);
    EXPECT_FALSE(brass(b7).noteHeld); // the release is for the key on every channel
    EXPECT_EQ(ProcessorProbe::pitchBend(p), -1.0f);
    for (int v = 0; v < Brass::numVoices; ++v)
        EXPECT_EQ(brass(v).mpeBendSemitones, 0.0f);

    // Channel pressure reaches only the brass voices that sound (the releasing one too, and one
    // on another channel), and the strings engine whole.
    for (int v = 0; v < Brass::numVoices; ++v)
        EXPECT_EQ(brass(v).pressure, (v == b0 || v == b2 || v == b7) ? 64.0f / 127.0f : 0.0f) << v;
    // The dispatched note took the voice after the one started beside it.
    const int s0 = s7 + 1;
    auto strings = [&](int v) { return ProcessorProbe::stringsEngine(p).voice(v); };
    EXPECT_EQ(strings(s0).channel, 4);
    EXPECT_FALSE(strings(s0).noteHeld || strings(s7).noteHeld);
    for (int v = 0; v < Strings::numVoices; ++v)
    {
        EXPECT_EQ(strings(v).pressure, (v == s0 || v == s7) ? 64.0f / 127.0f : 0.0f) << v;
        EXPECT_EQ(strings(v).mpeBendSemitones, 0.0f) << v;
    }
}

TEST_F(MidiDispatch, PressureFeedsTheDisplayWithItsLargestValue)
{
    // No key is down yet, so no voice takes this pressure and the display must still get it. The
    // smaller value that follows may not replace it: 100/127 stays, not 20/127.
    send(juce::MidiMessage::aftertouchChange(1, 60, 100));
    send(juce::MidiMessage::channelPressureChange(1, 20));
    EXPECT_FLOAT_EQ(p.getEditorLink().pressureLevel(), 100.0f / 127.0f);

    // Poly pressure reaches the string voice of its key only.
    noteOn(62);
    noteOn(64);
    send(juce::MidiMessage::aftertouchChange(1, 62, 127));
    // Both voices must exist before the lines below dereference them; a failure here ends the test
    // instead of reading an empty optional.
    ASSERT_TRUE(stringVoiceOf(ProcessorProbe::stringsEngine(p), 62).has_value() &&
                stringVoiceOf(ProcessorProbe::stringsEngine(p), 64).has_value());
    EXPECT_EQ(stringVoiceOf(ProcessorProbe::stringsEngine(p), 62)->pressure, 1.0f);
    EXPECT_EQ(stringVoiceOf(ProcessorProbe::stringsEngine(p), 64)->pressure, 0.0f);
}

TEST_F(MidiDispatch, PolyPressureReachesTheSoundingBrassVoicesOfItsKey)
{
    // The three presses take voices 0, 1 and 2 in turn, the repeated 60 getting a voice of its
    // own. So 100/127 is expected on voices 0 and 2, and 50/127 on voice 1, which is already
    // releasing.
    noteOn(60);
    noteOn(64);
    noteOff(64);
    noteOn(60); // a second voice on the same key
    send(juce::MidiMessage::aftertouchChange(1, 60, 100));
    send(juce::MidiMessage::aftertouchChange(1, 64, 50));  // releasing, still sounding
    send(juce::MidiMessage::aftertouchChange(1, 67, 127)); // no voice
    auto brass = [&](int v) { return ProcessorProbe::brassEngine(p).voice(v); };
    EXPECT_FLOAT_EQ(brass(0).pressure, 100.0f / 127.0f);
    EXPECT_FLOAT_EQ(brass(1).pressure, 50.0f / 127.0f);
    EXPECT_FLOAT_EQ(brass(2).pressure, 100.0f / 127.0f);
    for (int v = 3; v < Brass::numVoices; ++v)
        EXPECT_EQ(brass(v).pressure, 0.0f) << v;
}

//==============================================================================
TEST_F(MidiDispatch, BuiltInControllersSetTheirValues)
{
    cc(1, 127);
    cc(7, 0);
    cc(11, 127);
    EXPECT_EQ(ProcessorProbe::modWheel(p), 1.0f);
    EXPECT_EQ(ProcessorProbe::midiVolumeGain(p), 0.0f);
    EXPECT_EQ(ProcessorProbe::expressionGain(p), 1.0f);
    // The two values on either side of the switching point: 64 puts the pedal down and 63 lifts
    // it.
    cc(64, 64);
    EXPECT_TRUE(ProcessorProbe::sustainPedalDown(p));
    cc(64, 63);
    EXPECT_FALSE(ProcessorProbe::sustainPedalDown(p));
}

TEST_F(MidiDispatch, LearnedControllersDriveTheirParameterInsteadOfTheirOwnFunction)
{
    const char* const ids[] = {"SYNTH_VCF_CUTOFF", "SYNTH_VCF_RESO", "SYNTH_EG_DECAY", "SYNTH_EG_RELEASE"};
    // Paired with the IDs by position, so controller 1 drives the cutoff and 64 the release time.
    // All four have a function of their own, which the binding must take away.
    const int numbers[] = {1, 7, 11, 64};
    for (int i = 0; i < 4; ++i)
        p.getMidiLearn().assign(numbers[i], ids[i], 0.0f, 1.0f, false);

    for (int number : numbers)
        cc(number, 127);

    EXPECT_EQ(ProcessorProbe::modWheel(p), 0.0f);
    EXPECT_EQ(ProcessorProbe::midiVolumeGain(p), 1.0f);
    EXPECT_EQ(ProcessorProbe::expressionGain(p), 1.0f);
    EXPECT_FALSE(ProcessorProbe::sustainPedalDown(p));
    // The bindings span 0 to 1 and are not inverted, so controller value 127 puts each parameter
    // at its normalised top.
    for (const char* id : ids)
        EXPECT_FLOAT_EQ(p.getValueTreeState().getParameter(id)->getValue(), 1.0f) << id;

    // A binding to an ID that names no parameter takes nothing: the wheel works again.
    p.getMidiLearn().assign(1, "NO_SUCH_PARAMETER", 0.0f, 1.0f, false);
    cc(1, 127);
    EXPECT_EQ(ProcessorProbe::modWheel(p), 1.0f);
}

TEST_F(MidiDispatch, TheControllerBeingLearnedDoesNotActAsItself)
{
    p.getMidiLearn().startLearning("SYNTH_VCF_CUTOFF");
    // The message that teaches the binding also moves the parameter: value 0 takes the cutoff to
    // 0, while the volume keeps its gain of 1.
    cc(7, 0);
    EXPECT_EQ(ProcessorProbe::midiVolumeGain(p), 1.0f);
    EXPECT_EQ(p.getMidiLearn().getControllerFor("SYNTH_VCF_CUTOFF"), 7);
    EXPECT_FLOAT_EQ(p.getValueTreeState().getParameter("SYNTH_VCF_CUTOFF")->getValue(), 0.0f);
}

TEST_F(MidiDispatch, LearningThePedalControllerLetsThePedalGo)
{
    // The pedal has to be down, with a note sustained, before its controller is bound. From then
    // on a pedal-up goes to the parameter, and unless the pedal were let go as well, key 60 would
    // sound on with nothing left to stop it.
    cc(64, 127);
    noteOn(60);
    noteOff(60);
    ASSERT_EQ(soundingKeys(ProcessorProbe::brassEngine(p)), std::set<int> {60});

    p.getMidiLearn().assign(64, "SYNTH_VCF_CUTOFF", 0.0f, 1.0f, false);
    cc(64, 0);

    EXPECT_FALSE(ProcessorProbe::sustainPedalDown(p));
    EXPECT_TRUE(soundingKeys(ProcessorProbe::brassEngine(p)).empty());
    // A second note shows that the pedal no longer sustains at all, not just that the old note was
    // let go.
    noteOn(62);
    noteOff(62);
    EXPECT_TRUE(soundingKeys(ProcessorProbe::brassEngine(p)).empty());
}

TEST_F(MidiDispatch, ABusyLearningTableNeverHoldsUpTheControllers)
{
    p.getMidiLearn().assign(7, "SYNTH_VCF_CUTOFF", 0.0f, 1.0f, false);

    // The editor holds the table (another thread) while controllers arrive.
    std::mutex m;
    std::condition_variable cv;
    bool locked = false, release = false;
    std::thread editor(
        [&]
        {
            // Taken before locked is set, so the main thread cannot go on while the table is free.
            // The wait below gives up just the handshake mutex; the table stays locked until this
            // thread ends.
            std::lock_guard<std::mutex> table(p.getMidiLearn().mutex);
            std::unique_lock<std::mutex> lk(m);
            locked = true;
            cv.notify_all();
            cv.wait(lk, [&] { return release; });
        });
    {
        std::unique_lock<std::mutex> lk(m);
        // The condition is checked before sleeping, so it does not matter if the other thread
        // signalled before this line was reached.
        cv.wait(lk, [&] { return locked; });
    }

    // The other thread gives the table up only after these two calls return. A handler that waited
    // for it would hang the test here.
    cc(7, 0);  // learned: still taken from the volume while the table is busy
    cc(11, 0); // not learned: acts at once
    EXPECT_EQ(ProcessorProbe::midiVolumeGain(p), 1.0f);
    EXPECT_EQ(ProcessorProbe::expressionGain(p), 0.0f);

    {
        // Changed under the same mutex the waiting thread checks it with, so the signal cannot
        // fall between its check and its sleep.
        std::lock_guard<std::mutex> lk(m);
        release = true;
    }
    cv.notify_all();
    // After the join the table is free again, so the deferred message below is not put off once
    // more. It must also come before the locals that the thread uses by reference go out of scope.
    editor.join();

    // The kept message reaches its parameter at the next chance.
    p.getMidiLearn().applyDeferredControllers();
    EXPECT_FLOAT_EQ(p.getValueTreeState().getParameter("SYNTH_VCF_CUTOFF")->getValue(), 0.0f);
}

//==============================================================================
TEST_F(MidiDispatch, OnScreenNotesAreQueuedWithTheirVelocityMapped)
{
    // The velocity is scaled by 127, rounded and kept within 1 to 127: 0.5 gives 63.5 and so 64,
    // 7.0 gives 127 and -1.0 gives 1. The lower limit matters because a note-on with velocity 0
    // counts as a release.
    p.triggerNoteOnFromUI(60, 0.0f);
    p.triggerNoteOnFromUI(61, 1.0f);
    p.triggerNoteOnFromUI(62, 0.5f);
    p.triggerNoteOnFromUI(63, 7.0f);
    p.triggerNoteOnFromUI(64, -1.0f);
    p.triggerNoteOnFromUI(65, std::nanf("")); // no velocity at all: nothing queued
    p.triggerNoteOnFromUI(128, 1.0f);         // not a key
    p.triggerNoteOnFromUI(-1, 1.0f);
    p.triggerNoteOffFromUI(60);
    p.triggerNoteOffFromUI(200);

    const auto entries = drainUiQueue(p);
    // Ten calls were made and four of them must queue nothing: the velocity that is not a number
    // and the keys 128, -1 and 200. The check is fatal because the loop below indexes the six
    // expected entries.
    ASSERT_EQ(entries.size(), 6u);
    const UiEntry expected[] = {{0x90, 60, 1},   {0x90, 61, 127}, {0x90, 62, 64},
                                {0x90, 63, 127}, {0x90, 64, 1},   {0x80, 60, 0}};
    for (size_t i = 0; i < entries.size(); ++i)
    {
        EXPECT_EQ(entries[i].status, expected[i].status) << i;
        EXPECT_EQ(entries[i].note, expected[i].note) << i;
        EXPECT_EQ(entries[i].velocity, expected[i].velocity) << i;
    }
}

TEST_F(MidiDispatch, TheOnScreenQueueHolds511MessagesAndDropsTheRest)
{
    for (int i = 0; i < 600; ++i)
        p.triggerNoteOnFromUI(i % 128, 1.0f);
    // JUCE's AbstractFifo keeps one slot free to tell a full ring from an empty one, so a capacity
    // of 512 holds 511 messages.
    EXPECT_EQ(ProcessorProbe::uiNoteFifo(p).getNumReady(), VynAudioProcessor::uiNoteCapacity - 1);

    auto entries = drainUiQueue(p);
    ASSERT_EQ(entries.size(), 511u);
    EXPECT_EQ(entries.back().note, 510 % 128); // the oldest are kept, the newest dropped

    // Once drained it takes notes again, across the ring's end.
    for (int i = 0; i < 100; ++i)
        p.triggerNoteOffFromUI(i);
    // The first drain left the read position at slot 511. These 100 messages therefore take that
    // last slot and then slots 0 to 98, and drainUiQueue() has to join the two parts in order.
    entries = drainUiQueue(p);
    ASSERT_EQ(entries.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(entries[(size_t)i].note, i);
}

TEST_F(MidiDispatch, QueuedOnScreenNotesReplayThroughTheDispatcher)
{
    p.triggerNoteOnFromUI(60, 0.8f);
    p.triggerNoteOffFromUI(60);
    // Rebuilds each message from its three bytes and sends it the same way as one from a host, so
    // queued notes need no handling of their own.
    for (const auto& e : drainUiQueue(p))
        send(juce::MidiMessage((juce::uint8)e.status, (juce::uint8)e.note, (juce::uint8)e.velocity));

    const auto voice = ProcessorProbe::brassEngine(p).voice(0);
    EXPECT_EQ(voice.key, 60);
    // 0.8 * 127 is 101.6, which was rounded to 102 when the note was queued.
    EXPECT_FLOAT_EQ(voice.velocity, 102.0f / 127.0f);
    EXPECT_EQ(voice.channel, 1);
    EXPECT_FALSE(voice.noteHeld);
    EXPECT_EQ(voice.stage, VynDSP::adsrShape::releaseStage);
}

//==============================================================================
TEST_F(MidiDispatch, DispatchNeverAllocates)
{
    // Binds controller 20 so that the messages below cover a learned controller as well as those
    // with a function of their own and one, 74, that is not bound here.
    p.getMidiLearn().assign(20, "SYNTH_VCF_CUTOFF", 0.0f, 1.0f, false);
    const juce::MidiMessage messages[] = {
        juce::MidiMessage::noteOn(1, 60, (juce::uint8)100),
        juce::MidiMessage::noteOn(3, 64, (juce::uint8)90),
        juce::MidiMessage::controllerEvent(1, 64, 127),
        juce::MidiMessage::noteOff(1, 60),
        juce::MidiMessage::aftertouchChange(1, 64, 50),
        juce::MidiMessage::channelPressureChange(3, 70),
        juce::MidiMessage::pitchWheel(3, 1000),
        juce::MidiMessage::pitchWheel(1, 9000),
        juce::MidiMessage::controllerEvent(3, 101, 0),
        juce::MidiMessage::controllerEvent(3, 100, 0),
        juce::MidiMessage::controllerEvent(3, 6, 24),
        juce::MidiMessage::controllerEvent(1, 74, 80),
        juce::MidiMessage::controllerEvent(1, 20, 99),
        juce::MidiMessage::controllerEvent(1, 64, 0),
        juce::MidiMessage::controllerEvent(1, 121, 0),
        juce::MidiMessage::controllerEvent(1, 123, 0),
        juce::MidiMessage::programChange(1, 5),
    };
    // The second pass turns on MPE and hold together, which sends notes, bends and releases down
    // their other branches.
    for (bool mpe : {false, true})
    {
        ctx.mpe = mpe;
        ctx.hold = mpe;
        // Starts counting after the messages and the context are ready, so the number covers just
        // the dispatch and the two on-screen calls.
        orvelin::test::ScopedAllocationGuard guard;
        for (const auto& m : messages)
            send(m);
        p.triggerNoteOnFromUI(60, 0.5f);
        p.triggerNoteOffFromUI(60);
        EXPECT_EQ(guard.allocations(), 0) << "mpe " << mpe;
    }
}

//==============================================================================
namespace
{
// A sorted list and not a set: two voices on one key appear twice, while the order in which voices
// were taken does not matter. It does not ask whether the key is still held.
std::vector<int> soundingSynthKeys(const VynDSP::SynthEngine& engine)
{
    std::vector<int> keys;
    for (int v = 0; v < VynDSP::SynthEngine::numVoices; ++v)
        if (engine.voiceSounding(v))
            keys.push_back(engine.voiceNote(v).key);
    std::sort(keys.begin(), keys.end());
    return keys;
}
} // namespace

TEST_F(MidiDispatch, TheSynthesizerPlaysTheKeysUnlessARunningArpeggiatorDrivesIt)
{
    ProcessorProbe::arpParams(p).on = true;
    ProcessorProbe::arpParams(p).routeSynthe = true;
    noteOn(60);
    EXPECT_TRUE(soundingSynthKeys(ProcessorProbe::synthEngine(p)).empty());
    EXPECT_EQ(soundingKeys(ProcessorProbe::brassEngine(p)), std::set<int> {60});
    EXPECT_EQ(soundingKeys(ProcessorProbe::stringsEngine(p)), std::set<int> {60});

    // Key 60 is still down, but switching the arpeggiator off does not hand it over to the
    // synthesizer: just the new press sounds there.
    ProcessorProbe::arpParams(p).on = false;
    noteOn(64);
    EXPECT_EQ(soundingSynthKeys(ProcessorProbe::synthEngine(p)), std::vector<int> {64});
}

TEST_F(MidiDispatch, PressureReachesTheSoundingSynthesizerVoicesItAddresses)
{
    auto pressureOf = [this](int key)
    {
        for (int v = 0; v < VynDSP::SynthEngine::numVoices; ++v)
            if (ProcessorProbe::synthEngine(p).voiceSounding(v) &&
                ProcessorProbe::synthEngine(p).voiceNote(v).key == key)
                return ProcessorProbe::synthEngine(p).voiceNote(v).pressure;
        // No real pressure is negative, so a key without a sounding voice fails whatever the
        // caller expects.
        return -1.0f;
    };

    noteOn(60, 2);
    noteOn(64, 3);
    ASSERT_EQ(soundingSynthKeys(ProcessorProbe::synthEngine(p)), (std::vector<int> {60, 64}));

    // Sent on channel 1 although the note came in on channel 3: the key picks the voice, and key
    // 60 must stay at 0.
    send(juce::MidiMessage::aftertouchChange(1, 64, 127));
    EXPECT_EQ(pressureOf(60), 0.0f);
    EXPECT_EQ(pressureOf(64), 1.0f);

    // With MPE on, pressure on channel 2 belongs to the note started there, key 60. Key 64 on
    // channel 3 keeps its value of 1.
    ctx.mpe = true;
    send(juce::MidiMessage::channelPressureChange(2, 64));
    EXPECT_FLOAT_EQ(pressureOf(60), 64.0f / 127.0f);
    EXPECT_EQ(pressureOf(64), 1.0f);

    // With MPE off, the same kind of message on the same channel addresses every sounding voice,
    // so key 64 drops from 1 to 0 along with key 60.
    ctx.mpe = false;
    send(juce::MidiMessage::channelPressureChange(2, 0));
    EXPECT_EQ(pressureOf(60), 0.0f);
    EXPECT_EQ(pressureOf(64), 0.0f);
}

TEST_F(MidiDispatch, TheStepShaperClockFollowsTheKeys)
{
    auto& shaper = ProcessorProbe::shaperStepEngine(p);
    // A trigger mode and hold setting, with what the second press and the last release must do to
    // the pattern's position.
    struct Case
    {
        VynDSP::TriggerMode mode;
        bool holdActive;
        bool restartsOnSecondNote, rewindsOnLastRelease, heldAfterRelease;
    };
    const Case cases[] = {
        {VynDSP::RETRIG, false, true, true, false},
        {VynDSP::SYNC, false, false, true, false},
        {VynDSP::FREE, false, false, false, false},
        {VynDSP::RETRIG, true, true, false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " hold " << c.holdActive);
        // Clears the note count and position of the row before; the mode and the hold flag are
        // then set for this row.
        shaper.reset();
        shaper.triggerMode = c.mode;
        shaper.holdActive = c.holdActive;

        // Step 5 is a marker: any return to 0 shows that the note restarted the pattern, as no
        // audio runs that could move the position.
        shaper.stepPosition = 5.0;
        shaper.currentStep = 5;
        noteOn(60);
        EXPECT_EQ(shaper.stepPosition, 0.0); // the first note always starts the pattern
        EXPECT_TRUE(shaper.notesHeld);

        // Put back because the first note has just rewound it; otherwise a restart by the second
        // note could not be seen.
        shaper.stepPosition = 5.0;
        shaper.currentStep = 5;
        noteOn(64);
        EXPECT_EQ(shaper.currentStep == 0, c.restartsOnSecondNote);
        EXPECT_EQ(shaper.noteCount, 2);

        noteOff(60);
        EXPECT_TRUE(shaper.notesHeld);
        noteOff(64);
        noteOff(67); // a stray release never counts below zero
        EXPECT_EQ(shaper.noteCount, 0);
        EXPECT_EQ(shaper.notesHeld, c.heldAfterRelease);
        // If the second note already rewound the pattern, it is still at 0 here, so either event
        // is enough to expect 0. In the FREE row neither happens, and the position must still be
        // 5.
        EXPECT_EQ(shaper.currentStep == 0, c.rewindsOnLastRelease || c.restartsOnSecondNote);
        EXPECT_EQ(shaper.stepPosition == 0.0, c.rewindsOnLastRelease || c.restartsOnSecondNote);
    }
}

TEST_F(MidiDispatch, MessagesCutShortOrNotUnderstoodChangeNothing)
{
    const juce::uint8 noteOnBytes[] = {0x90, 60, 100};
    const juce::uint8 wheelBytes[] = {0xe0, 0x7f, 0x7f};
    const juce::uint8 sysex[] = {0xf0, 0x7e, 0x7f, 0x09, 0x01, 0xf7};
    // A length of 2 cuts off the last byte: the note-on has a key but no velocity, and the wheel
    // has the low half of its value without the high half. The handler must drop such messages
    // rather than act on half a value.
    send(juce::MidiMessage(noteOnBytes, 2));
    send(juce::MidiMessage(wheelBytes, 2));
    send(juce::MidiMessage(sysex, (int)sizeof(sysex)));
    send(juce::MidiMessage::programChange(1, 3));
    send(juce::MidiMessage::controllerEvent(1, 20, 127)); // not learned, no function of its own

    EXPECT_EQ(ProcessorProbe::heldKeyCount(p), 0);
    EXPECT_EQ(ProcessorProbe::pitchBend(p), 0.0f);
    EXPECT_TRUE(brassSilent(ProcessorProbe::brassEngine(p)));
    EXPECT_TRUE(stringVoiceKeys(ProcessorProbe::stringsEngine(p)).empty());
    EXPECT_TRUE(ProcessorProbe::arpeggiator(p).heldNotes.empty());
    EXPECT_EQ(ProcessorProbe::modWheel(p), 0.0f);
    EXPECT_EQ(ProcessorProbe::midiVolumeGain(p), 1.0f);
}

TEST_F(MidiDispatch, OnScreenNotesTakeTheWholeRoadThroughABlock)
{
    // Takes a value in the parameter's own units and converts it, since setValueNotifyingHost()
    // expects 0 to 1. A failed ASSERT inside leaves just this lambda, not the test.
    auto setPlain = [this](const char* id, float value)
    {
        auto* param = p.getValueTreeState().getParameter(id);
        ASSERT_NE(param, nullptr) << id;
        param->setValueNotifyingHost(param->convertTo0to1(value));
    };

    setPlain("KEY_HOLD", 1.0f);
    // The rendered block works from the KEY_HOLD parameter and not from the fixture's ctx. Running
    // one now puts hold into effect before the notes are queued.
    orvelin::test::renderBlocks(p, 1, 256);
    // Press and release are both waiting when the next block starts. The key sounds afterwards
    // because hold keeps it, which also shows that the two were played in order.
    p.triggerNoteOnFromUI(60, 1.0f);
    p.triggerNoteOffFromUI(60);
    orvelin::test::renderBlocks(p, 1, 256);

    EXPECT_EQ(ProcessorProbe::uiNoteFifo(p).getNumReady(), 0);
    EXPECT_EQ(soundingKeys(ProcessorProbe::brassEngine(p)), std::set<int> {60});
    EXPECT_EQ(soundingSynthKeys(ProcessorProbe::synthEngine(p)), std::vector<int> {60});
    EXPECT_TRUE(p.isNoteHeld(60));
    EXPECT_EQ(ProcessorProbe::brassEngine(p).voice(0).key, 60);
    EXPECT_EQ(ProcessorProbe::brassEngine(p).voice(0).channel, 1);
    EXPECT_FLOAT_EQ(ProcessorProbe::brassEngine(p).voice(0).velocity, 1.0f);
    EXPECT_EQ(soundingKeys(ProcessorProbe::stringsEngine(p)), std::set<int> {60});
    EXPECT_EQ(ProcessorProbe::stringsEngine(p).voice(0).channel, 1);

    setPlain("KEY_HOLD", 0.0f);
    // No message arrives in this block: switching hold off is itself what releases the latched key
    // 60, in the engines and on the display.
    orvelin::test::renderBlocks(p, 1, 256);
    EXPECT_TRUE(soundingKeys(ProcessorProbe::brassEngine(p)).empty());
    EXPECT_TRUE(soundingKeys(ProcessorProbe::stringsEngine(p)).empty());
    EXPECT_FALSE(p.isNoteHeld(60));
}
