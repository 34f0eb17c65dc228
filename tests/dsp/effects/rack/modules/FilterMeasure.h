#pragma once

// Measurements shared by the rack's filter module tests: gain at chosen frequencies from noise
// (averaged spectra of output over input), the gain of a steady sine, and the check that a module
// which never skips its work keeps its state current at mix 0.

#include "../RackHarness.h"
#include "Spectrum.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace orvelin::test
{

// Gain in decibels at each of `freqs`, from `seconds` of white noise of `amplitude` through one
// slot of `type`: Welch averages of windowed spectra, output power over input power summed over
// +-1/12 octave around each frequency. The first 0.1 s is left out so the filter has settled.
inline std::vector<double> noiseResponseDb(int type, std::array<float, 5> knobs, const std::vector<double>& freqs,
                                           double rate = 48000.0, float amplitude = 0.02f, double seconds = 2.0)
{
    RackHarness h(rate);
    h.setSlot(0, type, knobs);
    const auto n = static_cast<size_t>(seconds * rate);
    const auto in = whiteNoise(n, 77, amplitude);
    const auto out = h.run(in).left;
    constexpr size_t segment = 8192;
    std::vector<double> powerIn(segment / 2 + 1, 0.0), powerOut(segment / 2 + 1, 0.0);
    for (auto start = static_cast<size_t>(0.1 * rate); start + segment <= n; start += segment / 2)
    {
        const auto pi = windowedPowerSpectrum(std::vector<float>(in.begin() + start, in.begin() + start + segment));
        const auto po = windowedPowerSpectrum(std::vector<float>(out.begin() + start, out.begin() + start + segment));
        for (size_t k = 0; k < pi.size(); ++k)
        {
            powerIn[k] += pi[k];
            powerOut[k] += po[k];
        }
    }
    std::vector<double> gains;
    for (const double f : freqs)
    {
        const double binHz = rate / segment;
        const auto lo = static_cast<size_t>(std::floor(f * std::pow(2.0, -1.0 / 12.0) / binHz));
        const auto hi = static_cast<size_t>(std::ceil(f * std::pow(2.0, 1.0 / 12.0) / binHz));
        double sumIn = 0.0, sumOut = 0.0;
        for (size_t k = lo; k <= hi && k < powerIn.size(); ++k)
        {
            sumIn += powerIn[k];
            sumOut += powerOut[k];
        }
        gains.push_back(10.0 * std::log10(sumOut / sumIn));
    }
    return gains;
}

// Gain in decibels of a steady sine of `hz` through one slot of `type`, from the RMS of the last
// 0.1 s of a 0.5 s render, on the left and the right.
inline std::array<double, 2> sineGainDb(int type, std::array<float, 5> knobs, double hz, double rate = 48000.0,
                                        float amplitude = 0.1f)
{
    RackHarness h(rate);
    h.setSlot(0, type, knobs);
    const auto n = static_cast<size_t>(0.5 * rate);
    const auto in = sineWave(n, hz, rate, amplitude);
    const auto out = h.run(in);
    const auto tail = static_cast<size_t>(0.1 * rate);
    auto rmsOf = [&](const std::vector<float>& x)
    {
        double sum = 0.0;
        for (size_t i = n - tail; i < n; ++i)
            sum += static_cast<double>(x[i]) * x[i];
        return std::sqrt(sum / static_cast<double>(tail));
    };
    const double reference = rmsOf(in);
    return {20.0 * std::log10(rmsOf(out.left) / reference), 20.0 * std::log10(rmsOf(out.right) / reference)};
}

// A module that never skips its work: at mix 0 the signal passes untouched, and once the mix is
// raised the output is what a slot that ran at full mix all along gives, since the state kept
// following the input.
inline void expectStateFollowsAtMixZero(int type, std::array<float, 5> knobs)
{
    const auto first = whiteNoise(4800, 21, 0.5f);
    const auto second = whiteNoise(4800, 22, 0.5f);
    RackHarness quiet, wet;
    auto silentKnobs = knobs;
    silentKnobs[4] = 0.0f;
    quiet.setSlot(0, type, silentKnobs);
    wet.setSlot(0, type, knobs);
    EXPECT_EQ(quiet.run(first).left, first);
    wet.run(first);
    quiet.setKnobs(0, knobs);
    const auto a = quiet.run(second);
    const auto b = wet.run(second);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
}

// Preparing an instance again at another rate gives what a fresh instance at that rate gives:
// nothing tuned for the old rate survives.
inline void expectPrepareRetunes(int type, std::array<float, 5> knobs)
{
    const auto in = whiteNoise(4800, 23, 0.5f);
    RackHarness moved(48000.0);
    moved.setSlot(0, type, knobs);
    moved.run(in);
    moved->sampleRate = 96000.0;
    moved.setSlot(0, type, knobs);
    RackHarness fresh(96000.0);
    fresh.setSlot(0, type, knobs);
    EXPECT_EQ(moved.run(in).left, fresh.run(in).left);
}

} // namespace orvelin::test
