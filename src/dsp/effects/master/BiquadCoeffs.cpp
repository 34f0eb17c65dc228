/*
 * Turns a band's shape, frequency, gain and Q into the coefficients of a second-order section, and
 * works out the gain such a section has at a frequency. The design runs in double precision with
 * a0 left in place; the division by a0 and the narrowing to float come last. The response is
 * computed from those stored floats, so it includes their rounding. To evaluate many bands at one
 * frequency, take the phasor once and pass it to each band.
 */
#include "dsp/effects/master/BiquadCoeffs.h"

#include <algorithm>
#include <cmath>

namespace VynDSP
{

const char* filterTypeName(FilterType type) noexcept
{
    static constexpr const char* names[numFilterTypes] = {"Bell",  "Low Shelf", "Low Cut",    "High Shelf", "High Cut",
                                                          "Notch", "Band Pass", "Tilt Shelf", "Flat Tilt"};
    const int i = static_cast<int>(type);
    return i >= 0 && i < numFilterTypes ? names[i] : "";
}

void BiquadCoeffs::calculate(FilterType type, float freqHz, float gainDb, float q, double sampleRate) noexcept
{
    *this = {};
    // The identity is already set above, so every early return in this function leaves a band that
    // passes the signal unchanged.
    if (!std::isfinite(freqHz) || !std::isfinite(gainDb) || !std::isfinite(q))
        return;

    const double fs = sampleRate > 1000.0 && std::isfinite(sampleRate) ? sampleRate : 44100.0;
    // Staying below half the rate keeps s, and so alpha, above zero; at 44100 Hz the ceiling is
    // 21829.5 Hz.
    const double f0 = freqHz < 10.0f ? 10.0 : std::min(static_cast<double>(freqHz), 0.495 * fs);
    const double w0 = 2.0 * 3.14159265358979323846 * f0 / fs;
    const double c = std::cos(w0);
    const double s = std::sin(w0);
    const double Q = q < 0.1f ? 0.1 : std::min(static_cast<double>(q), 20.0);
    const double alpha = s / (2.0 * Q);
    // Dividing by 40 gives the square root of the linear gain: the bell reaches A * A at f0, so
    // +12 dB gives A of about 1.995 and a peak of about 3.98.
    const double A = std::pow(10.0, gainDb / 40.0);

    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a0 = 1.0, a1 = 0.0, a2 = 0.0;
    // The low shelf with its gain term `g` (A for the plain shelf, sqrt A for the tilt, which
    // keeps the plain shelf's slope term).
    const auto lowShelf = [&](double g, double B)
    {
        // The coefficient sums give a gain of g * g at 0 Hz and 1 at half the rate.
        b0 = g * ((g + 1.0) - (g - 1.0) * c + B);
        b1 = 2.0 * g * ((g - 1.0) - (g + 1.0) * c);
        b2 = g * ((g + 1.0) - (g - 1.0) * c - B);
        a0 = (g + 1.0) + (g - 1.0) * c + B;
        a1 = -2.0 * ((g - 1.0) + (g + 1.0) * c);
        a2 = (g + 1.0) + (g - 1.0) * c - B;
    };
    switch (type)
    {
    case FilterType::Bell:
        b0 = 1.0 + alpha * A;
        b1 = -2.0 * c;
        b2 = 1.0 - alpha * A;
        a0 = 1.0 + alpha / A;
        a1 = -2.0 * c;
        a2 = 1.0 - alpha / A;
        break;
    case FilterType::LowShelf:
        lowShelf(A, 2.0 * std::sqrt(A) * alpha);
        break;
    case FilterType::LowCut:
        b0 = (1.0 + c) / 2.0;
        b1 = -(1.0 + c);
        b2 = (1.0 + c) / 2.0;
        a0 = 1.0 + alpha;
        a1 = -2.0 * c;
        a2 = 1.0 - alpha;
        break;
    case FilterType::HighShelf:
    {
        const double B = 2.0 * std::sqrt(A) * alpha;
        b0 = A * ((A + 1.0) + (A - 1.0) * c + B);
        b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * c);
        b2 = A * ((A + 1.0) + (A - 1.0) * c - B);
        a0 = (A + 1.0) - (A - 1.0) * c + B;
        a1 = 2.0 * ((A - 1.0) - (A + 1.0) * c);
        a2 = (A + 1.0) - (A - 1.0) * c - B;
        break;
    }
    case FilterType::HighCut:
        b0 = (1.0 - c) / 2.0;
        b1 = 1.0 - c;
        b2 = (1.0 - c) / 2.0;
        a0 = 1.0 + alpha;
        a1 = -2.0 * c;
        a2 = 1.0 - alpha;
        break;
    case FilterType::Notch:
        b0 = 1.0;
        b1 = -2.0 * c;
        b2 = 1.0;
        a0 = 1.0 + alpha;
        a1 = -2.0 * c;
        a2 = 1.0 - alpha;
        break;
    case FilterType::BandPass:
        // Numerator and denominator match at f0, so the peak is 0 dB whatever the Q.
        b0 = alpha;
        b1 = 0.0;
        b2 = -alpha;
        a0 = 1.0 + alpha;
        a1 = -2.0 * c;
        a2 = 1.0 - alpha;
        break;
    case FilterType::TiltShelf:
    {
        // Half the gain in decibels of the plain shelf at the same slope.
        const double S = std::sqrt(A);
        // S * S is A, so a +6 dB setting lifts the lows by 3 dB.
        lowShelf(S, 2.0 * S * alpha);
        break;
    }
    case FilterType::FlatTilt:
    {
        // A peak with twice the decibels of the knob and a fixed bandwidth; the band's Q is unused.
        const double G = std::pow(10.0, gainDb / 20.0);
        const double J = s / 2.0;
        // The floor, reached below -60 dB, keeps the divisions by Gp finite.
        const double Gp = std::max(G, 0.001);
        b0 = 1.0 + J * G;
        b1 = -2.0 * c;
        b2 = 1.0 - J * G;
        a0 = 1.0 + J / Gp;
        a1 = -2.0 * c;
        a2 = 1.0 - J / Gp;
        break;
    }
    default:
        return;
    }

