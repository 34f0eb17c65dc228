#pragma once

#include "dsp/simd/VoiceSimd.h"
#include "dsp/voices/mod/AdsrShape.h"

#include <cstdint>

namespace VynDSP
{

class SynthVoice;

// The six envelopes of up to 16 synthesizer voices, slot s in lane s (structure of arrays), and
// nowhere else; row k holds envelope k (path 1..3, then gate 1..3). A run (begin, step, end)
// steps any set of slots side by side with adsrShape::step, so each slot steps exactly as that
// envelope alone would; slots outside a run stand still. Plain storage, render thread only.
struct EnvelopeLanes
{
    static constexpr int maxLanes = 16;
    static constexpr int rows = 6;
    static constexpr int gateRow = 3; // gate envelope 1; the rows before it are the path envelopes

    EnvelopeLanes() noexcept;

    // --- One slot, for its voice. ---
    // The slot's six envelopes at the host rate `rate` (adsrShape::usableRate), the gates in gate
    // mode, their coefficients worked out again.
    void prepare(int slot, double rate) noexcept;
    // Every envelope of the slot idle at level 0; the settings stay.
    void reset(int slot) noexcept;
    // Envelope `row` of the slot in gate mode or not, with these times: its coefficients are worked
    // out again only where a time moved, and it goes on from where it stands.
    void setTimes(int slot, int row, bool gate, float attack, float decay, float sustain, float release) noexcept;
    // The same for a note that starts: no fast release, coefficients worked out again, and the
    // envelope rising from its level (a gate: open).
    void restart(int slot, int row, bool gate, float attack, float decay, float sustain, float release) noexcept;
    // Envelope `row` of the slot into its release, where it runs; `fast` bounds the release to a
    // 3 ms time constant (a stolen voice, a panic).
    void startRelease(int slot, int row, bool fast) noexcept;
    // What a look from outside sees of envelope `row` of slot `slot`.
    struct Look
    {
        float level;
        uint32_t stage;
        bool gateMode, fastRelease;
    };
    Look look(int slot, int row) const noexcept
    {
        return {level[row][slot], static_cast<uint32_t>(stage[row][slot]), gateMode[row][slot] != 0,
                fastRelease[row][slot]};
    }
    // Copies slot `from` of `source` into slot `to` (settings, state and twins).
    void copySlot(const EnvelopeLanes& source, int from, int to) noexcept;
    // One of the slot's six envelopes still runs.
    bool anyRunning(int slot) const noexcept
    {
        for (int k = 0; k < rows; ++k)
            if (stage[k][slot] != static_cast<int32_t>(adsrShape::idleStage))
                return true;
        return false;
    }
    // Envelopes of paths 2 and 3 that are twins of path 1's (same settings, same state), path
    // envelopes then gate envelopes, checked afresh: they then copy path 1's step instead of
    // working it out again. Every later change (note-off, release, reset) treats the six
    // envelopes alike, so twins stay twins until the next check.
    void checkTwins(int slot) noexcept;

    // --- A run. ---
    // Sets up a run over the slots of the `count` voices (each its own slot of this store), on the
    // kernels of `set`. Envelopes that stand still (a held note in its sustain, a settled gate)
    // give the same sample all through the run: found here for all members at once, their outputs
    // go to `out` and only the rows where some member's envelope moves step.
    void begin(KernelSet set, SynthVoice* const* voices, int count) noexcept;
    // One sample of every member's envelopes into `out`, on the kernels of `set` (the set the
    // run's begin took); bit s of the result is set where slot s's note is over (every envelope
    // finished, or the released note decayed below hearing).
    unsigned step(KernelSet set) noexcept;
    // Ends the run: a twin row's members take the level and stage of the row they copy (the steps
    // leave them there, and only there, until now). Before anything else reads or writes a member.
    void end() noexcept;

    // --- The state, for the kernels (EnvelopeLanes.cpp); not for other use. ---
    // Per row and slot: the settings, then the state.
    alignas(64) float attack[rows][maxLanes];
    alignas(64) float decay[rows][maxLanes];
    alignas(64) float sustain[rows][maxLanes];
    alignas(64) float release[rows][maxLanes];
    alignas(64) float attackCoefficient[rows][maxLanes];
    alignas(64) float decayCoefficient[rows][maxLanes];
    alignas(64) float releaseCoefficient[rows][maxLanes];
    alignas(64) float gateCoefficient[rows][maxLanes];
    alignas(64) int32_t gateMode[rows][maxLanes]; // all bits set in gate mode
    alignas(64) float level[rows][maxLanes];
    alignas(64) int32_t stage[rows][maxLanes];
    double sampleRate[rows][maxLanes];
    bool fastRelease[rows][maxLanes];
    bool twin[maxLanes][4]; // path 2, path 3, gate 2, gate 3 a twin of its path 1's

    // Each row's outputs of the run's last step (or the resting ones), slot by slot.
    alignas(64) float out[rows][maxLanes] {};

    // The run: its members, as lane masks (all bits set in a member's lane), and the keys held.
    alignas(64) int32_t member[maxLanes] {};
    alignas(64) int32_t keyHeld[maxLanes] {};
    // The rows that stand still: whether one of a slot's envelopes in them runs (all bits set),
    // and the loudest of their outputs.
    alignas(64) int32_t stillRunning[maxLanes] {};
    alignas(64) float stillLoudest[maxLanes] {};
    uint32_t members = 0;
    int lanes = 0;       // the slots up to the last member
    bool moves[rows] {}; // some member's envelope of the row moves
    int twinOf[rows] {}; // the row every member's envelope of this one is a twin of, or -1
    // The stage every member's envelope of a row that steps on its own is in, none in gate mode;
    // -1 where they differ (or a lane left it since begin).
    int32_t only[rows] {};
    // Worked out once a run: the slots beside the members in the registers the kernel of the
    // run's set steps (their level and stage put back after each step), and the rows (bit k)
    // whose level and stage the kernel writes.
    uint32_t beside = 0;
    unsigned steppedRows = 0;

private:
    template <typename F> static void eachRow(F&& f);
    void writeTimes(int slot, int row, float attack, float decay, float sustain, float release) noexcept;
    void updateCoefficients(int slot, int row) noexcept;
};

} // namespace VynDSP
