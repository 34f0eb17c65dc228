#pragma once

#include <cstdint>

namespace VynDSP
{

// The six tunings in the order of the temperament choice list. A fixed underlying type lets an
// owner cast any stored choice index, including a corrupt one, which then plays equal tempered.
enum class Temperament : int32_t
{
    Equal = 0,
    JustIntonation = 1,
    WerckmeisterIII = 2,
    Pythagorean = 3,
    QuarterCommaMeantone = 4,
    CarlosAlpha = 5,
};

namespace MicroTuning
{
// Offset of a key from twelve-tone equal temperament, in semitones, to add to the key number
// before converting it to a frequency. Octave-independent except for Carlos Alpha, which is a
// non-octave scale of 78-cent steps anchored at key 60.
float getOffsetSemitones(int note, Temperament t);
} // namespace MicroTuning

} // namespace VynDSP
