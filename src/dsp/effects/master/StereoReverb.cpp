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

int64_t StereoReverb::tailSamples() const noexcept
{
    if (mix < 0.0005f && smoothedMix < 0.0005f)
        return 0;
    // Every line once over, with the modulated lines' swing: more than any path from the input
    // to a tap takes, as each half of the tank is tapped before it feeds the other.
    int64_t total = static_cast<int64_t>(std::ceil(2.0f * excursion)) + 2;
    const auto add = [&total](const Line& line) { total += line.size; };
    std::for_each(diffusers.begin(), diffusers.end(), add);
    std::for_each(leftTank.begin(), leftTank.end(), add);
    std::for_each(rightTank.begin(), rightTank.end(), add);
    return total;
}

void StereoReverb::process(float& left, float& right) noexcept
{
    processBlock(&left, &right, 1);
}

namespace
{
// The per-sample values of one run, worked out ahead of the tank: the wet amounts, whether each
// sample sounds, the band-limited input (diffused in place where the run goes apart), and the
// modulators' phases and sines.
struct ReverbRun
{
    alignas(32) float mixes[runLength], inputL[runLength], inputR[runLength];
    bool on[runLength];
    alignas(32) double phasesLeft[runLength], phasesRight[runLength];
    alignas(32) float modulationLeft[runLength], modulationRight[runLength];
};

// processBlock's work, compiled for each kernel set (runEffectKernel), F and D that set's float
// and double packs. The reverb's state is taken into the members for the block, so that it stays
// in registers between samples, and handed back at its end.
template <typename F, typename D> struct ReverbBlock
{
    static constexpr float halfRoot2 = 0.70710677f;

    StereoReverb& rv;
    float sm;
    float inL, inR;
    float dampL, dampR;
    double phase1, phase2;
    const float g, k, e;
    // The settings too: the lines' stores are floats and would otherwise make every sample load
    // them again.
    const float targetMix, smoothing, band;
    const float modDelayLeft, modDelayRight;
    const double step1, step2;
    // A run that sounds throughout takes the work off the tank's feedback path over all its
    // samples at once (the input diffusers before the tank, the taps and the mix after it) where
    // the lines are long enough for that to read what the samples one by one read.
    bool runsApart = true;
    // The modulated lines' reads too, where the shortest delay (less a margin for the rounding of
    // the position and the interpolator's two samples ahead) reaches past a run.
    const bool readsFirst;

    ORVELIN_SIMD_INLINE explicit ReverbBlock(StereoReverb& reverb) noexcept
        : rv(reverb), sm(rv.smoothedMix), inL(rv.inputState[0]), inR(rv.inputState[1]), dampL(rv.dampingState[0]),
          dampR(rv.dampingState[1]), phase1(rv.lfoPhase1), phase2(rv.lfoPhase2), g(rv.decay), k(rv.damping),
          e(rv.excursion), targetMix(rv.mix), smoothing(rv.mixSmoothing), band(rv.bandwidth),
          modDelayLeft(rv.leftModDelay), modDelayRight(rv.rightModDelay), step1(rv.lfoStep1), step2(rv.lfoStep2),
          readsFirst(std::min(modDelayLeft, modDelayRight) - e > static_cast<float>(runLength + 4))
    {
        for (const Line& line : rv.diffusers)
            runsApart = runsApart && line.size >= runLength;
        const auto lines = tapLines();
        for (int t = 0; t < 8; ++t)
            runsApart = runsApart && rv.tapOffsets[static_cast<size_t>(t)] >= 1 &&
                        rv.tapOffsets[static_cast<size_t>(t)] <= lines[static_cast<size_t>(t)]->size - runLength + 1;
    }

    // The output taps' lines by where they read: the left output's four, then the right's.
    ORVELIN_SIMD_INLINE std::array<const Line*, 8> tapLines() const noexcept
    {
        return {&rv.leftTank[0],  &rv.leftTank[1],  &rv.leftTank[2],  &rv.rightTank[0],
                &rv.rightTank[0], &rv.rightTank[1], &rv.rightTank[2], &rv.leftTank[0]};
    }

    ORVELIN_SIMD_INLINE void handBack() noexcept
    {
        rv.smoothedMix = sm;
        rv.inputState[0] = inL;
        rv.inputState[1] = inR;
        rv.dampingState[0] = dampL;
        rv.dampingState[1] = dampR;
        rv.lfoPhase1 = phase1;
        rv.lfoPhase2 = phase2;
    }

    // In runs: first each sample's wet amount and the modulators' phases, then their sines side
    // by side, then the tank sample by sample.
    ORVELIN_SIMD_INLINE void run(float* left, float* right, int numSamples) noexcept
    {
        ReverbRun r;
        for (int start = 0; start < numSamples; start += runLength)
        {
            const int count = std::min(runLength, numSamples - start);
            stepRun(r, left + start, right + start, count);
            modulations(r, count);
            bool sounding = runsApart;
            for (int i = 0; i < count; ++i)
                sounding = sounding && r.on[i];
            if (sounding)
                runApart(r, left + start, right + start, count);
            else
                runOneByOne(r, left + start, right + start, count);
        }
    }

    // Each sample's wet amount and modulator phases, and the input's band limit, in one loop so
    // that their chains from sample to sample run side by side. A wet amount at rest (its step
    // rounds away) and sounding stays so: its samples need no chain of steps.
    ORVELIN_SIMD_INLINE void stepRun(ReverbRun& r, const float* left, const float* right, int count) noexcept
    {
        const bool resting = sm + (targetMix - sm) * smoothing == sm && !(targetMix < 0.0005f && sm < 0.0005f);
        if (resting)
        {
            for (int j = 0; j < count; ++j)
                soundingSample(r, left, right, j);
            return;
        }
        for (int j = 0; j < count; ++j)
        {
            sm += (targetMix - sm) * smoothing;
            if (targetMix < 0.0005f && sm < 0.0005f)
            {
                // Off: the tank stands still and keeps its tail for when the mix comes back.
                sm = 0.0f;
                r.on[j] = false;
                r.phasesLeft[j] = r.phasesRight[j] = 0.0;
                continue;
            }
            soundingSample(r, left, right, j);
        }
    }

    // A sounding sample's wet amount, its modulators' phases and its band-limited input.
    ORVELIN_SIMD_INLINE void soundingSample(ReverbRun& r, const float* left, const float* right, int j) noexcept
    {
        r.on[j] = true;
        r.mixes[j] = sm;
        advancePhase(phase1, step1);
        advancePhase(phase2, step2);
        r.phasesLeft[j] = phase1;
        r.phasesRight[j] = phase2 + 0.25; // cosine
        const float l = left[j], rt = right[j];
        inL += ((std::isfinite(l) ? l : 0.0f) - inL) * band;
        inR += ((std::isfinite(rt) ? rt : 0.0f) - inR) * band;
        r.inputL[j] = inL;
        r.inputR[j] = inR;
    }

    // The modulators' sines side by side, each rounded to float as the plain one is.
    ORVELIN_SIMD_INLINE static void modulations(ReverbRun& r, int count) noexcept
    {
        for (int j = count; j < (count + 2 * D::width - 1) / (2 * D::width) * (2 * D::width); ++j)
            r.phasesLeft[j] = r.phasesRight[j] = 0.0;
        for (int j = 0; j < count; j += 2 * D::width)
        {
            simd::store(r.modulationLeft + j,
                        simd::fromDoubles(sinOfTurnsWide(simd::load<D>(r.phasesLeft + j)),
                                          sinOfTurnsWide(simd::load<D>(r.phasesLeft + j + D::width))));
            simd::store(r.modulationRight + j,
                        simd::fromDoubles(sinOfTurnsWide(simd::load<D>(r.phasesRight + j)),
                                          sinOfTurnsWide(simd::load<D>(r.phasesRight + j + D::width))));
        }
    }

    // A tank half's sample from its input and its modulated line's read.
    ORVELIN_SIMD_INLINE void runHalfRead(std::array<Line, 3>& half, float input, float read, float& dampState) noexcept
    {
        write(half[0], input);
        dampState += (read - dampState) * k;
        if (!std::isfinite(dampState))
            dampState = 0.0f;
        write(half[2], decayDiffuse(half[1], dampState * g));
    }

    ORVELIN_SIMD_INLINE void runHalf(std::array<Line, 3>& half, float input, float modDelay, float modulation,
                                     float& dampState) noexcept
    {
        const Line& modLine = half[0];
        const float read = readHermite(modLine.data.data(), modLine.size, modLine.index, modDelay + modulation * e);
        runHalfRead(half, input, read, dampState);
    }

    // Both tank halves' sample from the diffused inputs, cross-coupled through the ends.
    ORVELIN_SIMD_INLINE void tankSample(float xL, float xR, float modLeft, float modRight) noexcept
    {
        const float endLeft = g * end(rv.leftTank[2]);
        const float endRight = g * end(rv.rightTank[2]);
        runHalf(rv.leftTank, xL + halfRoot2 * (endRight - endLeft), modDelayLeft, modLeft, dampL);
        runHalf(rv.rightTank, xR + halfRoot2 * (endRight + endLeft), modDelayRight, modRight, dampR);
    }

    // A run that sounds throughout: the input diffusers over the whole run, the tank, then the
    // taps and the mix over the whole run.
    ORVELIN_SIMD_INLINE void runApart(ReverbRun& r, float* left, float* right, int count) noexcept
    {
        diffuseRun<F>(rv.diffusers[0], r.inputL, count, 0.75f);
        diffuseRun<F>(rv.diffusers[1], r.inputL, count, 0.625f);
        diffuseRun<F>(rv.diffusers[2], r.inputR, count, 0.75f);
        diffuseRun<F>(rv.diffusers[3], r.inputR, count, 0.625f);
        if (readsFirst)
            tankWithReadsFirst(r, count);
        else
            for (int i = 0; i < count; ++i)
                tankSample(r.inputL[i], r.inputR[i], r.modulationLeft[i], r.modulationRight[i]);
        tapsAndMix(r, left, right, count);
    }

    // The tank over a run whose modulated lines' reads all come first.
    ORVELIN_SIMD_INLINE void tankWithReadsFirst(const ReverbRun& r, int count) noexcept
    {
        alignas(32) float readL[runLength], readR[runLength];
        readsOfRun<F, D>(rv.leftTank[0], modDelayLeft, e, r.modulationLeft, count, readL);
        readsOfRun<F, D>(rv.rightTank[0], modDelayRight, e, r.modulationRight, count, readR);
        for (int i = 0; i < count;)
        {
            // A stretch in which no line's position (nor an end delay's read ahead of it) wraps.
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
                runHalfRead(rv.leftTank, r.inputL[i] + halfRoot2 * (endRight - endLeft), readL[i], dampL);
                runHalfRead(rv.rightTank, r.inputR[i] + halfRoot2 * (endRight + endLeft), readR[i], dampR);
                ++i;
                continue;
            }
            tankStretch(r.inputL + i, r.inputR + i, readL + i, readR + i, stretch);
            i += stretch;
        }
    }

