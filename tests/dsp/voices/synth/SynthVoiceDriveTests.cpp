// The output stages of many voice slots side by side (VoiceOutputLanes) against each slot run
// alone, bit for bit, on every instruction set the processor has; slots outside a run stand still.

#include "KernelSetScope.h"
#include "ScalarHalfBand.h"
#include "SynthVoiceAlone.h"
#include "TestSignals.h"
#include "dsp/core/DspMath.h"
#include "dsp/simd/VoiceSimd.h"
#include "dsp/voices/filters/HalfBandDecimator.h"
#include "dsp/voices/synth/SynthVoice.h"
#include "dsp/voices/synth/VoiceOutputLanes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

using VynDSP::KernelSet;
using VynDSP::SynthVoice;
using VynDSP::VoiceOutputLanes;

namespace
{
using orvelin::test::sameBits;
constexpr int stride = VoiceOutputLanes::maxLanes;

std::vector<KernelSet> availableLevels()
{
    std::vector<KernelSet> levels;
    for (const KernelSet set : {KernelSet::baseline, KernelSet::avx2, KernelSet::avx512})
        if (VynDSP::kernelSetAvailable(set))
            levels.push_back(set);
    return levels;
}

const char* levelName(KernelSet level)
{
    return level == KernelSet::avx512 ? "avx512" : (level == KernelSet::avx2 ? "avx2" : "baseline");
}

// Every slot in a state the output stage can meet: drive gains, crossover notch on most (off on
// some), asymmetries and make-up gains that differ, some shapers fresh, decimators mid-signal,
// declick offsets around the floor, declicks pending from outputs that may not be finite, and a
// make-up gain so large that a 1x output overflows (its decimators reset).
std::unique_ptr<VoiceOutputLanes> makeLanes(std::mt19937& rng)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_real_distribution<float> signal(-0.8f, 0.8f);
    const float nearFloor[] = {SynthVoice::declickFloor,
                               -SynthVoice::declickFloor,
                               1.0001f * SynthVoice::declickFloor,
                               -0.9999f * SynthVoice::declickFloor,
                               0.0f,
                               0.3f};
    const float lastOutputs[] = {0.25f, -0.7f, std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::infinity()};
    auto lanes = std::make_unique<VoiceOutputLanes>();
    for (int s = 0; s < stride; ++s)
    {
        lanes->set(s, 0.3f + 3.0f * unit(rng), s % 5 == 4 ? 3e38f : 0.5f + unit(rng), 0.05f * unit(rng),
                   s % 4 == 1 ? 0.0f : 0.8f * unit(rng));
        lanes->primed[s] = s % 3 != 0 ? std::bit_cast<float>(-1) : 0.0f;
        lanes->lastInput[s] = unit(rng) - 0.5f;
        lanes->lastIntegral[s] = unit(rng);
        for (auto& stage : lanes->decimator)
            for (auto& row : stage)
                row[s] = signal(rng);
        lanes->declickOffset[s] = nearFloor[static_cast<size_t>(rng() % std::size(nearFloor))];
        lanes->lastOutput[s] = lastOutputs[static_cast<size_t>(rng() % std::size(lastOutputs))];
        lanes->pending[s] = rng() % 3 == 0 ? std::bit_cast<float>(-1) : 0.0f;
        lanes->setDeclickCoefficient(s, 0.9f + 0.099f * unit(rng));
    }
    return lanes;
}

// Every slot's settings and state, bit for bit.
::testing::AssertionResult sameSlots(const VoiceOutputLanes& a, const VoiceOutputLanes& b)
{
    const float* const rowsA[] = {a.gain,      a.crossover,    a.asymmetry, a.makeup,        a.declickCoefficient,
                                  a.lastInput, a.lastIntegral, a.primed,    a.declickOffset, a.lastOutput,
                                  a.pending};
    const float* const rowsB[] = {b.gain,      b.crossover,    b.asymmetry, b.makeup,        b.declickCoefficient,
                                  b.lastInput, b.lastIntegral, b.primed,    b.declickOffset, b.lastOutput,
                                  b.pending};
    for (size_t r = 0; r < std::size(rowsA); ++r)
        if (std::memcmp(rowsA[r], rowsB[r], sizeof(float) * stride) != 0)
            return ::testing::AssertionFailure() << "row " << r << " differs";
    if (std::memcmp(a.decimator, b.decimator, sizeof(a.decimator)) != 0)
        return ::testing::AssertionFailure() << "decimator state differs";
    return ::testing::AssertionSuccess();
}

