#pragma once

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

// The level the kernels use now: the best available unless a test chose another.
VoiceSimd voiceSimd() noexcept;

// Whether the AVX2 level runs where AVX-512 (F and DQ) is there too: lane kernels whose lanes fill
// a 512-bit register may then take sixteen floats a register, with the same result bit for bit.
bool voiceSimdWide() noexcept;

// Makes the kernels use `level` (the best available if `level` is not); returns the level used
// before. For tests that compare the two paths; not for use while audio renders.
VoiceSimd setVoiceSimd(VoiceSimd level) noexcept;

} // namespace VynDSP
