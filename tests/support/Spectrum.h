#pragma once

#include <complex>
#include <vector>

namespace orvelin::test
{

// In-place radix-2 FFT in double precision (size a power of two): precise enough to measure
// partials 100 dB down, which the framework's single-precision transform is not.
void fftInPlace(std::vector<std::complex<double>>& x);

// Power |X[k]|^2 of bins 0..n/2 of a real block (size a power of two), unwindowed.
std::vector<double> powerSpectrum(const std::vector<double>& block);

// Power of bins 0..n/2 of a Blackman-Harris windowed block (size a power of two): sidelobes
// low enough to see aliases 90 dB below a partial.
std::vector<double> windowedPowerSpectrum(const std::vector<float>& block);

// Equal-tempered frequency of a MIDI key, A4 (69) = 440 Hz.
double midiNoteHz(int key);

// Frequency from the spacing of the first and last rising zero crossings (interpolated).
double zeroCrossingFrequency(const std::vector<float>& x, double sampleRate);

} // namespace orvelin::test
