/*
 * Checks the table that binds MIDI controller numbers to parameters: how a value is scaled, how
 * learning, assigning and unassigning move bindings, how the table survives saving and restoring,
 * and what happens while another thread holds its mutex. A test sets up bindings by assign,
 * startLearning or loadFromXml, feeds in messages through processMidiController, then reads the
 * normalised parameter value. The returned bool matters as much as that value, since true means
 * the message was consumed and false leaves it to the controller's built-in function. Messages
 * that meet a locked table are parked and take effect in a later applyDeferredControllers or
 * processMidiController call. The first tests use a small fixture processor with four parameters,
 * the last ones the full VynAudioProcessor and its plug-in state. No state is shared between
 * tests, as each builds its own objects.
 */
#include "processor/MidiLearnManager.h"
#include "processor/PluginProcessor.h"

#include "ProcessorProbe.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using VynDSP::MidiLearnManager;

namespace
{
// A processor with a handful of parameters, so the table can be tested without the
// instrument's full parameter set.
class LearnFixtureProcessor : public juce::AudioProcessor
{
public:
    LearnFixtureProcessor()
        : juce::AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true)),
          parameters(*this, nullptr, "Parameters", createLayout())
    {
        // Done in the body, not the initialiser list: learn is declared ahead of parameters, so
        // the tree is complete only once both members have been built.
        learn.setParameterTree(&parameters);
    }

    // Static because the constructor calls it while parameters is still being initialised. The
    // ranges differ on purpose: on RESO the raw and normalised values are equal, while on CUTOFF a
    // normalised 0.75 is a raw 7.5, so a mix-up of the two units shows.
    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID {"RESO", 1}, "Reso",
                                                               juce::NormalisableRange<float>(0.0f, 1.0f), 0.5f));
        layout.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID {"CUTOFF", 1}, "Cutoff",
                                                               juce::NormalisableRange<float>(0.0f, 10.0f), 5.0f));
        layout.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID {"DRIVE", 1}, "Drive",
                                                               juce::NormalisableRange<float>(-5.0f, 5.0f), 0.0f));
        layout.add(std::make_unique<juce::AudioParameterBool>(juce::ParameterID {"ON", 1}, "On", false));
        return layout;
    }

    // Gives the 0..1 value, not the one in the parameter's own range. The ID must be one from
    // createLayout, since getParameter returns null for others and the result is used unchecked.
    float normalised(const juce::String& id) { return parameters.getParameter(id)->getValue(); }

    const juce::String getName() const override { return "LearnFixture"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}

    // Nests the learn table as one more child of the parameter tree's XML, so a single block
    // carries both. release() passes ownership to the parent element, which deletes its children.
    void getStateInformation(juce::MemoryBlock& destData) override
    {
        auto xml = parameters.copyState().createXml();
        xml->addChildElement(learn.saveToXml().release());
        copyXmlToBinary(*xml, destData);
    }

    // Undoes getStateInformation in a fixed order. The learn element is read first and then
    // removed, because fromXml would otherwise turn it into a child of the parameter tree, and the
    // next save would write that stale copy beside the new one. Data that does not decode to XML
    // leaves everything unchanged. A missing element gives a null pointer, which loadFromXml takes
    // as "keep the table".
    void setStateInformation(const void* data, int sizeInBytes) override
    {
        if (auto xml = getXmlFromBinary(data, sizeInBytes))
        {
            learn.loadFromXml(xml->getChildByName("MIDILearnState"));
            xml->deleteAllChildElementsWithTagName("MIDILearnState");
            parameters.replaceState(juce::ValueTree::fromXml(*xml));
        }
    }

    MidiLearnManager learn;
    juce::AudioProcessorValueTreeState parameters;
};

// One call of assign written as a table row. minValue may lie above maxValue, which makes the
// parameter fall as the controller rises.
struct Binding
{
    int cc;
    const char* paramID;
    float minValue;
    float maxValue;
    bool inverted;
};

// Holds the table's lock on another thread, as the message thread does during a scan,
// an edit or a restore, until released.
class LockHolder
{
public:
    // Returns only once the new thread owns the mutex, so the code after the declaration is
    // certain to find the table busy.
    explicit LockHolder(std::mutex& m)
        : thread(
              [this, &m]
              {
                  std::lock_guard<std::mutex> lock(m);
                  held = true;
                  // The lock_guard lives in the lambda, so the mutex stays locked for as long as
                  // this loop spins and is freed when the lambda returns.
                  while (!releaseRequested)
                      std::this_thread::yield();
              })
    {
        // Without this wait the test could reach the table before the thread had taken the lock,
        // and would pass or fail by chance.
        while (!held)
            std::this_thread::yield();
    }

    ~LockHolder() { release(); }

    // May be called more than once: after the first join the thread is no longer joinable, so the
    // destructor's call does nothing further. On return the mutex has been unlocked.
    void release()
    {
        releaseRequested = true;
        if (thread.joinable())
            thread.join();
    }

private:
    // Both flags must stay declared above thread. Members are initialised in declaration order,
    // and the lambda uses the flags as soon as the thread starts.
    std::atomic<bool> held {false};
    std::atomic<bool> releaseRequested {false};
    std::thread thread;
};

// The result is null when the text is not well-formed XML, so callers check it or pass only fixed,
// valid text.
std::unique_ptr<juce::XmlElement> parseXml(const juce::String& text)
{
    return juce::XmlDocument::parse(text);
}
} // namespace

