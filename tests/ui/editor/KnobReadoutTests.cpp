/*
 * Feeds knobs, rectangles and countdowns to the functions behind the knob readout and compares the
 * results with fixed tables. The text tests pass a bare slider and the processor's parameter tree
 * to formatKnobValue, which recognises the knob by a property on it or, without one, by its
 * component ID. Effect knobs read according to the module loaded in slot 1, so that is chosen
 * before the table runs. The placement and timer tests use no slider at all: numbers go in and the
 * returned bounds or tick are checked.
 */
#include "../UiTestSupport.h"
#include "processor/PluginProcessor.h"
#include "ui/editor/KnobReadout.h"
#include "ui/look/ControlProperties.h"

#include <gtest/gtest.h>

namespace
{
using namespace orvelin::test::ui;

class KnobReadout : public UiTest
{
protected:
    // The slider is never attached to a parameter; the paramID property alone tells the formatter
    // which one it stands for.
    juce::String text(const juce::String& id, double min, double max, double value, const juce::String& suffix = {})
    {
        juce::Slider knob(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        // Set before the value, because setValue clamps to the range in force: -2.5 needs the -5
        // to 5 range to be there first.
        knob.setRange(min, max);
        knob.setTextValueSuffix(suffix);
        knob.getProperties().set(VynUI::ControlProperties::paramID, id);
        knob.setValue(value, juce::dontSendNotification);
        return formatKnobValue(&knob, processor.getValueTreeState());
    }

    // Declared before the processor, so it is constructed first and destroyed last and covers the
    // processor's whole life.
    orvelin::test::ScopedTemporaryHome home;
    VynAudioProcessor processor;
};

TEST_F(KnobReadout, ValuesReadInTheEnginesUnits)
{
    // Slot 1 holds a compressor whose second knob is RATIO and fifth is MIX.
    auto* type = processor.getValueTreeState().getParameter("FX_SLOT_1_TYPE");
    ASSERT_NE(type, nullptr);
    // The host-facing setter takes a normalised value, hence the conversion of module number 43 to
    // 0..1.
    type->setValueNotifyingHost(type->convertTo0to1(43.0f));
    ASSERT_STREQ(VynDSP::fxModuleInfo(43)->knobLabels[1], "RATIO");

    struct Row
    {
        const char* id;
        double min, max, value;
        const char* expected;
    };
    // Some rows worked out: transpose moves 12 st per step around 2, so 1 gives (1 - 2) * 12 =
    // -12; EG_INT -2.5 of 5 is -50 %; balance 2 lies 3 of 5 steps left of the middle, L 60 %. The
    // -0.01 rows make sure that a value rounding to zero loses its minus sign.
    const Row rows[] = {
        {"SYNTH_EG_ATTACK", 0, 10, 0, "1 ms"},
        {"SYNTH_EG_ATTACK", 0, 10, 10, "4.50 s"},
        {"SYNTH_EG_DECAY", 0, 10, 5, "1.08 s"},
        {"SYNTH_VCF_CUTOFF", 0, 10, 0, "20 Hz"},
        {"SYNTH_VCF_CUTOFF", 0, 10, 5, "632 Hz"},
        {"SYNTH_VCF_CUTOFF", 0, 10, 10, "20.0 kHz"},
        {"SYNTH_VCF_CUTOFF", 0, 10, 6.2, "1.45 kHz"},
        {"SYNTH_VOLUME", 0, 10, 8, "0.0 dB"},
        {"SYNTH_VOLUME", 0, 10, 10, "+6.0 dB"},
        {"SYNTH_VOLUME", 0, 10, 4, "-18.0 dB"},
        {"SYNTH_VOLUME", 0, 10, 0, "-inf dB"},
        {"MASTER_TRANSPOSE", 0, 4, 0, "-24 st"},
        {"MASTER_TRANSPOSE", 0, 4, 1, "-12 st"},
        {"MASTER_TRANSPOSE", 0, 4, 2, "0 st"},
        {"MASTER_TRANSPOSE", 0, 4, 3, "+12 st"},
        {"MASTER_TRANSPOSE", 0, 4, 4, "+24 st"},
        {"SYNTH_VCF_EG_INT", -5, 5, -2.5, "-50 %"},
        {"SYNTH_VCF_EG_INT", -5, 5, 0, "0 %"},
        {"SYNTH_VCF_EG_INT", -5, 5, -0.01, "0 %"},
        {"STRINGS_KBD_BALANCE", 0, 10, 5.2, "MID"},
        {"STRINGS_KBD_BALANCE", 0, 10, 2, "L 60 %"},
        {"STRINGS_EQ_LOW", -5, 5, -0.01, "0.0 dB"},
        {"SYNTH_PORTA_TIME", 0, 10, 0, "OFF"},
        {"LFO_SYNC_RATE", 0, 16, 0, "4/1 (Sync)"},
        {"TOTAL_VOLUME", 0, 10, 2.5, "-18.1 dB"},
        {"FX_SLOT_1_P2", 0, 10, 10, "INF:1"},
        {"FX_SLOT_1_P5", 0, 10, 7.5, "75 %"},
        {"FX_SLOT_1_P1", 0, 10, 0, "-40.0 dB"},
        // No knob 6 or 0 on a module: the knob's own range speaks.
        {"FX_SLOT_1_P6", 0, 10, 2.5, "25 %"},
        {"FX_SLOT_1_P0", 0, 10, 5, "50 %"},
        {"FX_SLOT_1_PARALLEL", 0, 1, 1, "100 %"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(text(row.id, row.min, row.max, row.value), row.expected) << row.id << " at " << row.value;

    // An ID with no parameter behind it falls back to the plain number and the slider's suffix,
    // without padding zeros: 3, not 3.0.
    EXPECT_EQ(text("SOMETHING_ELSE", 0, 10, 2.5, " ms"), "2.5 ms");
    EXPECT_EQ(text("SOMETHING_ELSE", 0, 10, 3, " ms"), "3 ms");
    EXPECT_EQ(formatKnobValue(nullptr, processor.getValueTreeState()), "");
}

TEST_F(KnobReadout, ANamelessKnobIsKnownByItsComponentId)
{
    // No paramID is set here. The ID picks its own scale too: 7 reads 0.0 dB, where SYNTH_VOLUME
    // needs 8.
    juce::Slider knob;
    knob.setRange(0, 10);
    knob.setValue(7, juce::dontSendNotification);
    knob.setComponentID("master_vol");
    EXPECT_EQ(formatKnobValue(&knob, processor.getValueTreeState()), "0.0 dB");
}

TEST_F(KnobReadout, PopupSitsBesideTheKnobInsideTheCanvas)
{
    struct Row
    {
        juce::Rectangle<int> knob;
        float textWidth;
        juce::Rectangle<float> expected;
    };
    // First row: x = 100 + 40 + 4, width = 30 + 14, y = 300 + 20 - 9, which centres the 18 px
    // height on the knob. In the second, 1544 + 44 would pass 1560, so x = 1500 - 4 - 44. The
    // lower limit is 720 - 18 - 8 = 694.
    const Row rows[] = {
        {{100, 300, 40, 40}, 30, {144, 311, 44, 18}},
        // Near the right edge the popup goes to the knob's left.
        {{1500, 300, 40, 40}, 30, {1452, 311, 44, 18}},
        // Near the top it is held at y 8, near the bottom 26 px clear of it.
        {{100, 0, 40, 20}, 30, {144, 8, 44, 18}},
        {{100, 700, 40, 40}, 30, {144, 694, 44, 18}},
        // A short text keeps the popup 28 wide.
        {{100, 300, 40, 40}, 4, {144, 311, 28, 18}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(VynUI::knobReadoutBounds(row.knob, row.textWidth, 1560, 720), row.expected) << row.knob.toString();
}

TEST_F(KnobReadout, TimerTicksEndReadoutsUnlessTheKnobIsHeld)
{
    struct Row
    {
        int countdown;
        bool hasKnob, held;
        int nextCountdown;
        bool clear;
    };
    // Holding the knob does not stop the countdown (1 becomes 0), it only holds back the clear.
    // The sixth row is the release afterwards: already at 0 and no longer held, so it clears.
    // Without a knob there is nothing to clear, and the count stops at 0 instead of going
    // negative.
    const Row rows[] = {
        {15, true, false, 14, false}, {2, true, false, 1, false},  {1, true, false, 0, true},
        {1, true, true, 0, false},    {0, true, true, 0, false},   {0, true, false, 0, true},
        {0, false, false, 0, false},  {1, false, false, 0, false},
    };
    for (const auto& row : rows)
    {
        const auto tick = VynUI::stepKnobReadout(row.countdown, row.hasKnob, row.held);
        EXPECT_EQ(tick.countdown, row.nextCountdown) << row.countdown << row.hasKnob << row.held;
        EXPECT_EQ(tick.clear, row.clear) << row.countdown << row.hasKnob << row.held;
    }
}
} // namespace
