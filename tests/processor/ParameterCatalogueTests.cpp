/*
 * Pins down the parameter layout that hosts and the panel see. The fixture builds one processor
 * and sets each parameter to its default, and the tests compare the live JUCE parameters with the
 * catalogue's rows, with literal tables of expected values, and with the waveform and filter-mode
 * tables the choices must match. Parameters are fetched by ID through helpers that throw when the
 * ID or the kind is wrong. Several tests read current values as defaults, so one that moves a
 * parameter must restore it before it ends.
 */
#include "dsp/voices/filters/FilterMode.h"
#include "dsp/voices/osc/WavetableBank.h"
#include "processor/ParameterCatalogue.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using VynDSP::ParamKind;
using VynDSP::ParameterCatalogue;

namespace
{

// One processor for the whole suite: the layout is built by its constructor and never changes.
class ParameterCatalogueTest : public ::testing::Test
{
protected:
    // The constructor applies the "Default" preset; the catalogue's own defaults are put back so
    // the current values show them.
    static void SetUpTestSuite()
    {
        processor = std::make_unique<VynAudioProcessor>();
        for (auto* parameter : processor->getParameters())
            parameter->setValueNotifyingHost(parameter->getDefaultValue());
    }
    static void TearDownTestSuite() { processor.reset(); }

    // Returns a reference, so callers need no null check: an unknown ID throws, and GoogleTest
    // reports the exception as a failure of the running test.
    static juce::RangedAudioParameter& param(const char* id)
    {
        auto* p = processor->getValueTreeState().getParameter(id);
        if (p == nullptr)
            throw std::runtime_error(std::string("no parameter ") + id);
        return *p;
    }

    // Adds a kind check to param(): asking for AudioParameterInt on a choice parameter throws
    // instead of handing back a null pointer.
    template <typename T>
    static T& paramAs(const char* id)
    {
        auto* p = dynamic_cast<T*>(&param(id));
        if (p == nullptr)
            throw std::runtime_error(std::string("wrong kind: ") + id);
        return *p;
    }

    static inline std::unique_ptr<VynAudioProcessor> processor;
};

// Copies a catalogue list into the type that AudioParameterChoice::choices has, so the two compare
// in one step, covering length, order and text.
juce::StringArray listTexts(const VynDSP::ParamChoiceList& list)
{
    juce::StringArray texts;
    for (int i = 0; i < list.size; ++i)
        texts.add(list.text(i));
    return texts;
}

} // namespace

