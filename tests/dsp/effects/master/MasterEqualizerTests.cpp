/*
 * Tests the master equalizer from the coefficients of a single section up to the whole plug-in.
 * Gains are measured by running sines through the equalizer and compared with expected decibels or
 * with the curve it reports. Other tests cover which slot a band gets, how values are held in
 * range, and how bands are saved and loaded. The rest look at the audio path sample by sample:
 * setting a band changes its target coefficients, and processBlock then moves the current ones
 * there in chunks of up to 32 samples. Most tests start from an equalizer emptied of its default
 * bands.
 */
#include "dsp/effects/master/MasterEqualizer.h"

#include "TestSignals.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

using VynDSP::BiquadCoeffs;
using VynDSP::FilterType;
using VynDSP::MasterEqualizer;

namespace
{
using orvelin::test::uniformNoise;
constexpr double kRate = 48000.0;

// A new equalizer starts with default bands. Clearing every slot makes the next addBand return
// slot 0 and leaves nothing else to colour a measurement.
std::unique_ptr<MasterEqualizer> withoutBands()
{
    auto eq = std::make_unique<MasterEqualizer>();
    eq->prepare(kRate, 512);
    for (int i = 0; i < MasterEqualizer::maxBands; ++i)
        eq->removeBand(i);
    return eq;
}

// The check is an EXPECT because GoogleTest's ASSERT macros return without a value, which a
// function with a result cannot do.
std::unique_ptr<MasterEqualizer> singleBand(FilterType type, float hz, float db, float q)
{
    auto eq = withoutBands();
    EXPECT_EQ(eq->addBand(type, hz, db, q), 0);
    return eq;
}

// Gain in decibels of the running equalizer for a sine, from the RMS of the second of two seconds.
double measuredDb(MasterEqualizer& eq, double hz)
{
    const int n = static_cast<int>(2 * kRate);
    std::vector<float> left(static_cast<size_t>(n)), right(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        left[static_cast<size_t>(i)] = right[static_cast<size_t>(i)] =
            0.25f * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * i / kRate));
    const auto input = left;
    for (int start = 0; start < n; start += 512)
        eq.processBlock(left.data() + start, right.data() + start, std::min(512, n - start));
    // The first second is left out so that the filter's start and any glide from an earlier change
    // have died away; this is what lets a test measure the same equalizer repeatedly. Both sums
    // cover the same samples, so their ratio is the power gain without dividing by the count.
    double in = 0.0, out = 0.0;
    for (int i = n / 2; i < n; ++i)
    {
        in += static_cast<double>(input[static_cast<size_t>(i)]) * input[static_cast<size_t>(i)];
        out += static_cast<double>(left[static_cast<size_t>(i)]) * left[static_cast<size_t>(i)];
    }
    return 10.0 * std::log10(out / in);
}

} // namespace