//==============================================================================
TEST(MidiLearnManager, MappingLawOverRangesAndInversion)
{
    struct Row
    {
        float minValue, maxValue;
        bool inverted;
        int value;
        float expected;
    };
    // The position is value / 127, scaled between the bounds. The row with bounds -0.5..1.5 and
    // value 31 shows that the clamp acts on the result: -0.5 + 2 * 31 / 127 is about -0.012 and
    // becomes 0, whereas bounds clamped beforehand would give about 0.244. In the last two rows
    // max - min is 6e38, more than a float can hold, so a plain float difference would become
    // infinite and, multiplied by position 0, give NaN.
    const Row rows[] = {
        {0.25f, 0.75f, false, 0, 0.25f},
        {0.25f, 0.75f, false, 127, 0.75f},
        {0.25f, 0.75f, false, 64, 0.25f + 0.5f * 64.0f / 127.0f}, // about 0.502
        {0.25f, 0.75f, true, 0, 0.75f},
        {0.25f, 0.75f, true, 127, 0.25f},
        {0.0f, 1.0f, true, 127, 0.0f},
        {0.0f, 1.0f, true, 0, 1.0f},
        {0.8f, 0.2f, false, 0, 0.8f}, // min above max runs downward
        {0.8f, 0.2f, false, 127, 0.2f},
        {-0.5f, 1.5f, false, 0, 0.0f}, // bounds outside 0..1 are clamped when used
        {-0.5f, 1.5f, false, 127, 1.0f},
        {-0.5f, 1.5f, false, 31, 0.0f},
        {0.0f, 1.0f, false, 300, 1.0f},      // data bytes beyond 127 count as 127
        {-3.0e38f, 3.0e38f, false, 0, 0.0f}, // huge finite bounds stay finite
        {-3.0e38f, 3.0e38f, false, 127, 1.0f},
    };

    // One processor serves all rows: each assign to the same controller overwrites the bounds left
    // by the row before.
    LearnFixtureProcessor p;
    const int cc = 20;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(juce::String(row.minValue) + ".." + juce::String(row.maxValue) + (row.inverted ? " inv " : " ") +
                     juce::String(row.value));
        // The law is checked by itself first, so a failure here points to the arithmetic and a
        // failure only further down points to the binding or the parameter update.
        const auto law = MidiLearnManager::mapControllerValue(row.minValue, row.maxValue, row.inverted, row.value);
        EXPECT_NEAR(law, row.expected, 1.0e-6f);

        // The same value reaches the bound parameter and its cached raw value.
        p.learn.assign(cc, "RESO", row.minValue, row.maxValue, row.inverted);
        EXPECT_TRUE(p.learn.processMidiController(cc, row.value));
        EXPECT_NEAR(p.normalised("RESO"), row.expected, 1.0e-6f);
        // The raw value can be compared with the normalised expectation only because RESO has the
        // range 0..1.
        EXPECT_NEAR(p.parameters.getRawParameterValue("RESO")->load(), row.expected, 1.0e-6f);
    }

    // A parameter with another range receives the mapped value normalised.
    p.learn.assign(21, "CUTOFF", 0.25f, 0.75f, false);
    EXPECT_TRUE(p.learn.processMidiController(21, 127));
    // Value 127 maps to the upper bound 0.75, and 0.75 of the range 0..10 is 7.5. A mapping
    // applied in raw units would have stored 0.75 instead.
    EXPECT_NEAR(p.parameters.getRawParameterValue("CUTOFF")->load(), 7.5f, 1.0e-4f);
}

TEST(MidiLearnManager, LearningBindsTheNextControllerAndMovesAnExistingBindingWithItsRange)
{
    LearnFixtureProcessor p;
    // An unusual range with inversion, so that the checks after learning can tell a carried-over
    // binding from a newly made default one.
    p.learn.assign(21, "RESO", 0.25f, 0.75f, true);

    p.learn.startLearning("RESO");
    EXPECT_TRUE(p.learn.isLearning);
    EXPECT_EQ(p.learn.getPendingParamID(), "RESO");

    // Controller 120 is a channel-mode message: not learned, learning continues.
    EXPECT_FALSE(p.learn.processMidiController(120, 0));
    EXPECT_TRUE(p.learn.isLearning);

    // One message does two jobs: it binds controller 20 to the pending parameter and also sets the
    // parameter from its own value.
    EXPECT_TRUE(p.learn.processMidiController(20, 127));
    EXPECT_FALSE(p.learn.isLearning);
    EXPECT_TRUE(p.learn.getPendingParamID().isEmpty());

    const auto moved = p.learn.getMapping(20);
    EXPECT_EQ(moved.paramID, "RESO");
    EXPECT_FLOAT_EQ(moved.minValue, 0.25f);
    EXPECT_FLOAT_EQ(moved.maxValue, 0.75f);
    EXPECT_TRUE(moved.inverted);

    const auto old = p.learn.getMapping(21);
    EXPECT_TRUE(old.paramID.isEmpty());
    // The old controller lost its binding in the move, so its message is passed on, not consumed.
    EXPECT_FALSE(p.learn.processMidiController(21, 0));

    // The parameter jumped to the learning message's position: 127 inverted gives the minimum.
    EXPECT_NEAR(p.normalised("RESO"), 0.25f, 1.0e-6f);
    EXPECT_EQ(p.learn.getControllerFor("RESO"), 20);

    // Learning a fresh parameter gets the full range, not inverted, and displaces what the
    // controller held before.
    p.learn.startLearning("CUTOFF");
    // Controller 20 still holds RESO here. CUTOFF starts at a normalised 0.5, so the value 0
    // checked at the end proves that the learning message was applied with the new full range.
    EXPECT_TRUE(p.learn.processMidiController(20, 0));
    EXPECT_EQ(p.learn.getMapping(20).paramID, "CUTOFF");
    EXPECT_FLOAT_EQ(p.learn.getMapping(20).minValue, 0.0f);
    EXPECT_FLOAT_EQ(p.learn.getMapping(20).maxValue, 1.0f);
    EXPECT_FALSE(p.learn.getMapping(20).inverted);
    EXPECT_EQ(p.learn.getControllerFor("RESO"), -1);
    EXPECT_NEAR(p.normalised("CUTOFF"), 0.0f, 1.0e-6f);
}

TEST(MidiLearnManager, LearningEndsWithoutABindingWhenCancelledOrNothingIsPending)
{
    LearnFixtureProcessor p;

    p.learn.startLearning("RESO");
    p.learn.cancelLearning();
    EXPECT_FALSE(p.learn.isLearning);
    // Cancelling also drops the pending ID, so this message is neither learned nor matched by a
    // binding and is left to others.
    EXPECT_FALSE(p.learn.processMidiController(30, 100));
    EXPECT_EQ(p.learn.getControllerFor("RESO"), -1);

    // A learning step with nothing pending only ends learning (and is consumed).
    p.learn.startLearning({});
    // Returns true although nothing is bound: while learning is on, the message counts as the
    // learning step whether or not an ID is pending.
    EXPECT_TRUE(p.learn.processMidiController(30, 100));
    EXPECT_FALSE(p.learn.isLearning);
    EXPECT_TRUE(p.learn.getMapping(30).paramID.isEmpty());

    // An ID that names no parameter is stored and saved, but its messages are not consumed.
    p.learn.startLearning("NOT_A_PARAMETER");
    EXPECT_TRUE(p.learn.processMidiController(31, 100));
    EXPECT_EQ(p.learn.getMapping(31).paramID, "NOT_A_PARAMETER");
    // The learning step before it was consumed as such. This second message takes the normal path,
    // where the stored ID leads to no parameter, so it is passed on.
    EXPECT_FALSE(p.learn.processMidiController(31, 100));
}