// One host sample of inputs for the members: ordinary and overdriven levels, signed zeros, an
// input held from the previous sample (the shaper's fallback), inputs that overflow or are not
// finite; NaN for the other slots, which must not matter.
void makeInputs(std::mt19937& rng, int n, uint32_t members, int subSamples, float* previous, float* in)
{
    std::uniform_real_distribution<float> signal(-1.5f, 1.5f);
    std::fill(in, in + 4 * stride, std::numeric_limits<float>::quiet_NaN());
    for (int s = 0; s < stride; ++s)
    {
        if (((members >> s) & 1u) == 0u)
            continue;
        for (int i = 0; i < subSamples; ++i)
        {
            float x = signal(rng);
            if (n % 13 == 5)
                x = s % 2 == 0 ? 0.0f : -0.0f;
            if ((n + s) % 7 == 3)
                x = previous[s];
            previous[s] = x;
            if (n % 17 == 11 && s % 5 == 2)
                x = i % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : 3e30f;
            if (n % 19 == 12 && s % 6 == 1)
                x = -std::numeric_limits<float>::infinity();
            in[i * stride + s] = x;
        }
    }
}

} // namespace

// The voice's shaper written out with the plain scalar helpers (fastExpNonPositive,
// fastTanhIntegral, fastTanh): the drive kernel the voice and the lanes share must give the same
// bits, or a change to it would pass every lanes-against-voice comparison unnoticed.
TEST(SynthVoiceDrive, ShaperEqualsTheScalarHelpersBitForBit)
{
    struct Reference
    {
        bool primed = false;
        float last = 0.0f;
        float lastIntegral = 0.0f;

        float shape(float in, float gain, float crossover, float asymmetry)
        {
            float x = in * gain;
            if (crossover > 1e-4f)
                x *= 1.0f - crossover * VynDSP::fastExpNonPositive(-280.0f * x * x);
            x += asymmetry * x * std::abs(x);
            if (!std::isfinite(x))
                x = 0.0f;
            const float integral = VynDSP::fastTanhIntegral(x);
            float s;
            if (!primed)
                s = VynDSP::fastTanh(x);
            else if (std::abs(x - last) > 1e-4f)
                s = (integral - lastIntegral) / (x - last);
            else
                s = VynDSP::fastTanh((x + last) * 0.5f);
            primed = true;
            last = x;
            lastIntegral = integral;
            return s;
        }
    };
    constexpr float inf = std::numeric_limits<float>::infinity();
    // Quiet, overdriven past the clip point, held (the midpoint fallback), signed zeros and values
    // that are not finite, under settings with and without the notch.
    const float inputs[] = {0.2f,  0.2f,  0.20001f, -0.7f,  1.9f, 4.5f, -6.0f,
                            0.0f,  -0.0f, 1e30f,    -1e30f, inf,  -inf, std::numeric_limits<float>::quiet_NaN(),
                            0.05f, -2.9f};
    const struct
    {
        float gain, crossover, asymmetry;
    } settings[] = {{0.65f, 0.0f, 0.012f}, {2.5f, 0.6f, 0.04f}, {0.3f, 0.00005f, 0.0f}, {4.0f, 1.0f, 0.05f}};
    for (const int subSamples : {1, 2, 4})
        for (const auto& setting : settings)
        {
            // A voice alone in slot 5: the run over its one slot. Its output is the shaper's after
            // the output trim (the make-up gain is 1) and the half-band decimators, with no
            // declick under way.
            constexpr int slot = 5;
            auto lanes = std::make_unique<VoiceOutputLanes>();
            lanes->set(slot, setting.gain, 1.0f, setting.asymmetry, setting.crossover);
            Reference reference;
            VynTest::ScalarHalfBand2x first;
            VynTest::ScalarHalfBand2x second;
            const int n = static_cast<int>(std::size(inputs));
            for (int at = 0; at + subSamples <= n; at += subSamples)
            {
                float x[4];
                for (int i = 0; i < subSamples; ++i)
                    x[i] = reference.shape(inputs[at + i], setting.gain, setting.crossover, setting.asymmetry) * 1.15f *
                           1.0f;
                float expected = x[0];
                if (subSamples == 2)
                    expected = first.process(x[0], x[1]);
                else if (subSamples == 4)
                {
                    const float a = first.process(x[0], x[1]);
                    const float b = first.process(x[2], x[3]);
                    expected = second.process(a, b);
                }
                const float out = VynTest::SynthVoiceAlone::output(*lanes, slot, inputs + at, subSamples);
                EXPECT_TRUE(sameBits(out, expected))
                    << "inputs from " << inputs[at] << " gain " << setting.gain << " crossover " << setting.crossover
                    << " sub-samples " << subSamples << ": " << out << " vs " << expected;
            }
        }
}

