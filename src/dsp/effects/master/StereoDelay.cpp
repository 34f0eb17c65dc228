#include "dsp/effects/master/StereoDelay.h"

#include "dsp/core/ModulatorPhase.h"
#include "dsp/effects/master/DelayLineRead.h"
#include "dsp/effects/master/EffectMath.h"
#include "dsp/simd/SimdPack.h"

#include <algorithm>
#include <cmath>

namespace VynDSP
{

namespace
{
constexpr double radiansPerCycle = 6.283185307179586;
}

void StereoDelay::prepare(double rate)
{
    sampleRate = rate > 0.0 && std::isfinite(rate) ? rate : 44100.0;
    const auto size = static_cast<size_t>(2.5 * sampleRate) + 32;
    leftLine.assign(size, 0.0f);
    rightLine.assign(size, 0.0f);
    smoothedDelay = static_cast<float>(0.35 * sampleRate);
    wobblePhase1 = wobblePhase2 = 0.0;
    makeCoefficients();
    reset();
}

void StereoDelay::reset() noexcept
{
    std::fill(leftLine.begin(), leftLine.end(), 0.0f);
    std::fill(rightLine.begin(), rightLine.end(), 0.0f);
    writeIndex = 0;
    clearFilters();
}

void StereoDelay::clearFilters() noexcept
{
    for (int c = 0; c < 2; ++c)
        dampState[c] = highPassState[c] = previousDamp[c] = 0.0f;
}

void StereoDelay::setDamp(float newDamp) noexcept
{
    if (!std::isfinite(newDamp))
        return;
    const float d = std::clamp(newDamp, 0.0f, 0.95f);
    if (d == damp && sampleRate == coefficientRate)
        return;
    damp = d;
    makeCoefficients();
}

void StereoDelay::makeCoefficients() noexcept
{
    coefficientRate = sampleRate;
    // The repeats' low-pass runs from 4.8 kHz with the knob at 0 down to 1.38 kHz at 0.95.
    const double cutoff = (1.0 - damp) * 3600.0 + 1200.0;
    dampCoefficient =
        std::clamp(static_cast<float>(1.0 - std::exp(-radiansPerCycle * cutoff / sampleRate)), 0.01f, 1.0f);
    highPassCoefficient = static_cast<float>(1.0 - std::exp(-radiansPerCycle * 120.0 / sampleRate));
    mixSmoothing = static_cast<float>(1.0 - std::exp(-1.0 / (0.02 * sampleRate)));
}

int64_t StereoDelay::tailSamples() const noexcept
{
    if (mix < 0.001f && smoothedMix < 0.001f)
        return 0;
    // The read glides from where it is toward the TIME set; the wobbles and the interpolator's
    // neighbours reach a little further back. Repeats go out on every pass, so one pass will do.
    const double reach = std::max(static_cast<double>(smoothedDelay), sampleRate * static_cast<double>(time)) +
                         0.74 * sampleRate / 44100.0 + 4.0;
    const auto line = static_cast<double>(std::max(leftLine.size(), rightLine.size()));
    return static_cast<int64_t>(std::ceil(std::clamp(reach, 0.0, line)));
}

void StereoDelay::process(float& left, float& right) noexcept
{
    processBlock(&left, &right, 1);
}

namespace
{
// Samples the block takes at a time where it can: their read positions, wobble sines and
// feedback saturators side by side. The reads are at least the shortest delay behind the
// writes, so a batch's reads all come before its writes where that reaches past the batch.
constexpr int batch = 16;

// One batch's values, stage by stage. Lanes past the batch's count are worked on but never
// used; they are set only so they hold something plain (clearing every array every batch cost
// more than the batch's reads).
struct DelayBatch
{
    alignas(32) float mixes[batch], delays[batch];
    alignas(32) double phases1[batch], phases2[batch];
    // The wobbles' sines, each rounded to float as the plain one is.
    alignas(32) double slow[batch], fast[batch];
    // The reads' positions in each line, and whether every read's four neighbours lie inside
    // it without wrapping.
    alignas(32) int32_t index[2][batch];
    alignas(32) float fraction[2][batch];
    bool clear = true;
    alignas(32) float echoes[2][batch], sources[2][batch], saturated[2][batch];
};

// processBlock's work, compiled for each kernel set (runEffectKernel), F and D that set's float
// and double packs. The delay's state is taken into the members for the block, so that it stays
// in registers between samples, and handed back at its end.
template <typename F, typename D> struct DelayBlock
{
    // Both channels' repeat filters and saturators side by side: lane 0 left, lane 1 right.
    using P = simd::Pack<float, 4>;
    using D2 = simd::Pack<double, 2>;

    StereoDelay& d;
    float* const lineL;
    float* const lineR;
    const int32_t n;
    const float target;
    float sm, delay;
    double phase1, phase2;
    int32_t w;
    P damped, high, previous;
    const float dampK, highK;
    // The settings too: the lines' stores are floats and would otherwise make every sample load
    // them again.
    const float targetMix, smoothing, repeats;
    const bool crossed;
    const double wobbleScale;
    const double step1, step2;
    // How far the wobbles move a read, with room for the rounding of the position.
    const double wobbleReach;

    ORVELIN_SIMD_INLINE DelayBlock(StereoDelay& delayEffect, int32_t length, float targetDelay) noexcept
        : d(delayEffect), lineL(d.leftLine.data()), lineR(d.rightLine.data()), n(length), target(targetDelay),
          sm(d.smoothedMix), delay(d.smoothedDelay), phase1(d.wobblePhase1), phase2(d.wobblePhase2), w(d.writeIndex),
          damped(stereoPair(d.dampState[0], d.dampState[1])), high(stereoPair(d.highPassState[0], d.highPassState[1])),
          previous(stereoPair(d.previousDamp[0], d.previousDamp[1])), dampK(d.dampCoefficient),
          highK(1.0f - d.highPassCoefficient), targetMix(d.mix), smoothing(d.mixSmoothing), repeats(d.feedback),
          crossed(d.pingPong), wobbleScale(d.sampleRate), step1(d.wobbleStep1), step2(d.wobbleStep2),
          wobbleReach(0.74 * wobbleScale / 44100.0)
    {
    }

    ORVELIN_SIMD_INLINE void handBack() noexcept
    {
        d.dampState[0] = leftOf(damped);
        d.dampState[1] = rightOf(damped);
        d.highPassState[0] = leftOf(high);
        d.highPassState[1] = rightOf(high);
        d.previousDamp[0] = leftOf(previous);
        d.previousDamp[1] = rightOf(previous);
        d.smoothedMix = sm;
        d.smoothedDelay = delay;
        d.wobblePhase1 = phase1;
        d.wobblePhase2 = phase2;
        d.writeIndex = w;
    }

    ORVELIN_SIMD_INLINE void run(float* left, float* right, int numSamples) noexcept
    {
        for (int j = 0; j < numSamples;)
        {
            const int count = std::min(batch, numSamples - j);
            if (count > 1 && together(left + j, right + j, count))
            {
                j += count;
                continue;
            }
            single(left + j, right + j);
            ++j;
        }
    }

    // The repeat filters for one sample's echoes: the signal to saturate back into the lines.
    ORVELIN_SIMD_INLINE P filter(float echoLeft, float echoRight) noexcept
    {
        // Only the recirculated signal is darkened and high-passed; the echo heard is the raw read.
        damped = damped + (stereoPair(echoLeft, echoRight) - damped) * dampK;
        high = highK * (high + damped - previous);
        previous = damped;
        const auto settled = simd::finite(high) & simd::finite(damped);
        damped = simd::keep(settled, damped);
        high = simd::keep(settled, high);
        previous = simd::keep(settled, previous);
        return crossed ? swappedPair(high) : high;
    }

    // One sample's writes into the lines and its mix into the output.
    ORVELIN_SIMD_INLINE void write(float* outLeft, float* outRight, float saturatedLeft, float saturatedRight,
                                   float echoLeft, float echoRight, float mix) noexcept
    {
        const float inLeft = std::isfinite(*outLeft) ? *outLeft : 0.0f;
        const float inRight = std::isfinite(*outRight) ? *outRight : 0.0f;
        lineL[w] = saturatedLeft + inLeft;
        lineR[w] = saturatedRight + inRight;
        if (++w >= n)
            w = 0;

        const float dry = 1.0f - 0.35f * mix;
        *outLeft = *outLeft * dry + echoLeft * mix;
        *outRight = *outRight * dry + echoRight * mix;
    }

    // Tape wow and flutter for the next sample: a slow and a fast sine on the read positions,
    // both at once.
    ORVELIN_SIMD_INLINE double nextWobble() noexcept
    {
        advancePhase(phase1, step1);
        advancePhase(phase2, step2);
        alignas(16) double wobbles[2];
        {
            alignas(16) const double phases[2] = {phase1, phase2};
            // Each sine rounded to float, as the plain one is.
            const D2 sines = sinOfTurnsWide(simd::load<D2>(phases));
            simd::store(wobbles, simd::lowToDouble(simd::fromDoubles(sines, sines)));
        }
        return (0.55 * wobbles[0] + 0.18 * wobbles[1]) * wobbleScale / 44100.0;
    }

    // One sample on its own.
    ORVELIN_SIMD_INLINE void single(float* left, float* right) noexcept
    {
        sm += (targetMix - sm) * smoothing;
        if (targetMix < 0.001f && sm < 0.001f)
        {
            // Turned off: the lines are emptied once, so turning it up again starts without old
            // echoes.
            sm = 0.0f;
            if (!d.cleared)
            {
                d.reset();
                w = 0;
                damped = high = previous = stereoPair(0.0f, 0.0f);
                d.cleared = true;
            }
            return;
        }
        d.cleared = false;

        delay += (target - delay) * 0.003f;
        const double wobble = nextWobble();
        const double delayRight = crossed ? 0.75 * delay : delay;
        const float echoLeft = readHermiteAt(lineL, n, hermitePosition(n, w, delay + wobble));
        const float echoRight = readHermiteAt(lineR, n, hermitePosition(n, w, delayRight - wobble));
        const P p = filter(echoLeft, echoRight) * repeats * 1.08f;
        const P saturated = 0.96f * accurateTanh(p + 0.025f * p * p);
        write(left, right, leftOf(saturated), rightOf(saturated), echoLeft, echoRight, sm);
    }

    // `count` (1..batch) samples together; false, with nothing done, where one of them finds the
    // delay off or a read could reach the batch's own writes.
    ORVELIN_SIMD_INLINE bool together(float* left, float* right, int count) noexcept
    {
        DelayBatch b;
        if (!stepGlides(b, count))
            return false;
        wobbleSines(b);
        readPositions(b);
        interpolate(b, count);
        repeatFilters(b, count);
        saturate(b);
        writeAndMix(b, left, right, count);
        return true;
    }

    // The wet amount's and the delay's glides and the wobbles' phases over the batch, taken only
    // where the delay sounds throughout and every read stays clear of the batch's writes.
    ORVELIN_SIMD_INLINE bool stepGlides(DelayBatch& b, int count) noexcept
    {
        for (int k = count; k < batch; ++k)
        {
            b.mixes[k] = b.delays[k] = 0.0f;
            b.phases1[k] = b.phases2[k] = 0.0;
        }
        float s = sm, dl = delay;
        double p1 = phase1, p2 = phase2;
        double shortest = static_cast<double>(dl);
        // A glide at rest (its step rounds away) stays where it is: its samples all take the
        // value it holds, without the chain of dependent steps.
        const bool mixResting = s + (targetMix - s) * smoothing == s;
        const bool delayResting = dl + (target - dl) * 0.003f == dl;
        if (mixResting)
        {
            if (targetMix < 0.001f && s < 0.001f)
                return false;
            std::fill(b.mixes, b.mixes + count, s);
        }
        if (delayResting)
        {
            std::fill(b.delays, b.delays + count, dl);
            shortest = std::min(shortest, crossed ? 0.75 * dl : static_cast<double>(dl));
        }
        for (int k = 0; k < count; ++k)
        {
            if (!mixResting)
            {
                s += (targetMix - s) * smoothing;
                if (targetMix < 0.001f && s < 0.001f)
                    return false;
                b.mixes[k] = s;
            }
            if (!delayResting)
            {
                dl += (target - dl) * 0.003f;
                b.delays[k] = dl;
                shortest = std::min(shortest, crossed ? 0.75 * dl : static_cast<double>(dl));
            }
            advancePhase(p1, step1);
            advancePhase(p2, step2);
            b.phases1[k] = p1;
            b.phases2[k] = p2;
        }
        if (!(shortest - wobbleReach > batch + 3))
            return false;
        sm = s;
        delay = dl;
        phase1 = p1;
        phase2 = p2;
        d.cleared = false;
        return true;
    }

    // The wobbles' sines side by side, each rounded to float as the plain one is.
    ORVELIN_SIMD_INLINE void wobbleSines(DelayBatch& b) const noexcept
    {
        for (int k = 0; k < batch; k += D::width)
        {
            const D slow = sinOfTurnsWide(simd::load<D>(b.phases1 + k));
            simd::store(b.slow + k, simd::lowToDouble(simd::fromDoubles(slow, slow)));
            const D fast = sinOfTurnsWide(simd::load<D>(b.phases2 + k));
            simd::store(b.fast + k, simd::lowToDouble(simd::fromDoubles(fast, fast)));
        }
    }

    // The reads' positions side by side, each as hermitePosition gives it where one step round
    // the line brings it inside (a position further out takes hermitePosition itself).
    ORVELIN_SIMD_INLINE void readPositions(DelayBatch& b) const noexcept
    {
        const double length = static_cast<double>(n);
        bool inside = true; // every position within the line after one step
        for (int k = 0; k < batch; k += F::width)
        {
            const F delayPack = simd::load<F>(b.delays + k);
            const D delayParts[2] = {simd::lowToDouble(delayPack), simd::highToDouble(delayPack)};
            D fractionParts[2][2];
            for (int h = 0; h < 2; ++h)
            {
                const int j = k + h * D::width;
                const D wobble =
                    (0.55 * simd::load<D>(b.slow + j) + 0.18 * simd::load<D>(b.fast + j)) * wobbleScale / 44100.0;
                const D r = linereads::writePositions<D>(w, j, length);
                const D dl = delayParts[h];
                const D positions[2] = {r - (dl + wobble), r - ((crossed ? 0.75 * dl : dl) - wobble)};
                for (int c = 0; c < 2; ++c)
                    fractionParts[c][h] = linereads::indexAndFraction(
                        linereads::wrappedOnce(positions[c], length, inside, b.clear), b.index[c] + j);
            }
            for (int c = 0; c < 2; ++c)
                simd::store(b.fraction[c] + k, simd::fromDoubles(fractionParts[c][0], fractionParts[c][1]));
        }
        if (!inside)
            farReadPositions(b);
    }

    // The same one by one, for a batch with a read further out.
    ORVELIN_SIMD_INLINE void farReadPositions(DelayBatch& b) const noexcept
    {
        int32_t r = w;
        for (int k = 0; k < batch; ++k)
        {
            const double wobble = (0.55 * b.slow[k] + 0.18 * b.fast[k]) * wobbleScale / 44100.0;
            const double delayRight = crossed ? 0.75 * b.delays[k] : b.delays[k];
            const HermitePosition positions[2] = {hermitePosition(n, r, b.delays[k] + wobble),
                                                  hermitePosition(n, r, delayRight - wobble)};
            for (int c = 0; c < 2; ++c)
            {
                b.index[c][k] = positions[c].index;
                b.fraction[c][k] = positions[c].fraction;
            }
            if (++r >= n)
                r = 0;
        }
        b.clear = false;
    }

    // The reads' interpolation side by side, each as readHermiteAt gives it.
    ORVELIN_SIMD_INLINE void interpolate(DelayBatch& b, int count) const noexcept
    {
        for (int c = 0; c < 2; ++c)
            for (int k = count; k < batch; ++k)
                b.sources[c][k] = 0.0f;
        const float* const lines[2] = {lineL, lineR};
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < batch; k += F::width)
            {
                F around[4];
                if (b.clear)
                    linereads::neighbours(lines[c], b.index[c] + k, around);
                else
                    linereads::wrappedNeighbours(lines[c], n, b.index[c] + k, around);
                const F y = hermite4(simd::load<F>(b.fraction[c] + k), around[0], around[1], around[2], around[3]);
                simd::store(b.echoes[c] + k, simd::keep(simd::finite(y), y));
            }
    }

