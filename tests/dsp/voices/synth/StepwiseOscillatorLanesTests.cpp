#include "KernelSetScope.h"
#include "OscillatorLanesReference.h"
#include "SynthVoiceState.h"
#include "TestSignals.h"
#include "dsp/simd/VoiceSimd.h"
#include "dsp/voices/synth/StepwiseOscillatorLanes.h"
#include "dsp/voices/synth/SynthVoiceSteps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

using namespace VynDSP;
using VynTest::PolyBLEPOscillator;

namespace
{
using orvelin::test::sameBits;

// Whether a VCO (vco) and a sub-oscillator (sub) hold the same running state, bit for bit, as
// another pair.
bool sameOscillators(const PolyBLEPOscillator& vco, const PolyBLEPOscillator& sub, const PolyBLEPOscillator& vco2,
                     const PolyBLEPOscillator& sub2)
{
    return sameBits(vco.phase, vco2.phase) && sameBits(vco.phaseIncrement, vco2.phaseIncrement) &&
           sameBits(vco.frequency, vco2.frequency) && sameBits(vco.outputState, vco2.outputState) &&
           sameBits(vco.driftValue, vco2.driftValue) && vco.driftCounter == vco2.driftCounter &&
           sameBits(sub.phase, sub2.phase) && sameBits(sub.phaseIncrement, sub2.phaseIncrement) &&
           sameBits(sub.outputState, sub2.outputState);
}

// A voice whose VCO 1 is a free sawtooth and whose sub-oscillator is a plain sine, spread by
// `variant` (phases, increments, smoothing, level and cycle counts), its sub-oscillator in lane
// `slot` of `subs`.
void makeSubVoice(SynthVoice& v, int variant, int divider, StepwiseOscillatorLanes& subs, int slot)
{
    PolyBLEPOscillator vco = VynTest::vcoState(v, 0);
    vco.sampleRate = 96000.0;
    vco.shape = PolyBLEPOscillator::saw;
    vco.phase = 0.07 + 0.131 * variant;
    vco.phase -= static_cast<double>(static_cast<int>(vco.phase));
    vco.phaseIncrement = 0.001 + 0.0173 * variant;
    vco.frequency = vco.phaseIncrement * vco.sampleRate;
    vco.driftAmount = 0.0f;
    VynTest::setVco(v, 0, vco);

    PolyBLEPOscillator sub = VynTest::subState(v);
    sub.sampleRate = 96000.0;
    sub.shape = PolyBLEPOscillator::sine;
    sub.waveIndex = PolyBLEPOscillator::sine;
    sub.outputCoefficient = 0.4f + 0.05f * static_cast<float>(variant);
    sub.outputState = 0.01f * static_cast<float>(variant);
    v.bind(subs, slot);
    VynTest::setSub(v, sub, variant % divider);
    subs.setGain(slot, 0.3f + 0.02f * static_cast<float>(variant));
}

// The sub-oscillator as its oscillator object plays it: phase-locked to VCO 1 through the divider.
struct ObjectSub
{
    PolyBLEPOscillator o;
    int32_t cycle = 0;
    float gain = 0.0f;

