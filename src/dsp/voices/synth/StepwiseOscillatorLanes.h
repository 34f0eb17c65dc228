#pragma once

#include "dsp/voices/osc/OscillatorLanes.h"

#include <bit>
#include <cstdint>

namespace VynDSP
{

// The work around the sawtooth lanes that the synthesizer's group path does one sub-sample at a
// time, for all lanes at once in SIMD registers: VCO 1's frequency moved by VCO 2's last output
// (cross modulation), and the sine sub-oscillators VCO 1 clocks. Every lane gives bit for bit what
// SynthVoiceSteps::crossModulated with SynthVoice::retuneVco, and renderSub, give for a voice alone.
//
// It is also the home of the sub-oscillators' running state: the voice in slot s keeps its
// sub-oscillator in lane s for good (SynthVoice::bind), and the group renders its members'
// lanes in place, VCO 1 of lane l being sawtooth lane l of the SawLanes it works with.
class StepwiseOscillatorLanes
{
public:
    static constexpr int maxLanes = 16;

    // VCO 1 of every lane l < count with amount[l] > 0 takes the frequency that its own target[l]
    // moved by amount[l] of source[l] gives (crossModulated), as SynthVoice::retuneVco sets it, on
    // the kernels of `set` (as is renderRun). False, with nothing set, when some
    // lane's new increment is one the sawtooth lanes cannot take. With `power`, power[l] stands
    // for lane l's power of two, as crossPowers gives it for the same source and amount.
    static bool crossModulate(KernelSet set, SawLanes& saw, const double* target, const float* source,
                              const float* amount, int count, double rate, const double* power = nullptr) noexcept;

    // The powers of two crossModulate moves the lanes' targets by, for `rows` (1..4) sources at
    // once: power[r][l] for source[r][l] and amount[l], lanes l < count, on the kernels of `set`.
    static void crossPowers(KernelSet set, const float* const* source, const float* amount, int count, int rows,
                            double (*power)[maxLanes]) noexcept;

    // to[l] = from[l] for l < count (1..maxLanes). A full row is written in whole registers, so
    // that a read of the row as a whole soon after takes it straight from the stores (on `set`).
    static void keepRow(KernelSet set, float* to, const float* from, int count) noexcept;

    // Lane `slot`'s wave and the state of its other waves. While it plays a plain sine (sine) the
    // kernels render it; any other wave goes through the oscillator step (renderSub). Every
    // sample sets its phase and increment from VCO 1's, so the phase step and a drift generator
    // would never reach the sound: the sub-oscillators have none.
    OscillatorWave& wave(int slot) noexcept { return state.wave[slot]; }
    const OscillatorWave& wave(int slot) const noexcept { return state.wave[slot]; }
    bool sine(int slot) const noexcept
    {
        const OscillatorWave& w = state.wave[slot];
        return w.shape == osc::sine && w.waveIndex == osc::sine && !w.syncedLastSample &&
               std::bit_cast<uint32_t>(w.pendingResidual) == 0u;
    }
    // Lane `slot` as a fresh oscillator (the sawtooth, at rest), its level and cycle count kept.
    void prepare(int slot) noexcept;
    // The smoother's coefficient and the rate the lane's oscillator runs at.
    void setRate(int slot, double rate, float outputCoefficient) noexcept
    {
        state.wave[slot].sampleRate = rate;
        state.coefficient[slot] = outputCoefficient;
    }
    // The running state back to rest: the phase, the smoother and the other waves' state.
    void reset(int slot) noexcept
    {
        state.phase[slot] = 0.0;
        state.output[slot] = 0.0f;
        state.wave[slot].clearRunningState();
    }
    // Lane `slot`'s whole state (level included) into lane `to` of `lanes`.
    void copySlot(int slot, StepwiseOscillatorLanes& lanes, int to) const noexcept;
    // The sub-oscillator's sample, phase-locked to VCO 1 through a cycle divider (2 or 4): VCO 1
    // started this sub-sample at `start` with `increment`, and `wrapped` says whether it wrapped
    // in it. Already scaled by the sub-oscillator's level.
    float renderSub(int slot, int divider, double start, double increment, bool wrapped) noexcept;
    // The sub-oscillator's level, whichever home its running state has.
    float gain(int slot) const noexcept { return state.gain[slot]; }
    void setGain(int slot, float gain) noexcept { state.gain[slot] = gain; }
    void setCycle(int slot, int32_t cycle) noexcept { state.cycle[slot] = static_cast<double>(cycle); }
    // Brings lane `slot`'s cycle count into 0 .. divider - 1, as renderSub does before
    // a sample (after a change of divider).
    void fitCycle(int slot, int divider) noexcept;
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
    // them all. Sub-sample i: with `cross`, first what crossModulate gives with power[i]; then one
    // sample of the sawtooth lanes below `sawEnd` (as SawLanes::renderHeld; at least the VCO 1
    // lanes) into vcoOut + i * SawLanes::maxLanes, and the sub-oscillator of every lane l below
    // `subEnd` (a multiple of eight) into subOut[i * maxLanes + l], clocked by VCO 1's phase
    // before and after through `divider` (2 or 4). The lanes set in `still` (bit l for lane l, the
    // slots of no member) stand still, sawtooth and sub-oscillator alike (their amounts must be
    // 0), and their slots of vcoOut and subOut hold nothing meaningful; the other lanes below
    // subEnd must hold their cycle counts in range (fitCycle). False, with nothing done, where
    // some lane could be moved to an increment the sawtooth lanes cannot take, or subEnd reaches
    // past the sawtooth lanes below sawEnd rounded up to a multiple of eight.
    bool renderRun(KernelSet set, SawLanes& saw, float* vcoOut, float* subOut, int sawEnd, int subEnd, int divider,
                   int subSamples, const Cross* cross, unsigned still) noexcept;

    // The sub-oscillators' state, one array per member, for the kernels: lane s is the voice in
    // slot s.
    struct State
    {
        alignas(64) double cycle[maxLanes] {};     // the cycle count, 0 .. divider - 1
        alignas(64) double phase[maxLanes] {};     // the phase and increment of the last sample
        alignas(64) double increment[maxLanes] {}; // rendered, before its phase step
        alignas(64) float output[maxLanes] {};     // the output smoother's state
        alignas(64) float coefficient[maxLanes] {};
        alignas(64) float gain[maxLanes] {}; // the sub-oscillator's level
        OscillatorWave wave[maxLanes];
    };
    State state;
};

} // namespace VynDSP
