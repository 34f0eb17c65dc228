/*
 * Checks mutateCurrentPreset, which moves the parameters listed in PresetDice::rows at random
 * around a remembered origin. The first throw records the origin and later ones reuse it, so
 * repeated throws do not drift away; applying a preset or restoring a state discards it. The tests
 * work in normalised values and compare against limits snapped to each parameter's steps. Because
 * throws are random, they are repeated and checked against bounds, not exact results.
 */
#include "presets/PresetDice.h"
#include "processor/PluginProcessor.h"

#include "ProcessorProbe.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using VynDSP::PresetDice::Rule;

namespace
{
constexpr float diceButton = 0.18f;

juce::RangedAudioParameter& param(VynAudioProcessor& p, const char* id)
{
    auto* found = p.getValueTreeState().getParameter(id);
    EXPECT_NE(found, nullptr) << id;
    return *found;
}

// The normalised value a parameter actually holds for `normalised`: its range snaps to its step.
float snapped(juce::RangedAudioParameter& p, float normalised)
{
    return p.convertTo0to1(p.convertFrom0to1(normalised));
}

std::map<juce::String, float> normalisedValues(VynAudioProcessor& p)
{
    std::map<juce::String, float> values;
    for (auto* param : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(param))
            values[ranged->getParameterID()] = ranged->getValue();
    return values;
}

class Dice : public ::testing::Test
{
protected:
    // Declared before the processor, so the temporary home exists first and is removed last.
    orvelin::test::ScopedTemporaryHome home;
    VynAudioProcessor p;
};
} // namespace

// A hundred throws from one origin: every row lands within its own bounds and within the
// throw's reach of the origin, and the throws do not add up.
TEST_F(Dice, HundredThrowsStayWithinEachRowsBoundsAroundOneOrigin)
{
    juce::Random random(99);
    for (auto* any : p.getParameters())
        any->setValueNotifyingHost(random.nextFloat());
    // Two rows well inside their bounds, whose throws are never clamped.
    param(p, "SYNTH_VCF_CUTOFF").setValueNotifyingHost(0.5f);
    param(p, "REVERB_MIX").setValueNotifyingHost(0.3f);
    // Read after the last change and before the first throw, so it matches the origin the
    // processor records for itself.
    const auto origin = normalisedValues(p);

    std::map<juce::String, std::set<float>> seen;
    for (int throwNumber = 0; throwNumber < 100; ++throwNumber)
    {
        p.mutateCurrentPreset(diceButton);
        for (const auto& row : VynDSP::PresetDice::rows)
        {
            auto& prm = param(p, row.id.text);
            const float v = prm.getValue();
            const float o = origin.at(row.id.text);
            // Both limits stay 0 for a row of the other rule whose origin is below 0.04: an effect
            // that is practically off must not be thrown on.
            float low = 0.0f;
            float high = 0.0f;
            if (row.rule == Rule::range)
            {
                // The reach is cut to the row's own limits. Cutoff from 0.5 may land in
                // 0.338..0.662.
                low = juce::jlimit(row.low, row.high, o - diceButton * row.spread);
                high = juce::jlimit(row.low, row.high, o + diceButton * row.spread);
            }
            else if (o >= 0.04f)
            {
                // This rule has a fixed spread of 0.4 and a ceiling of 0.2. From 0.1 a throw lands
                // in 0.028..0.172; from 0.9 both ends are cut to 0.2.
                low = juce::jlimit(0.0f, 0.2f, o - diceButton * 0.4f);
                high = juce::jlimit(0.0f, 0.2f, o + diceButton * 0.4f);
            }
            // A parameter holds only values on its step grid, so a limit between two steps is
            // moved onto the grid as well.
            EXPECT_GE(v, snapped(prm, low) - 1e-6f) << row.id.text;
            EXPECT_LE(v, snapped(prm, high) + 1e-6f) << row.id.text;
            EXPECT_GE(v, snapped(prm, row.low) - 1e-6f) << row.id.text;
            EXPECT_LE(v, snapped(prm, row.high) + 1e-6f) << row.id.text;
            seen[row.id.text].insert(v);
        }
    }
    // Guards against a throw that never moves, which would satisfy each bound above.
    EXPECT_GT(seen["SYNTH_VCF_CUTOFF"].size(), 50u);
    EXPECT_GT(seen["REVERB_MIX"].size(), 30u);
}

TEST_F(Dice, ParametersOutsideTheTableNeverMove)
{
    juce::Random random(5);
    for (auto* any : p.getParameters())
        any->setValueNotifyingHost(random.nextFloat());
    std::set<juce::String> thrown;
    for (const auto& row : VynDSP::PresetDice::rows)
        thrown.insert(row.id.text);
    // Equal sizes mean that no ID appears twice in the table.
    EXPECT_EQ(thrown.size(), VynDSP::PresetDice::rows.size());

    const auto before = normalisedValues(p);
    for (int i = 0; i < 10; ++i)
        p.mutateCurrentPreset(1.0f);
    const auto after = normalisedValues(p);
    int moved = 0;
    for (const auto& [id, value] : before)
    {
        if (thrown.count(id) == 0)
            EXPECT_EQ(after.at(id), value) << id;
        else
            moved += after.at(id) != value ? 1 : 0;
    }
    // Without this the test would also pass if throws did nothing.
    EXPECT_GT(moved, 50);
}