    // The repeat filters sample by sample, first without their guard: a value that stops being
    // finite stays so through both filters to the batch's end, so finite ends show the guard
    // would have changed nothing, and it then stays off the chain from sample to sample.
    // Otherwise the batch's filtering goes again from its start with the guard.
    ORVELIN_SIMD_INLINE void repeatFilters(DelayBatch& b, int count) noexcept
    {
        const P startDamped = damped, startHigh = high, startPrevious = previous;
        for (int k = 0; k < count; ++k)
        {
            damped = damped + (stereoPair(b.echoes[0][k], b.echoes[1][k]) - damped) * dampK;
            high = highK * (high + damped - previous);
            previous = damped;
            const P source = crossed ? swappedPair(high) : high;
            b.sources[0][k] = leftOf(source);
            b.sources[1][k] = rightOf(source);
        }
        if (simd::laneBits(simd::finite(high) & simd::finite(damped)) != simd::everyLane(high))
        {
            damped = startDamped;
            high = startHigh;
            previous = startPrevious;
            for (int k = 0; k < count; ++k)
            {
                const P source = filter(b.echoes[0][k], b.echoes[1][k]);
                b.sources[0][k] = leftOf(source);
                b.sources[1][k] = rightOf(source);
            }
        }
    }

    // The feedback saturators side by side.
    ORVELIN_SIMD_INLINE void saturate(DelayBatch& b) const noexcept
    {
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < batch; k += F::width)
            {
                const F p = simd::load<F>(b.sources[c] + k) * repeats * 1.08f;
                simd::store(b.saturated[c] + k, 0.96f * accurateTanh(p + 0.025f * p * p));
            }
    }

