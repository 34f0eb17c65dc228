/*
 * Renders one fixed test signal through the stereo delay and the stereo reverb, once with the
 * baseline kernels and once with each available kernel set, and demands identical bits. A render
 * selects its set, builds and prepares a new effect and feeds it the signal in short runs of
 * varying length. As signal, settings and run lengths are the same each time, the kernel set is
 * the only thing that differs between two renders.
 */
#include "dsp/effects/master/StereoDelay.h"
#include "dsp/effects/master/StereoReverb.h"
#include "KernelSetScope.h"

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
using VynDSP::KernelSet;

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
        // For 40000 samples this silences 20001 to 22999, in both channels at once, so the effects
        // run on their own tails there.
        const bool silent = n > length / 2 && n < length / 2 + 3000;
        const float sine = static_cast<float>(std::sin(n * 0.013));
        s.left[i] = silent ? 0.0f : 0.8f * sine + 0.6f * noise(random);
        s.right[i] = silent ? 0.0f : -0.5f * sine + 0.9f * noise(random);
    }
    // The two bad samples sit at fixed places, so the length must be at least 4322. They come at
    // different times, so each channel meets its own fault while the other's input is finite.
    s.left[1234] = std::numeric_limits<float>::quiet_NaN();
    s.right[4321] = std::numeric_limits<float>::infinity();
    return s;
}

// The effect's output over the signal, in runs as the block loop hands them out, with the
// kernels on `set`.
template <typename Effect, typename Prepare>
StereoSignal renderOn(KernelSet set, Prepare prepare, const StereoSignal& input)
{
    // Declared before the effect, so the chosen set is in force while the effect is built,
    // prepared and run.
    const VynTest::KernelSetScope scope(set);
    Effect effect;
    prepare(effect);
    StereoSignal out = input;
    for (int start = 0; start < static_cast<int>(out.left.size());)
    {
        // Run lengths go from 1 to 61 and depend on the position alone: starts 0, 1, 3, 7 give
        // runs of 1, 2, 4, 8, and start 63 gives 3. Every set therefore sees the same splits,
        // short and odd ones included.
        const int n = std::min(1 + start % 61, static_cast<int>(out.left.size()) - start);
        effect.processBlock(out.left.data() + start, out.right.data() + start, n);
        start += n;
    }
    return out;
}

template <typename Effect, typename Prepare> void expectEverySetAlike(const char* what, Prepare prepare)
{
    SCOPED_TRACE(what);
    const auto input = testSignal(40000);
    const auto baseline = renderOn<Effect>(KernelSet::baseline, prepare, input);
    for (const auto set : VynTest::availableKernelSets())
    {
        SCOPED_TRACE(VynTest::kernelSetName(set));
        const auto other = renderOn<Effect>(set, prepare, input);
        for (size_t i = 0; i < input.left.size(); ++i)
        {
            // Comparing bits lets a NaN match an identical NaN and tells the two zeros apart.
            ASSERT_EQ(std::bit_cast<uint32_t>(baseline.left[i]), std::bit_cast<uint32_t>(other.left[i])) << i;
            ASSERT_EQ(std::bit_cast<uint32_t>(baseline.right[i]), std::bit_cast<uint32_t>(other.right[i])) << i;
        }
    }
}
} // namespace

// The master effects run code compiled for each instruction set the processor has: every set
// must give the baseline's samples, bit for bit.
TEST(MasterEffectsInstructionSets, EverySetSoundsExactlyAsTheBaseline)
{
    expectEverySetAlike<VynDSP::StereoDelay>("delay, hot ping-pong",
                                               [](VynDSP::StereoDelay& d)
                                               {
                                                   d.prepare(48000.0);
                                                   d.time = 0.05f;
                                                   d.feedback = 0.9f;
                                                   d.pingPong = true;
                                                   d.mix = 0.8f;
                                                   d.setDamp(0.4f);
                                               });
    expectEverySetAlike<VynDSP::StereoReverb>("reverb, long and bright",
                                                [](VynDSP::StereoReverb& r)
                                                {
                                                    r.setSampleRate(44100.0);
                                                    r.decay = 0.96f;
                                                    r.damping = 0.65f;
                                                    r.mix = 1.0f;
                                                });
}