TEST_F(Dice, RowsFromEdgeOrigins)
{
    struct Case
    {
        const char* id;
        float origin; // normalised
        float amount;
        float low; // every throw lands within [low, high]
        float high;
    };
    // Cutoff from 1.0 with amount 1 reaches 0.1..1.9, cut to 0.15..0.98. An amount of 0 still
    // applies the limits, so resonance at 0.9 falls to 0.68 and sustain at 0 rises to 0.05. Cross
    // mod at 0.03 counts as off and goes to 0.
    const Case cases[] = {
        {"SYNTH_VCF_CUTOFF", 1.0f, 1.0f, 0.15f, 0.98f},   {"SYNTH_VCF_CUTOFF", 0.0f, 0.18f, 0.15f, 0.162f},
        {"SYNTH_VCF_CUTOFF", 0.5f, 0.0f, 0.5f, 0.5f},     {"SYNTH_VCF_RESO", 0.9f, 0.0f, 0.68f, 0.68f},
        {"SYNTH_CROSS_MOD", 0.03f, 1.0f, 0.0f, 0.0f},     {"SYNTH_CROSS_MOD", 0.9f, 0.18f, 0.2f, 0.2f},
        {"SYNTH_CROSS_MOD", 0.1f, 0.18f, 0.028f, 0.172f}, {"SYNTH_CROSS_MOD", 0.1f, 0.0f, 0.1f, 0.1f},
        {"AT_CROSS_MOD", 0.5f, 0.0f, 0.2f, 0.2f},         {"SYNTH_EG_SUSTAIN", 0.0f, 0.0f, 0.05f, 0.05f},
    };
    for (const auto& c : cases)
    {
        auto& prm = param(p, c.id);
        for (int i = 0; i < 50; ++i)
        {
            // Put back each time, since the throw before has moved it.
            prm.setValueNotifyingHost(c.origin);
            ProcessorProbe::mutationOriginValid(p) = false; // a fresh origin: the value just set
            p.mutateCurrentPreset(c.amount);
            EXPECT_GE(prm.getValue(), snapped(prm, c.low) - 1e-6f) << c.id << " from " << c.origin;
            EXPECT_LE(prm.getValue(), snapped(prm, c.high) + 1e-6f) << c.id << " from " << c.origin;
        }
    }
}

TEST_F(Dice, OriginIsForgottenWhenAPresetIsAppliedOrAStateRestored)
{
    auto& cutoff = param(p, "SYNTH_VCF_CUTOFF");
    cutoff.setValueNotifyingHost(0.9f);
    p.mutateCurrentPreset(diceButton);
    EXPECT_TRUE(ProcessorProbe::mutationOriginValid(p));
    // The origin is the value before the throw, as the parameter really held it.
    EXPECT_EQ(ProcessorProbe::mutationOrigin(p).at("SYNTH_VCF_CUTOFF"), snapped(cutoff, 0.9f));
    // The origin covers all parameters, not just the rows of the table.
    EXPECT_EQ(ProcessorProbe::mutationOrigin(p).size(), p.getParameters().size());

    // Later throws vary around the default program's cutoff.
    p.setCurrentProgram(0);
    // Read once the program is loaded, because this is the value the next throws must start from.
    const float programCutoff = cutoff.getValue();
    EXPECT_FALSE(ProcessorProbe::mutationOriginValid(p));
    EXPECT_TRUE(ProcessorProbe::mutationOrigin(p).empty());
    for (int i = 0; i < 30; ++i)
    {
        p.mutateCurrentPreset(diceButton);
        // Allows the full reach of 0.162 plus a little for the step grid. Throws still centred on
        // 0.9 or adding up would leave this band.
        EXPECT_NEAR(cutoff.getValue(), programCutoff, 0.9f * diceButton + 0.001f);
    }

    juce::MemoryBlock state;
    {
        // A second processor supplies a state with its cutoff at 0.2, so restoring it moves the
        // centre of the throws.
        VynAudioProcessor other;
        other.getValueTreeState().getParameter("SYNTH_VCF_CUTOFF")->setValueNotifyingHost(0.2f);
        other.getStateInformation(state);
    }
    p.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    EXPECT_FALSE(ProcessorProbe::mutationOriginValid(p));
    for (int i = 0; i < 30; ++i)
    {
        p.mutateCurrentPreset(diceButton);
        EXPECT_NEAR(cutoff.getValue(), 0.2f, 0.9f * diceButton + 0.001f);
    }
}

TEST_F(Dice, AThrowThatIsNoNumberChangesNothing)
{
    const auto before = normalisedValues(p);
    for (float amount : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
        p.mutateCurrentPreset(amount);
    EXPECT_EQ(normalisedValues(p), before);
    // The amount is rejected before an origin is recorded, so the next valid throw still takes a
    // fresh one.
    EXPECT_FALSE(ProcessorProbe::mutationOriginValid(p));
}
