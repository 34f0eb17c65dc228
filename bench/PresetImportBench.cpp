// Importing a bank of 500 presets into the user presets, as a bank import does: parse the
// bank text, read each preset element and add it inside one batch, so the user-preset file
// and the 500 single-preset files are written once. The user's folder lives under a fresh
// temporary HOME for every iteration; the target is well under 2 s.

#include "BenchHome.h"
#include "presets/PresetManager.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

using VynDSP::PresetData;
using VynDSP::PresetManager;

// The benchmark files compile together: this file's names stay in a namespace of its own.
namespace preset_import_bench
{
namespace
{
constexpr int kBankSize = 500;

juce::String makeBankText()
{
    juce::XmlElement bank("ORVELIN_SOUND_BANK");
    for (int i = 0; i < kBankSize; ++i)
    {
        PresetData p;
        p.name = "Imported " + juce::String(i).paddedLeft('0', 3);
        p.category = i % 2 == 0 ? "Pads" : "Bass";
        p.synth.vcfCutoff = 0.01f * float(i);
        p.delayMix = 0.37f * float(i % 11);
        p.fxSlots[i % 6].type = i % 45;
        bank.addChildElement(PresetManager::presetToXml(p).release());
    }
    return bank.toString();
}

using orvelin::bench::TemporaryHome;

void BM_ImportBankOf500Presets(benchmark::State& state)
{
    const auto bankText = makeBankText();
    for (auto _ : state)
    {
        state.PauseTiming();
        TemporaryHome home;
        PresetManager manager;
        state.ResumeTiming();

        auto bank = juce::parseXML(bankText);
        {
            PresetManager::ScopedBatch batch(manager);
            for (auto* element : bank->getChildIterator())
            {
                PresetData preset;
                PresetManager::xmlToPreset(*element, preset);
                manager.addCustomPreset(preset);
            }
        }
        benchmark::DoNotOptimize(manager.presetList.data());

        state.PauseTiming();
        if (manager.getNumPresets() != kBankSize + 1)
            state.SkipWithError("not every preset was imported");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ImportBankOf500Presets)->Unit(benchmark::kMillisecond)->Iterations(5);
} // namespace
} // namespace preset_import_bench
