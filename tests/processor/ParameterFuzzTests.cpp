// Random values for every parameter with random notes, bends, pressure and controllers, each
// round rendered briefly from a fixed seed. The output must stay finite and within the output
// clamp and no block may allocate. Random settings mute most rounds (an output switch off, the
// arpeggiator holding the notes, a volume at zero), so every even seed keeps the few settings
// that decide whether anything sounds at their defaults, and those rounds must be heard.
// A failing round names its seed; replay it alone with ORVELIN_FUZZ_SEED=<seed>;
// ORVELIN_FUZZ_ROUNDS=<n> runs a longer soak.
#include "processor/PluginProcessor.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

namespace
{
int envInt(const char* name, int fallback)
{
    if (const char* v = std::getenv(name))
        return std::atoi(v);
    return fallback;
}

struct RoundResult
{
    bool finite = true;
    float peak = 0.0f;
    int64_t allocations = 0;
};

// The settings that can silence the whole output or hold back every note.
constexpr const char* soundGates[] = { "SYNTH_OUTPUT", "SYNTH_VOLUME", "SYNTH_KEY_ENGINE", "SYNTH_SPLIT", "TOTAL_VOLUME",
                                       "ARP_ON",       "KEY_HOLD",     "MPE_ENABLED",      "SEQ_ON" };

bool keepsSoundOn(uint32_t seed)
{
    return seed % 2 == 0;
}

// A round that keeps the sound on reaches at least -60 dBFS (in practice -35 dBFS or more).
constexpr float audiblePeak = 0.001f;

RoundResult runRound(uint32_t seed, double rate)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    auto chance = [&](float p) { return unit(rng) < p; };

    VynAudioProcessor p;
    for (auto* param : p.getParameters())
        param->setValueNotifyingHost(chance(0.1f) ? (chance(0.5f) ? 0.0f : 1.0f) : unit(rng));
    juce::Array<juce::AudioProcessorParameter*> gates;
    if (keepsSoundOn(seed))
        for (const char* id : soundGates)
        {
            auto* gate = p.getValueTreeState().getParameter(id);
            gate->setValueNotifyingHost(gate->getDefaultValue());
            gates.add(gate);
        }

    constexpr int blockSize = 256;
    p.prepareToPlay(rate, blockSize);
    p.syncFXRackPreparation();

    RoundResult result;
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    const int numBlocks = static_cast<int>(0.25 * rate / blockSize);
    for (int block = 0; block < numBlocks; ++block)
    {
        const int events = static_cast<int>(rng() % 6);
        for (int e = 0; e < events; ++e)
        {
            const int at = static_cast<int>(rng() % blockSize);
            const int channel = 1 + static_cast<int>(rng() % 16);
            const int note = static_cast<int>(rng() % 128);
            switch (rng() % 7)
            {
                case 0:
                case 1: midi.addEvent(juce::MidiMessage::noteOn(channel, note, static_cast<juce::uint8>(rng() % 128)), at); break;
                case 2: midi.addEvent(juce::MidiMessage::noteOff(channel, note), at); break;
                case 3: midi.addEvent(juce::MidiMessage::pitchWheel(channel, static_cast<int>(rng() % 16384)), at); break;
                case 4: midi.addEvent(juce::MidiMessage::channelPressureChange(channel, static_cast<int>(rng() % 128)), at); break;
                case 5: midi.addEvent(juce::MidiMessage::aftertouchChange(channel, note, static_cast<int>(rng() % 128)), at); break;
                default:
                {
                    static const int controllers[] = { 1, 6, 7, 11, 64, 74, 100, 101, 120, 121, 123, 38, 2 };
                    const int cc = controllers[rng() % std::size(controllers)];
                    midi.addEvent(juce::MidiMessage::controllerEvent(channel, cc, static_cast<int>(rng() % 128)), at);
                }
            }
        }
        // Now and then a knob moves mid-performance, as automation would.
        if (chance(0.05f))
        {
            auto& params = p.getParameters();
            auto* moved = params[static_cast<int>(rng() % static_cast<uint32_t>(params.size()))];
            const float value = unit(rng);
            if (!gates.contains(moved))
                moved->setValueNotifyingHost(value);
            p.syncFXRackPreparation();
        }

        buffer.clear();
        {
            orvelin::test::ScopedAllocationGuard guard;
            p.processBlock(buffer, midi);
            result.allocations += guard.allocations();
        }
        midi.clear();
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                const float x = buffer.getSample(c, i);
                result.finite = result.finite && std::isfinite(x);
                result.peak = std::max(result.peak, std::abs(x));
            }
    }
    return result;
}
} // namespace

TEST(ParameterFuzz, RandomSettingsAndMidiStayFiniteBoundedAndAllocationFree)
{
    const int replay = envInt("ORVELIN_FUZZ_SEED", -1);
    // Under a sanitizer, whose instrumented render is several times slower, the first quarter of
    // the seeds (odd and even, so muted and sounding rounds) still run every path under its checks.
    const int rounds = replay >= 0 ? 1 : envInt("ORVELIN_FUZZ_ROUNDS", orvelin::test::roundsOutsideSanitizers(24, 4));
    for (int round = 0; round < rounds; ++round)
    {
        const auto seed = static_cast<uint32_t>(replay >= 0 ? replay : 1000 + round);
        for (double rate : { 44100.0, 96000.0 })
        {
            const auto r = runRound(seed, rate);
            const bool heard = !keepsSoundOn(seed) || r.peak >= audiblePeak;
            const bool ok = r.finite && r.peak <= 2.0f && r.allocations == 0 && heard;
            EXPECT_TRUE(ok) << "replay with ORVELIN_FUZZ_SEED=" << seed << " (rate " << rate << "): finite "
                            << r.finite << ", peak " << r.peak << ", allocations " << r.allocations
                            << (keepsSoundOn(seed) ? ", sound kept on" : "");
            if (!ok)
                return;
        }
    }
}
