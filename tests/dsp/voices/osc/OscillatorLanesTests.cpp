#include "KernelSetScope.h"
#include "OscillatorLanesReference.h"
#include "TestSignals.h"
#include "dsp/simd/VoiceSimd.h"
#include "dsp/voices/osc/OscillatorLanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

using VynTest::PolyBLEPOscillator;

namespace
{
using orvelin::test::sameBits;

// An oscillator in a given state; `variant` spreads phases, increments, drift and smoothing
// over the lanes so that no two lanes move alike.
PolyBLEPOscillator makeLaneOscillator(int variant, uint32_t wave = 0)
{
    PolyBLEPOscillator osc;
    osc.sampleRate = 96000.0;
    osc.waveIndex = wave;
    osc.shape = std::min(wave, 5u);
    osc.phase = 0.013 + 0.0917 * variant;
    osc.phase -= static_cast<double>(static_cast<int>(osc.phase));
    osc.phaseIncrement = 0.0009 + 0.0131 * variant;
    osc.frequency = osc.phaseIncrement * osc.sampleRate;
    osc.outputCoefficient = 0.5f + 0.05f * static_cast<float>(variant % 9);
    osc.driftAmount = variant % 3 == 0 ? 0.0f : 1.0f + 0.5f * static_cast<float>(variant);
    osc.driftCounter = variant * 3;
    osc.driftState = 0x1234567u + static_cast<uint32_t>(variant) * 7919u;
    osc.pulseWidth = variant % 5 == 0 ? 1.7f : 0.3f;
    return osc;
}

// Every member of two oscillators, bit for bit, but the pulse width last recorded (every wave but
// the plain sawtooth records it before it reads it).
void expectSameOscillator(const PolyBLEPOscillator& a, const PolyBLEPOscillator& b)
{
#define ORVELIN_EXPECT_SAME(member) EXPECT_TRUE(sameBits(a.member, b.member)) << #member
    ORVELIN_EXPECT_SAME(sampleRate);
    ORVELIN_EXPECT_SAME(frequency);
    ORVELIN_EXPECT_SAME(phase);
    ORVELIN_EXPECT_SAME(phaseIncrement);
    ORVELIN_EXPECT_SAME(shape);
    ORVELIN_EXPECT_SAME(waveIndex);
    ORVELIN_EXPECT_SAME(pulseWidth);
    ORVELIN_EXPECT_SAME(pwmPhase);
    ORVELIN_EXPECT_SAME(pwmRate);
    ORVELIN_EXPECT_SAME(pwmDepth);
    ORVELIN_EXPECT_SAME(noiseState);
    ORVELIN_EXPECT_SAME(noiseFilterState);
    ORVELIN_EXPECT_SAME(noiseCoefficient);
    ORVELIN_EXPECT_SAME(noiseColour);
    ORVELIN_EXPECT_SAME(outputState);
    ORVELIN_EXPECT_SAME(outputCoefficient);
    ORVELIN_EXPECT_SAME(pendingResidual);
    ORVELIN_EXPECT_SAME(syncedLastSample);
    ORVELIN_EXPECT_SAME(shaperPrimed);
    ORVELIN_EXPECT_SAME(shaperLastInput);
    ORVELIN_EXPECT_SAME(shaperLastIntegral);
    ORVELIN_EXPECT_SAME(driftState);
    ORVELIN_EXPECT_SAME(driftFilter);
    ORVELIN_EXPECT_SAME(driftAmount);
    ORVELIN_EXPECT_SAME(driftValue);
    ORVELIN_EXPECT_SAME(driftCounter);
#undef ORVELIN_EXPECT_SAME
}

// An increment the lanes take, from the whole range (0, 0.25): typical, tiny and at the top.
double randomIncrement(std::mt19937& rng)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    switch (rng() % 6)
    {
    case 0:
        return 1.0e-9 + 1.0e-7 * unit(rng);
    case 1:
        return std::nextafter(0.25, 0.0);
    case 2:
        return 0.05 + 0.19 * unit(rng);
    default:
        return 0.0005 + 0.02 * unit(rng);
    }
}

