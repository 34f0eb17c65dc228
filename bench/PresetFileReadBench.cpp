// The readers of the user's preset files at their sizes of use, through the files themselves:
// a bank of 500 presets read from its file (alone, and imported into the user presets), and
// the preset manager built at start-up with 500 user presets in "user_presets.xml". Every
// reader of outside text goes through the nesting guard, which must cost little beside the parse.

#include "BenchHome.h"
#include "presets/NestingGuard.h"
#include "presets/PresetManager.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

using VynDSP::PresetData;
using VynDSP::PresetManager;

// The benchmark files compile together: this file's names stay in a namespace of its own.
namespace preset_file_read_bench
{
namespace
{
constexpr int kPresets = 500;

std::vector<PresetData> makePresets()
{
    std::vector<PresetData> presets;
    for (int i = 0; i < kPresets; ++i)
    {
        PresetData p;
        p.name = "Stored " + juce::String(i).paddedLeft('0', 3);
        p.category = i % 2 == 0 ? "Pads" : "Bass";
        p.synth.vcfCutoff = 0.01f * float(i);
        p.delayMix = 0.37f * float(i % 11);
        p.fxSlots[i % 6].type = i % 45;
        presets.push_back(p);
    }
    return presets;
}

using orvelin::bench::TemporaryHome;

void BM_ReadBankFileOf500Presets(benchmark::State& state)
{
    TemporaryHome home;
    const auto file = home.folder.getChildFile("bank.vynbank");
    PresetManager::exportBankToFile(file, makePresets(), "Bench Bank");
    for (auto _ : state)
    {
        std::vector<PresetData> read;
        juce::String name;
        if (!PresetManager::importBankFromFile(file, read, name) || read.size() != size_t(kPresets))
            state.SkipWithError("the bank did not read");
        benchmark::DoNotOptimize(read.data());
    }
}
BENCHMARK(BM_ReadBankFileOf500Presets)->Unit(benchmark::kMillisecond);

// The guard alone and JUCE's parse alone over the text of that bank, to weigh one against the
// other: the guard reads every byte the parser reads.
juce::String bankText()
{
    TemporaryHome home;
    const auto file = home.folder.getChildFile("bank.vynbank");
    PresetManager::exportBankToFile(file, makePresets(), "Bench Bank");
    return file.loadFileAsString();
}

void BM_NestingGuardOnBankOf500Presets(benchmark::State& state)
{
    const auto text = bankText();
    for (auto _ : state)
    {
        const auto depth = VynDSP::NestingGuard::xmlDepth(text);
        if (depth > VynDSP::NestingGuard::maxDepth)
            state.SkipWithError("the bank was refused");
        benchmark::DoNotOptimize(depth);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.getNumBytesAsUTF8()));
}
BENCHMARK(BM_NestingGuardOnBankOf500Presets)->Unit(benchmark::kMicrosecond);

void BM_ParseBankOf500Presets(benchmark::State& state)
{
    const auto text = bankText();
    for (auto _ : state)
    {
        auto doc = juce::parseXML(text);
        if (doc == nullptr)
            state.SkipWithError("the bank did not parse");
        benchmark::DoNotOptimize(doc.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.getNumBytesAsUTF8()));
}
BENCHMARK(BM_ParseBankOf500Presets)->Unit(benchmark::kMicrosecond);

// The bank file read and every preset stored, as the browser's import does.
void BM_ImportBankFileOf500Presets(benchmark::State& state)
{
    TemporaryHome bankHome;
    const auto file = bankHome.folder.getChildFile("bank.vynbank");
    PresetManager::exportBankToFile(file, makePresets(), "Bench Bank");
    for (auto _ : state)
    {
        state.PauseTiming();
        TemporaryHome home;
        PresetManager manager;
        state.ResumeTiming();

        std::vector<PresetData> read;
        juce::String name;
        PresetManager::importBankFromFile(file, read, name);
        {
            PresetManager::ScopedBatch batch(manager);
            for (const auto& preset : read)
                manager.addCustomPreset(preset);
        }

        state.PauseTiming();
        if (manager.getNumPresets() != manager.firstUserIndex + kPresets)
            state.SkipWithError("not every preset was imported");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ImportBankFileOf500Presets)->Unit(benchmark::kMillisecond)->Iterations(10);

// Start-up: the factory list built, then 500 user presets and the favourites read.
void BM_StartUpWith500UserPresets(benchmark::State& state)
{
    TemporaryHome home;
    {
        PresetManager writer;
        PresetManager::ScopedBatch batch(writer);
        for (const auto& preset : makePresets())
            writer.addCustomPreset(preset);
        writer.toggleFavorite(writer.firstUserIndex);
    }
    for (auto _ : state)
    {
        PresetManager manager;
        if (manager.getNumPresets() != manager.firstUserIndex + kPresets)
            state.SkipWithError("the user presets did not read");
        benchmark::DoNotOptimize(manager.presetList.data());
    }
}
BENCHMARK(BM_StartUpWith500UserPresets)->Unit(benchmark::kMillisecond);
} // namespace
} // namespace preset_file_read_bench
