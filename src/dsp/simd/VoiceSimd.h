#pragma once

#include <atomic>

namespace VynDSP
{

// The instruction sets every lane kernel (voices, filters, drive, effects) is built for. The
// build targets baseline x86-64; the set a block of work runs is chosen at its engine's block
// entry, from what the processor has and the width of the work (kernelSetFor), and all sets give
// the same result bit for bit.
//   baseline  four floats (two doubles) a register;
//   avx2      eight floats a register;
//   avx512    AVX2 plus AVX-512 F, DQ and VL: sixteen floats a register.
enum class KernelSet
{
    baseline = 0,
    avx2 = 1,
    avx512 = 2
};

// Floats in one vector register of `set`.
constexpr int floatsPerRegister(KernelSet set) noexcept
{
    return set == KernelSet::baseline ? 4 : set == KernelSet::avx2 ? 8 : 16;
}

// What a kernel instantiated for one set knows of it at compile time.
template <KernelSet S> struct KernelTarget
{
    static constexpr KernelSet set = S;
    // Floats and doubles in one vector register of this set.
    static constexpr int floats = floatsPerRegister(S);
    static constexpr int doubles = floats / 2;
    // Whether the wider registers may be taken (the sixteen-float kernels).
    static constexpr bool wide = S == KernelSet::avx512;
};

// The set a stage whose registers hold `floats` floats runs in a block of `set`: the block's, but
// AVX-512 only for registers of sixteen. Its gain is the wider register; for narrower ones AVX2
// has the same instructions (the baseline set lacks some, blends among them, which costs a
// register of four on it about a third more instructions).
constexpr KernelSet kernelSetWithin(KernelSet set, int floats) noexcept
{
    return set == KernelSet::avx512 && floats < 16 ? KernelSet::avx2 : set;
}

namespace kernelset
{
// The set in use, kept where a read is one load (kernels ask for it often); -1 until first asked.
inline std::atomic<int> chosen {-1};
int choose() noexcept;
} // namespace kernelset

// The widest set the kernels may run (the best this processor has, or what a test chose):
// kernelSetFor picks at most this.
inline KernelSet kernelSet() noexcept
{
    const int s = kernelset::chosen.load(std::memory_order_relaxed);
    return static_cast<KernelSet>(s >= 0 ? s : kernelset::choose());
}

// Whether this processor can run `set`.
bool kernelSetAvailable(KernelSet set) noexcept;

// The best set this processor has.
KernelSet bestKernelSet() noexcept;

// Test setting: makes every kernel run `set` from its next call on (the best available where
// this processor lacks `set`) and returns the set used before. Lanes held from one call to the
// next see the change and are gathered again. Not for use while audio renders.
KernelSet useKernelSet(KernelSet set) noexcept;

namespace kernelset::detail
{
// For one set: run<Set>, `kernel` with everything it calls flattened into one function, and
// call<Set>, Kernel {}(target, args...) with what it inlines and nothing flattened.
#define ORVELIN_KERNEL_SET(Set, set, ...)                                                                              \
    template <typename Kernel>                                                                                         \
    __attribute__((noinline, flatten __VA_OPT__(, ) __VA_ARGS__)) void run##Set(Kernel& kernel) noexcept               \
    {                                                                                                                  \
        kernel(KernelTarget<KernelSet::set> {});                                                                       \
    }                                                                                                                  \
    template <typename Kernel, typename... Args>                                                                       \
    __attribute__((noinline __VA_OPT__(, ) __VA_ARGS__)) auto call##Set(Args... args) noexcept                         \
    {                                                                                                                  \
        return Kernel {}(KernelTarget<KernelSet::set> {}, args...);                                                    \
    }
ORVELIN_KERNEL_SET(Baseline, baseline)
ORVELIN_KERNEL_SET(Avx2, avx2, target("avx2"))
ORVELIN_KERNEL_SET(Avx512, avx512, target("avx2,avx512f,avx512dq,avx512vl"))
#undef ORVELIN_KERNEL_SET
} // namespace kernelset::detail

// Runs `kernel` (a callable taking a KernelTarget, usually a generic lambda written once over
// its pack width) compiled for `set`: the one way a kernel picks its instruction set. `set` comes
// from the block entry of the engine that owns the kernel (kernelSetFor), passed down to it.
// A kernel whose registers hold fewer floats than `set`'s names their most, Floats: it runs on
// kernelSetWithin(set, Floats), and only the sets that can give are built.
template <int Floats = 16, typename Kernel> inline void runKernel(KernelSet set, Kernel&& kernel) noexcept
{
    if constexpr (Floats < 16)
    {
        if (kernelSetWithin(set, Floats) == KernelSet::baseline)
            kernelset::detail::runBaseline(kernel);
        else
            kernelset::detail::runAvx2(kernel);
    }
    else
        switch (set)
        {
        case KernelSet::avx512:
            kernelset::detail::runAvx512(kernel);
            break;
        case KernelSet::avx2:
            kernelset::detail::runAvx2(kernel);
            break;
        case KernelSet::baseline:
            kernelset::detail::runBaseline(kernel);
            break;
        }
}

// runKernel with the set known where the kernel is built (a target): compiled for that set alone,
// in a function of its own that `flatten` stops at. For a large stage reached from several places
// or beside other large stages: compiled once, not into every caller, each function stays small
// enough for the compiler (one flattened function of many stages took minutes in the sanitizer
// builds); worth a call where the stage's work is much more.
template <KernelSet S, typename Kernel> inline void runKernel(KernelTarget<S>, Kernel&& kernel) noexcept
{
    if constexpr (S == KernelSet::avx512)
        kernelset::detail::runAvx512(kernel);
    else if constexpr (S == KernelSet::avx2)
        kernelset::detail::runAvx2(kernel);
    else
        kernelset::detail::runBaseline(kernel);
}

// Calls kernel(KernelTarget<S> {}, args...) compiled for `set` (which this processor must have)
// and returns what it returns: runKernel for kernels whose state lives in the lanes they are
// given. `kernel` captures nothing, is marked ORVELIN_INLINED_KERNEL and takes the target and
// then `args` by value (pointers for the state): as the function's own parameters, stores to the
// lanes cannot move them, where captured values would be read again after every such store.
//
// Nothing is flattened: every function the kernel reaches that is to run in the set's registers
// must be always-inline (ORVELIN_SIMD_INLINE); any other call stays a call to a baseline function
// (a wider set's builtin reached that way does not compile). For kernels that keep rare paths (a
// wrap, a fallback) out of line, which flattening would copy whole into the sample loop.
//
// The inlined functions are compiled for the baseline first: there a wider set's pack is no
// register value, so an aggregate of packs they build (a std::pair of masks, say) keeps a slot in
// memory in the wider set's function too. Such helpers give back one pack, or write through
// references.
template <typename Kernel, typename... Args> inline auto callKernelFor(KernelSet set, Kernel, Args... args) noexcept
{
    switch (set)
    {
    case KernelSet::avx512:
        return kernelset::detail::callAvx512<Kernel>(args...);
    case KernelSet::avx2:
        return kernelset::detail::callAvx2<Kernel>(args...);
    case KernelSet::baseline:
        break;
    }
    return kernelset::detail::callBaseline<Kernel>(args...);
}

// The mark of a kernel given to callKernelFor: [](auto target, ...) ORVELIN_INLINED_KERNEL {}.
#define ORVELIN_INLINED_KERNEL noexcept __attribute__((always_inline))

// The set for a block of work `width` lanes wide (voices sounding, filters in a bank): the one
// place the instruction set is chosen. Every engine asks at its block entry and passes the set
// down to its kernels; a stage whose lanes leave the set's registers half empty takes narrower
// registers (kernelSetWithin), never wider ones. Results are the same bit for bit on every set,
// so only speed decides: a wider register pays only where the work fills it; where it would
// stand half empty its longer latencies and the clock it costs make it slower than a narrower
// one.
KernelSet kernelSetFor(int width) noexcept;

} // namespace VynDSP
