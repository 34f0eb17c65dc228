#pragma once

#include "dsp/simd/VoiceSimd.h"

namespace VynTest
{

// Runs every kernel on one instruction set while it lives, then restores the set used before.
struct KernelSetScope
{
    explicit KernelSetScope(VynDSP::KernelSet set) noexcept : previous(VynDSP::useKernelSet(set)) {}
    ~KernelSetScope() { VynDSP::useKernelSet(previous); }
    KernelSetScope(const KernelSetScope&) = delete;
    KernelSetScope& operator=(const KernelSetScope&) = delete;

    VynDSP::KernelSet previous;
};

} // namespace VynTest
