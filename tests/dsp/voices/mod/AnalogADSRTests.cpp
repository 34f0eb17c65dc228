#include "AnalogADSR.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

using VynDSP::AnalogADSR;

namespace
{
constexpr double kEnvelopeRate = 48000.0;

AnalogADSR makeEnvelope(float attack, float decay, float sustain, float release)
{
    AnalogADSR env;
    env.attack = attack;
    env.decay = decay;
    env.sustain = sustain;
    env.release = release;
    env.setSampleRate(kEnvelopeRate);
    return env;
}

// Samples until `done` holds for the output (inclusive), or -1 when it never does.
template <typename Done>
int samplesUntil(AnalogADSR& env, Done done, int limit = 2'000'000)
{
    for (int n = 1; n <= limit; ++n)
        if (done(env.getNextSample(), env))
            return n;
    return -1;
}
} // namespace

// Attack: an RC charge toward 1.65 (attacks under 25 ms) or 1.35, so full scale arrives after
// ln(T / (T - 1)) time constants: 0.932 x attack for short attacks, 1.350 x attack for long ones.
TEST(AnalogADSR, AttackTimeAgainstSetting)
{
    struct Row
    {
        float attack;
        double expectedRatio;
    };
    const Row rows[] = {
        { 0.002f, 0.9316 }, { 0.02f, 0.9316 }, { 0.0249f, 0.9316 }, // below the threshold: 1.65
        { 0.025f, 1.3499 }, { 0.1f, 1.3499 },  { 0.5f, 1.3499 },   { 2.0f, 1.3499 },
    };
    for (const auto& row : rows)
    {
        auto env = makeEnvelope(row.attack, 0.3f, 0.5f, 0.4f);
        env.stage = AnalogADSR::attackStage;
        const int n = samplesUntil(env, [](float out, const AnalogADSR&) { return out >= 1.0f; });
        ASSERT_GT(n, 0) << row.attack;
        EXPECT_EQ(env.stage, AnalogADSR::decayStage);
        const double seconds = n / kEnvelopeRate;
        EXPECT_NEAR(seconds / row.attack, row.expectedRatio, 0.01 + 2.0 / (kEnvelopeRate * row.attack))
            << "attack " << row.attack;
    }
}

// Decay: the fall from 1 toward the sustain level bends (it is steeper at the top than an
// exponential). With sustain 0.5 the halfway point (0.75) comes after 0.532 x decay for decays
// under 0.35 s and 0.616 x decay for longer ones, against 0.693 for a plain exponential.
TEST(AnalogADSR, DecayTimeAgainstSetting)
{
    struct Row
    {
        float decay;
        double halfwayRatio;
    };
    const Row rows[] = { { 0.05f, 0.5316 }, { 0.3f, 0.5316 }, { 0.349f, 0.5316 }, { 0.35f, 0.6157 }, { 1.5f, 0.6157 } };
    for (const auto& row : rows)
    {
        auto env = makeEnvelope(0.0005f, row.decay, 0.5f, 0.4f);
        env.stage = AnalogADSR::attackStage;
        ASSERT_GT(samplesUntil(env, [](float out, const AnalogADSR&) { return out >= 1.0f; }), 0);
        const int half = samplesUntil(env, [](float out, const AnalogADSR&) { return out <= 0.75f; });
        ASSERT_GT(half, 0);
        EXPECT_NEAR((half / kEnvelopeRate) / row.decay, row.halfwayRatio, 0.01) << "decay " << row.decay;

        const int settled = samplesUntil(env, [](float, const AnalogADSR& e) { return e.stage == AnalogADSR::sustainStage; });
        ASSERT_GT(settled, 0);
        EXPECT_FLOAT_EQ(env.getNextSample(), 0.5f);
        // The whole fall fits well inside ten time constants.
        EXPECT_LT((half + settled) / kEnvelopeRate, 10.0 * row.decay);
    }
}

