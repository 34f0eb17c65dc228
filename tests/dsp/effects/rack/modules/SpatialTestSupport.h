#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace orvelin::test
{

inline std::vector<float> impulse(size_t n, size_t at = 0)
{
    std::vector<float> v(n, 0.0f);
    v[at] = 1.0f;
    return v;
}

// Index of the largest magnitude at or after `from`.
inline size_t peakIndex(const std::vector<float>& x, size_t from = 0)
{
    size_t best = from;
    for (size_t i = from; i < x.size(); ++i)
        if (std::abs(x[i]) > std::abs(x[best]))
            best = i;
    return best;
}

// First index at or after `from` whose magnitude passes `threshold`; the size when none does.
inline size_t firstAbove(const std::vector<float>& x, float threshold, size_t from = 0)
{
    for (size_t i = from; i < x.size(); ++i)
        if (std::abs(x[i]) > threshold)
            return i;
    return x.size();
}

} // namespace orvelin::test
