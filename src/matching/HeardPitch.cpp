#include "matching/AudioSampleMatcher.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace VynDSP
{
namespace
{
// The lowest pitch heard as a note rather than felt as a rumble: a period longer than this is
// never the one a candidate is heard at.
constexpr double lowestNoteHz = 25.0;
// Long enough to hold two periods of a 45 Hz note and to average a slow beat away, short enough
// that a plucked note is still sounding over it.
constexpr double windowSeconds = 0.05;
// The difference function's dip where a period is taken, as the pitch detector takes it.
constexpr float periodThreshold = 0.15f;
} // namespace

std::vector<double> AudioSampleMatcher::tenMillisecondEnergies(const float* x, int n, double sampleRate,
                                                               int& blockLength)
{
    blockLength = std::max(1, static_cast<int>(0.01 * sampleRate));
    std::vector<double> energy(x != nullptr && n > 0 ? static_cast<size_t>(n / blockLength) : 0u, 0.0);
    for (size_t b = 0; b < energy.size(); ++b)
        for (int i = 0; i < blockLength; ++i)
        {
            const double v = x[static_cast<int>(b) * blockLength + i];
            energy[b] += v * v;
        }
    return energy;
}

int AudioSampleMatcher::settledStart(const float* x, int n, double sampleRate)
{
    int block = 1;
    const auto level = tenMillisecondEnergies(x, n, sampleRate, block);
    const int blocks = static_cast<int>(level.size());
    if (blocks < 2)
        return 0;
    const double loudest = *std::max_element(level.begin(), level.end());
    int b = 0;
    while (b < blocks - 1 && level[static_cast<size_t>(b)] < 0.25 * loudest) // half the level: a quarter of the energy
        ++b;
    const int start = b * block + static_cast<int>(0.1 * sampleRate);
    const int needed = 3 * roundHalfEven(sampleRate / 35.0);
    return start + needed <= n ? start : 0;
}

float AudioSampleMatcher::heardPitchHz(const float* x, int n, double sampleRate, float expectedHz)
{
    if (x == nullptr || !(sampleRate > 0.0) || !std::isfinite(sampleRate) || !(expectedHz > 0.0f) ||
        !std::isfinite(expectedHz))
        return 0.0f;
    // From an octave and more above the expected period to well past two octaves below it, so
    // that a period doubled by a partial at 1.5 times the fundamental, or tripled by one at 4/3,
    // is found as what it is.
    const double period = sampleRate / expectedHz;
    const int minLag = std::max(2, static_cast<int>(0.4 * period));
    const int maxLag = std::min(static_cast<int>(std::ceil(3.2 * period)), roundHalfEven(sampleRate / lowestNoteHz));
    const int window = std::max(maxLag, roundHalfEven(windowSeconds * sampleRate));
    if (maxLag <= minLag + 1 || window + maxLag > n)
        return 0.0f;
    const int start = std::clamp(settledStart(x, n, sampleRate), 0, n - window - maxLag);

    // The difference function d(t) = sum (x[j] - x[j + t])^2 over the window, from the
    // windows' energies and their cross-correlation, which one transform gives for every lag.
    int order = 1;
    while ((1 << order) < window + maxLag)
        ++order;
    const int size = 1 << order;
    juce::dsp::FFT fft(order);
    std::vector<float> a(static_cast<size_t>(2 * size), 0.0f), b(static_cast<size_t>(2 * size), 0.0f);
    std::copy(x + start, x + start + window, a.begin());
    std::copy(x + start, x + start + window + maxLag, b.begin());
    fft.performRealOnlyForwardTransform(a.data(), true);
    fft.performRealOnlyForwardTransform(b.data(), true);
    for (int k = 0; k <= size / 2; ++k)
    {
        // conj(A) x B: the correlation of the window with the signal that follows it.
        const float ar = a[static_cast<size_t>(2 * k)], ai = a[static_cast<size_t>(2 * k + 1)];
        const float br = b[static_cast<size_t>(2 * k)], bi = b[static_cast<size_t>(2 * k + 1)];
        b[static_cast<size_t>(2 * k)] = ar * br + ai * bi;
        b[static_cast<size_t>(2 * k + 1)] = ar * bi - ai * br;
    }
    fft.performRealOnlyInverseTransform(b.data());

    std::vector<double> energy(static_cast<size_t>(window + maxLag) + 1, 0.0); // prefix sums of x^2
    for (int i = 0; i < window + maxLag; ++i)
        energy[static_cast<size_t>(i) + 1] =
            energy[static_cast<size_t>(i)] + static_cast<double>(x[start + i]) * x[start + i];
    const double own = energy[static_cast<size_t>(window)];
    if (!(own > 1.0e-9))
        return 0.0f;

    std::vector<float> normalised(static_cast<size_t>(maxLag) + 1, 1.0f);
    double running = 0.0;
    for (int t = 1; t <= maxLag; ++t)
    {
        const double shifted = energy[static_cast<size_t>(t + window)] - energy[static_cast<size_t>(t)];
        const double d = std::max(0.0, own + shifted - 2.0 * b[static_cast<size_t>(t)]);
        running += d;
        normalised[static_cast<size_t>(t)] = running > 1.0e-12 ? static_cast<float>(d * t / running) : 1.0f;
    }
    auto at = [&normalised](int t) { return normalised[static_cast<size_t>(t)]; };

    int lag = -1;
    for (int t = minLag; t <= maxLag && lag < 0; ++t)
        if (at(t) < periodThreshold)
        {
            lag = t;
            while (lag < maxLag && at(lag + 1) < at(lag))
                ++lag;
        }
    if (lag < 0)
    {
        lag = minLag;
        for (int t = minLag + 1; t <= maxLag; ++t)
            if (at(t) < at(lag))
                lag = t;
    }
    if (lag >= maxLag)
        return static_cast<float>(sampleRate / lag);
    const float den = 2.0f * (2.0f * at(lag) - at(lag - 1) - at(lag + 1));
    const float shift = std::abs(den) > 1.0e-6f ? (at(lag + 1) - at(lag - 1)) / den : 0.0f;
    return static_cast<float>(sampleRate / (lag + static_cast<double>(shift)));
}

} // namespace VynDSP
