#include "dsp/effects/master/StereoReverb.h"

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
using Line = StereoReverb::Line;

void size(Line& line, int32_t samples)
{
    line.size = samples;
    line.data.assign(static_cast<size_t>(samples), 0.0f);
    line.index = 0;
}

inline void advance(Line& line) noexcept
{
    if (++line.index >= line.size)
        line.index = 0;
}

// x, or 0 where it is not finite. A branch, which the empty asm keeps the compiler from turning
// into a select: the test then stays off the chain from sample to sample while it never holds.
inline void clearIfNotFinite(float& x) noexcept
{
    if (!std::isfinite(x)) [[unlikely]]
    {
        asm volatile("");
        x = 0.0f;
    }
}

// Input diffusion: an all-pass with gain g through the whole line.
inline float diffuse(Line& line, float x, float g) noexcept
{
    const float o = line.data[static_cast<size_t>(line.index)];
    const float v = x - g * o;
    line.data[static_cast<size_t>(line.index)] = v;
    advance(line);
    return o + g * v;
}

// The tank's decay all-pass, gain 0.7 the other way round.
inline float decayDiffuse(Line& line, float x) noexcept
{
    const float o = line.data[static_cast<size_t>(line.index)];
    const float v = x + 0.7f * o;
    line.data[static_cast<size_t>(line.index)] = v;
    advance(line);
    return o - 0.7f * v;
}

// The sample written size - 1 samples ago, read before this sample's write.
inline float end(const Line& line) noexcept
{
    const int32_t i = line.index + 1;
    return line.data[static_cast<size_t>(i >= line.size ? i - line.size : i)];
}

inline void write(Line& line, float x) noexcept
{
    line.data[static_cast<size_t>(line.index)] = x;
    advance(line);
}

// A tap `offset` (already folded into the line) behind the position after this sample's write.
inline float tap(const Line& line, int32_t offset) noexcept
{
    const int32_t i = line.index - offset;
    return line.data[static_cast<size_t>(i < 0 ? i + line.size : i)];
}

// diffuse over n samples of x in place, F wide at a time: the line's n reads are all older than
// its n writes while n is no longer than the line, so each sample gets what diffuse gives it.
template <typename F> ORVELIN_SIMD_INLINE void diffuseRun(Line& line, float* x, int n, float g) noexcept
{
    for (int done = 0; done < n;)
    {
        const int segment = std::min(n - done, line.size - line.index);
        float* const d = line.data.data() + line.index;
        float* const in = x + done;
        int k = 0;
        for (; k + F::width <= segment; k += F::width)
        {
            const F o = simd::loadUnaligned<F>(d + k);
            const F v = simd::loadUnaligned<F>(in + k) - g * o;
            simd::storeUnaligned(d + k, v);
            simd::storeUnaligned(in + k, o + g * v);
        }
        for (; k < segment; ++k)
        {
            const float o = d[k];
            const float v = in[k] - g * o;
            d[k] = v;
            in[k] = o + g * v;
        }
        line.index += segment;
        if (line.index >= line.size)
            line.index = 0;
        done += segment;
    }
}

// Samples a run of the reverb takes at most.
constexpr int runLength = 64;

