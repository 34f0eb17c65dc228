#pragma once

#include "dsp/simd/VoiceSimd.h"

#include <bit>
#include <cstdint>

namespace VynDSP
{

// The output stages (drive shaper, decimators, output declick) of up to 16 synthesizer voices,
// slot s in lane s (structure of arrays), and nowhere else. A run (begin, queue, flush) renders
// any set of slots sharing a sub-sample count side by side; a voice alone is a run over its one
// slot. Slots outside a run stand still. Plain storage, driven only from the render thread.
struct VoiceOutputLanes
{
    static constexpr int maxLanes = 16;

    VoiceOutputLanes() noexcept;

    // --- One slot, for its voice. ---
    // A new rate: the shaper and the decimators back to rest, the declick left to glide on.
    void prepare(int slot) noexcept;
    // Back to rest: shaper unprimed, decimators clear, no declick under way (the settings stay).
    void reset(int slot) noexcept;
    // The drive gain and make-up, and the VCA's asymmetry and crossover ahead of the shaper.
    void set(int slot, float driveGain, float driveMakeup, float vcaAsymmetry, float vcaCrossover) noexcept;
    void setDeclickCoefficient(int slot, float coefficient) noexcept { declickCoefficient[slot] = coefficient; }
    float declickCoefficientOf(int slot) const noexcept { return declickCoefficient[slot]; }
    // A restarted note: the next output sample starts where the last one stood.
    void startDeclick(int slot) noexcept
    {
        pending[slot] = std::bit_cast<float>(-1);
        slotsWritten = true;
    }
    // The declick of a voice whose output bypasses the drive (the key models): its pending flag
    // (taken), its offset and its last output.
    bool takeDeclickPending(int slot) noexcept
    {
        const bool was = std::bit_cast<uint32_t>(pending[slot]) != 0u;
        if (was)
        {
            pending[slot] = 0.0f;
            slotsWritten = true;
        }
        return was;
    }
    float& declickOffsetOf(int slot) noexcept { return declickOffset[slot]; }
    float& lastOutputOf(int slot) noexcept { return lastOutput[slot]; }
    float lastOutputOf(int slot) const noexcept { return lastOutput[slot]; }
    // Copies slot `from` of `source` into slot `to` (settings and state).
    void copySlot(const VoiceOutputLanes& source, int from, int to) noexcept;
    // What the voice in a slot keeps of its last sub-sample for the next one: its VCOs' outputs
    // (the sources of cross modulation and of audio-rate filter FM; a VCO that does not render
    // reads 0), and the inputs of path 1's filter and of the drive, across which a restart's step
    // is carried. Its own steps and the group path both read and write them here, in place.
    alignas(64) float lastVco[3][maxLanes] {};
    alignas(64) float lastFilterInput[maxLanes] {};
    alignas(64) float lastDriveInput[maxLanes] {};

    // --- A run. ---
    // Sets up a run over the slots of `members` (bit s: slot s), which share `subSamples` (1, 2
    // or 4), on the kernels of `set`, after flushing what waits from the run before.
    void begin(KernelSet set, uint32_t members, int subSamples) noexcept;

    // The VCA ahead of the drive, for one host sample of every member: sub-sample i of slot s takes
    // y[0][i * 16 + s] * amp[0][s] * gain[0][s] * norm[s] * velocity[s]; with a second filter path
    // (y[1] not null) (0 + y[0] * gain[0] * amp[0] + y[1] * gain[1] * amp[1]) * norm * velocity,
    // and with a third (y[2] not null) y[2] * gain[2] * amp[2] added last, the voice's own orders
    // of operations, written to `to` (sub-sample i of slot s at i * 16 + s) as queue's inputs.
    // Every array holds 16 slots; all but norm and velocity are 64-byte aligned.
    struct Vca
    {
        float* to;
        const float* y[3];
        const float* gain[3];
        const float* amp[3];
        const float* norm;
        const float* velocity;
    };

    // queue takes a host sample in (the VCA writes vca.to at once; else in[i * 16 + s] is
    // sub-sample i of slot s's drive input); out[s] gets slot s's output sample (room for
    // maxLanes, the members' meaningful) at the next flush, which runs every sample queued since
    // the last in order. The caller leaves inputs and out alone until then. Up to maxQueued wait.
    static constexpr int maxQueued = 16;
    void queue(const Vca& vca, float* out) noexcept;
    void queue(const float* in, float* out) noexcept;
    void flush() noexcept;

    // --- The state, for the lane kernels (SynthVoiceDrive.cpp); not for other use. ---
    // Per slot: the settings, then the state.
    alignas(64) float gain[maxLanes];
    alignas(64) float crossover[maxLanes];
    alignas(64) float asymmetry[maxLanes];
    alignas(64) float makeup[maxLanes];
    alignas(64) float declickCoefficient[maxLanes];
    alignas(64) float lastInput[maxLanes];
    alignas(64) float lastIntegral[maxLanes];
    alignas(64) float primed[maxLanes]; // all bits set where the shaper is primed
    alignas(64) float declickOffset[maxLanes];
    alignas(64) float lastOutput[maxLanes];
    alignas(64) float pending[maxLanes]; // all bits set where a declick is pending
    // The decimator stages: 2x, then 4x's first and second. Each: the twelve all-pass states (branch
    // 0's sections, then branch 1's), then the held odd sample.
    alignas(64) float decimator[3][13][maxLanes];

    // The run: its members, as lane masks (all bits set in a member's lane).
    alignas(64) float member[maxLanes];
    // A run's decimator states between its samples, where they cannot stay in registers and some
    // slot below `lanes` is not a member: the run's stages (2x: one, 4x: two) laid out as
    // `decimator`'s, every lane the run's own until it ends.
    alignas(64) float decimatorRun[2][13][maxLanes];
    // The samples queued: each one's inputs (laid out as queue's) and where its samples go.
    const float* queuedIn[maxQueued];
    float* queuedOut[maxQueued];
    int queued = 0;
    uint32_t members = 0;
    int lanes = 0;     // the slots up to the last member, rounded up to whole registers
    int registers = 0; // registers per sub-sample
    int subSamples = 1;
    int firstStage = 0;       // the decimator stage of the run's sub-sample count (2x: 0, 4x: 1)
    uint32_t decimatorResets; // 1x only: members whose output was not finite (their decimators reset)
    bool allMembers = false;  // every slot below `lanes` is a member
    bool anyNotched = false;
    bool allPrimed = true;
    bool anyPending = false;
    // A slot's settings or state changed from outside a run (a voice's own writes above) since the
    // last begin: what begin read may no longer hold.
    bool slotsWritten = true;
    // The kernel set the last run begin set up was laid out for (lanes, registers). Until the
    // first begin, slotsWritten makes it set one up.
    KernelSet runSet = KernelSet::baseline;
};

} // namespace VynDSP