// The processor's parameters are the catalogue's rows, one for one, in the same order and with
// the same ID, name, kind, range and default, each ID once, every version hint 1.
TEST_F(ParameterCatalogueTest, ProcessorParametersMirrorTheCatalogueRows)
{
    const auto& params = processor->getParameters();
    // Has to stop the test on a mismatch, because the loop uses the same index for params and for
    // the catalogue's rows.
    ASSERT_EQ(params.size(), ParameterCatalogue::numParams);

    std::set<juce::String> ids;
    for (int i = 0; i < params.size(); ++i)
    {
        const auto& row = ParameterCatalogue::rows[i];
        ASSERT_NE(row.id, nullptr) << "row " << i;
        SCOPED_TRACE(row.id);

        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(params[i]);
        ASSERT_NE(ranged, nullptr);
        EXPECT_EQ(ranged->getParameterID(), row.id);
        EXPECT_EQ(ranged->getVersionHint(), 1);
        // The argument is a maximum length, set high enough that the names are not cut before the
        // comparison.
        EXPECT_EQ(ranged->getName(256), row.name);
        EXPECT_EQ(ranged->getLabel(), "");
        EXPECT_TRUE(ids.insert(ranged->getParameterID()).second) << "duplicate ID";

        const auto& range = ranged->getNormalisableRange();
        switch (row.kind)
        {
            case ParamKind::Float:
                ASSERT_NE(dynamic_cast<juce::AudioParameterFloat*>(ranged), nullptr);
                // The range fields are plain copies of the row's numbers, so they are compared
                // exactly. Only the default, which travels through the 0 to 1 scale and back, gets
                // a tolerance.
                EXPECT_EQ(range.start, row.min);
                EXPECT_EQ(range.end, row.max);
                EXPECT_EQ(range.interval, row.interval);
                EXPECT_EQ(range.skew, row.skew);
                EXPECT_FALSE(range.symmetricSkew);
                // The tolerance grows with the range: 0.001 on a 0 to 10 knob, about 2 on the 20
                // to 20000 cutoff.
                EXPECT_NEAR(range.convertFrom0to1(ranged->getDefaultValue()), row.defaultValue,
                            1.0e-4f * (row.max - row.min));
                // A default the knob cannot show would jump on the first touch.
                EXPECT_FLOAT_EQ(range.snapToLegalValue(row.defaultValue), row.defaultValue);
                break;
            case ParamKind::Choice:
            {
                auto* choice = dynamic_cast<juce::AudioParameterChoice*>(ranged);
                ASSERT_NE(choice, nullptr);
                ASSERT_NE(row.choices, nullptr);
                EXPECT_EQ(choice->choices, listTexts(*row.choices));
                // getIndex reads the current choice, which equals the default only because the
                // fixture reset the parameters. The Bool and Int cases rely on the same thing.
                EXPECT_EQ(choice->getIndex(), static_cast<int>(row.defaultValue));
                EXPECT_LT(choice->getIndex(), choice->choices.size());
                break;
            }
            case ParamKind::Bool:
            {
                auto* toggle = dynamic_cast<juce::AudioParameterBool*>(ranged);
                ASSERT_NE(toggle, nullptr);
                // The row stores each default as a float, so a switch counts as on from 0.5
                // upwards.
                EXPECT_EQ(toggle->get(), row.defaultValue >= 0.5f);
                break;
            }
            case ParamKind::Int:
            {
                auto* integer = dynamic_cast<juce::AudioParameterInt*>(ranged);
                ASSERT_NE(integer, nullptr);
                EXPECT_EQ(integer->getRange().getStart(), static_cast<int>(row.min));
                EXPECT_EQ(integer->getRange().getEnd(), static_cast<int>(row.max));
                EXPECT_EQ(integer->get(), static_cast<int>(row.defaultValue));
                break;
            }
        }
    }
}

TEST_F(ParameterCatalogueTest, KindTotalsAndKnobRanges)
{
    int floats = 0, choices = 0, bools = 0, ints = 0, zeroToTen = 0, bipolar = 0;
    for (auto* p : processor->getParameters())
    {
        if (auto* f = dynamic_cast<juce::AudioParameterFloat*>(p))
        {
            ++floats;
            zeroToTen += f->range.start == 0.0f && f->range.end == 10.0f ? 1 : 0;
            bipolar += f->range.start == -5.0f && f->range.end == 5.0f ? 1 : 0;
        }
        choices += dynamic_cast<juce::AudioParameterChoice*>(p) != nullptr ? 1 : 0;
        bools += dynamic_cast<juce::AudioParameterBool*>(p) != nullptr ? 1 : 0;
        ints += dynamic_cast<juce::AudioParameterInt*>(p) != nullptr ? 1 : 0;
    }
    // The four kinds add up to 279, the same total as the group sizes in the next test. Adding or
    // removing a row means updating its kind here, its group's size there, and the literal indexes
    // of rows that move.
    EXPECT_EQ(floats, 163);
    EXPECT_EQ(choices, 54);
    EXPECT_EQ(bools, 60);
    EXPECT_EQ(ints, 2);
    EXPECT_EQ(zeroToTen, 115);
    EXPECT_EQ(bipolar, 9);
}

