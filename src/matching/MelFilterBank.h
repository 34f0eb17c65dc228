#pragma once

#include <vector>

namespace VynDSP
{

// Triangular mel-spaced band weights over the bins of one FFT size at one sample rate, for the
// sample matcher's spectral loss and accuracy.
class MelFilterBank
{
public:
    static constexpr int numBands = 40;

    // Fills the weights: numBands bands of fftSize / 2 weights each, indexed by FFT bin, edges
    // evenly spaced in mel from minHz to maxHz (at most 0.49 x sampleRate).
    void init(int fftSize, double sampleRate, float minHz, float maxHz);

    // The bank of the matcher's measures (1024-point FFT, 40 Hz .. 14 kHz) for a sample rate,
    // built once per rate and shared by every thread; safe to call from several threads at once.
    static const MelFilterBank& forSampleRate(double sampleRate);

    std::vector<std::vector<float>> weights;
};

} // namespace VynDSP