// A sawtooth in a random state that takesSawLanes: phases at, near and just past the wrap,
// drift off, at its threshold, on and so large that a step leaves the cycle, and drift counters
// just short of a drift step or of their wrap.
PolyBLEPOscillator randomSaw(std::mt19937& rng)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_real_distribution<float> signedUnit(-1.0f, 1.0f);
    PolyBLEPOscillator osc;
    osc.sampleRate = 96000.0;
    osc.phaseIncrement = randomIncrement(rng);
    osc.frequency = osc.phaseIncrement * osc.sampleRate;
    const double dt = osc.phaseIncrement;
    switch (rng() % 6)
    {
    case 0:
        osc.phase = 1.0 - dt * unit(rng);
        break;
    case 1:
        osc.phase = dt * unit(rng);
        break;
    case 2:
        osc.phase = std::nextafter(1.0, 0.0);
        break;
    case 3:
        osc.phase = 0.0;
        break;
    default:
        osc.phase = unit(rng);
        break;
    }
    if (!(osc.phase < 1.0))
        osc.phase = 0.5;
    osc.outputState = signedUnit(rng);
    osc.outputCoefficient = 0.05f + 0.95f * std::abs(signedUnit(rng));
    const float amounts[] = {0.0f, 0.0f, 0.001f, 1.0f, 2.5f, 3.0e6f};
    osc.driftAmount = amounts[rng() % 6];
    const auto r = static_cast<int32_t>(rng() % 10);
    const int32_t counters[] = {0x7fffffff - r, 8 * r - 1 - r % 3, static_cast<int32_t>(rng() & 0x7fffffff), -r};
    osc.driftCounter = counters[rng() % 4];
    osc.driftState = static_cast<uint32_t>(rng()) | 1u;
    for (auto& f : osc.driftFilter)
        f = 0.01f * signedUnit(rng);
    osc.driftValue = 1.0e-4f * signedUnit(rng);
    const float widths[] = {0.3f, 1.7f, std::numeric_limits<float>::quiet_NaN()};
    osc.pulseWidth = widths[rng() % 3];
    return osc;
}

// Renders `count` oscillators both ways for `samples` host samples of `subSamples` each and
// requires identical samples and identical oscillator state afterwards.
void expectLanesMatchRender(std::vector<PolyBLEPOscillator> reference, int subSamples, int samples)
{
    auto lanes = reference;
    const int count = static_cast<int>(reference.size());
    std::vector<PolyBLEPOscillator*> pointers;
    std::vector<std::array<float, 4>> out(reference.size());
    std::vector<float*> outPointers;
    for (int k = 0; k < count; ++k)
    {
        pointers.push_back(&lanes[static_cast<size_t>(k)]);
        outPointers.push_back(out[static_cast<size_t>(k)].data());
    }
    for (int n = 0; n < samples; ++n)
    {
        // Those the lanes take side by side, the others through their own render.
        std::vector<PolyBLEPOscillator*> sawPointers;
        std::vector<float*> sawOutPointers;
        for (int k = 0; k < count; ++k)
        {
            if (VynTest::takesSawLanes(*pointers[static_cast<size_t>(k)]))
            {
                sawPointers.push_back(pointers[static_cast<size_t>(k)]);
                sawOutPointers.push_back(outPointers[static_cast<size_t>(k)]);
                continue;
            }
            for (int i = 0; i < subSamples; ++i)
                outPointers[static_cast<size_t>(k)][i] =
                    pointers[static_cast<size_t>(k)]->render(false, 0.0, nullptr, nullptr);
        }
        VynTest::renderSawLanes(sawPointers.data(), sawOutPointers.data(), static_cast<int>(sawPointers.size()),
                                subSamples);
        for (int k = 0; k < count; ++k)
            for (int i = 0; i < subSamples; ++i)
            {
                const float expected = reference[static_cast<size_t>(k)].render(false, 0.0, nullptr, nullptr);
                ASSERT_TRUE(sameBits(expected, out[static_cast<size_t>(k)][static_cast<size_t>(i)]))
                    << "oscillator " << k << " sample " << n << "." << i << ": " << expected << " vs "
                    << out[static_cast<size_t>(k)][static_cast<size_t>(i)];
            }
    }
    for (int k = 0; k < count; ++k)
    {
        const auto& a = reference[static_cast<size_t>(k)];
        const auto& b = lanes[static_cast<size_t>(k)];
        EXPECT_EQ(a.phase, b.phase) << k;
        EXPECT_EQ(a.driftCounter, b.driftCounter) << k;
        EXPECT_EQ(a.driftState, b.driftState) << k;
        EXPECT_TRUE(sameBits(a.driftValue, b.driftValue)) << k;
        EXPECT_EQ(std::memcmp(a.driftFilter, b.driftFilter, sizeof a.driftFilter), 0) << k;
        EXPECT_TRUE(sameBits(a.outputState, b.outputState)) << k;
        EXPECT_EQ(a.pendingResidual, b.pendingResidual) << k;
        EXPECT_EQ(a.shaperPrimed, b.shaperPrimed) << k;
        EXPECT_EQ(a.syncedLastSample, b.syncedLastSample) << k;
    }
}

