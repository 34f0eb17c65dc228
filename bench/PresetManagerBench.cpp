// Constructing the preset manager builds the whole factory list (586 presets, the templates and
// the user programs) and reads the user's files; it runs in every processor construction, so it
// has to stay in the low milliseconds. HOME points at an empty folder, so only the build counts.

#include "presets/PresetManager.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

// The benchmark files compile together: this file's names stay in a namespace of its own.
namespace preset_manager_bench
{
namespace
{
void BM_ConstructPresetManager(benchmark::State& state)
{
    juce::String previous;
    if (const char* home = std::getenv("HOME"))
        previous = home;
    const auto folder = juce::File::createTempFile("orvelin-bench-home");
    folder.createDirectory();
    setenv("HOME", folder.getFullPathName().toRawUTF8(), 1);

    for (auto _ : state)
    {
        VynDSP::PresetManager manager;
        benchmark::DoNotOptimize(manager.presetList.data());
    }
    state.counters["presets"] = double(VynDSP::PresetManager().getNumPresets());

    setenv("HOME", previous.toRawUTF8(), 1);
    folder.deleteRecursively();
}
BENCHMARK(BM_ConstructPresetManager)->Unit(benchmark::kMillisecond);
} // namespace
} // namespace preset_manager_bench
