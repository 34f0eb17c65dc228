#pragma once

#include "dsp/core/DspMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace VynDSP
{

// What the granular modules share: a stereo ring buffer of recent input read with a cubic
// Hermite, a grain record, the raised-cosine window and the generator's unit draws.
namespace granular
{

constexpr float twoPi = 6.28318530717958647692f;
constexpr float halfPi = 1.57079632679489661923f;

// The slot is bypassed below this wet share, and the module's state stands still meanwhile.
constexpr float minimumMix = 0.0005f;

inline float unitDraw(std::uint32_t value) noexcept
{
    return static_cast<float>(value & 0xFFFFu) / 65536.0f;
}

// Two draws in a row from the stored state; the state keeps the second.
inline void drawTwo(std::uint32_t& state, float& r1, float& r2) noexcept
{
    std::uint32_t s = state;
    r1 = unitDraw(lcgNext(s));
    r2 = unitDraw(lcgNext(s));
    state = s;
}

inline float mixOf(float p5) noexcept
{
    return std::clamp(p5 / 10.0f, 0.0f, 1.0f);
}

struct StereoRing
{
    double sampleRate = 44100.0;
    std::vector<float> left, right;
    std::uint64_t mask = 0;
    std::uint64_t writeIndex = 0;

    // Message thread. Holds at least `seconds` of audio plus a margin, as a power of two (never
    // below 65536) so every index is masked.
    void prepare(double rate, double seconds)
    {
        sampleRate = rate > 1000.0 && std::isfinite(rate) ? rate : 44100.0;
        const auto wanted = static_cast<std::uint64_t>(std::floor(seconds * sampleRate)) + 64u;
        std::uint64_t length = 65536u;
        while (length < wanted)
            length <<= 1u;
        left.assign(static_cast<size_t>(length), 0.0f);
        right.assign(static_cast<size_t>(length), 0.0f);
        mask = length - 1u;
        writeIndex = 0;
    }

    void clear() noexcept
    {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        writeIndex = 0;
    }

    bool empty() const noexcept { return left.empty(); }
    float length() const noexcept { return static_cast<float>(mask + 1u); }

    // Writes at the write index and returns that index, then advances.
    std::uint64_t push(float l, float r) noexcept
    {
        const std::uint64_t at = writeIndex;
        left[at] = l;
        right[at] = r;
        writeIndex = (at + 1u) & mask;
        return at;
    }

    // Reads both channels at a fractional position, wrapped into the buffer first.
    void read(float pos, float& l, float& r) const noexcept
    {
        const float n = length();
        // Positions stay within a few buffer lengths; anything else (an infinite or NaN knob)
        // reads index 0 rather than looping or casting an undefined value.
        if (!(std::abs(pos) < 16.0f * n))
            pos = 0.0f;
        while (pos < 0.0f)
            pos += n;
        while (pos >= n)
            pos -= n;
        const auto i = static_cast<std::uint64_t>(pos);
        const float t = pos - static_cast<float>(i);
        const std::uint64_t im1 = (i - 1u) & mask, i0 = i & mask, i1 = (i + 1u) & mask, i2 = (i + 2u) & mask;
        l = hermite4(t, left[im1], left[i0], left[i1], left[i2]);
        r = hermite4(t, right[im1], right[i0], right[i1], right[i2]);
    }
};

struct Grain
{
    bool active = false;
    bool reverse = false;
    float start = 0.0f;  // samples; may lie outside the buffer, wrapped when read
    float age = 0.0f;    // samples since the grain started
    float length = 1.0f; // samples
    float rate = 1.0f;   // playback speed
    float gainL = 0.5f;
    float gainR = 0.5f;

    void setPan(float pan) noexcept
    {
        const float a = pan * halfPi;
        gainL = std::cos(a);
        gainR = std::sin(a);
    }
};

template <size_t N> void resetGrains(Grain (&grains)[N], float length, bool reverse = false) noexcept
{
    for (auto& g : grains)
        g = Grain {false, reverse, 0.0f, 0.0f, length, 1.0f, 0.5f, 0.5f};
}

// First inactive grain among the first `searched` slots, or -1.
template <size_t N> int freeGrain(const Grain (&grains)[N], size_t searched = N) noexcept
{
    for (size_t i = 0; i < std::min(searched, N); ++i)
        if (!grains[i].active)
            return static_cast<int>(i);
    return -1;
}

// Plays every active grain into the sums: each one windowed by a raised cosine over its length.
template <size_t N> void readGrains(const StereoRing& ring, Grain (&grains)[N], float& sumL, float& sumR) noexcept
{
    for (auto& g : grains)
    {
        if (!g.active)
            continue;
        const float travel = g.rate * g.age;
        float vl = 0.0f, vr = 0.0f;
        ring.read(g.reverse ? g.start - travel : g.start + travel, vl, vr);
        const float window = 0.5f * (1.0f - std::cos(twoPi * g.age / g.length));
        sumL += g.gainL * window * vl;
        sumR += g.gainR * window * vr;
        g.age += 1.0f;
        if (g.length <= g.age)
            g.active = false;
    }
}

// Spawn counter step: true when the interval is complete (the counter then starts again).
inline bool spawnDue(std::int32_t& counter, std::int32_t interval) noexcept
{
    if (++counter < interval)
        return false;
    counter = 0;
    return true;
}

} // namespace granular
} // namespace VynDSP