// Runs `check` once on every instruction set this processor has (four, eight and sixteen lanes).
template <class Check> void onEveryInstructionSet(Check check)
{
    for (const auto set : {VynDSP::KernelSet::baseline, VynDSP::KernelSet::avx2, VynDSP::KernelSet::avx512})
    {
        if (!VynDSP::kernelSetAvailable(set))
            continue;
        VynTest::KernelSetScope scope(set);
        SCOPED_TRACE(static_cast<int>(set));
        check();
    }
}

} // namespace

TEST(OscillatorLanes, SawtoothLanesMatchRenderForEveryGroupSizeAndSubSampleCount)
{
    onEveryInstructionSet(
        []
        {
            for (const int count : {1, 3, 4, 5, 7, 8, 9, 12, 16, 19})
                for (const int subSamples : {1, 2, 3, 4})
                {
                    std::vector<PolyBLEPOscillator> oscillators;
                    for (int k = 0; k < count; ++k)
                        oscillators.push_back(makeLaneOscillator(k));
                    SCOPED_TRACE(::testing::Message() << count << " oscillators, " << subSamples << " sub-samples");
                    expectLanesMatchRender(oscillators, subSamples, 700);
                }
        });
}

// The drift counters run as one vector in the lanes: a counter at the top of its range wraps to
// zero (and steps the drift) only where the drift is on; elsewhere any counter, even a negative
// one, stays as it is. A drift so large that the phase step leaves a cycle turns up mid-call.
TEST(OscillatorLanes, DriftCountersAndLargeDriftsMatchRender)
{
    onEveryInstructionSet(
        []
        {
            std::vector<PolyBLEPOscillator> oscillators;
            for (int k = 0; k < 11; ++k)
                oscillators.push_back(makeLaneOscillator(k));
            oscillators[0].driftAmount = 0.0f;
            oscillators[0].driftCounter = -5;
            oscillators[1].driftCounter = 0x7fffffff;
            oscillators[2].driftCounter = 0x7ffffffd;
            oscillators[3].driftAmount = std::numeric_limits<float>::quiet_NaN();
            oscillators[3].driftCounter = 0x7fffffff;
            oscillators[4].driftAmount = 0.001f; // at the threshold: off
            oscillators[5].driftAmount = 2.0e7f; // steps of many cycles, either way
            oscillators[6].driftAmount = 0.0011f;
            oscillators[9].driftAmount = 3.0e6f;
            for (const int subSamples : {1, 2, 4})
            {
                SCOPED_TRACE(::testing::Message() << subSamples << " sub-samples");
                expectLanesMatchRender(oscillators, subSamples, 500);
            }
        });
}

TEST(OscillatorLanes, MixedShapesAndOddStatesFallBackToRenderWithTheSameResult)
{
    std::vector<PolyBLEPOscillator> oscillators;
    for (int k = 0; k < 19; ++k)
        oscillators.push_back(makeLaneOscillator(k, k % 4 == 1 ? 1u : (k == 6 ? 9u : 0u)));
    // A sync correction still owed, a phase out of range, a NaN increment, an increment beyond
    // the lane path's range and a drift so large that a single wrap does not suffice.
    oscillators[2].syncedLastSample = true;
    oscillators[2].pendingResidual = 0.3f;
    oscillators[3].phase = 1.7;
    oscillators[4].phaseIncrement = std::numeric_limits<double>::quiet_NaN();
    oscillators[7].phaseIncrement = 0.45;
    oscillators[8].driftValue = 12.0f;
    oscillators[8].driftAmount = 0.0f;
    oscillators[10].pendingResidual = -0.25f; // owed without the sync flag: added once
    // A cleared residual of the wrong sign, a shaper left primed by another shape, increments
    // at and just inside the lanes' limit, and a phase of -0.
    oscillators[11].pendingResidual = -0.0f;
    oscillators[12].shaperPrimed = true;
    oscillators[14].phaseIncrement = 0.25;
    oscillators[15].phaseIncrement = std::nextafter(0.25, 0.0);
    oscillators[16].phase = -0.0;
    oscillators[18].phaseIncrement = std::numeric_limits<double>::denorm_min();
    onEveryInstructionSet([&] { expectLanesMatchRender(oscillators, 2, 400); });
}

