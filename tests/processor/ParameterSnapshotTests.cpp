/*
 * Tests how one parameter snapshot, updateDSPParameters(), turns raw knob values into the fields
 * that the sound engines and effects read. The tests store a raw value, take a snapshot and read
 * the result through ProcessorProbe, which also lets them overwrite cached fields and parameter
 * pointers. Some fields take their value in a single snapshot, some are recomputed only when the
 * knob or the sample rate changes, and some glide while processBlock runs. prepareToPlay and
 * snapSmoothers put glides on their targets at once, so the glide tests rely on the fixture having
 * prepared the processor first.
 */
#include "processor/PluginProcessor.h"

#include "ProcessorProbe.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace
{
constexpr double twoPi = 6.283185307179586;

// Writes a parameter's raw value as the host would leave it, also outside its range, so the
// snapshot's own conversions and clamps are what is tested.
void setRaw(VynAudioProcessor& p, const char* id, float value)
{
    auto* raw = p.getValueTreeState().getRawParameterValue(id);
    // A fatal assertion in a helper returns from the helper only: after a misspelt ID the test
    // goes on, with the failure recorded and nothing stored.
    ASSERT_NE(raw, nullptr) << id;
    raw->store(value);
}

struct SnapshotFixture : ::testing::Test
{
    VynAudioProcessor p;
    void SetUp() override
    {
        // The neutral patch of a default record, not the factory "Default" voicing.
        p.applyPresetDataToParameters(VynDSP::PresetData());
        // Preparation comes after the patch so that the glides start settled on its values, for
        // example cutoff 5. The coefficients expected below assume this rate of 48 kHz.
        p.prepareToPlay(48000.0, 512);
    }
};
} // namespace

