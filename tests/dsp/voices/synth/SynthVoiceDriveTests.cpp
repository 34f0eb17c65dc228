// The drive stage of many voices side by side (shapeDriveLanes and
// completeSampleLanes per sample, VoiceOutputLanes over runs of samples) against each
// voice run alone, bit for bit, on every instruction set the processor has.

#include "KernelSetScope.h"
#include "TestSignals.h"
#include "dsp/core/DspMath.h"
#include "dsp/simd/VoiceSimd.h"
#include "dsp/voices/synth/SynthVoice.h"
#include "dsp/voices/synth/SynthVoiceSteps.h"
#include "dsp/voices/synth/VoiceOutputLanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

using VynDSP::SynthVoice;
namespace SynthVoiceSteps = VynDSP::SynthVoiceSteps;
using VynDSP::KernelSet;

namespace
{
using orvelin::test::sameBits;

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

// Voices with settings that differ per voice: drive gain, crossover notch on most (off on some),
// asymmetry, make-up gain, some shapers fresh.
std::vector<SynthVoice> makeVoices(int count, int subSamples, std::mt19937& rng)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<SynthVoice> voices(static_cast<size_t>(count));
    for (int v = 0; v < count; ++v)
    {
        auto& voice = voices[static_cast<size_t>(v)];
        voice.inFlight.subSamples = subSamples;
        voice.output.driveGain = 0.3f + 3.0f * unit(rng);
        voice.output.crossover = v % 4 == 1 ? 0.0f : 0.8f * unit(rng);
        voice.output.asymmetry = 0.05f * unit(rng);
        voice.output.driveMakeup = 0.5f + unit(rng);
        voice.output.driveShaperPrimed = v % 3 != 0;
        voice.output.driveLastInput = unit(rng) - 0.5f;
        voice.output.driveLastIntegral = unit(rng);
        voice.output.declickCoefficient = 0.993f;
    }
    return voices;
}

std::vector<SynthVoice*> pointers(std::vector<SynthVoice>& voices)
{
    std::vector<SynthVoice*> p;
    for (auto& v : voices)
        p.push_back(&v);
    return p;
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
            SynthVoice voice;
            voice.inFlight.subSamples = subSamples;
            voice.output.driveGain = setting.gain;
            voice.output.crossover = setting.crossover;
            voice.output.asymmetry = setting.asymmetry;
            Reference reference;
            const int n = static_cast<int>(std::size(inputs));
            for (int at = 0; at + subSamples <= n; at += subSamples)
            {
                for (int i = 0; i < subSamples; ++i)
                    voice.inFlight.driveIn[i] = inputs[at + i];
                SynthVoiceSteps::shapeDrive(voice);
                for (int i = 0; i < subSamples; ++i)
                {
                    const float expected =
                        reference.shape(inputs[at + i], setting.gain, setting.crossover, setting.asymmetry);
                    EXPECT_TRUE(sameBits(voice.inFlight.driveOut[i], expected))
                        << "input " << inputs[at + i] << " gain " << setting.gain << " crossover " << setting.crossover
                        << " sub-samples " << subSamples << ": " << voice.inFlight.driveOut[i] << " vs " << expected;
                }
            }
        }
}

