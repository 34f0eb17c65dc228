/*
 * Key events edit the held and latched lists and rebuild the pattern of notes to step through; the
 * per-sample clock then turns that pattern into note-on and note-off events. A step fixes its
 * timing, plays, and moves the index on to the next note, while ratcheted steps repeat the same
 * notes at shorter intervals. Notes that were sent stay in a sounding list until the gate closes,
 * which is how each gets its note-off. setSampleRate and allNotesOff drop that list without
 * events, so the caller must silence the engines itself.
 */
#include "dsp/sequencing/Arpeggiator.h"

#include <algorithm>
#include <cmath>

namespace VynDSP
{

namespace
{
// Beats per step of the synced rates "1/4", "1/8", "1/8T", "1/16", "1/16T", "1/32".
constexpr double divMultipliers[6] = {1.0, 0.5, 1.0 / 3.0, 0.25, 1.0 / 6.0, 0.125};

// The shortest step and gate the clock makes, in samples: shorter ones would click rather
// than play.
constexpr int minStepSamples = 16;
// Half the shortest step, so even the briefest note ends before the next one starts.
constexpr int minGateSamples = 8;

// Used ahead of std::clamp, which would let a NaN through because all its comparisons with one are
// false.
float finiteOr(float v, float fallback) noexcept
{
    return std::isfinite(v) ? v : fallback;
}

// Returns -1 when the note is absent; handleNoteOff passes that straight on to eraseAt.
int findNote(const Arpeggiator::NoteList& list, int note) noexcept
{
    for (int i = 0; i < list.size(); ++i)
        if (list[i].note == note)
            return i;
    return -1;
}

// Insertion sort: stable, allocation-free, and the lists hold at most 128 keys.
template <typename Less> void sortNotes(Arpeggiator::NoteList& list, Less less) noexcept
{
    for (int i = 1; i < list.size(); ++i)
    {
        const auto item = list[i];
        int j = i - 1;
        while (j >= 0 && less(item, list[j]))
        {
            list[j + 1] = list[j];
            --j;
        }
        list[j + 1] = item;
    }
}

// Sub-steps of a step: the ratchet knob decides which of every four steps repeat, and how often.
int ratchetFor(float knob, uint64_t stepCount) noexcept
{
    const auto phase = static_cast<int>(stepCount % 4);
    if (!(knob >= 0.2f) || phase == 0 || phase == 2)
        return 1;
    if (knob <= 2.5f)
        return phase == 3 ? 2 : 1;
    if (knob <= 5.0f)
        return 2;
    if (knob <= 7.5f)
        return phase == 3 ? 3 : 2;
    return phase == 3 ? 4 : 2;
}
} // namespace

const Arpeggiator::NoteList& Arpeggiator::sourceNotes() const noexcept
{
    // With latch on but nothing latched yet, the held keys play.
    return currentParams.latch && !latchedNotes.empty() ? latchedNotes : heldNotes;
}

void Arpeggiator::handleNoteOn(int note, float velocity) noexcept
{
    if (note < 0 || note >= maxKeys)
        return;
    velocity = std::clamp(finiteOr(velocity, 0.0f), 0.0f, 1.0f);
    const bool latch = currentParams.latch;

    // The first key after every key was released starts a new latched set.
    if (latch && latchRestartPending && heldNotes.empty())
    {
        latchedNotes.clear();
        latchRestartPending = false;
    }

    // A repeated note-on updates the velocity but keeps the arrival number, so the key holds its
    // place in ORDER mode and no list gets duplicates.
    if (const int i = findNote(heldNotes, note); i >= 0)
        heldNotes[i].velocity = velocity;
    else
        heldNotes.push_back({note, velocity, ++nextArrival});

    if (latch)
    {
        if (const int i = findNote(latchedNotes, note); i >= 0)
            latchedNotes[i].velocity = velocity;
        else
            latchedNotes.push_back({note, velocity, nextArrival});
    }
    rebuildPattern();
}

void Arpeggiator::handleNoteOff(int note) noexcept
{
    heldNotes.eraseAt(findNote(heldNotes, note));
    // The latched set keeps playing after the last key is up; the flag merely lets the next key
    // press replace it.
    if (currentParams.latch && heldNotes.empty() && !latchedNotes.empty())
        latchRestartPending = true;
    rebuildPattern();
}

void Arpeggiator::rebuildPattern() noexcept
{
    pattern.clear();
    const auto& source = sourceNotes();
    if (source.empty())
        return;

    // Sorting a copy leaves the source lists in their own order, on which triggerCurrentStep
    // relies when it takes the first entry's velocity. RANDOM and CHORD need no sorting.
    ordered = source;
    const int mode = currentParams.mode;
    if (mode == UP || mode == UP_DOWN)
        sortNotes(ordered, [](const NoteEntry& a, const NoteEntry& b) { return a.note < b.note; });
    else if (mode == DOWN)
        sortNotes(ordered, [](const NoteEntry& a, const NoteEntry& b) { return a.note > b.note; });
    else if (mode == ORDER)
        sortNotes(ordered, [](const NoteEntry& a, const NoteEntry& b) { return a.arrival < b.arrival; });

    // Sorting applies within an octave and whole octaves are then appended, so keys 60 and 74 over
    // two octaves in UP give 60, 74, 72, 86. Transposed notes above 127 are left out, which can
    // make the higher octaves shorter.
    const int octaves = std::clamp(static_cast<int>(currentParams.octave), 1, maxOctaves);
    auto appendOctave = [this](int k)
    {
        for (const auto& entry : ordered)
            if (entry.note + 12 * k <= 127)
                pattern.push_back(entry.note + 12 * k);
    };
    if (mode == DOWN)
        for (int k = octaves - 1; k >= 0; --k)
            appendOctave(k);
    else
        for (int k = 0; k < octaves; ++k)
            appendOctave(k);

    // A position that still fits is kept, so adding a key doesn't restart the run.
    if (stepIndex >= pattern.size())
        stepIndex = 0;
}

void Arpeggiator::useSettings(const ArpParams& params) noexcept
{
    const bool latch = currentParams.latch;
    currentParams = params;
    // processSample detects a latch switch by comparing with this old value; overwriting it here
    // would hide the switch.
    currentParams.latch = latch;
}

void Arpeggiator::processSample(const ArpParams& params, double bpm, EventList& events) noexcept
{
    const bool latchWas = currentParams.latch;
    currentParams = params;
    if (params.latch && !latchWas)
    {
        // With no key down, a set already captured by latchHeldNotes is kept.
        if (!heldNotes.empty())
        {
            latchedNotes = heldNotes;
            latchRestartPending = false;
        }
        rebuildPattern();
    }
    else if (!params.latch && latchWas)
    {
        latchedNotes.clear();
        latchRestartPending = false;
        // Notes that sounded from the latched set alone have no key behind them now, so they end
        // on this sample.
        if (heldNotes.empty())
        {
            pattern.clear();
            release(events);
            return;
        }
        rebuildPattern();
    }

    if (!params.on)
    {
        release(events);
        return;
    }

    // No notes: the sounding ones stop and the pattern rewinds, but the sub-step timing is
    // kept, so returning notes resume the clock where it stopped.
    if (sourceNotes().empty() || pattern.empty())
    {
        release(events);
        stepIndex = 0;
        return;
    }

    // The note has sounded for gateSamples samples once this sample is reached.
    if (gateOpen && sampleCounter + 1 >= gateSamples)
        release(events);

    ++sampleCounter;
    // After allNotesOff subStepSamples is 0, so the first sample with notes starts a step without
    // waiting.
    if (subStepSamples > 0 && sampleCounter < subStepSamples)
        return;

    sampleCounter = 0;
    ++subStepIndex;
    // With a ratchet of 3, the step itself plays sub-step 0, this branch plays 1 and 2, and the
    // third expiry starts a new step.
    if (subStepIndex < ratchetCount)
    {
        triggerSubStep(events, subStepIndex);
        return;
    }

    // Timing must come first: it reads stepCount for swing and ratchet, and triggerCurrentStep
    // increments it.
    calculateStepTiming(params, bpm);
    triggerCurrentStep(params, events);

    const int length = pattern.size();
    switch (params.mode)
    {
    case CHORD:
    case RANDOM:
        stepIndex = 0;
        break;
    case UP_DOWN:
        if (length <= 1)
        {
            stepIndex = 0;
        }
        else if (goingUp)
        {
            // Neither end is played twice: four notes run 0, 1, 2, 3, 2, 1, 0. stepIndex already
            // names the note of the next step here.
            if (++stepIndex >= length - 1)
            {
                stepIndex = length - 1;
                goingUp = false;
            }
        }
        else if (stepIndex <= 1)
        {
            stepIndex = 0;
            goingUp = true;
        }
        else
        {
            --stepIndex;
        }
        break;
    default:
        stepIndex = length > 0 ? (stepIndex + 1) % length : 0;
        break;
    }
}

void Arpeggiator::calculateStepTiming(const ArpParams& params, double bpm) noexcept
{
    const uint64_t c = stepCount;

    double seconds;
    if (params.sync)
    {
        // Below 20 BPM (or no tempo at all) the clock runs at 20 BPM; above 300 at 300.
        const double secondsPerBeat = bpm >= 20.0 ? 60.0 / std::min(bpm, 300.0) : 3.0;
        seconds = secondsPerBeat * divMultipliers[std::clamp(static_cast<int>(params.rateSync), 0, 5)];
    }
    else
    {
        seconds = 1.0 / std::clamp(finiteOr(params.rateFree, 8.0f), 1.0f, 25.0f);
    }

    // 0.5 is straight; above it the even steps grow and the odd ones shrink by as much.
    const double swing = std::clamp(finiteOr(params.swing, 0.5f), 0.0f, 1.0f);
    // At 120 BPM, 1/16 and 44100 Hz a straight step is 5512 samples. Swing 0.75 makes even steps
    // 8268 and odd ones 2756, so a pair keeps its length.
    const double swingFactor = 2.0 * (c % 2 == 0 ? swing : 1.0 - swing);

    // Bounded so that no sample rate can overflow the counters.
    const double stepSamples = std::min(seconds * swingFactor * sampleRate, 1.0e9);
    const int steps = stepSamples > minStepSamples ? static_cast<int>(stepSamples) : minStepSamples;

    ratchetCount = ratchetFor(finiteOr(params.ratchet, 0.0f), c);
    subStepIndex = 0;
    // A 5512-sample step with ratchet 3 gives sub-steps of 1837. The minimum below applies to each
    // sub-step, so a very short ratcheted step can outlast its nominal length.
    subStepSamples = steps / ratchetCount;
    if (subStepSamples <= minStepSamples)
        subStepSamples = minStepSamples;

    const float gate = std::clamp(finiteOr(params.gate, 0.75f), 0.05f, 0.95f);
    // The gate is a share of the sub-step, not of the whole step, so each repeat gets its own gap:
    // 0.75 of 1837 is 1377 samples.
    gateSamples = static_cast<int32_t>(static_cast<float>(subStepSamples) * gate);
    if (gateSamples <= minGateSamples)
        gateSamples = minGateSamples;
    sampleCounter = 0;
}

void Arpeggiator::playNote(int32_t note, float velocity, EventList& events) noexcept
{
    // Every note-on sent is remembered for its note-off; with no room for either it is dropped.
    if (soundingNotes.full() || events.full())
        return;
    soundingNotes.push_back(note);
    events.push_back({0, note, velocity});
}

void Arpeggiator::triggerCurrentStep(const ArpParams& params, EventList& events) noexcept
{
    const int length = pattern.size();
    if (length == 0)
        return;

    float velocity = 0.85f;
    // One velocity serves the whole step, taken from the first held entry rather than from the key
    // that sounds; the latched list supplies it once all keys are up.
    if (!heldNotes.empty())
        velocity = heldNotes[0].velocity;
    else if (params.latch && !latchedNotes.empty())
        velocity = latchedNotes[0].velocity;

    if (params.mode == CHORD)
    {
        for (const auto note : pattern)
            playNote(note, velocity, events);
    }
    else if (params.mode == RANDOM)
    {
        std::uniform_int_distribution<uint64_t> pick(0, static_cast<uint64_t>(length - 1));
        playNote(pattern[static_cast<int>(pick(rng))], velocity, events);
    }
    else
    {
        playNote(pattern[std::clamp(static_cast<int>(stepIndex), 0, length - 1)], velocity, events);
    }

    gateOpen = true;
    // Copied now because release empties soundingNotes before the first repeat. In RANDOM mode
    // this also makes the repeats play the note already drawn.
    stepNotes = soundingNotes;
    stepVelocity = velocity;
    ++stepCount;
}

void Arpeggiator::triggerSubStep(EventList& events, int subStep) noexcept
{
    if (stepNotes.empty())
        return;
    // Each repeat of a ratcheted step is a little softer than the one before.
    const float velocity =
        std::clamp(std::max(1.0f - 0.12f * static_cast<float>(subStep), 0.45f) * stepVelocity, 0.1f, 1.0f);
    for (const auto note : stepNotes)
        playNote(note, velocity, events);
    gateOpen = true;
}

void Arpeggiator::release(EventList& events) noexcept
{
    // The clock calls this on every sample while switched off or without notes; the flag makes the
    // repeats do nothing.
    if (!gateOpen)
        return;
    for (const auto note : soundingNotes)
        events.push_back({1, note, 0.0f});
    soundingNotes.clear();
    gateOpen = false;
}

void Arpeggiator::allNotesOff() noexcept
{
    heldNotes.clear();
    latchedNotes.clear();
    pattern.clear();
    soundingNotes.clear();
    stepNotes.clear();
    stepIndex = 0;
    gateSamples = 0;
    ratchetCount = 1;
    subStepIndex = 0;
    // Zero makes the next step start on the first clocked sample that has notes.
    subStepSamples = 0;
    sampleCounter = 0;
    goingUp = true;
    gateOpen = false;
    latchRestartPending = false;
}

void Arpeggiator::setSampleRate(double rate) noexcept
{
    sampleRate = rate > 0.0 && std::isfinite(rate) ? rate : 44100.0;
    // The counters were measured at the old rate, so the current step can't simply carry on.
    allNotesOff();
}

void Arpeggiator::latchHeldNotes() noexcept
{
    if (heldNotes.empty())
        return;
    // Leaves currentParams.latch alone, so until the clock sees latch switched on the pattern
    // still follows the held keys. The copy outlasts their release in between.
    latchedNotes = heldNotes;
    latchRestartPending = false;
    rebuildPattern();
}

} // namespace VynDSP
