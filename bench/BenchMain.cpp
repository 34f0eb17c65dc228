// The one main of the benchmark program: every case of every bench file is in it, and
// --benchmark_filter picks them by name as before.

#include "BenchMain.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <utility>
#include <vector>

namespace orvelin::bench
{
namespace
{
struct Hooks
{
    std::vector<std::function<void()>> before, after;
};

// Filled by the bench files' static RunHooks, so made on first use whatever the files' order.
Hooks& hooks()
{
    static Hooks instance;
    return instance;
}
} // namespace

RunHooks::RunHooks(std::function<void()> beforeRun, std::function<void()> afterRun)
{
    if (beforeRun)
        hooks().before.push_back(std::move(beforeRun));
    if (afterRun)
        hooks().after.push_back(std::move(afterRun));
}

} // namespace orvelin::bench

int main(int argc, char** argv)
{
    // The processor and the preset code read and write per-user files: a folder of the
    // benchmarks' own, never the real one.
    const auto home = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("orvelin-bench-home");
    home.createDirectory();
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    juce::ScopedJuceInitialiser_GUI juce;
    for (auto& hook : orvelin::bench::hooks().before)
        hook();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (auto& hook : orvelin::bench::hooks().after)
        hook();
    // A case may leave one of its own look-and-feels as the default; none may outlive JUCE.
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    return 0;
}
