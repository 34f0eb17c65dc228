#pragma once

// Generated test signals for the sample matcher.

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace orvelin::test::signals
{

constexpr double twoPi = 6.283185307179586;

// A mono (or stereo, with `right` as the second channel) buffer from a sample function of time.
inline juce::AudioBuffer<float> make(int numSamples, double sampleRate, const std::function<float(double)>& left,
                                     const std::function<float(double)>& right = {})
{
    juce::AudioBuffer<float> buffer(right ? 2 : 1, numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        const double t = i / sampleRate;
        buffer.setSample(0, i, left(t));
        if (right)
            buffer.setSample(1, i, right(t));
    }
    return buffer;
}

inline std::function<float(double)> sine(double hz, double amplitude = 0.5)
{
    return [=](double t) { return static_cast<float>(amplitude * std::sin(twoPi * hz * t)); };
}

inline std::function<float(double)> square(double hz, double amplitude = 0.5)
{
    return [=](double t) { return static_cast<float>(std::sin(twoPi * hz * t) >= 0.0 ? amplitude : -amplitude); };
}

// A sine dying away with time constant `tau` seconds, as a plucked string does.
inline std::function<float(double)> pluck(double hz, double tau)
{
    return [=](double t) { return static_cast<float>(0.8 * std::exp(-t / tau) * std::sin(twoPi * hz * t)); };
}

enum class Wave
{
    saw,
    square,
    pulse25,
    triangle
};

// A band-limited wave: the sum of its harmonics up to 12 kHz (sawtooth 1/n; square 1/n, odd n;
// pulse of duty d |sin(pi n d)| / n; triangle 1/n^2, odd n, alternating), peaking at 0.5. One
// cycle is summed into a table that is read with linear interpolation.
inline std::function<float(double)> bandLimited(Wave wave, double hz)
{
    constexpr int size = 4096;
    auto table = std::make_shared<std::vector<double>>(size, 0.0);
    const double pi = twoPi / 2.0;
    for (int n = 1; n * hz < 12000.0 && n < size / 2; ++n)
    {
        double a = 0.0;
        double phase = 0.0;
        switch (wave)
        {
        case Wave::saw:
            a = 1.0 / n;
            break;
        case Wave::square:
            a = n % 2 ? 1.0 / n : 0.0;
            break;
        case Wave::pulse25:
            a = std::sin(pi * n * 0.25) / n;
            phase = -pi * n * 0.25; // centred on the pulse, as a duty cycle gives it
            break;
        case Wave::triangle:
            a = n % 2 ? ((n / 2) % 2 ? -1.0 : 1.0) / (n * n) : 0.0;
            break;
        }
        if (a == 0.0)
            continue;
        for (int i = 0; i < size; ++i)
            (*table)[static_cast<size_t>(i)] += a * std::sin(twoPi * n * i / size + phase);
    }
    double peak = 0.0;
    for (double v : *table)
        peak = std::max(peak, std::abs(v));
    for (double& v : *table)
        v *= 0.5 / peak;
    return [=](double t)
    {
        double cycle = t * hz;
        cycle -= std::floor(cycle);
        const double position = cycle * size;
        const int i = static_cast<int>(position) % size;
        const double frac = position - std::floor(position);
        return static_cast<float>((*table)[static_cast<size_t>(i)] * (1.0 - frac) +
                                  (*table)[static_cast<size_t>((i + 1) % size)] * frac);
    };
}

// Uniform white noise; each call of the returned function draws the next value.
inline std::function<float(double)> noise(double amplitude, unsigned seed)
{
    auto engine = std::make_shared<std::mt19937>(seed);
    return [=](double)
    {
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        return static_cast<float>(amplitude) * u(*engine);
    };
}

inline std::vector<float> toVector(const juce::AudioBuffer<float>& buffer)
{
    return std::vector<float>(buffer.getReadPointer(0), buffer.getReadPointer(0) + buffer.getNumSamples());
}

} // namespace orvelin::test::signals