// The modulated line's reads of n samples from its position now, one written a sample after the
// other: where the shortest delay reaches past the run, none of them reads what the run writes,
// so they can all come first. Each as readHermite gives it; their positions and interpolation F
// wide at a time. modulation holds n rounded up to whole packs.
template <typename F, typename D>
ORVELIN_SIMD_INLINE void readsOfRun(const Line& line, float modDelay, float excursion, const float* modulation, int n,
                                    float* to) noexcept
{
    alignas(32) int32_t index[runLength];
    alignas(32) float fraction[runLength];
    const int32_t size = line.size;
    const float* const data = line.data.data();
    const double length = static_cast<double>(size);
    const int padded = (n + F::width - 1) / F::width * F::width;
    bool inside = true, clear = true;
    for (int i = 0; i < padded; i += F::width)
    {
        const F delay = modDelay + simd::load<F>(modulation + i) * excursion;
        const D delays[2] = {simd::lowToDouble(delay), simd::highToDouble(delay)};
        D fractions[2];
        for (int h = 0; h < 2; ++h)
        {
            const int j = i + h * D::width;
            const D r = linereads::writePositions<D>(line.index, j, length);
            fractions[h] =
                linereads::indexAndFraction(linereads::wrappedOnce(r - delays[h], length, inside, clear), index + j);
        }
        simd::store(fraction + i, simd::fromDoubles(fractions[0], fractions[1]));
    }
    if (!inside)
    {
        int32_t w = line.index;
        for (int i = 0; i < padded; ++i)
        {
            const HermitePosition p = hermitePosition(size, w, modDelay + modulation[i] * excursion);
            index[i] = p.index;
            fraction[i] = p.fraction;
            if (++w >= size)
                w = 0;
        }
        clear = false;
    }
    for (int i = 0; i < padded; i += F::width)
    {
        F around[4];
        if (clear)
            linereads::neighbours(data, index + i, around);
        else
            linereads::wrappedNeighbours(data, size, index + i, around);
        const F y = hermite4(simd::load<F>(fraction + i), around[0], around[1], around[2], around[3]);
        simd::store(to + i, simd::keep(simd::finite(y), y));
    }
}

// The taps of the last n samples, written since: sample i's tap sits at the position after its
// write less the offset, so the n values lie side by side in the line. They still hold what
// they held when each sample was written while 1 <= offset <= size - n + 1.
ORVELIN_SIMD_INLINE void tapsOfRun(const Line& line, int32_t offset, int n, float* to) noexcept
{
    int32_t from = line.index - n + 1 - offset;
    while (from < 0)
        from += line.size;
    for (int done = 0; done < n;)
    {
        const int segment = std::min(n - done, line.size - from);
        std::copy_n(line.data.data() + from, segment, to + done);
        done += segment;
        from = 0;
    }
}
} // namespace

void StereoReverb::setSampleRate(double rate)
{
    sampleRate = rate > 0.0 && std::isfinite(rate) ? rate : 44100.0;
    const double b = sampleRate / referenceRate;
    const auto scaled = [b](int n, int32_t floor) { return std::max(static_cast<int32_t>(n * b), floor); };

    const int diffuserLengths[4] = {142, 107, 379, 277};
    for (int i = 0; i < 4; ++i)
        size(diffusers[static_cast<size_t>(i)], scaled(diffuserLengths[i], 8));
    const int leftLengths[3] = {736, 4453, 3720};
    const int rightLengths[3] = {972, 4217, 3163};
    for (int i = 0; i < 3; ++i)
    {
        size(leftTank[static_cast<size_t>(i)], scaled(leftLengths[i], 16));
        size(rightTank[static_cast<size_t>(i)], scaled(rightLengths[i], 16));
    }
    leftModDelay = static_cast<float>(672.0 * b);
    rightModDelay = static_cast<float>(908.0 * b);
    excursion = static_cast<float>(24.0 * b);

    // Output taps: left from the left modulated line, decay all-pass and end delay and the right
    // modulated line; the right output the mirror image. A tap longer than its line folds round it.
    const int taps[8] = {266, 2974, 1913, 1996, 353, 3627, 1228, 2673};
    const Line* tapLines[8] = {&leftTank[0],  &leftTank[1],  &leftTank[2],  &rightTank[0],
                               &rightTank[0], &rightTank[1], &rightTank[2], &leftTank[0]};
    for (int k = 0; k < 8; ++k)
        tapOffsets[static_cast<size_t>(k)] = static_cast<int32_t>(taps[k] * b) % tapLines[k]->size;

    bandwidth = static_cast<float>(1.0 - std::exp(-65973.445 / sampleRate)); // 2 pi x 10500
    mixSmoothing = static_cast<float>(1.0 - std::exp(-1.0 / (0.02 * sampleRate)));
    reset();
}

