#include "dsp/simd/VoiceSimd.h"
#include "dsp/voices/strings/StringPitch.h"

#include "KernelSetScope.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
// Floats through the pitch stage's sine, at width one and in the registers of the set in use.
std::vector<float> sines(const std::vector<float>& x, bool plain)
{
    std::vector<float> out(x.size());
    if (plain)
    {
        for (size_t i = 0; i < x.size(); ++i)
            out[i] = VynDSP::stringpitch::Step<float>::sine(x[i]);
        return out;
    }
    // Always inlined, so the body lands in the function built for the set even in a build that
    // optimises nothing (where flatten inlines nothing).
    VynDSP::runKernel(VynDSP::kernelSet(),
                      [&](auto target) ORVELIN_INLINED_KERNEL
                      {
                          constexpr int width = decltype(target)::floats;
                          using V = VynDSP::simd::Pack<float, width>;
                          for (size_t i = 0; i + width <= x.size(); i += width)
                              VynDSP::simd::storeUnaligned(
                                  out.data() + i,
                                  VynDSP::stringpitch::Step<V>::sine(VynDSP::simd::loadUnaligned<V>(x.data() + i)));
                      });
    return out;
}
} // namespace

// The pressure vibrato's sine gives the library's float sine bit for bit: densely over a cycle
// (its arguments), at the reduction's quadrant edges and its small-argument cut, and, through
// the library itself, outside the cycle.
TEST(StringPitch, SineIsTheLibrarysFloatSineBitForBit)
{
    std::vector<float> x;
    for (uint32_t bits = 0; bits < std::bit_cast<uint32_t>(6.2831853f); bits += 251)
        x.push_back(std::bit_cast<float>(bits));
    for (const float edge : {0x1p-12f, 0.7853982f, 1.5707964f, 2.3561945f, 3.1415927f, 4.712389f, 6.2831853f})
        for (float y = edge, n = 0; n < 64; ++n, y = std::nextafter(y, 0.0f))
        {
            x.push_back(y);
            x.push_back(std::nextafter(edge, 10.0f) + (edge - y));
        }
    for (const float outside : {-0.5f, -0.0f, 6.2831855f, 7.0f, 100.0f, 1.0e6f, std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::quiet_NaN()})
        x.push_back(outside);
    while (x.size() % 16 != 0)
        x.push_back(1.0f);

    for (const auto set : VynTest::availableKernelSets())
    {
        const VynTest::KernelSetScope useSet(set);
        for (const bool plain : {true, false})
        {
            SCOPED_TRACE(testing::Message() << "set " << static_cast<int>(set) << (plain ? " width one" : " packs"));
            const auto got = sines(x, plain);
            int mismatches = 0;
            for (size_t i = 0; i < x.size(); ++i)
            {
                const float expected = std::sin(x[i]);
                const bool same = std::bit_cast<uint32_t>(got[i]) == std::bit_cast<uint32_t>(expected) ||
                                  (std::isnan(expected) && std::isnan(got[i]));
                if (!same && ++mismatches <= 5)
                    ADD_FAILURE() << "sin(" << x[i] << ") gave " << got[i] << ", the library " << expected;
            }
            EXPECT_EQ(mismatches, 0);
        }
    }
}