    // Written as a negated comparison so that a NaN a0 also returns here.
    if (!(std::abs(a0) > 1e-9))
        return;
    this->b0 = static_cast<float>(b0 / a0);
    this->b1 = static_cast<float>(b1 / a0);
    this->b2 = static_cast<float>(b2 / a0);
    this->a1 = static_cast<float>(a1 / a0);
    this->a2 = static_cast<float>(a2 / a0);
}

BiquadCoeffs::Phasor BiquadCoeffs::phasorAt(double freqHz, double sampleRate) noexcept
{
    const double fs = sampleRate > 1000.0 ? sampleRate : 44100.0;
    const double w = 2.0 * 3.14159265358979323846 * freqHz / fs;
    return {std::cos(w), std::sin(w), std::cos(2.0 * w), std::sin(2.0 * w)};
}

double BiquadCoeffs::magnitudeDb(double freqHz, double sampleRate) const noexcept
{
    return magnitudeDb(phasorAt(freqHz, sampleRate));
}

double BiquadCoeffs::magnitudeDb(const Phasor& at) const noexcept
{
    // The sines enter with a positive sign here and in the numerator, which conjugates both and
    // leaves the magnitude unchanged.
    const double dRe = 1.0 + a1 * at.cos1 + a2 * at.cos2, dIm = a1 * at.sin1 + a2 * at.sin2;
    const double d = dRe * dRe + dIm * dIm;
    if (d < 1e-12)
        return 0.0;
    const double nRe = b0 + b1 * at.cos1 + b2 * at.cos2, nIm = b1 * at.sin1 + b2 * at.sin2;
    const double m = (nRe * nRe + nIm * nIm) / d;
    // m is a ratio of squared magnitudes, hence 10 and not 20: 0.25 gives about -6 dB.
    return m > 1e-12 ? 10.0 * std::log10(m) : -72.0;
}

} // namespace VynDSP