    float render(int divider, double start, double increment, bool wrapped)
    {
        const double p = (start + cycle) / divider;
        o.phase = p - std::floor(p);
        o.phaseIncrement = std::max(increment / divider, 0.0);
        const float s = o.render(false, 0.0, nullptr, nullptr) * gain * 1.35f;
        if (wrapped)
            cycle = (cycle + 1) % divider;
        return s;
    }
};

void subsInLanesMatchTheVoicesAlone(int count)
{
    for (const int divider : {2, 4})
        for (const int samples : {1, 5, 8, 37})
        {
            auto lanesVoices = std::make_unique<std::vector<SynthVoice>>(count);
            auto aloneVoices = std::make_unique<std::vector<SynthVoice>>(count);
            auto subs = std::make_unique<StepwiseOscillatorLanes>();
            std::vector<ObjectSub> objects(static_cast<size_t>(count));
            std::vector<PolyBLEPOscillator> clocks(static_cast<size_t>(count));
            PolyBLEPOscillator* vco[StepwiseOscillatorLanes::maxLanes];
            for (int l = 0; l < count; ++l)
            {
                SynthVoice& alone = (*aloneVoices)[l];
                makeSubVoice((*lanesVoices)[l], l, divider, *subs, l);
                makeSubVoice(alone, l, divider, *alone.subSlot.lanes, alone.subSlot.slot);
                objects[l] = {VynTest::subState(alone), VynTest::subCycle(alone),
                              alone.subSlot.lanes->gain(alone.subSlot.slot)};
                objects[l].o.outputCoefficient = 0.4f + 0.05f * static_cast<float>(l);
                clocks[l] = VynTest::vcoState((*lanesVoices)[l], 0);
                vco[l] = &clocks[l];
            }
            SawLanes saw;
            VynTest::setSawLanes(saw, vco, count);
            for (int i = 0; i < samples; ++i)
            {
                alignas(64) float vcoOut[SawLanes::maxLanes] {};
                alignas(64) float subOut[StepwiseOscillatorLanes::maxLanes] {};
                subs->renderRun(VynDSP::kernelSet(), saw, vcoOut, subOut, count, (count + 7) & ~7, divider, 1, nullptr,
                                0u);
                for (int l = 0; l < count; ++l)
                {
                    SynthVoice& alone = (*aloneVoices)[l];
                    const double start = alone.vcoSlot.lanes->phase(alone.vcoLane(0));
                    const double increment = alone.vcoSlot.lanes->increment(alone.vcoLane(0));
                    bool wrapped = false;
                    alone.vcoSlot.lanes->renderOscillator(alone.vcoLane(0), false, 0.0, &wrapped, nullptr);
                    const float expected = objects[l].render(divider, start, increment, wrapped);
                    ASSERT_TRUE(sameBits(alone.renderSub(divider, start, increment, wrapped), expected))
                        << divider << " " << samples << " " << i << " " << l;
                    ASSERT_TRUE(sameBits(subOut[l], expected)) << divider << " " << samples << " " << i << " " << l;
                }
            }
            for (int l = 0; l < count; ++l)
            {
                const SynthVoice& a = (*lanesVoices)[l];
                const SynthVoice& b = (*aloneVoices)[l];
                EXPECT_EQ(VynTest::subCycle(a), objects[l].cycle) << l;
                EXPECT_EQ(VynTest::subCycle(b), objects[l].cycle) << l;
                const PolyBLEPOscillator x = VynTest::subState(a);
                const PolyBLEPOscillator y = VynTest::subState(b);
                EXPECT_TRUE(sameBits(x.phase, y.phase) && sameBits(x.phaseIncrement, y.phaseIncrement) &&
                            sameBits(x.outputState, y.outputState) && sameBits(x.outputState, objects[l].o.outputState))
                    << "divider " << divider << ", " << samples << " samples, lane " << l;
            }
        }
}
} // namespace

// The sub-oscillators in lanes, and each voice's own at width one, against the same
// sub-oscillators played by their oscillator objects: every sample, and the cycle count and
// smoother they are left with, on every instruction set, in lanes that fill a register of sixteen
// and lanes that fill one of eight.
TEST(StepwiseOscillatorLanes, SubsInLanesMatchTheVoicesAlone)
{
    for (const KernelSet level : {KernelSet::baseline, KernelSet::avx2, KernelSet::avx512})
    {
        if (!kernelSetAvailable(level))
            continue;
        VynTest::KernelSetScope scope(level);
        for (const int count : {11, 5})
            subsInLanesMatchTheVoicesAlone(count);
    }
}

