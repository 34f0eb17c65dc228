#pragma once

#include "dsp/sequencing/ShaperStepEngine.h"
#include "presets/PluginState.h"

#include <atomic>
#include <cstdint>
#include <vector>

// The step sequencer as the editor and the saved state see it, and the way its changes cross
// between the message thread and the audio thread.
//
// The steps (levels, shapes, gates and the pattern they came from) belong to the message
// thread: the sequencer page, a restored state and a preset's pattern write them here, each
// value whole through an atomic, and then move `edits` on. At the start of every block the
// audio thread installs a pattern a preset asked for and, when `edits` has moved, copies the
// steps into its engine; a copy that raced with an edit is repeated at the next block, because
// the edit moved `edits` again after writing.
//
// The other way, the audio thread publishes once a block whether the sequencer runs and where
// its clock stands. The sequencer's settings (length, rate, depths and the rest) are not kept
// here: they are the "SEQ_" parameters, which the audio thread copies into its engine.
//
// Favourites and the pattern list are the engine's own message-thread data (the audio thread
// reads only the list, which never changes after construction).
class SequencerLink
{
public:
    static constexpr int maxSteps = VynDSP::ShaperStepEngine::maxSteps;

    // Takes the engine's steps as they are (before any audio runs).
    explicit SequencerLink(VynDSP::ShaperStepEngine& engine);

    // --- Message thread ---------------------------------------------------------------------

    float level(int step) const noexcept;
    int shape(int step) const noexcept;
    bool gate(int step) const noexcept;
    // Out-of-range steps are ignored; a level is held to 0..1 (a non-finite one is ignored)
    // and a shape must be one the engine knows.
    void setLevel(int step, float level) noexcept;
    void setShape(int step, int shape) noexcept;
    void setGate(int step, bool gate) noexcept;
    // Every level mirrored (1 - level); the first `length` steps in reverse order; every step
    // full, flat and open.
    void invert() noexcept;
    void reverse(int length) noexcept;
    void clear() noexcept;

    // The pattern the steps came from, -1 when unknown.
    int pattern() const noexcept;
    const std::vector<VynDSP::SequencePreset>& patterns() const noexcept { return engine.patterns; }
    // The page's choice: the pattern's steps now (the page hands its settings to the
    // parameters). False, with nothing changed, for an unknown index.
    bool loadPattern(int index) noexcept;
    // A preset's choice: the steps as loadPattern; the engine also runs the pattern's own
    // settings for the first block, as it did before the parameters caught up.
    void requestPattern(int index) noexcept;

    bool isFavourite(int index) const { return engine.isPresetFavorite(index); }
    juce::Result toggleFavourite(int index) { return engine.toggleFavorite(index); }

    VynDSP::PluginState::SequencerSteps capture() const noexcept;
    // A restored state's steps; a pattern a preset asked for and the engine has not yet
    // installed is dropped, as it would overwrite them.
    void restore(const VynDSP::PluginState::SequencerSteps& steps) noexcept;

    // Whether the sequencer runs, and the step its clock is on.
    bool running() const noexcept { return shownRunning.load(std::memory_order_relaxed); }
    int playingStep() const noexcept { return shownStep.load(std::memory_order_relaxed); }

    // --- Audio thread -------------------------------------------------------------------------

    // Once a block, before the engine renders: a requested pattern, then the edited steps.
    void pullInto(VynDSP::ShaperStepEngine& target) noexcept;
    // Once a block: whether the engine runs and its clock, for the page.
    void publishFrom(const VynDSP::ShaperStepEngine& source) noexcept;

private:
    void edited() noexcept { edits.fetch_add(1, std::memory_order_release); }
    void storeSteps(const float* levels, const int* shapes, const bool* gates, int pattern) noexcept;

    VynDSP::ShaperStepEngine& engine;

    // Written by the message thread.
    std::atomic<float> levels[maxSteps];
    std::atomic<int> shapes[maxSteps];
    std::atomic<bool> gates[maxSteps];
    std::atomic<int> patternIndex {-1};
    std::atomic<int> patternRequest {-1};
    std::atomic<uint32_t> edits {0};

    // Audio thread.
    uint32_t pulledEdits = 0;

    // Written by the audio thread once a block.
    std::atomic<int> shownStep {0};
    std::atomic<bool> shownRunning {false};
};
