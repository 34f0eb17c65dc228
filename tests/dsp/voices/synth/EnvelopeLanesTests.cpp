#include "AnalogADSR.h"
#include "KernelSetScope.h"
#include "SynthVoiceAlone.h"
#include "dsp/voices/synth/EnvelopeLanes.h"
#include "dsp/voices/synth/SynthVoice.h"
#include "dsp/voices/synth/SynthVoiceSteps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

using namespace VynDSP;

namespace
{
// One envelope, the scalar reference, written into envelope `row` of slot `slot` in whole, and
// read back out.
void put(EnvelopeLanes& lanes, int slot, int row, const AnalogADSR& e)
{
    lanes.sampleRate[row][slot] = e.sampleRate;
    lanes.attack[row][slot] = e.attack;
    lanes.decay[row][slot] = e.decay;
    lanes.sustain[row][slot] = e.sustain;
    lanes.release[row][slot] = e.release;
    lanes.attackCoefficient[row][slot] = e.attackCoefficient;
    lanes.decayCoefficient[row][slot] = e.decayCoefficient;
    lanes.releaseCoefficient[row][slot] = e.releaseCoefficient;
    lanes.gateCoefficient[row][slot] = e.gateCoefficient;
    lanes.level[row][slot] = e.level;
    lanes.gateMode[row][slot] = e.gateMode ? -1 : 0;
    lanes.fastRelease[row][slot] = e.fastRelease;
    lanes.stage[row][slot] = static_cast<int32_t>(e.stage);
}

AnalogADSR get(const EnvelopeLanes& lanes, int slot, int row)
{
    AnalogADSR e;
    e.sampleRate = lanes.sampleRate[row][slot];
    e.attack = lanes.attack[row][slot];
    e.decay = lanes.decay[row][slot];
    e.sustain = lanes.sustain[row][slot];
    e.release = lanes.release[row][slot];
    e.attackCoefficient = lanes.attackCoefficient[row][slot];
    e.decayCoefficient = lanes.decayCoefficient[row][slot];
    e.releaseCoefficient = lanes.releaseCoefficient[row][slot];
    e.gateCoefficient = lanes.gateCoefficient[row][slot];
    e.level = lanes.level[row][slot];
    e.gateMode = lanes.gateMode[row][slot] != 0;
    e.fastRelease = lanes.fastRelease[row][slot];
    e.stage = static_cast<uint32_t>(lanes.stage[row][slot]);
    return e;
}

enum class Stages
{
    mixed,    // every stage somewhere, gates opening and closing
    decaying, // every path envelope in its decay
    releasing // every envelope released
};

// Sixteen slots of envelopes in assorted settings and states; in even slots (in every slot with
// `twinsEverywhere`) paths 2 and 3 (and gates 2 and 3) are copies of path 1's (gate 1's), so the
// twins are taken.
void fillSlots(EnvelopeLanes& lanes, Stages stages, bool twinsEverywhere)
{
    for (int s = 0; s < EnvelopeLanes::maxLanes; ++s)
    {
        for (int k = 0; k < EnvelopeLanes::rows; ++k)
        {
            const int from =
                s % 2 == 0 || twinsEverywhere ? (k < EnvelopeLanes::gateRow ? 0 : EnvelopeLanes::gateRow) : k;
            AnalogADSR e;
            e.gateMode = from >= EnvelopeLanes::gateRow;
            e.attack = 0.001f + 0.004f * static_cast<float>((s + from) % 7);
            e.decay = 0.01f + 0.2f * static_cast<float>((s * 3 + from) % 5);
            e.sustain = 0.1f * static_cast<float>((s + 2 * from) % 9);
            e.release = 0.005f + 0.03f * static_cast<float>((s + from) % 4);
            e.fastRelease = (s + from) % 6 == 0;
            e.setSampleRate(48000.0);
            e.level = 0.13f * static_cast<float>((s * 5 + from) % 8);
            if (stages == Stages::decaying && !e.gateMode)
                e.stage = AnalogADSR::decayStage;
            else if (stages == Stages::releasing)
                e.stage = AnalogADSR::releaseStage;
            else
                e.stage = static_cast<uint32_t>((s + from) % 5);
            put(lanes, s, k, e);
        }
        lanes.checkTwins(s);
    }
}

struct Case
{
    const char* name;
    std::vector<int> slots;
    Stages stages;
    bool twinsEverywhere = false;
};
} // namespace

