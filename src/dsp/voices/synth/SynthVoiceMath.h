#pragma once

#include "dsp/voices/synth/SynthVoice.h"

#include <cmath>
#include <cstdint>

namespace VynDSP
{

// Small arithmetic the synthesizer voice's sample steps share (SynthVoiceRender.cpp,
// SynthVoiceChain.cpp).
namespace SynthVoiceMath
{

constexpr double kRadiansPerCycle = 6.283185307179586;
constexpr float kSignedToUnit = 4.656612873077393e-10f; // 2^-31

inline float clampToRange(float x, float lo, float hi) noexcept
{
    return x > lo ? (x < hi ? x : hi) : lo;
}

inline uint32_t xorshift32(uint32_t x) noexcept
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

inline float signedUnit(uint32_t s) noexcept
{
    return static_cast<float>(static_cast<int32_t>(s)) * kSignedToUnit;
}

// Carries a restarted note's step across one point of the oversampled chain: on `capture` the
// jump from the last value is taken as the offset, which then decays by `coefficient` a sub-sample.
inline float carryStep(float value, float& last, float& offset, bool capture, float coefficient) noexcept
{
    if (capture)
        offset = last - value;
    if (std::abs(offset) > SynthVoice::declickFloor)
    {
        value += offset;
        offset *= coefficient;
    }
    else
    {
        offset = 0.0f;
    }
    last = value;
    return value;
}

} // namespace SynthVoiceMath

} // namespace VynDSP