TEST_F(ParameterCatalogueTest, GroupsStandInLayoutOrder)
{
    struct Expected
    {
        const char* id;
        const char* name;
        int size;
        const char* firstId;
        const char* lastId;
    };
    // Table order is layout order. The sizes place each group: Synth starts at 8, Brass at 8 + 120
    // = 128, and the FX rack at 228, ending at 278.
    const Expected expected[] = {
        { "grp_perf_xy", "Perform XY", 8, "PERF_PAD1_X", "PERF_PAD4_Y" },
        { "grp_synth", "Synth", 120, "SYNTH_VCO1_ON", "SYNTH_VCO3_LFO_ROUTE" },
        { "grp_brass", "Brass", 18, "BRASS_SCALE_16", "BRASS_OUTPUT" },
        { "grp_strings", "Strings", 18, "STRINGS_SCALE_16", "STRINGS_OUTPUT" },
        { "grp_flanger", "Flanger", 7, "FLANGER_SPEED", "FLANGER_ROUTE_STRINGS" },
        { "grp_arp", "Arpeggiator", 15, "ARP_ON", "LFO_FADE_TIME" },
        { "grp_perf", "Performance", 15, "TOTAL_TUNE", "TEMPERAMENT" },
        { "grp_mpe", "Aftertouch & MPE", 6, "AT_VCF_CUTOFF", "MPE_ENABLED" },
        { "grp_space", "Delay & Reverb", 8, "DELAY_TIME", "REVERB_MIX" },
        { "grp_seq", "Shaper Step Sequencer", 13, "SEQ_ON", "SEQ_MIX" },
        { "grp_fxrack", "Modular FX Rack", 51, "FX_SLOT_0_ON", "FX_RACK_SOFTCLIP" },
    };

    const auto groups = processor->getParameterTree().getSubgroups(false);
    // Guards the indexing of expected by g below.
    ASSERT_EQ(groups.size(), static_cast<int>(std::size(expected)));
    int flatIndex = 0;
    for (int g = 0; g < groups.size(); ++g)
    {
        SCOPED_TRACE(expected[g].id);
        EXPECT_EQ(groups[g]->getID(), expected[g].id);
        EXPECT_EQ(groups[g]->getName(), expected[g].name);
        EXPECT_EQ(groups[g]->getSeparator(), "/");
        // Groups must not nest: getParameters(false) lists only direct members, so parameters in a
        // subgroup would be missed by the size and index checks.
        EXPECT_TRUE(groups[g]->getSubgroups(false).isEmpty());

        const auto members = groups[g]->getParameters(false);
        // Every expected size is above zero, so passing this also guarantees that getFirst and
        // getLast return a parameter to dereference.
        ASSERT_EQ(members.size(), expected[g].size);
        EXPECT_EQ(dynamic_cast<juce::RangedAudioParameter*>(members.getFirst())->getParameterID(),
                  expected[g].firstId);
        EXPECT_EQ(dynamic_cast<juce::RangedAudioParameter*>(members.getLast())->getParameterID(),
                  expected[g].lastId);
        // The flat list, which hosts index by, is the groups one after the other.
        EXPECT_EQ(members.getFirst()->getParameterIndex(), flatIndex);
        flatIndex += members.size();
    }

    struct Placed
    {
        const char* id;
        int index;
    };
    // Spot checks inside the groups, where a swap would leave the first ID, last ID and size
    // unchanged. LFO_FADE_TIME, for example, is the last of 15 in a group starting at 171, so its
    // index is 171 + 14 = 185.
    for (const auto& [id, index] : { Placed { "FX_SLOT_0_P1", 231 }, Placed { "FX_SLOT_3_TYPE", 254 },
                                     Placed { "SYNTH_PITCH_BEND_RANGE", 184 }, Placed { "LFO_FADE_TIME", 185 },
                                     Placed { "FX_SLOT_5_P5", 275 } })
        EXPECT_EQ(param(id).getParameterIndex(), index) << id;
}

