/*
 * Builds a one-line status text by appending segments in a fixed order, leaving out optional ones
 * whose switch is off or whose level is too low; a failed result yields just its error message.
 */
#include "matching/SampleAnalysisResult.h"

#include <cmath>
#include <cstdio>

namespace VynDSP
{
namespace
{
// Fixed-point with exactly one decimal, rounded to the nearest ("5.0", "130.8").
juce::String oneDecimal(float value)
{
    // The longest finite float takes 42 characters here (sign, 39 digits, point, one decimal), so
    // 64 also holds the terminator.
    char text[64];
    std::snprintf(text, sizeof(text), "%.1f", static_cast<double>(value));
    return juce::String(text);
}
} // namespace

juce::String SampleAnalysisResult::getSummary() const
{
    if (!success)
        return "Analysis failed: " + errorMessage;

    juce::String s = "Note: " + noteName + " (" + oneDecimal(detectedPitchHz) + " Hz";
    // A negative offset brings its own minus sign, so only a positive one gets a plus: 3.2 gives "
    // +3.2c", -3.2 gives " -3.2c".
    if (std::abs(centsOffset) > 0.5f)
        s << (centsOffset > 0.0f ? " +" : " ") << oneDecimal(centsOffset) << "c";
    s << ")";
    s << " | Wave: " << waveName << " | VCF: " << oneDecimal(filterCutoff) << " (Reso " << oneDecimal(filterResonance)
      << ")";
    s << " | ADSR: " << oneDecimal(envAttack) << "/" << oneDecimal(envDecay) << "/" << oneDecimal(envSustain) << "/"
      << oneDecimal(envRelease);
    if (subLevel > 0.5f)
    {
        static const char* const subWaveLabels[] = {"SQR", "SIN", "PLS"};
        // The clamp keeps an out-of-range wave inside the three labels: 7 reads as PLS, -1 as SQR.
        s << " | Sub: " << oneDecimal(subLevel) << " (" << (subOctave == 0 ? "-1 OCT " : "-2 OCT ")
          << subWaveLabels[juce::jlimit(0, 2, subWave)] << ")";
    }
    if (brassOn)
        s << " | Brass: ON (" << oneDecimal(brassCutoff) << ")";
    if (stringsOn)
        s << " | Strings: ON" << (stringsEnsemble ? " (Ensemble)" : "");
    if (chorusMode == 1)
        s << " | Chorus I";
    else if (chorusMode == 2)
        s << " | Chorus II";
    else if (chorusMode >= 3)
        s << " | Chorus I+II";
    if (tapeOn)
        s << " | Tape: " << oneDecimal(tapeDrive);
    if (delayMix > 0.5f)
        s << " | Delay: " << oneDecimal(delayMix);
    if (reverbMix > 0.5f)
        s << " | Reverb: " << oneDecimal(reverbMix);
    // At zero accuracy the test count is left out too.
    if (accuracyPercent > 0.0f)
        s << " | Accuracy: " << oneDecimal(accuracyPercent) << "% (" << juce::String(testsRun) << " tests)";
    return s;
}

} // namespace VynDSP
