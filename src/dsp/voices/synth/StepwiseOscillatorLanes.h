#pragma once

#include "dsp/voices/osc/OscillatorLanes.h"
#include "dsp/voices/synth/SynthVoice.h"

#include <cstdint>

namespace VynDSP
{

// The work around the sawtooth lanes that the synthesizer's group path does one sub-sample at a
// time (SynthVoiceScheduler::renderOscillatorsStepwise), for all lanes at once in SIMD registers:
// VCO 1's frequency moved by VCO 2's last output (cross modulation), and the sine
// sub-oscillators VCO 1 clocks, held side by side (structure of arrays) from gather to scatter.
// Every lane gives bit for bit what SynthVoiceSteps::crossModulated with setHeldFrequency, and
// SynthVoiceSteps::renderSub, give for its voice alone.
//
// VCO 1 of lane l is sawtooth lane l of the SawLanes it works with.
class StepwiseOscillatorLanes
{
public:
    static constexpr int maxLanes = 16;

    // VCO 1 of every lane l < count with amount[l] > 0 takes the frequency that its own target[l]
    // moved by amount[l] of source[l] gives (crossModulated), through setHeldFrequency. False, with
    // nothing set, when some lane's new increment is one the sawtooth lanes cannot take.
    // With `power`, power[l] stands for lane l's power of two, as crossPowers gives it for the
    // same source and amount.
    static bool crossModulate(SawLanes& saw, const double* target, const float* source, const float* amount, int count,
                              double rate, const double* power = nullptr) noexcept;

    // The powers of two crossModulate moves the lanes' targets by, for `rows` (1..4) sources at
    // once: power[r][l] for source[r][l] and amount[l], lanes l < count.
    static void crossPowers(const float* const* source, const float* amount, int count, int rows,
                            double (*power)[maxLanes]) noexcept;

    // to[l] = from[l] for l < count (1..maxLanes). A full row is written in whole registers, so
    // that a read of the row as a whole soon after takes it straight from the stores.
    static void keepRow(float* to, const float* from, int count) noexcept;

    // Takes the sub-oscillators of `count` (1..maxLanes) voices, clocked by their VCO 1 through
    // `divider` (2 or 4); false, with nothing taken, for any other divider, or unless every one
    // renders a plain sine and has a cycle count below the divider. A null voice leaves its lane
    // silent, never written back.
    bool gather(SynthVoice* const* voices, int count, int divider) noexcept;

    // Leaves every voice's sub-oscillator and cycle count exactly as the same renderSub calls
    // would have left them.
    void scatter() noexcept;

    // One sub-sample: renders one sample of the sawtooth lanes below `sawEnd` (as SawLanes::render
    // with one sub-sample from lane 0 to sawEnd; at least the VCO 1 lanes) into vcoOut and then
    // sub-oscillator l's sample into subOut[l], clocked by VCO 1's phase before and after. The
    // slots of subOut up to the next multiple of eight lanes may be overwritten.
    void render(SawLanes& saw, float* vcoOut, float* subOut, int sawEnd) noexcept;

    // VCO 1's cross modulation over one host sample: lane l < count moves by amount[l] from its
    // target[l] with power[i][l] at sub-sample i (crossPowers' result for the sub-sample's
    // sources).
    struct Cross
    {
        const double* target;
        const float* amount;
        const double (*power)[maxLanes];
        int count;
        double rate;
    };

    // `subSamples` (1..4) sub-samples at once, each register of lanes held in registers through
    // them all: sub-sample i gives what crossModulate (given `cross`, with power[i]) and then
    // render(saw, vcoOut + i * SawLanes::maxLanes, subOut + i * maxLanes, sawEnd) give, bit for
    // bit. False, with nothing done, where some lane could be moved to an increment the sawtooth
    // lanes cannot take, or the sub-oscillators reach past the sawtooth lanes below sawEnd.
    bool renderRun(SawLanes& saw, float* vcoOut, float* subOut, int sawEnd, int subSamples,
                   const Cross* cross) noexcept;

    // The sub-oscillators' state, one array per member, for the kernels. Lanes past `count` up to
    // `padded` render silence and are never written back.
    struct State
    {
        alignas(64) double cycle[maxLanes];     // the voice's subCycleCount, 0 .. divider - 1
        alignas(64) double phase[maxLanes];     // the phase and increment of the last sample
        alignas(64) double increment[maxLanes]; // rendered, before its phase step
        alignas(64) double start[maxLanes];     // VCO 1's phase before the sub-sample
        alignas(64) float output[maxLanes];     // the output smoother's state
        alignas(64) float coefficient[maxLanes];
        alignas(64) float gain[maxLanes]; // the sub-oscillator's level
        SynthVoice::Oscillators* osc[maxLanes] {};
        // The drift generators scatter catches up with, steps[l] moves of lane l.
        struct Drifts
        {
            alignas(64) int32_t noise[maxLanes];
            alignas(64) float filter[6][maxLanes];
            alignas(64) float scale[maxLanes];
            alignas(64) float value[maxLanes];
            alignas(64) int32_t steps[maxLanes];
        } drifts;
        double divider = 2.0;
        int count = 0;
        int padded = 0;
        int renders = 0; // sub-samples rendered since gather
        KernelSet kernel = KernelSet::baseline; // as SawLanes::State::kernel, chosen at gather
    };

private:
    State state;
};

} // namespace VynDSP
