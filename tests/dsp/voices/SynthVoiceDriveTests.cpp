// The drive stage of many voices side by side (SynthVoice::shapeDriveLanes and
// SynthVoice::completeSampleLanes) against each voice run alone, bit for bit, on every
// instruction set the processor has.

#include "dsp/voices/SynthVoice.h"
#include "dsp/voices/VoiceSimd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using VynDSP::SynthVoice;
using VynDSP::VoiceSimd;

namespace
{

// Selects an instruction set for the enclosing scope. setVoiceSimd returns the level it replaces,
// and the destructor puts that back even when a failed ASSERT leaves the test early, so later
// tests do not inherit the level.
class ScopedVoiceSimd
{
public:
    explicit ScopedVoiceSimd(VoiceSimd level) : previous(VynDSP::setVoiceSimd(level)) {}
    ~ScopedVoiceSimd() { VynDSP::setVoiceSimd(previous); }

private:
    VoiceSimd previous;
};

// Baseline is listed without a query; AVX2 joins only where the processor reports it, so the tests
// never select a level that cannot run.
std::vector<VoiceSimd> availableLevels()
{
    std::vector<VoiceSimd> levels {VoiceSimd::baseline};
    if (VynDSP::voiceSimdAvailable(VoiceSimd::avx2))
        levels.push_back(VoiceSimd::avx2);
    return levels;
}

const char* levelName(VoiceSimd level)
{
    return level == VoiceSimd::avx2 ? "avx2" : "baseline";
}

// Compares representations, not values: +0 and -0 differ, while two NaNs with the same bits match.
// With == both answers would be reversed.
bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Takes the arrays by reference so that sizeof covers all n floats; as pointers, only the first
// few bytes would be compared. Arrays of different lengths do not compile.
template <size_t n> bool sameBits(const float (&a)[n], const float (&b)[n])
{
    return std::memcmp(a, b, sizeof a) == 0;
}

// Voices with settings that differ per voice: drive gain, crossover notch on most (off on some),
// asymmetry, make-up gain, some shapers fresh.
std::vector<SynthVoice> makeVoices(int count, int subSamples, std::mt19937& rng)
{
    // Draws from the caller's generator, so changing the number or order of draws here also
    // changes the signal the test feeds in afterwards.
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<SynthVoice> voices(static_cast<size_t>(count));
    for (int v = 0; v < count; ++v)
    {
        auto& voice = voices[static_cast<size_t>(v)];
        voice.inFlight.subSamples = subSamples;
        voice.driveGain = 0.3f + 3.0f * unit(rng);
        // Voices 1, 5, 9 and so on get no crossover and make no draw for it, which puts a lane
        // without the notch in each full group of four.
        voice.crossover = v % 4 == 1 ? 0.0f : 0.8f * unit(rng);
        voice.asymmetry = 0.05f * unit(rng);
        voice.driveMakeup = 0.5f + unit(rng);
        // Voices 0, 3, 6 and so on start unprimed, so fresh and running shapers share a register.
        voice.driveShaperPrimed = v % 3 != 0;
        // The stored input and integral are drawn independently and need not belong together; the
        // comparison only needs both copies to start from the same pair.
        voice.driveLastInput = unit(rng) - 0.5f;
        voice.driveLastIntegral = unit(rng);
        voice.declickCoefficient = 0.993f;
    }
    return voices;
}

// The pointers refer to the vector's own storage, so the vector must outlive them and must not be
// resized while they are in use.
std::vector<SynthVoice*> pointers(std::vector<SynthVoice>& voices)
{
    std::vector<SynthVoice*> p;
    for (auto& v : voices)
        p.push_back(&v);
    return p;
}

} // namespace

