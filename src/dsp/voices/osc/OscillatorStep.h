#pragma once

#include "dsp/core/DspMath.h"
#include "dsp/simd/SimdMath.h"
#include "dsp/voices/osc/SawWave.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <type_traits>

namespace VynDSP
{

// The voice oscillator, one sample at a time. Saw, pulse, PWM, triangle and sine are drawn from
// the phase with polynomial band-limited step and ramp corrections; wave 3 is coloured noise;
// waves 6..47 play the wavetable bank at the level whose top partial stays below the band limit.
// Pulse, PWM and triangle pass a mild saturator with antiderivative anti-aliasing, and every
// shape but noise ends in a one-pole smoother. A slow pink-noise pitch drift and a hard-sync
// input with a two-sample step correction complete it.
//
// The oscillator's state lives in its owner's lanes (SawLanes, StepwiseOscillatorLanes): the
// phase, increment, smoother and drift in their rows, and the rest, which only the other waves
// use, in an OscillatorWave per lane. The step below is written once over an oscillator `O` that
// names those members (the lanes' OscillatorRef).
namespace osc
{
enum Shape : uint32_t
{
    saw = 0,
    pulse = 1,
    pwm = 2,
    noise = 3,
    triangle = 4,
    sine = 5
};

constexpr uint32_t firstWavetableWave = 6;
} // namespace osc

// What an oscillator keeps beside its phase, increment, smoother and drift: its wave and the
// state of the waves other than the plain sawtooth.
struct OscillatorWave
{
    double sampleRate = 44100.0;
    uint32_t shape = osc::saw; // min(wave number, 5)
    uint32_t waveIndex = 0;    // 0..47; 6 and above play the wavetable bank
    float pulseWidth = 0.5f;   // fraction of the cycle at +1
    float currentPulseWidth = 0.5f;
    double pwmPhase = 0.0;
    float pwmRate = 2.0f;  // Hz of the built-in PWM sine
    float pwmDepth = 0.5f; // 0..1
    uint32_t noiseState = 0xabcd1234u;
    float noiseFilterState = 0.0f;
    float noiseCoefficient = 1.0f; // one-pole coefficient of the noise, 1 = white
    float noiseColour = -1.0f;     // the owner's record of the colour behind noiseCoefficient
    float pendingResidual = 0.0f;  // second half of a sync correction, owed to the next sample
    bool syncedLastSample = false;
    bool shaperPrimed = false;
    float shaperLastInput = 0.0f;
    float shaperLastIntegral = 0.0f;

    // The running state of the other waves back to rest (the settings stay).
    void clearRunningState() noexcept
    {
        pwmPhase = 0.0;
        pendingResidual = 0.0f;
        syncedLastSample = false;
        shaperPrimed = false;
        shaperLastInput = 0.0f;
        shaperLastIntegral = 0.0f;
        noiseFilterState = 0.0f;
    }

