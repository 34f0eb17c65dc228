#pragma once

#include <cstdint>

namespace VynDSP
{

// The voice oscillator. Saw, pulse, PWM, triangle and sine are drawn from the phase with
// polynomial band-limited step and ramp corrections; wave 3 is coloured noise; waves 6..47
// play the wavetable bank at the level whose top partial stays below the band limit.
// Pulse, PWM and triangle pass a mild saturator with antiderivative anti-aliasing, and every
// shape but noise ends in a one-pole smoother. A slow pink-noise pitch drift and a hard-sync
// input with a two-sample step correction complete it.
//
// Plain object, held by value in its voice; the owner writes the settings directly.
class PolyBLEPOscillator
{
public:
    enum Shape : uint32_t
    {
        saw = 0,
        pulse = 1,
        pwm = 2,
        noise = 3,
        triangle = 4,
        sine = 5
    };

    static constexpr uint32_t firstWavetableWave = 6;

    double sampleRate = 44100.0;
    double frequency = 440.0;     // selects the wavetable level
    double phase = 0.0;           // cycles, [0, 1)
    double phaseIncrement = 0.01; // cycles per sample, frequency / sampleRate
    uint32_t shape = saw;         // min(wave number, 5)
    uint32_t waveIndex = 0;       // 0..47; 6 and above play the wavetable bank
    float pulseWidth = 0.5f;      // fraction of the cycle at +1
    float currentPulseWidth = 0.5f;
    double pwmPhase = 0.0;
    float pwmRate = 2.0f;  // Hz of the built-in PWM sine
    float pwmDepth = 0.5f; // 0..1
    uint32_t noiseState = 0xabcd1234u;
    float noiseFilterState = 0.0f;
    float noiseCoefficient = 1.0f; // one-pole coefficient of the noise, 1 = white
    float noiseColour = -1.0f;     // the owner's record of the colour behind noiseCoefficient
    float outputState = 0.0f;
    float outputCoefficient = 0.85f;
    float pendingResidual = 0.0f; // second half of a sync correction, owed to the next sample
    bool syncedLastSample = false;
    bool shaperPrimed = false;
    float shaperLastInput = 0.0f;
    float shaperLastIntegral = 0.0f;
    uint32_t driftState = 0x54321abcu;
    float driftFilter[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    float driftAmount = 1.0f; // drift is active above 0.001
    float driftValue = 0.0f;  // relative frequency deviation
    int32_t driftCounter = 0;

    // One output sample. syncIn resets the phase inside this sample at syncFraction (the
    // master's wrapFraction: the part of the sample after its wrap). wrapped and wrapFraction
    // may be null; they receive whether this oscillator wrapped (or was reset) and the part of
    // the sample after that.
    float render(bool syncIn, double syncFraction, bool* wrapped, double* wrapFraction) noexcept;

    // The uncorrected waveform at a phase: the value the sync correction measures its jump on.
    float naiveValue(double atPhase) const noexcept;

    // Band-limited level (0..7) that the wavetable path plays at the current frequency.
    int wavetableLevel() const noexcept;

    // Step residual for a jump at phase 0 (the two-sided polynomial BLEP).
    static float stepResidual(double x, double dt) noexcept;

    // Ramp residual for a slope corner at phase 0 (the integrated BLEP).
    static float rampResidual(double x, double dt) noexcept;

private:
    friend struct OscillatorLanes; // renders many oscillators side by side (OscillatorLanes.cpp)
    float saturate(float x) noexcept;
    void stepDrift() noexcept;
};

} // namespace VynDSP
