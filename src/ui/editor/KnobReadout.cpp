/*
 * Turns a knob's value into text with a unit, and places and times the popup that shows it.
 * formatKnobValue finds the knob's ID and tries the table of known IDs first, then the effect-slot
 * rules, then a generic text; an empty string from one stage passes the value to the next. The
 * small formatters at the top do the rounding, so the stages only map knob positions to physical
 * units. The popup functions are pure: the caller holds the countdown and passes it in on each
 * tick.
 */
#include "ui/editor/KnobReadout.h"

#include "dsp/effects/rack/FXModuleList.h"
#include "dsp/voices/mod/GlobalLFO.h"
#include "ui/look/ControlProperties.h"

#include <cmath>
#include <cstdio>

namespace
{
// Half away from zero, as a reader expects of a readout; the result is never "-0".
long nearest(double x)
{
    // NaN and infinity become 0, because lround gives no specified result for them.
    return std::isfinite(x) ? std::lround(x) : 0;
}

juce::String integer(double x)
{
    return juce::String(static_cast<juce::int64>(nearest(x)));
}

// Exactly n digits after the point; a value that rounds to zero is written without a minus.
juce::String fixed(double x, int decimals)
{
    if (!std::isfinite(x))
        x = 0.0;
    char text[64];
    std::snprintf(text, sizeof(text), "%.*f", decimals, x);
    juce::String s(text);
    // At one decimal -0.04 prints as "-0.0"; nothing is left once zeros and points are removed, so
    // the minus goes. "-0.1" leaves a 1 and keeps it.
    if (s.startsWithChar('-') && s.substring(1).removeCharacters("0.").isEmpty())
        s = s.substring(1);
    return s;
}

juce::String signedInteger(double x)
{
    // The sign is chosen after rounding, so 0.4 reads "0" and 0.5 reads "+1".
    const long n = nearest(x);
    return (n > 0 ? "+" : "") + juce::String(static_cast<juce::int64>(n));
}

// "+" before values that read as positive at one decimal.
juce::String signedDb(double x)
{
    return (x > 0.05 ? "+" : "") + fixed(x, 1) + " dB";
}

juce::String clampedPercent(double x)
{
    return juce::String(static_cast<juce::int64>(juce::jlimit(0L, 100L, nearest(x)))) + " %";
}

juce::String timeText(double s)
{
    // Negative times also end here.
    if (s < 0.0005)
        return "0 ms";
    if (s < 1.0)
    {
        const double m = 1000.0 * s;
        // Times within 0.05 ms of a whole number lose their decimal: 5.02 ms reads "5 ms", while
        // 5.3 ms keeps "5.3 ms". From 9.95 ms up, whole numbers are used, so "10.0 ms" cannot
        // appear.
        if (std::abs(m - static_cast<double>(nearest(m))) < 0.05)
            return integer(m) + " ms";
        return (m < 9.95 ? fixed(m, 1) : integer(m)) + " ms";
    }
    return fixed(s, 2) + " s";
}

juce::String frequencyText(double f)
{
    // The limits sit where rounding would add a digit: 999.4 reads "999 Hz" but 999.6 reads "1.00
    // kHz", and from 9995 one decimal is dropped to give "10.0 kHz" instead of "10.00 kHz".
    if (f < 999.5)
        return integer(f) + " Hz";
    if (f >= 9995.0)
        return fixed(f / 1000.0, 1) + " kHz";
    return fixed(f / 1000.0, 2) + " kHz";
}

juce::String levelText(double v, double unity)
{
    if (v <= 0.05)
        return "-inf dB";
    if (std::abs(v - unity) < 0.05)
        return "0.0 dB";
    if (v > unity)
        return "+" + fixed((v - unity) * 6.0 / (10.0 - unity), 1) + " dB";
    return fixed((v / unity - 1.0) * 36.0, 1) + " dB";
}

juce::String rateText(double r)
{
    return fixed(r, r < 10.0 ? 2 : 1) + " Hz";
}

double cutoffCurve(double v)
{
    // Equal knob steps multiply the frequency by equal factors: 0 gives 20 Hz, 5 about 632 Hz and
    // 10 gives 20 kHz.
    return 20.0 * std::pow(1000.0, v / 10.0);
}

// A knob of an effect-rack slot, "FX_SLOT_<n>_P<k>", shows the unit of its module's k-th knob.
// Empty when the ID names no knob 1..5 of a slot, so the caller falls back to the generic text.
juce::String effectKnobText(const juce::String& id, double v, const juce::AudioProcessorValueTreeState& parameters)
{
    // "FX_SLOT_3_P2" splits into slot "3" and knob "2". When "_P" is absent JUCE returns the whole
    // string, which the digit test then rejects.
    const juce::String afterPrefix = id.fromFirstOccurrenceOf("FX_SLOT_", false, false);
    const juce::String slot = afterPrefix.upToFirstOccurrenceOf("_P", false, false);
    const juce::String knobText = id.fromLastOccurrenceOf("_P", false, false);
    if (slot.isEmpty() || knobText.isEmpty() || !slot.containsOnly("0123456789") ||
        !knobText.containsOnly("0123456789") || knobText.length() > 2)
        return {};
    const int knob = knobText.getIntValue();
    if (knob < 1 || knob > 5)
        return {};

    // Row 0 stands in when the type parameter is absent, negative or not finite; larger values are
    // capped at 44.
    int row = 0;
    if (const auto* type = parameters.getRawParameterValue("FX_SLOT_" + slot + "_TYPE"))
    {
        const double raw = type->load();
        if (std::isfinite(raw) && raw >= 0.0)
            row = static_cast<int>(juce::jmin(44L, nearest(raw)));
    }
    // Without module info the label stays empty, matches no test below and ends as a percentage.
    // Upper-casing makes the tests independent of the label's case.
    const auto* info = VynDSP::fxModuleInfo(row);
    const juce::String label =
        info != nullptr ? juce::String(info->knobLabels[knob - 1]).toUpperCase() : juce::String();

    static const char* const ratios[] = {"1:1", "1.5:1", "2:1", "3:1", "4:1", "6:1", "8:1", "10:1", "20:1", "INF:1"};
    const double x = v / 10.0;
    if (label.contains("CUT") || label == "MID F" || label == "FORMANT")
        return frequencyText(cutoffCurve(v));
    // Offsets keep the shortest time above zero: a value of 0 reads "10 ms" and 10 reads "1.50 s".
    if (label == "TIME")
        return timeText(1.49 * x + 0.01);
    // Squaring x gives finer steps at the low end: a value of 5 yields 2.1 s, and 10 yields 8.1 s.
    if (label == "DECAY")
        return timeText(8.0 * x * x + 0.1);
    if (label == "ATTACK")
        return timeText(2.0 * x * x + 0.001);
    if (label == "RATE" || label == "SPEED" || label == "ROTOR")
        return rateText(15.0 * x * x + 0.05);
    // The middle position 5 is flat; 0 and 10 give -12 and +12 dB.
    if (label == "LOW" || label == "HIGH" || label == "MID G" || label == "BASS" || label == "TREBLE")
        return signedDb(2.4 * (v - 5.0));
    if (label == "THRESH")
        return fixed(40.0 * x - 40.0, 1) + " dB";
    if (label == "MAKEUP" || label == "OUTPUT")
        return signedDb(24.0 * x);
    // Ten ratios are spread over the travel: a value of 5 gives 4.5, which rounds to index 5,
    // "6:1". The clamp keeps the index inside the array.
    if (label == "RATIO")
        return ratios[juce::jlimit(0L, 9L, nearest(9.0 * x))];
    if (label == "BITS")
        return juce::String(static_cast<juce::int64>(juce::jlimit(4L, 16L, nearest(12.0 * x + 4.0)))) + " bit";
    if (label == "SRATE")
        return fixed(43.1 * x * x + 1.0, 1) + " kHz";
    // Centred on 5, so 0 and 10 read "-1000 Hz" and "+1000 Hz".
    if (label == "SHIFT")
        return signedInteger(200.0 * (v - 5.0)) + " Hz";
    if (label == "PITCH")
        return signedInteger(4.8 * (v - 5.0)) + " st";
    return clampedPercent(10.0 * v);
}

juce::String genericText(juce::Slider& knob, double v)
{
    const auto suffix = knob.getTextValueSuffix();
    if (suffix.isNotEmpty())
    {
        // Trailing zeros are trimmed only up to the point, so "10.0" becomes "10." and then "10",
        // not "1". The suffix is appended as it is, without an added space.
        auto number = fixed(v, 1);
        while (number.endsWithChar('0') && number.containsChar('.'))
            number = number.dropLastCharacters(1);
        if (number.endsWithChar('.'))
            number = number.dropLastCharacters(1);
        return number + suffix;
    }
    // The proportion follows the slider's skew, so this is the share of travel, not of the value
    // range. An empty range has no proportion and falls through to the plain number.
    if (knob.getMaximum() > knob.getMinimum())
        return clampedPercent(100.0 * knob.valueToProportionOfLength(v));
    return fixed(v, 1);
}

// IDs must match exactly, case included; an unknown ID returns an empty string, which
// formatKnobValue takes as a cue to try its next stage.
juce::String namedKnobText(const juce::String& id, double v)
{
    const double x = v / 10.0;
    const auto is = [&id](std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            if (id == name)
                return true;
        return false;
    };

    // The power of 2.5 leaves most of the travel to short times: 5 reads "796 ms" and 10 reads
    // "4.50 s".
    if (is({"SYNTH_EG_ATTACK"}))
        return timeText(4.5 * std::pow(x, 2.5) + 0.001);
    if (is({"SYNTH_EG_DECAY", "SYNTH_EG_RELEASE"}))
        return timeText(6.0 * std::pow(x, 2.5) + 0.02);
    if (is({"SYNTH_EG_SUSTAIN", "BRASS_EG_SUSTAIN", "SYNTH_VCF_RESO", "BRASS_VCF_RESO", "BRASS_VCF_EG_INT",
            "SYNTH_VEL_TO_FILTER"}))
        return clampedPercent(10.0 * v);
    if (is({"BRASS_EG_ATTACK"}))
        return timeText(4.0 * std::pow(x, 2.5) + 0.004);
    if (is({"BRASS_EG_DECAY", "BRASS_EG_RELEASE"}))
        return timeText(5.0 * std::pow(x, 2.5) + 0.02);
    if (is({"STRINGS_ATTACK"}))
        return timeText(4.5 * x + 0.005);
    if (is({"STRINGS_DECAY"}))
        return timeText(5.0 * x + 0.02);
    if (is({"STRINGS_SUSTAIN"}))
        return integer(10.0 * v) + " %";
    if (is({"STRINGS_RELEASE"}))
        return timeText(6.0 * x + 0.02);
    if (is({"SYNTH_VCF_CUTOFF"}))
        return frequencyText(cutoffCurve(v));
    // Runs from 25 Hz at 0 to 12.5 kHz at 10, a different curve from cutoffCurve.
    if (is({"BRASS_VCF_CUTOFF"}))
        return frequencyText(25.0 * std::pow(500.0, x));
    // These values are already in hertz.
    if (is({"SEQ_FILTER_CUTOFF", "SYNTH_HPF_CUTOFF"}))
        return frequencyText(v);
    if (is({"SYNTH_VCF_DRIVE"}))
        return fixed(v, 1) + " Drive";
    if (is({"SEQ_FILTER_RESO"}))
        return clampedPercent(v);
    if (is({"SYNTH_VCF_EG_INT"}))
        return signedInteger(20.0 * v) + " %";
    if (is({"SYNTH_VCO2_DETUNE"}))
        return signedInteger(50.0 * v / 5.0) + " ct";
    if (is({"TOTAL_TUNE"}))
        return signedInteger(v) + " ct";
    // The value is an index: 0 to 4 pick -24 to +24, and only entries from 3 up need a plus sign.
    if (is({"MASTER_TRANSPOSE"}))
    {
        static const int transposeSemitones[] = {-24, -12, 0, 12, 24};
        const auto i = static_cast<size_t>(juce::jlimit(0L, 4L, nearest(v)));
        return (i >= 3 ? "+" : "") + juce::String(transposeSemitones[i]) + " st";
    }
    if (is({"SYNTH_PITCH_BEND_RANGE"}))
        return integer(v) + " st";
    if (is({"SEQ_PITCH_DEPTH"}))
        return signedInteger(v) + " st";
    if (is({"SYNTH_PORTA_TIME"}))
        return v <= 0.005 ? juce::String("OFF") : timeText(v);
    if (is({"SYNTH_UNISON_DETUNE"}))
        return integer(5.0 * v) + " ct";
    // Unity is at 5. Above it the scale is linear, so 7.5 reads "+6.0 dB"; below it is
    // logarithmic, so 2.5 reads "-18.1 dB".
    if (is({"TOTAL_VOLUME"}))
    {
        if (v <= 0.05)
            return "-inf dB";
        if (std::abs(v - 5.0) <= 0.02)
            return "0.0 dB";
        if (v > 5.0)
            return "+" + fixed(2.4 * (v - 5.0), 1) + " dB";
        return fixed(60.0 * std::log10(juce::jmax(v / 5.0, 0.0001)), 1) + " dB";
    }
    if (is({"SYNTH_VOLUME", "BRASS_VOLUME", "STRINGS_VOLUME"}))
        return levelText(v, 8.0);
    if (is({"FX_RACK_OUT_VOL", "master_vol"}))
        return levelText(v, 7.0);
    if (is({"STRINGS_EQ_HIGH", "STRINGS_EQ_LOW"}))
        return signedDb(1.2 * v);
    if (is({"LFO_SPEED", "LFO2_SPEED", "FLANGER_SPEED", "SYNTH_VCO1_PWM_SPEED"}))
        return rateText(v);
    if (is({"LFO_SYNC_RATE", "LFO2_SYNC_RATE"}))
    {
        const int division = static_cast<int>(juce::jlimit(0L, 16L, nearest(v)));
        return juce::String(VynDSP::getLfoSyncDivisionName(division)) + " (Sync)";
    }
    if (is({"LFO_DELAY", "LFO_FADE_TIME", "DELAY_TIME"}))
        return timeText(v);
    if (is({"STRINGS_VIB_SPEED"}))
        return fixed(11.5 * x + 0.5, 1) + " Hz";
    if (is({"STRINGS_VIB_DELAY"}))
        return timeText(0.35 * v);
    // Values less than 0.25 from the centre read "MID"; beyond that, distance is scaled so 2.5
    // reads "L 50 %" and 7.5 reads "H 50 %".
    if (is({"STRINGS_KBD_BALANCE"}))
    {
        if (std::abs(v - 5.0) < 0.25)
            return "MID";
        return v < 5.0 ? "L " + integer(20.0 * (5.0 - v)) + " %" : "H " + integer(20.0 * (v - 5.0)) + " %";
    }
    if (is({"JOYSTICK_SPEED", "ARP_RATE_FREE"}))
        return fixed(v, 1) + " Hz";
    if (is({"ARP_GATE", "ARP_SWING", "SEQ_SWING", "SEQ_SMOOTH", "SEQ_VOL_DEPTH", "SEQ_MIX"}))
        return integer(v) + " %";
    if (is({"SEQ_FILTER_DEPTH"}))
        return signedInteger(v) + " %";
    return {};
}
} // namespace

