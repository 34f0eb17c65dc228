#include "dsp/simd/VoiceSimd.h"

#include "KernelSetScope.h"
#include "LadderLanesReference.h"
#include "TestSignals.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

using VynDSP::LadderLanes;
using VynTest::ScalarLadder;
using Mode = ScalarLadder::FilterMode;

namespace
{
using orvelin::test::sameBits;

constexpr int kMax = ScalarLadder::maxLanes;

// Bit for bit, except that any NaN equals any NaN. A filter reads every held value that may turn
// non-finite through a finiteness test (a non-finite heat, say, makes every state NaN), so the
// sign and payload a NaN gets, which depend on the order the compiler gave the operands of an
// addition, are never heard.
bool sameValue(float a, float b)
{
    return sameBits(a, b) || (std::isnan(a) && std::isnan(b));
}
bool sameValue(double a, double b)
{
    return sameBits(a, b);
}
bool sameValue(uint32_t a, uint32_t b)
{
    return a == b;
}
template <typename T, size_t n> bool sameValue(const T (&a)[n], const T (&b)[n])
{
    for (size_t i = 0; i < n; ++i)
        if (!sameValue(a[i], b[i]))
            return false;
    return true;
}

// New coefficients for lane `lane` of `held` alone (a lane outside 0..kMax - 1 asks for none).
void prepareLane(LadderLanes& held, int lane, float cutoff, float resonance, float thermal)
{
    alignas(64) float cutoffs[kMax] {};
    alignas(64) float resonances[kMax] {};
    const bool inRange = lane >= 0 && lane < kMax;
    if (inRange)
    {
        cutoffs[lane] = cutoff;
        resonances[lane] = resonance;
    }
    held.set(VynDSP::kernelSet(), cutoffs, resonances, inRange ? 1u << lane : 0u, thermal);
}

// Every member of the two filters; the first that differs, else empty.
std::string firstDifference(const ScalarLadder& a, const ScalarLadder& b)
{
#define LADDER_MEMBER(m)                                                                                               \
    if (!sameValue(a.m, b.m))                                                                                          \
        return #m;
    LADDER_MEMBER(sampleRate)
    LADDER_MEMBER(stageState)
    LADDER_MEMBER(heat)
    LADDER_MEMBER(stageGain)
    LADDER_MEMBER(feedback)
    LADDER_MEMBER(heatCounter)
    LADDER_MEMBER(gainCompensation)
    LADDER_MEMBER(stateGain)
    LADDER_MEMBER(heatCoefficient)
    LADDER_MEMBER(oversampling)
    LADDER_MEMBER(stageOutput)
    LADDER_MEMBER(svfState)
    LADDER_MEMBER(lastCutoff)
    LADDER_MEMBER(lastResonance)
    LADDER_MEMBER(svfG)
    LADDER_MEMBER(svfDamping)
    LADDER_MEMBER(svfNorm)
#undef LADDER_MEMBER
    return {};
}

// Runs the body on each instruction set the processor has, named, and leaves the set in use as
// it was.
template <typename Body> void onEachInstructionSet(Body body)
{
    using VynDSP::KernelSet;
    const std::pair<KernelSet, const char*> sets[] = {
        {KernelSet::avx512, "avx512"}, {KernelSet::avx2, "avx2"}, {KernelSet::baseline, "baseline"}};
    for (const auto& [set, name] : sets)
    {
        if (!VynDSP::kernelSetAvailable(set))
            continue;
        const VynTest::KernelSetScope scope(set);
        body(name);
    }
}

// A filter in a random state: any rate and oversampling, coefficients with no resonance, a
// little (just past the Newton step's threshold) or a lot, heat anywhere in its range (or
// non-finite, which prepareCoefficients clears), the heat counter at any phase including just
// before it wraps, and stage states and outputs anywhere, sometimes overdriven or non-finite.
ScalarLadder randomFilter(std::mt19937& rng)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const double rates[] = {44100.0, 48000.0, 96000.0};
    ScalarLadder f;
    f.setSampleRate(rates[rng() % 3], 1 + static_cast<int>(rng() % 4));
    const float resonances[] = {0.0f, 0.0f, 0.005f, 0.3f * unit(rng), 0.6f + 0.4f * unit(rng), 1.0f};
    f.prepareCoefficients(20.0f + 20000.0f * unit(rng) * unit(rng), resonances[rng() % 6], unit(rng));
    f.heat = 1.5f * unit(rng);
    f.heatCounter = rng() % 4 == 0 ? 0xfffffff0u + rng() % 16 : static_cast<uint32_t>(rng());
    for (int i = 0; i < 4; ++i)
    {
        f.stageState[i] = 4.0f * (unit(rng) - 0.5f);
        f.stageOutput[i] = 4.0f * (unit(rng) - 0.5f);
    }
    switch (rng() % 8)
    {
    case 0:
        f.stageState[rng() % 4] = std::numeric_limits<float>::quiet_NaN();
        break;
    case 1:
        f.stageState[rng() % 4] = -std::numeric_limits<float>::infinity();
        break;
    case 2:
        f.stageState[rng() % 4] = 40.0f;
        break;
    case 3:
        f.heat = std::numeric_limits<float>::infinity();
        break;
    case 4:
        // A rate or oversampling written directly, out of range: coefficients fall back.
        f.sampleRate = rng() % 2 == 0 ? 0.0 : std::numeric_limits<double>::quiet_NaN();
        break;
    case 5:
        f.oversampling = 0.5f;
        break;
    default:
        break;
    }
    f.svfState[0] = unit(rng);
    f.svfState[1] = -unit(rng);
    return f;
}

