#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <vector>

namespace VynDSP
{

// Hann-windowed magnitude spectra of fixed-size frames, for the sample matcher's detectors and
// measures. Owns its FFT and buffers, so each analysis on each thread uses its own.
class SpectrumFrame
{
public:
    explicit SpectrumFrame(int order)
        : fft(order), size(1 << order), window(static_cast<size_t>(size)), data(static_cast<size_t>(2 * size))
    {
        // The symmetric window, zero at both ends, as the analysis tables were tuned with.
        const double denominator = static_cast<double>(size - 1);
        for (int i = 0; i < size; ++i)
            window[static_cast<size_t>(i)] =
                static_cast<float>(0.5 * (1.0 - std::cos(2.0 * juce::MathConstants<double>::pi * i / denominator)));
    }

    int getSize() const noexcept { return size; }

    // Magnitudes |X[k]| (unnormalised) of the windowed frame samples[start .. start + size - 1];
    // bins 0 .. size / 2 are valid afterwards through magnitude().
    void analyse(const float* samples, int start)
    {
        for (int i = 0; i < size; ++i)
            data[static_cast<size_t>(i)] = samples[start + i] * window[static_cast<size_t>(i)];
        transform();
    }

    // Magnitudes of a frame given unwindowed (a single cycle, or any prepared frame).
    void analyseRaw(const float* samples)
    {
        std::copy(samples, samples + size, data.begin());
        transform();
    }

    float magnitude(int bin) const noexcept { return data[static_cast<size_t>(bin)]; }

private:
    void transform()
    {
        std::fill(data.begin() + size, data.end(), 0.0f);
        fft.performFrequencyOnlyForwardTransform(data.data(), true);
    }

    juce::dsp::FFT fft;
    int size;
    std::vector<float> window;
    std::vector<float> data;
};

} // namespace VynDSP
