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
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
#else
    return false;
#endif
}

VoiceSimd bestLevel() noexcept
{
    static const bool avx2 = detectAvx2();
    return avx2 ? VoiceSimd::avx2 : VoiceSimd::baseline;
}

std::atomic<int>& chosenLevel() noexcept
{
    static std::atomic<int> level {static_cast<int>(bestLevel())};
    return level;
}

} // namespace

bool voiceSimdAvailable(VoiceSimd level) noexcept
{
    return level == VoiceSimd::baseline || bestLevel() == VoiceSimd::avx2;
}

VoiceSimd voiceSimd() noexcept
{
    return static_cast<VoiceSimd>(chosenLevel().load(std::memory_order_relaxed));
}

bool voiceSimdWide() noexcept
{
    static const bool wide = detectAvx512();
    return wide && voiceSimd() == VoiceSimd::avx2;
}

VoiceSimd setVoiceSimd(VoiceSimd level) noexcept
{
    const VoiceSimd used = voiceSimdAvailable(level) ? level : bestLevel();
    return static_cast<VoiceSimd>(chosenLevel().exchange(static_cast<int>(used), std::memory_order_relaxed));
}

} // namespace VynDSP
