#pragma once

#include <cstdint>

namespace VynDSP
{

class SynthVoice;

// The drive shapers, decimators and output declick of up to 16 voices that share a sub-sample
// count, held side by side (structure of arrays) over a run of host samples. The state is taken
// from the voices once (gather), runs for any number of host samples (process) and goes back once
// (scatter), where shapeDriveLanes and completeSampleLanes (below) take it and put it back every
// sample (they are this, for one sample).
//
// Plain storage: no allocation, nothing to construct; gather sets up everything process reads.
// Driven only from the thread that renders the engine.
struct VoiceOutputLanes
{
    static constexpr int maxLanes = 16;

    // Takes the state of voices[0 .. count - 1] (count 1..16, clamped) and the settings that stay
    // fixed over a block: drive gain, crossover, asymmetry, make-up gain, declick coefficient.
    // The voices must share inFlight.subSamples (1, 2 or 4; other counts run each voice alone).
    // The instruction set (kernelSet()) is chosen here for the whole run.
    void gather(SynthVoice* const* voices, int count) noexcept;

    // Puts the state back into the voices gathered (the pointers are kept), leaving each exactly
    // as the same run of per-sample calls would have: shaper state, decimators, declick offset,
    // pending flag and last output; inFlight.driveOut holds the last sample's shaper output.
    // inFlight.driveIn is not written: the caller hands the inputs to process instead.
    void scatter() noexcept;

    // Takes up voices[0 .. count - 1] again without reading them, where this holds exactly those
    // voices (gathered whole, at their sub-sample count, for the instruction set gather would
    // choose now) as its last scatter left them: the caller vouches that nothing wrote them
    // since. Leaves the lanes as a gather would and returns true; else false, changing nothing.
    bool resume(SynthVoice* const* voices, int count) noexcept;
    // Whether resume could take up the lanes as they stand (for the same voices, instruction set
    // and sub-sample count): gathered whole, and no run reset a voice's decimators.
    bool resumable() const noexcept
    {
        return count > 0 && !direct && parts == 3 && decimatorResets == 0u;
    }

    // One host sample. in[sub * 16 + lane] is what voice `lane`'s inFlight.driveIn[sub] would
    // hold after prepareDrive (entries past the gathered count are not used); out[lane] for lane
    // < count is the sample completeSample would return. Bit for bit the result of writing
    // driveIn, then shapeDriveLanes, then completeSampleLanes.
    void process(const float* in, float* out) noexcept;

    // The VCA ahead of the drive, for one host sample of every lane: sub-sample i of lane l takes
    // y[i * 16 + l] * amp[l] * gain[l] * norm[l] * velocity[l]; with a second filter path (y2 not
    // null) (0 + y * gain * amp + y2 * gain2 * amp2) * norm * velocity, the voice's own orders of
    // operations, written to `to` (sub-sample i of lane l at i * 16 + l) as process's inputs. Every
    // array holds 16 lanes (those past count are read but not used); y, y2, gain, amp, gain2, amp2
    // and to are 64-byte aligned.
    struct Vca
    {
        float* to;
        const float* y;
        const float* y2;
        const float* gain;
        const float* amp;
        const float* gain2;
        const float* amp2;
        const float* norm;
        const float* velocity;
    };

    // process with the VCA's outputs as its inputs, worked out in the lanes' registers: bit for
    // bit process(vca.to) with vca.to written as the Vca says.
    void process(const Vca& vca, float* out) noexcept;

    // The same over a run of host samples, with the shaping left for later: queue writes vca.to
    // at once and takes the sample in; its samples reach out[0 .. count - 1] (out has room for
    // maxLanes) at the next flush, which runs every sample queued since the last in order, the
    // lanes' recurrences kept sample by sample: bit for bit the process(vca, out) of each. The
    // caller leaves vca.to and out alone until then. Up to maxQueued samples wait (a further one
    // flushes first); scatter flushes, and gather and resume drop what waits.
    static constexpr int maxQueued = 16;
    void queue(const Vca& vca, float* out) noexcept;
    void flush() noexcept;

    // --- The state, for the lane kernels (SynthVoiceDrive.cpp); not for other use. ---
    // Per lane, lane l for voice l. Lanes from count up to a whole register hold lane 0's values,
    // so that they compute ordinary numbers; they are never written back.
    alignas(64) float gain[maxLanes];
    alignas(64) float crossover[maxLanes];
    alignas(64) float asymmetry[maxLanes];
    alignas(64) float lastInput[maxLanes];
    alignas(64) float lastIntegral[maxLanes];
    alignas(64) float primed[maxLanes]; // all bits set where the shaper is primed
    alignas(64) float makeup[maxLanes];
    alignas(64) float declickCoefficient[maxLanes];
    alignas(64) float declickOffset[maxLanes];
    alignas(64) float lastOutput[maxLanes];
    alignas(64) float pending[maxLanes]; // all bits set where a declick is pending
    alignas(64) float padding[maxLanes]; // all bits set in the lanes past count
    // The decimator stages in use (2x: decimator2x; 4x: the first stage, then the second): the
    // twelve all-pass states, then the held odd sample.
    alignas(64) float decimator[2][13][maxLanes];
    // One sample's work, sub-sample i of lane l at i * 16 + l.
    alignas(64) float input[4 * maxLanes];
    alignas(64) float u[4 * maxLanes];        // the shaper input after the gain stages
    alignas(64) float integral[4 * maxLanes]; // its antiderivative
    alignas(64) float shaped[4 * maxLanes];   // the shaper output
    alignas(64) float result[maxLanes];       // the output samples
    // The samples queued: each one's inputs (laid out as process's) and where its samples go.
    const float* queuedIn[maxQueued];
    float* queuedOut[maxQueued];
    int queued = 0;
    SynthVoice* lane[maxLanes];               // the voice of each lane (lane 0's past count)
    int count;
    int lanes;     // count rounded up to whole registers
    int registers; // registers per sub-sample
    int subSamples;
    int parts;                // what was gathered: 1 the shapers, 2 decimators and declick
    uint32_t decimatorResets; // 1x only: voices whose output was not finite (their decimators reset)
    bool avx2;
    bool wide;   // sixteen lanes a register (AVX-512)
    bool direct; // run each voice alone (no lane kernel for this sub-sample count)
    bool ran;    // process ran since gather
    bool anyNotched;
    bool allPrimed;
    bool anyPending;
};

// The drive shapers of `count` voices that share one sub-sample count, in SIMD lanes: the same
// result as SynthVoiceSteps::shapeDrive on each, bit for bit.
void shapeDriveLanes(SynthVoice* const* voices, int count) noexcept;

// SynthVoiceSteps::completeSample of `count` voices that share one sub-sample count, out[v] for
// voices[v], bit for bit.
void completeSampleLanes(SynthVoice* const* voices, int count, float* out) noexcept;

} // namespace VynDSP
