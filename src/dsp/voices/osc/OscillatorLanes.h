#pragma once

#include "dsp/simd/VoiceSimd.h"
#include "dsp/voices/osc/PolyBLEPOscillator.h"

#include <bit>
#include <cstdint>

namespace VynDSP
{

// Whether sawtooth lanes take `o` this sample: a plain sawtooth with its phase
// in [0, 1), an increment in (0, 0.25), and no sync correction owed or shaper state to clear.
// The ranges are read from the bit patterns, as the oscillator's straight path does: a phase
// whose bits are below those of 1.0 is exactly one in [+0, 1), and an increment whose bits less
// one are below those of 0.25 less one is exactly one in (0, 0.25) (no sign, no NaN). A pending
// residual of any bits but those of +0 goes to render.
inline bool takesSawLanes(const PolyBLEPOscillator& o) noexcept
{
    constexpr uint64_t oneBits = 0x3ff0000000000000u;
    constexpr uint64_t quarterBits = 0x3fd0000000000000u;
    return (o.shape == PolyBLEPOscillator::saw) & (o.waveIndex < PolyBLEPOscillator::firstWavetableWave) &
           !(o.syncedLastSample | o.shaperPrimed) & (std::bit_cast<uint32_t>(o.pendingResidual) == 0u) &
           (std::bit_cast<uint64_t>(o.phase) < oneBits) &
           (std::bit_cast<uint64_t>(o.phaseIncrement) - 1u < quarterBits - 1u);
}

// Sawtooth oscillators held side by side (structure of arrays): the lanes hold their running
// state (phase, output, drift generator and counter) for good, each set up once from an
// oscillator's state (setLane), and take new frequencies through setFrequency.
struct SawLanes
{
    static constexpr int maxLanes = 48; // 16 voices x 3 VCOs

    // One host sample of the lanes from `from` (a multiple of eight) up to `to` rounded up to a
    // multiple of eight, on the kernels of `set`: `subSamples` (1..4) samples of each, sample i
    // of lane l in out[i * maxLanes + l], bit for bit what its oscillator's render gives. The
    // others stand still.
    void render(KernelSet set, float* out, int subSamples, int from, int to) noexcept;

    // Between render calls the owner may give lane l a new frequency, as setting
    // osc.frequency = frequency and osc.phaseIncrement = increment on the object would. The
    // increment must stay in (0, 0.25), so that the oscillator still takesSawLanes.
    double frequency(int lane) const noexcept { return state.frequency[lane]; }
    // Every lane's frequency, maxLanes of them.
    const double* frequencies() const noexcept { return state.frequency; }
    // Lane l's phase and increment as its oscillator's phase and phaseIncrement would read.
    double phase(int lane) const noexcept { return state.phase[lane]; }
    double increment(int lane) const noexcept { return state.increment[lane]; }
    void setFrequency(int lane, double frequency, double increment) noexcept
    {
        state.frequency[lane] = frequency;
        state.increment[lane] = increment;
        state.step[lane] = static_cast<double>(1.0f + state.drift[lane]) * increment;
    }

    // The rows setFrequency writes, and the drift it reads, for an owner that retunes a register
    // of lanes in one step (the string section): it writes a lane's frequency, increment and
    // step = (1 + drift) x increment together, as setFrequency does.
    struct Tuning
    {
        double* frequency;
        double* increment;
        double* step;
        const float* drift;
    };
    Tuning tuning() noexcept { return {state.frequency, state.increment, state.step, state.drift}; }

