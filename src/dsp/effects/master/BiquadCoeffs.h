#pragma once

namespace VynDSP
{

// The band shapes of the master equalizer. The value is what the equalizer stores and saves.
enum class FilterType : int
{
    Bell = 0,
    LowShelf = 1,
    LowCut = 2,
    HighShelf = 3,
    HighCut = 4,
    Notch = 5,
    BandPass = 6,
    TiltShelf = 7,
    FlatTilt = 8,
};

constexpr int numFilterTypes = 9;

// The name the equalizer editor shows for a shape; "" for a value outside the nine.
const char* filterTypeName(FilterType type) noexcept;

// The coefficients of one second-order section, already divided by a0:
// y = b0 x + b1 x[-1] + b2 x[-2] - a1 y[-1] - a2 y[-2]. The identity passes the signal unchanged.
struct BiquadCoeffs
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;

    // Overwrites the five coefficients with the given shape. Rates of 1000 Hz and below count as
    // 44.1 kHz, the frequency is held to 10 Hz..0.495 fs and Q to 0.1..20; an unknown shape or a
    // non-finite argument gives the identity.
    void calculate(FilterType type, float freqHz, float gainDb, float q, double sampleRate) noexcept;

    // e^-jw and e^-2jw at a frequency (rates of 1000 Hz and below count as 44.1 kHz): worked out
    // once per frequency, it serves every band drawn there.
    struct Phasor
    {
        double cos1, sin1, cos2, sin2;
    };
    static Phasor phasorAt(double freqHz, double sampleRate) noexcept;

    // The section's gain in decibels at a frequency: 0 dB where the denominator vanishes (no
    // defined response), -72 dB for a null deep enough that a logarithm would run away.
    double magnitudeDb(double freqHz, double sampleRate) const noexcept;
    double magnitudeDb(const Phasor& at) const noexcept;

    bool isIdentity() const noexcept { return b0 == 1.0f && b1 == 0.0f && b2 == 0.0f && a1 == 0.0f && a2 == 0.0f; }
    bool operator==(const BiquadCoeffs&) const = default;
};

} // namespace VynDSP