// Runs over sets of slots (contiguous from slot 0, scattered, a lone high slot, all sixteen)
// against each member run alone, one after another on the same lanes: every output and, after
// each run, every slot's state, members and the slots outside the run alike (those must stand
// still). Declicks restart between runs; the first runs meet fresh shapers and pending declicks.
TEST(SynthVoiceDriveLanes, RunsMatchEachSlotAlone)
{
    // Each set runs twice in a row: the second run finds the set-up of the first, which the
    // declicks started and the drive settings changed in between must not outlast.
    const uint32_t memberSets[] = {0x0001u, 0x0007u, 0x00ffu, 0x1fffu, 0xffffu, 0x8000u,
                                   0xa521u, 0x0f0cu, 0x7ffeu, 0x0110u, 0x0300u, 0xe400u};
    for (const auto level : availableLevels())
    {
        VynTest::KernelSetScope scoped(level);
        for (const int subSamples : {1, 2, 4})
        {
            std::mt19937 rng(static_cast<unsigned>(subSamples * 101 + static_cast<int>(level)));
            auto lanes = makeLanes(rng);
            auto alone = std::make_unique<VoiceOutputLanes>(*lanes);
            float previous[stride] {};
            int n = 0;
            for (int run = 0; run < 6 * static_cast<int>(std::size(memberSets)); ++run)
            {
                const uint32_t members = memberSets[static_cast<size_t>(run / 2) % std::size(memberSets)];
                if (run > 0)
                    for (int s = 0; s < stride; ++s)
                    {
                        if (rng() % 4 == 0)
                        {
                            lanes->startDeclick(s);
                            alone->startDeclick(s);
                        }
                        if (rng() % 8 == 0)
                        {
                            // The crossover notch on or off.
                            const float crossover = rng() % 2 == 0 ? 0.0f : 0.6f;
                            lanes->set(s, lanes->gain[s], lanes->makeup[s], lanes->asymmetry[s], crossover);
                            alone->set(s, alone->gain[s], alone->makeup[s], alone->asymmetry[s], crossover);
                        }
                    }
                lanes->begin(VynDSP::kernelSet(), members, subSamples);
                const int length = 1 + (run * 7) % 12;
                for (int t = 0; t < length; ++t, ++n)
                {
                    alignas(64) float in[4 * stride];
                    alignas(64) float out[stride];
                    makeInputs(rng, n, members, subSamples, previous, in);
                    lanes->queue(in, out);
                    lanes->flush();
                    for (uint32_t bits = members; bits != 0u; bits &= bits - 1u)
                    {
                        const int s = std::countr_zero(bits);
                        float own[4];
                        for (int i = 0; i < subSamples; ++i)
                            own[i] = in[i * stride + s];
                        const float expected = VynTest::SynthVoiceAlone::output(*alone, s, own, subSamples);
                        ASSERT_TRUE(sameBits(expected, out[s]))
                            << levelName(level) << " members " << std::hex << members << std::dec << ", " << subSamples
                            << " sub-samples, slot " << s << " sample " << n << ": " << expected << " vs " << out[s];
                    }
                }
                ASSERT_TRUE(sameSlots(*alone, *lanes))
                    << levelName(level) << " members " << std::hex << members << std::dec << ", " << subSamples
                    << " sub-samples, after the run ending at sample " << n;
            }
        }
    }
}

// A voice's output stage lives in the lanes it is bound to: binding moves its settings and state
// there, and its writers (a reset, a note's declick) reach that slot and no other.
TEST(SynthVoiceDriveLanes, VoiceWritesItsOwnSlot)
{
    std::mt19937 rng(7);
    auto lanes = makeLanes(rng);
    const auto before = std::make_unique<VoiceOutputLanes>(*lanes);
    SynthVoice voice;
    voice.outputLanes().set(voice.output.slot, 1.5f, 0.75f, 0.02f, 0.1f);
    voice.bind(*lanes, 9);
    EXPECT_EQ(&voice.outputLanes(), lanes.get());
    EXPECT_EQ(lanes->gain[9], 1.5f);
    EXPECT_EQ(lanes->makeup[9], 0.75f);
    voice.clearToSilence();
    EXPECT_EQ(lanes->lastOutput[9], 0.0f);
    EXPECT_EQ(lanes->declickOffset[9], 0.0f);
    EXPECT_EQ(lanes->decimator[2][3][9], 0.0f);
    EXPECT_EQ(std::bit_cast<uint32_t>(lanes->primed[9]), 0u);
    for (int s = 0; s < stride; ++s)
        if (s != 9)
        {
            EXPECT_TRUE(sameBits(lanes->lastOutput[s], before->lastOutput[s])) << "slot " << s;
            EXPECT_TRUE(sameBits(lanes->decimator[1][5][s], before->decimator[1][5][s])) << "slot " << s;
        }
}

