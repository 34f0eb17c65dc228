#pragma once

#include "dsp/voices/synth/SynthVoice.h"

#include <cstdint>

namespace VynDSP
{

// The six envelopes of many synth voices side by side (structure of arrays) over a chunk of the
// group path: row k holds envelope k (path 1..3, then gate 1..3) of every lane, and one step
// runs a row's lanes together through adsrShape::step, the source AnalogADSR::getNextSample
// runs for one envelope, so each lane steps exactly as its voice's envelope alone.
//
// A row whose every envelope stands still (AnalogADSR::atRest) is not stepped: its outputs hold.
// A row whose every envelope is its voice's twin of path 1's (or gate 1's) takes that row's step.
// Working storage of the scheduler: gather before the chunk, scatter the levels and stages back
// after it (or before a voice leaves).
class EnvelopeLanes
{
public:
    static constexpr int maxLanes = 16;
    static constexpr int rows = 6;

    // `fresh`: nothing moved the voices' envelopes since SynthVoiceSteps::beginGroupChunk, so its
    // findings (SynthVoice::GroupChunk's restingSlots and envelopes) hold.
    void gather(SynthVoice* const* voices, int count, bool fresh = false) noexcept;
    void scatter(SynthVoice* const* voices) const noexcept;

    // One sample of every lane's envelopes into `out`; bit l of the result is set where lane l's
    // note is over (SynthVoiceSteps::noteEnds).
    unsigned step() noexcept;

    // Each row's outputs of the last step (or the resting ones), lane by lane.
    alignas(64) float out[rows][maxLanes] {};

    struct State
    {
        // The state and settings of the rows that step on their own (moves and no twin).
        alignas(64) float level[rows][maxLanes] {};
        alignas(64) int32_t stage[rows][maxLanes] {};
        alignas(64) int32_t gateMode[rows][maxLanes] {}; // all bits set in gate mode
        alignas(64) float attack[rows][maxLanes] {};
        alignas(64) float decay[rows][maxLanes] {};
        alignas(64) float sustain[rows][maxLanes] {};
        alignas(64) float attackCoefficient[rows][maxLanes] {};
        alignas(64) float decayCoefficient[rows][maxLanes] {};
        alignas(64) float releaseCoefficient[rows][maxLanes] {};
        alignas(64) float gateCoefficient[rows][maxLanes] {};
        alignas(64) int32_t keyHeld[maxLanes] {}; // all bits set while the key is held
        // The rows that stand still: whether one of a lane's envelopes in them runs (all bits
        // set), and the loudest of their outputs.
        alignas(64) int32_t stillRunning[maxLanes] {};
        alignas(64) float stillLoudest[maxLanes] {};
        int lanes = 0;
        bool moves[rows] {}; // some envelope of the row moves
        int twinOf[rows] {}; // the row every envelope of this one is a twin of, or -1
        // The stage every envelope of a row that steps on its own is in, none in gate mode; -1
        // where they differ (or a lane left it since the gather).
        int32_t only[rows] {};
    };

private:
    State state;
};

} // namespace VynDSP