void StereoReverb::reset() noexcept
{
    const auto clear = [](Line& line)
    {
        std::fill(line.data.begin(), line.data.end(), 0.0f);
        line.index = 0;
    };
    std::for_each(diffusers.begin(), diffusers.end(), clear);
    std::for_each(leftTank.begin(), leftTank.end(), clear);
    std::for_each(rightTank.begin(), rightTank.end(), clear);
    dampingState[0] = dampingState[1] = 0.0f;
    inputState[0] = inputState[1] = 0.0f;
    lfoPhase1 = lfoPhase2 = 0.0;
}

void StereoReverb::process(float& left, float& right) noexcept
{
    processBlock(&left, &right, 1);
}

namespace
{
// processBlock's work, compiled for each kernel set (runEffectKernel), F and D that set's float
// and double packs.
template <typename F, typename D>
ORVELIN_SIMD_INLINE void runReverb(StereoReverb& rv, float* left, float* right, int numSamples) noexcept
{
    if (rv.diffusers[0].data.empty())
        return;

    if (rv.sampleRate != rv.lfoStepRate)
    {
        rv.lfoStepRate = rv.sampleRate;
        rv.lfoStep1 = 0.72 / rv.sampleRate;
        rv.lfoStep2 = 0.95 / rv.sampleRate;
    }

    // The state lives in locals for the block, so that it stays in registers between samples.
    float sm = rv.smoothedMix;
    float inL = rv.inputState[0], inR = rv.inputState[1];
    float dampL = rv.dampingState[0], dampR = rv.dampingState[1];
    double phase1 = rv.lfoPhase1, phase2 = rv.lfoPhase2;
    const float g = rv.decay, k = rv.damping, e = rv.excursion;
    // The settings too: the lines' stores are floats and would otherwise make every sample load
    // them again.
    const float targetMix = rv.mix, smoothing = rv.mixSmoothing, band = rv.bandwidth;
    const float modDelayLeft = rv.leftModDelay, modDelayRight = rv.rightModDelay;
    constexpr float halfRoot2 = 0.70710677f;

    // A tank half's sample from its input and its modulated line's read.
    const auto runHalfRead = [g, k](std::array<Line, 3>& half, float input, float r, float& dampState)
    {
        write(half[0], input);
        dampState += (r - dampState) * k;
        if (!std::isfinite(dampState))
            dampState = 0.0f;
        write(half[2], decayDiffuse(half[1], dampState * g));
    };
    const auto runHalf =
        [e, &runHalfRead](std::array<Line, 3>& half, float input, float modDelay, float modulation, float& dampState)
    {
        const Line& modLine = half[0];
        const float r = readHermite(modLine.data.data(), modLine.size, modLine.index, modDelay + modulation * e);
        runHalfRead(half, input, r, dampState);
    };

    // In runs: first each sample's wet amount and the modulators' phases, then their sines side
    // by side, then the tank sample by sample.
    constexpr int run = runLength;
    // The output taps by where they read: the left output's four, then the right's.
    const Line* const tapLines[8] = {&rv.leftTank[0],  &rv.leftTank[1],  &rv.leftTank[2],  &rv.rightTank[0],
                                     &rv.rightTank[0], &rv.rightTank[1], &rv.rightTank[2], &rv.leftTank[0]};
    // A run that sounds throughout takes the work off the tank's feedback path over all its
    // samples at once (the input diffusers before the tank, the taps and the mix after it) where
    // the lines are long enough for that to read what the samples one by one read.
    bool runsApart = true;
    for (const Line& line : rv.diffusers)
        runsApart = runsApart && line.size >= run;
    for (int k = 0; k < 8; ++k)
        runsApart = runsApart && rv.tapOffsets[static_cast<size_t>(k)] >= 1 &&
                    rv.tapOffsets[static_cast<size_t>(k)] <= tapLines[k]->size - run + 1;
    // The modulated lines' reads too, where the shortest delay (less a margin for the rounding of
    // the position and the interpolator's two samples ahead) reaches past a run.
    const bool readsFirst = std::min(modDelayLeft, modDelayRight) - e > static_cast<float>(run + 4);
    const double step1 = rv.lfoStep1, step2 = rv.lfoStep2;
    alignas(32) float mixes[run], inputL[run], inputR[run];
    bool on[run];
    alignas(32) double phasesLeft[run], phasesRight[run];
    alignas(32) float modulationLeft[run], modulationRight[run];
    for (int start = 0; start < numSamples; start += run)
    {
        const int count = std::min(run, numSamples - start);
        // Each sample's wet amount and modulator phases, and the input's band limit, in one loop
        // so that their chains from sample to sample run side by side. A wet amount at rest (its
        // step rounds away) and sounding stays so: its samples need no chain of steps.
        const bool resting = sm + (targetMix - sm) * smoothing == sm && !(targetMix < 0.0005f && sm < 0.0005f);
        const auto bandLimit = [&](int j) noexcept __attribute__((always_inline))
        {
            const float l = left[start + j], r = right[start + j];
            inL += ((std::isfinite(l) ? l : 0.0f) - inL) * band;
            inR += ((std::isfinite(r) ? r : 0.0f) - inR) * band;
            inputL[j] = inL;
            inputR[j] = inR;
        };
        // A sounding sample's wet amount, its modulators' phases and its band-limited input.
        const auto soundingSample = [&](int j) noexcept __attribute__((always_inline))
        {
            on[j] = true;
            mixes[j] = sm;
            advancePhase(phase1, step1);
            advancePhase(phase2, step2);
            phasesLeft[j] = phase1;
            phasesRight[j] = phase2 + 0.25; // cosine
            bandLimit(j);
        };
        if (resting)
        {
            for (int j = 0; j < count; ++j)
                soundingSample(j);
        }
        else
        {
            for (int j = 0; j < count; ++j)
            {
                sm += (targetMix - sm) * smoothing;
                if (targetMix < 0.0005f && sm < 0.0005f)
                {
                    // Off: the tank stands still and keeps its tail for when the rv.mix comes back.
                    sm = 0.0f;
                    on[j] = false;
                    phasesLeft[j] = phasesRight[j] = 0.0;
                    continue;
                }
                soundingSample(j);
            }
        }
        for (int j = count; j < (count + 2 * D::width - 1) / (2 * D::width) * (2 * D::width); ++j)
            phasesLeft[j] = phasesRight[j] = 0.0;
        for (int j = 0; j < count; j += 2 * D::width)
        {
            // Each sine rounded to float, as the plain one is.
            simd::store(modulationLeft + j,
                        simd::fromDoubles(sinOfTurnsWide(simd::load<D>(phasesLeft + j)),
                                          sinOfTurnsWide(simd::load<D>(phasesLeft + j + D::width))));
            simd::store(modulationRight + j,
                        simd::fromDoubles(sinOfTurnsWide(simd::load<D>(phasesRight + j)),
                                          sinOfTurnsWide(simd::load<D>(phasesRight + j + D::width))));
        }

        bool sounding = runsApart;
        for (int i = 0; i < count; ++i)
            sounding = sounding && on[i];
        if (sounding)
        {
            float* const xL = inputL;
            float* const xR = inputR;
            diffuseRun<F>(rv.diffusers[0], xL, count, 0.75f);
            diffuseRun<F>(rv.diffusers[1], xL, count, 0.625f);
            diffuseRun<F>(rv.diffusers[2], xR, count, 0.75f);
            diffuseRun<F>(rv.diffusers[3], xR, count, 0.625f);

            if (readsFirst)
            {
                alignas(32) float readL[run], readR[run];
                readsOfRun<F, D>(rv.leftTank[0], modDelayLeft, e, modulationLeft, count, readL);
                readsOfRun<F, D>(rv.rightTank[0], modDelayRight, e, modulationRight, count, readR);
                for (int i = 0; i < count;)
                {
                    // A stretch in which no line's position (nor an end delay's read ahead of it)
                    // wraps: the lines as plain arrays from their positions.
                    int stretch = count - i;
                    for (const auto* half : {&rv.leftTank, &rv.rightTank})
                    {
                        stretch = std::min(stretch, (*half)[0].size - (*half)[0].index);
                        stretch = std::min(stretch, (*half)[1].size - (*half)[1].index);
                        stretch = std::min(stretch, (*half)[2].size - (*half)[2].index - 1);
                    }
                    if (stretch <= 0)
                    {
                        const float endLeft = g * end(rv.leftTank[2]);
                        const float endRight = g * end(rv.rightTank[2]);
                        runHalfRead(rv.leftTank, xL[i] + halfRoot2 * (endRight - endLeft), readL[i], dampL);
                        runHalfRead(rv.rightTank, xR[i] + halfRoot2 * (endRight + endLeft), readR[i], dampR);
                        ++i;
                        continue;
                    }
                    const auto at = [](Line& line) { return line.data.data() + line.index; };
                    float* const inLeft = at(rv.leftTank[0]);
                    float* const allPassLeft = at(rv.leftTank[1]);
                    float* const endLeftLine = at(rv.leftTank[2]);
                    float* const inRight = at(rv.rightTank[0]);
                    float* const allPassRight = at(rv.rightTank[1]);
                    float* const endRightLine = at(rv.rightTank[2]);
                    for (int j = 0; j < stretch; ++j)
                    {
                        const float endLeft = g * endLeftLine[j + 1];
                        const float endRight = g * endRightLine[j + 1];
                        inLeft[j] = xL[i + j] + halfRoot2 * (endRight - endLeft);
                        dampL += (readL[i + j] - dampL) * k;
                        clearIfNotFinite(dampL);
                        const float oLeft = allPassLeft[j];
                        const float vLeft = dampL * g + 0.7f * oLeft;
                        allPassLeft[j] = vLeft;
                        endLeftLine[j] = oLeft - 0.7f * vLeft;

                        inRight[j] = xR[i + j] + halfRoot2 * (endRight + endLeft);
                        dampR += (readR[i + j] - dampR) * k;
                        clearIfNotFinite(dampR);
                        const float oRight = allPassRight[j];
                        const float vRight = dampR * g + 0.7f * oRight;
                        allPassRight[j] = vRight;
                        endRightLine[j] = oRight - 0.7f * vRight;
                    }
                    for (auto* half : {&rv.leftTank, &rv.rightTank})
                        for (Line& line : *half)
                        {
                            line.index += stretch;
                            if (line.index >= line.size)
                                line.index = 0;
                        }
                    i += stretch;
                }
            }
            else
            {
                for (int i = 0; i < count; ++i)
                {
                    const float endLeft = g * end(rv.leftTank[2]);
                    const float endRight = g * end(rv.rightTank[2]);
                    runHalf(rv.leftTank, xL[i] + halfRoot2 * (endRight - endLeft), modDelayLeft, modulationLeft[i],
                            dampL);
                    runHalf(rv.rightTank, xR[i] + halfRoot2 * (endRight + endLeft), modDelayRight, modulationRight[i],
                            dampR);
                }
            }

            // The taps straight from their lines where a run's taps lie side by side in them,
            // else gathered round the lines' ends.
            alignas(32) float taps[8][run];
            const float* tapsFrom[8];
            for (int k = 0; k < 8; ++k)
            {
                const Line& line = *tapLines[k];
                int32_t from = line.index - count + 1 - rv.tapOffsets[static_cast<size_t>(k)];
                if (from < 0)
                    from += line.size;
                if (from >= 0 && from + count <= line.size)
                    tapsFrom[k] = line.data.data() + from;
                else
                {
                    tapsOfRun(line, rv.tapOffsets[static_cast<size_t>(k)], count, taps[k]);
                    tapsFrom[k] = taps[k];
                }
            }
            int i = 0;
            for (; i + F::width <= count; i += F::width)
            {
                const auto at = [&](int k) { return simd::loadUnaligned<F>(tapsFrom[k] + i); };
                const F wetL = 0.4f * (at(0) + at(1) - at(2) + at(3));
                const F wetR = 0.4f * (at(4) + at(5) - at(6) + at(7));
                const F amount = simd::load<F>(mixes + i);
                const F dry = 1.0f - 0.35f * amount;
                const F wet = 1.25f * amount;
                float* const l = left + start + i;
                float* const r = right + start + i;
                simd::storeUnaligned(l, simd::loadUnaligned<F>(l) * dry + wetL * wet);
                simd::storeUnaligned(r, simd::loadUnaligned<F>(r) * dry + wetR * wet);
            }
            for (; i < count; ++i)
            {
                const auto at = [&](int k) { return tapsFrom[k][i]; };
                const float wetL = 0.4f * (at(0) + at(1) - at(2) + at(3));
                const float wetR = 0.4f * (at(4) + at(5) - at(6) + at(7));
                const float dry = 1.0f - 0.35f * mixes[i];
                const float wet = 1.25f * mixes[i];
                left[start + i] = left[start + i] * dry + wetL * wet;
                right[start + i] = right[start + i] * dry + wetR * wet;
            }
            continue;
        }

        for (int i = 0; i < count; ++i)
        {
            const int j = start + i;
            if (!on[i])
                continue;
            const float amount = mixes[i];

            const float modLeft = modulationLeft[i];
            const float modRight = modulationRight[i];

            const float xL = diffuse(rv.diffusers[1], diffuse(rv.diffusers[0], inputL[i], 0.75f), 0.625f);
            const float xR = diffuse(rv.diffusers[3], diffuse(rv.diffusers[2], inputR[i], 0.75f), 0.625f);

            const float endLeft = g * end(rv.leftTank[2]);
            const float endRight = g * end(rv.rightTank[2]);

            runHalf(rv.leftTank, xL + halfRoot2 * (endRight - endLeft), modDelayLeft, modLeft, dampL);
            runHalf(rv.rightTank, xR + halfRoot2 * (endRight + endLeft), modDelayRight, modRight, dampR);

            const auto& t = rv.tapOffsets;
            const float wetL = 0.4f * (tap(rv.leftTank[0], t[0]) + tap(rv.leftTank[1], t[1]) -
                                       tap(rv.leftTank[2], t[2]) + tap(rv.rightTank[0], t[3]));
            const float wetR = 0.4f * (tap(rv.rightTank[0], t[4]) + tap(rv.rightTank[1], t[5]) -
                                       tap(rv.rightTank[2], t[6]) + tap(rv.leftTank[0], t[7]));

            const float dry = 1.0f - 0.35f * amount;
            const float wet = 1.25f * amount;
            left[j] = left[j] * dry + wetL * wet;
            right[j] = right[j] * dry + wetR * wet;
        }
    }

    rv.smoothedMix = sm;
    rv.inputState[0] = inL;
    rv.inputState[1] = inR;
    rv.dampingState[0] = dampL;
    rv.dampingState[1] = dampR;
    rv.lfoPhase1 = phase1;
    rv.lfoPhase2 = phase2;
}

} // namespace

void StereoReverb::processBlock(float* left, float* right, int numSamples) noexcept
{
    runEffectKernel(
        [&](auto target) noexcept
        {
            using Target = decltype(target);
            runReverb<EffectFloats<Target>, EffectDoubles<Target>>(*this, left, right, numSamples);
        });
}

} // namespace VynDSP