TEST_F(SnapshotFixture, KnobValuesGiveTheirBlockValues)
{
    using Get = std::function<float(const VynAudioProcessor&)>;
    struct Case
    {
        const char* id;
        float knob;
        Get field;
        float expected;
    };
    const Get egAttack = [](const auto& q) { return ProcessorProbe::synthParams(q).egAttack; };
    const Get oversampling = [](const auto& q)
    { return static_cast<float>(ProcessorProbe::synthParams(q).voiceOversampling); };
    const Get silenceNote = [](const auto& q)
    { return static_cast<float>(ProcessorProbe::brassParams(q).silenceNote); };
    const Get rackGain = [](const auto& q) { return ProcessorProbe::fxRackEngine(q).outputGain; };
    const Get seqLength = [](const auto& q) { return static_cast<float>(ProcessorProbe::shaperStepEngine(q).steps); };
    const Get reverbDecay = [](const auto& q) { return ProcessorProbe::stereoReverb(q).decay; };
    const Get reverbDamping = [](const auto& q) { return ProcessorProbe::stereoReverb(q).damping; };

    // The cases share one processor, so a knob keeps its last value in later cases. Each field
    // read here settles in one snapshot; gliding ones such as the filter cutoff need rendered
    // samples and are tested further down. Rack gain has two slopes: 3.5 / 7 = 0.5 below unity and
    // 1 + 1.5 / 3 = 1.5 above it. Sequence length 1.4 ends at the lower limit 2 and 32.6 at the
    // upper limit 32, while 12.5 rounds up to 13.
    const Case cases[] = {
        // Envelope time laws at the ends of the knob.
        {"SYNTH_EG_ATTACK", 0.0f, egAttack, 0.001f},
        {"SYNTH_EG_ATTACK", 10.0f, egAttack, 4.501f},
        {"SYNTH_EG_DECAY", 10.0f, [](const auto& q) { return ProcessorProbe::synthParams(q).egDecay; }, 6.01f},
        {"SYNTH_EG_RELEASE", 0.0f, [](const auto& q) { return ProcessorProbe::synthParams(q).egRelease; }, 0.015f},
        {"SYNTH_VCO2_EG_ATTACK", 10.0f, [](const auto& q) { return ProcessorProbe::synthParams(q).vco2EgAttack; },
         4.501f},
        {"SYNTH_VCO3_EG_RELEASE", 10.0f, [](const auto& q) { return ProcessorProbe::synthParams(q).vco3EgRelease; },
         6.015f},
        {"BRASS_EG_ATTACK", 10.0f, [](const auto& q) { return ProcessorProbe::brassParams(q).egAttack; }, 4.004f},
        {"BRASS_EG_DECAY", 10.0f, [](const auto& q) { return ProcessorProbe::brassParams(q).egDecay; }, 5.02f},
        {"BRASS_EG_RELEASE", 0.0f, [](const auto& q) { return ProcessorProbe::brassParams(q).egRelease; }, 0.02f},
        // Levels, widths, colour and detune become fractions.
        {"SYNTH_EG_SUSTAIN", 7.0f, [](const auto& q) { return ProcessorProbe::synthParams(q).egSustain; }, 0.7f},
        {"SYNTH_VCO3_EG_SUSTAIN", 2.0f, [](const auto& q) { return ProcessorProbe::synthParams(q).vco3EgSustain; },
         0.2f},
        {"BRASS_EG_SUSTAIN", 10.0f, [](const auto& q) { return ProcessorProbe::brassParams(q).egSustain; }, 1.0f},
        {"SYNTH_VCO1_PW", 2.5f, [](const auto& q) { return ProcessorProbe::synthParams(q).vco1Pw; }, 0.25f},
        {"SYNTH_VCO1_NOISE_COLOR", 10.0f, [](const auto& q) { return ProcessorProbe::synthParams(q).vco1NoiseColor; },
         1.0f},
        {"SYNTH_VCO2_DETUNE", -5.0f, [](const auto& q) { return ProcessorProbe::synthParams(q).vco2Detune; }, -1.0f},
        // Arpeggiator: octave choice to a count, gate and swing percent to fractions.
        {"ARP_OCTAVE", 3.0f, [](const auto& q) { return static_cast<float>(ProcessorProbe::arpParams(q).octave); },
         4.0f},
        {"ARP_GATE", 75.0f, [](const auto& q) { return ProcessorProbe::arpParams(q).gate; }, 0.75f},
        {"ARP_SWING", 62.0f, [](const auto& q) { return ProcessorProbe::arpParams(q).swing; }, 0.62f},
        // The choice list order "2x", "4x", "1x" against the engine's 1x, 2x, 4x index.
        {"SYNTH_VOICE_OVERSAMPLING", 0.0f, oversampling, 1.0f},
        {"SYNTH_VOICE_OVERSAMPLING", 1.0f, oversampling, 2.0f},
        {"SYNTH_VOICE_OVERSAMPLING", 2.0f, oversampling, 0.0f},
        {"SYNTH_KEY_ENGINE", 4.0f,
         [](const auto& q) { return static_cast<float>(ProcessorProbe::synthParams(q).keyEngine); }, 2.0f},
        {"BRASS_SILENCE_NOTE", 0.0f, silenceNote, 2.0f},
        {"BRASS_SILENCE_NOTE", 2.0f, silenceNote, 6.0f},
        {"BRASS_SILENCE_NOTE", 3.0f, silenceNote, 8.0f},
        // Rack output gain: 7 is unity, 10 doubles.
        {"FX_RACK_OUT_VOL", 0.0f, rackGain, 0.0f},
        {"FX_RACK_OUT_VOL", 3.5f, rackGain, 0.5f},
        {"FX_RACK_OUT_VOL", 7.0f, rackGain, 1.0f},
        {"FX_RACK_OUT_VOL", 8.5f, rackGain, 1.5f},
        {"FX_RACK_OUT_VOL", 10.0f, rackGain, 2.0f},
        {"FX_RACK_OUT_VOL", -3.0f, rackGain, 0.0f},
        // Sequencer length rounds and clamps.
        {"SEQ_LENGTH", 1.4f, seqLength, 2.0f},
        {"SEQ_LENGTH", 32.6f, seqLength, 32.0f},
        {"SEQ_LENGTH", 12.5f, seqLength, 13.0f},
        {"SEQ_FILTER_CUTOFF", 30000.0f,
         [](const auto& q) { return ProcessorProbe::shaperStepEngine(q).filterCutoffHz; }, 20000.0f},
        // Reverb size and damping ends.
        {"REVERB_SIZE", 10.0f, reverbDecay, 0.95f},
        {"REVERB_SIZE", 0.0f, reverbDecay, 0.4f},
        {"REVERB_DAMP", 0.0f, reverbDamping, 0.54f},
        {"REVERB_DAMP", 10.0f, reverbDamping, 0.06f},
        // Effect settings clamp to their working ranges.
        {"FLANGER_SPEED", 0.0f, [](const auto& q) { return ProcessorProbe::flanger(q).speed; }, 0.02f},
        {"FLANGER_FEEDBACK", 10.0f, [](const auto& q) { return ProcessorProbe::flanger(q).feedback; }, 0.94f},
        {"DELAY_FEEDBACK", 10.0f, [](const auto& q) { return ProcessorProbe::stereoDelay(q).feedback; }, 0.92f},
        {"DELAY_TIME", 3.0f, [](const auto& q) { return ProcessorProbe::stereoDelay(q).time; }, 2.4f},
    };

    for (const auto& c : cases)
    {
        setRaw(p, c.id, c.knob);
        p.updateDSPParameters();
        EXPECT_NEAR(c.field(p), c.expected, 1.0e-5f) << c.id << " at " << c.knob;
    }
}

