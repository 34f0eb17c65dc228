#include "dsp/voices/osc/PolyBLEPOscillator.h"

#include "dsp/core/DspMath.h"
#include "dsp/simd/SimdMath.h"
#include "dsp/voices/osc/WavetableBank.h"

#include <cmath>

namespace VynDSP
{

namespace
{
constexpr double kTwoPi = 6.283185307179586;
constexpr float kSignedToUnit = 4.656612873077393e-10f; // 2^-31

inline uint32_t xorshift32(uint32_t s) noexcept
{
    s ^= s >> 13;
    s ^= s << 17;
    s ^= s >> 5;
    return s;
}

inline float signedUnit(uint32_t s) noexcept
{
    return static_cast<float>(static_cast<int32_t>(s)) * kSignedToUnit;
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

inline uint32_t clampedWave(uint32_t wave) noexcept
{
    return wave < static_cast<uint32_t>(WavetableBank::numWaves) ? wave
                                                                 : static_cast<uint32_t>(WavetableBank::numWaves - 1);
}
} // namespace

// Both residuals vanish without a usable increment: at rest, and also beyond one cycle per
// sample (only a broken setting gets there), where the ramp residual would grow without bound.
static inline bool correctable(double dt) noexcept
{
    return dt > 0.0 && dt < 1.0;
}

float PolyBLEPOscillator::stepResidual(double x, double dt) noexcept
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

float PolyBLEPOscillator::rampResidual(double x, double dt) noexcept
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

int PolyBLEPOscillator::wavetableLevel() const noexcept
{
    // Keep the top partial of the chosen level below 0.475 x rate, a little under Nyquist.
    const double limit = sampleRate > 1000.0 ? 0.475 * sampleRate : 20947.5;
    const double f = frequency > 1.0 ? frequency : 1.0; // NaN reads as 1 Hz
    for (int level = 0; level < WavetableBank::numLevels; ++level)
        if (static_cast<double>(WavetableBank::maxHarmonics >> level) * f <= limit)
            return level;
    return WavetableBank::numLevels - 1;
}

float PolyBLEPOscillator::naiveValue(double atPhase) const noexcept
{
    if (waveIndex >= firstWavetableWave)
        return WavetableBank::getInstance().read(static_cast<int>(clampedWave(waveIndex)), 0, atPhase);

    switch (shape)
    {
    case saw:
    {
        const float u = static_cast<float>(2.0 * atPhase - 1.0);
        return u + (u * u - 0.3333f) * (-0.08f);
    }
    case pulse:
    case pwm:
        return atPhase < static_cast<double>(currentPulseWidth) ? 1.0f : -1.0f;
    case triangle:
        return 2.0f * std::abs(static_cast<float>(2.0 * atPhase - 1.0)) - 1.0f;
    case sine:
        return simd::sine(static_cast<float>(kTwoPi * atPhase));
    default:
        return 0.0f;
    }
}

float PolyBLEPOscillator::saturate(float x) noexcept
{
    return saturate(x, fastTanhIntegral(x));
}

float PolyBLEPOscillator::saturate(float x, float integral) noexcept
{
    // First-order antiderivative anti-aliasing: the mean of the curve between the previous and
    // the current input instead of its value at one point.
    float y;
    if (!shaperPrimed)
    {
        y = fastTanh(x);
        shaperPrimed = true;
    }
    else
    {
        const float dx = x - shaperLastInput;
        if (std::abs(dx) > 0.0001f)
            y = (integral - shaperLastIntegral) / dx;
        else
            y = fastTanh((x + shaperLastInput) * 0.5f);
    }
    shaperLastInput = x;
    shaperLastIntegral = integral;
    return y;
}

void PolyBLEPOscillator::stepDrift() noexcept
{
    int32_t noise = static_cast<int32_t>(driftState);
    driftValue = saw::driftStep(noise, driftFilter, driftAmount * 0.00065f * 0.22f);
    driftState = static_cast<uint32_t>(noise);
}

// The stages of renderGeneral, inlined into it: it runs every sample for the shapes and settings
// the straight paths leave to it.

// Coloured noise: white noise through the colour's one-pole; the phase runs on for the wrap
// report alone.
[[gnu::always_inline]] inline float PolyBLEPOscillator::renderNoise(bool* wrapped, double* wrapFraction) noexcept
{
    const double dt = phaseIncrement;
    phase += dt;
    if (phase >= 1.0)
    {
        phase -= 1.0;
        if (wrapped != nullptr)
            *wrapped = true;
        if (wrapFraction != nullptr)
            *wrapFraction = dt > 0.0 ? phase / dt : 0.0;
    }
    else if (wrapped != nullptr)
    {
        *wrapped = false;
    }

    noiseState = xorshift32(noiseState);
    const float white = signedUnit(noiseState);
    noiseFilterState += (white - noiseFilterState) * noiseCoefficient;
    return noiseFilterState;
}

// The pulse width for this sample: the built-in PWM sine's, or the set one made safe. Recorded
// for every shape.
[[gnu::always_inline]] inline float PolyBLEPOscillator::samplePulseWidth() noexcept
{
    float w;
    if (shape == pwm)
    {
        pwmPhase += static_cast<double>(pwmRate) / sampleRate;
        if (pwmPhase >= 1.0)
            pwmPhase -= 1.0;
        pwmPhase = sanitisePhase(pwmPhase);
        w = 0.5f + 0.44f * pwmDepth * simd::sine(static_cast<float>(kTwoPi * pwmPhase));
        // Narrower pulses thin out to nothing and the edges' corrections start to overlap.
        w = w > 0.95f ? 0.95f : (w >= 0.05f ? w : 0.05f);
    }
    else
    {
        w = pulseWidth;
        if (!(w >= 0.0f && w <= 1.0f))
            w = w > 1.0f ? 1.0f : (w < 0.0f ? 0.0f : 0.5f);
    }
    currentPulseWidth = w;
    return w;
}

// The wave's value at `phi` with its band-limiting corrections (a table wave is band-limited by
// its level); `startResidual` receives the pulse's correction at phase 0.
[[gnu::always_inline]] inline float PolyBLEPOscillator::correctedWave(double phi, double dt, float w,
                                                                      bool skipStartCorrection,
                                                                      float& startResidual) const noexcept
{
    if (waveIndex >= firstWavetableWave)
        return WavetableBank::getInstance().read(static_cast<int>(clampedWave(waveIndex)), wavetableLevel(), phi);

    switch (shape)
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
        float b = phi < static_cast<double>(w) ? 1.0f : -1.0f;
        if (!skipStartCorrection)
        {
            startResidual = stepResidual(phi, dt);
            b += startResidual;
        }
        double e = phi - static_cast<double>(w);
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
        return simd::sine(static_cast<float>(kTwoPi * phi));
    default:
        return 0.0f;
    }
}

// Hard sync: the phase restarts inside this sample at `syncFraction`. The jump from the value at
// the reset instant to the start of the cycle is spread over this sample (added to `b`) and the
// next (pendingResidual). Returns the new phase.
[[gnu::always_inline]] inline double PolyBLEPOscillator::syncReset(double phi, double dt, double syncFraction,
                                                                   float& b) noexcept
{
    const double d = syncFraction > 0.0 ? (syncFraction < 1.0 ? syncFraction : 1.0) : 0.0;
    double resetPhase = phi + (1.0 - d) * dt;
    if (resetPhase >= 1.0)
        resetPhase -= 1.0;
    resetPhase = sanitisePhase(resetPhase); // only a broken increment moves it further
    const float h = naiveValue(0.0) - naiveValue(resetPhase);
    const float l = static_cast<float>(d);
    const float m = 1.0f - l;
    b += (2.0f * m + 1.0f) * l * l * l * 0.5f * h;
    pendingResidual = (2.0f * l + 1.0f) * m * m * m * (-0.5f * h);
    syncedLastSample = true;
    return d * dt;
}

// A free-running step with the drift; `didWrap` when it crossed either end of the cycle.
[[gnu::always_inline]] inline double PolyBLEPOscillator::freeStep(double phi, double dt, bool& didWrap) noexcept
{
    if (driftAmount > 0.001f)
    {
        // Counted in unsigned arithmetic and kept non-negative so that hours of playing never
        // overflow; 2^31 is a multiple of 8, so the pacing is unchanged.
        driftCounter = static_cast<int32_t>((static_cast<uint32_t>(driftCounter) + 1u) & 0x7fffffffu);
        if ((driftCounter & 7) == 0)
            stepDrift();
    }

    double next = phi + static_cast<double>(1.0f + driftValue) * dt;
    if (next >= 1.0)
    {
        next -= 1.0;
        if (next >= 1.0)
            next -= std::floor(next);
        didWrap = true;
    }
    else if (next < 0.0)
    {
        next += 1.0;
        if (next < 0.0)
            next = std::fmod(next, 1.0) + 1.0;
        didWrap = true;
    }
    return next;
}

// The analogue colouring of the corrected wave `b`: for pulse, PWM and triangle a slight tilt (the
// pulse's droop) and the saturator's rounding; the other shapes pass as they are.
[[gnu::always_inline]] inline float PolyBLEPOscillator::colour(float b, double phi, bool skipStartCorrection,
                                                               float startResidual) noexcept
{
    const bool fromTable = waveIndex >= firstWavetableWave;
    if (!fromTable && (shape == pulse || shape == pwm))
    {
        float c = 0.025f * static_cast<float>(2.0 * phi - 1.0);
        if (!skipStartCorrection)
            c -= 0.025f * startResidual;
        return saturate((b - c) * 1.12f) * 1.02f;
    }
    if (!fromTable && shape == triangle)
        return saturate(1.32f * b) * 1.12f;
    shaperPrimed = false;
    return b;
}

float PolyBLEPOscillator::renderGeneral(bool syncIn, double syncFraction, bool* wrapped, double* wrapFraction) noexcept
{
    phase = sanitisePhase(phase);
    if (shape == noise)
        return renderNoise(wrapped, wrapFraction);

    const double dt = phaseIncrement;
    const float w = samplePulseWidth();

    // Right after a sync reset the start of the cycle was already corrected by the carried
    // residual, so the usual correction at phase 0 is skipped once.
    const bool skipStartCorrection = syncedLastSample;
    syncedLastSample = false;

    const double phi = phase;
    float startResidual = 0.0f;
    float b = correctedWave(phi, dt, w, skipStartCorrection, startResidual);
    b += pendingResidual;
    pendingResidual = 0.0f;

    double next;
    bool didWrap = false;
    if (syncIn && dt > 0.0)
    {
        next = syncReset(phi, dt, syncFraction, b);
        didWrap = true;
    }
    else
    {
        next = freeStep(phi, dt, didWrap);
    }

    // Only a broken increment (non-finite, or above one cycle per sample) gets here out of range.
    if (!(next >= 0.0 && next < 1.0))
        next = sanitisePhase(next);

    phase = next;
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

    b = colour(b, phi, skipStartCorrection, startResidual);
    outputState += (b - outputState) * outputCoefficient;
    return outputState;
}

double PolyBLEPOscillator::wrapToCycle(double next) noexcept
{
    if (next >= 1.0)
    {
        next -= 1.0;
        if (next >= 1.0)
            next -= std::floor(next);
    }
    else if (next < 0.0)
    {
        next += 1.0;
        if (next < 0.0)
            next = std::fmod(next, 1.0) + 1.0;
    }
    if (!(next >= 0.0 && next < 1.0))
        next = sanitisePhase(next);
    return next;
}

// The sine as renderGeneral draws it, without the checks and branches a plain phase and
// increment make moot (the sine has no edges to correct and no shaper).
float PolyBLEPOscillator::renderPlainSine(bool* wrapped, double* wrapFraction) noexcept
{
    plainPulseWidth();
    const double phi = phase;
    float b = simd::sine(static_cast<float>(kTwoPi * phi));
    b += pendingResidual;
    pendingResidual = 0.0f;
    advancePlain(phi, phaseIncrement, wrapped, wrapFraction);
    shaperPrimed = false;
    outputState += (b - outputState) * outputCoefficient;
    return outputState;
}

// The pulse's shaper input between its edges, where no residual applies: its level with the
// tilt taken off.
static inline float pulseBetweenEdges(double phi, float w) noexcept
{
    const float b = phi < static_cast<double>(w) ? 1.0f : -1.0f;
    const float c = 0.025f * static_cast<float>(2.0 * phi - 1.0);
    return (b - c) * 1.12f;
}

float PolyBLEPOscillator::renderPlainPulse(bool* wrapped, double* wrapFraction) noexcept
{
    const float w = plainPulseWidth();
    const double phi = phase;
    const double dt = phaseIncrement;

    double e = phi - static_cast<double>(w);
    if (e < 0.0)
        e += 1.0;
    else if (e >= 1.0)
        e -= 1.0;

    float x, integral;
    const bool betweenEdges = phi >= dt && phi <= 1.0 - dt && e >= dt && e <= 1.0 - dt;
    if (betweenEdges && pendingResidual == 0.0f && phi == nextPulsePhase && w == nextPulseWidth)
    {
        x = nextPulseInput;
        integral = nextPulseIntegral;
    }
    else
    {
        float b = phi < static_cast<double>(w) ? 1.0f : -1.0f;
        const float startResidual = stepResidual(phi, dt);
        b += startResidual;
        b -= stepResidual(e, dt);
        b += pendingResidual;
        float c = 0.025f * static_cast<float>(2.0 * phi - 1.0);
        c -= 0.025f * startResidual;
        x = (b - c) * 1.12f;
        integral = fastTanhIntegral(x);
    }
    pendingResidual = 0.0f;

    advancePlain(phi, dt, wrapped, wrapFraction);

    const float y = saturate(x, integral) * 1.02f;
    outputState += (y - outputState) * outputCoefficient;

    // As for the saw: the next sample's shaper input and its integral, should it land between
    // the edges with the same width, are formed here, away from the path to its output.
    nextPulsePhase = phase;
    nextPulseWidth = w;
    nextPulseInput = pulseBetweenEdges(phase, w);
    nextPulseIntegral = fastTanhIntegral(nextPulseInput);
    return outputState;
}

} // namespace VynDSP