TEST(MasterEqualizer, EachShapeHasItsResponse)
{
    struct Case
    {
        FilterType type;
        float hz, db, q;
        double probeHz, expectedDb, tolerance;
    };
    // The figures follow from second-order responses. At its corner a cut's gain equals its Q, and
    // 20 log10(0.707) is -3.01 dB; a decade below, a low cut is down 40 dB. For the band-pass at
    // 100 Hz with Q 1 the detuning is 10 - 0.1 = 9.9, so the gain is 1/sqrt(1 + 9.9 x 9.9), or
    // -19.96 dB, and the notch there has 9.9/sqrt(99.01), or -0.044 dB.
    const Case cases[] = {
        // Shelf ends: the low shelf lifts the lows, the high shelf the highs.
        {FilterType::LowShelf, 1000.0f, 12.0f, 0.707f, 20.0, 12.0, 0.2},
        {FilterType::LowShelf, 1000.0f, 12.0f, 0.707f, 20000.0, 0.0, 0.2},
        {FilterType::HighShelf, 1000.0f, 12.0f, 0.707f, 20.0, 0.0, 0.2},
        {FilterType::HighShelf, 1000.0f, 12.0f, 0.707f, 20000.0, 12.0, 0.2},
        {FilterType::Bell, 1000.0f, 6.0f, 1.0f, 1000.0, 6.0, 0.05},
        {FilterType::Bell, 1000.0f, -9.0f, 2.0f, 50.0, 0.0, 0.05},
        // The tilt shelf has half the decibels; the flat tilt twice, whatever the band's Q.
        {FilterType::TiltShelf, 1000.0f, 12.0f, 0.707f, 20.0, 6.0, 0.2},
        {FilterType::FlatTilt, 1000.0f, 6.0f, 5.0f, 1000.0, 12.0, 0.05},
        {FilterType::FlatTilt, 1000.0f, 6.0f, 0.3f, 1000.0, 12.0, 0.05},
        // Cuts, notch and band-pass ignore the gain.
        {FilterType::LowCut, 1000.0f, 12.0f, 0.707f, 1000.0, -3.01, 0.05},
        {FilterType::LowCut, 1000.0f, 0.0f, 0.707f, 100.0, -40.0, 0.2},
        {FilterType::HighCut, 1000.0f, -12.0f, 0.707f, 1000.0, -3.01, 0.05},
        {FilterType::HighCut, 1000.0f, 0.0f, 0.707f, 4000.0, -24.4, 0.4},
        {FilterType::Notch, 1000.0f, 12.0f, 1.0f, 100.0, -0.044, 0.02},
        {FilterType::BandPass, 1000.0f, 0.0f, 1.0f, 1000.0, 0.0, 0.05},
        {FilterType::BandPass, 1000.0f, 0.0f, 1.0f, 100.0, -19.96, 0.1},
    };
    for (const auto& c : cases)
    {
        auto eq = singleBand(c.type, c.hz, c.db, c.q);
        EXPECT_NEAR(measuredDb(*eq, c.probeHz), c.expectedDb, c.tolerance)
            << VynDSP::filterTypeName(c.type) << " " << c.db << " dB at " << c.probeHz << " Hz";
    }

    // The notch's depth at its centre.
    EXPECT_LT(measuredDb(*singleBand(FilterType::Notch, 1000.0f, 0.0f, 1.0f), 1000.0), -45.0);
    // The flat tilt's bandwidth does not follow the band's Q.
    EXPECT_NEAR(measuredDb(*singleBand(FilterType::FlatTilt, 1000.0f, 6.0f, 5.0f), 2500.0),
                measuredDb(*singleBand(FilterType::FlatTilt, 1000.0f, 6.0f, 0.3f), 2500.0), 0.01);
}

TEST(MasterEqualizer, CoefficientsHoldTheirArgumentsInRange)
{
    const auto make = [](FilterType t, float hz, float db, float q, double rate)
    {
        BiquadCoeffs c;
        c.calculate(t, hz, db, q, rate);
        return c;
    };
    const auto bell = FilterType::Bell;
    // A rate of 1000 Hz or less counts as 44.1 kHz, frequencies are held to 10 Hz..0.495 fs and Q
    // to 0.1..20.
    const auto expectClose = [](const BiquadCoeffs& x, const BiquadCoeffs& y)
    {
        // Walks the five coefficients by pointer to member. A small tolerance is used instead of
        // equality because a held argument may differ in its last bits from the same value passed
        // directly.
        for (auto m : {&BiquadCoeffs::b0, &BiquadCoeffs::b1, &BiquadCoeffs::b2, &BiquadCoeffs::a1, &BiquadCoeffs::a2})
            EXPECT_NEAR(x.*m, y.*m, 1e-6f);
    };
    expectClose(make(bell, 1000.0f, 6.0f, 1.0f, 800.0), make(bell, 1000.0f, 6.0f, 1.0f, 44100.0));
    expectClose(make(bell, 3.0f, 6.0f, 1.0f, kRate), make(bell, 10.0f, 6.0f, 1.0f, kRate));
    // At 48 kHz the upper limit is 0.495 x 48000 = 23760 Hz.
    expectClose(make(bell, 30000.0f, 6.0f, 1.0f, kRate), make(bell, 23760.0f, 6.0f, 1.0f, kRate));
    expectClose(make(bell, 1000.0f, 6.0f, 0.01f, kRate), make(bell, 1000.0f, 6.0f, 0.1f, kRate));
    expectClose(make(bell, 1000.0f, 6.0f, 99.0f, kRate), make(bell, 1000.0f, 6.0f, 20.0f, kRate));
    // Two values of Q inside the range must still give different coefficients; otherwise the
    // comparisons above would also pass if Q were ignored.
    EXPECT_FALSE(make(bell, 1000.0f, 6.0f, 10.0f, kRate) == make(bell, 1000.0f, 6.0f, 20.0f, kRate));
    // An unknown shape and non-finite arguments give the identity.
    EXPECT_TRUE(make(static_cast<FilterType>(9), 1000.0f, 6.0f, 1.0f, kRate).isIdentity());
    EXPECT_TRUE(make(bell, std::numeric_limits<float>::quiet_NaN(), 6.0f, 1.0f, kRate).isIdentity());
    EXPECT_STREQ(VynDSP::filterTypeName(FilterType::FlatTilt), "Flat Tilt");
}