TEST_F(SnapshotFixture, SlotTypesRoundHalfAwayFromZeroAndClampToTheTypeRange)
{
    // 44.6 rounds to 45 and is cut back to 44, the highest type; -0.3 rounds to 0. The 2.5 case
    // tells the rounding rules apart: half away from zero gives 3, half to even would give 2.
    const std::pair<float, int> cases[] = {{43.5f, 44}, {44.6f, 44}, {-0.3f, 0}, {16.49f, 16}, {2.5f, 3}};
    for (const auto& [value, type] : cases)
    {
        ProcessorProbe::fxSlotParams(p)[3][1]->store(value);
        p.updateDSPParameters();
        EXPECT_EQ(ProcessorProbe::fxRackEngine(p).slots[3].type, type) << value;
    }
}

TEST_F(SnapshotFixture, SlotRecordsFollowTheirParametersAndFallBackWithoutThem)
{
    // A slot's eight pointers are ordered: 0 is the on switch, 1 the type, 2 to 6 the five
    // settings and 7 the parallel switch. Pointer 4 therefore lands in params[2].
    ProcessorProbe::fxSlotParams(p)[1][0]->store(1.0f);
    ProcessorProbe::fxSlotParams(p)[1][1]->store(8.0f);
    ProcessorProbe::fxSlotParams(p)[1][4]->store(9.5f);
    ProcessorProbe::fxSlotParams(p)[1][7]->store(1.0f);
    p.updateDSPParameters();
    const auto& slot = ProcessorProbe::fxRackEngine(p).slots[1];
    EXPECT_TRUE(slot.enabled);
    EXPECT_EQ(slot.type, 8);
    EXPECT_EQ(slot.params[2], 9.5f);
    EXPECT_TRUE(slot.parallel);

    // A slot whose parameters could not be resolved is an empty, disabled, serial slot.
    for (auto& pointer : ProcessorProbe::fxSlotParams(p)[1])
        pointer = nullptr;
    p.updateDSPParameters();
    EXPECT_FALSE(slot.enabled);
    EXPECT_EQ(slot.type, VynDSP::FX_EMPTY);
    for (float v : slot.params)
        EXPECT_EQ(v, 5.0f);
    EXPECT_FALSE(slot.parallel);
}

TEST_F(SnapshotFixture, SwitchesStoredInvertedAndTheArpeggiatorLatchSources)
{
    // The parameters count "on" as 1 while the strings record holds "off" flags, so the snapshot
    // has to negate: vibrato 1 gives vibratoOff false, ensemble 0 gives ensembleOff true.
    setRaw(p, "STRINGS_VIBRATO_ON", 1.0f);
    setRaw(p, "STRINGS_ENSEMBLE_ON", 0.0f);
    p.updateDSPParameters();
    EXPECT_FALSE(ProcessorProbe::stringsParams(p).vibratoOff);
    EXPECT_TRUE(ProcessorProbe::stringsParams(p).ensembleOff);

    // Key hold, the arpeggiator's latch switch or a held pedal each latch the arpeggiator.
    struct Case
    {
        float arpLatch, keyHold;
        bool pedal, latched;
    };
    // All three sources are written for each case, so none leaks into the next; the first row
    // shows that the latch stays off when none of them is on.
    const Case cases[] = {{0, 0, false, false}, {0, 1, false, true}, {1, 0, false, true}, {0, 0, true, true}};
    for (const auto& c : cases)
    {
        setRaw(p, "ARP_LATCH", c.arpLatch);
        setRaw(p, "KEY_HOLD", c.keyHold);
        ProcessorProbe::sustainPedalDown(p) = c.pedal;
        p.updateDSPParameters();
        EXPECT_EQ(ProcessorProbe::arpParams(p).latch, c.latched) << c.arpLatch << c.keyHold << c.pedal;
    }
}

