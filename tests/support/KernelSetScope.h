#pragma once

#include "dsp/simd/VoiceSimd.h"

#include <vector>

namespace VynTest
{

// Runs the kernels on one instruction set while alive, and puts the set used before back.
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

// Every set this processor can run, the baseline first.
inline std::vector<VynDSP::KernelSet> availableKernelSets()
{
    std::vector<VynDSP::KernelSet> sets;
    for (const auto set : {VynDSP::KernelSet::baseline, VynDSP::KernelSet::avx2, VynDSP::KernelSet::avx512})
        if (VynDSP::kernelSetAvailable(set))
            sets.push_back(set);
    return sets;
}

inline const char* kernelSetName(VynDSP::KernelSet set) noexcept
{
    return set == VynDSP::KernelSet::baseline ? "baseline" : set == VynDSP::KernelSet::avx2 ? "avx2" : "avx512";
}

} // namespace VynTest
