#pragma once

#include "dsp/simd/VoiceSimd.h"

namespace VynTest
{

// Makes every kernel run `set` (the best available where this processor lacks it) while the scope
// lasts, and restores the set used before.
class KernelSetScope
{
public:
    explicit KernelSetScope(VynDSP::KernelSet set) noexcept : previous(VynDSP::useKernelSet(set)) {}
    ~KernelSetScope() { VynDSP::useKernelSet(previous); }
    KernelSetScope(const KernelSetScope&) = delete;
    KernelSetScope& operator=(const KernelSetScope&) = delete;

private:
    VynDSP::KernelSet previous;
};

} // namespace VynTest