TEST(MidiLearnManager, LearnedControllersReplaceBuiltInOnesExceptChannelModeMessages)
{
    struct Row
    {
        int cc;
        bool replacedWhenLearned;
    };
    // Modulation wheel, data entry, volume, expression, sustain, timbre, the RPN selectors,
    // then all sound off, reset all controllers and all notes off.
    const Row rows[] = {{1, true},   {6, true},   {7, true},    {11, true},   {64, true},  {74, true},
                        {100, true}, {101, true}, {120, false}, {121, false}, {123, false}};

    // The processor is shared by all rows, so each pass has to end with its controller unbound
    // again.
    LearnFixtureProcessor p;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.cc);
        // Sent before anything is assigned, as the baseline for the two bound cases that follow.
        EXPECT_FALSE(p.learn.processMidiController(row.cc, 127)) << "unbound controllers keep their function";

        p.learn.assign(row.cc, "NOT_A_PARAMETER", 0.0f, 1.0f, false);
        EXPECT_FALSE(p.learn.processMidiController(row.cc, 127)) << "a binding to nothing keeps the function";

        // Puts RESO at 0.5 so that the two outcomes differ: a consumed 127 moves it to 1.0, an
        // ignored one leaves it at 0.5.
        p.parameters.getParameter("RESO")->setValueNotifyingHost(0.5f);
        // Overwrites the NOT_A_PARAMETER binding on the same controller. For 120, 121 and 123 the
        // message is still refused when it arrives, even with a real parameter assigned.
        p.learn.assign(row.cc, "RESO", 0.0f, 1.0f, false);
        EXPECT_EQ(p.learn.processMidiController(row.cc, 127), row.replacedWhenLearned);
        EXPECT_NEAR(p.normalised("RESO"), row.replacedWhenLearned ? 1.0f : 0.5f, 1.0e-6f);

        p.learn.unassign("RESO");
        // This ID was already displaced by RESO, so the call also covers unassigning something
        // that is not bound.
        p.learn.unassign("NOT_A_PARAMETER");
        EXPECT_FALSE(p.learn.processMidiController(row.cc, 127));
    }

    // Controller numbers outside 0..127 are never consumed.
    EXPECT_FALSE(p.learn.processMidiController(-1, 0));
    EXPECT_FALSE(p.learn.processMidiController(128, 0));
}

TEST(MidiLearnManager, AssignMovesBindingsAndUnassignResetsTheirRange)
{
    LearnFixtureProcessor p;
    p.learn.assign(10, "RESO", 0.2f, 0.4f, true);
    // Binding RESO to a second controller clears the first, because a parameter has at most one
    // controller.
    p.learn.assign(11, "RESO", 0.0f, 1.0f, false);

    EXPECT_TRUE(p.learn.getMapping(10).paramID.isEmpty());
    EXPECT_FLOAT_EQ(p.learn.getMapping(10).minValue, 0.2f) << "moving a binding leaves the old range in place";
    EXPECT_EQ(p.learn.getControllerFor("RESO"), 11);

    p.learn.assign(12, "CUTOFF", 0.3f, 0.6f, true);
    // Unlike a move, which clears only the ID, unassign also puts the entry back to 0..1 and not
    // inverted. The bounds 0.3..0.6 with inversion make that reset visible.
    p.learn.unassign("CUTOFF");
    const auto reset = p.learn.getMapping(12);
    EXPECT_TRUE(reset.paramID.isEmpty());
    EXPECT_FLOAT_EQ(reset.minValue, 0.0f);
    EXPECT_FLOAT_EQ(reset.maxValue, 1.0f);
    EXPECT_FALSE(reset.inverted);

    // Unusable requests change nothing; non-finite bounds fall back to the full range.
    p.learn.assign(128, "CUTOFF", 0.0f, 1.0f, false);
    p.learn.assign(-1, "CUTOFF", 0.0f, 1.0f, false);
    p.learn.assign(13, {}, 0.0f, 1.0f, false);
    // CUTOFF was unassigned just above, so -1 shows that neither out-of-range number was accepted
    // or clamped to a valid one.
    EXPECT_EQ(p.learn.getControllerFor("CUTOFF"), -1);
    EXPECT_TRUE(p.learn.getMapping(13).paramID.isEmpty());

    // Both bounds are unusable and each falls back to its own default, the minimum to 0 and the
    // maximum to 1. A NaN kept in the table would otherwise end up in the parameter.
    p.learn.assign(14, "DRIVE", std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), false);
    EXPECT_FLOAT_EQ(p.learn.getMapping(14).minValue, 0.0f);
    EXPECT_FLOAT_EQ(p.learn.getMapping(14).maxValue, 1.0f);
    EXPECT_TRUE(p.learn.processMidiController(14, 64));
    EXPECT_TRUE(std::isfinite(p.normalised("DRIVE")));
}