namespace
{
void runOfSubSamplesMatchesStepByStep()
{
    struct Case
    {
        int count;
        int subSamples;
        bool crossed;
        bool subs;
        unsigned still; // lanes that stand still (the slots of no member): nothing of theirs moves
    };
    const Case cases[] = {{16, 2, true, true, 0u},      {5, 2, true, true, 0u},       {16, 4, true, false, 0u},
                          {11, 1, true, true, 0u},      {16, 2, false, true, 0u},     {9, 4, false, true, 0u},
                          {16, 2, true, true, 0x0f3au}, {11, 4, false, true, 0x0ffu}, {13, 1, true, false, 0x1006u}};
    constexpr double rate = 96000.0;
    for (const Case& c : cases)
    {
        std::vector<SynthVoice> voices[2] = {std::vector<SynthVoice>(16), std::vector<SynthVoice>(16)};
        SawLanes saw[2];
        StepwiseOscillatorLanes stepwise[2];
        const int subEnd = c.subs ? (c.count + 7) & ~7 : 0;
        std::vector<PolyBLEPOscillator> clocks[2] = {std::vector<PolyBLEPOscillator>(16),
                                                     std::vector<PolyBLEPOscillator>(16)};
        for (int k = 0; k < 2; ++k)
        {
            PolyBLEPOscillator* vco[16];
            for (int l = 0; l < c.count; ++l)
            {
                makeSubVoice(voices[k][l], l, 4, stepwise[k], l);
                PolyBLEPOscillator& clock = clocks[k][static_cast<size_t>(l)];
                clock = VynTest::vcoState(voices[k][l], 0);
                clock.driftAmount = l % 3 == 1 ? 0.7f : 0.0f;
                clock.driftCounter = l;
                vco[l] = &clock;
            }
            VynTest::setSawLanes(saw[k], vco, c.count);
        }
        std::vector<PolyBLEPOscillator> before(16);
        std::vector<PolyBLEPOscillator> subsBefore(16);
        for (int l = 0; l < c.count; ++l)
        {
            before[static_cast<size_t>(l)] = VynTest::getLane(saw[0], l);
            subsBefore[static_cast<size_t>(l)] = VynTest::subState(voices[0][l]);
        }
        double target[16];
        float amount[16];
        for (int l = 0; l < c.count; ++l)
        {
            target[l] = 200.0 + 371.0 * l;
            // A lane that stands still is no member's: it takes no cross modulation.
            amount[l] = l % 4 == 3 || ((c.still >> l) & 1u) != 0 ? 0.0f : 0.05f + 0.1f * static_cast<float>(l % 5);
        }
        const auto run = [&](int sample, double highest)
        {
            target[0] = highest;
            float source[4][16];
            for (int i = 0; i < c.subSamples; ++i)
                for (int l = 0; l < c.count; ++l)
                    source[i][l] = std::sin(0.37f * static_cast<float>(sample * 4 + i) + static_cast<float>(l));
            const float* rows[4] = {source[0], source[1], source[2], source[3]};
            alignas(64) double power[4][StepwiseOscillatorLanes::maxLanes];
            StepwiseOscillatorLanes::crossPowers(VynDSP::kernelSet(), rows, amount, c.count, c.subSamples, power);
            alignas(64) float vcoOut[2][4 * SawLanes::maxLanes] {};
            alignas(64) float subOut[2][4 * StepwiseOscillatorLanes::maxLanes] {};
            const StepwiseOscillatorLanes::Cross cross {target, amount, power, c.count, rate};
            const bool ran = stepwise[0].renderRun(VynDSP::kernelSet(), saw[0], vcoOut[0], subOut[0], c.count, subEnd,
                                                   4, c.subSamples, c.crossed ? &cross : nullptr, c.still);
            if (!ran)
                return false;
            for (int i = 0; i < c.subSamples; ++i)
            {
                if (c.crossed)
                {
                    EXPECT_TRUE(StepwiseOscillatorLanes::crossModulate(VynDSP::kernelSet(), saw[1], target, source[i],
                                                                       amount, c.count, rate, power[i]));
                }
                stepwise[1].renderRun(VynDSP::kernelSet(), saw[1], vcoOut[1] + i * SawLanes::maxLanes,
                                      subOut[1] + i * StepwiseOscillatorLanes::maxLanes, c.count, subEnd, 4, 1, nullptr,
                                      c.still);
                for (int l = 0; l < c.count; ++l)
                {
                    if ((c.still >> l) & 1u)
                        continue;
                    EXPECT_TRUE(sameBits(vcoOut[0][i * SawLanes::maxLanes + l], vcoOut[1][i * SawLanes::maxLanes + l]))
                        << c.count << " " << sample << " " << i << " " << l;
                    if (c.subs)
                    {
                        EXPECT_TRUE(sameBits(subOut[0][i * StepwiseOscillatorLanes::maxLanes + l],
                                             subOut[1][i * StepwiseOscillatorLanes::maxLanes + l]))
                            << c.count << " " << sample << " " << i << " " << l;
                    }
                }
            }
            return true;
        };
        for (int sample = 0; sample < 40; ++sample)
            ASSERT_TRUE(run(sample, 200.0)) << c.count << " " << sample;
        // Moved past a quarter of the rate, lane 0's VCO 1 cannot stay in the lanes.
        if (c.crossed)
        {
            EXPECT_FALSE(run(40, 30000.0));
        }
        for (int l = 0; l < c.count; ++l)
        {
            const PolyBLEPOscillator a = VynTest::getLane(saw[0], l);
            const PolyBLEPOscillator b = VynTest::getLane(saw[1], l);
            const PolyBLEPOscillator x = VynTest::subState(voices[0][l]);
            const PolyBLEPOscillator y = VynTest::subState(voices[1][l]);
            EXPECT_EQ(VynTest::subCycle(voices[0][l]), VynTest::subCycle(voices[1][l])) << l;
            EXPECT_TRUE(sameOscillators(a, x, b, y)) << c.count << " " << c.subSamples << " lane " << l;
            if ((c.still >> l) & 1u)
            {
                const PolyBLEPOscillator& o = before[static_cast<size_t>(l)];
                const PolyBLEPOscillator& u = subsBefore[static_cast<size_t>(l)];
                EXPECT_TRUE(sameOscillators(a, x, o, u)) << c.count << " " << c.subSamples << " still lane " << l;
            }
        }
    }
}
} // namespace