// Inputs cover the shaper's branches: ordinary and overdriven levels (past the clip point), zeros
// of both signs, an input held from the previous sub-sample (the tanh fallback), a fresh shaper,
// inputs that overflow the gain stages or are not finite (the guard). Lane counts cover part-filled
// registers and more voices than one batch holds.
TEST(SynthVoiceDriveLanes, ShaperMatchesEachVoiceAlone)
{
    for (const auto level : availableLevels())
    {
        VynTest::KernelSetScope scoped(level);
        for (const int subSamples : {1, 2, 4})
        {
            for (const int count : {1, 3, 4, 7, 8, 13, 16, 21})
            {
                std::mt19937 rng(static_cast<unsigned>(count * 10 + subSamples));
                std::uniform_real_distribution<float> signal(-1.5f, 1.5f);
                auto lanes = makeVoices(count, subSamples, rng);
                auto alone = lanes;
                auto p = pointers(lanes);
                std::vector<float> previous(static_cast<size_t>(count), 0.0f);
                for (int n = 0; n < 40; ++n)
                {
                    for (int v = 0; v < count; ++v)
                    {
                        for (int i = 0; i < subSamples; ++i)
                        {
                            float x = signal(rng);
                            if (n == 5)
                                x = v % 2 == 0 ? 0.0f : -0.0f;
                            if ((n + v) % 7 == 3)
                                x = previous[static_cast<size_t>(v)];
                            previous[static_cast<size_t>(v)] = x;
                            if (n == 11 && v == count / 2)
                                x = i % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : 3e30f;
                            if (n == 12 && v == count - 1)
                                x = -std::numeric_limits<float>::infinity();
                            lanes[static_cast<size_t>(v)].inFlight.driveIn[i] = x;
                            alone[static_cast<size_t>(v)].inFlight.driveIn[i] = x;
                        }
                    }
                    VynDSP::shapeDriveLanes(p.data(), count);
                    for (int v = 0; v < count; ++v)
                    {
                        auto& a = alone[static_cast<size_t>(v)];
                        const auto& b = lanes[static_cast<size_t>(v)];
                        SynthVoiceSteps::shapeDrive(a);
                        for (int i = 0; i < subSamples; ++i)
                            ASSERT_TRUE(sameBits(a.inFlight.driveOut[i], b.inFlight.driveOut[i]))
                                << levelName(level) << " " << count << " voices, " << subSamples
                                << " sub-samples, voice " << v << " sample " << n << " sub-sample " << i << ": "
                                << a.inFlight.driveOut[i] << " vs " << b.inFlight.driveOut[i];
                        ASSERT_TRUE(sameBits(a.output.driveLastInput, b.output.driveLastInput));
                        ASSERT_TRUE(sameBits(a.output.driveLastIntegral, b.output.driveLastIntegral));
                        ASSERT_EQ(a.output.driveShaperPrimed, b.output.driveShaperPrimed);
                    }
                }
            }
        }
    }
}

// Decimation, the non-finite guard and the declick: voices restarted with a declick pending from
// an earlier output, a voice whose shaper output is not finite for a sample (its decimators
// start clean), varied make-up gains.
TEST(SynthVoiceDriveLanes, CompletionMatchesEachVoiceAlone)
{
    for (const auto level : availableLevels())
    {
        VynTest::KernelSetScope scoped(level);
        for (const int subSamples : {1, 2, 4})
        {
            for (const int count : {1, 2, 5, 8, 12, 16, 19})
            {
                std::mt19937 rng(static_cast<unsigned>(count * 10 + subSamples));
                std::uniform_real_distribution<float> signal(-1.0f, 1.0f);
                auto lanes = makeVoices(count, subSamples, rng);
                auto alone = lanes;
                auto p = pointers(lanes);
                std::vector<float> out(static_cast<size_t>(count));
                for (int n = 0; n < 300; ++n)
                {
                    for (int v = 0; v < count; ++v)
                    {
                        auto& a = alone[static_cast<size_t>(v)];
                        auto& b = lanes[static_cast<size_t>(v)];
                        for (int i = 0; i < subSamples; ++i)
                        {
                            float x = signal(rng);
                            if (n == 150 && v == count / 2 && i == subSamples - 1)
                                x = std::numeric_limits<float>::quiet_NaN();
                            if (n == 170 && v == 0)
                                x = std::numeric_limits<float>::infinity();
                            a.inFlight.driveOut[i] = b.inFlight.driveOut[i] = x;
                        }
                        // A restart: the declick starts from where the output stood.
                        if ((n == 100 && v % 2 == 0) || (n == 230 && v == count - 1))
                            a.output.declickPending = b.output.declickPending = true;
                    }
                    VynDSP::completeSampleLanes(p.data(), count, out.data());
                    for (int v = 0; v < count; ++v)
                    {
                        auto& a = alone[static_cast<size_t>(v)];
                        const auto& b = lanes[static_cast<size_t>(v)];
                        const float expected = SynthVoiceSteps::completeSample(a);
                        const std::string where = std::string(levelName(level)) + " " + std::to_string(count) +
                                                  " voices, " + std::to_string(subSamples) + " sub-samples, voice " +
                                                  std::to_string(v) + " sample " + std::to_string(n);
                        ASSERT_TRUE(sameBits(expected, out[static_cast<size_t>(v)]))
                            << where << ": " << expected << " vs " << out[static_cast<size_t>(v)];
                        ASSERT_TRUE(sameBits(a.output.decimator2x.allpassState, b.output.decimator2x.allpassState))
                            << where;
                        ASSERT_TRUE(sameBits(a.output.decimator2x.heldOdd, b.output.decimator2x.heldOdd)) << where;
                        ASSERT_TRUE(sameBits(a.output.decimator4x.firstStage.allpassState,
                                             b.output.decimator4x.firstStage.allpassState))
                            << where;
                        ASSERT_TRUE(
                            sameBits(a.output.decimator4x.firstStage.heldOdd, b.output.decimator4x.firstStage.heldOdd))
                            << where;
                        ASSERT_TRUE(sameBits(a.output.decimator4x.secondStage.allpassState,
                                             b.output.decimator4x.secondStage.allpassState))
                            << where;
                        ASSERT_TRUE(sameBits(a.output.decimator4x.secondStage.heldOdd,
                                             b.output.decimator4x.secondStage.heldOdd))
                            << where;
                        ASSERT_TRUE(sameBits(a.output.declickOffset, b.output.declickOffset)) << where;
                        ASSERT_TRUE(sameBits(a.output.lastOutput, b.output.lastOutput)) << where;
                        ASSERT_EQ(a.output.declickPending, b.output.declickPending) << where;
                    }
                }
            }
        }
    }
}

