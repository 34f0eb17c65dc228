#include "ControlLanesReference.h"
#include "KernelSetScope.h"
#include "SynthVoiceAlone.h"
#include "dsp/voices/synth/GroupControlLanes.h"
#include "dsp/voices/synth/SynthEngine.h"
#include "dsp/voices/synth/SynthVoice.h"
#include "dsp/voices/synth/SynthVoiceSteps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

using namespace VynDSP;

namespace
{
constexpr double kControlRate = 48000.0;
constexpr int kControlSlots = GroupControlLanes::maxLanes;

// Sixteen voices bound to one control store, voice v in slot v, each playing its own note with
// both LFOs on (a sample-and-hold whose draws land every few hundred samples and a ramp fading
// in after a delay), glide and drift; the slots' LFOs and glides stand at different places.
struct ControlVoices
{
    std::unique_ptr<GroupControlLanes> control = std::make_unique<GroupControlLanes>();
    std::vector<std::unique_ptr<SynthVoice>> voice;

    explicit ControlVoices(const SynthParams& params)
    {
        for (int v = 0; v < kControlSlots; ++v)
        {
            voice.push_back(std::make_unique<SynthVoice>());
            SynthVoice& x = *voice.back();
            x.bind(*control, v);
            SynthEngine::prepareVoice(x, v, kControlRate);
            x.reset();
            x.noteOn(40 + 3 * v, 0.3f + 0.04f * static_cast<float>(v), params, 1, 0.0f, SynthVoice::centrePan,
                     SynthVoice::centrePan, 1.0f, 1);
            // A glide under way from somewhere else, counters at different places, and LFOs some
            // way into their cycles.
            x.glideFrequency() = 100.0 + 37.0 * v;
            x.sampleCounter() = 5 * v;
            for (int i = 0; i < 97 * v; ++i)
                for (int k = 0; k < 2; ++k)
                    control->stepLfo(v, k, k == 0 ? params.lfo1 : params.lfo2,
                                     (k == 0 ? x.lfos.voiceLfo1 : x.lfos.voiceLfo2)
                                         .paceFor(k == 0 ? params.lfo1 : params.lfo2, 120.0),
                                     k == 0 ? x.lfos.voiceLfo1 : x.lfos.voiceLfo2);
        }
    }
};

// The state a slot holds for good, bit for bit.
bool sameControlSlot(const GroupControlLanes& a, const GroupControlLanes& b, int s)
{
    const auto& x = a.s;
    const auto& y = b.s;
    bool same = x.counter[s] == y.counter[s] &&
                std::memcmp(&x.glideFrequency[s], &y.glideFrequency[s], sizeof(double)) == 0 &&
                std::memcmp(&x.base[s], &y.base[s], sizeof(double)) == 0;
    for (int k = 0; k < 2; ++k)
        same = same && std::memcmp(&x.elapsed[k][s], &y.elapsed[k][s], sizeof(double)) == 0 &&
               std::memcmp(&x.phase[k][s], &y.phase[k][s], sizeof(double)) == 0 &&
               std::memcmp(&x.holdPhase[k][s], &y.holdPhase[k][s], sizeof(double)) == 0 &&
               std::memcmp(&x.heldValue[k][s], &y.heldValue[k][s], sizeof(float)) == 0 &&
               std::memcmp(&x.fadeOut[k][s], &y.fadeOut[k][s], sizeof(float)) == 0 &&
               std::memcmp(&x.output[k][s], &y.output[k][s], sizeof(float)) == 0;
    return same;
}

// Path p's LFO terms of slot s, bit for bit.
bool sameTerms(const LfoTerms& a, const LfoTerms& b)
{
    return std::memcmp(&a.pitch, &b.pitch, sizeof(float)) == 0 &&
           std::memcmp(&a.filter, &b.filter, sizeof(float)) == 0 && std::memcmp(&a.amp, &b.amp, sizeof(float)) == 0;
}
} // namespace