float randomInput(std::mt19937& rng)
{
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    switch (rng() % 64)
    {
    case 0:
        return std::numeric_limits<float>::quiet_NaN();
    case 1:
        return std::numeric_limits<float>::infinity();
    case 2:
        return -std::numeric_limits<float>::infinity();
    case 3:
    case 4:
        return 12.0f * unit(rng); // overdriven
    default:
        return (rng() % 2 == 0 ? 0.2f : 2.0f) * unit(rng);
    }
}

} // namespace

// A cutoff for prepareCoefficients: mostly a plain one, sometimes a small move from the last
// (which keeps the current coefficients), or one out of range or non-finite.
float randomCutoff(std::mt19937& rng, const ScalarLadder& f)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    switch (rng() % 12)
    {
    case 0:
    case 1:
    case 2:
        return f.lastCutoff + 0.01f;
    case 3:
        return std::numeric_limits<float>::quiet_NaN();
    case 4:
        return rng() % 2 == 0 ? std::numeric_limits<float>::infinity() : 1.0e9f;
    case 5:
        return -300.0f;
    default:
        return 20.0f + 20000.0f * unit(rng) * unit(rng);
    }
}

// Filters held side by side over a run of host samples, with coefficients set on some lanes
// between samples (one lane at a time, or a set of lanes side by side), must give what the same
// calls of processSubSamples and prepareCoefficients on each filter alone give, bit for bit:
// every output, and every member of every filter once scattered. Random states and settings
// cover both feedback paths in any mix of lanes, thermal off and on, heat ticks at every phase,
// non-finite input and state, 1 to 16 lanes, 1, 2 and 4 sub-samples and runs of 1 to 20 host
// samples.
TEST(LadderLanes, RunMatchesEachFilterAlone)
{
    const Mode modes[] = {Mode::LowPass24, Mode::BandPass, Mode::HighPass, Mode::LowPass18, static_cast<Mode>(9)};
    const float thermals[] = {0.0f, 0.35f, 1.0f, 2.5f, std::numeric_limits<float>::quiet_NaN()};
    onEachInstructionSet(
        [&](const char* level)
        {
            std::mt19937 rng(11);
            std::uniform_real_distribution<float> unit(0.0f, 1.0f);
            auto held = std::make_unique<LadderLanes>();
            for (int lanes = 1; lanes <= kMax; ++lanes)
                for (int count : {1, 2, 4})
                    for (int run = 0; run < 12; ++run)
                    {
                        std::vector<ScalarLadder> expected, actual;
                        for (int l = 0; l < lanes; ++l)
                            expected.push_back(randomFilter(rng));
                        actual = expected;
                        ScalarLadder* actualFilters[kMax] {};
                        for (int l = 0; l < lanes; ++l)
                            actualFilters[l] = &actual[static_cast<size_t>(l)];
                        const Mode mode = modes[rng() % 5];
                        const float thermal = thermals[rng() % 5];
                        const int length = 1 + static_cast<int>(rng() % 20);
                        const std::string where = std::string(level) + " lanes " + std::to_string(lanes) + " count " +
                                                  std::to_string(count) + " run " + std::to_string(run);

                        VynTest::gatherLadderLanes(*held, actualFilters, lanes);
                        for (int sample = 0; sample < length; ++sample)
                        {
                            const bool sideBySide = rng() % 2 == 0;
                            const float sampleThermal = rng() % 2 == 0 ? thermal : unit(rng);
                            alignas(64) float cutoffs[kMax] {};
                            alignas(64) float resonances[kMax] {};
                            unsigned which = 0;
                            for (int l = 0; l < lanes; ++l)
                            {
                                if (rng() % (sideBySide ? 2 : 4) != 0)
                                    continue;
                                const float cutoff = randomCutoff(rng, expected[static_cast<size_t>(l)]);
                                const float resonance = rng() % 3 == 0    ? 0.0f
                                                        : rng() % 16 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                                                          : unit(rng);
                                const float coefficientThermal =
                                    sideBySide ? sampleThermal : (rng() % 2 == 0 ? thermal : unit(rng));
                                expected[static_cast<size_t>(l)].prepareCoefficients(cutoff, resonance,
                                                                                     coefficientThermal);
                                if (!sideBySide)
                                {
                                    prepareLane(*held, l, cutoff, resonance, coefficientThermal);
                                    continue;
                                }
                                cutoffs[l] = cutoff;
                                resonances[l] = resonance;
                                which |= 1u << l;
                            }
                            if (sideBySide)
                                held->set(VynDSP::kernelSet(), cutoffs, resonances, which, sampleThermal);

                            float input[kMax][4] {};
                            float output[kMax][4] {};
                            alignas(64) float heldIn[4 * kMax] {};
                            alignas(64) float heldOut[4 * kMax] {};
                            for (int l = 0; l < lanes; ++l)
                            {
                                for (int n = 0; n < count; ++n)
                                    heldIn[n * kMax + l] = input[l][n] = randomInput(rng);
                                expected[static_cast<size_t>(l)].processSubSamples(input[l], output[l], count, mode,
                                                                                   thermal);
                            }
                            ASSERT_TRUE(held->process(VynDSP::kernelSet(), (1u << lanes) - 1u, heldIn, heldOut, count,
                                                      mode, thermal))
                                << where;
                            for (int l = 0; l < lanes; ++l)
                                for (int n = 0; n < count; ++n)
                                    ASSERT_TRUE(sameBits(heldOut[n * kMax + l], output[l][n]))
                                        << where << " sample " << sample << " lane " << l << " sub-sample " << n << ": "
                                        << heldOut[n * kMax + l] << " vs " << output[l][n];
                        }
                        VynTest::scatterLadderLanes(*held, actualFilters);
                        for (int l = 0; l < lanes; ++l)
                        {
                            const std::string member =
                                firstDifference(actual[static_cast<size_t>(l)], expected[static_cast<size_t>(l)]);
                            ASSERT_TRUE(member.empty()) << where << " lane " << l << ": " << member;
                        }
                    }
        });
}

