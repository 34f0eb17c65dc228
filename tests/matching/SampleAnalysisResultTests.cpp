/*
 * Pins down the plain data record of an analysis: its values before any analysis has run, the
 * one-line summary built from it, and its behaviour when copied. The summary cases start from a
 * successful A4 whose text is the base line, then change a few fields and expect either a changed
 * base or an extra part appended to it. Limits are tested at the exact value, where the part must
 * still be missing.
 */
#include "matching/SampleAnalysisResult.h"

#include <gtest/gtest.h>

#include <functional>

using VynDSP::SampleAnalysisResult;

namespace
{
// A successful analysis of an A4 with every optional part of the summary absent.
SampleAnalysisResult plainA4()
{
    // The note number stays at its default of 60, so the expected "A4" shows that the summary
    // prints the stored name and does not derive it from the number.
    SampleAnalysisResult r;
    r.success = true;
    r.noteName = "A4";
    r.detectedPitchHz = 440.0f;
    r.waveName = "Pulse";
    // Two decimals make the rounding to one visible: 6.06 prints as 6.1, 4.44 as 4.4 and 3.08 as
    // 3.1.
    r.filterCutoff = 6.06f;
    r.envAttack = 0.9f;
    r.envDecay = 4.44f;
    r.envSustain = 7.0f;
    r.envRelease = 3.08f;
    return r;
}
} // namespace

TEST(SampleAnalysisResult, DefaultsAreThoseOfAnUnrunAnalysis)
{
    const SampleAnalysisResult r;
    EXPECT_FALSE(r.success);
    // A result that never ran reads as a failure with nothing after the colon.
    EXPECT_EQ(r.getSummary(), "Analysis failed: ");
    EXPECT_EQ(r.midiNote, 60);
    EXPECT_EQ(r.waveName, "Sawtooth");
    EXPECT_EQ(r.keyboardTracking, 1);
    EXPECT_FLOAT_EQ(r.highPassCutoff, 15.0f);
    EXPECT_FLOAT_EQ(r.delayTime, 0.35f);
    EXPECT_TRUE(r.delayPingPong);
    EXPECT_TRUE(r.brass16);
    EXPECT_FALSE(r.brass8);
    EXPECT_TRUE(r.strings16 && r.strings8 && !r.strings4 && r.stringsEnsemble);
    EXPECT_FLOAT_EQ(r.attackSeconds, 0.01f);
    EXPECT_FLOAT_EQ(r.sustainLevel, 0.7f);
    EXPECT_EQ(r.testsRun, 0);
}

TEST(SampleAnalysisResult, SummaryNamesWhatWasFound)
{
    const juce::String base = "Note: A4 (440.0 Hz) | Wave: Pulse | VCF: 6.1 (Reso 0.0) | ADSR: 0.9/4.4/7.0/3.1";
    // The cents and sub rows mark strict limits: an offset of exactly 0.5 either way and a sub
    // level of 0.5 print nothing, while -0.6 cents does. Sub waves out of range print the nearest
    // end of the list, so 7 reads PLS and -1 reads SQR. The brass figure 4.0 and the tape figure
    // 3.5 are defaults, since those rows just switch the parts on.
    const struct
    {
        const char* name;
        std::function<void(SampleAnalysisResult&)> change;
        // The whole line is compared, so a part that appears unasked or in another order fails the
        // row too.
        juce::String expected;
    } rows[] = {
        {"plain", [](SampleAnalysisResult&) {}, base},
        {"failure", [](SampleAnalysisResult& r) { r.success = false, r.errorMessage = "No audio."; },
         "Analysis failed: No audio."},
        {"fallback pitch", [](SampleAnalysisResult& r) { r.noteName = "C3 (estimated)", r.detectedPitchHz = 130.81f; },
         "Note: C3 (estimated) (130.8 Hz) | Wave: Pulse | VCF: 6.1 (Reso 0.0) | ADSR: 0.9/4.4/7.0/3.1"},
        {"cents +3.2", [](SampleAnalysisResult& r) { r.centsOffset = 3.2f; },
         "Note: A4 (440.0 Hz +3.2c) | Wave: Pulse | VCF: 6.1 (Reso 0.0) | ADSR: 0.9/4.4/7.0/3.1"},
        {"cents -0.6", [](SampleAnalysisResult& r) { r.centsOffset = -0.6f; },
         "Note: A4 (440.0 Hz -0.6c) | Wave: Pulse | VCF: 6.1 (Reso 0.0) | ADSR: 0.9/4.4/7.0/3.1"},
        {"cents 0.5", [](SampleAnalysisResult& r) { r.centsOffset = 0.5f; }, base},
        {"cents -0.5", [](SampleAnalysisResult& r) { r.centsOffset = -0.5f; }, base},
        {"sub", [](SampleAnalysisResult& r) { r.subLevel = 4.5f; }, base + " | Sub: 4.5 (-1 OCT SQR)"},
        {"sub wave out of range high",
         [](SampleAnalysisResult& r) { r.subLevel = 6.0f, r.subWave = 7, r.subOctave = 3; },
         base + " | Sub: 6.0 (-2 OCT PLS)"},
        {"sub wave out of range low", [](SampleAnalysisResult& r) { r.subLevel = 6.0f, r.subWave = -1; },
         base + " | Sub: 6.0 (-1 OCT SQR)"},
        {"sub at 0.5 is silent", [](SampleAnalysisResult& r) { r.subLevel = 0.5f; }, base},
        {"layers and chorus", [](SampleAnalysisResult& r) { r.brassOn = true, r.stringsOn = true, r.chorusMode = 3; },
         base + " | Brass: ON (4.0) | Strings: ON (Ensemble) | Chorus I+II"},
        {"strings without ensemble, chorus II",
         [](SampleAnalysisResult& r) { r.stringsOn = true, r.stringsEnsemble = false, r.chorusMode = 2; },
         base + " | Strings: ON | Chorus II"},
        {"effects", [](SampleAnalysisResult& r) { r.tapeOn = true, r.delayMix = 2.0f, r.reverbMix = 3.26f; },
         base + " | Tape: 3.5 | Delay: 2.0 | Reverb: 3.3"},
        {"small delay is not named", [](SampleAnalysisResult& r) { r.delayMix = 0.3f; }, base},
        {"accuracy", [](SampleAnalysisResult& r) { r.accuracyPercent = 93.44f, r.testsRun = 459; },
         base + " | Accuracy: 93.4% (459 tests)"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A fresh record for each row keeps one row's change out of the next.
        auto r = plainA4();
        row.change(r);
        EXPECT_EQ(r.getSummary(), row.expected);
    }
}

TEST(SampleAnalysisResult, CopiesAreIndependent)
{
    auto a = plainA4();
    auto b = a;
    // One text field and one number are changed, to show that neither is shared with the original.
    b.noteName = "B4";
    b.subLevel = 3.0f;
    EXPECT_EQ(a.noteName, "A4");
    EXPECT_EQ(a.subLevel, 0.0f);
    // Assigning over a record that already holds values must replace them; the summary then
    // includes the sub level of 3.0 from `b`.
    a = b;
    EXPECT_EQ(a.getSummary(), b.getSummary());
}
