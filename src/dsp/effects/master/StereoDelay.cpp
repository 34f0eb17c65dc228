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
    dampCoefficient = std::clamp(static_cast<float>(1.0 - std::exp(-radiansPerCycle * cutoff / sampleRate)), 0.01f, 1.0f);
    highPassCoefficient = static_cast<float>(1.0 - std::exp(-radiansPerCycle * 120.0 / sampleRate));
    mixSmoothing = static_cast<float>(1.0 - std::exp(-1.0 / (0.02 * sampleRate)));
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

// processBlock's work, compiled for each kernel set (runEffectKernel), F and D that set's float
// and double packs.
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

    // The state lives in locals for the block, so that it stays in registers between samples.
    float* const lineL = d.leftLine.data();
    float* const lineR = d.rightLine.data();
    float sm = d.smoothedMix, delay = d.smoothedDelay;
    double phase1 = d.wobblePhase1, phase2 = d.wobblePhase2;
    int32_t w = d.writeIndex;
    // Both channels' repeat filters and saturators side by side: lane 0 left, lane 1 right.
    using P = simd::Pack<float, 4>;
    using D2 = simd::Pack<double, 2>;
    const auto pair = [](float l, float r) { return stereoPair(l, r); };
    P damped = pair(d.dampState[0], d.dampState[1]);
    P high = pair(d.highPassState[0], d.highPassState[1]);
    P previous = pair(d.previousDamp[0], d.previousDamp[1]);
    const float dampK = d.dampCoefficient, highK = 1.0f - d.highPassCoefficient;
    // The settings too: the lines' stores are floats and would otherwise make every sample load
    // them again.
    const float targetMix = d.mix, smoothing = d.mixSmoothing, repeats = d.feedback;
    const bool crossed = d.pingPong;
    const double wobbleScale = d.sampleRate;
    const double step1 = d.wobbleStep1, step2 = d.wobbleStep2;
    // How far the wobbles move a read, with room for the rounding of the position.
    const double wobbleReach = 0.74 * wobbleScale / 44100.0;

    // The repeat filters for one sample's echoes: the signal to saturate back into the lines.
    const auto filter = [&](float echoLeft, float echoRight) noexcept
    {
        // Only the recirculated signal is darkened and high-passed; the echo heard is the raw read.
        damped = damped + (pair(echoLeft, echoRight) - damped) * dampK;
        high = highK * (high + damped - previous);
        previous = damped;
        const auto settled = simd::finite(high) & simd::finite(damped);
        damped = simd::keep(settled, damped);
        high = simd::keep(settled, high);
        previous = simd::keep(settled, previous);
        return crossed ? swappedPair(high) : high;
    };
    const auto write = [&](float* outLeft, float* outRight, float saturatedLeft, float saturatedRight, float echoLeft,
                           float echoRight, float mix) noexcept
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
    };

    // One sample on its own.
    const auto single = [&](int j) noexcept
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
                damped = high = previous = pair(0.0f, 0.0f);
                d.cleared = true;
            }
            return;
        }
        d.cleared = false;

        delay += (target - delay) * 0.003f;

        // Tape wow and flutter: a slow and a fast sine on the read positions, both at once.
        advancePhase(phase1, step1);
        advancePhase(phase2, step2);
        alignas(16) double wobbles[2];
        {
            alignas(16) const double phases[2] = {phase1, phase2};
            // Each sine rounded to float, as the plain one is.
            const D2 sines = sinOfTurnsWide(simd::load<D2>(phases));
            simd::store(wobbles, simd::lowToDouble(simd::fromDoubles(sines, sines)));
        }
        const double wobble = (0.55 * wobbles[0] + 0.18 * wobbles[1]) * wobbleScale / 44100.0;

        const double delayRight = crossed ? 0.75 * delay : delay;
        const float echoLeft = readHermiteAt(lineL, n, hermitePosition(n, w, delay + wobble));
        const float echoRight = readHermiteAt(lineR, n, hermitePosition(n, w, delayRight - wobble));
        const P p = filter(echoLeft, echoRight) * repeats * 1.08f;
        const P saturated = 0.96f * accurateTanh(p + 0.025f * p * p);
        write(left + j, right + j, leftOf(saturated), rightOf(saturated), echoLeft, echoRight, sm);
    };

    // `count` (1..batch) samples together; false, with nothing done, where one of them finds the
    // delay off or a read could reach the batch's own writes.
    const auto together = [&](int j, int count) noexcept
    {
        // Lanes past `count` are worked on but never used; they are set only so they hold
        // something plain (clearing every array every batch cost more than the batch's reads).
        alignas(32) float mixes[batch], delays[batch];
        alignas(32) double phases1[batch], phases2[batch];
        for (int k = count; k < batch; ++k)
        {
            mixes[k] = delays[k] = 0.0f;
            phases1[k] = phases2[k] = 0.0;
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
            std::fill(mixes, mixes + count, s);
        }
        if (delayResting)
        {
            std::fill(delays, delays + count, dl);
            shortest = std::min(shortest, crossed ? 0.75 * dl : static_cast<double>(dl));
        }
        for (int k = 0; k < count; ++k)
        {
            if (!mixResting)
            {
                s += (targetMix - s) * smoothing;
                if (targetMix < 0.001f && s < 0.001f)
                    return false;
                mixes[k] = s;
            }
            if (!delayResting)
            {
                dl += (target - dl) * 0.003f;
                delays[k] = dl;
                shortest = std::min(shortest, crossed ? 0.75 * dl : static_cast<double>(dl));
            }
            advancePhase(p1, step1);
            advancePhase(p2, step2);
            phases1[k] = p1;
            phases2[k] = p2;
        }
        if (!(shortest - wobbleReach > batch + 3))
            return false;
        sm = s;
        delay = dl;
        phase1 = p1;
        phase2 = p2;
        d.cleared = false;

        // Each sine rounded to float, as the plain one is.
        alignas(32) double slow[batch], fast[batch];
        for (int k = 0; k < batch; k += D::width)
        {
            const D a = sinOfTurnsWide(simd::load<D>(phases1 + k));
            simd::store(slow + k, simd::lowToDouble(simd::fromDoubles(a, a)));
            const D b = sinOfTurnsWide(simd::load<D>(phases2 + k));
            simd::store(fast + k, simd::lowToDouble(simd::fromDoubles(b, b)));
        }

        // The reads' positions side by side, each as hermitePosition gives it where one step round
        // the line brings it inside (a position further out takes hermitePosition itself).
        alignas(32) int32_t index[2][batch];
        alignas(32) float fraction[2][batch];
        const double length = static_cast<double>(n);
        bool inside = true; // every position within the line after one step
        bool clear = true;  // and every read's four neighbours too, without wrapping
        for (int k = 0; k < batch; k += F::width)
        {
            const F delayPack = simd::load<F>(delays + k);
            const D delayParts[2] = {simd::lowToDouble(delayPack), simd::highToDouble(delayPack)};
            D fractionParts[2][2];
            for (int h = 0; h < 2; ++h)
            {
                const int j = k + h * D::width;
                const D wobble =
                    (0.55 * simd::load<D>(slow + j) + 0.18 * simd::load<D>(fast + j)) * wobbleScale / 44100.0;
                const D r = linereads::writePositions<D>(w, j, length);
                const D dl = delayParts[h];
                const D positions[2] = {r - (dl + wobble), r - ((crossed ? 0.75 * dl : dl) - wobble)};
                for (int c = 0; c < 2; ++c)
                    fractionParts[c][h] = linereads::indexAndFraction(
                        linereads::wrappedOnce(positions[c], length, inside, clear), index[c] + j);
            }
            for (int c = 0; c < 2; ++c)
                simd::store(fraction[c] + k, simd::fromDoubles(fractionParts[c][0], fractionParts[c][1]));
        }
        if (!inside)
        {
            int32_t r = w;
            for (int k = 0; k < batch; ++k)
            {
                const double wobble = (0.55 * slow[k] + 0.18 * fast[k]) * wobbleScale / 44100.0;
                const double delayRight = crossed ? 0.75 * delays[k] : delays[k];
                const HermitePosition positions[2] = {hermitePosition(n, r, delays[k] + wobble),
                                                      hermitePosition(n, r, delayRight - wobble)};
                for (int c = 0; c < 2; ++c)
                {
                    index[c][k] = positions[c].index;
                    fraction[c][k] = positions[c].fraction;
                }
                if (++r >= n)
                    r = 0;
            }
            clear = false;
        }

        // Their interpolation side by side (each as readHermiteAt gives it), then the repeat
        // filters sample by sample.
        alignas(32) float echoes[2][batch], sources[2][batch];
        for (int c = 0; c < 2; ++c)
            for (int k = count; k < batch; ++k)
                sources[c][k] = 0.0f;
        const float* const lines[2] = {lineL, lineR};
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < batch; k += F::width)
            {
                F around[4];
                if (clear)
                    linereads::neighbours(lines[c], index[c] + k, around);
                else
                    linereads::wrappedNeighbours(lines[c], n, index[c] + k, around);
                const F y = hermite4(simd::load<F>(fraction[c] + k), around[0], around[1], around[2], around[3]);
                simd::store(echoes[c] + k, simd::keep(simd::finite(y), y));
            }
        // The repeat filters first without their guard: a value that stops being finite stays so
        // through both filters to the batch's end, so finite ends show the guard would have
        // changed nothing, and it then stays off the chain from sample to sample. Otherwise the
        // batch's filtering goes again from its start with the guard.
        {
            const P startDamped = damped, startHigh = high, startPrevious = previous;
            for (int k = 0; k < count; ++k)
            {
                damped = damped + (pair(echoes[0][k], echoes[1][k]) - damped) * dampK;
                high = highK * (high + damped - previous);
                previous = damped;
                const P source = crossed ? swappedPair(high) : high;
                sources[0][k] = leftOf(source);
                sources[1][k] = rightOf(source);
            }
            if (simd::laneBits(simd::finite(high) & simd::finite(damped)) != simd::everyLane(high))
            {
                damped = startDamped;
                high = startHigh;
                previous = startPrevious;
                for (int k = 0; k < count; ++k)
                {
                    const P source = filter(echoes[0][k], echoes[1][k]);
                    sources[0][k] = leftOf(source);
                    sources[1][k] = rightOf(source);
                }
            }
        }

        alignas(32) float saturated[2][batch];
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < batch; k += F::width)
            {
                const F p = simd::load<F>(sources[c] + k) * repeats * 1.08f;
                simd::store(saturated[c] + k, 0.96f * accurateTanh(p + 0.025f * p * p));
            }

        if (count == batch && w + batch <= n)
        {
            // The writes and the mix side by side where the batch's writes do not wrap, each as
            // write gives it.
            float* const outs[2] = {left + j, right + j};
            float* const to[2] = {lineL + w, lineR + w};
            for (int c = 0; c < 2; ++c)
                for (int k = 0; k < batch; k += F::width)
                {
                    const F in = simd::loadUnaligned<F>(outs[c] + k);
                    simd::storeUnaligned(to[c] + k, simd::load<F>(saturated[c] + k) + simd::keep(simd::finite(in), in));
                    const F amount = simd::load<F>(mixes + k);
                    const F dry = 1.0f - 0.35f * amount;
                    simd::storeUnaligned(outs[c] + k, in * dry + simd::load<F>(echoes[c] + k) * amount);
                }
            w += batch;
            if (w >= n)
                w = 0;
        }
        else
            for (int k = 0; k < count; ++k)
                write(left + j + k, right + j + k, saturated[0][k], saturated[1][k], echoes[0][k], echoes[1][k],
                      mixes[k]);
        return true;
    };

    for (int j = 0; j < numSamples;)
    {
        const int count = std::min(batch, numSamples - j);
        if (count > 1 && together(j, count))
        {
            j += count;
            continue;
        }
        single(j);
        ++j;
    }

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
