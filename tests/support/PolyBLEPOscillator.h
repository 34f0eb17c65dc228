#pragma once

#include "dsp/voices/osc/OscillatorLanes.h"
#include "dsp/voices/osc/OscillatorStep.h"

#include <bit>
#include <cstdint>

namespace VynTest
{

// One voice oscillator as a plain object: the whole state of a lane of the oscillator lanes in
// one place, stepped by the same oscillator step (osc::renderOscillator) that renders a lane
// alone. The scalar reference the lanes' kernels are proved against, and the handle through which
// the tests set up and read back a lane.
struct PolyBLEPOscillator : VynDSP::OscillatorWave
{
    enum Shape : uint32_t
    {
        saw = VynDSP::osc::saw,
        pulse = VynDSP::osc::pulse,
        pwm = VynDSP::osc::pwm,
        noise = VynDSP::osc::noise,
        triangle = VynDSP::osc::triangle,
        sine = VynDSP::osc::sine
    };
    static constexpr uint32_t firstWavetableWave = VynDSP::osc::firstWavetableWave;

    double frequency = 440.0;     // selects the wavetable level
    double phase = 0.0;           // cycles, [0, 1)
    double phaseIncrement = 0.01; // cycles per sample, frequency / sampleRate
    float outputState = 0.0f;
    float outputCoefficient = 0.85f;
    uint32_t driftState = 0x54321abcu;
    float driftFilter[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    float driftAmount = 1.0f; // drift is active above 0.001
    float driftValue = 0.0f;  // relative frequency deviation
    int32_t driftCounter = 0;

    VynDSP::OscillatorWave& wave() noexcept { return *this; }
    float& filter(int j) noexcept { return driftFilter[j]; }

    float render(bool syncIn, double syncFraction, bool* wrapped, double* wrapFraction) noexcept
    {
        return VynDSP::osc::renderOscillator(*this, syncIn, syncFraction, wrapped, wrapFraction);
    }
    float naiveValue(double atPhase) const noexcept { return VynDSP::osc::naiveValue(*this, atPhase); }
    int wavetableLevel() const noexcept { return VynDSP::osc::wavetableLevel(sampleRate, frequency); }
    static float stepResidual(double x, double dt) noexcept { return VynDSP::osc::stepResidual(x, dt); }
    static float rampResidual(double x, double dt) noexcept { return VynDSP::osc::rampResidual(x, dt); }
};

// Whether the sawtooth lanes' kernels take `o`: a plain sawtooth with its phase in [0, 1) and an
// increment in (0, 0.25).
inline bool takesSawLanes(const PolyBLEPOscillator& o) noexcept
{
    constexpr uint64_t oneBits = 0x3ff0000000000000u;
    constexpr uint64_t quarterBits = 0x3fd0000000000000u;
    return o.plainSaw() & (std::bit_cast<uint64_t>(o.phase) < oneBits) &
           (std::bit_cast<uint64_t>(o.phaseIncrement) - 1u < quarterBits - 1u);
}

// Lane l of `lanes` takes the whole state of `o`.
inline void setLane(VynDSP::SawLanes& lanes, int l, const PolyBLEPOscillator& o) noexcept
{
    lanes.prepare(l);
    auto r = lanes.oscillator(l);
    r.w = o;
    r.phase = o.phase;
    r.outputState = o.outputState;
    r.driftValue = o.driftValue;
    r.driftCounter = o.driftCounter;
    r.driftState = static_cast<int32_t>(o.driftState);
    for (int j = 0; j < 6; ++j)
        r.filter(j) = o.driftFilter[j];
    lanes.setOutputCoefficient(l, o.outputCoefficient);
    lanes.setDriftAmount(l, o.driftAmount);
    lanes.setFrequency(l, o.frequency, o.phaseIncrement);
}

// And back: the whole state of lane l.
inline PolyBLEPOscillator getLane(VynDSP::SawLanes& lanes, int l) noexcept
{
    const auto r = lanes.oscillator(l);
    PolyBLEPOscillator o;
    static_cast<VynDSP::OscillatorWave&>(o) = r.w;
    o.frequency = r.frequency;
    o.phase = r.phase;
    o.phaseIncrement = r.phaseIncrement;
    o.outputState = r.outputState;
    o.outputCoefficient = r.outputCoefficient;
    o.driftState = static_cast<uint32_t>(r.driftState);
    for (int j = 0; j < 6; ++j)
        o.driftFilter[j] = r.filter(j);
    o.driftAmount = r.driftAmount;
    o.driftValue = r.driftValue;
    o.driftCounter = r.driftCounter;
    return o;
}

} // namespace VynTest
