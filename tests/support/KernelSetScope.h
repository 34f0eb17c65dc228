#pragma once

#include "dsp/simd/VoiceSimd.h"

namespace VynTest
{

// Runs every kernel on one instruction set while alive, and puts back the set used before.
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