// The VCA worked out in the lanes' registers against the same products written out plainly and
// handed to process: the inputs it writes and every output, bit for bit, for one filter path and
// two, with signed zeros among the products and NaN in the lanes past the voice count.
TEST(SynthVoiceDriveLanes, VcaInTheLanesMatchesPlainInputs)
{
    for (const auto level : availableLevels())
    {
        VynTest::KernelSetScope scoped(level);
        for (const int subSamples : {1, 2, 4})
            for (const int count : {1, 5, 9, 16})
                for (const bool dual : {false, true})
                {
                    std::mt19937 rng(static_cast<unsigned>(count * 7 + subSamples + (dual ? 100 : 0)));
                    std::uniform_real_distribution<float> signal(-1.2f, 1.2f);
                    auto viaVca = makeLanes(rng);
                    auto plain = std::make_unique<VoiceOutputLanes>(*viaVca);
                    const uint32_t members = (1u << count) - 1u;
                    alignas(64) float y[4 * stride], y2[4 * stride], to[4 * stride], in[4 * stride];
                    alignas(64) float gain[stride], amp[stride], gain2[stride], amp2[stride];
                    float norm[stride], velocity[stride];
                    alignas(64) float outA[stride], outB[stride];
                    for (int l = 0; l < stride; ++l)
                    {
                        const float unused = std::numeric_limits<float>::quiet_NaN();
                        const bool real = l < count;
                        gain[l] = real ? (l % 4 == 3 ? -0.5f : 0.8f) : unused;
                        amp[l] = real ? 0.9f + 0.01f * static_cast<float>(l) : unused;
                        gain2[l] = real ? 0.6f : unused;
                        amp2[l] = real ? 1.1f : unused;
                        norm[l] = real ? 0.7f : unused;
                        velocity[l] = real ? 0.25f + 0.05f * static_cast<float>(l) : unused;
                    }
                    viaVca->begin(VynDSP::kernelSet(), members, subSamples);
                    plain->begin(VynDSP::kernelSet(), members, subSamples);
                    for (int n = 0; n < 24; ++n)
                    {
                        for (int k = 0; k < 4 * stride; ++k)
                        {
                            const bool zero = (n + k) % 11 == 0;
                            y[k] = zero ? (k % 2 == 0 ? 0.0f : -0.0f) : signal(rng);
                            y2[k] = zero ? -0.0f : signal(rng);
                            in[k] = std::numeric_limits<float>::quiet_NaN();
                        }
                        for (int i = 0; i < subSamples; ++i)
                            for (int l = 0; l < count; ++l)
                            {
                                const int at = i * stride + l;
                                if (dual)
                                {
                                    float h = 0.0f;
                                    h += y[at] * gain[l] * amp[l];
                                    h += y2[at] * gain2[l] * amp2[l];
                                    in[at] = h * norm[l] * velocity[l];
                                }
                                else
                                {
                                    in[at] = y[at] * amp[l] * gain[l] * norm[l] * velocity[l];
                                }
                            }
                        const VoiceOutputLanes::Vca vca {
                            to, {y, dual ? y2 : nullptr, nullptr}, {gain, gain2}, {amp, amp2}, norm, velocity};
                        viaVca->queue(vca, outA);
                        viaVca->flush();
                        plain->queue(in, outB);
                        plain->flush();
                        for (int l = 0; l < count; ++l)
                        {
                            for (int i = 0; i < subSamples; ++i)
                                ASSERT_TRUE(sameBits(in[i * stride + l], to[i * stride + l]))
                                    << levelName(level) << " " << count << " voices, " << subSamples
                                    << " sub-samples, dual " << dual << ", lane " << l << " sample " << n;
                            ASSERT_TRUE(sameBits(outB[l], outA[l]))
                                << levelName(level) << " " << count << " voices, " << subSamples
                                << " sub-samples, dual " << dual << ", lane " << l << " sample " << n;
                        }
                    }
                    EXPECT_TRUE(sameSlots(*plain, *viaVca)) << levelName(level) << " " << count << " voices";
                }
    }
}