// Inputs cover the shaper's branches: ordinary and overdriven levels (past the clip point), zeros
// of both signs, an input held from the previous sub-sample (the tanh fallback), a fresh shaper,
// inputs that overflow the gain stages or are not finite (the guard). Lane counts cover part-filled
// registers and more voices than one batch holds.
TEST(SynthVoiceDriveLanes, ShaperMatchesEachVoiceAlone)
{
    for (const auto level : availableLevels())
    {
        ScopedVoiceSimd scoped(level);
        for (const int subSamples : {1, 2, 4})
        {
            // With eight lanes, 13 leaves a remainder of 5 and 21 is two full registers plus 5;
            // with four lanes both leave 1.
            for (const int count : {1, 3, 4, 7, 8, 13, 16, 21})
            {
                // The seed is distinct for each combination (7 voices at 2 sub-samples give 72)
                // but does not depend on the level, so every instruction set gets the same
                // settings and signal.
                std::mt19937 rng(static_cast<unsigned>(count * 10 + subSamples));
                std::uniform_real_distribution<float> signal(-1.5f, 1.5f);
                auto lanes = makeVoices(count, subSamples, rng);
                // Copied after the settings are drawn, so both sets begin in the same state.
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
                            // Staggered by voice, so a held lane runs beside moving ones: at
                            // sample 3 it is voices 0, 7 and 14. All sub-samples of that sample
                            // repeat one value. This also overrides the zeros above, for instance
                            // for voice 5 at sample 5.
                            if ((n + v) % 7 == 3)
                                x = previous[static_cast<size_t>(v)];
                            // Stored before the extreme values below are put in, so a later held
                            // input is always an ordinary number.
                            previous[static_cast<size_t>(v)] = x;
                            // Only one voice is hit, so a bad value leaking into neighbouring
                            // lanes would show. 3e30 is itself finite, but its square is far
                            // beyond the float maximum of about 3.4e38.
                            if (n == 11 && v == count / 2)
                                x = i % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : 3e30f;
                            if (n == 12 && v == count - 1)
                                x = -std::numeric_limits<float>::infinity();
                            lanes[static_cast<size_t>(v)].inFlight.driveIn[i] = x;
                            alone[static_cast<size_t>(v)].inFlight.driveIn[i] = x;
                        }
                    }
                    // One call advances every voice, so the inputs of all voices have to be
                    // written first.
                    SynthVoice::shapeDriveLanes(p.data(), count);
                    for (int v = 0; v < count; ++v)
                    {
                        auto& a = alone[static_cast<size_t>(v)];
                        const auto& b = lanes[static_cast<size_t>(v)];
                        a.shapeDriveInFlight();
                        for (int i = 0; i < subSamples; ++i)
                            ASSERT_TRUE(sameBits(a.inFlight.driveOut[i], b.inFlight.driveOut[i]))
                                << levelName(level) << " " << count << " voices, " << subSamples
                                << " sub-samples, voice " << v << " sample " << n << " sub-sample " << i << ": "
                                << a.inFlight.driveOut[i] << " vs " << b.inFlight.driveOut[i];
                        // The carried state is compared after each sample as well, which catches a
                        // divergence before it reaches an output.
                        ASSERT_TRUE(sameBits(a.driveLastInput, b.driveLastInput));
                        ASSERT_TRUE(sameBits(a.driveLastIntegral, b.driveLastIntegral));
                        ASSERT_EQ(a.driveShaperPrimed, b.driveShaperPrimed);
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
        ScopedVoiceSimd scoped(level);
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
                // The disturbances fall at samples 100, 150, 170 and 230, leaving ordinary samples
                // between them in which both versions must recover alike.
                for (int n = 0; n < 300; ++n)
                {
                    for (int v = 0; v < count; ++v)
                    {
                        auto& a = alone[static_cast<size_t>(v)];
                        auto& b = lanes[static_cast<size_t>(v)];
                        for (int i = 0; i < subSamples; ++i)
                        {
                            float x = signal(rng);
                            // Only the last sub-sample is spoiled, so with 2 or 4 sub-samples
                            // finite values go in ahead of the NaN within the same sample.
                            if (n == 150 && v == count / 2 && i == subSamples - 1)
                                x = std::numeric_limits<float>::quiet_NaN();
                            if (n == 170 && v == 0)
                                x = std::numeric_limits<float>::infinity();
                            // Written straight into the shaper's output, bypassing the shaper, so
                            // the non-finite values are certain to reach the completion step.
                            a.inFlight.driveOut[i] = b.inFlight.driveOut[i] = x;
                        }
                        // A restart: the declick starts from where the output stood.
                        if ((n == 100 && v % 2 == 0) || (n == 230 && v == count - 1))
                            a.declickPending = b.declickPending = true;
                    }
                    SynthVoice::completeSampleLanes(p.data(), count, out.data());
                    for (int v = 0; v < count; ++v)
                    {
                        auto& a = alone[static_cast<size_t>(v)];
                        const auto& b = lanes[static_cast<size_t>(v)];
                        const float expected = a.completeSample();
                        const std::string where = std::string(levelName(level)) + " " + std::to_string(count) +
                                                  " voices, " + std::to_string(subSamples) + " sub-samples, voice " +
                                                  std::to_string(v) + " sample " + std::to_string(n);
                        ASSERT_TRUE(sameBits(expected, out[static_cast<size_t>(v)]))
                            << where << ": " << expected << " vs " << out[static_cast<size_t>(v)];
                        // Both decimators are compared whatever the sub-sample count, so the lanes
                        // must also leave the state of one not in use just as the single voice
                        // does.
                        ASSERT_TRUE(sameBits(a.decimator2x.allpassState, b.decimator2x.allpassState)) << where;
                        ASSERT_TRUE(sameBits(a.decimator2x.heldOdd, b.decimator2x.heldOdd)) << where;
                        ASSERT_TRUE(
                            sameBits(a.decimator4x.firstStage.allpassState, b.decimator4x.firstStage.allpassState))
                            << where;
                        ASSERT_TRUE(sameBits(a.decimator4x.firstStage.heldOdd, b.decimator4x.firstStage.heldOdd))
                            << where;
                        ASSERT_TRUE(
                            sameBits(a.decimator4x.secondStage.allpassState, b.decimator4x.secondStage.allpassState))
                            << where;
                        ASSERT_TRUE(sameBits(a.decimator4x.secondStage.heldOdd, b.decimator4x.secondStage.heldOdd))
                            << where;
                        // The declick offset carries over between samples, so it must match along
                        // with the output and the pending flag, including in voices that were not
                        // restarted.
                        ASSERT_TRUE(sameBits(a.declickOffset, b.declickOffset)) << where;
                        ASSERT_TRUE(sameBits(a.lastOutput, b.lastOutput)) << where;
                        ASSERT_EQ(a.declickPending, b.declickPending) << where;
                    }
                }
            }
        }
    }
}
