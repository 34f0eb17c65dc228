#include "dsp/effects/master/StereoDelay.h"
#include "dsp/effects/master/StereoReverb.h"
#include "dsp/simd/VoiceSimd.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace
{
using VynDSP::VoiceSimd;

struct StereoSignal
{
    std::vector<float> left, right;
};

// Loud noise over a low sine, silence in the middle and one bad sample in each channel: the
// paths the effects take for ordinary, silent and non-finite input.
StereoSignal testSignal(int length)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    StereoSignal s {std::vector<float>(static_cast<size_t>(length)), std::vector<float>(static_cast<size_t>(length))};
    for (int n = 0; n < length; ++n)
    {
        const auto i = static_cast<size_t>(n);
        const bool silent = n > length / 2 && n < length / 2 + 3000;
        const float sine = static_cast<float>(std::sin(n * 0.013));
        s.left[i] = silent ? 0.0f : 0.8f * sine + 0.6f * noise(random);
        s.right[i] = silent ? 0.0f : -0.5f * sine + 0.9f * noise(random);
    }
    s.left[1234] = std::numeric_limits<float>::quiet_NaN();
    s.right[4321] = std::numeric_limits<float>::infinity();
    return s;
}

// The effect's output over the signal, in runs as the block loop hands them out, with the
// kernels on `level`.
template <typename Effect, typename Prepare>
StereoSignal renderOn(VoiceSimd level, Prepare prepare, const StereoSignal& input)
{
    const auto previous = VynDSP::setVoiceSimd(level);
    Effect effect;
    prepare(effect);
    StereoSignal out = input;
    for (int start = 0; start < static_cast<int>(out.left.size());)
    {
        const int n = std::min(1 + start % 61, static_cast<int>(out.left.size()) - start);
        effect.processBlock(out.left.data() + start, out.right.data() + start, n);
        start += n;
    }
    VynDSP::setVoiceSimd(previous);
    return out;
}

template <typename Effect, typename Prepare> void expectEveryLevelAlike(const char* what, Prepare prepare)
{
    SCOPED_TRACE(what);
    if (!VynDSP::voiceSimdAvailable(VoiceSimd::avx2))
        GTEST_SKIP() << "no AVX2 here";
    const auto input = testSignal(40000);
    const auto baseline = renderOn<Effect>(VoiceSimd::baseline, prepare, input);
    const auto avx2 = renderOn<Effect>(VoiceSimd::avx2, prepare, input);
    for (size_t i = 0; i < input.left.size(); ++i)
    {
        ASSERT_EQ(std::bit_cast<uint32_t>(baseline.left[i]), std::bit_cast<uint32_t>(avx2.left[i])) << i;
        ASSERT_EQ(std::bit_cast<uint32_t>(baseline.right[i]), std::bit_cast<uint32_t>(avx2.right[i])) << i;
    }
}
} // namespace

// The master effects run code compiled for the baseline or for AVX2, whichever the processor
// has: both must give the same samples, bit for bit.
TEST(MasterEffectsInstructionSets, AVX2SoundsExactlyAsTheBaseline)
{
    expectEveryLevelAlike<VynDSP::StereoDelay>("delay, hot ping-pong",
                                               [](VynDSP::StereoDelay& d)
                                               {
                                                   d.prepare(48000.0);
                                                   d.time = 0.05f;
                                                   d.feedback = 0.9f;
                                                   d.pingPong = true;
                                                   d.mix = 0.8f;
                                                   d.setDamp(0.4f);
                                               });
    expectEveryLevelAlike<VynDSP::StereoReverb>("reverb, long and bright",
                                                [](VynDSP::StereoReverb& r)
                                                {
                                                    r.setSampleRate(44100.0);
                                                    r.decay = 0.96f;
                                                    r.damping = 0.65f;
                                                    r.mix = 1.0f;
                                                });
}