TEST(MasterEqualizer, SectionMagnitudeHasItsFloorAndItsFlatCases)
{
    struct Case
    {
        FilterType type;
        float hz, db;
        double probeHz, expectedDb, tolerance;
    };
    const Case cases[] = {
        {FilterType::Bell, 1000.0f, 6.0f, 1000.0, 6.0, 0.01},
        {FilterType::Bell, 1000.0f, 0.0f, 200.0, 0.0, 1e-6},
        // The notch's null is exact at its centre; the floor keeps the curve finite there.
        {FilterType::Notch, 1000.0f, 0.0f, 1000.0, -72.0, 0.0},
    };
    for (const auto& c : cases)
    {
        BiquadCoeffs s;
        s.calculate(c.type, c.hz, c.db, 1.0f, kRate);
        // The notch row has a tolerance of 0, so the floor must come out as exactly -72 dB.
        EXPECT_NEAR(s.magnitudeDb(c.probeHz, kRate), c.expectedDb, c.tolerance) << VynDSP::filterTypeName(c.type);
    }
    // A default-constructed section passes its input unchanged, hence exactly 0 dB.
    EXPECT_EQ(BiquadCoeffs {}.magnitudeDb(440.0, kRate), 0.0);
    // A denominator that vanishes has no defined response and reads flat.
    BiquadCoeffs pole;
    // At 0 Hz the delay terms are all 1, so the denominator 1 + a1 + a2 is 1 - 2 + 1 = 0.
    pole.a1 = -2.0f;
    pole.a2 = 1.0f;
    EXPECT_EQ(pole.magnitudeDb(0.0, kRate), 0.0);
}

TEST(MasterEqualizer, OnlyOlderStatesTurnAFlatLowBandCutIntoABell)
{
    // The user's own Low Cut at 30 Hz in band 0 survives a save and load.
    auto eq = withoutBands();
    ASSERT_EQ(eq->addBand(FilterType::LowCut, 30.0f, 0.0f, 0.707f), 0);
    const auto saved = eq->saveToXml();
    auto restored = withoutBands();
    restored->loadFromXml(saved.get());
    EXPECT_EQ(restored->bands[0].type, FilterType::LowCut);
    EXPECT_EQ(restored->bands[0].freqHz, 30.0f);

    // The same band in a state from before the element carried its version was meant as a flat
    // 50 Hz bell; only a flat cut below 40 Hz in band 0 qualifies.
    struct Case
    {
        int index;
        float hz, db;
        bool upgraded;
    };
    // The rows lie on both sides of each condition: 0.04 dB still counts as flat and 0.1 dB does
    // not, 40 Hz itself is already too high, and the same cut in band 1 is left alone.
    for (const auto& c : {Case {0, 30.0f, 0.0f, true}, Case {0, 30.0f, 0.04f, true}, Case {0, 40.0f, 0.0f, false},
                          Case {0, 30.0f, 0.1f, false}, Case {1, 30.0f, 0.0f, false}})
    {
        // Built by hand rather than with saveToXml, so that it carries no version attribute.
        juce::XmlElement old("MasterEqualizer");
        auto* band = old.createNewChildElement("Band");
        band->setAttribute("index", c.index);
        band->setAttribute("type", static_cast<int>(FilterType::LowCut));
        band->setAttribute("freq", c.hz);
        band->setAttribute("gain", c.db);
        band->setAttribute("q", 0.707);
        // One equalizer serves all rows, which works because a load replaces the bands left by the
        // row before.
        restored->loadFromXml(&old);
        const auto& b = restored->bands[static_cast<size_t>(c.index)];
        EXPECT_EQ(b.type, c.upgraded ? FilterType::Bell : FilterType::LowCut) << c.index << " " << c.hz << " " << c.db;
        if (c.upgraded)
        {
            EXPECT_EQ(b.freqHz, 50.0f);
            EXPECT_EQ(b.gainDb, 0.0f);
            EXPECT_EQ(b.q, 1.0f);
        }
    }
}