// Rows whose range, step or curve differs from the common 0.01-step linear knob, and what the
// knob does with them: positions map through the skew, then snap to the step counted from the
// range's start.
TEST_F(ParameterCatalogueTest, UnusualFloatRangesMapAndSnap)
{
    struct Row
    {
        const char* id;
        float min, max, interval, skew, defaultValue;
    };
    // An interval of 0, as on PERF_PAD3_Y, means no snapping at all. A skew below 1 gives the low
    // end more of the knob's travel, and a skew of 1 is linear.
    const Row rows[] = {
        { "SYNTH_HPF_CUTOFF", 15.0f, 1500.0f, 0.1f, 0.35f, 15.0f },
        { "SYNTH_VCO2_HPF_CUTOFF", 15.0f, 1500.0f, 0.1f, 0.35f, 15.0f },
        { "SYNTH_VCO3_HPF_CUTOFF", 15.0f, 1500.0f, 0.1f, 0.35f, 15.0f },
        { "SEQ_FILTER_CUTOFF", 20.0f, 20000.0f, 0.5f, 0.25f, 1400.0f },
        { "SEQ_PITCH_DEPTH", -24.0f, 24.0f, 0.5f, 1.0f, 0.0f },
        { "LFO_SPEED", 0.05f, 20.0f, 0.01f, 1.0f, 5.0f },
        { "LFO2_SPEED", 0.05f, 20.0f, 0.01f, 1.0f, 3.0f },
        { "PERF_PAD3_Y", 0.0f, 1.0f, 0.0f, 1.0f, 0.5f },
        { "DELAY_TIME", 0.02f, 1.2f, 0.01f, 1.0f, 0.35f },
        { "TOTAL_TUNE", -100.0f, 100.0f, 0.01f, 1.0f, 0.0f },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.id);
        auto& p = paramAs<juce::AudioParameterFloat>(r.id);
        EXPECT_EQ(p.range.start, r.min);
        EXPECT_EQ(p.range.end, r.max);
        EXPECT_EQ(p.range.interval, r.interval);
        EXPECT_EQ(p.range.skew, r.skew);
        // This is the current value after a trip through the 0 to 1 scale, so it is compared with
        // float tolerance, unlike the stored range fields above.
        EXPECT_FLOAT_EQ(p.get(), r.defaultValue);
    }

    // Halfway along the knob: 15 + 1485 * 0.5^(1 / 0.35) = 219.946..., snapped to 0.1.
    EXPECT_NEAR(paramAs<juce::AudioParameterFloat>("SYNTH_HPF_CUTOFF").convertFrom0to1(0.5f), 219.9f, 1.0e-3f);
    // 20 + 19980 * 0.5^4 = 1268.75, snapped to the 0.5 grid from 20: 1269.
    auto& seqCutoff = paramAs<juce::AudioParameterFloat>("SEQ_FILTER_CUTOFF");
    EXPECT_NEAR(seqCutoff.convertFrom0to1(0.5f), 1269.0f, 1.0e-3f);
    // 20.74 lies 1.48 steps of 0.5 above the start, which rounds to one step: 20.5.
    EXPECT_NEAR(seqCutoff.range.snapToLegalValue(20.74f), 20.5f, 1.0e-4f);

    // LFO speed steps count from 0.05, so the slowest setting is reachable and exact.
    auto& lfoSpeed = paramAs<juce::AudioParameterFloat>("LFO_SPEED");
    EXPECT_NEAR(lfoSpeed.convertFrom0to1(0.0f), 0.05f, 1.0e-6f);
    // 0.054 is 0.4 of a step above the start and falls back to 0.05; 0.056 is 0.6 of a step and
    // goes up to 0.06. A value below the range, such as 0, is clamped to the start.
    EXPECT_NEAR(lfoSpeed.range.snapToLegalValue(0.054f), 0.05f, 1.0e-6f);
    EXPECT_NEAR(lfoSpeed.range.snapToLegalValue(0.056f), 0.06f, 1.0e-6f);
    EXPECT_NEAR(lfoSpeed.range.snapToLegalValue(0.0f), 0.05f, 1.0e-6f);

    // The three high-pass cutoffs are the synth section's only stepped or curved exceptions.
    for (const auto& groupInfo : ParameterCatalogue::groups)
    {
        if (std::string(groupInfo.id) != "grp_synth")
            continue;
        // A group covers numRows consecutive rows from firstRow, with the end excluded. This lets
        // the loop check the catalogue directly without going through the processor.
        for (int i = groupInfo.firstRow; i < groupInfo.firstRow + groupInfo.numRows; ++i)
        {
            const auto& row = ParameterCatalogue::rows[i];
            // The substring matches the cutoffs of all three oscillators, with or without VCO2 or
            // VCO3 in the ID.
            const bool highPass = std::string(row.id).find("HPF_CUTOFF") != std::string::npos;
            if (row.kind == ParamKind::Float && ! highPass)
            {
                EXPECT_TRUE(row.interval == 0.01f && row.skew == 1.0f) << row.id;
            }
        }
    }
}

