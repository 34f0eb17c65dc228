#include "AnalogADSR.h"
#include "KernelSetScope.h"
#include "dsp/voices/mod/AdsrLanes.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>

using namespace VynDSP;

namespace
{
constexpr int lanesWide = 16;
using Lanes16 = AdsrLanes<lanesWide>;

// Lane v's times: short and long attacks and decays on either side of the shape's bends, full and
// empty sustains, and a few settings no knob should give (NaN, negative).
adsrShape::Times timesFor(int v)
{
    adsrShape::Times t {0.001f + 0.004f * float(v % 9), 0.01f + 0.06f * float(v % 7), 0.1f * float(v % 11),
                        0.005f + 0.01f * float(v % 5)};
    if (v == 13)
        t.sustain = std::numeric_limits<float>::quiet_NaN();
    if (v == 14)
        t.attack = -1.0f;
    if (v == 15)
        t.release = std::numeric_limits<float>::infinity();
    return t;
}

void give(AnalogADSR& e, const adsrShape::Times& t)
{
    e.attack = t.attack;
    e.decay = t.decay;
    e.sustain = t.sustain;
    e.release = t.release;
    e.updateCoefficients();
}

// One step of every lane, side by side in the registers of `set`, outputs into out.
void stepInPacks(KernelSet set, Lanes16* lanes, float* out)
{
    callKernelFor(
        set,
        [](auto target, Lanes16* l, float* o) ORVELIN_INLINED_KERNEL
        {
            constexpr int width = decltype(target)::floats;
            using Lanes = simd::Pack<float, width, lanesWide / width>;
            using Stages = simd::Pack<int32_t, width, lanesWide / width>;
            Lanes level = simd::load<Lanes>(l->level);
            Stages stage = simd::load<Stages>(l->stage);
            simd::store(o, l->step(level, stage));
            simd::store(l->level, level);
            simd::store(l->stage, stage);
        },
        lanes, out);
}

// stepWhere over the lanes in `bits`, in the registers of `set`; outputs into out.
bool stepWhereInPacks(KernelSet set, Lanes16* lanes, uint32_t bits, bool takeSilent, float* out)
{
    return callKernelFor(
        set,
        [](auto target, Lanes16* l, uint32_t b, bool take, float* o) ORVELIN_INLINED_KERNEL
        {
            constexpr int width = decltype(target)::floats;
            using Lanes = simd::Pack<float, width, lanesWide / width>;
            using Stages = simd::Pack<int32_t, width, lanesWide / width>;
            alignas(64) int32_t flags[lanesWide];
            for (int v = 0; v < lanesWide; ++v)
                flags[v] = (b >> v) & 1u;
            const auto mask = simd::gt(simd::load<Stages>(flags), simd::broadcast<Stages>(0));
            Lanes values = simd::load<Lanes>(o);
            Stages stages;
            const bool taken = take ? l->template stepWhere<true>(mask, b, values, stages)
                                    : l->template stepWhere<false>(mask, b, values, stages);
            simd::store(o, values);
            return taken;
        },
        lanes, bits, takeSilent, out);
}

bool same(float a, float b)
{
    return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}
} // namespace

