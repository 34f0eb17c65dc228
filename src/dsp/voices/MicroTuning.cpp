#include "dsp/voices/MicroTuning.h"

namespace VynDSP::MicroTuning
{

float getOffsetSemitones(int note, Temperament t)
{
    // Cents from equal temperament by pitch class (0 = C), one row per tuning 1..4.
    static constexpr float cents[4][12] = {
        // 5-limit just intonation on C
        { 0.0f, 11.73f, 3.91f, 15.64f, -13.69f, -1.96f, -9.78f, 1.96f, 13.69f, -15.64f, 17.6f, -11.73f },
        // Werckmeister III
        { 0.0f, -9.78f, -7.82f, -5.87f, -9.78f, -1.96f, -11.73f, -3.91f, -7.82f, -11.73f, -3.91f, -7.82f },
        // Pythagorean on C
        { 0.0f, -9.78f, 3.91f, -5.87f, 7.82f, -1.96f, 5.87f, 1.96f, -7.82f, 5.87f, -3.91f, 9.78f },
        // Quarter-comma meantone
        { 0.0f, -24.0f, -6.84f, 10.26f, -13.69f, 3.42f, -20.53f, -3.42f, -27.37f, -10.26f, 6.84f, -17.11f },
    };

    const auto index = static_cast<int32_t>(t);
    if (index >= 1 && index <= 4)
    {
        int pitchClass = note % 12;
        if (pitchClass < 0)
            pitchClass += 12;
        return cents[index - 1][pitchClass] * 0.01f;
    }

    if (t == Temperament::CarlosAlpha)
    {
        // 78 cents per key step instead of 100, anchored so key 60 is unchanged.
        const float n = static_cast<float>(note) - 60.0f;
        return (n * 78.0f + n * -100.0f) * 0.01f;
    }

    return 0.0f;
}

} // namespace VynDSP::MicroTuning