TEST_F(ParameterCatalogueTest, WholeNumberParameters)
{
    auto& bend = paramAs<juce::AudioParameterInt>("SYNTH_PITCH_BEND_RANGE");
    auto& length = paramAs<juce::AudioParameterInt>("SEQ_LENGTH");
    // Expects untouched defaults, which holds only while other tests in the suite leave these two
    // parameters as they found them.
    EXPECT_EQ(bend.get(), 2);
    EXPECT_EQ(length.get(), 16);
    EXPECT_EQ(bend.getRange(), juce::Range<int>(1, 12));
    EXPECT_EQ(length.getRange(), juce::Range<int>(2, 32));

    // A host writing an in-between position lands on a whole number.
    bend.setValueNotifyingHost(bend.convertTo0to1(5.4f));
    EXPECT_EQ(bend.get(), 5);
    // The tree's raw value is in the parameter's own units, so it reads 5 and not the normalised
    // position (5 - 1) / 11.
    EXPECT_EQ(processor->getValueTreeState().getRawParameterValue("SYNTH_PITCH_BEND_RANGE")->load(), 5.0f);
    // Restores the default for the tests that follow. The cast is needed because AudioParameterInt
    // makes its getDefaultValue override private, while the base class keeps it public.
    bend.setValueNotifyingHost(static_cast<juce::AudioProcessorParameter&>(bend).getDefaultValue());
    EXPECT_EQ(bend.get(), 2);
}

TEST_F(ParameterCatalogueTest, ChoiceTextsAndDefaults)
{
    auto& oversampling = paramAs<juce::AudioParameterChoice>("SYNTH_VOICE_OVERSAMPLING");
    // Order matters as much as wording: a choice is selected by its index, so 1x is number 2 here
    // although it is the lowest rate.
    EXPECT_EQ(oversampling.choices, juce::StringArray({ "2x Standard", "4x Ultra HD", "1x Eco (Low CPU)" }));

    auto& filterMode = paramAs<juce::AudioParameterChoice>("SYNTH_VCF_MODE");
    ASSERT_EQ(filterMode.choices.size(), 6);
    EXPECT_EQ(filterMode.choices[4], "NOT");
    EXPECT_EQ(filterMode.choices[5], "18d");

    struct Default
    {
        const char* id;
        int index;
        const char* text;
        int listSize;
    };
    // The number is a position in the list, not the value shown: MASTER_TRANSPOSE has index 2
    // because "0" is the middle of five texts. The default need not come first either, as with
    // "EMPTY SLOT" at 16.
    const Default defaults[] = {
        { "CIRCUIT_AGE", 1, "Classic 1980", 4 },
        { "MASTER_TRANSPOSE", 2, "0", 5 },
        { "OVERSAMPLING", 0, "Off (1x)", 4 },
        { "SEQ_RATE", 7, "1/16", 12 },
        { "ARP_RATE_SYNC", 3, "1/16", 6 },
        { "ARP_OCTAVE", 1, "2 OCT", 4 },
        { "LFO_SYNC_RATE", 8, "1/4", 17 },
        { "LFO2_SYNC_RATE", 8, "1/4", 17 },
        { "LFO2_WAVE", 1, "Triangle", 6 },
        { "LFO2_TARGET", 1, "Filter", 3 },
        { "SYNTH_DRIVE_MODE", 1, "WARM", 2 },
        { "SYNTH_SPLIT", 1, "Full (L+H)", 3 },
        { "SYNTH_VCO3_LFO_ROUTE", 1, "LFO 1", 3 },
        { "TEMPERAMENT", 0, "Equal 12-TET", 6 },
        { "FX_SLOT_3_TYPE", 16, "EMPTY SLOT", 45 },
        { "SYNTH_VCO2_WAVE", 0, "Sawtooth", 48 },
    };
    for (const auto& d : defaults)
    {
        SCOPED_TRACE(d.id);
        auto& p = paramAs<juce::AudioParameterChoice>(d.id);
        EXPECT_EQ(p.getIndex(), d.index);
        EXPECT_EQ(p.getCurrentChoiceName(), d.text);
        // The length matters even when the default stays put, because hosts work with normalised
        // positions: index 1 of 4 choices sits at 1/3, but index 1 of 5 would sit at 1/4.
        EXPECT_EQ(p.choices.size(), d.listSize);
    }
}