TEST(MasterEqualizer, DrawnCurveMatchesTheRunningBands)
{
    // Keeps the default bands with their own shapes and frequencies and changes only the gains, so
    // that five overlapping bands add up in the curve.
    auto eq = std::make_unique<MasterEqualizer>();
    eq->prepare(kRate, 512);
    const float gains[5] = {3.0f, -4.0f, 5.0f, -2.0f, 6.0f};
    for (int i = 0; i < 5; ++i)
    {
        const auto& b = eq->bands[static_cast<size_t>(i)];
        eq->setBandParameters(i, b.type, b.freqHz, gains[i], b.q, true);
    }
    for (double hz : {40.0, 120.0, 650.0, 3000.0, 12000.0})
        EXPECT_NEAR(eq->getTotalMagnitudeDb(static_cast<float>(hz)), measuredDb(*eq, hz), 0.05) << hz;
    // A disabled band no longer counts.
    const auto& b = eq->bands[2];
    // The drawn curve must drop the band at once. The measurement that follows skips its first
    // second, so the glide to the new state does not count.
    eq->setBandParameters(2, b.type, b.freqHz, b.gainDb, b.q, false);
    EXPECT_NEAR(eq->getTotalMagnitudeDb(650.0f), measuredDb(*eq, 650.0), 0.05);
}

TEST(MasterEqualizer, FlatBandsPassAudioBitExactly)
{
    struct Case
    {
        float gainDb;
        bool exact;
    };
    const auto input = uniformNoise(4096, 0.5f, 3);
    // The limit is 0.05 dB in either direction, the limit itself included: -0.05 passes the audio
    // untouched and 0.06 filters it. The exact rows also show that the other default bands are
    // flat.
    for (const auto& c : {Case {0.0f, true}, Case {0.04f, true}, Case {-0.05f, true}, Case {0.06f, false}})
    {
        auto eq = std::make_unique<MasterEqualizer>(); // the five default bands
        eq->prepare(kRate, 512);
        eq->setBandParameters(2, FilterType::Bell, 650.0f, c.gainDb, 1.0f, true);
        auto left = input, right = input;
        for (int start = 0; start < 4096; start += 512)
            eq->processBlock(left.data() + start, right.data() + start, 512);
        // Activity and audio are checked together: an equalizer that reports no filtering must
        // return both channels unchanged, and one that reports it must alter them.
        EXPECT_EQ(eq->hasActiveFiltering(), !c.exact) << c.gainDb;
        EXPECT_EQ(left == input && right == input, c.exact) << c.gainDb;
    }
}

TEST(MasterEqualizer, AddBandHoldsItsValuesAndRefusesAnEleventh)
{
    struct Case
    {
        float hz, db, q;
        float heldHz, heldDb, heldQ;
    };
    // Bands are held to 20..20000 Hz, +-24 dB and Q 0.1..18, which is narrower than what the
    // coefficient calculation accepts. Non-finite values are not clamped but replaced: NaN hertz
    // becomes 1000 Hz and infinite gain 0 dB.
    const Case cases[] = {
        {5.0f, 40.0f, 0.01f, 20.0f, 24.0f, 0.1f},
        {30000.0f, -40.0f, 50.0f, 20000.0f, -24.0f, 18.0f},
        {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 2.0f, 1000.0f, 0.0f, 2.0f},
    };
    auto eq = std::make_unique<MasterEqualizer>();
    // The default bands fill slots 0 to 4, so the three cases take 5, 6 and 7 and the two notches
    // below take the last ones, 8 and 9.
    int expectedIndex = 5;
    for (const auto& c : cases)
    {
        const int i = eq->addBand(FilterType::Bell, c.hz, c.db, c.q);
        ASSERT_EQ(i, expectedIndex++);
        const auto& b = eq->bands[static_cast<size_t>(i)];
        EXPECT_TRUE(b.active && b.enabled);
        EXPECT_EQ(b.freqHz, c.heldHz);
        EXPECT_EQ(b.gainDb, c.heldDb);
        EXPECT_EQ(b.q, c.heldQ);
    }
    EXPECT_EQ(eq->bands[6].colour, juce::Colour(0xffa78bfa));
    EXPECT_EQ(eq->addBand(FilterType::Notch, 100.0f, 0.0f, 1.0f), 8);
    EXPECT_EQ(eq->addBand(FilterType::Notch, 200.0f, 0.0f, 1.0f), 9);

    // The saved state serves as a snapshot, so the refused call is shown to have changed no saved
    // value of any band.
    const auto before = eq->saveToXml();
    EXPECT_EQ(eq->addBand(FilterType::Bell, 300.0f, 3.0f, 1.0f), -1);
    EXPECT_TRUE(eq->saveToXml()->isEquivalentTo(before.get(), false));

    // A deleted slot is the next one given out.
    eq->removeBand(3);
    EXPECT_FALSE(eq->bands[3].active);
    // Removal resets the target straight away, without waiting for audio to run.
    EXPECT_TRUE(eq->targetCoeffs[3].isIdentity());
    EXPECT_EQ(eq->addBand(FilterType::Bell, 300.0f, 3.0f, 1.0f), 3);
}