TEST_F(SnapshotFixture, EnvelopeTimesAreRecomputedOnlyWhenTheirKnobMoved)
{
    float* const times[9] = {
        &ProcessorProbe::synthParams(p).egAttack,     &ProcessorProbe::synthParams(p).egDecay,
        &ProcessorProbe::synthParams(p).egRelease,    &ProcessorProbe::synthParams(p).vco2EgAttack,
        &ProcessorProbe::synthParams(p).vco2EgDecay,  &ProcessorProbe::synthParams(p).vco2EgRelease,
        &ProcessorProbe::synthParams(p).vco3EgAttack, &ProcessorProbe::synthParams(p).vco3EgDecay,
        &ProcessorProbe::synthParams(p).vco3EgRelease};

    setRaw(p, "SYNTH_EG_ATTACK", 1.0f); // whatever the "Default" preset holds

    // Overwrite the computed times with a marker: an unchanged knob leaves the marker alone.
    p.updateDSPParameters();
    // A computed time is positive, as even knob 0 leaves an offset such as 0.001 s, so a negative
    // marker cannot be mistaken for one.
    for (auto* t : times)
        *t = -123.0f;
    p.updateDSPParameters();
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(*times[i], -123.0f) << i;

    // A moved knob recomputes its own time only.
    setRaw(p, "SYNTH_VCO2_EG_DECAY", 10.0f);
    p.updateDSPParameters();
    EXPECT_NEAR(ProcessorProbe::synthParams(p).vco2EgDecay, 6.01f, 1.0e-5f);
    EXPECT_EQ(ProcessorProbe::synthParams(p).egDecay, -123.0f);

    // After a snap every time is recomputed although no knob moved.
    p.snapSmoothers();
    p.updateDSPParameters();
    for (int i = 0; i < 9; ++i)
        EXPECT_GT(*times[i], 0.0f) << i;
    // By the attack law (knob / 10)^2.5 * 4.5 + 0.001, knob 1 gives 0.00316 * 4.5 + 0.001, about
    // 0.0152 s.
    EXPECT_NEAR(ProcessorProbe::synthParams(p).egAttack, std::pow(0.1f, 2.5f) * 4.5f + 0.001f, 1.0e-6f); // knob 1
}

TEST_F(SnapshotFixture, DelayDampingCoefficientsFollowTheKnobAndTheRateOnly)
{
    setRaw(p, "DELAY_DAMP", 10.0f);
    p.updateDSPParameters();
    // One-pole low-pass coefficient for a 1380 Hz corner, the one that full damping gives: about
    // 0.165 at 48 kHz and 0.086 at 96 kHz. Because it depends on the rate, a coefficient left over
    // from the old rate would shift the corner.
    auto expectedCoefficient = [](double rate) { return static_cast<float>(1.0 - std::exp(-twoPi * 1380.0 / rate)); };
    EXPECT_FLOAT_EQ(ProcessorProbe::stereoDelay(p).damp, 0.95f);
    EXPECT_NEAR(ProcessorProbe::stereoDelay(p).dampCoefficient, expectedCoefficient(48000.0), 1.0e-6f);
    EXPECT_NEAR(ProcessorProbe::stereoDelay(p).highPassCoefficient, 1.0 - std::exp(-twoPi * 120.0 / 48000.0), 1.0e-6);

    // Nothing moved: the coefficients are left as they are.
    ProcessorProbe::stereoDelay(p).dampCoefficient = 0.5f;
    p.updateDSPParameters();
    EXPECT_EQ(ProcessorProbe::stereoDelay(p).dampCoefficient, 0.5f);

    // A new rate with the knob untouched recomputes them.
    p.prepareToPlay(96000.0, 512);
    // prepareToPlay must refresh the coefficients itself: the test takes no snapshot between it
    // and this check.
    EXPECT_NEAR(ProcessorProbe::stereoDelay(p).dampCoefficient, expectedCoefficient(96000.0), 1.0e-6f);
    EXPECT_NEAR(ProcessorProbe::stereoDelay(p).mixSmoothing, 1.0 - std::exp(-1.0 / (0.02 * 96000.0)), 1.0e-6);
}

TEST_F(SnapshotFixture, NonFiniteValuesNeverReachTheBlocks)
{
    // This first snapshot fills the fields with finite values, which are what the bad input must
    // leave standing.
    p.updateDSPParameters();
    const float cutoff = ProcessorProbe::synthParams(p).vcfCutoff;
    const float attack = ProcessorProbe::synthParams(p).egAttack;
    const float gain = ProcessorProbe::fxRackEngine(p).outputGain;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    setRaw(p, "SYNTH_VCF_CUTOFF", nan);
    setRaw(p, "SYNTH_EG_ATTACK", nan);
    setRaw(p, "FX_RACK_OUT_VOL", std::numeric_limits<float>::infinity());
    setRaw(p, "SYNTH_VCO1_SCALE", nan);
    ProcessorProbe::fxSlotParams(p)[0][2]->store(nan);
    p.updateDSPParameters();
    // These comparisons would also expose a NaN, since NaN equals nothing, not even itself.
    // Cutoff, attack and rack gain keep their last good value; the scale reads 0 and the slot
    // setting falls back to 5, as it does for a slot without parameters.
    EXPECT_EQ(ProcessorProbe::synthParams(p).vcfCutoff, cutoff);
    EXPECT_EQ(ProcessorProbe::synthParams(p).egAttack, attack);
    EXPECT_EQ(ProcessorProbe::fxRackEngine(p).outputGain, gain);
    EXPECT_EQ(ProcessorProbe::synthParams(p).vco1Scale, 0);
    EXPECT_EQ(ProcessorProbe::fxRackEngine(p).slots[0].params[0], 5.0f);
}

