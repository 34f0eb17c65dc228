#pragma once

#include "dsp/simd/VoiceSimd.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace VynDSP
{

// Up to 128 exponentially decaying sinusoids, each a complex state turned by a fixed complex
// factor per sample. The arrays are laid out side by side (one per quantity) so a tick runs over
// sixteen modes at a time; slots past `count` are kept at zero state, so the tail of the last
// group of sixteen adds nothing to the sums.
struct ModalBank
{
    static constexpr int maxModes = 128;

    int32_t count = 0;
    float weightedSum = 0.0f;
    alignas(32) float frequency[maxModes] {};
    alignas(32) float decayHeld[maxModes] {};
    alignas(32) float decayDamped[maxModes] {};
    alignas(32) float weight[maxModes] {};
    alignas(32) float stateRe[maxModes] {};
    alignas(32) float stateIm[maxModes] {};
    alignas(32) float rotationCos[maxModes] {};
    alignas(32) float rotationSin[maxModes] {};
    // Per-sample decay factor of each mode's current rotation, kept so that a pitch change alone
    // (a bend, vibrato) does not recompute the exponentials.
    double radius[maxModes] {};

    // Forgets every mode. Note-on only: it clears whole arrays.
    void clear() noexcept;

    // Appends a mode struck with `amplitude` (its rotation is set when the pitch is first applied).
    // Returns false once the bank is full.
    bool add(float hz, float heldRate, float dampedRate, float amplitude, float modeWeight) noexcept
    {
        if (count >= maxModes)
            return false;
        const int i = count++;
        frequency[i] = hz;
        decayHeld[i] = heldRate;
        decayDamped[i] = dampedRate;
        weight[i] = modeWeight;
        stateRe[i] = amplitude;
        stateIm[i] = 0.0f;
        rotationCos[i] = 1.0f;
        rotationSin[i] = 0.0f;
        return true;
    }

    // Drops mode i by moving the last mode into its place; the freed slot goes back to zero.
    void remove(int i) noexcept
    {
        const int last = count - 1;
        radius[i] = radius[last];
        for (float* row : {frequency, decayHeld, decayDamped})
            row[i] = row[last];
        for (float* row : {stateRe, stateIm, rotationCos, rotationSin, weight})
        {
            row[i] = row[last];
            row[last] = 0.0f;
        }
        count = last;
    }

    // Advances every mode one sample on the kernels of `set`; returns the sum of the new imaginary
    // parts and leaves their weighted sum in `weightedSum`.
    float tick(KernelSet set) noexcept;
};

} // namespace VynDSP