// A run over any set of slots steps each member exactly as that slot stepped alone (the same
// outputs, levels, stages and note ends, sample by sample), and leaves every other slot as it
// stood, on every instruction set: whole registers of members, members with others beside them
// in a register, and the one-stage shortcuts.
TEST(EnvelopeLanes, ARunStepsEachMemberAsItStepsAloneAndLeavesTheOthers)
{
    const Case cases[] = {
        {"all sixteen", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, Stages::mixed},
        {"scattered", {1, 2, 5, 9, 14}, Stages::mixed},
        {"first eight", {0, 1, 2, 3, 4, 5, 6, 7}, Stages::mixed},
        {"one slot", {11}, Stages::mixed},
        {"twins", {0, 2, 4, 10}, Stages::mixed},
        {"twins, all sixteen", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, Stages::mixed, true},
        {"decaying, scattered", {0, 3, 4, 6, 13}, Stages::decaying},
        {"releasing, all", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, Stages::releasing},
        {"releasing, odd", {1, 3, 5, 7, 9}, Stages::releasing},
    };
    for (const auto set : VynTest::availableKernelSets())
    {
        VynTest::KernelSetScope kernels(set);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.name << ", set " << static_cast<int>(set));
            auto lanes = std::make_unique<EnvelopeLanes>();
            fillSlots(*lanes, c.stages, c.twinsEverywhere);
            std::vector<std::unique_ptr<SynthVoice>> voices;
            std::vector<SynthVoice*> members;
            for (const int s : c.slots)
            {
                voices.push_back(std::make_unique<SynthVoice>());
                voices.back()->bind(*lanes, s);
                voices.back()->note.keyHeld = s % 3 == 0;
                members.push_back(voices.back().get());
            }
            fillSlots(*lanes, c.stages, c.twinsEverywhere); // binding copied each voice's fresh envelopes in
            auto alone = std::make_unique<EnvelopeLanes>(*lanes);
            const auto before = std::make_unique<EnvelopeLanes>(*lanes);

            // In runs of 250 samples, each ended and the next begun where the last one left off.
            for (int i = 0; i < 3000; ++i)
            {
                if (i % 250 == 0)
                {
                    lanes->begin(VynDSP::kernelSet(), members.data(), static_cast<int>(members.size()));
                    if (i == 0 && c.twinsEverywhere)
                    {
                        ASSERT_EQ(lanes->twinOf[1], 0); // the run copies path 1's steps
                    }
                }
                const unsigned ended = lanes->step(VynDSP::kernelSet());
                const bool runEnds = i % 250 == 249;
                if (runEnds)
                    lanes->end();
                for (const SynthVoice* v : members)
                {
                    const int s = v->envelopes.slot;
                    float e[3], g[3];
                    VynTest::SynthVoiceAlone::stepEnvelopeSlot(*alone, s, e, g);
                    const float outputs[6] = {e[0], e[1], e[2], g[0], g[1], g[2]};
                    float loudest = 0.0f;
                    for (int k = 0; k < EnvelopeLanes::rows; ++k)
                    {
                        ASSERT_EQ(lanes->out[k][s], outputs[k]) << "slot " << s << " row " << k << " sample " << i;
                        if (runEnds)
                        {
                            ASSERT_EQ(lanes->level[k][s], alone->level[k][s]) << "slot " << s << " row " << k;
                            ASSERT_EQ(lanes->stage[k][s], alone->stage[k][s]) << "slot " << s << " row " << k;
                        }
                        loudest = std::max(loudest, outputs[k]);
                    }
                    const bool over =
                        !alone->anyRunning(s) || (!v->note.keyHeld && loudest < SynthVoiceSteps::endOfNoteLevel);
                    ASSERT_EQ(((ended >> s) & 1u) != 0u, over) << "slot " << s << " sample " << i;
                }
            }
            for (int s = 0; s < EnvelopeLanes::maxLanes; ++s)
            {
                if (std::find(c.slots.begin(), c.slots.end(), s) != c.slots.end())
                    continue;
                for (int k = 0; k < EnvelopeLanes::rows; ++k)
                {
                    EXPECT_EQ(std::memcmp(&lanes->level[k][s], &before->level[k][s], sizeof(float)), 0) << "slot " << s;
                    EXPECT_EQ(lanes->stage[k][s], before->stage[k][s]) << "slot " << s;
                }
            }
        }
    }
}

// A voice moved into the engine's lanes takes its envelopes with it, and one of its envelopes
// read back is the envelope it holds.
TEST(EnvelopeLanes, BindingAVoiceCarriesItsEnvelopesOver)
{
    SynthVoice voice;
    AnalogADSR e = get(*voice.envelopes.lanes, voice.envelopes.slot, 1);
    e.attack = 0.02f;
    e.level = 0.5f;
    e.stage = AnalogADSR::decayStage;
    e.updateCoefficients();
    put(*voice.envelopes.lanes, voice.envelopes.slot, 1, e);
    auto lanes = std::make_unique<EnvelopeLanes>();
    voice.bind(*lanes, 7);
    EXPECT_EQ(voice.envelopes.lanes, lanes.get());
    const AnalogADSR moved = get(*voice.envelopes.lanes, voice.envelopes.slot, 1);
    const float settings[][2] = {{moved.attack, e.attack},
                                 {moved.decay, e.decay},
                                 {moved.sustain, e.sustain},
                                 {moved.release, e.release},
                                 {moved.attackCoefficient, e.attackCoefficient},
                                 {moved.decayCoefficient, e.decayCoefficient},
                                 {moved.releaseCoefficient, e.releaseCoefficient},
                                 {moved.gateCoefficient, e.gateCoefficient},
                                 {moved.level, e.level}};
    for (const auto& pair : settings)
        EXPECT_EQ(std::bit_cast<uint32_t>(pair[0]), std::bit_cast<uint32_t>(pair[1]));
    EXPECT_EQ(moved.sampleRate, e.sampleRate);
    EXPECT_EQ(moved.gateMode, e.gateMode);
    EXPECT_EQ(moved.fastRelease, e.fastRelease);
    EXPECT_EQ(moved.stage, e.stage);
    EXPECT_TRUE(voice.envelope(EnvelopeLanes::gateRow).gateMode);
    EXPECT_FALSE(voice.envelope(0).gateMode);
}