TEST(MasterEqualizer, StateElementRoundTrips)
{
    auto a = std::make_unique<MasterEqualizer>();
    a->setBandParameters(1, FilterType::LowShelf, 95.5f, -3.25f, 0.8f, false);
    a->setBandParameters(3, FilterType::Notch, 2200.0f, 0.0f, 6.0f, true);
    a->removeBand(4);
    a->addBand(FilterType::FlatTilt, 7000.0f, 2.5f, 1.0f); // takes slot 4
    a->addBand(FilterType::HighCut, 15000.0f, 0.0f, 0.707f);

    const auto xml = a->saveToXml();
    // Only active bands are written: five defaults, less the removed one, plus the two added.
    EXPECT_EQ(xml->getNumChildElements(), 6);
    auto b = std::make_unique<MasterEqualizer>();
    // Band 0 is taken out first, so it can only be active afterwards if the load brought it back.
    b->removeBand(0);
    b->loadFromXml(xml.get());
    for (size_t i = 0; i < MasterEqualizer::maxBands; ++i)
    {
        const auto &x = a->bands[i], &y = b->bands[i];
        EXPECT_EQ(x.active, y.active) << i;
        // An inactive slot leaves no element behind, so its other fields have nothing to match.
        if (!x.active)
            continue;
        EXPECT_EQ(x.enabled, y.enabled) << i;
        EXPECT_EQ(x.type, y.type) << i;
        EXPECT_FLOAT_EQ(x.freqHz, y.freqHz) << i;
        EXPECT_FLOAT_EQ(x.gainDb, y.gainDb) << i;
        EXPECT_FLOAT_EQ(x.q, y.q) << i;
        EXPECT_EQ(x.colour, y.colour) << i;
    }

    // No band saves as an empty element, which loads as ten inactive bands.
    auto empty = withoutBands();
    // The temporary element lives until the end of the full expression, so the raw pointer stays
    // valid during the load.
    b->loadFromXml(empty->saveToXml().get());
    for (const auto& band : b->bands)
        EXPECT_FALSE(band.active);
    // Another element, or none, changes nothing.
    auto c = std::make_unique<MasterEqualizer>();
    // With a foreign tag name or a null pointer the load returns without clearing anything, so the
    // default band 4 is still there.
    juce::XmlElement other("MIDILearnState");
    c->loadFromXml(&other);
    c->loadFromXml(nullptr);
    EXPECT_TRUE(c->bands[4].active);
}

TEST(MasterEqualizer, MalformedBandsAreHeldInRange)
{
    struct Case
    {
        const char* xml;
        bool active;
        FilterType type;
        float hz, db, q;
    };
    // Missing or unusable attributes fall back to a bell at 1000 Hz, 0 dB and Q 1, while finite
    // values outside the range are clamped. A child whose index is missing or outside 0..9 is
    // skipped.
    const Case cases[] = {
        // A saved gain of 120 dB is held at 24 dB, as the editor holds it.
        {R"(<MasterEqualizer><Band index="0" type="0" freq="1000" gain="120" q="1"/></MasterEqualizer>)", true,
         FilterType::Bell, 1000.0f, 24.0f, 1.0f},
        {R"(<MasterEqualizer><Band index="0" type="3" freq="5" gain="-500" q="100"/></MasterEqualizer>)", true,
         FilterType::HighShelf, 20.0f, -24.0f, 18.0f},
        {R"(<MasterEqualizer><Band index="0" freq="nan" gain="inf" q="-inf"/></MasterEqualizer>)", true,
         FilterType::Bell, 1000.0f, 0.0f, 1.0f},
        {R"(<MasterEqualizer><Band index="0" type="12" freq="300"/></MasterEqualizer>)", true, FilterType::Bell, 300.0f,
         0.0f, 1.0f},
        {R"(<MasterEqualizer><Band index="10"/><Band index="-1"/><Band/></MasterEqualizer>)", false, FilterType::Bell,
         0.0f, 0.0f, 0.0f},
        // A later child for the same slot wins.
        {R"(<MasterEqualizer><Band index="0" freq="200"/><Band index="0" freq="400"/></MasterEqualizer>)", true,
         FilterType::Bell, 400.0f, 0.0f, 1.0f},
        // An older state's flat low cut below 40 Hz becomes a flat 50 Hz bell.
        {R"(<MasterEqualizer><Band index="0" type="2" gain="0" freq="30"/></MasterEqualizer>)", true, FilterType::Bell,
         50.0f, 0.0f, 1.0f},
    };
    for (const auto& c : cases)
    {
        auto eq = std::make_unique<MasterEqualizer>();
        const auto xml = juce::parseXML(c.xml);
        ASSERT_NE(xml, nullptr) << c.xml;
        eq->loadFromXml(xml.get());
        const auto& b = eq->bands[0];
        EXPECT_EQ(b.active, c.active) << c.xml;
        // The default bands 1 to 4 were active before the load, so this also shows that slots the
        // state doesn't name are cleared.
        for (size_t i = 1; i < MasterEqualizer::maxBands; ++i)
            EXPECT_FALSE(eq->bands[i].active) << c.xml;
        // The row with bad indices expects no band at all, so its zeros are never compared.
        if (!c.active)
            continue;
        EXPECT_EQ(b.type, c.type) << c.xml;
        EXPECT_EQ(b.freqHz, c.hz) << c.xml;
        EXPECT_EQ(b.gainDb, c.db) << c.xml;
        EXPECT_EQ(b.q, c.q) << c.xml;
    }

    // What reaches the audio from the 120 dB state: 24 dB.
    auto eq = std::make_unique<MasterEqualizer>();
    eq->prepare(kRate, 512);
    eq->loadFromXml(juce::parseXML(cases[0].xml).get());
    // A bell reaches its full gain at its centre, so probing at 1000 Hz reads the held value
    // directly.
    EXPECT_NEAR(measuredDb(*eq, 1000.0), 24.0, 0.1);
}