// The wave parameters' texts are the waveform table's display names, so the panel, the wave menu
// and the parameter can never disagree about which wave a number is.
TEST_F(ParameterCatalogueTest, WaveChoicesAreTheWaveformTable)
{
    juce::StringArray names;
    for (const auto& info : VynDSP::WavetableBank::waveInfos)
        names.add(info.displayName);

    for (const char* id : { "SYNTH_VCO1_WAVE", "SYNTH_VCO2_WAVE", "SYNTH_VCO3_WAVE" })
    {
        auto& wave = paramAs<juce::AudioParameterChoice>(id);
        EXPECT_EQ(wave.choices, names) << id;
        const auto& asParameter = static_cast<const juce::AudioProcessorParameter&>(wave);
        // 47 is the last of 48 waves, so this asks for the text at the top of the normalised
        // range. It goes through the base class because AudioParameterChoice makes its getText
        // override private.
        EXPECT_EQ(asParameter.getText(wave.convertTo0to1(47.0f), 64), "Alien Vocal") << id;
    }

    std::set<std::string> ids;
    for (int n = 0; n < VynDSP::WavetableBank::numWaves; ++n)
    {
        const auto& info = VynDSP::WavetableBank::waveInfos[n];
        static const char* const categoryNames[] = { "Analog", "Digital", "Spectral", "Vowel" };
        // Waves stand in blocks of 12 per category, and integer division finds the block: 11 gives
        // 0, 12 gives 1 and 47 gives 3. A wave inserted mid-table would shift later ones across a
        // boundary, and a 49th would need a fifth category name.
        EXPECT_EQ(info.category, n / 12) << n;
        EXPECT_STREQ(info.categoryName, categoryNames[n / 12]) << n;
        EXPECT_TRUE(ids.insert(info.id).second) << info.id;
    }
}

// Every choice of the filter-mode parameters is a mode the voices' filters know, and no mode is
// out of the knob's reach.
TEST_F(ParameterCatalogueTest, FilterModeChoicesAreTheFilterModes)
{
    // The tables are tied by count, so adding a filter mode also calls for a name in
    // filterModeNames. The loop then confirms that all three mode parameters offer the full list.
    const int modes = static_cast<int>(std::size(VynDSP::filterModes));
    EXPECT_EQ(ParameterCatalogue::filterModeNames.size, modes);
    for (const char* id : { "SYNTH_VCF_MODE", "SYNTH_VCO2_VCF_MODE", "SYNTH_VCO3_VCF_MODE" })
        EXPECT_EQ(paramAs<juce::AudioParameterChoice>(id).choices.size(), modes) << id;
}

// Needs no fixture, since it uses the catalogue's static tables without a processor.
TEST(ParameterCatalogue, LookupsAndOutOfRangeTexts)
{
    EXPECT_EQ(ParameterCatalogue::indexOf("PERF_PAD1_X"), 0);
    // The last of 279 rows, so this index moves whenever a row is added or removed anywhere.
    EXPECT_EQ(ParameterCatalogue::indexOf("FX_RACK_SOFTCLIP"), 278);
    EXPECT_EQ(ParameterCatalogue::indexOf("STRINGS_VIBRATO_OFF"), -1);
    // Matching is case-sensitive. A miss is a null pointer from find and -1 from indexOf.
    EXPECT_EQ(ParameterCatalogue::find("synth_vco1_on"), nullptr);
    ASSERT_NE(ParameterCatalogue::find("CIRCUIT_AGE"), nullptr);
    EXPECT_STREQ(ParameterCatalogue::find("CIRCUIT_AGE")->name, "Circuit Age");

    // Probes one step outside each end of the 45-entry list, where the valid indexes are 0 to 44.
    // The 48 waveform names get the same check at their upper end.
    EXPECT_STREQ(ParameterCatalogue::fxTypeNames.text(-1), "");
    EXPECT_STREQ(ParameterCatalogue::fxTypeNames.text(45), "");
    EXPECT_STREQ(ParameterCatalogue::waveformNames.text(48), "");
    EXPECT_STREQ(ParameterCatalogue::waveformNames.text(0), "Sawtooth");
}