namespace
{

// Voices in every state the drive stage can meet: settings as makeVoices gives, decimators
// mid-signal, declick offsets around the floor, declicks pending from outputs that may not be
// finite, and a make-up gain so large that a 1x output overflows (its decimators reset).
std::vector<SynthVoice> makeVoicesInState(int count, int subSamples, std::mt19937& rng)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_real_distribution<float> signal(-0.8f, 0.8f);
    auto voices = makeVoices(count, subSamples, rng);
    const float nearFloor[] = {SynthVoice::declickFloor,
                               -SynthVoice::declickFloor,
                               1.0001f * SynthVoice::declickFloor,
                               -0.9999f * SynthVoice::declickFloor,
                               0.0f,
                               0.3f};
    const float lastOutputs[] = {0.25f, -0.7f, std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::infinity()};
    for (int v = 0; v < count; ++v)
    {
        auto& voice = voices[static_cast<size_t>(v)];
        for (auto* d :
             {&voice.output.decimator2x, &voice.output.decimator4x.firstStage, &voice.output.decimator4x.secondStage})
        {
            for (auto& state : d->allpassState)
                state = signal(rng);
            d->heldOdd = signal(rng);
        }
        voice.output.declickOffset = nearFloor[static_cast<size_t>(rng() % std::size(nearFloor))];
        voice.output.lastOutput = lastOutputs[static_cast<size_t>(rng() % std::size(lastOutputs))];
        voice.output.declickPending = rng() % 3 == 0;
        voice.output.declickCoefficient = 0.9f + 0.099f * unit(rng);
        if (v % 5 == 4)
            voice.output.driveMakeup = 3e38f;
    }
    return voices;
}

