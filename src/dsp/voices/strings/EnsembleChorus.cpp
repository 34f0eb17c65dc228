#include "dsp/voices/strings/EnsembleChorus.h"

#include "dsp/core/DspMath.h"
#include "dsp/core/ModulatorPhase.h"
#include "dsp/effects/master/DelayLineRead.h"
#include "dsp/effects/master/EffectMath.h"
#include "dsp/simd/SimdPack.h"
#include "dsp/simd/VoiceSimd.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace VynDSP
{

namespace
{
constexpr double twoPi = 6.283185307179586;

// The sweep: a slow 0.59 Hz wave for the width and a fast 5.85 Hz one for the shimmer, each
// tap a third of a cycle ahead of the one before.
constexpr double slowRate = 0.59;
constexpr double fastRate = 5.85;
constexpr double centreDelayMs = 6.2;
constexpr double slowDepthMs = 2.5;
constexpr double fastDepthMs = 0.4;

// 60 ms of line holds the longest delay (9.1 ms) with room; the extra samples cover the
// interpolator's neighbours.
constexpr double lineSeconds = 0.06;
constexpr int lineGuardSamples = 32;
// Past the line's samples it keeps a copy of the last one before them and of the first two
// after them, so an interpolator's four neighbours always lie side by side.
constexpr int lineCopies = 3;

// Compander: a 12 ms attack and 45 ms release envelope sets a gain of about 0.55/sqrt(level),
// squeezing the line's dynamic range in half; the floor keeps quiet passages from being
// lifted into the line's noise.
constexpr float compressorScale = 0.55f;
constexpr float compressorFloor = 0.06f;
constexpr float minGain = 0.45f;
constexpr float maxGain = 2.2f;
constexpr float initialLevel = 0.1f;

// Pre-emphasis lifts the highs before the line so the de-emphasis after it can take the
// line's hiss down with them.
constexpr float emphasisAmount = 0.65f;

// A bucket-brigade line is slightly asymmetric and bandwidth limited between its stages.
constexpr float evenOrderAmount = 0.022f;
constexpr float stageLeak = 0.035f;
constexpr float driveIn = 0.94f;
constexpr float driveOut = 1.06f;

double usableRate(double rate) noexcept
{
    return std::isfinite(rate) && rate > 0.0 ? rate : 44100.0;
}

float onePoleCoefficient(double hertz, double rate) noexcept
{
    return static_cast<float>(1.0 - std::exp(-twoPi * hertz / rate));
}

// The line's output stage: the rational tanh shape, left unclipped so that a very hot line
// keeps rising gently past the knee instead of flattening.
template <typename V> inline V lineSaturate(V z) noexcept
{
    const V z2 = z * z;
    return driveOut * z * (z2 + 27.0f) / (9.0f * z2 + 27.0f);
}

// The compander's gain for an envelope level.
ORVELIN_SIMD_INLINE float compressorGain(float level) noexcept
{
    return std::clamp(compressorScale / std::sqrt(std::max(level, compressorFloor)), minGain, maxGain);
}

// compressorGain over a pack of levels, every lane as the plain float gives it.
template <typename V> ORVELIN_SIMD_INLINE V compressorGains(V level) noexcept
{
    // std::max and std::clamp as they compare, so that a NaN level stays NaN.
    const V floored = simd::select(simd::lt(level, compressorFloor), compressorFloor, level);
    const V gain = simd::broadcast<V>(compressorScale) / simd::sqrt(floored);
    return simd::select(simd::lt(gain, minGain), minGain, simd::select(simd::lt(maxGain, gain), maxGain, gain));
}

// A tap's raw value from the line's value read: the stage's slight asymmetry. Over a float or a
// pack of them.
template <typename V> ORVELIN_SIMD_INLINE V rawTap(V value) noexcept
{
    return value + evenOrderAmount * value * simd::abs(value);
}

// A tap's line output from its raw value and the one of the sample before: the leak between
// the stages, then the output saturation.
template <typename V> ORVELIN_SIMD_INLINE V lineTap(V raw, V previousRaw) noexcept
{
    const V w = raw - stageLeak * (raw - previousRaw);
    return lineSaturate(driveIn * w);
}

// The input stage of one sample: pre-emphasis and the compander's envelope. Gives the
// emphasised sample.
ORVELIN_SIMD_INLINE float emphasise(float m, float emphasisCoef, float attackCoef, float releaseCoef,
                                    float& emphasisState, float& level) noexcept
{
    emphasisState += (m - emphasisState) * emphasisCoef;
    const float x = m + emphasisAmount * (m - emphasisState);
    const float magnitude = std::abs(x);
    level += (magnitude - level) * (magnitude > level ? attackCoef : releaseCoef);
    return x;
}

// The sweeps' running state, held in locals while a run steps it.
struct Sweeps
{
    double slowPhase, fastPhase, slowSin, slowCos, fastSin, fastCos;
    int samplesToResync;

    static Sweeps of(const EnsembleChorus& c) noexcept
    {
        return {c.slowPhase, c.fastPhase, c.slowSin, c.slowCos, c.fastSin, c.fastCos, c.samplesToResync};
    }
    void storeTo(EnsembleChorus& c) const noexcept
    {
        c.slowPhase = slowPhase;
        c.fastPhase = fastPhase;
        c.slowSin = slowSin;
        c.slowCos = slowCos;
        c.fastSin = fastSin;
        c.fastCos = fastCos;
        c.samplesToResync = samplesToResync;
    }
};

// The sweeps' steps and turns, copied out of the chorus for a run.
struct SweepSteps
{
    double slowStep, fastStep, slowTurnSin, slowTurnCos, fastTurnSin, fastTurnCos;

    static SweepSteps of(const EnsembleChorus& c) noexcept
    {
        return {c.slowStep, c.fastStep, c.slowTurnSin, c.slowTurnCos, c.fastTurnSin, c.fastTurnCos};
    }
};

// The sweeps one sample on, their phases stepped first: each tap's slow and fast sine.
ORVELIN_SIMD_INLINE void stepSweeps(const SweepSteps& c, Sweeps& w, double (&slow)[EnsembleChorus::numTaps],
                                    double (&fast)[EnsembleChorus::numTaps]) noexcept
{
    advancePhase(w.slowPhase, c.slowStep);
    advancePhase(w.fastPhase, c.fastStep);
    // The taps' sweeps are one sine each, a third of a cycle apart: sin(a + 2 pi k / 3) from
    // sin a and cos a. Between the exact values every resyncPeriod samples the sweeps turn by
    // their step, which strays from the exact sine by a few units in the last place of a double.
    if (w.samplesToResync <= 0)
    {
        w.samplesToResync = EnsembleChorus::resyncPeriod;
        w.slowSin = std::sin(twoPi * w.slowPhase);
        w.slowCos = std::cos(twoPi * w.slowPhase);
        w.fastSin = std::sin(twoPi * w.fastPhase);
        w.fastCos = std::cos(twoPi * w.fastPhase);
    }
    else
    {
        const double s = w.slowSin * c.slowTurnCos + w.slowCos * c.slowTurnSin;
        w.slowCos = w.slowCos * c.slowTurnCos - w.slowSin * c.slowTurnSin;
        w.slowSin = s;
        const double f = w.fastSin * c.fastTurnCos + w.fastCos * c.fastTurnSin;
        w.fastCos = w.fastCos * c.fastTurnCos - w.fastSin * c.fastTurnSin;
        w.fastSin = f;
    }
    --w.samplesToResync;
    constexpr double thirdCos = -0.5, thirdSin = 0.8660254037844386;
    slow[0] = w.slowSin;
    slow[1] = thirdCos * w.slowSin + thirdSin * w.slowCos;
    slow[2] = thirdCos * w.slowSin - thirdSin * w.slowCos;
    fast[0] = w.fastSin;
    fast[1] = thirdCos * w.fastSin + thirdSin * w.fastCos;
    fast[2] = thirdCos * w.fastSin - thirdSin * w.fastCos;
}

// A tap's four neighbours around its read position and the fraction past the second, for a
// sample written at writeIndex.
struct TapRead
{
    float fraction, before, at, after, afterNext;
};

ORVELIN_SIMD_INLINE TapRead readTap(const EnsembleChorus& c, int writeIndex, double slow, double fast,
                                    double samplesPerMs) noexcept
{
    const int length = c.length;
    const double lineLength = static_cast<double>(length);
    const double delayMs = centreDelayMs + slowDepthMs * slow + fastDepthMs * fast;
    double position = static_cast<double>(writeIndex) - delayMs * samplesPerMs;
    while (position < 0.0)
        position += lineLength;
    while (position >= lineLength)
        position -= lineLength;
    int i = static_cast<int>(position);
    if (i >= length) // rounding at the very top of the range
        i = length - 1;
    // Sample i - 1 sits at line[i], its neighbours after it, the wrap included.
    const float* around = c.line.data() + i;
    return {static_cast<float>(position - static_cast<double>(i)), around[0], around[1], around[2], around[3]};
}

// Writes sample `index` of the line, with its copy where the line keeps one.
ORVELIN_SIMD_INLINE void writeLine(float* line, int length, int index, float value) noexcept
{
    line[index + 1] = value;
    if (index == length - 1) [[unlikely]]
        line[0] = value;
    if (index < 2) [[unlikely]]
        line[length + 1 + index] = value;
}

// Samples a run takes at a time: their taps are read before any of them is written, which
// gives what one sample after another gives while the shortest delay is longer than the batch.
constexpr int batch = 16;

// The output side of one tap for one sample: the line's smoothing and the de-emphasis with the
// compander's inverse gain.
ORVELIN_SIMD_INLINE float settleTap(float tap, float inverseGain, float& smooth, float& deemphasis, float smoothCoef,
                                    float emphasisCoef) noexcept
{
    smooth = smooth + (tap - smooth) * smoothCoef;
    deemphasis = deemphasis + (smooth * inverseGain - deemphasis) * emphasisCoef;
    return deemphasis;
}
} // namespace

void EnsembleChorus::prepare(double newSampleRate)
{
    sampleRate = usableRate(newSampleRate);
    length = static_cast<int>(lineSeconds * sampleRate) + lineGuardSamples;
    line.assign(static_cast<size_t>(length + lineCopies), 0.0f);
    tapSmoothCoef = onePoleCoefficient(5000.0, sampleRate);
    emphasisCoef = onePoleCoefficient(1800.0, sampleRate);
    attackCoef = static_cast<float>(1.0 - std::exp(-1.0 / (0.012 * sampleRate)));
    releaseCoef = static_cast<float>(1.0 - std::exp(-1.0 / (0.045 * sampleRate)));
    clear();
}

void EnsembleChorus::clear() noexcept
{
    std::fill(line.begin(), line.end(), 0.0f);
    writeIndex = 0;
    slowPhase = 0.0;
    fastPhase = 0.0;
    samplesToResync = 0;
    for (float* lanes : {tapSmooth, tapPrevious, deemphasis})
        std::fill_n(lanes, tapLanes, 0.0f);
    emphasisState = 0.0f;
    level = initialLevel;
}

void EnsembleChorus::updateSweepSteps() noexcept
{
    if (sampleRate == sweepStepRate)
        return;
    sweepStepRate = sampleRate;
    slowStep = slowRate / sampleRate;
    fastStep = fastRate / sampleRate;
    slowTurnSin = std::sin(twoPi * slowStep);
    slowTurnCos = std::cos(twoPi * slowStep);
    fastTurnSin = std::sin(twoPi * fastStep);
    fastTurnCos = std::cos(twoPi * fastStep);
    samplesToResync = 0;
}

void EnsembleChorus::process(float inLeft, float inRight, float& outLeft, float& outRight) noexcept
{
    if (!enabled || length <= 0)
    {
        outLeft = inLeft;
        outRight = inRight;
        return;
    }

    const float m = (inLeft + inRight) * 0.5f;
    updateSweepSteps();
    Sweeps sweeps = Sweeps::of(*this);
    double slow[numTaps], fast[numTaps];
    stepSweeps(SweepSteps::of(*this), sweeps, slow, fast);
    sweeps.storeTo(*this);

    const float x = emphasise(m, emphasisCoef, attackCoef, releaseCoef, emphasisState, level);
    const float gain = compressorGain(level);

    // Read every tap before this sample is written, so the shortest delay is never cut short.
    const double samplesPerMs = 0.001 * sampleRate;
    float tapOut[numTaps];
    for (int k = 0; k < numTaps; ++k)
    {
        const TapRead read = readTap(*this, writeIndex, slow[k], fast[k], samplesPerMs);
        const float raw = rawTap(hermite4(read.fraction, read.before, read.at, read.after, read.afterNext));
        tapOut[k] = lineTap(raw, tapPrevious[k]);
        tapPrevious[k] = raw;
    }

    writeLine(line.data(), length, writeIndex, x * gain);

    const float inverseGain = 1.0f / gain;
    for (int k = 0; k < numTaps; ++k)
        settleTap(tapOut[k], inverseGain, tapSmooth[k], deemphasis[k], tapSmoothCoef, emphasisCoef);

    outLeft = 0.25f * inLeft + 0.6f * deemphasis[0] + 0.35f * deemphasis[1];
    outRight = 0.25f * inRight + 0.6f * deemphasis[2] + 0.35f * deemphasis[1];

    if (++writeIndex >= length)
        writeIndex = 0;

    // A non-finite input would otherwise circulate in the lines and the compander for good.
    if (!std::isfinite(outLeft + outRight)) [[unlikely]]
    {
        clear();
        outLeft = outRight = 0.0f;
    }
}

namespace
{
constexpr int taps = EnsembleChorus::numTaps;

// One batch's values, stage by stage. The pack loops run over the whole batch; a short one's
// samples past n hold 0.
struct ChorusBatch
{
    // The input stage: each sample's emphasised value and the compander's level after it.
    alignas(32) float emphasised[batch], levels[batch];
    // The taps' sweeps and the write position of each sample.
    alignas(32) double slowOf[taps][batch], fastOf[taps][batch], writeAt[batch];
    // What goes into the line, and the compander's inverse gain for the taps.
    alignas(32) float written[batch], inverseGain[batch];
    // Each tap's read: the fraction past its second neighbour, the neighbours' index and values.
    alignas(32) float fraction[taps][batch], before[taps][batch], at[taps][batch], after[taps][batch],
        afterNext[taps][batch];
    alignas(32) double index[taps][batch];
    // The taps' line outputs, and each tap's raw value of the batch's last sample.
    alignas(32) float shaped[taps][batch];
    float previousRaw[taps];
};

// The input stage and the sweeps sample by sample, in one loop: two chains that wait on nothing
// but themselves, so each runs in the other's latency. Gives the write position after the batch.
ORVELIN_SIMD_INLINE int stepInputAndSweeps(const EnsembleChorus& c, ChorusBatch& b, Sweeps& sweeps,
                                           float& emphasisState, float& level, const float* inLeft,
                                           const float* inRight, int n) noexcept
{
    const SweepSteps steps = SweepSteps::of(c);
    const float emphasisCoef = c.emphasisCoef, attackCoef = c.attackCoef, releaseCoef = c.releaseCoef;
    const int length = c.length;
    int w = c.writeIndex;
    for (int j = 0; j < n; ++j)
    {
        const float m = (inLeft[j] + inRight[j]) * 0.5f;
        b.emphasised[j] = emphasise(m, emphasisCoef, attackCoef, releaseCoef, emphasisState, level);
        b.levels[j] = level;
        double slow[taps], fast[taps];
        stepSweeps(steps, sweeps, slow, fast);
        for (int k = 0; k < taps; ++k)
        {
            b.slowOf[k][j] = slow[k];
            b.fastOf[k][j] = fast[k];
        }
        b.writeAt[j] = static_cast<double>(w);
        if (++w >= length)
            w = 0;
    }
    for (int j = n; j < batch; ++j)
    {
        b.emphasised[j] = b.levels[j] = 0.0f;
        b.writeAt[j] = 0.0;
        for (int k = 0; k < taps; ++k)
            b.slowOf[k][j] = b.fastOf[k][j] = 0.0;
    }
    return w;
}

// The compander's gains of all the batch's samples side by side: their square roots and
// divisions wait on nothing but the levels.
template <typename V> ORVELIN_SIMD_INLINE void compand(ChorusBatch& b) noexcept
{
    for (int o = 0; o < batch; o += V::width)
    {
        const V gain = compressorGains(simd::load<V>(b.levels + o));
        simd::store(b.written + o, simd::load<V>(b.emphasised + o) * gain);
        simd::store(b.inverseGain + o, simd::broadcast<V>(1.0f) / gain);
    }
}

// The taps' read positions side by side, each as readTap works it out.
template <typename D> ORVELIN_SIMD_INLINE void tapPositions(const EnsembleChorus& c, ChorusBatch& b) noexcept
{
    const double samplesPerMs = 0.001 * c.sampleRate;
    const double lineLength = static_cast<double>(c.length);
    for (int k = 0; k < taps; ++k)
        for (int o = 0; o < batch; o += 2 * D::width)
        {
            const auto fractionOf = [&](int at) noexcept
            {
                const D delayMs = centreDelayMs + slowDepthMs * simd::load<D>(b.slowOf[k] + at) +
                                  fastDepthMs * simd::load<D>(b.fastOf[k] + at);
                D position = simd::load<D>(b.writeAt + at) - delayMs * samplesPerMs;
                // The delay is shorter than the line, so one turn round it brings the position in.
                position = simd::select(simd::lt(position, 0.0), position + lineLength, position);
                position = simd::select(simd::lt(position, lineLength), position, position - lineLength);
                // Not negative, so the floor is the truncation; the very top of the range rounds
                // down to the last sample.
                const D i = simd::min(effectmath::floorOf(position), simd::broadcast<D>(lineLength - 1.0));
                simd::store(b.index[k] + at, i);
                return position - i;
            };
            const D low = fractionOf(o);
            const D high = fractionOf(o + D::width);
            simd::store(b.fraction[k] + o, simd::fromDoubles(low, high));
        }
}

// Each read's four neighbours lie side by side in the line (sample i - 1 at line[i]): four reads
// at a time, turned into a row of each neighbour. A short batch's samples past n read where their
// zero sweeps put them, and nothing takes their results.
ORVELIN_SIMD_INLINE void tapNeighbours(const EnsembleChorus& c, ChorusBatch& b) noexcept
{
    using Quad = simd::Register<float, 4>;
    // linereads' rows read from index - 1, which here is one sample before line[i].
    const float* const line = c.line.data() + 1;
    for (int k = 0; k < taps; ++k)
        for (int j = 0; j < batch; j += 4)
        {
            const int32_t index[4] = {static_cast<int>(b.index[k][j]), static_cast<int>(b.index[k][j + 1]),
                                      static_cast<int>(b.index[k][j + 2]), static_cast<int>(b.index[k][j + 3])};
            Quad rows[4];
            linereads::neighbourRows(line, index, rows);
            std::memcpy(b.before[k] + j, &rows[0], sizeof(Quad));
            std::memcpy(b.at[k] + j, &rows[1], sizeof(Quad));
            std::memcpy(b.after[k] + j, &rows[2], sizeof(Quad));
            std::memcpy(b.afterNext[k] + j, &rows[3], sizeof(Quad));
        }
}

// The taps' interpolation and shaping over the samples side by side.
template <typename V> ORVELIN_SIMD_INLINE void shapeTaps(const EnsembleChorus& c, ChorusBatch& b, int n) noexcept
{
    for (int k = 0; k < taps; ++k)
    {
        // Each sample's raw value at [j + 1], the one before the batch at [0].
        alignas(32) float raw[batch + 1];
        raw[0] = c.tapPrevious[k];
        for (int o = 0; o < batch; o += V::width)
            simd::storeUnaligned(raw + 1 + o,
                                 rawTap(hermite4(simd::load<V>(b.fraction[k] + o), simd::load<V>(b.before[k] + o),
                                                 simd::load<V>(b.at[k] + o), simd::load<V>(b.after[k] + o),
                                                 simd::load<V>(b.afterNext[k] + o))));
        for (int o = 0; o < batch; o += V::width)
            simd::store(b.shaped[k] + o, lineTap(simd::loadUnaligned<V>(raw + 1 + o), simd::loadUnaligned<V>(raw + o)));
        b.previousRaw[k] = raw[n];
    }
}

// The taps' settling and the outputs sample by sample; false where an output is not finite.
ORVELIN_SIMD_INLINE bool settleOutputs(const EnsembleChorus& c, const ChorusBatch& b, float (&smooth)[taps],
                                       float (&d)[taps], const float* inLeft, const float* inRight, float* outLeft,
                                       float* outRight, int n) noexcept
{
    const float smoothCoef = c.tapSmoothCoef, emphasisCoef = c.emphasisCoef;
    bool finite = true;
    for (int j = 0; j < n; ++j)
    {
        for (int k = 0; k < taps; ++k)
            settleTap(b.shaped[k][j], b.inverseGain[j], smooth[k], d[k], smoothCoef, emphasisCoef);
        const float l = 0.25f * inLeft[j] + 0.6f * d[0] + 0.35f * d[1];
        const float r = 0.25f * inRight[j] + 0.6f * d[2] + 0.35f * d[1];
        outLeft[j] = l;
        outRight[j] = r;
        finite = finite && std::isfinite(l + r);
    }
    return finite;
}

// n (1..batch) samples, the taps of all of them read first; the taps' shaping runs over the
// samples side by side. The chorus takes the batch (its state and its line's writes) only where
// every output came out finite: otherwise it is left as it was, with false returned and the
// outputs to be discarded, and the sample by sample form clears it part way through.
template <typename V, typename D>
ORVELIN_SIMD_INLINE bool runBatch(EnsembleChorus& c, const float* inLeft, const float* inRight, float* outLeft,
                                  float* outRight, int n) noexcept
{
    // The state steps in locals, stored only where the batch is taken.
    Sweeps sweeps = Sweeps::of(c);
    float emphasisState = c.emphasisState, level = c.level;
    ChorusBatch b;
    const int w = stepInputAndSweeps(c, b, sweeps, emphasisState, level, inLeft, inRight, n);
    compand<V>(b);
    tapPositions<D>(c, b);
    tapNeighbours(c, b);
    shapeTaps<V>(c, b, n);

    float smooth[taps], d[taps];
    for (int k = 0; k < taps; ++k)
    {
        smooth[k] = c.tapSmooth[k];
        d[k] = c.deemphasis[k];
    }
    if (!settleOutputs(c, b, smooth, d, inLeft, inRight, outLeft, outRight, n)) [[unlikely]]
        return false;

    sweeps.storeTo(c);
    // The line's writes, after every read of the batch.
    float* const writable = c.line.data();
    const int length = c.length;
    for (int j = 0, to = c.writeIndex; j < n; ++j)
    {
        writeLine(writable, length, to, b.written[j]);
        if (++to >= length)
            to = 0;
    }
    c.writeIndex = w;
    c.emphasisState = emphasisState;
    c.level = level;
    for (int k = 0; k < taps; ++k)
    {
        c.tapPrevious[k] = b.previousRaw[k];
        c.tapSmooth[k] = smooth[k];
        c.deemphasis[k] = d[k];
    }
    return true;
}
} // namespace

void EnsembleChorus::processRun(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                                int count) noexcept
{
    if (!enabled || length <= 0)
    {
        std::copy_n(inLeft, count, outLeft);
        std::copy_n(inRight, count, outRight);
        return;
    }
    updateSweepSteps();
    // The shortest delay (3.3 ms, less a margin for rounding) must reach past a batch and the
    // interpolator's two samples ahead; at rates too low for that the samples go one by one.
    if (!((centreDelayMs - slowDepthMs - fastDepthMs - 0.1) * 0.001 * sampleRate > batch + 3))
    {
        for (int j = 0; j < count; ++j)
            process(inLeft[j], inRight[j], outLeft[j], outRight[j]);
        return;
    }

    // The batch's samples eight to a register at most: the taps' shaping gains nothing from
    // sixteen, as a batch holds sixteen samples only.
    runEffectKernel(
        [&](auto target) noexcept
        {
            using V = EffectFloats<decltype(target)>;
            using D = EffectDoubles<decltype(target)>;
            for (int start = 0; start < count; start += batch)
            {
                const int n = std::min(batch, count - start);
                if (runBatch<V, D>(*this, inLeft + start, inRight + start, outLeft + start, outRight + start, n))
                    [[likely]]
                    continue;
                // Run one by one, which clears the chorus where the output fails.
                for (int j = start; j < start + n; ++j)
                    process(inLeft[j], inRight[j], outLeft[j], outRight[j]);
            }
        });
}

} // namespace VynDSP
