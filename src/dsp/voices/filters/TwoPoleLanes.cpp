/*
 * Runs a bank of two-pole filters side by side, giving a low-pass or a notch, with tuning taken
 * from a LadderLanes bank. LadderLanes::set flags the lanes whose coefficients changed; process
 * first has settle turn those flags into this bank's own coefficients, then hands the states to
 * the shared lane runner. The runner works through the LaneKernel specialisation, which steps a
 * group of lanes together. Settling must come first, or the run would use stale coefficients.
 */
#include "dsp/voices/filters/TwoPoleLanes.h"

#include "dsp/voices/filters/FilterLaneRuns.h"

#include <algorithm>
#include <bit>
#include <iterator>

namespace VynDSP
{

namespace ladder
{

// GCC notes that 32-byte vectors would be passed differently with and without AVX; none is ever
// passed: everything below is inlined into the kernels.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

template <> struct LaneKernel<TwoPoleLanes>
{
    template <typename P, typename Slice>
    static LADDER_INLINE void run(const Slice& s, LaneSamples<P>& io, int count, float) noexcept
    {
        // The states stay in locals through the loop and go back to the bank once, after the last
        // sub-sample.
        P s1 = loadBanks<P>(s, [](TwoPoleLanes& b) { return b.state[0]; });
        P s2 = loadBanks<P>(s, [](TwoPoleLanes& b) { return b.state[1]; });
        const P g = loadBanks<P>(s, [](TwoPoleLanes& b) { return b.g; });
        const P damping = loadBanks<P>(s, [](TwoPoleLanes& b) { return b.damping; });
        const P norm = loadBanks<P>(s, [](TwoPoleLanes& b) { return b.norm; });
        const P compensation = loadBanks<P>(s, [](TwoPoleLanes& b) { return b.compensation; });
        // Bank 0's mode decides for the whole run; a mode without the notch flag gives the
        // low-pass.
        const bool notch = modeHas<&FilterModeRow::notch>(s.modeOf(0));
        for (int n = 0; n < count; ++n)
            io.y[n] = twoPoleStep(io.x[n], notch, s1, s2, g, damping, norm, compensation);
        storeBanks(
            s, [](TwoPoleLanes& b) { return b.state[0]; }, s1);
        storeBanks(
            s, [](TwoPoleLanes& b) { return b.state[1]; }, s2);
    }

    // f(a's, b's) for each array a run writes.
    template <typename A, typename B, typename F> static void written(A& a, B& b, F f) noexcept
    {
        // The coefficients are absent because a run just reads them; copyLane copies those itself.
        // A new array that run stores to belongs here too, or copied lanes would lose it.
        f(a.state[0], b.state[0]);
        f(a.state[1], b.state[1]);
    }
};

#pragma GCC diagnostic pop

} // namespace ladder

TwoPoleLanes::TwoPoleLanes() noexcept
{
    // These are the values coefficientsFor gives at g = 0 and resonance 0: q = 0.5, so damping = 2
    // (1 / (2 q)) = 2, and norm = 1 / (0 + 0 + 1) = 1.
    std::fill(std::begin(g), std::end(g), 0.0f);
    std::fill(std::begin(damping), std::end(damping), 2.0f);
    std::fill(std::begin(norm), std::end(norm), 1.0f);
    std::fill(std::begin(compensation), std::end(compensation), 1.0f);
}

void TwoPoleLanes::copyLane(const TwoPoleLanes& source, int from, int to) noexcept
{
    const auto copy = [&](auto& into, const auto& of) { into[to] = of[from]; };
    ladder::LaneKernel<TwoPoleLanes>::written(*this, source, copy);
    copy(g, source.g);
    copy(damping, source.damping);
    copy(norm, source.norm);
    copy(compensation, source.compensation);
}

void TwoPoleLanes::settle(LadderLanes& ladders, uint32_t lanes) noexcept
{
    // Each pass clears the lowest set bit: 0b1010 visits lane 1, then lane 3.
    for (uint32_t due = ladders.coefficientsSet & lanes; due != 0u; due &= due - 1u)
    {
        const int l = std::countr_zero(due);
        ladder::CoefficientValues<float> c;
        ladder::coefficientsFor(ladders.lastCutoff[l], ladders.lastResonance[l], &ladders.radiansPerHz[l], c);
        g[l] = c.svfG;
        damping[l] = c.svfDamping;
        norm[l] = c.svfNorm;
        compensation[l] = ladders.gainCompensation[l];
    }
    // Flags of lanes outside the request stay up, so their changes wait for a later settle.
    ladders.coefficientsSet &= ~lanes;
}

void TwoPoleLanes::process(KernelSet set, uint32_t lanes, const float* in, float* out, int count, FilterMode mode,
                           LadderLanes& ladders) noexcept
{
    settle(ladders, lanes);
    TwoPoleLanes* const bank[1] = {this};
    ladder::run<1>(set, bank, lanes, &in, &out, count, &mode, 0.0f);
}

} // namespace VynDSP