// A host sample's sub-samples at once against the same lanes stepped one sub-sample at a time
// (crossModulate, then render): every VCO 1 and sub-oscillator sample, and the oscillators as
// they are left, with and without cross modulation and sub-oscillators, for 1, 2 and 4
// sub-samples, lanes that fill registers of sixteen or not, and VCO 1 drifting in some lanes, on
// every instruction set. A frequency the sawtooth lanes cannot take is refused with nothing done.
TEST(StepwiseOscillatorLanes, RunOfSubSamplesMatchesStepByStep)
{
    for (const KernelSet level : {KernelSet::baseline, KernelSet::avx2, KernelSet::avx512})
    {
        if (!kernelSetAvailable(level))
            continue;
        VynTest::KernelSetScope scope(level);
        runOfSubSamplesMatchesStepByStep();
    }
}

// The powers of two against crossModulated's own, lane for lane, on every instruction set: sources
// a voice sounds (exponents within half an octave, at its edge and just past it), and rows where
// one lane's source is far out, infinite or NaN, which must leave every other lane as it was.
TEST(StepwiseOscillatorLanes, CrossPowersMatchTheVoiceAlone)
{
    constexpr int lanes = StepwiseOscillatorLanes::maxLanes;
    constexpr float edge = 0.5f / 3.5f * 10.0f; // source x amount 1 at half an octave
    const float wild[] = {0.0f,
                          3.0f,
                          -3.0f,
                          5000.0f,
                          -5000.0f,
                          std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN()};
    for (const KernelSet level : {KernelSet::baseline, KernelSet::avx2, KernelSet::avx512})
    {
        if (!kernelSetAvailable(level))
            continue;
        VynTest::KernelSetScope scope(level);
        for (const float odd : wild)
            for (const int count : {16, 7})
            {
                float source[2][lanes];
                float amount[lanes];
                for (int l = 0; l < lanes; ++l)
                {
                    amount[l] = l % 5 == 4 ? 0.0f : (l % 3 == 0 ? 1.0f : 0.13f * static_cast<float>(l % 7));
                    source[0][l] = std::sin(1.7f * static_cast<float>(l)) * 1.2f;
                    const float edges[] = {edge, -edge, std::nextafter(edge, 2 * edge),
                                           -std::nextafter(edge, 2 * edge)};
                    source[1][l] = l % 3 == 0 ? edges[(l / 3) % 4] : -0.9f + 0.11f * static_cast<float>(l);
                }
                source[1][count / 2] = odd;
                const float* rows[2] = {source[0], source[1]};
                alignas(64) double power[2][lanes];
                StepwiseOscillatorLanes::crossPowers(VynDSP::kernelSet(), rows, amount, count, 2, power);
                for (int r = 0; r < 2; ++r)
                    for (int l = 0; l < count; ++l)
                        EXPECT_TRUE(
                            sameBits(power[r][l], SynthVoiceSteps::crossModulated(1.0, source[r][l], amount[l])))
                            << static_cast<int>(level) << " " << odd << " " << count << " row " << r << " lane " << l;
            }
    }
}