    // The lines' writes and the output's mix: side by side where a whole batch's writes do not
    // wrap, each as write gives it; else one by one.
    ORVELIN_SIMD_INLINE void writeAndMix(const DelayBatch& b, float* left, float* right, int count) noexcept
    {
        if (count == batch && w + batch <= n)
        {
            float* const outs[2] = {left, right};
            float* const to[2] = {lineL + w, lineR + w};
            for (int c = 0; c < 2; ++c)
                for (int k = 0; k < batch; k += F::width)
                {
                    const F in = simd::loadUnaligned<F>(outs[c] + k);
                    simd::storeUnaligned(to[c] + k,
                                         simd::load<F>(b.saturated[c] + k) + simd::keep(simd::finite(in), in));
                    const F amount = simd::load<F>(b.mixes + k);
                    const F dry = 1.0f - 0.35f * amount;
                    simd::storeUnaligned(outs[c] + k, in * dry + simd::load<F>(b.echoes[c] + k) * amount);
                }
            w += batch;
            if (w >= n)
                w = 0;
        }
        else
            for (int k = 0; k < count; ++k)
                write(left + k, right + k, b.saturated[0][k], b.saturated[1][k], b.echoes[0][k], b.echoes[1][k],
                      b.mixes[k]);
    }
};

template <typename F, typename D>
ORVELIN_SIMD_INLINE void runDelay(StereoDelay& d, float* left, float* right, int numSamples) noexcept
{
    if (d.leftLine.empty() || d.rightLine.empty())
        return;

    const auto n = static_cast<int32_t>(std::min(d.leftLine.size(), d.rightLine.size()));
    const float target = std::clamp(static_cast<float>(d.sampleRate * d.time), 16.0f, static_cast<float>(n - 8));
    if (d.sampleRate != d.wobbleStepRate)
    {
        d.wobbleStepRate = d.sampleRate;
        d.wobbleStep1 = 0.65 / d.sampleRate;
        d.wobbleStep2 = 8.2 / d.sampleRate;
    }

    DelayBlock<F, D> block(d, n, target);
    block.run(left, right, numSamples);
    block.handBack();
}

} // namespace

void StereoDelay::processBlock(float* left, float* right, int numSamples) noexcept
{
    runEffectKernel(
        [&](auto target) noexcept
        {
            using Target = decltype(target);
            runDelay<EffectFloats<Target>, EffectDoubles<Target>>(*this, left, right, numSamples);
        });
}

} // namespace VynDSP
