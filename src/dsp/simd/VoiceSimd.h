#pragma once

#include <atomic>

namespace VynDSP
{

// Instruction set of the voice's lane kernels (drive shapers and decimators of many voices side
// by side). The build targets baseline x86-64; where the processor has AVX2 the kernels take
// eight float lanes per register instead of four. Both give the same result bit for bit.
enum class VoiceSimd
{
    baseline,
    avx2
};

// Whether this processor can run `level`.
bool voiceSimdAvailable(VoiceSimd level) noexcept;

namespace voicesimd
{
// The choice the kernels read several times a sample, kept where a read is one load: bit 0 the
// level used (VoiceSimd::avx2 when set), bit 1 whether the processor has AVX-512 F, DQ and VL; -1
// until first asked for.
inline std::atomic<int> state {-1};
// Detects the processor's levels, stores the first choice in `state` and returns it.
int choose() noexcept;

inline int current() noexcept
{
    const int s = state.load(std::memory_order_relaxed);
    return s >= 0 ? s : choose();
}
} // namespace voicesimd

// The level the kernels use now: the best available unless a test chose another.
inline VoiceSimd voiceSimd() noexcept
{
    return (voicesimd::current() & 1) != 0 ? VoiceSimd::avx2 : VoiceSimd::baseline;
}

// Whether the AVX2 level runs where AVX-512 (F, DQ and VL) is there too: lane kernels whose lanes
// fill a 512-bit register may then take sixteen floats a register, and those of eight lanes the
// AVX-512 registers, with the same result bit for bit.
inline bool voiceSimdWide() noexcept
{
    return (voicesimd::current() & 3) == 3;
}

// The kernel a lane set gathered now runs: 0 baseline, 1 AVX2, 2 AVX-512. Lanes held from one
// call to the next compare it with the one they were gathered for.
inline int voiceSimdKernel() noexcept
{
    return voiceSimd() == VoiceSimd::avx2 ? (voiceSimdWide() ? 2 : 1) : 0;
}

// Makes the kernels use `level` (the best available if `level` is not); returns the level used
// before. For tests that compare the two paths; not for use while audio renders.
VoiceSimd setVoiceSimd(VoiceSimd level) noexcept;

// Whether the AVX2 level may take the AVX-512 kernels (where the processor has them; on by
// default, and again after setVoiceSimd); returns whether it could before. For tests that run
// the AVX2 kernels on a processor with AVX-512; not for use while audio renders.
bool setVoiceSimdWide(bool allowed) noexcept;

} // namespace VynDSP