TEST(MasterEqualizer, ChangedTargetIsReachedWithin32Samples)
{
    auto eq = singleBand(FilterType::Bell, 1000.0f, 6.0f, 1.0f);
    auto block = uniformNoise(512, 0.5f, 9);
    // An added band starts on its shape, and after this block current and target agree, which
    // gives the glide below a known start.
    eq->processBlock(block.data(), nullptr, 512);
    EXPECT_EQ(eq->currentCoeffs[0], eq->targetCoeffs[0]);

    const auto before = eq->currentCoeffs[0];
    eq->setBandParameters(0, FilterType::Bell, 3000.0f, -6.0f, 2.0f, true);
    EXPECT_EQ(eq->currentCoeffs[0], before); // the audio thread's set moves only when audio runs
    block = uniformNoise(512, 0.5f, 10);
    // Exactly one chunk. Its end must land on the target itself, as the comparison allows no
    // rounding remainder.
    eq->processBlock(block.data(), nullptr, 32);
    EXPECT_EQ(eq->currentCoeffs[0], eq->targetCoeffs[0]);

    // After the glide the band runs exactly as one that started on the new shape: from the same
    // states, both give the same samples.
    auto fresh = singleBand(FilterType::Bell, 3000.0f, -6.0f, 2.0f);
    auto warm = uniformNoise(64, 0.5f, 12);
    fresh->processBlock(warm.data(), nullptr, 64); // picks up its band
    // The output depends on the coefficients and on the two state values, and the two equalizers
    // have heard different noise. Without copying the states their samples would differ although
    // the shapes agree. The right channel was never run, so the left states are enough.
    std::copy(std::begin(eq->leftState1), std::end(eq->leftState1), std::begin(fresh->leftState1));
    std::copy(std::begin(eq->leftState2), std::end(eq->leftState2), std::begin(fresh->leftState2));
    auto x = uniformNoise(256, 0.5f, 13), y = x;
    eq->processBlock(x.data(), nullptr, 256);
    fresh->processBlock(y.data(), nullptr, 256);
    EXPECT_EQ(x, y);
}

TEST(MasterEqualizer, NonFiniteBandOutputIsReplacedAndTheBandRestarts)
{
    auto eq = singleBand(FilterType::Bell, 1000.0f, 24.0f, 1.0f);
    auto first = uniformNoise(32, 0.5f, 4);
    // The largest float is about 3.4e38, so any gain above roughly 1.13 on this sample leaves the
    // range.
    first[5] = 3.0e38f; // boosted by 24 dB it overflows
    const auto input = first;
    // The block is a single chunk, so the restart must show at the very next call.
    eq->processBlock(first.data(), nullptr, 32);
    EXPECT_EQ(first[5], input[5]);
    for (float v : first)
        EXPECT_FALSE(std::isnan(v));

    // The next chunk starts from rest, exactly like a band that never saw the overflow.
    auto fresh = singleBand(FilterType::Bell, 1000.0f, 24.0f, 1.0f);
    // Both copies hold the same noise. Any state left over from the overflow would make the
    // recursive filter's output differ from the fresh band's.
    auto x = uniformNoise(256, 0.5f, 5), y = x;
    eq->processBlock(x.data(), nullptr, 256);
    fresh->processBlock(y.data(), nullptr, 256);
    EXPECT_EQ(x, y);
}