// Samples queued and run at a flush against the same samples processed one by one: every output
// and, after each run, every member the stage touches, bit for bit. The runs are of 1 to 20
// samples (past the queue's room, where queue flushes by itself), some with a flush inside; the
// inputs hold held values (the shaper's fallback), signed zeros, NaN and infinities, and the
// first run meets fresh shapers and pending declicks.
TEST(SynthVoiceDriveLanes, QueuedRunsMatchSamplesProcessedOneByOne)
{
    constexpr int longest = 20;
    for (const auto level : availableLevels())
    {
        VynTest::KernelSetScope scoped(level);
        for (const int subSamples : {1, 2, 4})
            for (const int count : {1, 6, 9, 16})
            {
                std::mt19937 rng(static_cast<unsigned>(count * 31 + subSamples));
                std::uniform_real_distribution<float> signal(-1.4f, 1.4f);
                auto queued = makeLanes(rng);
                auto stepped = std::make_unique<VoiceOutputLanes>(*queued);
                const uint32_t members = (1u << count) - 1u;
                alignas(64) float y[longest][4 * stride];
                alignas(64) float to[longest][4 * stride];
                alignas(64) float outA[longest][stride];
                alignas(64) float gain[stride], amp[stride];
                alignas(64) float toB[4 * stride];
                alignas(64) float outB[stride];
                float expected[longest][stride];
                float norm[stride], velocity[stride];
                for (int l = 0; l < stride; ++l)
                {
                    gain[l] = 0.9f - 0.03f * static_cast<float>(l);
                    amp[l] = 1.0f;
                    norm[l] = 0.8f;
                    velocity[l] = 0.5f + 0.03f * static_cast<float>(l);
                }
                int n = 0;
                for (const int length : {1, 16, 7, 20, 2, 13})
                {
                    if (n > 0)
                        for (int v = 0; v < count; ++v)
                            if (rng() % 3 == 0)
                            {
                                queued->startDeclick(v);
                                stepped->startDeclick(v);
                            }
                    queued->begin(VynDSP::kernelSet(), members, subSamples);
                    stepped->begin(VynDSP::kernelSet(), members, subSamples);
                    const int flushAt = length > 4 ? length / 3 : -1;
                    for (int s = 0; s < length; ++s, ++n)
                    {
                        for (int k = 0; k < 4 * stride; ++k)
                        {
                            const int l = k % stride;
                            float x = signal(rng);
                            if ((n + l) % 5 == 2 && k >= stride)
                                x = y[s][k - stride];
                            else if ((n + l) % 5 == 2 && s > 0)
                                x = y[s - 1][k + (subSamples - 1) * stride];
                            if ((n + l) % 11 == 4)
                                x = l % 2 == 0 ? 0.0f : -0.0f;
                            if (n % 17 == 9 && l == count / 2)
                                x = std::numeric_limits<float>::quiet_NaN();
                            if (n % 13 == 6 && l == count - 1)
                                x = k < 2 * stride ? std::numeric_limits<float>::infinity() : 3e30f;
                            y[s][k] = x;
                        }
                        const VoiceOutputLanes::Vca vcaA {to[s], {y[s]}, {gain}, {amp}, norm, velocity};
                        const VoiceOutputLanes::Vca vcaB {toB, {y[s]}, {gain}, {amp}, norm, velocity};
                        queued->queue(vcaA, outA[s]);
                        if (s == flushAt)
                            queued->flush();
                        stepped->queue(vcaB, outB);
                        stepped->flush();
                        std::memcpy(expected[s], outB, sizeof outB);
                    }
                    queued->flush();
                    for (int s = 0; s < length; ++s)
                        for (int l = 0; l < count; ++l)
                            ASSERT_TRUE(sameBits(expected[s][l], outA[s][l]))
                                << levelName(level) << " " << count << " voices, " << subSamples
                                << " sub-samples, run of " << length << ", sample " << s << ", lane " << l;
                    ASSERT_TRUE(sameSlots(*stepped, *queued))
                        << levelName(level) << " " << count << " voices, " << subSamples
                        << " sub-samples, after the run of " << length;
                }
            }
    }
}