// Release: from the sustain level toward -0.015, ending at 0.00004: ln(0.715 / 0.01504) = 3.86
// time constants from a sustain of 0.7. A fast release is bounded by a 3 ms time constant.
TEST(AnalogADSR, ReleaseTimeAgainstSetting)
{
    struct Row
    {
        float release;
        bool fast;
        double expectedSeconds;
    };
    const Row rows[] = {
        { 0.01f, false, 0.01 * 3.8617 }, { 0.4f, false, 0.4 * 3.8617 }, { 3.0f, false, 3.0 * 3.8617 },
        { 3.0f, true, 0.003 * 3.8617 },  { 0.001f, true, 0.001 * 3.8617 }, // a shorter own release is kept
    };
    for (const auto& row : rows)
    {
        auto env = makeEnvelope(0.01f, 0.3f, 0.7f, row.release);
        env.level = 0.7f;
        env.stage = AnalogADSR::sustainStage;
        EXPECT_FLOAT_EQ(env.getNextSample(), 0.7f);
        env.fastRelease = row.fast;
        env.updateCoefficients();
        env.stage = AnalogADSR::releaseStage;
        const int n = samplesUntil(env, [](float, const AnalogADSR& e) { return e.stage == AnalogADSR::idleStage; });
        ASSERT_GT(n, 0);
        EXPECT_NEAR(n / kEnvelopeRate, row.expectedSeconds, row.expectedSeconds * 0.01 + 2.0 / kEnvelopeRate)
            << "release " << row.release << " fast " << row.fast;
        EXPECT_EQ(env.level, 0.0f);
        EXPECT_EQ(env.getNextSample(), 0.0f);
    }
}

TEST(AnalogADSR, OvershootTargetsAtTheThreshold)
{
    // From rest, the first attack step is target x coefficient.
    for (const auto& [attack, target] : { std::pair { 0.0249f, 1.65f }, std::pair { 0.025f, 1.35f } })
    {
        auto env = makeEnvelope(attack, 0.3f, 0.5f, 0.4f);
        env.stage = AnalogADSR::attackStage;
        const float first = env.getNextSample();
        EXPECT_NEAR(first / env.attackCoefficient, target, 1e-4) << attack;
    }
}

TEST(AnalogADSR, SegmentJoins)
{
    // A decay to a sustain of 1 ends with the first decay sample.
    auto full = makeEnvelope(0.001f, 0.5f, 1.0f, 0.4f);
    full.stage = AnalogADSR::attackStage;
    ASSERT_GT(samplesUntil(full, [](float out, const AnalogADSR&) { return out >= 1.0f; }), 0);
    EXPECT_FLOAT_EQ(full.getNextSample(), 1.0f);
    EXPECT_EQ(full.stage, AnalogADSR::sustainStage);

    // A release starting above full scale starts from 1: same path as one starting at 1.
    auto over = makeEnvelope(0.01f, 0.3f, 0.7f, 0.2f);
    auto unity = over;
    over.level = 1.3f;
    unity.level = 1.0f;
    over.stage = unity.stage = AnalogADSR::releaseStage;
    for (int i = 0; i < 100; ++i)
        ASSERT_FLOAT_EQ(over.getNextSample(), unity.getNextSample());

    // A retriggered attack rises from where the envelope stands.
    auto retrig = makeEnvelope(0.05f, 0.3f, 0.2f, 0.4f);
    retrig.level = 0.5f;
    retrig.stage = AnalogADSR::attackStage;
    const float first = retrig.getNextSample();
    EXPECT_GT(first, 0.5f);
    EXPECT_LT(first, 0.52f);

    // Sustain changes apply at once.
    auto sus = makeEnvelope(0.01f, 0.3f, 0.7f, 0.4f);
    sus.stage = AnalogADSR::sustainStage;
    sus.sustain = 0.25f;
    EXPECT_FLOAT_EQ(sus.getNextSample(), 0.25f);

    // Idle stays silent whatever the level was left at.
    auto idle = makeEnvelope(0.01f, 0.3f, 0.7f, 0.4f);
    idle.level = 0.6f;
    EXPECT_EQ(idle.getNextSample(), 0.0f);
    EXPECT_EQ(idle.level, 0.0f);
}

TEST(AnalogADSR, GateModeSlews)
{
    auto gate = makeEnvelope(0.0012f, 0.01f, 1.0f, 0.4f);
    gate.gateMode = true;

    // Opened with stage 3: rises at once, 1 - 1/e after the 1.5 ms slew time constant.
    gate.stage = AnalogADSR::sustainStage;
    const int rise = samplesUntil(gate, [](float out, const AnalogADSR&) { return out >= 1.0f - std::exp(-1.0f); });
    EXPECT_NEAR(rise, 0.0015 * kEnvelopeRate, 1.0);

    // Closed: falls on the same slew and goes idle below 0.0001 (ln(1e4) = 9.2 time constants).
    gate.level = 1.0f;
    gate.stage = AnalogADSR::releaseStage;
    const int fall = samplesUntil(gate, [](float, const AnalogADSR& e) { return e.stage == AnalogADSR::idleStage; });
    EXPECT_NEAR(fall / kEnvelopeRate, 0.0015 * std::log(1.0e4), 2.0 / kEnvelopeRate);
    EXPECT_EQ(gate.level, 0.0f);

    // Started with stage 1: one sample toward 0, then toward 1.
    gate.level = 0.5f;
    gate.stage = AnalogADSR::attackStage;
    const float first = gate.getNextSample();
    EXPECT_LT(first, 0.5f);
    EXPECT_EQ(gate.stage, AnalogADSR::sustainStage);
    EXPECT_GT(gate.getNextSample(), first);
}