//==============================================================================
TEST(MidiLearnManager, SavedElementListsBoundControllersInOrderWithTheirAttributes)
{
    LearnFixtureProcessor p;
    // Controller 64 is assigned before 3, so finding 3 first in the saved element shows that the
    // order follows the controller number and not the order of the calls.
    p.learn.assign(64, "ON", 0.0f, 1.0f, false);
    p.learn.assign(3, "RESO", 0.25f, 0.75f, true);

    const auto xml = p.learn.saveToXml();
    ASSERT_NE(xml, nullptr);
    EXPECT_TRUE(xml->hasTagName("MIDILearnState"));
    EXPECT_EQ(xml->getNumAttributes(), 0);
    ASSERT_EQ(xml->getNumChildElements(), 2);

    const auto* first = xml->getChildElement(0);
    EXPECT_TRUE(first->hasTagName("Mapping"));
    const char* order[] = {"cc", "paramID", "min", "max", "inv"};
    // An ASSERT, because the loop below reads the attributes by index and needs all five to be
    // there.
    ASSERT_EQ(first->getNumAttributes(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(first->getAttributeName(i), order[i]);

    EXPECT_EQ(first->getIntAttribute("cc"), 3);
    EXPECT_EQ(first->getStringAttribute("paramID"), "RESO");
    // 0.25 and 0.75 are exact in binary, so they come through the conversion from float to text
    // and back to double unchanged.
    EXPECT_DOUBLE_EQ(first->getDoubleAttribute("min"), 0.25);
    EXPECT_DOUBLE_EQ(first->getDoubleAttribute("max"), 0.75);
    // Inversion is written as the text 1 or 0. The restore tests depend on this form, since a word
    // such as "yes" causes the mapping to be dropped.
    EXPECT_EQ(first->getStringAttribute("inv"), "1");
    EXPECT_EQ(xml->getChildElement(1)->getIntAttribute("cc"), 64);
    EXPECT_EQ(xml->getChildElement(1)->getStringAttribute("inv"), "0");
}

TEST(MidiLearnManager, PluginStateRoundTripRestoresEveryBindingIntoAnotherInstance)
{
    // Covers the first and last controller numbers and a reversed range combined with inversion,
    // which must come back as given and not sorted or normalised.
    const Binding bindings[] = {{0, "DRIVE", 0.1f, 0.9f, false},
                                {7, "RESO", 0.25f, 0.75f, true},
                                {64, "ON", 0.0f, 1.0f, false},
                                {127, "CUTOFF", 0.9f, 0.1f, true}};

    // Lives outside the inner scope so that the source processor is already destroyed when the
    // state is restored. Nothing but these bytes links the two instances.
    juce::MemoryBlock state;
    {
        LearnFixtureProcessor source;
        for (const auto& b : bindings)
            source.learn.assign(b.cc, b.paramID, b.minValue, b.maxValue, b.inverted);
        // Unassigning an ID that is bound nowhere must not disturb the four bindings about to be
        // saved.
        source.learn.unassign("NOTHING");
        source.getStateInformation(state);
    }

    LearnFixtureProcessor restored;
    restored.learn.assign(50, "DRIVE", 0.3f, 0.4f, true); // replaced by the restore
    restored.setStateInformation(state.getData(), (int)state.getSize());

    for (int cc = 0; cc < MidiLearnManager::numControllers; ++cc)
    {
        SCOPED_TRACE(cc);
        const auto entry = restored.learn.getMapping(cc);
        const Binding* expected = nullptr;
        for (const auto& b : bindings)
            if (b.cc == cc)
                expected = &b;

        // Also covers controller 50, bound to DRIVE with 0.3..0.4 inverted before the restore: its
        // range and inversion have to be reset along with its ID.
        if (expected == nullptr)
        {
            EXPECT_TRUE(entry.paramID.isEmpty());
            EXPECT_FLOAT_EQ(entry.minValue, 0.0f);
            EXPECT_FLOAT_EQ(entry.maxValue, 1.0f);
            EXPECT_FALSE(entry.inverted);
            continue;
        }

        EXPECT_EQ(entry.paramID, expected->paramID);
        EXPECT_FLOAT_EQ(entry.minValue, expected->minValue);
        EXPECT_FLOAT_EQ(entry.maxValue, expected->maxValue);
        EXPECT_EQ(entry.inverted, expected->inverted);
        // The pointer must belong to this instance's tree. It is looked up again from the ID,
        // since only the ID is in the saved state.
        EXPECT_EQ(entry.parameter, restored.parameters.getParameter(expected->paramID)) << "resolved on restore";
    }

    // The restored bindings drive the second instance's parameters.
    EXPECT_TRUE(restored.learn.processMidiController(7, 0));
    // RESO came back as 0.25..0.75 inverted, so controller value 0 lands on the upper bound, 0.75.
    EXPECT_NEAR(restored.normalised("RESO"), 0.75f, 1.0e-6f);
    EXPECT_FALSE(restored.learn.processMidiController(50, 0));
}

TEST(MidiLearnManager, MalformedStateRestoresOnlyTheValidMappings)
{
    struct Row
    {
        const char* mapping;
        // For a dropped row this is the number a lenient parser would read, such as 0 for "abc" or
        // 12 for "12.5", and the test sends that controller to see that it is unbound. -1 means
        // there is no such controller to try.
        int cc; // the controller the row would bind
        bool kept;
    };
    // An absent min, max or inv takes its default, but one that is present and unreadable or out
    // of range drops the whole mapping: min="abc" does not fall back to 0. The controller number
    // and an ID that names a parameter are required.
    const Row rows[] = {
        {R"(<Mapping cc="10" paramID="RESO" min="0.2" max="0.8" inv="1"/>)", 10, true},
        {R"(<Mapping cc="11" paramID="RESO"/>)", 11, true}, // missing values take 0, 1, not inverted
        {R"(<Mapping cc="200" paramID="RESO"/>)", -1, false},
        {R"(<Mapping cc="-3" paramID="RESO"/>)", -1, false},
        {R"(<Mapping paramID="RESO"/>)", -1, false},
        {R"(<Mapping cc="abc" paramID="RESO"/>)", 0, false},
        {R"(<Mapping cc="12.5" paramID="RESO"/>)", 12, false},
        {R"(<Mapping cc="99999999999999" paramID="RESO"/>)", -1, false},
        {R"(<Mapping cc="13" paramID=""/>)", 13, false},
        {R"(<Mapping cc="14"/>)", 14, false},
        {R"(<Mapping cc="15" paramID="NOT_A_PARAMETER"/>)", 15, false},
        {R"(<Mapping cc="16" paramID="RESO" min="abc"/>)", 16, false},
        {R"(<Mapping cc="17" paramID="RESO" max="nan"/>)", 17, false},
        {R"(<Mapping cc="18" paramID="RESO" max="1e60"/>)", 18, false},
        {R"(<Mapping cc="19" paramID="RESO" inv="yes"/>)", 19, false},
        {R"(<Other cc="20" paramID="RESO"/>)", 20, false},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.mapping);
        LearnFixtureProcessor p;
        // A binding that is not in the XML, used to show that a restore replaces the table and
        // does not merge into it.
        p.learn.assign(40, "DRIVE", 0.0f, 1.0f, false);

        // The good mapping comes after the row's own, so it is found only if the loader carries on
        // past an entry it rejects.
        const auto xml = parseXml(juce::String("<MIDILearnState>") + row.mapping +
                                  R"(<Mapping cc="5" paramID="CUTOFF" min="0.1" max="0.9" inv="0"/></MIDILearnState>)");
        ASSERT_NE(xml, nullptr);
        p.learn.loadFromXml(xml.get());

        EXPECT_EQ(p.learn.getControllerFor("CUTOFF"), 5) << "the valid mapping beside it is restored";
        EXPECT_TRUE(p.learn.getMapping(40).paramID.isEmpty()) << "the old table is replaced";

        if (row.kept)
        {
            EXPECT_EQ(p.learn.getMapping(row.cc).paramID, "RESO");
            EXPECT_TRUE(p.learn.processMidiController(row.cc, 127));
        }
        else
        {
            // Scans the whole table, apart from the good mapping on 5, so a bad entry that landed
            // on an unexpected controller is caught too.
            for (int cc = 0; cc < MidiLearnManager::numControllers; ++cc)
            {
                if (cc != 5)
                {
                    EXPECT_TRUE(p.learn.getMapping(cc).paramID.isEmpty()) << cc;
                }
            }
            if (row.cc >= 0)
            {
                EXPECT_FALSE(p.learn.processMidiController(row.cc, 127));
            }
        }
    }

    // The lambda returns a copy of the entry while its processor is destroyed on return. Only the
    // ID and range may be read from it, because its parameter pointer no longer refers to a live
    // object.
    const auto kept = []
    {
        LearnFixtureProcessor p;
        p.learn.loadFromXml(parseXml(R"(<MIDILearnState><Mapping cc="10" paramID="RESO" min="0.2" max="0.8" inv="1"/>
                                        <Mapping cc="10" paramID="DRIVE" min="0.3"/></MIDILearnState>)")
                                .get());
        return p.learn.getMapping(10);
    }();
    EXPECT_EQ(kept.paramID, "DRIVE") << "a later mapping of the same controller replaces the earlier";
    EXPECT_FLOAT_EQ(kept.minValue, 0.3f);
    // The later mapping gives no max, so it gets the default 1.0 and does not inherit 0.8 from the
    // mapping it replaced.
    EXPECT_FLOAT_EQ(kept.maxValue, 1.0f);
}

TEST(MidiLearnManager, RestoreLeavesTheTableAloneWithoutAStateElement)
{
    LearnFixtureProcessor p;
    p.learn.assign(9, "RESO", 0.0f, 1.0f, false);

    p.learn.loadFromXml(nullptr);
    EXPECT_EQ(p.learn.getControllerFor("RESO"), 9);

    // The mapping inside is valid, so if CUTOFF stays unbound it is because the tag of the outer
    // element was checked.
    const auto other = parseXml(R"(<SomethingElse><Mapping cc="4" paramID="CUTOFF"/></SomethingElse>)");
    p.learn.loadFromXml(other.get());
    EXPECT_EQ(p.learn.getControllerFor("RESO"), 9);
    EXPECT_EQ(p.learn.getControllerFor("CUTOFF"), -1);

    // An element with nothing usable empties the table; learning in progress carries on.
    p.learn.startLearning("DRIVE");
    const auto empty =
        parseXml(R"(<MIDILearnState><Mapping cc="200" paramID="RESO"/><Mapping cc="3" paramID=""/></MIDILearnState>)");
    // Both mappings are unusable, but the outer tag is right, so this counts as a restore to an
    // empty table, unlike the two calls above. The pending parameter is kept apart from the table
    // and survives.
    p.learn.loadFromXml(empty.get());
    for (int cc = 0; cc < MidiLearnManager::numControllers; ++cc)
        EXPECT_TRUE(p.learn.getMapping(cc).paramID.isEmpty()) << cc;
    EXPECT_TRUE(p.learn.isLearning);
    EXPECT_EQ(p.learn.getPendingParamID(), "DRIVE");
}

TEST(MidiLearnManager, WithoutAParameterTreeBindingsAreKeptButNothingIsSet)
{
    MidiLearnManager learn;
    learn.assign(20, "RESO", 0.0f, 1.0f, false);
    // The binding is stored by its ID, but with no tree there is no parameter to move, so the
    // message is passed on.
    EXPECT_FALSE(learn.processMidiController(20, 64));

    learn.startLearning("CUTOFF");
    EXPECT_TRUE(learn.processMidiController(21, 64)) << "a learning step is stored and consumed";
    EXPECT_EQ(learn.getMapping(21).paramID, "CUTOFF");
    EXPECT_FALSE(learn.processMidiController(21, 64));

    // Once the tree is known the stored IDs are resolved.
    LearnFixtureProcessor p;
    // This manager is separate from p.learn, whose own table stays empty, so the movement of
    // CUTOFF below can come only from the binding learned before the tree was set.
    learn.setParameterTree(&p.parameters);
    EXPECT_TRUE(learn.processMidiController(21, 127));
    EXPECT_NEAR(p.normalised("CUTOFF"), 1.0f, 1.0e-6f);
}

//==============================================================================
TEST(MidiLearnManager, AudioThreadCallsAllocateNothing)
{
    LearnFixtureProcessor p;
    // The bindings are made before the guard starts, because the no-allocation rule is for the
    // calls made on the audio thread and not for edits.
    p.learn.assign(21, "RESO", 0.25f, 0.75f, true);
    p.learn.assign(22, "NOT_A_PARAMETER", 0.0f, 1.0f, false);

    // Another ID string object with the same text, as the editor would pass it.
    const juce::String pending(juce::String("RE") + "SO");
    p.learn.startLearning(pending);

    // The guard counts allocations only; what keeps the learning step from freeing the
    // binding it clears is that the bound entry shares the pending ID's string.
    EXPECT_EQ(p.learn.mappings[21].paramID.getCharPointer().getAddress(),
              p.learn.getPendingParamID().getCharPointer().getAddress());

    {
        // Counts allocations until the end of the block, so the total is read inside it. The four
        // messages take different paths: learning with a move, a bound controller, an unbound one,
        // and one bound to an unknown ID.
        orvelin::test::ScopedAllocationGuard guard;
        EXPECT_TRUE(p.learn.processMidiController(20, 100)); // learning step, moves the binding from 21
        EXPECT_TRUE(p.learn.processMidiController(20, 10));  // bound
        EXPECT_FALSE(p.learn.processMidiController(1, 10));  // unbound
        EXPECT_FALSE(p.learn.processMidiController(22, 10)); // bound to nothing
        // No message was parked, so this covers the idle call that runs in each block.
        p.learn.applyDeferredControllers();
        EXPECT_EQ(guard.allocations(), 0);
    }

    // Learning onto a controller that holds another parameter parks the displaced ID.
    p.learn.assign(30, "CUTOFF", 0.0f, 1.0f, false);
    p.learn.startLearning("DRIVE");
    {
        orvelin::test::ScopedAllocationGuard guard;
        // Binding DRIVE here pushes CUTOFF off controller 30. That replacement of one ID by
        // another must also happen without allocating.
        EXPECT_TRUE(p.learn.processMidiController(30, 127));
        EXPECT_EQ(guard.allocations(), 0);
    }
    EXPECT_EQ(p.learn.getMapping(30).paramID, "DRIVE");
    EXPECT_EQ(p.learn.getControllerFor("CUTOFF"), -1);
}

TEST(MidiLearnManager, BusyTableKeepsMessagesForTheNextBlockWithoutWaiting)
{
    LearnFixtureProcessor p;
    p.learn.assign(20, "RESO", 0.0f, 1.0f, false);
    // 0.5 differs from what either parked value would give, 0.0 for 0 and 1.0 for 127, so the
    // checks can tell which one was applied, if any.
    p.parameters.getParameter("RESO")->setValueNotifyingHost(0.5f);

    {
        // Created before the guard, so that the allocations made in starting a thread are not
        // counted. The mutex is given up only at the end of this scope, so a call below that
        // waited for it would never return.
        LockHolder busy(p.learn.mutex);

        orvelin::test::ScopedAllocationGuard guard;
        EXPECT_TRUE(p.learn.processMidiController(20, 0)) << "a bound controller is still consumed";
        // One value is kept per controller: this 127 overwrites the parked 0, and the parameter
        // will go straight to 1.0 without passing through 0.
        EXPECT_TRUE(p.learn.processMidiController(20, 127)) << "the latest value is kept";
        EXPECT_FALSE(p.learn.processMidiController(64, 127)) << "an unbound one still reaches its function";
        // Meets the same locked table, so it has to return at once and leave the message parked
        // for another try.
        p.learn.applyDeferredControllers();
        EXPECT_EQ(guard.allocations(), 0);
        EXPECT_NEAR(p.normalised("RESO"), 0.5f, 1.0e-6f) << "nothing applied while the table is busy";
    }

    // The holder is gone by now, so this call gets the lock and applies the parked 127.
    p.learn.applyDeferredControllers();
    EXPECT_NEAR(p.normalised("RESO"), 1.0f, 1.0e-6f);

    // A learning step that meets a busy table is learned at the next chance, before the
    // messages that came after it.
    p.learn.startLearning("CUTOFF");
    {
        LockHolder busy(p.learn.mutex);
        // Consumed although it cannot be bound yet. Learning stays on until the table is free,
        // with controller 40 remembered as the one to learn.
        EXPECT_TRUE(p.learn.processMidiController(40, 127));
        EXPECT_TRUE(p.learn.isLearning);
    }
    // This call first works off the parked message, which binds 40 and ends learning, and only
    // then looks at 41, which is unbound. In the opposite order 41 would have been learned
    // instead.
    EXPECT_FALSE(p.learn.processMidiController(41, 127)) << "41 arrives after learning has taken 40";
    EXPECT_FALSE(p.learn.isLearning);
    EXPECT_EQ(p.learn.getControllerFor("CUTOFF"), 40);
    EXPECT_NEAR(p.normalised("CUTOFF"), 1.0f, 1.0e-6f);
}

TEST(MidiLearnManager, ConcurrentEditsAndControllerMessagesStayConsistent)
{
    LearnFixtureProcessor p;
    // Built before the audio thread starts and only read afterwards. It binds RESO to 1 and CUTOFF
    // to 2, while the loop assigns them to 0 and 1, so restores and edits keep moving the same
    // parameters around.
    const auto saved = [&]
    {
        MidiLearnManager other;
        other.assign(1, "RESO", 0.2f, 0.4f, false);
        other.assign(2, "CUTOFF", 0.0f, 1.0f, true);
        return other.saveToXml();
    }();

    std::atomic<bool> stop {false};
    std::thread audio(
        [&]
        {
            int value = 0;
            while (!stop)
            {
                p.learn.applyDeferredControllers();
                // Uses the same four controllers that the edits touch, so messages and edits meet
                // on the same entries.
                for (int cc = 0; cc < 4; ++cc)
                    p.learn.processMidiController(cc, value);
                // 37 and 128 have no common factor, so the sequence 0, 37, 74, 111, 20 and so on
                // visits all 128 values before it repeats.
                value = (value + 37) % 128;
            }
        });

    const juce::String ids[] = {"RESO", "CUTOFF", "DRIVE", "ON"};
    // 4 and 5 have no common factor either, so 20 successive steps pair each ID with each kind of
    // edit once.
    for (int i = 0; i < 3000; ++i)
    {
        const auto& id = ids[i % 4];
        switch (i % 5)
        {
        case 0:
            p.learn.assign(i % 4, id, 0.1f, 0.9f, (i & 1) != 0);
            break;
        case 1:
            p.learn.unassign(id);
            break;
        case 2:
            p.learn.loadFromXml(saved.get());
            break;
        case 3:
            // Learning stays open only until the next step cancels it, so a binding is learned
            // when a controller message falls in that short gap.
            p.learn.startLearning(id);
            break;
        default:
            p.learn.cancelLearning();
            break;
        }
        // Saving after each edit reads the whole table while the other thread may be changing it,
        // and must still give an element.
        EXPECT_NE(p.learn.saveToXml(), nullptr);
    }
    stop = true;
    // The final checks come after the join, so they see a table that no other thread is changing.
    audio.join();

    // Learning never leaves a parameter bound to two controllers.
    p.learn.cancelLearning();
    for (const auto& id : ids)
    {
        int bound = 0;
        // Counts entries directly because getControllerFor returns a single number and could not
        // reveal a second binding.
        for (int cc = 0; cc < MidiLearnManager::numControllers; ++cc)
            bound += p.learn.getMapping(cc).paramID == id ? 1 : 0;
        EXPECT_LE(bound, 1) << id;
    }
    for (const auto& id : ids)
        EXPECT_TRUE(std::isfinite(p.normalised(id)));
}

//==============================================================================
// Through the instrument's own processor and its plug-in state.

namespace
{
// An unknown ID gives -1, which lies outside 0..1, so a misspelt name fails the comparison instead
// of dereferencing null.
float normalisedOf(VynAudioProcessor& p, const juce::String& id)
{
    auto* parameter = p.getValueTreeState().getParameter(id);
    return parameter != nullptr ? parameter->getValue() : -1.0f;
}

// Leaves out the parameter pointers, which differ by nature because each processor owns its own
// parameters.
void expectSameTable(const MidiLearnManager& a, const MidiLearnManager& b)
{
    for (int cc = 0; cc < MidiLearnManager::numControllers; ++cc)
    {
        SCOPED_TRACE(cc);
        const auto x = a.getMapping(cc);
        const auto y = b.getMapping(cc);
        EXPECT_EQ(x.paramID, y.paramID);
        EXPECT_FLOAT_EQ(x.minValue, y.minValue);
        EXPECT_FLOAT_EQ(x.maxValue, y.maxValue);
        EXPECT_EQ(x.inverted, y.inverted);
    }
}
} // namespace

TEST(MidiLearnManagerInProcessor, WholePluginStateRoundTripsTheTable)
{
    // Declared ahead of the processors so that it is still in place when they are destroyed, as
    // locals go in reverse order.
    orvelin::test::ScopedTemporaryHome home;
    const Binding bindings[] = {{1, "SYNTH_VCF_CUTOFF", 0.2f, 0.8f, true},
                                {7, "TOTAL_VOLUME", 0.0f, 1.0f, false},
                                {64, "PERF_PAD1_X", 0.1f, 0.9f, false},
                                {127, "SYNTH_VCF_RESO", 0.75f, 0.25f, false}};

    auto source = std::make_unique<VynAudioProcessor>();
    for (const auto& b : bindings)
        source->getMidiLearn().assign(b.cc, b.paramID, b.minValue, b.maxValue, b.inverted);
    juce::MemoryBlock state;
    source->getStateInformation(state);

    auto restored = std::make_unique<VynAudioProcessor>();
    restored->getMidiLearn().assign(50, "SYNTH_VCF_CUTOFF", 0.0f, 1.0f, false);
    restored->setStateInformation(state.getData(), (int)state.getSize());
    expectSameTable(source->getMidiLearn(), *&restored->getMidiLearn());
    EXPECT_EQ(restored->getMidiLearn().getMapping(50).paramID, "");

    // The restored bindings drive the second instance.
    EXPECT_TRUE(restored->getMidiLearn().processMidiController(1, 0));
    // The binding is 0.2..0.8 inverted, so value 0 gives 0.8. That is exactly 8.00 on the 0..10
    // knob with its steps of 0.01, so the tight tolerance holds.
    EXPECT_NEAR(normalisedOf(*restored, "SYNTH_VCF_CUTOFF"), 0.8f, 1.0e-6f);

    // Saving the restored instance gives the same element again.
    juce::MemoryBlock again;
    restored->getStateInformation(again);
    const auto first = juce::AudioProcessor::getXmlFromBinary(state.getData(), (int)state.getSize());
    const auto second = juce::AudioProcessor::getXmlFromBinary(again.getData(), (int)again.getSize());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // These ASSERTs guard the pointers used in the comparison below, where a null child would be
    // dereferenced.
    ASSERT_NE(first->getChildByName("MIDILearnState"), nullptr);
    ASSERT_NE(second->getChildByName("MIDILearnState"), nullptr);
    // The false argument makes the order of the attributes count, so the second save has to list
    // them as the first did.
    EXPECT_TRUE(
        first->getChildByName("MIDILearnState")->isEquivalentTo(second->getChildByName("MIDILearnState"), false));
    // Four, the bindings of the source: the one on controller 50 must not find its way into the
    // second save.
    EXPECT_EQ(second->getChildByName("MIDILearnState")->getNumChildElements(), 4);
}

TEST(MidiLearnManagerInProcessor, MalformedOrMissingElementInAPluginState)
{
    orvelin::test::ScopedTemporaryHome home;
    auto source = std::make_unique<VynAudioProcessor>();
    source->getMidiLearn().assign(3, "SYNTH_VCF_CUTOFF", 0.0f, 1.0f, false);
    juce::MemoryBlock state;
    source->getStateInformation(state);
    auto xml = juce::AudioProcessor::getXmlFromBinary(state.getData(), (int)state.getSize());
    ASSERT_NE(xml, nullptr);

    // Garbage beside one good mapping: only the good one comes back.
    auto* learn = xml->getChildByName("MIDILearnState");
    ASSERT_NE(learn, nullptr);
    // Also removes the valid mapping for controller 3, so that binding must be absent after the
    // restore. learn points into xml, so these edits change the document that is written out
    // below.
    learn->deleteAllChildElements();
    // Five unusable mappings come first and the good one last, so it is restored only if each bad
    // one is skipped without stopping the load. Its min above max is allowed and has to be kept as
    // it stands.
    for (const char* text :
         {R"(<Mapping cc="999" paramID="SYNTH_VCF_CUTOFF"/>)", R"(<Mapping cc="4" paramID=""/>)",
          R"(<Mapping cc="5" paramID="NO_SUCH_PARAMETER"/>)", R"(<Mapping cc="x" paramID="SYNTH_VCF_RESO"/>)",
          R"(<Mapping cc="6" paramID="SYNTH_VCF_RESO" min="low" max="high" inv="?"/>)",
          R"(<Mapping cc="9" paramID="TOTAL_VOLUME" min="0.5" max="0.25" inv="1"/>)"})
        learn->addChildElement(juce::XmlDocument::parse(text).release());

    juce::MemoryBlock malformed;
    juce::AudioProcessor::copyXmlToBinary(*xml, malformed);
    auto restored = std::make_unique<VynAudioProcessor>();
    restored->setStateInformation(malformed.getData(), (int)malformed.getSize());

    for (int cc = 0; cc < MidiLearnManager::numControllers; ++cc)
        EXPECT_EQ(restored->getMidiLearn().getMapping(cc).paramID, cc == 9 ? "TOTAL_VOLUME" : "") << cc;
    EXPECT_TRUE(restored->getMidiLearn().getMapping(9).inverted);
    EXPECT_FLOAT_EQ(restored->getMidiLearn().getMapping(9).minValue, 0.5f);

    // A state without the element leaves the table as it was.
    xml->deleteAllChildElementsWithTagName("MIDILearnState");
    juce::MemoryBlock without;
    juce::AudioProcessor::copyXmlToBinary(*xml, without);
    // Restores into the same instance, whose table still holds controller 9 from the state before.
    // A fresh one could not show that the table was left alone.
    restored->setStateInformation(without.getData(), (int)without.getSize());
    EXPECT_EQ(restored->getMidiLearn().getControllerFor("TOTAL_VOLUME"), 9);
}

TEST(MidiLearnManagerInProcessor, LearnedPadParameterRelaysToItsTargetWithoutAllocating)
{
    orvelin::test::ScopedTemporaryHome home;
    auto p = std::make_unique<VynAudioProcessor>();
    // Makes the X axis of the first pad drive SYNTH_VCF_RESO, so one controller message changes
    // two parameters: the pad's own and, through the relay, its target.
    p->setPerfPadTarget(0, true, "SYNTH_VCF_RESO");
    p->getMidiLearn().assign(20, "PERF_PAD1_X", 0.0f, 1.0f, false);
    p->getValueTreeState().getParameter("SYNTH_VCF_RESO")->setValueNotifyingHost(0.5f);

    // Warm-up: the first change may build lazily made framework state.
    EXPECT_TRUE(p->getMidiLearn().processMidiController(20, 0));

    // Kept outside the guarded block so that the count can be checked after the guard has ended.
    int64_t allocations = 0;
    {
        orvelin::test::ScopedAllocationGuard guard;
        // Goes from the 0 of the warm-up to 127, a real change on both parameters, so the relay
        // runs in full while allocations are counted.
        EXPECT_TRUE(p->getMidiLearn().processMidiController(20, 127));
        allocations = guard.allocations();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_NEAR(normalisedOf(*p, "PERF_PAD1_X"), 1.0f, 1.0e-6f);
    EXPECT_NEAR(normalisedOf(*p, "SYNTH_VCF_RESO"), 1.0f, 1.0e-6f) << "the pad relay moved its target";
}

TEST(MidiLearnManagerInProcessor, LearnedControllerTakesOverTheBuiltInFunction)
{
    orvelin::test::ScopedTemporaryHome home;
    using Probe = float (*)(VynAudioProcessor&);
    struct Row
    {
        int cc;
        int value;
        Probe probe; // the controller's own function, as the processor keeps it
    };
    // Each value is picked to differ from the state the processor is in just before it, for
    // example volume and expression at 0 and sustain at 127. The lambdas capture nothing, which
    // lets them convert to the plain function pointer.
    const Row rows[] = {
        {1, 127, [](VynAudioProcessor& p) { return ProcessorProbe::modWheel(p); }},
        {6, 12, [](VynAudioProcessor& p) { return ProcessorProbe::channelBendRange(p)[1]; }},
        {7, 0, [](VynAudioProcessor& p) { return ProcessorProbe::midiVolumeGain(p); }},
        {11, 0, [](VynAudioProcessor& p) { return ProcessorProbe::expressionGain(p); }},
        {64, 127, [](VynAudioProcessor& p) { return ProcessorProbe::sustainPedalDown(p) ? 1.0f : 0.0f; }},
        {100, 5, [](VynAudioProcessor& p) { return (float)ProcessorProbe::rpnLsb(p)[1]; }},
        {101, 5, [](VynAudioProcessor& p) { return (float)ProcessorProbe::rpnMsb(p)[1]; }},
    };

    // The unbound pass gives the learned pass its meaning: it proves that the same message does
    // change the probed state, so an unchanged reading later can be put down to the binding.
    for (const bool learned : {false, true})
    {
        for (const auto& row : rows)
        {
            SCOPED_TRACE(juce::String(row.cc) + (learned ? " learned" : " unbound"));
            // A new processor for each row, so a pedal, volume or binding from one row cannot
            // affect the next.
            auto p = std::make_unique<VynAudioProcessor>();
            p->prepareToPlay(48000.0, 256);
            const VynAudioProcessor::MidiContext context;

            // Data entry acts on the selected RPN: select pitch-bend range on channel 1 first.
            p->handleMidiMessage(juce::MidiMessage::controllerEvent(1, 101, 0), context);
            p->handleMidiMessage(juce::MidiMessage::controllerEvent(1, 100, 0), context);
            // For the two selector rows the reading starts at 127, clearly apart from the 5 sent
            // later.
            if (row.cc >= 100)
                p->handleMidiMessage(juce::MidiMessage::controllerEvent(1, row.cc, 127), context);

            // Bound with inversion, so 127 gives 0, 0 gives 1, and 12 gives about 0.906, which the
            // knob's steps round to about 9.05 or 9.06 out of 10. None of the values used comes
            // near the starting 0.5.
            if (learned)
                p->getMidiLearn().assign(row.cc, "SYNTH_VCF_CUTOFF", 0.0f, 1.0f, true);
            p->getValueTreeState().getParameter("SYNTH_VCF_CUTOFF")->setValueNotifyingHost(0.5f);

            const float before = row.probe(*p);
            p->handleMidiMessage(juce::MidiMessage::controllerEvent(1, row.cc, row.value), context);
            const float after = row.probe(*p);

            if (learned)
            {
                EXPECT_EQ(after, before) << "the built-in function no longer runs";
                // The knob moves in steps of 0.01 on 0..10.
                EXPECT_NEAR(normalisedOf(*p, "SYNTH_VCF_CUTOFF"), 1.0f - (float)row.value / 127.0f, 1.0e-3f);
            }
            else
            {
                EXPECT_NE(after, before);
                EXPECT_NEAR(normalisedOf(*p, "SYNTH_VCF_CUTOFF"), 0.5f, 1.0e-6f);
            }
        }
    }

    // Channel-mode messages keep their function and leave a parameter bound to them alone.
    auto p = std::make_unique<VynAudioProcessor>();
    p->prepareToPlay(48000.0, 256);
    const VynAudioProcessor::MidiContext context;
    for (const int cc : {120, 121, 123})
        p->getMidiLearn().assign(cc, juce::String("SYNTH_VCF_CUTOFF"), 0.0f, 1.0f, false);
    p->getValueTreeState().getParameter("SYNTH_VCF_CUTOFF")->setValueNotifyingHost(0.5f);

    // The probe hands back a reference, so this writes the processor's own gain. 0.25 is a value
    // that the reset must visibly bring back to 1.0.
    ProcessorProbe::expressionGain(*p) = 0.25f;
    p->handleMidiMessage(juce::MidiMessage::controllerEvent(1, 121, 127), context);
    EXPECT_FLOAT_EQ(ProcessorProbe::expressionGain(*p), 1.0f);

    for (const int cc : {120, 123})
    {
        // Pressed anew for each controller, because the message before has already released the
        // key. The ASSERT after it makes sure there is a held key to release.
        p->handleMidiMessage(juce::MidiMessage::noteOn(1, 60, 0.8f), context);
        ASSERT_TRUE(ProcessorProbe::heldKeys(*p)[60]);
        p->handleMidiMessage(juce::MidiMessage::controllerEvent(1, cc, 127), context);
        EXPECT_FALSE(ProcessorProbe::heldKeys(*p)[60]) << cc;
    }
    // All three messages carried the value 127, which would have moved the parameter to 1.0 if any
    // had been applied to it.
    EXPECT_NEAR(normalisedOf(*p, "SYNTH_VCF_CUTOFF"), 0.5f, 1.0e-6f);
}
