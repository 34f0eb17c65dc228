#include "TestSignals.h"
#include "dsp/voices/synth/StepwiseOscillatorLanes.h"
#include "dsp/voices/synth/SynthVoiceSteps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace VynDSP;

namespace
{
using orvelin::test::sameBits;

// A voice whose VCO 1 is a free sawtooth and whose sub-oscillator is a plain sine, spread by
// `variant`: phases, increments, smoothing, cycle counts, and drift off, on, one sample short of
// a drift step or of its counter's wrap.
void makeSubVoice(SynthVoice& v, int variant, int divider)
{
    PolyBLEPOscillator& vco = v.oscillators.vco1;
    vco.sampleRate = 96000.0;
    vco.shape = PolyBLEPOscillator::saw;
    vco.phase = 0.07 + 0.131 * variant;
    vco.phase -= static_cast<double>(static_cast<int>(vco.phase));
    vco.phaseIncrement = 0.001 + 0.0173 * variant;
    vco.frequency = vco.phaseIncrement * vco.sampleRate;
    vco.driftAmount = 0.0f;

    PolyBLEPOscillator& sub = v.oscillators.sub;
    sub.sampleRate = 96000.0;
    sub.shape = PolyBLEPOscillator::sine;
    sub.outputCoefficient = 0.4f + 0.05f * static_cast<float>(variant);
    sub.outputState = 0.01f * static_cast<float>(variant);
    sub.driftAmount = variant % 4 == 0 ? 0.0f : 0.5f + static_cast<float>(variant);
    const int32_t counters[] = {0, 7, 6, 0x7fffffff, 0x7ffffffe, 3, 1};
    sub.driftCounter = counters[variant % 7];
    sub.driftState = 0x2468aceu + static_cast<uint32_t>(variant) * 104729u;
    for (int j = 0; j < 6; ++j)
        sub.driftFilter[j] = 0.001f * static_cast<float>(variant - j);
    v.oscillators.subGain = 0.3f + 0.02f * static_cast<float>(variant);
    v.oscillators.subCycleCount = variant % divider;
}
} // namespace

// The sub-oscillators in lanes against the same voices' renderSub one at a time: every sample,
// and every member renderSub moves (the drift generator, caught up at scatter, included) after
// runs that end short of, on and past drift steps.
TEST(StepwiseOscillatorLanes, SubsInLanesMatchTheVoicesAlone)
{
    constexpr int count = 11;
    for (const int divider : {2, 4})
        for (const int samples : {1, 5, 8, 37})
        {
            auto lanesVoices = std::make_unique<std::vector<SynthVoice>>(count);
            auto aloneVoices = std::make_unique<std::vector<SynthVoice>>(count);
            SynthVoice* lane[count];
            PolyBLEPOscillator* vco[count];
            for (int l = 0; l < count; ++l)
            {
                makeSubVoice((*lanesVoices)[l], l, divider);
                makeSubVoice((*aloneVoices)[l], l, divider);
                lane[l] = &(*lanesVoices)[l];
                vco[l] = &lane[l]->oscillators.vco1;
            }
            SawLanes saw;
            saw.gather(vco, count);
            StepwiseOscillatorLanes stepwise;
            // Only the sub-oscillator's own dividers are taken.
            EXPECT_FALSE(stepwise.gather(lane, count, 3));
            ASSERT_TRUE(stepwise.gather(lane, count, divider));
            for (int i = 0; i < samples; ++i)
            {
                alignas(64) float vcoOut[SawLanes::maxLanes] {};
                alignas(64) float subOut[StepwiseOscillatorLanes::maxLanes] {};
                stepwise.render(saw, vcoOut, subOut, count);
                for (int l = 0; l < count; ++l)
                {
                    SynthVoice::Oscillators& o = (*aloneVoices)[l].oscillators;
                    const double start = o.vco1.phase;
                    const double increment = o.vco1.phaseIncrement;
                    bool wrapped = false;
                    o.vco1.render(false, 0.0, &wrapped, nullptr);
                    const float expected = SynthVoiceSteps::renderSub(o, divider, start, increment, wrapped);
                    ASSERT_TRUE(sameBits(subOut[l], expected)) << divider << " " << samples << " " << i << " " << l;
                }
            }
            stepwise.scatter();
            saw.scatter();
            for (int l = 0; l < count; ++l)
            {
                const SynthVoice::Oscillators& a = lane[l]->oscillators;
                const SynthVoice::Oscillators& b = (*aloneVoices)[l].oscillators;
                EXPECT_EQ(a.subCycleCount, b.subCycleCount) << l;
                const PolyBLEPOscillator& x = a.sub;
                const PolyBLEPOscillator& y = b.sub;
                EXPECT_TRUE(sameBits(x.phase, y.phase) && sameBits(x.phaseIncrement, y.phaseIncrement) &&
                            sameBits(x.outputState, y.outputState) && x.driftState == y.driftState &&
                            std::memcmp(x.driftFilter, y.driftFilter, sizeof x.driftFilter) == 0 &&
                            sameBits(x.driftValue, y.driftValue) && x.driftCounter == y.driftCounter &&
                            x.shaperPrimed == y.shaperPrimed && sameBits(x.pendingResidual, y.pendingResidual))
                    << "divider " << divider << ", " << samples << " samples, lane " << l;
            }
        }
}
