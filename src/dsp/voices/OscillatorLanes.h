#pragma once

#include "dsp/voices/PolyBLEPOscillator.h"

#include <bit>
#include <cstdint>

namespace VynDSP
{

// Whether the lane path (renderSawLanes) takes `o` this sample: a plain sawtooth with its phase
// in [0, 1), an increment in (0, 0.25), and no sync correction owed or shaper state to clear.
// The ranges are read from the bit patterns, as the oscillator's straight path does: a phase
// whose bits are below those of 1.0 is exactly one in [+0, 1), and an increment whose bits less
// one are below those of 0.25 less one is exactly one in (0, 0.25) (no sign, no NaN). A pending
// residual of any bits but those of +0 goes to render.
inline bool takesSawLanes(const PolyBLEPOscillator& o) noexcept
{
    constexpr uint64_t oneBits = 0x3ff0000000000000u;
    constexpr uint64_t quarterBits = 0x3fd0000000000000u;
    return (o.shape == PolyBLEPOscillator::saw) & (o.waveIndex < PolyBLEPOscillator::firstWavetableWave) &
           !(o.syncedLastSample | o.shaperPrimed) & (std::bit_cast<uint32_t>(o.pendingResidual) == 0u) &
           (std::bit_cast<uint64_t>(o.phase) < oneBits) &
           (std::bit_cast<uint64_t>(o.phaseIncrement) - 1u < quarterBits - 1u);
}

// Renders `subSamples` (1..4) consecutive samples of each of `count` oscillators, all of which
// takesSawLanes, side by side in SIMD lanes: out[k][i] is sample i of osc[k], exactly what
// `subSamples` calls of osc[k]->render(false, 0.0, nullptr, nullptr) give, and every
// oscillator is left as those calls leave it. out[k] must have room for four samples: the slots
// past `subSamples` may be overwritten.
void renderSawLanes(PolyBLEPOscillator* const* osc, float* const* out, int count, int subSamples) noexcept;

// renderSawLanes for any oscillators that take no sync input this sample: those that
// takesSawLanes run in lanes, every other one runs its own render (and has only its first
// `subSamples` slots written).
void renderOscillatorsFree(PolyBLEPOscillator* const* osc, float* const* out, int count, int subSamples) noexcept;

} // namespace VynDSP
