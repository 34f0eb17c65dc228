#pragma once

#include "dsp/voices/PolyBLEPOscillator.h"

namespace VynDSP
{

// Renders `subSamples` (1..4) consecutive samples of each of `count` oscillators that take no
// sync input this sample: out[k][i] is sample i of osc[k], exactly what `subSamples` calls of
// osc[k]->render(false, 0.0, nullptr, nullptr) give. Sawtooth oscillators in their normal
// range run side by side in SIMD lanes; every other one runs its own render.
void renderOscillatorsFree(PolyBLEPOscillator* const* osc, float* const* out, int count, int subSamples) noexcept;

} // namespace VynDSP