TEST(MasterEqualizer, MonoFiltersTheLeftChannelOnce)
{
    auto mono = singleBand(FilterType::Bell, 800.0f, 9.0f, 0.7f);
    auto stereo = singleBand(FilterType::Bell, 800.0f, 9.0f, 0.7f);
    auto m = uniformNoise(1000, 0.5f, 6);
    auto l = m, r = m;
    // Without a right channel only the left may be filtered, and only once. A second pass would
    // apply the 9 dB twice and break the match with the stereo run; the right states staying at
    // zero confirms that side was not touched.
    mono->processBlock(m.data(), nullptr, 1000);
    stereo->processBlock(l.data(), r.data(), 1000);
    EXPECT_EQ(m, l);
    EXPECT_EQ(mono->rightState1[0], 0.0f);
    EXPECT_EQ(mono->rightState2[0], 0.0f);
}

TEST(MasterEqualizer, PluginStateCarriesTheBandsAcrossProcessors)
{
    VynAudioProcessor a;
    a.getEditorLink().setEqualizerBand(2, FilterType::Notch, 777.0f, 0.0f, 4.0f, true);
    // The default bands occupy slots 0 to 4, so this one lands in slot 5, where it is looked up
    // after the load.
    a.getEditorLink().addEqualizerBand(FilterType::HighCut, 9000.0f, 0.0f, 0.9f);
    juce::MemoryBlock state;
    a.getStateInformation(state);

    VynAudioProcessor b;
    b.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    EXPECT_EQ(b.getEditorLink().equalizerBands()[2].type, FilterType::Notch);
    EXPECT_FLOAT_EQ(b.getEditorLink().equalizerBands()[2].freqHz, 777.0f);
    EXPECT_TRUE(b.getEditorLink().equalizerBands()[5].active);
    EXPECT_EQ(b.getEditorLink().equalizerBands()[5].type, FilterType::HighCut);
    EXPECT_FALSE(b.getEditorLink().equalizerBands()[6].active);

    // A state whose band asks for 120 dB plays at 24 dB at most: after the output clamp of 2 the
    // equalizer can lift a sample to 2 x 10^(24/20), never to 10^6.
    auto xml = juce::AudioProcessor::getXmlFromBinary(state.getData(), static_cast<int>(state.getSize()));
    ASSERT_NE(xml, nullptr);
    auto* eq = xml->getChildByName("MasterEqualizer");
    ASSERT_NE(eq, nullptr);
    // The gain is raised in the saved state itself, because the editor's own calls would not let
    // 120 dB through. The state is then packed again so that it takes the normal loading path.
    eq->getChildElement(0)->setAttribute("gain", 120.0);
    juce::MemoryBlock loud;
    juce::AudioProcessor::copyXmlToBinary(*xml, loud);
    VynAudioProcessor c;
    c.setStateInformation(loud.getData(), static_cast<int>(loud.getSize()));
    EXPECT_EQ(c.getEditorLink().equalizerBands()[0].gainDb, 24.0f);
    c.prepareToPlay(kRate, 512);
    juce::MidiBuffer midi;
    // One note at the start of the first block. The buffer is cleared after each block, so the
    // note is not struck again during the 40 blocks, about 0.43 s.
    midi.addEvent(juce::MidiMessage::noteOn(1, 36, 1.0f), 0);
    float largest = 0.0f;
    for (int block = 0; block < 40; ++block)
    {
        juce::AudioBuffer<float> buffer(2, 512);
        c.processBlock(buffer, midi);
        midi.clear();
        largest = std::max(largest, buffer.getMagnitude(0, 512));
    }
    // 10^(24/20) is about 15.85, so the bound is about 31.7.
    EXPECT_LE(largest, 2.0f * std::pow(10.0f, 24.0f / 20.0f));
}

