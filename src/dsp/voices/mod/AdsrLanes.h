#pragma once

#include "dsp/voices/mod/AdsrShape.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace VynDSP
{

// The envelopes of a section's N voices (the strings' sixteen, the brass's eight, or a voice
// alone), voice v in lane v of every row. The lanes step side by side in packs through
// adsrShape::step, so a lane steps exactly as that envelope alone would. Sections have no gate mode and no fast
// release, so neither is kept. No allocation.
template <int N> struct AdsrLanes
{
    static constexpr auto idle = static_cast<int32_t>(adsrShape::idleStage);

    // Sixteen lanes fill one AVX-512 register, whose whole loads want 64-byte rows; fewer lanes
    // load at most 32 bytes at a time. The rows carry that alignment themselves, so the lanes are
    // safe wherever they live, the heap included.
    static constexpr size_t rowAlignment = N * sizeof(float) >= 64 ? 64 : 32;
    alignas(rowAlignment) float level[N], attack[N], decay[N], sustain[N];
    alignas(rowAlignment) float attackCoefficient[N], decayCoefficient[N], releaseCoefficient[N];
    alignas(rowAlignment) int32_t stage[N];
    float release[N]; // seconds: behind releaseCoefficient, for a new rate
    double rate = adsrShape::Unset::rate;

    // Every lane idle at level 0, with the times of an envelope not yet set, worked out for the rate.
    AdsrLanes() noexcept
    {
        for (int v = 0; v < N; ++v)
        {
            reset(v);
            write(v, {});
        }
    }

    // Every lane's coefficients worked out again for `newRate` (adsrShape::usableRate); the
    // levels and stages stay.
    void prepare(double newRate) noexcept
    {
        rate = adsrShape::usableRate(newRate);
        for (int v = 0; v < N; ++v)
            write(v, {attack[v], decay[v], sustain[v], release[v]});
    }

    // Lane v silent at once; its times stay.
    void reset(int v) noexcept
    {
        level[v] = 0.0f;
        stage[v] = idle;
    }

    // Lane v takes the times `t`, its coefficients worked out again only where one moved, and goes
    // on from where it stands.
    void set(int v, const adsrShape::Times& t) noexcept
    {
        if (t.attack != attack[v] || t.decay != decay[v] || t.sustain != sustain[v] || t.release != release[v])
            write(v, t);
    }

    // Lane v takes the times `t` and rises again from the level where it stands, so that a
    // retrigger never clicks.
    void start(int v, const adsrShape::Times& t) noexcept
    {
        write(v, t);
        stage[v] = static_cast<int32_t>(adsrShape::attackStage);
    }

    // Lane v into its release, where it runs.
    void startRelease(int v) noexcept
    {
        if (stage[v] != idle)
            stage[v] = static_cast<int32_t>(adsrShape::releaseStage);
    }

    bool isActive(int v) const noexcept { return stage[v] != idle; }

    // Whether lane v stands still (adsrShape::atRest out of gate mode, in branches: a section
    // asks for every voice every sample); `out` gets its output.
    bool atRest(int v, float& out) const noexcept
    {
        const float l = level[v];
        bool rest = false;
        if (stage[v] == static_cast<int32_t>(adsrShape::sustainStage))
            rest = std::isfinite(sustain[v]) && adsrShape::sameBits(l, sustain[v]);
        else if (stage[v] == idle)
            rest = adsrShape::sameBits(l, 0.0f);
        out = l > 1.0f ? 1.0f : (l > 0.0f ? l : 0.0f); // NaN to 0
        return rest;
    }

    // One step of every lane from `levels` and `stages` (packs of all N lanes), which it advances;
    // the rows themselves stay as they were.
    template <typename Lanes, typename Stages>
    ORVELIN_SIMD_INLINE Lanes step(Lanes& levels, Stages& stages) const noexcept
    {
        const Stages noGate = simd::broadcast<Stages>(0);
        return adsrShape::step(levels, stages, noGate, simd::load<Lanes>(attack), simd::load<Lanes>(decay),
                               simd::load<Lanes>(sustain), simd::load<Lanes>(attackCoefficient),
                               simd::load<Lanes>(decayCoefficient), simd::load<Lanes>(releaseCoefficient),
                               simd::broadcast<Lanes>(0.0f));
    }

    // step where every lane is in the attack stage (`rising`) or every one in the decay stage:
    // that stage's arithmetic of adsrShape::step alone, in the same order, so each such lane steps
    // exactly as the full step would. Lanes in another stage get a meaningless result; the caller
    // keeps only the lanes it checked.
    template <bool rising, typename Lanes, typename Stages>
    ORVELIN_SIMD_INLINE Lanes stepOneStage(Lanes& levels, Stages& stages) const noexcept
    {
        using namespace simd;
        using namespace simd::control;
        Lanes next;
        if constexpr (rising)
        {
            next = adsrShape::charged(levels, load<Lanes>(attack), load<Lanes>(attackCoefficient));
            const auto full = ge(next, 1.0f);
            next = select(full, uniform<Lanes>(1.0f), next);
            stages = pickStage(full, adsrShape::decayStage, stages);
        }
        else
        {
            const Lanes target = load<Lanes>(sustain);
            next = adsrShape::decayed(levels, load<Lanes>(decay), target, load<Lanes>(decayCoefficient));
            const auto there = adsrShape::arrived(next, levels, target);
            next = select(there, target, next);
            stages = pickStage(there, adsrShape::sustainStage, stages);
        }
        // A non-finite sustain written by an owner must not latch the envelope into NaN.
        next = keep(finite(next), next);
        levels = next;
        return adsrShape::output(next);
    }

    // One step of the lanes set in `mask` (its bits `bits`; packs of all N lanes) where they lie,
    // the other lanes standing still: each stepped lane's output into its lane of `out`, and every
    // lane's stage after the step into `stages`. While every stepped lane rises, or every one
    // decays (the usual cases after a chord), only that stage's arithmetic runs; neither stage
    // falls silent. Unless `takeSilent`, a step in which a stepped lane falls idle is not taken:
    // false returned, the rows, `out` and `stages` as they were.
    template <bool takeSilent, typename Lanes, typename Stages, typename Mask>
    ORVELIN_SIMD_INLINE bool stepWhere(const Mask& mask, uint32_t bits, Lanes& out, Stages& stages) noexcept
    {
        const Lanes levelBefore = simd::load<Lanes>(level);
        const Stages stageBefore = simd::load<Stages>(stage);
        Lanes next = levelBefore;
        Stages after = stageBefore;
        constexpr auto attackStage = static_cast<int32_t>(adsrShape::attackStage);
        constexpr auto decayStage = static_cast<int32_t>(adsrShape::decayStage);
        const uint32_t rising = simd::laneBits(simd::eq(stageBefore, attackStage)) & bits;
        const uint32_t decaying = rising == bits ? 0u : simd::laneBits(simd::eq(stageBefore, decayStage)) & bits;
        Lanes o;
        if (rising == bits || decaying == bits)
            o = rising == bits ? stepOneStage<true>(next, after) : stepOneStage<false>(next, after);
        else
        {
            o = step(next, after);
            if (!takeSilent && (simd::laneBits(simd::eq(after, idle)) & bits) != 0)
                return false;
        }
        stages = simd::select(mask, after, stageBefore);
        simd::store(level, simd::select(mask, next, levelBefore));
        simd::store(stage, stages);
        out = simd::select(mask, o, out);
        return true;
    }

private:
    void write(int v, const adsrShape::Times& t) noexcept
    {
        attack[v] = t.attack;
        decay[v] = t.decay;
        sustain[v] = t.sustain;
        release[v] = t.release;
        const adsrShape::Coefficients c = adsrShape::coefficientsFor(t.attack, t.decay, t.release, false, rate);
        attackCoefficient[v] = c.attack;
        decayCoefficient[v] = c.decay;
        releaseCoefficient[v] = c.release;
    }
};

} // namespace VynDSP