// Every member the drive stage reads or writes, bit for bit.
::testing::AssertionResult sameDriveState(const SynthVoice& a, const SynthVoice& b, int subSamples)
{
    auto fail = [](const char* what) { return ::testing::AssertionFailure() << what << " differs"; };
    for (int i = 0; i < subSamples; ++i)
        if (!sameBits(a.inFlight.driveOut[i], b.inFlight.driveOut[i]))
            return fail("inFlight.driveOut");
    if (a.output.driveShaperPrimed != b.output.driveShaperPrimed)
        return fail("driveShaperPrimed");
    if (!sameBits(a.output.driveLastInput, b.output.driveLastInput) ||
        !sameBits(a.output.driveLastIntegral, b.output.driveLastIntegral))
        return fail("shaper state");
    const VynDSP::HalfBandDecimator2x* da[] = {&a.output.decimator2x, &a.output.decimator4x.firstStage,
                                               &a.output.decimator4x.secondStage};
    const VynDSP::HalfBandDecimator2x* db[] = {&b.output.decimator2x, &b.output.decimator4x.firstStage,
                                               &b.output.decimator4x.secondStage};
    for (int k = 0; k < 3; ++k)
        if (!sameBits(da[k]->allpassState, db[k]->allpassState) || !sameBits(da[k]->heldOdd, db[k]->heldOdd))
            return fail("decimator state");
    if (!sameBits(a.output.declickOffset, b.output.declickOffset) ||
        !sameBits(a.output.lastOutput, b.output.lastOutput) || a.output.declickPending != b.output.declickPending)
        return fail("declick state");
    return ::testing::AssertionSuccess();
}

} // namespace

// VoiceOutputLanes over runs of 1 to 20 host samples against the per-sample lane steps
// (shapeDriveLanes, then completeSampleLanes) and against each voice alone (SynthVoiceSteps::shapeDrive,
// then completeSample): the outputs of every sample, and every member the steps touch after each
// run. Inputs as in the shaper test above, with declicks restarted between runs; the input lanes
// past the voice count hold NaN, which must not matter.
TEST(SynthVoiceDriveLanes, OutputLanesMatchPerSampleSteps)
{
    auto lanes = std::make_unique<VynDSP::VoiceOutputLanes>();
    for (const auto level : availableLevels())
    {
        VynTest::KernelSetScope scoped(level);
        for (const int subSamples : {1, 2, 4})
        {
            for (int count = 1; count <= VynDSP::VoiceOutputLanes::maxLanes; ++count)
            {
                std::mt19937 rng(static_cast<unsigned>(count * 10 + subSamples));
                std::uniform_real_distribution<float> signal(-1.5f, 1.5f);
                auto held = makeVoicesInState(count, subSamples, rng);
                auto stepped = held;
                auto alone = held;
                auto heldPointers = pointers(held);
                auto steppedPointers = pointers(stepped);
                std::vector<float> previous(static_cast<size_t>(count), 0.0f);
                float in[4 * VynDSP::VoiceOutputLanes::maxLanes];
                float out[VynDSP::VoiceOutputLanes::maxLanes];
                std::vector<float> steppedOut(static_cast<size_t>(count));
                int n = 0;
                for (int run = 0; run < 8; ++run)
                {
                    constexpr int lengths[] = {1, 20, 7, 16, 2, 13, 5, 9};
                    const int length = lengths[(run + count) % 8];
                    if (run > 0)
                        for (int v = 0; v < count; ++v)
                            if (rng() % 4 == 0)
                            {
                                held[static_cast<size_t>(v)].output.declickPending = true;
                                stepped[static_cast<size_t>(v)].output.declickPending = true;
                                alone[static_cast<size_t>(v)].output.declickPending = true;
                            }
                    lanes->gather(heldPointers.data(), count);
                    for (int s = 0; s < length; ++s, ++n)
                    {
                        std::fill(std::begin(in), std::end(in), std::numeric_limits<float>::quiet_NaN());
                        for (int v = 0; v < count; ++v)
                        {
                            for (int i = 0; i < subSamples; ++i)
                            {
                                float x = signal(rng);
                                if (n % 13 == 5)
                                    x = v % 2 == 0 ? 0.0f : -0.0f;
                                if ((n + v) % 7 == 3)
                                    x = previous[static_cast<size_t>(v)];
                                previous[static_cast<size_t>(v)] = x;
                                if (n % 17 == 11 && v == count / 2)
                                    x = i % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : 3e30f;
                                if (n % 19 == 12 && v == count - 1)
                                    x = -std::numeric_limits<float>::infinity();
                                in[i * VynDSP::VoiceOutputLanes::maxLanes + v] = x;
                                stepped[static_cast<size_t>(v)].inFlight.driveIn[i] = x;
                            }
                        }
                        lanes->process(in, out);
                        VynDSP::shapeDriveLanes(steppedPointers.data(), count);
                        VynDSP::completeSampleLanes(steppedPointers.data(), count, steppedOut.data());
                        for (int v = 0; v < count; ++v)
                        {
                            auto& a = alone[static_cast<size_t>(v)];
                            std::memcpy(a.inFlight.driveIn, stepped[static_cast<size_t>(v)].inFlight.driveIn,
                                        sizeof a.inFlight.driveIn);
                            SynthVoiceSteps::shapeDrive(a);
                            const float expected = SynthVoiceSteps::completeSample(a);
                            ASSERT_TRUE(sameBits(expected, out[v]))
                                << levelName(level) << " " << count << " voices, " << subSamples
                                << " sub-samples, voice " << v << " sample " << n << ": " << expected << " vs "
                                << out[v];
                            ASSERT_TRUE(sameBits(expected, steppedOut[static_cast<size_t>(v)]))
                                << levelName(level) << " per-sample steps, " << count << " voices, " << subSamples
                                << " sub-samples, voice " << v << " sample " << n;
                        }
                    }
                    lanes->scatter();
                    for (int v = 0; v < count; ++v)
                    {
                        const auto& a = alone[static_cast<size_t>(v)];
                        EXPECT_TRUE(sameDriveState(a, held[static_cast<size_t>(v)], subSamples))
                            << levelName(level) << " " << count << " voices, " << subSamples << " sub-samples, voice "
                            << v << " after the run ending at sample " << n;
                        EXPECT_TRUE(sameDriveState(a, stepped[static_cast<size_t>(v)], subSamples))
                            << levelName(level) << " per-sample steps, " << count << " voices, " << subSamples
                            << " sub-samples, voice " << v << " after sample " << n;
                    }
                    if (HasFailure())
                        return;
                }
            }
        }
    }
}