// A SawLanes held over a run of host samples, with new frequencies on some lanes at some samples,
// against lanes set up afresh from separate objects every sample (the frequency set on the object
// between samples): the same samples, and every oscillator member the same once read back.
TEST(OscillatorLanes, SawLanesHeldOverARunMatchRenderSawLanesPerSample)
{
    constexpr int maxLanes = VynDSP::SawLanes::maxLanes;
    onEveryInstructionSet(
        []
        {
            std::mt19937 rng(20261213);
            VynDSP::SawLanes lanes;
            alignas(32) float out[4 * maxLanes];
            for (int count = 1; count <= maxLanes; ++count)
                for (const int subSamples : {1, 2, 4})
                    for (int run = 1; run <= 20; ++run)
                    {
                        SCOPED_TRACE(::testing::Message() << count << " lanes, " << subSamples << " sub-samples, "
                                                          << run << " host samples");
                        std::vector<PolyBLEPOscillator> reference, held;
                        for (int k = 0; k < count; ++k)
                            reference.push_back(randomSaw(rng));
                        held = reference;
                        std::vector<PolyBLEPOscillator*> referencePointers, heldPointers;
                        std::vector<std::array<float, 4>> referenceOut(static_cast<size_t>(count));
                        std::vector<float*> referenceOutPointers;
                        for (int k = 0; k < count; ++k)
                        {
                            const auto kk = static_cast<size_t>(k);
                            ASSERT_TRUE(VynTest::takesSawLanes(reference[kk]));
                            referencePointers.push_back(&reference[kk]);
                            heldPointers.push_back(&held[kk]);
                            referenceOutPointers.push_back(referenceOut[kk].data());
                        }

                        VynTest::setSawLanes(lanes, heldPointers.data(), count);
                        for (int n = 0; n < run; ++n)
                        {
                            for (int k = 0; k < count; ++k)
                            {
                                auto& osc = reference[static_cast<size_t>(k)];
                                ASSERT_TRUE(sameBits(lanes.frequency(k), osc.frequency)) << "lane " << k;
                                if (rng() % 4 != 0)
                                    continue;
                                osc.phaseIncrement = randomIncrement(rng);
                                osc.frequency = osc.phaseIncrement * osc.sampleRate;
                                lanes.setFrequency(k, osc.frequency, osc.phaseIncrement);
                            }
                            VynTest::renderSawLanes(referencePointers.data(), referenceOutPointers.data(), count,
                                                    subSamples);
                            lanes.renderHeld(VynDSP::kernelSet(), out, subSamples, 0, count, 0);
                            for (int k = 0; k < count; ++k)
                                for (int i = 0; i < subSamples; ++i)
                                {
                                    const float expected = referenceOut[static_cast<size_t>(k)][static_cast<size_t>(i)];
                                    const float got = out[i * maxLanes + k];
                                    ASSERT_TRUE(sameBits(expected, got)) << "lane " << k << " sample " << n << "." << i
                                                                         << ": " << expected << " vs " << got;
                                }
                        }
                        VynTest::getSawLanes(lanes, heldPointers.data(), count);
                        for (int k = 0; k < count; ++k)
                        {
                            SCOPED_TRACE(::testing::Message() << "oscillator " << k);
                            expectSameOscillator(reference[static_cast<size_t>(k)], held[static_cast<size_t>(k)]);
                        }
                        if (::testing::Test::HasFailure())
                            return;
                    }
        });
}

// More oscillators than one SawLanes holds, taken in runs of its lanes: each renders as it would
// alone.
TEST(OscillatorLanes, RenderSawLanesTakesAnyNumberOfOscillators)
{
    onEveryInstructionSet(
        []
        {
            std::mt19937 rng(77);
            constexpr int count = 2 * VynDSP::SawLanes::maxLanes + 5;
            std::vector<PolyBLEPOscillator> reference, lanes;
            for (int k = 0; k < count; ++k)
                reference.push_back(randomSaw(rng));
            lanes = reference;
            std::vector<PolyBLEPOscillator*> pointers;
            std::vector<std::array<float, 4>> out(static_cast<size_t>(count));
            std::vector<float*> outPointers;
            for (int k = 0; k < count; ++k)
            {
                pointers.push_back(&lanes[static_cast<size_t>(k)]);
                outPointers.push_back(out[static_cast<size_t>(k)].data());
            }
            for (int n = 0; n < 30; ++n)
            {
                VynTest::renderSawLanes(pointers.data(), outPointers.data(), count, 2);
                for (int k = 0; k < count; ++k)
                    for (int i = 0; i < 2; ++i)
                    {
                        const float expected = reference[static_cast<size_t>(k)].render(false, 0.0, nullptr, nullptr);
                        ASSERT_TRUE(sameBits(expected, out[static_cast<size_t>(k)][static_cast<size_t>(i)]))
                            << "oscillator " << k << " sample " << n << "." << i;
                    }
            }
            for (int k = 0; k < count; ++k)
            {
                SCOPED_TRACE(::testing::Message() << "oscillator " << k);
                expectSameOscillator(reference[static_cast<size_t>(k)], lanes[static_cast<size_t>(k)]);
            }
        });
}