juce::String formatKnobValue(juce::Slider* knob, const juce::AudioProcessorValueTreeState& parameters)
{
    if (knob == nullptr)
        return {};
    juce::String id = knob->getProperties()[VynUI::ControlProperties::paramID].toString();
    // Tests for the property's presence, not its text: an empty paramID that is set does not fall
    // back to the name or component ID.
    if (!knob->getProperties().contains(VynUI::ControlProperties::paramID))
        id = knob->getName().isNotEmpty() ? knob->getName() : knob->getComponentID();
    const double v = knob->getValue();

    if (auto text = namedKnobText(id, v); text.isNotEmpty())
        return text;
    if (id.startsWith("FX_SLOT_") && id.contains("_P"))
        if (auto text = effectKnobText(id, v, parameters); text.isNotEmpty())
            return text;
    return genericText(*knob, v);
}

namespace VynUI
{
juce::Rectangle<float> knobReadoutBounds(juce::Rectangle<int> knob, float textWidth, int contentWidth,
                                         int contentHeight)
{
    constexpr float height = 18.0f;
    // Text 30 wide gives a box 44 wide; the minimum of 28 keeps very short readouts from
    // shrinking.
    const float w = juce::jmax(textWidth + 14.0f, 28.0f);
    float x = static_cast<float>(knob.getRight() + 4);
    // Moves to the knob's left when the right side would come within 10 of the content edge: for a
    // knob at x 900, 40 wide, in 980, the 44-wide box would end at 988, past 970, so x becomes
    // 852.
    if (static_cast<float>(contentWidth - 10) < x + w)
        x = static_cast<float>(knob.getX()) - w - 4.0f;
    const float y0 = static_cast<float>(knob.getY()) + static_cast<float>(knob.getHeight()) / 2.0f - 9.0f;
    // Centred on the knob, then held 8 from the top and bottom; 26 is the height plus that margin.
    // The top limit is tested first and wins in very low content.
    const float y = y0 < 8.0f ? 8.0f : juce::jmin(y0, static_cast<float>(contentHeight - 26));
    return {x, y, w, height};
}

KnobReadoutTick stepKnobReadout(int countdown, bool hasKnob, bool knobButtonDown) noexcept
{
    if (countdown > 0)
    {
        --countdown;
        // The popup follows the knob's value by itself; the count alone changes no pixel.
        if (countdown > 0)
            return {countdown, false};
    }
    // Reached on the tick that brings the count to 0 and on later ticks at 0, so a button held at
    // expiry delays the true result until a tick after its release.
    return {countdown, hasKnob && !knobButtonDown};
}
} // namespace VynUI