TEST_F(SnapshotFixture, SnapshotAllocatesNothing)
{
    // Setting the knobs belongs outside the guard, so only the snapshot is counted. These two
    // drive cached values, the attack time and the delay damping, whose recomputation must not
    // allocate either.
    setRaw(p, "SYNTH_EG_ATTACK", 7.0f);
    setRaw(p, "DELAY_DAMP", 6.0f);
    orvelin::test::ScopedAllocationGuard guard;
    p.updateDSPParameters();
    EXPECT_EQ(guard.allocations(), 0);
}

TEST_F(SnapshotFixture, GlidedFieldReachesSixtyThreePercentInTwentyMilliseconds)
{
    // From the snapped cutoff 5 to 10: the block loop advances the smoother once per sample.
    ASSERT_FLOAT_EQ(ProcessorProbe::synthParams(p).vcfCutoff, 5.0f);
    ASSERT_FLOAT_EQ(ProcessorProbe::vcfCutoffSmoother(p).current, 5.0f);
    setRaw(p, "SYNTH_VCF_CUTOFF", 10.0f);
    setRaw(p, "BRASS_VOLUME", 0.0f);

    // 20 ms at 48 kHz, exactly one time constant of the glide. After it 1 - 1/e, or 63 percent, of
    // the way is done: the cutoff stands at 5 + 5 * 0.632 = 8.16, and brass volume has fallen from
    // 7 to 7 * 0.368 = 2.58.
    const int twentyMs = 960;
    juce::AudioBuffer<float> buffer(2, twentyMs);
    juce::MidiBuffer midi;
    p.processBlock(buffer, midi);
    EXPECT_NEAR(ProcessorProbe::synthParams(p).vcfCutoff, 5.0f + 5.0f * (1.0f - std::exp(-1.0f)), 0.01f);
    EXPECT_NEAR(ProcessorProbe::brassParams(p).volume, 7.0f * std::exp(-1.0f), 0.01f);

    p.processBlock(buffer, midi);
    // The glide carries on across blocks instead of restarting: after two time constants it stands
    // at 5 + 5 * 0.865 = 9.32.
    EXPECT_NEAR(ProcessorProbe::synthParams(p).vcfCutoff, 5.0f + 5.0f * (1.0f - std::exp(-2.0f)), 0.01f);

    // A snap jumps every glide to its target.
    p.snapSmoothers();
    EXPECT_EQ(ProcessorProbe::vcfCutoffSmoother(p).current, 10.0f);
    EXPECT_EQ(ProcessorProbe::brassVolumeSmoother(p).current, 0.0f);
}

TEST_F(SnapshotFixture, PreparationStartsEveryGlideAtItsValue)
{
    // The first block after preparation does not glide in from zero.
    setRaw(p, "SYNTH_VOLUME", 6.0f);
    setRaw(p, "STRINGS_VOLUME", 3.0f);
    // Knobs set before preparation must count as the starting point; the new rate also replaces
    // the smoothing step that the fixture's 48 kHz had set.
    p.prepareToPlay(44100.0, 256);
    EXPECT_EQ(ProcessorProbe::synthVolumeSmoother(p).current, 6.0f);
    EXPECT_EQ(ProcessorProbe::stringsVolumeSmoother(p).current, 3.0f);
    EXPECT_NEAR(ProcessorProbe::vcfCutoffSmoother(p).coefficient, 1.0 - std::exp(-1.0 / (0.02 * 44100.0)), 1.0e-7);

    // A short block exposes a wrong start: gliding from 0 for 64 of the 882 samples in a time
    // constant would cover only about 7 percent, giving 0.42 rather than 6.
    juce::AudioBuffer<float> buffer(2, 64);
    juce::MidiBuffer midi;
    p.processBlock(buffer, midi);
    EXPECT_FLOAT_EQ(ProcessorProbe::synthParams(p).volume, 6.0f);
    EXPECT_FLOAT_EQ(ProcessorProbe::stringsParams(p).volume, 3.0f);
}
