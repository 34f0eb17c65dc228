/*
 * Carries step edits from the message thread to the audio thread through relaxed atomics, with one
 * counter to announce them. Every writer stores its values first and calls edited() last; that
 * release increment pairs with the acquire load in pullInto(), which copies all steps when the
 * counter has moved. storeSteps() does not move the counter itself, so its callers must. Running
 * state and clock position go the other way through publishFrom().
 */
#include "processor/SequencerLink.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;
constexpr int numStepShapes = 5;

bool isStep(int step) noexcept
{
    return step >= 0 && step < SequencerLink::maxSteps;
}
} // namespace

SequencerLink::SequencerLink(VynDSP::ShaperStepEngine& e) : engine(e)
{
    // The steps come from the engine itself, so the counter is not moved and the first pullInto()
    // has nothing to copy back.
    storeSteps(e.levels, e.shapes, e.gates, e.currentPatternIndex);
    pulledEdits = edits.load(relaxed);
    publishFrom(e);
}

float SequencerLink::level(int step) const noexcept
{
    return isStep(step) ? levels[step].load(relaxed) : 0.0f;
}

int SequencerLink::shape(int step) const noexcept
{
    return isStep(step) ? shapes[step].load(relaxed) : 0;
}

bool SequencerLink::gate(int step) const noexcept
{
    // A step outside the range reads as open, the same state clear() gives a gate.
    return isStep(step) ? gates[step].load(relaxed) : true;
}

void SequencerLink::setLevel(int step, float level) noexcept
{
    // The finite test has to come before the clamp, which would let a NaN through. A level of 1.4
    // is stored as 1.
    if (!isStep(step) || !std::isfinite(level))
        return;
    levels[step].store(std::clamp(level, 0.0f, 1.0f), relaxed);
    edited();
}

void SequencerLink::setShape(int step, int shape) noexcept
{
    if (!isStep(step) || shape < 0 || shape >= numStepShapes)
        return;
    shapes[step].store(shape, relaxed);
    edited();
}

void SequencerLink::setGate(int step, bool gate) noexcept
{
    if (!isStep(step))
        return;
    gates[step].store(gate, relaxed);
    edited();
}

void SequencerLink::invert() noexcept
{
    // A level of 0.25 becomes 0.75. As with the other edits here, the pattern index stays, so
    // pattern() still tells where the steps began.
    for (auto& level : levels)
        level.store(1.0f - level.load(relaxed), relaxed);
    edited();
}

void SequencerLink::reverse(int length) noexcept
{
    const int n = std::clamp(length, 0, maxSteps);
    if (n < 2)
        return;
    // Swaps pairs from the outside in: with n = 5, steps 0 and 4 change places, then 1 and 3, and
    // step 2 stays. Each exchange puts i's value into j and hands back j's old value for i.
    for (int i = 0; i < n / 2; ++i)
    {
        const int j = n - 1 - i;
        levels[i].store(levels[j].exchange(levels[i].load(relaxed), relaxed), relaxed);
        shapes[i].store(shapes[j].exchange(shapes[i].load(relaxed), relaxed), relaxed);
        gates[i].store(gates[j].exchange(gates[i].load(relaxed), relaxed), relaxed);
    }
    edited();
}

void SequencerLink::clear() noexcept
{
    for (int i = 0; i < maxSteps; ++i)
    {
        levels[i].store(1.0f, relaxed);
        shapes[i].store(VynDSP::SHAPE_FLAT, relaxed);
        gates[i].store(true, relaxed);
    }
    edited();
}

int SequencerLink::pattern() const noexcept
{
    return patternIndex.load(relaxed);
}

bool SequencerLink::loadPattern(int index) noexcept
{
    // Only the pattern list's size and contents are read from the engine here; the engine's own
    // steps are left to pullInto().
    if (index < 0 || index >= static_cast<int>(engine.patterns.size()))
        return false;
    const auto& p = engine.patterns[static_cast<size_t>(index)];
    storeSteps(p.levels, p.shapes, p.gates, index);
    edited();
    return true;
}

void SequencerLink::requestPattern(int index) noexcept
{
    if (index < 0 || index >= static_cast<int>(engine.patterns.size()))
        return;
    const auto& p = engine.patterns[static_cast<size_t>(index)];
    storeSteps(p.levels, p.shapes, p.gates, index);
    // Stored after the steps and before the counter moves. Only the latest request is kept: a
    // second one before the next block replaces the first.
    patternRequest.store(index, std::memory_order_release);
    edited();
}

VynDSP::PluginState::SequencerSteps SequencerLink::capture() const noexcept
{
    VynDSP::PluginState::SequencerSteps steps;
    steps.pattern = patternIndex.load(relaxed);
    for (int i = 0; i < steps.count; ++i)
    {
        steps.levels[i] = levels[i].load(relaxed);
        steps.shapes[i] = shapes[i].load(relaxed);
        steps.gates[i] = gates[i].load(relaxed);
    }
    return steps;
}

void SequencerLink::restore(const VynDSP::PluginState::SequencerSteps& steps) noexcept
{
    patternRequest.store(-1, relaxed);
    // A saved index outside the present pattern list becomes -1, but the saved steps are still
    // used.
    const bool known = steps.pattern >= 0 && steps.pattern < static_cast<int>(engine.patterns.size());
    storeSteps(steps.levels, steps.shapes, steps.gates, known ? steps.pattern : -1);
    edited();
}

void SequencerLink::pullInto(VynDSP::ShaperStepEngine& target) noexcept
{
    // The exchange takes the request and clears it in one go, so a pattern is installed once. It
    // runs before the step copy so that newer edits land on top of the pattern.
    if (const int request = patternRequest.exchange(-1, std::memory_order_acquire); request >= 0)
        target.installPattern(request);
    const uint32_t now = edits.load(std::memory_order_acquire);
    if (now == pulledEdits)
        return;
    // The count noted is the one read before copying. Noting a count read afterwards could mark an
    // edit made during the copy as already pulled, and it would be lost.
    pulledEdits = now;
    for (int i = 0; i < maxSteps; ++i)
    {
        target.levels[i] = levels[i].load(relaxed);
        target.shapes[i] = shapes[i].load(relaxed);
        target.gates[i] = gates[i].load(relaxed);
    }
    target.currentPatternIndex = patternIndex.load(relaxed);
}

void SequencerLink::publishFrom(const VynDSP::ShaperStepEngine& e) noexcept
{
    shownRunning.store(e.enabled, relaxed);
    shownStep.store(e.currentStep, relaxed);
}

void SequencerLink::storeSteps(const float* newLevels, const int* newShapes, const bool* newGates, int pattern) noexcept
{
    // Reads maxSteps entries from each array, so all three must be at least that long.
    for (int i = 0; i < maxSteps; ++i)
    {
        levels[i].store(newLevels[i], relaxed);
        shapes[i].store(newShapes[i], relaxed);
        gates[i].store(newGates[i], relaxed);
    }
    patternIndex.store(pattern, relaxed);
}