// Several bands in series, gliding to new shapes, on both channels and at odd block lengths: every
// sample is what each band's own transposed direct form II section gives on the previous band's
// output, with coefficients stepped from the old shape to the new one over each 32-sample chunk.
TEST(MasterEqualizer, BandsInSeriesGlideSampleBySample)
{
    auto eq = withoutBands();
    const FilterType types[4] = {FilterType::Bell, FilterType::LowShelf, FilterType::HighCut, FilterType::Notch};
    for (int b = 0; b < 4; ++b)
        eq->addBand(types[b], 200.0f * static_cast<float>(b + 1), 5.0f - 3.0f * static_cast<float>(b), 0.8f);

    // Reference for one band: the coefficients reached so far, shared by both channels, and the
    // two state values of each channel.
    struct Section
    {
        BiquadCoeffs c;
        float s1[2] {}, s2[2] {};
    };
    std::vector<Section> model(4);
    auto left = uniformNoise(2000, 0.5f, 21), right = uniformNoise(2000, 0.5f, 22);
    auto expectedL = left, expectedR = right;

    auto runModel = [&](int start, int length, const std::vector<BiquadCoeffs>& targets)
    {
        // Chunks are counted from the start of each call, not from a fixed grid: 333 samples make
        // ten chunks of 32 and one of 13.
        for (int chunk = start; chunk < start + length; chunk += MasterEqualizer::chunkSize)
        {
            const int n = std::min(MasterEqualizer::chunkSize, start + length - chunk);
            for (size_t b = 0; b < model.size(); ++b)
            {
                auto& m = model[b];
                const auto& t = targets[b];
                // A short chunk still covers the whole distance to the target, in correspondingly
                // larger steps.
                const float steps = static_cast<float>(n);
                const float d[5] = {(t.b0 - m.c.b0) / steps, (t.b1 - m.c.b1) / steps, (t.b2 - m.c.b2) / steps,
                                    (t.a1 - m.c.a1) / steps, (t.a2 - m.c.a2) / steps};
                for (int c = 0; c < 2; ++c)
                {
                    auto& x = c == 0 ? expectedL : expectedR;
                    for (int j = 0; j < n; ++j)
                    {
                        // The first sample already uses one step and the last uses all of them.
                        // Multiplying by k instead of adding the step up keeps the rounding the
                        // exact comparison relies on.
                        const float k = static_cast<float>(j + 1);
                        const float b0 = m.c.b0 + k * d[0], b1 = m.c.b1 + k * d[1], b2 = m.c.b2 + k * d[2];
                        const float a1 = m.c.a1 + k * d[3], a2 = m.c.a2 + k * d[4];
                        const float in = x[static_cast<size_t>(chunk + j)];
                        const float y = b0 * in + m.s1[c];
                        // Must come before the next line, since it needs the second state from the
                        // previous sample.
                        m.s1[c] = m.s2[c] + b1 * in - a1 * y;
                        m.s2[c] = b2 * in - a2 * y;
                        // Written back in place, so the next band reads this band's output.
                        x[static_cast<size_t>(chunk + j)] = y;
                    }
                }
                // Set only after both channels, which must glide from the same start. Taking the
                // target itself drops the rounding left by the steps, so later chunks have steps
                // of zero.
                m.c = t;
            }
        }
    };

    std::vector<BiquadCoeffs> targets(eq->targetCoeffs.begin(), eq->targetCoeffs.begin() + 4);
    for (size_t b = 0; b < 4; ++b)
        model[b].c = targets[b]; // added bands start on their shape
    const int lengths[] = {333, 64, 7, 500};
    int start = 0;
    for (int i = 0; i < 4; ++i)
    {
        // The first and third runs use steady coefficients. Before the second, bands 0 and 2 move,
        // the high cut to 1400 Hz; before the fourth band 0 gets the same values again and only
        // the high cut moves, to 2400 Hz. The targets are copied after the change, so the model
        // glides to the same coefficients as the equalizer.
        if (i == 1 || i == 3)
        {
            eq->setBandParameters(0, FilterType::Bell, 2500.0f, -7.0f, 3.0f, true);
            eq->setBandParameters(2, FilterType::HighCut, 900.0f + 500.0f * static_cast<float>(i), 0.0f, 0.5f, true);
            targets.assign(eq->targetCoeffs.begin(), eq->targetCoeffs.begin() + 4);
        }
        eq->processBlock(left.data() + start, right.data() + start, lengths[i]);
        runModel(start, lengths[i], targets);
        start += lengths[i];
    }
    // Only the 333 + 64 + 7 + 500 = 904 samples that were processed are compared.
    for (int i = 0; i < start; ++i)
    {
        ASSERT_EQ(left[static_cast<size_t>(i)], expectedL[static_cast<size_t>(i)]) << i;
        ASSERT_EQ(right[static_cast<size_t>(i)], expectedR[static_cast<size_t>(i)]) << i;
    }
}