    // Lane l takes the state of `o` (which takesSawLanes, or whose increment alone is out of the
    // lanes' range); every lane counts as held from then on.
    void setLane(int lane, const PolyBLEPOscillator& o) noexcept;
    // The inverse of setLane: lane l's running state (phase, frequency, increment, output
    // smoother, drift) written into `o`; o's other members stay.
    void getLane(int lane, PolyBLEPOscillator& o) const noexcept;
    // Every lane still (a phase away from the wrap, no drift) and held: an owner's lanes before
    // any is set.
    void holdStill() noexcept;
    // All of lane l's state, for an owner that runs whole registers over lanes of which some must
    // stand still: kept before the run, put back after it.
    struct Lane
    {
        double phase, increment, step, frequency;
        float output, coefficient, drift, driftFilter[6], driftAmount, driftScale;
        int32_t driftState, counter, drifting, counterStep, counterKeep;
    };
    Lane lane(int l) const noexcept;
    void putLane(int l, const Lane& kept) noexcept;
    void setPhase(int lane, double phase) noexcept { state.phase[lane] = phase; }
    void setOutputCoefficient(int lane, float coefficient) noexcept { state.coefficient[lane] = coefficient; }
    // render for the lanes from `from` up to `to` (multiples of eight), where the lanes whose bit
    // in `still` is set (bit l for lane l) stand still: nothing of theirs moves, and their output
    // slots hold nothing meaningful. Each lane whose bit is clear must take the lanes' range of
    // increments.
    void renderHeld(KernelSet set, float* out, int subSamples, int from, int to, uint64_t still) noexcept;
    // One sample of lane l alone, through its oscillator's own render at `rate` (the rare lane
    // whose increment the kernels cannot take): as that oscillator's render leaves it. A lane in
    // renderLane's range runs renderLane; any other through an oscillator object.
    float renderAlone(int lane, double rate) noexcept;
    // `subSamples` samples of lane l alone into out[0 ..], in place in the lanes: the kernels'
    // sample at width one (no register of other lanes, no gather). The lane's phase must lie in
    // [0, 1) and its increment in (0, 1), the oscillator's straight saw path's range (which
    // takes in the kernels' own): then it moves exactly as in renderHeld, and as its oscillator.
    void renderLane(int lane, float* out, int subSamples) noexcept;
    // renderLane's one sample, returned: inline with the kernel (SawLaneKernel.h), for an owner
    // that steps a lane a sample at a time.
    float stepLane(int lane) noexcept;
    // Whether lane l is in renderLane's range now.
    bool takesLane(int lane) const noexcept
    {
        constexpr uint64_t oneBits = 0x3ff0000000000000u;
        return (std::bit_cast<uint64_t>(state.phase[lane]) < oneBits) &
               (std::bit_cast<uint64_t>(state.increment[lane]) - 1u < oneBits - 1u);
    }

    // The lanes' state, one array per member, for the kernels (OscillatorLanes.cpp). Lanes not
    // set hold a still phase away from the wrap, so that they never call for the band-limiting
    // corrections.
    struct State
    {
        alignas(64) double phase[maxLanes];
        alignas(64) double increment[maxLanes];
        alignas(64) double step[maxLanes]; // (1 + drift) x increment, the phase step render takes
        alignas(64) double frequency[maxLanes];
        alignas(64) float output[maxLanes];      // the output smoother's state
        alignas(64) float coefficient[maxLanes]; // and its coefficient
        alignas(64) float drift[maxLanes];       // the oscillator's driftValue
        alignas(64) float driftFilter[6][maxLanes];
        alignas(64) float driftAmount[maxLanes];
        alignas(64) float driftScale[maxLanes]; // driftAmount x 0.00065 x 0.22, stepDrift's factor
        alignas(64) int32_t driftState[maxLanes];
        alignas(64) int32_t counter[maxLanes];     // the drift counter
        alignas(64) int32_t drifting[maxLanes];    // all bits where the drift is on, else none
        alignas(64) int32_t counterStep[maxLanes]; // 1 where drifting, else 0
        alignas(64) int32_t counterKeep[maxLanes]; // 0x7fffffff where drifting (the counter wraps to 0), else all bits
        int padded = 0;                            // the lanes the kernels may run: none until a lane is set
    };

private:
    friend class StepwiseOscillatorLanes; // steps VCO 1 with the synth's sub-oscillators (synth/)
    State state;
};

// A phase that a step took out of [0, 1), brought back into it as the oscillator does (the
// lane kernels' rare path).
double wrapSawPhase(double phase) noexcept;

} // namespace VynDSP
