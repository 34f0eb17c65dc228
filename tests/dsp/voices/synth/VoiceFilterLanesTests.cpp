#include "dsp/voices/synth/VoiceFilterLanes.h"

#include "KernelSetScope.h"
#include "ScalarLadder.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>
#include <random>
#include <string>

using VynDSP::VoiceFilterLanes;
using VynTest::ScalarLadder;
using Mode = ScalarLadder::FilterMode;

namespace
{
constexpr int kSlots = VoiceFilterLanes::maxLanes;

bool sameOutput(float a, float b)
{
    return orvelin::test::sameBits(a, b) || (std::isnan(a) && std::isnan(b));
}
} // namespace

// Every slot's filters in the lanes sound bit for bit as a filter of their own given the same
// calls: rates and oversampling per slot, coefficients one slot at a time or side by side, runs
// in place over sets of slots and over one slot alone, resets (with side-by-side coefficients not yet
// used by the two-pole filter), and a slot moving between the ladder and two-pole modes, whose
// state each keeps apart; slots outside a run stand still. On every instruction set.
TEST(VoiceFilterLanes, SlotsSoundAsFiltersOfTheirOwn)
{
    const Mode modes[] = {Mode::LowPass24, Mode::LowPass12, Mode::BandPass,
                          Mode::HighPass,  Mode::Notch,     Mode::LowPass18};
    for (const auto set : VynTest::availableKernelSets())
    {
        const VynTest::KernelSetScope scope(set);
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        auto lanes = std::make_unique<VoiceFilterLanes>();
        auto own = std::make_unique<ScalarLadder[]>(VoiceFilterLanes::paths * kSlots);
        const auto filterOf = [&](int path, int slot) -> ScalarLadder& { return own[path * kSlots + slot]; };
        const int factors[] = {1, 2, 4};
        for (int s = 0; s < kSlots; ++s)
        {
            const int factor = factors[rng() % 3];
            lanes->prepare(s, s % 2 == 0 ? 48000.0 : 44100.0, factor);
            for (int path = 0; path < VoiceFilterLanes::paths; ++path)
                filterOf(path, s).setSampleRate(s % 2 == 0 ? 48000.0 : 44100.0, factor);
        }
        for (int step = 0; step < 3000; ++step)
        {
            const std::string where = "set " + std::to_string(static_cast<int>(set)) + " step " + std::to_string(step);
            const int path = static_cast<int>(rng() % 3);
            const float thermal = 0.4f * static_cast<float>(rng() % 3);
            const uint32_t members = rng() % 4 == 0 ? 1u << (rng() % kSlots) : static_cast<uint32_t>(rng()) & 0xffffu;
            // New coefficients for some members, one at a time or side by side.
            alignas(64) float cutoff[kSlots] {};
            alignas(64) float resonance[kSlots] {};
            uint32_t due = 0;
            const bool sideBySide = rng() % 2 == 0;
            for (uint32_t m = members; m != 0u; m &= m - 1u)
            {
                const int s = __builtin_ctz(m);
                if (rng() % 3 == 0)
                    continue;
                cutoff[s] = 30.0f + 15000.0f * unit(rng) * unit(rng);
                resonance[s] = rng() % 3 == 0 ? 0.0f : unit(rng);
                filterOf(path, s).prepareCoefficients(cutoff[s], resonance[s], thermal);
                if (sideBySide)
                    due |= 1u << s;
                else
                    lanes->set(VynDSP::kernelSet(), path, cutoff, resonance, 1u << s, thermal);
            }
            if (sideBySide)
                lanes->set(VynDSP::kernelSet(), path, cutoff, resonance, due, thermal);
            if (rng() % 50 == 0)
            {
                const int s = static_cast<int>(rng() % kSlots);
                lanes->reset(s);
                for (int p = 0; p < VoiceFilterLanes::paths; ++p)
                    filterOf(p, s).reset();
            }
            // Members that share a sub-sample count run together; the rest are ignored this step.
            const int count = 1 << (rng() % 3);
            const Mode mode = modes[rng() % 6];
            alignas(64) float in[4 * kSlots] {};
            alignas(64) float out[4 * kSlots] {};
            for (float& x : in)
                x = (rng() % 2 == 0 ? 0.3f : 3.0f) * (unit(rng) - 0.5f);
            lanes->process(VynDSP::kernelSet(), path, members, in, out, count, mode, thermal);
            for (uint32_t m = members; m != 0u; m &= m - 1u)
            {
                const int s = __builtin_ctz(m);
                float x[4], y[4];
                for (int n = 0; n < count; ++n)
                    x[n] = in[n * kSlots + s];
                filterOf(path, s).processSubSamples(x, y, count, mode, thermal);
                for (int n = 0; n < count; ++n)
                    ASSERT_TRUE(sameOutput(out[n * kSlots + s], y[n]))
                        << where << " slot " << s << " mode " << static_cast<int>(mode) << " sub-sample " << n << ": "
                        << out[n * kSlots + s] << " vs " << y[n];
            }
        }
        // And the state itself, every slot of every path (members or not).
        for (int path = 0; path < VoiceFilterLanes::paths; ++path)
            for (int s = 0; s < kSlots; ++s)
            {
                const ScalarLadder& f = filterOf(path, s);
                const auto& l = lanes->ladders[path];
                for (int k = 0; k < 4; ++k)
                    ASSERT_TRUE(orvelin::test::sameBits(l.stageState[k][s], f.stageState[k])) << path << " " << s;
                ASSERT_TRUE(orvelin::test::sameBits(l.heat[s], f.heat)) << path << " " << s;
                ASSERT_EQ(l.heatCounter[s], f.heatCounter) << path << " " << s;
                ASSERT_TRUE(orvelin::test::sameBits(lanes->twoPoles[path].state[0][s], f.svfState[0]))
                    << path << " " << s;
                ASSERT_TRUE(orvelin::test::sameBits(lanes->twoPoles[path].state[1][s], f.svfState[1]))
                    << path << " " << s;
            }
    }
}
