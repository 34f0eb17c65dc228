#pragma once

#include <cmath>
#include <cstddef>
#include <cstring>
#include <random>
#include <vector>

namespace orvelin::test
{
// True when two values (or two arrays) hold the same bits: NaNs and signed zeros compare as they
// are stored, which a floating-point == would not.
template <typename T> bool sameBits(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// A repeatable block of white noise, evenly spread over [-amplitude, amplitude].
inline std::vector<float> uniformNoise(int n, float amplitude, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> range(-amplitude, amplitude);
    std::vector<float> v(static_cast<size_t>(n));
    for (auto& x : v)
        x = range(random);
    return v;
}

// The index of the first sample that is not exactly zero (the size when all are).
inline std::size_t firstNonZero(const std::vector<float>& x)
{
    for (std::size_t i = 0; i < x.size(); ++i)
        if (x[i] != 0.0f)
            return i;
    return x.size();
}

inline float gainToDb(float gain)
{
    return 20.0f * std::log10(gain);
}
} // namespace orvelin::test
