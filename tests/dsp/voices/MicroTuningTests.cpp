/*
 * Checks the offset, in fractions of a semitone, that each temperament adds to an equal-tempered
 * key. One test compares offsets with literal values, including negative keys and unknown
 * temperaments. The other turns offsets into frequencies and checks the intervals between them, so
 * an error shared by a whole tuning's keys would show only in the first.
 */
#include "dsp/voices/MicroTuning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using VynDSP::Temperament;
using VynDSP::MicroTuning::getOffsetSemitones;

namespace
{
// Key 69 is the 440 Hz reference before its offset is added: Equal gives exactly 440, while
// JustIntonation's -0.1564 lowers it to about 436.04 Hz.
double frequencyOf(int key, Temperament t)
{
    return 440.0 * std::pow(2.0, (key + getOffsetSemitones(key, t) - 69.0) / 12.0);
}
} // namespace

TEST(MicroTuning, OffsetsForKeysInEachTuning)
{
    struct Row
    {
        int note;
        Temperament t;
        float semitones;
    };
    // Keys 49, 61 and 73 share one offset because these tunings repeat every octave. CarlosAlpha
    // does not: it drifts by -0.22 per key away from 60, so 72 gives 12 * -0.22 = -2.64 and -1
    // gives -61 * -0.22 = 13.42. For negative keys a plain % is not enough, as -1 % 12 is -1 in
    // C++, not 11.
    const Row rows[] = {
        { 60, Temperament::Equal, 0.0f },
        { 61, Temperament::Equal, 0.0f },
        { 61, Temperament::JustIntonation, 0.1173f },
        { 73, Temperament::JustIntonation, 0.1173f },
        { 49, Temperament::JustIntonation, 0.1173f },
        { 69, Temperament::JustIntonation, -0.1564f },
        { 70, Temperament::JustIntonation, 0.176f },
        { 66, Temperament::WerckmeisterIII, -0.1173f },
        { 64, Temperament::WerckmeisterIII, -0.0978f },
        { 71, Temperament::Pythagorean, 0.0978f },
        { 56, Temperament::Pythagorean, -0.0782f },
        { 61, Temperament::QuarterCommaMeantone, -0.24f },
        { 68, Temperament::QuarterCommaMeantone, -0.2737f },
        { 72, Temperament::CarlosAlpha, -2.64f },
        { 48, Temperament::CarlosAlpha, 2.64f },
        { 60, Temperament::CarlosAlpha, 0.0f },
        { 61, Temperament::CarlosAlpha, -0.22f },
        // Negative notes keep their pitch class: -1 is B, -12 is C, -3 is A.
        { -1, Temperament::JustIntonation, -0.1173f },
        { -12, Temperament::JustIntonation, 0.0f },
        { -3, Temperament::QuarterCommaMeantone, -0.1026f },
        { -1, Temperament::Pythagorean, 0.0978f },
        { -1, Temperament::CarlosAlpha, 13.42f },
        // Unknown temperaments play equal tempered.
        { 61, static_cast<Temperament>(7), 0.0f },
        { 61, static_cast<Temperament>(-1), 0.0f },
        { 61, static_cast<Temperament>(std::numeric_limits<int32_t>::max()), 0.0f },
    };
    for (const auto& row : rows)
        EXPECT_NEAR(getOffsetSemitones(row.note, row.t), row.semitones, 1e-5f)
            << "note " << row.note << " temperament " << static_cast<int>(row.t);
}

// The point of the tunings: their pure intervals, heard as frequency ratios from C.
TEST(MicroTuning, PureIntervals)
{
    struct Row
    {
        Temperament t;
        int semitonesAbove;
        double ratio;
    };
    const Row rows[] = {
        { Temperament::JustIntonation, 7, 3.0 / 2.0 },   { Temperament::JustIntonation, 4, 5.0 / 4.0 },
        { Temperament::JustIntonation, 9, 5.0 / 3.0 },   { Temperament::Pythagorean, 7, 3.0 / 2.0 },
        { Temperament::Pythagorean, 4, 81.0 / 64.0 },    { Temperament::QuarterCommaMeantone, 4, 5.0 / 4.0 },
        { Temperament::Equal, 7, std::pow(2.0, 7.0 / 12.0) },
    };
    for (const auto& row : rows)
        for (int c : { 48, 60, 72 })
        {
            // Dividing by the C of the same tuning cancels the 440 Hz reference and any offset on
            // C itself. A 5/4 third spans about 3.8631 semitones, so key 64 must sit about 0.1369
            // below equal temperament.
            const double ratio = frequencyOf(c + row.semitonesAbove, row.t) / frequencyOf(c, row.t);
            // Dividing by the expected ratio makes the tolerance relative, about 0.017 cents for
            // every interval, which leaves room for offsets rounded to four decimals.
            EXPECT_NEAR(ratio / row.ratio, 1.0, 1e-5) << static_cast<int>(row.t) << " +" << row.semitonesAbove;
        }

    // Carlos Alpha: every key step is 78 cents, octaves are not pure.
    for (int key : { 0, 59, 60, 100 })
        EXPECT_NEAR(frequencyOf(key + 1, Temperament::CarlosAlpha) / frequencyOf(key, Temperament::CarlosAlpha),
                    std::pow(2.0, 0.78 / 12.0), 1e-6);
}