    // Whether the sawtooth lanes' own step may take this oscillator: a plain sawtooth with no sync
    // correction owed and no shaper state to clear. A residual of any bits but those of +0 counts.
    bool plainSaw() const noexcept
    {
        return (waveIndex == osc::saw) & !(syncedLastSample | shaperPrimed) &
               (std::bit_cast<uint32_t>(pendingResidual) == 0u);
    }
};

namespace osc
{

// Both residuals vanish without a usable increment: at rest, and also beyond one cycle per
// sample (only a broken setting gets there), where the ramp residual would grow without bound.
inline bool correctable(double dt) noexcept
{
    return dt > 0.0 && dt < 1.0;
}

// Step residual for a jump at phase 0 (the two-sided polynomial BLEP).
inline float stepResidual(double x, double dt) noexcept
{
    if (!correctable(dt))
        return 0.0f;
    if (x < dt)
    {
        const double t = x / dt;
        const double u = 1.0 - t;
        return static_cast<float>(-(2.0 * t + 1.0) * u * u * u);
    }
    if (x > 1.0 - dt)
    {
        const double m = (x - 1.0) / dt;
        const double v = 1.0 + m;
        return static_cast<float>((1.0 - 2.0 * m) * v * v * v);
    }
    return 0.0f;
}

// Ramp residual for a slope corner at phase 0 (the integrated BLEP).
inline float rampResidual(double x, double dt) noexcept
{
    if (!correctable(dt))
        return 0.0f;
    if (x < dt)
    {
        const double u = 1.0 - x / dt;
        return static_cast<float>(u * u * u * u * dt / 12.0);
    }
    if (x > 1.0 - dt)
    {
        const double v = (x - 1.0) / dt + 1.0;
        return static_cast<float>(v * v * v * v * dt / 12.0);
    }
    return 0.0f;
}

// Brings a phase back into [0, 1); anything non-finite restarts the cycle.
inline double sanitisePhase(double p) noexcept
{
    if (p >= 0.0 && p < 1.0)
        return p;
    if (!std::isfinite(p))
        return 0.0;
    const double f = p - std::floor(p);
    return (f >= 0.0 && f < 1.0) ? f : 0.0;
}

// Band-limited level (0..7) that the wavetable path plays at `frequency`.
int wavetableLevel(double sampleRate, double frequency) noexcept;
// The uncorrected waveform at a phase: the value the sync correction measures its jump on.
float naiveValue(const OscillatorWave& w, double atPhase) noexcept;
// A table wave's band-limited value at a phase.
float tableValue(const OscillatorWave& w, int level, double phase) noexcept;
// Brings a stepped phase outside [0, 1) back; only a stepped phase beyond either end counts as a
// wrap (a NaN just restarts the cycle).
double wrapToCycle(double next) noexcept;
// The noise generator's next white sample in [-1, 1).
float whiteNoise(uint32_t& state) noexcept;
// The built-in PWM sine's width at its phase (advanced here) for `depth`.
float pwmWidth(double& pwmPhase, float pwmRate, float pwmDepth, double sampleRate) noexcept;

// The saturator with first-order antiderivative anti-aliasing: the mean of the curve between the
// previous and the current input instead of its value at one point.
inline float saturate(OscillatorWave& w, float x) noexcept
{
    const float integral = fastTanhIntegral(x);
    float y;
    if (!w.shaperPrimed)
    {
        y = fastTanh(x);
        w.shaperPrimed = true;
    }
    else
    {
        const float dx = x - w.shaperLastInput;
        if (std::abs(dx) > 0.0001f)
            y = (integral - w.shaperLastIntegral) / dx;
        else
            y = fastTanh((x + w.shaperLastInput) * 0.5f);
    }
    w.shaperLastInput = x;
    w.shaperLastIntegral = integral;
    return y;
}

// The pulse width for this sample: the built-in PWM sine's, or the set one made safe. Recorded
// for every shape.
inline float samplePulseWidth(OscillatorWave& w) noexcept
{
    float width;
    if (w.shape == pwm)
        width = pwmWidth(w.pwmPhase, w.pwmRate, w.pwmDepth, w.sampleRate);
    else
    {
        width = w.pulseWidth;
        if (!(width >= 0.0f && width <= 1.0f))
            width = width > 1.0f ? 1.0f : (width < 0.0f ? 0.0f : 0.5f);
    }
    w.currentPulseWidth = width;
    return width;
}

// The wave's value at `phi` with its band-limiting corrections (a table wave is band-limited by
// its level); `startResidual` receives the pulse's correction at phase 0.
inline float correctedWave(const OscillatorWave& w, double frequency, double phi, double dt, float width,
                           bool skipStartCorrection, float& startResidual) noexcept
{
    if (w.waveIndex >= firstWavetableWave)
        return tableValue(w, wavetableLevel(w.sampleRate, frequency), phi);

    switch (w.shape)
    {
    case saw:
    {
        const float u = static_cast<float>(2.0 * phi - 1.0);
        // The small parabola rounds the ramp a little, as a real integrator's does.
        const float curve = (u * u - 0.3333f) * (-0.08f);
        if (skipStartCorrection)
            return u + curve;
        return u - stepResidual(phi, dt) + curve + 0.64f * rampResidual(phi, dt);
    }
    case pulse:
    case pwm:
    {
        float b = phi < static_cast<double>(width) ? 1.0f : -1.0f;
        if (!skipStartCorrection)
        {
            startResidual = stepResidual(phi, dt);
            b += startResidual;
        }
        double e = phi - static_cast<double>(width);
        if (e < 0.0)
            e += 1.0;
        else if (e >= 1.0)
            e -= 1.0;
        b -= stepResidual(e, dt);
        return b;
    }
    case triangle:
    {
        float b = 2.0f * std::abs(static_cast<float>(2.0 * phi - 1.0)) - 1.0f;
        if (dt > 0.0)
        {
            const double opposite = phi < 0.5 ? phi + 0.5 : phi - 0.5;
            b = b - 8.0f * rampResidual(phi, dt) + 8.0f * rampResidual(opposite, dt);
        }
        return b;
    }
    case sine:
        return simd::sine(static_cast<float>(6.283185307179586 * phi));
    default:
        return 0.0f;
    }
}

// Hard sync: the phase restarts inside this sample at `syncFraction`. The jump from the value at
// the reset instant to the start of the cycle is spread over this sample (added to `b`) and the
// next (pendingResidual). Returns the new phase.
inline double syncReset(OscillatorWave& w, double phi, double dt, double syncFraction, float& b) noexcept
{
    const double d = syncFraction > 0.0 ? (syncFraction < 1.0 ? syncFraction : 1.0) : 0.0;
    double resetPhase = phi + (1.0 - d) * dt;
    if (resetPhase >= 1.0)
        resetPhase -= 1.0;
    resetPhase = sanitisePhase(resetPhase); // only a broken increment moves it further
    const float h = naiveValue(w, 0.0) - naiveValue(w, resetPhase);
    const float l = static_cast<float>(d);
    const float m = 1.0f - l;
    b += (2.0f * m + 1.0f) * l * l * l * 0.5f * h;
    w.pendingResidual = (2.0f * l + 1.0f) * m * m * m * (-0.5f * h);
    w.syncedLastSample = true;
    return d * dt;
}

// The analogue colouring of the corrected wave `b`: for pulse, PWM and triangle a slight tilt (the
// pulse's droop) and the saturator's rounding; the other shapes pass as they are.
inline float colour(OscillatorWave& w, float b, double phi, bool skipStartCorrection, float startResidual) noexcept
{
    const bool fromTable = w.waveIndex >= firstWavetableWave;
    if (!fromTable && (w.shape == pulse || w.shape == pwm))
    {
        float c = 0.025f * static_cast<float>(2.0 * phi - 1.0);
        if (!skipStartCorrection)
            c -= 0.025f * startResidual;
        return saturate(w, (b - c) * 1.12f) * 1.02f;
    }
    if (!fromTable && w.shape == triangle)
        return saturate(w, 1.32f * b) * 1.12f;
    w.shaperPrimed = false;
    return b;
}

// The drift generator's next value (every eighth sample of a drifting oscillator).
template <typename O> inline void stepDrift(O& o) noexcept
{
    int32_t noise = static_cast<int32_t>(o.driftState);
    float filter[6];
    for (int j = 0; j < 6; ++j)
        filter[j] = o.filter(j);
    o.driftValue = saw::driftStep(noise, filter, o.driftAmount * 0.00065f * 0.22f);
    for (int j = 0; j < 6; ++j)
        o.filter(j) = filter[j];
    o.driftState = static_cast<std::remove_cvref_t<decltype(o.driftState)>>(noise);
}

// A free-running step with the drift; `didWrap` when it crossed either end of the cycle.
template <typename O> inline double freeStep(O& o, double phi, double dt, bool& didWrap) noexcept
{
    if (o.driftAmount > 0.001f)
    {
        // Counted in unsigned arithmetic and kept non-negative so that hours of playing never
        // overflow; 2^31 is a multiple of 8, so the pacing is unchanged.
        o.driftCounter = static_cast<int32_t>((static_cast<uint32_t>(o.driftCounter) + 1u) & 0x7fffffffu);
        if ((o.driftCounter & 7) == 0)
            stepDrift(o);
    }
    const double next = phi + static_cast<double>(1.0f + o.driftValue) * dt;
    didWrap = next >= 1.0 || next < 0.0;
    return next >= 0.0 && next < 1.0 ? next : wrapToCycle(next);
}

// A step's report to the caller's optional outputs: whether it wrapped (or was reset), and the
// part of the sample after that, from the phase `next` it left.
inline void reportWrap(bool didWrap, double next, double dt, bool* wrapped, double* wrapFraction) noexcept
{
    if (wrapped != nullptr)
        *wrapped = didWrap;
    if (wrapFraction != nullptr)
    {
        double fraction = 0.0;
        if (didWrap && dt > 0.0)
        {
            fraction = next / dt;
            fraction = fraction > 1.0 ? 1.0 : (fraction > 0.0 ? fraction : 0.0);
        }
        *wrapFraction = fraction;
    }
}

// Coloured noise: white noise through the colour's one-pole; the phase runs on for the wrap
// report alone.
template <typename O> inline float renderNoise(O& o, bool* wrapped, double* wrapFraction) noexcept
{
    OscillatorWave& w = o.wave();
    const double dt = o.phaseIncrement;
    o.phase += dt;
    if (o.phase >= 1.0)
    {
        o.phase -= 1.0;
        if (wrapped != nullptr)
            *wrapped = true;
        if (wrapFraction != nullptr)
            *wrapFraction = dt > 0.0 ? o.phase / dt : 0.0;
    }
    else if (wrapped != nullptr)
    {
        *wrapped = false;
    }
    const float white = whiteNoise(w.noiseState);
    w.noiseFilterState += (white - w.noiseFilterState) * w.noiseCoefficient;
    return w.noiseFilterState;
}

// One output sample of oscillator `o`, for every shape and setting. syncIn resets the phase inside
// this sample at syncFraction (the master's wrapFraction: the part of the sample after its wrap).
// wrapped and wrapFraction may be null; they receive whether this oscillator wrapped (or was
// reset) and the part of the sample after that.
template <typename O>
float renderOscillator(O& o, bool syncIn, double syncFraction, bool* wrapped, double* wrapFraction) noexcept
{
    OscillatorWave& w = o.wave();
    o.phase = sanitisePhase(o.phase);
    if (w.shape == noise)
        return renderNoise(o, wrapped, wrapFraction);

    const double dt = o.phaseIncrement;
    const float width = samplePulseWidth(w);

    // Right after a sync reset the start of the cycle was already corrected by the carried
    // residual, so the usual correction at phase 0 is skipped once.
    const bool skipStartCorrection = w.syncedLastSample;
    w.syncedLastSample = false;

    const double phi = o.phase;
    float startResidual = 0.0f;
    float b = correctedWave(w, o.frequency, phi, dt, width, skipStartCorrection, startResidual);
    b += w.pendingResidual;
    w.pendingResidual = 0.0f;

    double next;
    bool didWrap = false;
    if (syncIn && dt > 0.0)
    {
        next = syncReset(w, phi, dt, syncFraction, b);
        didWrap = true;
    }
    else
    {
        next = freeStep(o, phi, dt, didWrap);
    }
    // Only a broken increment (non-finite, or above one cycle per sample) gets here out of range.
    if (!(next >= 0.0 && next < 1.0))
        next = sanitisePhase(next);

    o.phase = next;
    reportWrap(didWrap, next, dt, wrapped, wrapFraction);

    b = colour(w, b, phi, skipStartCorrection, startResidual);
    o.outputState += (b - o.outputState) * o.outputCoefficient;
    return o.outputState;
}

} // namespace osc

} // namespace VynDSP
