#include "dsp/simd/VoiceSimd.h"

namespace VynDSP
{

KernelSet bestKernelSet() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    // AVX-512 with VL as well: some kernels take the 32 vector registers and the mask registers
    // for their 256-bit lanes (every processor with DQ has it).
    static const KernelSet best =
        !__builtin_cpu_supports("avx2") ? KernelSet::baseline
        : __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl")
            ? KernelSet::avx512
            : KernelSet::avx2;
    return best;
#else
    return KernelSet::baseline;
#endif
}

bool kernelSetAvailable(KernelSet set) noexcept
{
    return static_cast<int>(set) <= static_cast<int>(bestKernelSet());
}

int kernelset::choose() noexcept
{
    int expected = -1;
    const int first = static_cast<int>(bestKernelSet());
    // A set a test chose in the meantime stands.
    return chosen.compare_exchange_strong(expected, first, std::memory_order_relaxed) ? first : expected;
}

KernelSet useKernelSet(KernelSet set) noexcept
{
    const KernelSet used = kernelSetAvailable(set) ? set : bestKernelSet();
    const int before = kernelset::chosen.exchange(static_cast<int>(used), std::memory_order_relaxed);
    return before >= 0 ? static_cast<KernelSet>(before) : bestKernelSet();
}

KernelSet kernelSetFor(int width) noexcept
{
    const KernelSet widest = kernelSet();
    // Work of four lanes or fewer fills a register of four, which every set has alike.
    if (width <= 4)
        return KernelSet::baseline;
    // Sixteen lanes a register only where more than eight fill it.
    return widest == KernelSet::avx512 && width <= 8 ? KernelSet::avx2 : widest;
}

} // namespace VynDSP