    // The tank over a stretch in which no line wraps: the lines as plain arrays from their
    // positions, which then move on by the stretch.
    ORVELIN_SIMD_INLINE void tankStretch(const float* xL, const float* xR, const float* readL, const float* readR,
                                         int stretch) noexcept
    {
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
            inLeft[j] = xL[j] + halfRoot2 * (endRight - endLeft);
            dampL += (readL[j] - dampL) * k;
            clearIfNotFinite(dampL);
            const float oLeft = allPassLeft[j];
            const float vLeft = dampL * g + 0.7f * oLeft;
            allPassLeft[j] = vLeft;
            endLeftLine[j] = oLeft - 0.7f * vLeft;

            inRight[j] = xR[j] + halfRoot2 * (endRight + endLeft);
            dampR += (readR[j] - dampR) * k;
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
    }

    // The run's taps and the mix: the taps straight from their lines where a run's taps lie side
    // by side in them, else gathered round the lines' ends.
    ORVELIN_SIMD_INLINE void tapsAndMix(const ReverbRun& r, float* left, float* right, int count) const noexcept
    {
        alignas(32) float taps[8][runLength];
        const float* tapsFrom[8];
        const auto lines = tapLines();
        for (int t = 0; t < 8; ++t)
        {
            const Line& line = *lines[static_cast<size_t>(t)];
            int32_t from = line.index - count + 1 - rv.tapOffsets[static_cast<size_t>(t)];
            if (from < 0)
                from += line.size;
            if (from >= 0 && from + count <= line.size)
                tapsFrom[t] = line.data.data() + from;
            else
            {
                tapsOfRun(line, rv.tapOffsets[static_cast<size_t>(t)], count, taps[t]);
                tapsFrom[t] = taps[t];
            }
        }
        int i = 0;
        for (; i + F::width <= count; i += F::width)
        {
            const auto at = [&](int t) { return simd::loadUnaligned<F>(tapsFrom[t] + i); };
            const F wetL = 0.4f * (at(0) + at(1) - at(2) + at(3));
            const F wetR = 0.4f * (at(4) + at(5) - at(6) + at(7));
            const F amount = simd::load<F>(r.mixes + i);
            const F dry = 1.0f - 0.35f * amount;
            const F wet = 1.25f * amount;
            simd::storeUnaligned(left + i, simd::loadUnaligned<F>(left + i) * dry + wetL * wet);
            simd::storeUnaligned(right + i, simd::loadUnaligned<F>(right + i) * dry + wetR * wet);
        }
        for (; i < count; ++i)
        {
            const auto at = [&](int t) { return tapsFrom[t][i]; };
            const float wetL = 0.4f * (at(0) + at(1) - at(2) + at(3));
            const float wetR = 0.4f * (at(4) + at(5) - at(6) + at(7));
            const float dry = 1.0f - 0.35f * r.mixes[i];
            const float wet = 1.25f * r.mixes[i];
            left[i] = left[i] * dry + wetL * wet;
            right[i] = right[i] * dry + wetR * wet;
        }
    }