// A gather with nothing processed leaves the voices as they were, and an empty gather does
// nothing.
TEST(SynthVoiceDriveLanes, OutputLanesRoundTripUntouched)
{
    auto lanes = std::make_unique<VynDSP::VoiceOutputLanes>();
    for (const auto level : availableLevels())
    {
        VynTest::KernelSetScope scoped(level);
        for (const int subSamples : {1, 2, 4})
        {
            for (const int count : {1, 5, 16})
            {
                std::mt19937 rng(static_cast<unsigned>(count + subSamples));
                auto voices = makeVoicesInState(count, subSamples, rng);
                for (auto& v : voices)
                    for (int i = 0; i < 4; ++i)
                        v.inFlight.driveOut[i] = 0.1f * static_cast<float>(i + 1);
                const auto before = voices;
                auto p = pointers(voices);
                lanes->gather(p.data(), count);
                lanes->scatter();
                lanes->gather(p.data(), 0);
                lanes->scatter();
                for (int v = 0; v < count; ++v)
                    EXPECT_TRUE(sameDriveState(before[static_cast<size_t>(v)], voices[static_cast<size_t>(v)], 4))
                        << levelName(level) << " " << count << " voices, " << subSamples << " sub-samples, voice " << v;
            }
        }
    }
}

// The VCA worked out in the lanes' registers against the same products written out plainly and
// handed to process: the inputs it writes and every output, bit for bit, for one filter path and
// two, with signed zeros among the products and NaN in the lanes past the voice count.
TEST(SynthVoiceDriveLanes, VcaInTheLanesMatchesPlainInputs)
{
    constexpr int stride = VynDSP::VoiceOutputLanes::maxLanes;
    auto viaVca = std::make_unique<VynDSP::VoiceOutputLanes>();
    auto plain = std::make_unique<VynDSP::VoiceOutputLanes>();
    for (const auto level : availableLevels())
    {
        VynTest::KernelSetScope scoped(level);
        for (const int subSamples : {1, 2, 4})
            for (const int count : {1, 5, 9, 16})
                for (const bool dual : {false, true})
                {
                    std::mt19937 rng(static_cast<unsigned>(count * 7 + subSamples + (dual ? 100 : 0)));
                    std::uniform_real_distribution<float> signal(-1.2f, 1.2f);
                    auto a = makeVoicesInState(count, subSamples, rng);
                    auto b = a;
                    auto pa = pointers(a);
                    auto pb = pointers(b);
                    alignas(64) float y[4 * stride], y2[4 * stride], to[4 * stride], in[4 * stride];
                    alignas(64) float gain[stride], amp[stride], gain2[stride], amp2[stride];
                    float norm[stride], velocity[stride];
                    float outA[stride], outB[stride];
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
                    viaVca->gather(pa.data(), count);
                    plain->gather(pb.data(), count);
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
                        const VynDSP::VoiceOutputLanes::Vca vca {
                            to, y, dual ? y2 : nullptr, gain, amp, gain2, amp2, norm, velocity};
                        viaVca->process(vca, outA);
                        plain->process(in, outB);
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
                    viaVca->scatter();
                    plain->scatter();
                    for (int v = 0; v < count; ++v)
                        EXPECT_TRUE(sameDriveState(b[static_cast<size_t>(v)], a[static_cast<size_t>(v)], subSamples))
                            << levelName(level) << " " << count << " voices, voice " << v;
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
    constexpr int stride = VynDSP::VoiceOutputLanes::maxLanes;
    constexpr int longest = 20;
    auto queued = std::make_unique<VynDSP::VoiceOutputLanes>();
    auto stepped = std::make_unique<VynDSP::VoiceOutputLanes>();
    for (const auto level : availableLevels())
    {
        VynTest::KernelSetScope scoped(level);
        for (const int subSamples : {1, 2, 4})
            for (const int count : {1, 6, 9, 16})
            {
                std::mt19937 rng(static_cast<unsigned>(count * 31 + subSamples));
                std::uniform_real_distribution<float> signal(-1.4f, 1.4f);
                auto a = makeVoicesInState(count, subSamples, rng);
                auto b = a;
                auto pa = pointers(a);
                auto pb = pointers(b);
                alignas(64) float y[longest][4 * stride];
                alignas(64) float to[longest][4 * stride];
                alignas(64) float outA[longest][stride];
                alignas(64) float gain[stride], amp[stride];
                alignas(64) float toB[4 * stride];
                float outB[stride];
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
                                a[static_cast<size_t>(v)].output.declickPending = true;
                                b[static_cast<size_t>(v)].output.declickPending = true;
                            }
                    queued->gather(pa.data(), count);
                    stepped->gather(pb.data(), count);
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
                        const VynDSP::VoiceOutputLanes::Vca vcaA {to[s], y[s], nullptr, gain,    amp,
                                                                  gain,  amp,  norm,    velocity};
                        const VynDSP::VoiceOutputLanes::Vca vcaB {toB,  y[s], nullptr, gain,    amp,
                                                                  gain, amp,  norm,    velocity};
                        queued->queue(vcaA, outA[s]);
                        if (s == flushAt)
                            queued->flush();
                        stepped->process(vcaB, outB);
                        std::memcpy(expected[s], outB, sizeof outB);
                    }
                    queued->scatter();
                    stepped->scatter();
                    for (int s = 0; s < length; ++s)
                        for (int l = 0; l < count; ++l)
                            ASSERT_TRUE(sameBits(expected[s][l], outA[s][l]))
                                << levelName(level) << " " << count << " voices, " << subSamples
                                << " sub-samples, run of " << length << ", sample " << s << ", lane " << l;
                    for (int v = 0; v < count; ++v)
                        ASSERT_TRUE(sameDriveState(b[static_cast<size_t>(v)], a[static_cast<size_t>(v)], subSamples))
                            << levelName(level) << " " << count << " voices, " << subSamples << " sub-samples, voice "
                            << v << " after the run of " << length;
                }
            }
    }
}