// A run over any set of slots steps each member's LFOs (with their terms on the paths that listen
// to them), counter, drift and glide exactly as the voice alone steps them in its slot (the plain
// LFO reference, and SynthVoiceAlone::beginControl's own LFO and pitch steps), and leaves every
// other slot's control state as it stood, on every instruction set: whole registers of members,
// members with other slots beside them in a register, and one slot.
TEST(GroupControlLanes, ARunStepsEachMemberAsItStepsAloneAndLeavesTheOthers)
{
    SynthParams params;
    params.lfo1.on = true;
    params.lfo1.wave = 3;
    params.lfo1.speed = 13.0f;
    params.lfo1.depth = 5.0f;
    params.lfo1.target = 1;
    params.lfo2.on = true;
    params.lfo2.wave = 5;
    params.lfo2.speed = 3.0f;
    params.lfo2.depth = 7.0f;
    params.lfo2.target = 0;
    params.lfo2.delay = 0.01f;
    params.lfo2.fadeTime = 0.02f;
    params.vco1LfoRoute = 1;
    params.vco2LfoRoute = 2;
    params.vco3LfoRoute = 2;
    params.portaTime = 0.05f;
    params.analogDrift = 8.0f;

    const std::vector<std::vector<int>> memberSets = {
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
        {1, 2, 5, 9, 14},
        {0, 1, 2, 3, 4, 5, 6, 7},
        {11},
    };
    alignas(64) float zeros[kControlSlots] {};
    alignas(64) float envelope[kControlSlots];
    std::fill_n(envelope, kControlSlots, 0.5f);
    for (const auto set : VynTest::availableKernelSets())
    {
        VynTest::KernelSetScope kernels(set);
        for (const auto& slots : memberSets)
        {
            SCOPED_TRACE(testing::Message() << slots.size() << " members from slot " << slots[0] << ", set "
                                            << VynTest::kernelSetName(set));
            ControlVoices run(params), alone(params), single(params);
            const auto before = std::make_unique<GroupControlLanes>(*run.control);
            std::vector<SynthVoice*> members;
            for (const int s : slots)
                members.push_back(run.voice[static_cast<size_t>(s)].get());
            const SynthVoiceSteps::GroupChunkSettings chunk =
                SynthVoiceSteps::groupChunkSettings(params, SynthVoiceSteps::cutoffTermSettings(params), *members[0]);
            for (int i = 0; i < 1200; ++i)
            {
                const float pitch = 1.0f + 0.001f * static_cast<float>(i / 100);
                const float bend = i < 600 ? 0.0f : 0.5f;
                // Chunks of 16 samples, each begun afresh where the last one left off.
                if (i % 16 == 0)
                {
                    for (SynthVoice* v : members)
                        SynthVoiceSteps::beginGroupChunk(*v, params, chunk);
                    run.control->begin(members.data(), static_cast<int>(members.size()), false);
                }
                GroupControlLanes::Step step;
                step.e[0] = step.e[1] = step.g[0] = step.g[1] = envelope;
                step.fmSource[0] = zeros;
                run.control->stepLfos(VynDSP::kernelSet(), params, 0u);
                run.control->step(VynDSP::kernelSet(), params, pitch, bend, 0u, step);
                for (const int s : slots)
                {
                    SynthVoice& v = *alone.voice[static_cast<size_t>(s)];
                    SynthVoice& w = *single.voice[static_cast<size_t>(s)];
                    LfoSource* lfos[2] = {&v.lfos.voiceLfo1, &v.lfos.voiceLfo2};
                    LfoSource* ownLfos[2] = {&w.lfos.voiceLfo1, &w.lfos.voiceLfo2};
                    LfoTerms terms[3];
                    single.control->clearLfoTerms(s);
                    for (int k = 0; k < 2; ++k)
                    {
                        const LFOParams& p = k == 0 ? params.lfo1 : params.lfo2;
                        const float y =
                            VynTest::referenceStepLfo(alone.control->s, s, k, p, lfos[k]->paceFor(p, 120.0), *lfos[k]);
                        terms[k + 1] = lfoTerms(p, y);
                        single.control->stepLfo(s, k, p, ownLfos[k]->paceFor(p, 120.0), *ownLfos[k]);
                    }
                    const double f0 = VynTest::SynthVoiceAlone::stepPitch(v, pitch, bend);
                    VynTest::SynthVoiceAlone::stepPitch(w, pitch, bend);
                    ASSERT_TRUE(sameControlSlot(*run.control, *alone.control, s)) << "slot " << s << " sample " << i;
                    ASSERT_TRUE(sameControlSlot(*single.control, *alone.control, s)) << "slot " << s << " sample " << i;
                    ASSERT_EQ(std::memcmp(&run.control->s.f0[s], &f0, sizeof(double)), 0)
                        << "slot " << s << " sample " << i;
                    for (int path = 0; path < 3; ++path)
                    {
                        const LfoTerms& expected = terms[alone.control->s.route[path][s]];
                        ASSERT_TRUE(sameTerms(VynTest::SynthVoiceAlone::lfoTermsOf(*run.control, s, path), expected))
                            << "slot " << s << " path " << path << " sample " << i;
                        ASSERT_TRUE(sameTerms(VynTest::SynthVoiceAlone::lfoTermsOf(*single.control, s, path), expected))
                            << "slot " << s << " path " << path << " sample " << i;
                    }
                }
            }
            for (int s = 0; s < kControlSlots; ++s)
            {
                if (std::find(slots.begin(), slots.end(), s) == slots.end())
                {
                    EXPECT_TRUE(sameControlSlot(*run.control, *before, s)) << "slot " << s;
                }
            }
        }
    }
}

// A voice moved into the engine's control store takes its control state with it.
TEST(GroupControlLanes, BindingAVoiceCarriesItsControlStateOver)
{
    SynthParams params;
    params.lfo1.on = true;
    params.portaTime = 0.1f;
    SynthVoice voice;
    voice.noteOn(60, 0.8f, params, 1, 0.0f, SynthVoice::centrePan, SynthVoice::centrePan, 1.0f, 1);
    for (int i = 0; i < 100; ++i)
        VynTest::SynthVoiceAlone::process(voice, params, 1.0f, 0.0f);
    const GroupControlLanes& own = *voice.control.lanes;
    const GroupControlLanes ownCopy = own;
    const int from = voice.control.slot;
    auto lanes = std::make_unique<GroupControlLanes>();
    voice.bind(*lanes, 9);
    EXPECT_EQ(voice.control.lanes, lanes.get());
    EXPECT_EQ(voice.sampleCounter(), ownCopy.s.counter[from]);
    EXPECT_EQ(voice.sampleCounter(), 100);
    EXPECT_EQ(voice.glideFrequency(), ownCopy.s.glideFrequency[from]);
    EXPECT_EQ(lanes->s.phase[0][9], ownCopy.s.phase[0][from]);
    EXPECT_GT(lanes->s.phase[0][9], 0.0);
}