    // A run with silent samples, or whose lines are too short to go apart: the whole reverb
    // sample by sample, the silent samples passing through.
    ORVELIN_SIMD_INLINE void runOneByOne(const ReverbRun& r, float* left, float* right, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
        {
            if (!r.on[i])
                continue;
            const float xL = diffuse(rv.diffusers[1], diffuse(rv.diffusers[0], r.inputL[i], 0.75f), 0.625f);
            const float xR = diffuse(rv.diffusers[3], diffuse(rv.diffusers[2], r.inputR[i], 0.75f), 0.625f);
            tankSample(xL, xR, r.modulationLeft[i], r.modulationRight[i]);

            const auto& t = rv.tapOffsets;
            const float wetL = 0.4f * (tap(rv.leftTank[0], t[0]) + tap(rv.leftTank[1], t[1]) -
                                       tap(rv.leftTank[2], t[2]) + tap(rv.rightTank[0], t[3]));
            const float wetR = 0.4f * (tap(rv.rightTank[0], t[4]) + tap(rv.rightTank[1], t[5]) -
                                       tap(rv.rightTank[2], t[6]) + tap(rv.leftTank[0], t[7]));

            const float amount = r.mixes[i];
            const float dry = 1.0f - 0.35f * amount;
            const float wet = 1.25f * amount;
            left[i] = left[i] * dry + wetL * wet;
            right[i] = right[i] * dry + wetR * wet;
        }
    }
};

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

    ReverbBlock<F, D> block(rv);
    block.run(left, right, numSamples);
    block.handBack();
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
