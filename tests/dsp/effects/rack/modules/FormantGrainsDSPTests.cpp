#include "dsp/effects/rack/modules/FormantGrainsDSP.h"

#include "FilterMeasure.h"

#include <gtest/gtest.h>

#include <vector>

using namespace VynDSP;
using orvelin::test::noiseResponseDb;

// The grain cloud is sung through band-passes at a vowel's first two formants: noise comes out
// loudest at that vowel's formants and quieter at another vowel's. VOWEL 0 is "a" (800 and
// 1250 Hz), 5 is "i" (300 and 2300 Hz); FORMANT 10/3 leaves them unshifted, 10 raises them by
// 2 (to 1600 and 2500 Hz for "a").
TEST(FormantGrainsDSP, NoiseComesOutShapedByTheVowelsFormants)
{
    struct Case
    {
        float vowel, formant;
        std::vector<double> formants, elsewhere;
    };
    const Case cases[] = {
        {0.0f, 10.0f / 3.0f, {800.0, 1250.0}, {300.0, 2300.0, 4000.0}},
        {5.0f, 10.0f / 3.0f, {300.0, 2300.0}, {800.0, 1250.0, 4000.0}},
        {0.0f, 10.0f, {1600.0, 2500.0}, {800.0, 4500.0}},
    };
    for (const auto& c : cases)
    {
        std::vector<double> freqs = c.formants;
        freqs.insert(freqs.end(), c.elsewhere.begin(), c.elsewhere.end());
        const auto gains = noiseResponseDb(FX_FORMANT, {c.vowel, c.formant, 5, 5, 10}, freqs, 48000.0, 0.1f, 3.0);
        for (size_t f = 0; f < c.formants.size(); ++f)
            for (size_t e = 0; e < c.elsewhere.size(); ++e)
                EXPECT_GT(gains[f], gains[c.formants.size() + e] + 6.0)
                    << "vowel " << c.vowel << " formant " << c.formant << ": " << c.formants[f] << " Hz against "
                    << c.elsewhere[e] << " Hz";
    }
}