TEST(AnalogADSR, BadSettingsStayFiniteAndEnd)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    // Zero, negative and non-finite times act as instant steps.
    for (float t : { 0.0f, -1.0f, nan, inf })
    {
        auto env = makeEnvelope(t, t, 0.5f, t);
        EXPECT_EQ(env.attackCoefficient, 1.0f);
        env.stage = AnalogADSR::attackStage;
        EXPECT_EQ(env.getNextSample(), 1.0f);
        env.stage = AnalogADSR::releaseStage;
        EXPECT_EQ(env.getNextSample(), 0.0f);
        EXPECT_EQ(env.stage, AnalogADSR::idleStage);
    }

    // A broken rate falls back to 44.1 kHz.
    AnalogADSR env;
    env.setSampleRate(0.0);
    EXPECT_EQ(env.sampleRate, 44100.0);
    EXPECT_NEAR(env.gateCoefficient, 1.0f - std::exp(-1.0f / (0.0015f * 44100.0f)), 1e-6);

    // A NaN sustain gives silence, not NaN, and the release still ends.
    auto bad = makeEnvelope(0.001f, 0.01f, nan, 0.01f);
    bad.stage = AnalogADSR::attackStage;
    for (int i = 0; i < 2000; ++i)
    {
        const float out = bad.getNextSample();
        ASSERT_TRUE(out >= 0.0f && out <= 1.0f);
    }
    bad.stage = AnalogADSR::releaseStage;
    EXPECT_GT(samplesUntil(bad, [](float, const AnalogADSR& e) { return e.stage == AnalogADSR::idleStage; }, 10000), 0);
}

// An envelope at rest gives the same sample every time and stays as it is, so an owner may
// step it once for many samples. Held notes and settled gates do come to rest.
TEST(AnalogADSR, AtRestMeansTheNextStepChangesNothing)
{
    auto bits = [](float x) { return std::bit_cast<uint32_t>(x); };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float sustain = 0.7f;
    const float levels[] = {0.0f, -0.0f, sustain, std::nextafter(sustain, 1.0f), 1.0f, 0.99999785f, 0.5f, nan};
    const uint32_t stages[] = {AnalogADSR::idleStage, AnalogADSR::attackStage, AnalogADSR::decayStage,
                               AnalogADSR::sustainStage, AnalogADSR::releaseStage};
    int restCount = 0;
    for (const bool gate : {false, true})
        for (const uint32_t stage : stages)
            for (const float level : levels)
                for (const float sustainLevel : {sustain, nan})
                {
                    AnalogADSR env;
                    env.setSampleRate(48000.0);
                    env.sustain = sustainLevel;
                    env.gateMode = gate;
                    env.updateCoefficients();
                    env.stage = stage;
                    env.level = level;
                    float rest = -1.0f;
                    if (!env.atRest(rest))
                        continue;
                    ++restCount;
                    const float out = env.getNextSample();
                    EXPECT_EQ(bits(out), bits(rest)) << gate << " stage " << stage << " level " << level;
                    EXPECT_EQ(bits(env.level), bits(level)) << gate << " stage " << stage << " level " << level;
                    EXPECT_EQ(env.stage, stage);
                }
    EXPECT_GT(restCount, 4);

    for (const bool gate : {false, true})
    {
        AnalogADSR env;
        env.setSampleRate(48000.0);
        env.attack = 0.005f;
        env.decay = 0.05f;
        env.sustain = sustain;
        env.gateMode = gate;
        env.updateCoefficients();
        env.stage = AnalogADSR::attackStage;
        float rest = 0.0f;
        int n = 0;
        while (!env.atRest(rest) && n < 48000 * 10)
        {
            env.getNextSample();
            ++n;
        }
        EXPECT_LT(n, 48000 * 10) << "gate " << gate << " never came to rest";
        EXPECT_EQ(env.stage, AnalogADSR::sustainStage);
    }
}
