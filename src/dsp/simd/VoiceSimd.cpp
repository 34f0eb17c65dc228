#include "dsp/simd/VoiceSimd.h"

#include <atomic>

namespace VynDSP
{

namespace
{

bool detectAvx2() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

bool detectAvx512() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    // VL as well: some kernels take the 32 vector registers and the mask registers for their
    // 256-bit lanes (every processor with DQ has it).
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
           __builtin_cpu_supports("avx512vl");
#else
    return false;
#endif
}

VoiceSimd bestLevel() noexcept
{
    static const bool avx2 = detectAvx2();
    return avx2 ? VoiceSimd::avx2 : VoiceSimd::baseline;
}

int wideBit() noexcept
{
    static const bool wide = detectAvx512();
    return wide ? 2 : 0;
}

} // namespace

int voicesimd::choose() noexcept
{
    int expected = -1;
    const int first = (bestLevel() == VoiceSimd::avx2 ? 1 : 0) | wideBit();
    // A level a test set in the meantime stands.
    return state.compare_exchange_strong(expected, first, std::memory_order_relaxed) ? first : expected;
}

bool voiceSimdAvailable(VoiceSimd level) noexcept
{
    return level == VoiceSimd::baseline || bestLevel() == VoiceSimd::avx2;
}

VoiceSimd setVoiceSimd(VoiceSimd level) noexcept
{
    const VoiceSimd used = voiceSimdAvailable(level) ? level : bestLevel();
    const int next = (used == VoiceSimd::avx2 ? 1 : 0) | wideBit();
    const int before = voicesimd::state.exchange(next, std::memory_order_relaxed);
    const int was = before >= 0 ? before : (bestLevel() == VoiceSimd::avx2 ? 1 : 0);
    return (was & 1) != 0 ? VoiceSimd::avx2 : VoiceSimd::baseline;
}

bool setVoiceSimdWide(bool allowed) noexcept
{
    const int level = voicesimd::current() & 1;
    const int before = voicesimd::state.exchange(level | (allowed ? wideBit() : 0), std::memory_order_relaxed);
    return (before & 2) != 0;
}

} // namespace VynDSP
