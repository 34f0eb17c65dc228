/*
 * Compares the pack forms of accurateTanh and sinOfTurnsWide with their one-value forms: each
 * round fills a buffer, runs the pack call over it, then checks every lane against the plain call.
 */
#include "dsp/effects/master/EffectMath.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

// The delay runs its two saturators and its two wobble sines side by side in packs: every lane
// must give exactly what the plain function gives, edges and specials included.
TEST(EffectMath, PackLanesEqualThePlainFunctions)
{
    const float nanF = std::numeric_limits<float>::quiet_NaN();
    const float infF = std::numeric_limits<float>::infinity();
    {
        using F = VynDSP::simd::Pack<float, 4, 2>;
        // Used in round 0 alone. Later rounds take sines of round and lane, so neighbouring lanes
        // differ and a swapped lane would show.
        const float specials[8] = {0.0f, -0.0f, nanF, infF, -infF, 9.0f, -8.999999f, 1e-30f};
        alignas(32) float in[8];
        alignas(32) float out[8];
        for (int round = 0; round < 20000; ++round)
        {
            // Every third round is scaled by 0.2 and the others by 11, which covers small and
            // large arguments.
            for (int l = 0; l < 8; ++l)
                in[l] = round == 0 ? specials[l]
                                   : static_cast<float>(std::sin(round * 0.37 + l * 1.1) * (round % 3 == 0 ? 0.2 : 11.0));
            VynDSP::simd::store(out, VynDSP::accurateTanh(VynDSP::simd::load<F>(in)));
            // Bits are compared because NaN never equals itself and -0.0f equals 0.0f: a float
            // comparison would fail on the first and miss a wrong sign on the second.
            for (int l = 0; l < 8; ++l)
                ASSERT_EQ(std::bit_cast<uint32_t>(out[l]), std::bit_cast<uint32_t>(VynDSP::accurateTanh(in[l]))) << in[l];
        }
    }
    {
        using D = VynDSP::simd::Pack<double, 2, 2>;
        const double specials[4] = {0.25, -0.25, 0.5, -0.75};
        alignas(32) double in[4];
        alignas(32) double out[4];
        for (int round = 0; round < 20000; ++round)
        {
            for (int l = 0; l < 4; ++l)
                in[l] = round == 0 ? specials[l] : std::sin(round * 0.71 + l * 2.3) * (round % 2 == 0 ? 1.0 : 3.0);
            VynDSP::simd::store(out, VynDSP::sinOfTurnsWide(VynDSP::simd::load<D>(in)));
            for (int l = 0; l < 4; ++l)
                ASSERT_EQ(std::bit_cast<uint64_t>(out[l]), std::bit_cast<uint64_t>(VynDSP::sinOfTurnsWide(in[l])))
                    << in[l];
        }
    }
}