// Two banks run as a pair give each bank exactly what its own process gives, with any pair of
// modes (a two-pole mode read as the ladder's low-pass), and with lanes padded to the kernel's
// width; lanes one bank does not hold are refused with nothing touched.
TEST(LadderLanes, PairRunsEachBankAsAlone)
{
    const Mode modes[] = {Mode::LowPass24, Mode::BandPass,  Mode::HighPass,
                          Mode::LowPass18, Mode::LowPass12, Mode::Notch};
    onEachInstructionSet(
        [&](const char* level)
        {
            std::mt19937 rng(23);
            auto expectedLanes = std::make_unique<LadderLanes[]>(2);
            auto actualLanes = std::make_unique<LadderLanes[]>(2);
            for (int lanes = 1; lanes <= kMax; ++lanes)
                for (int run = 0; run < 8; ++run)
                {
                    const int lanesB = run == 7 ? 1 + (lanes % kMax) : lanes; // unequal banks on the last run
                    const int count = 1 + static_cast<int>(rng() % 4);
                    const Mode mode[2] = {modes[rng() % (run == 6 ? 6 : 4)], modes[rng() % (run == 6 ? 6 : 4)]};
                    const float thermal = 0.6f * static_cast<float>(rng() % 3);
                    const std::string where =
                        std::string(level) + " lanes " + std::to_string(lanes) + " run " + std::to_string(run);
                    std::vector<ScalarLadder> expected[2], actual[2];
                    ScalarLadder* expectedFilters[2][kMax] {};
                    ScalarLadder* actualFilters[2][kMax] {};
                    alignas(64) float in[2][4 * kMax] {};
                    alignas(64) float expectedOut[2][4 * kMax] {};
                    alignas(64) float actualOut[2][4 * kMax] {};
                    for (int bank = 0; bank < 2; ++bank)
                    {
                        const int held = bank == 0 ? lanes : lanesB;
                        for (int l = 0; l < held; ++l)
                            expected[bank].push_back(randomFilter(rng));
                        actual[bank] = expected[bank];
                        for (int l = 0; l < held; ++l)
                        {
                            expectedFilters[bank][l] = &expected[bank][static_cast<size_t>(l)];
                            actualFilters[bank][l] = &actual[bank][static_cast<size_t>(l)];
                            for (int n = 0; n < 4; ++n)
                                in[bank][n * kMax + l] = randomInput(rng);
                        }
                        VynTest::gatherLadderLanes(expectedLanes[bank], expectedFilters[bank], held);
                        VynTest::gatherLadderLanes(actualLanes[bank], actualFilters[bank], held);
                    }
                    const uint32_t members = (1u << lanes) - 1u;
                    const bool taken =
                        LadderLanes::processPair(VynDSP::kernelSet(), actualLanes[0], actualLanes[1], members, in[0],
                                                 in[1], actualOut[0], actualOut[1], count, mode[0], mode[1], thermal);
                    ASSERT_EQ(taken, lanesB >= lanes) << where;
                    for (int bank = 0; bank < 2 && taken; ++bank)
                        ASSERT_TRUE(expectedLanes[bank].process(VynDSP::kernelSet(), members, in[bank],
                                                                expectedOut[bank], count, mode[bank], thermal));
                    for (int bank = 0; bank < 2; ++bank)
                    {
                        const int held = bank == 0 ? lanes : lanesB;
                        for (int n = 0; n < 4; ++n)
                            for (int l = 0; l < held; ++l)
                                ASSERT_TRUE(sameBits(actualOut[bank][n * kMax + l], expectedOut[bank][n * kMax + l]))
                                    << where << " bank " << bank << " lane " << l << " sub-sample " << n;
                        VynTest::scatterLadderLanes(expectedLanes[bank], expectedFilters[bank]);
                        VynTest::scatterLadderLanes(actualLanes[bank], actualFilters[bank]);
                        for (int l = 0; l < held; ++l)
                        {
                            const std::string member = firstDifference(actual[bank][static_cast<size_t>(l)],
                                                                       expected[bank][static_cast<size_t>(l)]);
                            ASSERT_TRUE(member.empty()) << where << " bank " << bank << " lane " << l << ": " << member;
                        }
                    }
                }
        });
}

