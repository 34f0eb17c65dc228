#pragma once

// Generated test signals for the sample matcher.

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <functional>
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
