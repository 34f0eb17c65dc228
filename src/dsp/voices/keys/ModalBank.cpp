#include "dsp/voices/keys/ModalBank.h"

#include "dsp/simd/SimdPack.h"
#include "dsp/simd/VoiceSimd.h"

#include <cstring>
#include <type_traits>

namespace VynDSP
{

namespace
{

// Lanes j and j + 8 first, then j and j + 4, then the last four pairwise: the same additions in
// the same order for both register widths.
template <typename P> ORVELIN_SIMD_INLINE float fold(const P& p) noexcept
{
    simd::Register<float, 4> x;
    if constexpr (P::registerWidth == 4)
        x = (p.r[0] + p.r[2]) + (p.r[1] + p.r[3]);
    else
    {
        const auto s = p.r[0] + p.r[1];
        x = __builtin_shufflevector(s, s, 0, 1, 2, 3) + __builtin_shufflevector(s, s, 4, 5, 6, 7);
    }
    return (x[0] + x[1]) + (x[2] + x[3]);
}

// Sixteen lanes per step whatever the register width (4 x 4 or 8 x 2), each lane summing the same
// modes, and the lanes folded in one fixed order: the two instruction sets agree bit for bit.
template <typename P> ORVELIN_SIMD_INLINE float tickLanes(ModalBank& b) noexcept
{
    static_assert(P::width == 16 && ModalBank::maxModes % 16 == 0);
    P sum = simd::broadcast<P>(0.0f);
    P weighted = simd::broadcast<P>(0.0f);
    for (int i = 0; i < b.count; i += P::width)
    {
        const P re = simd::load<P>(b.stateRe + i);
        const P im = simd::load<P>(b.stateIm + i);
        const P c = simd::load<P>(b.rotationCos + i);
        const P s = simd::load<P>(b.rotationSin + i);
        const P nextIm = re * s + im * c;
        simd::store(b.stateRe + i, re * c - im * s);
        simd::store(b.stateIm + i, nextIm);
        sum = sum + nextIm;
        weighted = weighted + nextIm * simd::load<P>(b.weight + i);
    }
    b.weightedSum = fold(weighted);
    return fold(sum);
}

} // namespace

void ModalBank::clear() noexcept
{
    count = 0;
    weightedSum = 0.0f;
    for (float* row : {stateRe, stateIm, rotationCos, rotationSin, weight})
        std::memset(row, 0, sizeof(stateRe));
}

float ModalBank::tick(KernelSet set) noexcept
{
    float out = 0.0f;
    // Sixteen lanes a step on every set, in registers of eight at most: 4 x 4 on the baseline,
    // else 8 x 2.
    runKernel<8>(set,
                 [&](auto target)
                 {
                     constexpr int width = decltype(target)::floats;
                     out = tickLanes<simd::Pack<float, width, 16 / width>>(*this);
                 });
    return out;
}

} // namespace VynDSP