// Holding no filter, or given lanes it does not hold, process does
// nothing and says so; entries past the registers that hold the lanes are neither read nor
// written, and what the other lanes of those registers read changes nothing; lanes that are not
// held, or gathered and never touched, come back exactly as they were.
TEST(LadderLanes, LeavesWhatItDoesNotHoldAlone)
{
    onEachInstructionSet(
        [](const char* level)
        {
            std::mt19937 rng(5);
            auto held = std::make_unique<LadderLanes>();
            std::vector<ScalarLadder> filters;
            for (int l = 0; l < kMax; ++l)
                filters.push_back(randomFilter(rng));
            const std::vector<ScalarLadder> before = filters;
            ScalarLadder* f[kMax];
            for (int l = 0; l < kMax; ++l)
                f[l] = &filters[static_cast<size_t>(l)];

            for (int lanes : {0, -1, kMax + 1})
            {
                VynTest::gatherLadderLanes(*held, f, lanes);
                float in[4 * kMax] {};
                float out[4 * kMax] {};
                EXPECT_FALSE(held->process(VynDSP::kernelSet(), 1u, in, out, 2, Mode::LowPass24, 0.0f))
                    << level << " lanes " << lanes;
                prepareLane(*held, 0, 500.0f, 0.5f, 0.0f);
                VynTest::scatterLadderLanes(*held, f);
            }
            for (int lanes : {1, 5, 11})
            {
                VynTest::gatherLadderLanes(*held, f, lanes);
                const uint32_t all = (1u << lanes) - 1u;
                // A lane alone runs at width one; more, in registers up to the narrowest width that
                // holds them.
                const int reach = lanes == 1 ? 1 : (lanes <= 4 ? 4 : (lanes <= 8 ? 8 : 16));
                float in[4 * kMax];
                float out[4 * kMax];
                for (int i = 0; i < 4 * kMax; ++i)
                {
                    const bool used = i % kMax < lanes;
                    in[i] = used ? 0.1f : std::numeric_limits<float>::quiet_NaN();
                    out[i] = 7.0f;
                }
                EXPECT_FALSE(held->process(VynDSP::kernelSet(), all | 1u << lanes, in, out, 2, Mode::LowPass24, 0.5f))
                    << level;
                for (int i = 0; i < 4 * kMax; ++i)
                    ASSERT_EQ(out[i], 7.0f) << level;
                prepareLane(*held, lanes, 500.0f, 0.5f, 0.0f); // not held: ignored
                prepareLane(*held, -1, 500.0f, 0.5f, 0.0f);
                // Gathered and scattered untouched.
                VynTest::scatterLadderLanes(*held, f);
                for (int l = 0; l < kMax; ++l)
                    ASSERT_EQ(firstDifference(filters[static_cast<size_t>(l)], before[static_cast<size_t>(l)]), "")
                        << level << " lane " << l;

                EXPECT_TRUE(held->process(VynDSP::kernelSet(), all, in, out, 4, Mode::HighPass, 0.5f)) << level;
                for (int i = 0; i < 4 * kMax; ++i)
                {
                    if (i % kMax < lanes)
                    {
                        EXPECT_TRUE(std::isfinite(out[i])) << level;
                    }
                    else if (i % kMax >= reach)
                    {
                        ASSERT_EQ(out[i], 7.0f) << level << " lanes " << lanes << " entry " << i;
                    }
                }
                VynTest::scatterLadderLanes(*held, f);
                for (int l = lanes; l < kMax; ++l)
                    ASSERT_EQ(firstDifference(filters[static_cast<size_t>(l)], before[static_cast<size_t>(l)]), "")
                        << level << " lane " << l;
                filters = before;
            }
        });
}

