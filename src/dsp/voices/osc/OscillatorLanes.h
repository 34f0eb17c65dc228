#pragma once

#include "dsp/simd/VoiceSimd.h"
#include "dsp/voices/osc/OscillatorStep.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace VynDSP
{

// Voice oscillators held side by side (structure of arrays), the home of their whole state: the
// phase, output smoother and drift generator in rows the sawtooth kernels run over, and each
// lane's wave and the state of its other waves in an OscillatorWave. A lane set up by prepare
// takes new frequencies through setFrequency. Plain sawtooths run side by side on the kernels
// (render, renderHeld); any lane alone through renderOscillator, every wave, sync included.
struct SawLanes
{
    static constexpr int maxLanes = 48; // 16 voices x 3 VCOs

    // Between renderHeld calls the owner may give lane l a new frequency and its increment
    // (frequency / rate); the kernels take increments in (0, 0.25).
    double frequency(int lane) const noexcept { return state.frequency[lane]; }
    // Every lane's frequency, maxLanes of them.
    const double* frequencies() const noexcept { return state.frequency; }
    // Lane l's phase and increment.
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

    // Lane l starts as a fresh oscillator: a sawtooth at 440 Hz at the phase's start, its drift on
    // and its smoother at rest; every lane counts as held from then on.
    void prepare(int lane) noexcept;
    // Lane l's whole state into lane `to` of `lanes` (a voice moving to other lanes).
    void copyLane(int lane, SawLanes& lanes, int to) const noexcept;
    // Lane l's running state back to rest: phase, smoother, drift value and filters, and the other
    // waves' state (the drift's noise generator runs on).
    void reset(int lane) noexcept;
    // Lane l's drift amount (the drift is on above 0.001).
    void setDriftAmount(int lane, float amount) noexcept;
    // Lane l's wave and the state of its other waves.
    OscillatorWave& wave(int lane) noexcept { return state.wave[lane]; }
    const OscillatorWave& wave(int lane) const noexcept { return state.wave[lane]; }
    // Lane l as the oscillator step (OscillatorStep.h) reads and writes it.
    struct OscillatorRef
    {
        OscillatorWave& w;
        double& frequency;
        double& phase;
        double& phaseIncrement;
        float& outputState;
        float outputCoefficient;
        float& driftValue;
        int32_t& driftCounter;
        int32_t& driftState;
        float driftAmount;
        float* driftFilter; // row j at driftFilter[j * maxLanes]
        OscillatorWave& wave() const noexcept { return w; }
        float& filter(int j) const noexcept { return driftFilter[j * maxLanes]; }
    };
    OscillatorRef oscillator(int lane) noexcept
    {
        State& s = state;
        return {s.wave[lane],       s.frequency[lane],   s.phase[lane],          s.increment[lane],
                s.output[lane],     s.coefficient[lane], s.drift[lane],          s.counter[lane],
                s.driftState[lane], s.driftAmount[lane], &s.driftFilter[0][lane]};
    }
    // One sample of lane l, whatever its wave: a plain sawtooth in renderLane's range takes the
    // kernels' step at width one, anything else the
    // oscillator step. syncIn, syncFraction, wrapped and wrapFraction as osc::renderOscillator's.
    float renderOscillator(int lane, bool syncIn, double syncFraction, bool* wrapped, double* wrapFraction) noexcept;
    // `count` free-running samples of lane l into out[0 ..], as renderOscillator gives them.
    void renderRun(int lane, float* out, int count) noexcept;
    // Every lane still (a phase away from the wrap, no drift) and held: an owner's lanes before
    // any is set.
    void holdStill() noexcept;
    void setPhase(int lane, double phase) noexcept { state.phase[lane] = phase; }
    void setOutputCoefficient(int lane, float coefficient) noexcept { state.coefficient[lane] = coefficient; }
    // One host sample of the lanes from `from` (a multiple of eight) up to `to` rounded up to a
    // multiple of eight, on the kernels of `set`: `subSamples` (1..4) samples of each, sample i
    // of lane l in out[i * maxLanes + l], bit for bit what renderOscillator gives. The lanes whose
    // bit in `still` is set (bit l for lane l), and those outside the range, stand still: nothing
    // of theirs moves, and the output slots of the first hold nothing meaningful. Each lane whose
    // bit is clear must take the lanes' range of increments.
    void renderHeld(KernelSet set, float* out, int subSamples, int from, int to, uint64_t still) noexcept;
    // `subSamples` samples of lane l alone into out[0 ..], in place in the lanes: the kernels'
    // sample at width one (no register of other lanes, no gather). The lane's phase must lie in
    // [0, 1) and its increment in (0, 1) (takesLane, a range that takes in the kernels' own): then
    // it moves exactly as in renderHeld, and as the oscillator step moves a plain sawtooth.
    void renderLane(int lane, float* out, int subSamples) noexcept;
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
        alignas(64) double step[maxLanes]; // (1 + drift) x increment, the phase step the kernels take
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
        OscillatorWave wave[maxLanes];
        int padded = 0; // the lanes the kernels may run: none until a lane is set
    };

private:
    friend class StepwiseOscillatorLanes; // steps VCO 1 with the synth's sub-oscillators (synth/)
    State state;
};

// Lane `from` of `source` into lane `to` of `target`, the lane being the last index (a row of
// rows copies the lane in each).
template <typename Row> void copyLaneOf(const Row& source, int from, Row& target, int to) noexcept
{
    if constexpr (std::is_array_v<std::remove_extent_t<Row>>)
        for (size_t k = 0; k < std::extent_v<Row>; ++k)
            copyLaneOf(source[k], from, target[k], to);
    else
        target[to] = source[from];
}

// Column `from` of the rows `rows` of `source` into column `to` of `target`: one lane's state
// moving between two lane stores.
template <typename State, typename... Rows>
void copyColumn(const State& source, int from, State& target, int to, Rows State::*... rows) noexcept
{
    (copyLaneOf(source.*rows, from, target.*rows, to), ...);
}

} // namespace VynDSP
