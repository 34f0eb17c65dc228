#include "dsp/voices/OscillatorLanes.h"
#include "dsp/voices/VoiceSimd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using VynDSP::PolyBLEPOscillator;

namespace
{

// An oscillator in a given state; `variant` spreads phases, increments, drift and smoothing
// over the lanes so that no two lanes move alike.
PolyBLEPOscillator makeOscillator(int variant, uint32_t wave = 0)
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

bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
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
        VynDSP::renderOscillatorsFree(pointers.data(), outPointers.data(), count, subSamples);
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
        EXPECT_TRUE(sameBits(a.currentPulseWidth, b.currentPulseWidth)) << k;
        EXPECT_EQ(a.pendingResidual, b.pendingResidual) << k;
        EXPECT_EQ(a.shaperPrimed, b.shaperPrimed) << k;
        EXPECT_EQ(a.syncedLastSample, b.syncedLastSample) << k;
    }
}

// Runs `check` once on every instruction set this processor has (four and eight lanes).
template <class Check>
void onEveryInstructionSet(Check check)
{
    for (const auto level : {VynDSP::VoiceSimd::baseline, VynDSP::VoiceSimd::avx2})
    {
        if (!VynDSP::voiceSimdAvailable(level))
            continue;
        const auto before = VynDSP::setVoiceSimd(level);
        SCOPED_TRACE(level == VynDSP::VoiceSimd::avx2 ? "AVX2" : "baseline");
        check();
        VynDSP::setVoiceSimd(before);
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
                        oscillators.push_back(makeOscillator(k));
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
                oscillators.push_back(makeOscillator(k));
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
        oscillators.push_back(makeOscillator(k, k % 4 == 1 ? 1u : (k == 6 ? 9u : 0u)));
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