// A run over a set of lanes gives each bit for bit what the filter gives alone, run by its own
// processSubSamples, and leaves every other lane exactly as it was: a lane alone, lanes that fill
// registers, lanes short of a register (the others in it standing still), lanes one register holds
// across two (it starts at the first of them) and scattered ones, one bank or two as a pair, runs
// longer than the kernel takes at once, on every instruction set.
TEST(LadderLanes, ListedLanesRunAsAloneAndOthersStandStill)
{
    const uint32_t laneSets[] = {0xffffu, 0x0001u, 0x8000u, 0x00ffu, 0x4209u, 0xffbfu,
                                 0x0060u, 0x0f0fu, 0x7ffeu, 0x001fu, 0x03fcu, 0x3c00u};
    const Mode modes[] = {Mode::LowPass24, Mode::BandPass, Mode::HighPass, Mode::LowPass18};
    onEachInstructionSet(
        [&](const char* level)
        {
            std::mt19937 rng(41);
            auto lanes = std::make_unique<LadderLanes[]>(2);
            for (const uint32_t set : laneSets)
                for (const int count : {1, 2, 3, 4, 6})
                    for (const bool pair : {false, true})
                    {
                        const std::string where = std::string(level) + " lanes " + std::to_string(set) + " count " +
                                                  std::to_string(count) + (pair ? " pair" : "");
                        int listed[kMax];
                        int n = 0;
                        for (int l = 0; l < kMax; ++l)
                            if (((set >> l) & 1u) != 0u)
                                listed[n++] = l;
                        const int banks = pair ? 2 : 1;
                        const Mode mode[2] = {modes[rng() % 4], modes[rng() % 4]};
                        const float thermal = 0.5f * static_cast<float>(rng() % 3);
                        std::vector<ScalarLadder> before[2], alone[2], after[2];
                        alignas(64) float in[2][6 * kMax];
                        alignas(64) float out[2][6 * kMax];
                        for (int b = 0; b < banks; ++b)
                        {
                            ScalarLadder* f[kMax];
                            for (int l = 0; l < kMax; ++l)
                                before[b].push_back(randomFilter(rng));
                            alone[b] = after[b] = before[b];
                            for (int l = 0; l < kMax; ++l)
                                f[l] = &after[b][static_cast<size_t>(l)];
                            VynTest::gatherLadderLanes(lanes[b], f, kMax);
                            for (float& x : in[b])
                                x = randomInput(rng);
                            for (float& y : out[b])
                                y = 7.0f;
                        }
                        const bool taken =
                            pair ? LadderLanes::processPair(VynDSP::kernelSet(), lanes[0], lanes[1], set, in[0], in[1],
                                                            out[0], out[1], count, mode[0], mode[1], thermal)
                                 : lanes[0].process(VynDSP::kernelSet(), set, in[0], out[0], count, mode[0], thermal);
                        ASSERT_TRUE(taken) << where;
                        for (int b = 0; b < banks; ++b)
                        {
                            ScalarLadder* f[kMax];
                            for (int l = 0; l < kMax; ++l)
                                f[l] = &after[b][static_cast<size_t>(l)];
                            VynTest::scatterLadderLanes(lanes[b], f);
                            for (int l = 0; l < kMax; ++l)
                            {
                                const auto at = static_cast<size_t>(l);
                                if (((set >> l) & 1u) == 0u)
                                {
                                    ASSERT_EQ(firstDifference(after[b][at], before[b][at]), "")
                                        << where << " lane " << l;
                                }
                            }
                            for (int j = 0; j < n; ++j)
                            {
                                const auto at = static_cast<size_t>(listed[j]);
                                float x[6], y[6];
                                for (int k = 0; k < count; ++k)
                                    x[k] = in[b][k * kMax + listed[j]];
                                alone[b][at].processSubSamples(x, y, std::min(count, 4), mode[b], thermal);
                                if (count > 4)
                                    alone[b][at].processSubSamples(x + 4, y + 4, count - 4, mode[b], thermal);
                                for (int k = 0; k < count; ++k)
                                    ASSERT_TRUE(sameValue(out[b][k * kMax + listed[j]], y[k]))
                                        << where << " bank " << b << " lane " << listed[j] << " sub-sample " << k;
                                ASSERT_EQ(firstDifference(after[b][at], alone[b][at]), "")
                                    << where << " lane " << listed[j];
                            }
                        }
                    }
            // An empty set runs nothing, with nothing touched.
            alignas(64) float in[4 * kMax] {};
            alignas(64) float out[4 * kMax];
            std::fill(std::begin(out), std::end(out), 7.0f);
            EXPECT_TRUE(lanes[0].process(VynDSP::kernelSet(), 0u, in, out, 2, Mode::LowPass24, 0.0f)) << level;
            for (float y : out)
                ASSERT_EQ(y, 7.0f) << level;
        });
}

TEST(LadderLanes, DoesNotAllocate)
{
    std::mt19937 rng(3);
    std::vector<ScalarLadder> filters;
    for (int l = 0; l < 9; ++l)
        filters.push_back(randomFilter(rng));
    ScalarLadder* f[kMax] {};
    for (int l = 0; l < 9; ++l)
        f[l] = &filters[static_cast<size_t>(l)];
    auto held = std::make_unique<LadderLanes>();
    alignas(64) float in[2 * kMax] {};
    alignas(64) float out[2 * kMax] {};
    orvelin::test::ScopedAllocationGuard guard;
    for (int chunk = 0; chunk < 8; ++chunk)
    {
        VynTest::gatherLadderLanes(*held, f, 9);
        for (int sample = 0; sample < 16; ++sample)
        {
            prepareLane(*held, sample % 9, 300.0f + 40.0f * static_cast<float>(sample), 0.4f, 1.0f);
            in[sample % 9] = 0.3f;
            held->process(VynDSP::kernelSet(), 0x1ffu, in, out, 2, Mode::LowPass24, 1.0f);
        }
        VynTest::scatterLadderLanes(*held, f);
    }
    EXPECT_EQ(guard.allocations(), 0);
}
