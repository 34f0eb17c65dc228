/*
 * Measures test signals by spectrum and by zero crossings. Both spectrum functions copy the real
 * block into a complex vector, transform it with fftInPlace and keep bins 0..n/2. Powers are not
 * scaled by n or by the window's gain, so they are best compared as ratios.
 */
#include "Spectrum.h"

#include <cmath>
#include <utility>

namespace orvelin::test
{

void fftInPlace(std::vector<std::complex<double>>& x)
{
    const size_t n = x.size();
    // Bit-reversal reordering: j counts with its carry running from the top bit down, for n = 8
    // through 4, 2, 6, 1, 5, 3, 7. Swapping only when i < j exchanges each pair once.
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(x[i], x[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const auto step = std::polar(1.0, -2.0 * M_PI / static_cast<double>(len));
        for (size_t start = 0; start < n; start += len)
        {
            std::complex<double> w = 1.0;
            for (size_t k = 0; k < len / 2; ++k, w *= step)
            {
                const auto even = x[start + k];
                const auto odd = x[start + k + len / 2] * w;
                x[start + k] = even + odd;
                x[start + k + len / 2] = even - odd;
            }
        }
    }
}

std::vector<double> powerSpectrum(const std::vector<double>& block)
{
    std::vector<std::complex<double>> x(block.begin(), block.end());
    fftInPlace(x);
    std::vector<double> power(x.size() / 2 + 1);
    for (size_t k = 0; k < power.size(); ++k)
        power[k] = std::norm(x[k]);
    return power;
}

std::vector<double> windowedPowerSpectrum(const std::vector<float>& input)
{
    const size_t n = input.size();
    std::vector<std::complex<double>> x(n);
    for (size_t i = 0; i < n; ++i)
    {
        const double p = 2.0 * M_PI * static_cast<double>(i) / static_cast<double>(n);
        // Periodic form, p dividing by n and not n - 1: the weight is 0.00006 at i = 0 and 1 at i
        // = n / 2.
        const double w = 0.35875 - 0.48829 * std::cos(p) + 0.14128 * std::cos(2 * p) - 0.01168 * std::cos(3 * p);
        x[i] = input[i] * w;
    }
    fftInPlace(x);
    std::vector<double> power(n / 2 + 1);
    for (size_t k = 0; k <= n / 2; ++k)
        power[k] = std::norm(x[k]);
    return power;
}

double midiNoteHz(int key)
{
    return 440.0 * std::pow(2.0, (key - 69) / 12.0);
}

double zeroCrossingFrequency(const std::vector<float>& x, double rate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = 1; i < x.size(); ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            // Linear interpolation: samples -0.25 and 0.75 put the crossing at i - 1 + 0.25. The
            // test above keeps the divisor below zero.
            const double t = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (first < 0.0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    // Crossings at 10, 110 and 210 span two periods, so a rate of 44100 gives 2 * 44100 / 200 =
    // 441 Hz.
    return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
}

} // namespace orvelin::test