// Lanes started, retimed, released and moved to a new rate step exactly as the scalar envelope
// does under the same calls, sample by sample, in packs on every instruction set and one lane
// alone: the same outputs, levels and stages, bit for bit.
TEST(AdsrLanes, StepAsTheScalarEnvelopeInPacksAndAlone)
{
    for (const auto set : VynTest::availableKernelSets())
    {
        SCOPED_TRACE(VynTest::kernelSetName(set));
        auto packs = std::make_unique<Lanes16>();
        std::array<AnalogADSR, lanesWide> reference;
        packs->prepare(48000.0);
        for (int v = 0; v < lanesWide; ++v)
        {
            reference[size_t(v)].setSampleRate(48000.0);
            reference[size_t(v)].level = 0.05f * float(v % 4); // a retrigger rises from where it stands
            packs->level[v] = reference[size_t(v)].level;
            give(reference[size_t(v)], timesFor(v));
            reference[size_t(v)].stage = AnalogADSR::attackStage;
            packs->start(v, timesFor(v));
        }
        auto alone = std::make_unique<Lanes16>(*packs);

        for (int i = 0; i < 20000; ++i)
        {
            for (int v = 0; v < lanesWide; ++v)
            {
                auto& e = reference[size_t(v)];
                if (i == 1000 && v % 2 == 1) // one knob moves under a sounding note
                {
                    adsrShape::Times moved = timesFor(v);
                    (v % 4 == 1 ? moved.decay : v % 8 == 3 ? moved.release : moved.sustain) *= 1.5f;
                    give(e, moved);
                    packs->set(v, moved);
                    alone->set(v, moved);
                }
                if (i == 2000 + 300 * v && e.stage != AnalogADSR::idleStage)
                {
                    e.stage = AnalogADSR::releaseStage;
                    packs->startRelease(v);
                    alone->startRelease(v);
                }
            }
            if (i == 6000)
            {
                for (auto& e : reference)
                    e.setSampleRate(44100.0);
                packs->prepare(44100.0);
                alone->prepare(44100.0);
            }
            alignas(64) float out[lanesWide];
            stepInPacks(set, packs.get(), out);
            for (int v = 0; v < lanesWide; ++v)
            {
                auto& e = reference[size_t(v)];
                const float expected = e.getNextSample();
                const float single = stepLaneAlone(*alone, v);
                ASSERT_TRUE(same(out[v], expected)) << "lane " << v << " sample " << i;
                ASSERT_TRUE(same(single, expected)) << "lane " << v << " sample " << i;
                ASSERT_TRUE(same(packs->level[v], e.level) && same(alone->level[v], e.level))
                    << "lane " << v << " sample " << i;
                ASSERT_EQ(static_cast<uint32_t>(packs->stage[v]), e.stage) << "lane " << v << " sample " << i;
                ASSERT_EQ(static_cast<uint32_t>(alone->stage[v]), e.stage) << "lane " << v << " sample " << i;
            }
        }
        for (int v = 0; v < lanesWide; ++v)
            EXPECT_FALSE(packs->isActive(v)) << "lane " << v << " never ended";
    }
}

// A masked step moves only the lanes asked for, each exactly as it steps alone, whether the lanes
// asked for all rise, all decay or stand in mixed stages; the others keep level, stage and output.
// Asked not to take a step in which a lane falls silent, it leaves everything as it was.
TEST(AdsrLanes, AMaskedStepMovesOnlyItsLanesAsEachStepsAlone)
{
    for (const auto set : VynTest::availableKernelSets())
    {
        SCOPED_TRACE(VynTest::kernelSetName(set));
        auto masked = std::make_unique<Lanes16>();
        masked->prepare(48000.0);
        for (int v = 0; v < lanesWide; ++v)
            masked->start(v, timesFor(v));
        auto alone = std::make_unique<Lanes16>(*masked);
        int refused = 0;
        for (int i = 0; i < 20000; ++i)
        {
            if (i == 3000)
                for (int v = 0; v < lanesWide; v += 3)
                {
                    masked->startRelease(v);
                    alone->startRelease(v);
                }
            // Every lane, then the even ones (all rising or all decaying for a while), then a
            // pattern that moves with the sample.
            const uint32_t bits = i < 50 ? 0xffffu : i < 400 ? 0x5555u : (0x9249u << (i % 3)) & 0xffffu;
            const bool takeSilent = i % 2 == 0;
            alignas(64) float out[lanesWide];
            for (int v = 0; v < lanesWide; ++v)
                out[v] = -1.0f - float(v);
            const auto before = std::make_unique<Lanes16>(*masked);
            if (!stepWhereInPacks(set, masked.get(), bits, takeSilent, out))
            {
                ++refused;
                for (int v = 0; v < lanesWide; ++v)
                {
                    ASSERT_TRUE(same(masked->level[v], before->level[v]) && masked->stage[v] == before->stage[v]);
                    ASSERT_EQ(out[v], -1.0f - float(v));
                }
                continue;
            }
            for (int v = 0; v < lanesWide; ++v)
            {
                const bool stepped = (bits >> v) & 1u;
                const float expected = stepped ? stepLaneAlone(*alone, v) : -1.0f - float(v);
                ASSERT_TRUE(same(out[v], expected)) << "lane " << v << " sample " << i;
                ASSERT_TRUE(same(masked->level[v], alone->level[v])) << "lane " << v << " sample " << i;
                ASSERT_EQ(masked->stage[v], alone->stage[v]) << "lane " << v << " sample " << i;
            }
        }
        EXPECT_GT(refused, 0);
    }
}