// A lane stepped alone in place (renderLane, or renderOscillator for the rare lane) moves exactly as
// it does in its register (renderHeld, the lanes it cannot take standing still) and as its own
// oscillator, whatever its neighbours do: lanes with increments across the straight saw path's
// whole range, some beyond the registers' and some beyond any cycle, retuned now and then.
TEST(OscillatorLanes, ALaneAloneMovesAsInItsRegisterAndAsItsOscillator)
{
    constexpr int maxLanes = VynDSP::SawLanes::maxLanes;
    onEveryInstructionSet(
        []
        {
            std::mt19937 rng(20261216);
            const double wide[] = {0.25, 0.3,  0.49,
                                   0.5,  0.75, std::nextafter(1.0, 0.0),
                                   1.0,  1.5,  std::numeric_limits<double>::quiet_NaN()};
            for (const int subSamples : {1, 2, 4})
            {
                SCOPED_TRACE(::testing::Message() << subSamples << " sub-samples");
                std::vector<PolyBLEPOscillator> reference;
                auto alone = std::make_unique<VynDSP::SawLanes>();
                auto held = std::make_unique<VynDSP::SawLanes>();
                for (int l = 0; l < maxLanes; ++l)
                {
                    PolyBLEPOscillator osc = randomSaw(rng);
                    if (l % 4 == 1)
                        osc.phaseIncrement = wide[rng() % std::size(wide)];
                    VynTest::setLane(*alone, l, osc);
                    VynTest::setLane(*held, l, osc);
                    reference.push_back(osc);
                }
                // Every other lane alone, in a scattered order.
                std::array<int, maxLanes> order {};
                for (int l = 0; l < maxLanes; ++l)
                    order[static_cast<size_t>(l)] = (l * 29) % maxLanes;
                int widerThanRegisters = 0;
                alignas(64) float out[4 * maxLanes];
                for (int n = 0; n < 300; ++n)
                {
                    uint64_t still = 0;
                    for (int l = 0; l < maxLanes; ++l)
                    {
                        const double dt = held->increment(l);
                        if (!(dt > 0.0 && dt < 0.25))
                            still |= uint64_t {1} << l;
                    }
                    held->renderHeld(VynDSP::kernelSet(), out, subSamples, 0, maxLanes, still);
                    for (int l = 0; l < maxLanes; ++l)
                        if ((still >> l) & 1u)
                            for (int i = 0; i < subSamples; ++i)
                                out[i * maxLanes + l] = held->renderOscillator(l, false, 0.0, nullptr, nullptr);
                    for (const int l : order)
                    {
                        float one[4];
                        if (alone->takesLane(l))
                        {
                            widerThanRegisters += (still >> l) & 1u;
                            alone->renderLane(l, one, subSamples);
                        }
                        else
                        {
                            for (int i = 0; i < subSamples; ++i)
                                one[i] = alone->renderOscillator(l, false, 0.0, nullptr, nullptr);
                        }
                        auto& osc = reference[static_cast<size_t>(l)];
                        for (int i = 0; i < subSamples; ++i)
                        {
                            const float expected = osc.render(false, 0.0, nullptr, nullptr);
                            ASSERT_TRUE(sameBits(expected, one[i])) << "lane " << l << " alone, sample " << n << "."
                                                                    << i << ": " << expected << " vs " << one[i];
                            ASSERT_TRUE(sameBits(expected, out[i * maxLanes + l]))
                                << "lane " << l << " held, sample " << n << "." << i;
                        }
                        ASSERT_TRUE(sameBits(osc.phase, alone->phase(l))) << "lane " << l << " sample " << n;
                        ASSERT_TRUE(sameBits(osc.phase, held->phase(l))) << "lane " << l << " sample " << n;
                    }
                    // New frequencies on a few lanes, within the registers' range.
                    for (int l = 0; l < maxLanes; ++l)
                    {
                        if (rng() % 16 != 0)
                            continue;
                        auto& osc = reference[static_cast<size_t>(l)];
                        osc.phaseIncrement = randomIncrement(rng);
                        osc.frequency = osc.phaseIncrement * osc.sampleRate;
                        alone->setFrequency(l, osc.frequency, osc.phaseIncrement);
                        held->setFrequency(l, osc.frequency, osc.phaseIncrement);
                    }
                }
                EXPECT_GT(widerThanRegisters, 0);
            }
        });
}
