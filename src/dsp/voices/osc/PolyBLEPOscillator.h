#pragma once

#include "dsp/voices/osc/SawWave.h"

#include <bit>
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
    // Worked out at the end of a sample for the phase it leaves (pure functions of their keys,
    // so a phase written by the owner only misses them).
    double nextSawPhase = -1.0; // a phase and the saw's value there between its edges
    float nextSawValue = 0.0f;
    double nextPulsePhase = -1.0; // a phase and width, and the pulse's shaper input there
    float nextPulseWidth = 0.0f;
    float nextPulseInput = 0.0f;
    float nextPulseIntegral = 0.0f;

    // One output sample. syncIn resets the phase inside this sample at syncFraction (the
    // master's wrapFraction: the part of the sample after its wrap). wrapped and wrapFraction
    // may be null; they receive whether this oscillator wrapped (or was reset) and the part of
    // the sample after that.
    //
    // A free-running saw, pulse or sine with its phase and increment in their normal ranges takes a
    // straight path with the same arithmetic as renderGeneral; everything else goes there.
    float render(bool syncIn, double syncFraction, bool* wrapped, double* wrapFraction) noexcept
    {
        // Other shapes go to the general path at the cost of two comparisons. The ranges are
        // checked on the bit patterns: below that of 1.0 is exactly [+0, 1) (no sign, no NaN),
        // and one less than that, after taking one off, is exactly (0, 1).
        constexpr uint64_t oneBits = 0x3ff0000000000000u;
        const bool plain = !syncIn && !syncedLastSample && waveIndex < firstWavetableWave &&
                           std::bit_cast<uint64_t>(phase) < oneBits &&
                           std::bit_cast<uint64_t>(phaseIncrement) - 1u < oneBits - 1u;
        if (plain && shape <= pulse)
            return shape == saw ? renderPlainSaw(wrapped, wrapFraction) : renderPlainPulse(wrapped, wrapFraction);
        if (plain && shape == sine)
            return renderPlainSine(wrapped, wrapFraction);
        return renderGeneral(syncIn, syncFraction, wrapped, wrapFraction);
    }

    // render for every shape and setting; the reference that the straight paths must equal.
    float renderGeneral(bool syncIn, double syncFraction, bool* wrapped, double* wrapFraction) noexcept;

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
    friend class StepwiseOscillatorLanes; // and the synth's sub-oscillators (StepwiseOscillatorLanes.cpp)
    float saturate(float x) noexcept;
    float saturate(float x, float integral) noexcept; // integral = fastTanhIntegral(x)
    void stepDrift() noexcept;

    // The stages of renderGeneral (PolyBLEPOscillator.cpp).
    inline float renderNoise(bool* wrapped, double* wrapFraction) noexcept;
    inline float samplePulseWidth() noexcept;
    inline float correctedWave(double phi, double dt, float w, bool skipStartCorrection,
                               float& startResidual) const noexcept;
    inline double syncReset(double phi, double dt, double syncFraction, float& b) noexcept;
    inline double freeStep(double phi, double dt, bool& didWrap) noexcept;
    inline float colour(float b, double phi, bool skipStartCorrection, float startResidual) noexcept;

    // The sanitised pulse width, recorded for every shape as renderGeneral does.
    float plainPulseWidth() noexcept
    {
        float w = pulseWidth;
        if (!(w >= 0.0f && w <= 1.0f))
            w = w > 1.0f ? 1.0f : (w < 0.0f ? 0.0f : 0.5f);
        currentPulseWidth = w;
        return w;
    }

    // Drift pacing and the phase step of a free-running sample, with its wrap report.
    void advancePlain(double phi, double dt, bool* wrapped, double* wrapFraction) noexcept
    {
        if (driftAmount > 0.001f)
        {
            driftCounter = static_cast<int32_t>((static_cast<uint32_t>(driftCounter) + 1u) & 0x7fffffffu);
            if ((driftCounter & 7) == 0)
                stepDrift();
        }

        double next = phi + static_cast<double>(1.0f + driftValue) * dt;
        bool didWrap = false;
        if (!(next >= 0.0 && next < 1.0)) [[unlikely]]
        {
            didWrap = next >= 1.0 || next < 0.0;
            next = wrapToCycle(next);
        }

        phase = next;
        if (wrapped != nullptr)
            *wrapped = didWrap;
        if (wrapFraction != nullptr)
        {
            double fraction = 0.0;
            if (didWrap)
            {
                fraction = next / dt;
                fraction = fraction > 1.0 ? 1.0 : (fraction > 0.0 ? fraction : 0.0);
            }
            *wrapFraction = fraction;
        }
    }

    // The saw between its edges, where both residuals are zero.
    static float sawBetweenEdges(double phi) noexcept { return saw::betweenEdges(static_cast<float>(2.0 * phi - 1.0)); }

    float renderPlainSaw(bool* wrapped, double* wrapFraction) noexcept
    {
        plainPulseWidth();
        const double phi = phase;
        const double dt = phaseIncrement;
        const double edge = 1.0 - dt;
        float b;
        if (phi < dt || phi > edge)
            b = saw::wave<float>(&phi, &dt, &edge);
        else
            b = phi == nextSawPhase ? nextSawValue : sawBetweenEdges(phi);
        b += pendingResidual;
        pendingResidual = 0.0f;
        advancePlain(phi, dt, wrapped, wrapFraction);
        shaperPrimed = false;
        outputState += (b - outputState) * outputCoefficient;

        // The next sample's value (if it lands between the edges) hangs on the phase alone; formed
        // here, it is ready long before that sample needs it instead of delaying its output.
        nextSawPhase = phase;
        nextSawValue = sawBetweenEdges(phase);
        return outputState;
    }

    float renderPlainPulse(bool* wrapped, double* wrapFraction) noexcept;
    float renderPlainSine(bool* wrapped, double* wrapFraction) noexcept;

    // Brings a stepped phase outside [0, 1) back as renderGeneral does; only a stepped phase
    // beyond either end counts as a wrap (a NaN just restarts the cycle).
    static double wrapToCycle(double next) noexcept;
};

} // namespace VynDSP
