#include "dsp/effects/master/AnalogConsoleStage.h"

#include "dsp/effects/master/EffectMath.h"
#include "dsp/simd/SimdMath.h"
#include "dsp/simd/VoiceSimd.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

namespace VynDSP
{

namespace
{
// The channel's state over a sample type: one float (D double) or the two channels side by side
// in a float pack (D the pack of their two doubles).
template <typename F, typename D> struct ConsoleLanes
{
    F previousInput, preEmphasis, saturation, envelope, previousShaperInput, previousShaperOutput, deEmphasis,
        previousOutput;
    D previousLogCosh;
};

template <typename F> ORVELIN_SIMD_INLINE F splat(float v) noexcept
{
    if constexpr (std::is_same_v<F, float>)
        return v;
    else
        return simd::broadcast<F>(v);
}

template <typename F, typename D> ORVELIN_SIMD_INLINE D widen(F x) noexcept
{
    if constexpr (std::is_same_v<F, float>)
        return static_cast<double>(x);
    else
        return simd::lowToDouble(x);
}

template <typename F, typename D> ORVELIN_SIMD_INLINE F narrow(D x) noexcept
{
    if constexpr (std::is_same_v<F, float>)
        return static_cast<float>(x);
    else
        return simd::fromDoubles(x, x);
}

template <typename M> ORVELIN_SIMD_INLINE M both(M a, M b) noexcept
{
    if constexpr (std::is_same_v<M, bool>)
        return a && b;
    else
        return a & b;
}

template <typename M> ORVELIN_SIMD_INLINE M negated(M a) noexcept
{
    if constexpr (std::is_same_v<M, bool>)
        return !a;
    else
        return ~a;
}

template <typename M> ORVELIN_SIMD_INLINE M either(M a, M b) noexcept
{
    if constexpr (std::is_same_v<M, bool>)
        return a || b;
    else
        return a | b;
}

// The stage in three steps over a sample type, every branch of the plain form a choice per lane
// so that a pack's lanes each give what the plain float gives.

// Emphasis and envelope: the state up to the drive moves, and the drive's input u comes back.
template <typename F, typename D>
ORVELIN_SIMD_INLINE F emphasisSample(const AnalogConsoleStage& c, F x, ConsoleLanes<F, D>& s) noexcept
{
    using simd::abs;
    using simd::lt;
    using simd::select;
    const F zero = splat<F>(0.0f);
    const F d = c.preB0 * x + c.preB1 * s.previousInput - c.preA1 * s.preEmphasis;
    const auto dFinite = simd::finite(d);
    // Each memory is flushed on its own magnitude: the output of a loud signal can round to 0 as
    // it crosses zero, and clearing the input's memory there would click.
    s.previousInput = select(either(negated(dFinite), lt(abs(x), 1e-12f)), zero, x);
    s.preEmphasis = select(either(negated(dFinite), lt(abs(d), 1e-12f)), zero, d);

    const F level = abs(d);
    const F envelope = s.envelope + (level - s.envelope) * c.envelopeCoefficient;
    s.envelope = select(lt(envelope, 1e-6f), zero, envelope);

    // Mostly odd-order drive that grows with the envelope.
    return (level * d * (0.022f + 0.016f * simd::min(splat<F>(1.0f), s.envelope)) + d) * 0.94f;
}

// The smoothed saturator from u and its tanh: the shaper's input comes back.
template <typename F, typename D>
ORVELIN_SIMD_INLINE F driveSample(const AnalogConsoleStage& c, F u, F tanhU, ConsoleLanes<F, D>& s) noexcept
{
    using simd::abs;
    using simd::lt;
    const F saturation = s.saturation + (tanhU - s.saturation) * c.saturatorSmoothing;
    s.saturation =
        simd::select(either(negated(simd::finite(saturation)), both(lt(abs(u), 1e-6f), lt(abs(saturation), 1e-5f))),
                     splat<F>(0.0f), saturation);
    return (0.8f * u + 0.2f * s.saturation) * 1.04f;
}

// tanh with first-order antiderivative antialiasing from the previous input p to v, given the
// quotient of their log cosh difference by their own; close inputs fall back to the midpoint.
template <typename F> ORVELIN_SIMD_INLINE F shapeSample(F v, F p, F antialiased) noexcept
{
    const F midpoint = simd::preciseTanh(0.5f * (p + v));
    return simd::select(either(simd::lt(simd::abs(v), 0.08f), simd::lt(simd::abs(v - p), 0.03f)), midpoint,
                        antialiased);
}

// De-emphasis and the slew limit: the output sample.
template <typename F, typename D>
ORVELIN_SIMD_INLINE F settleSample(const AnalogConsoleStage& c, F r, ConsoleLanes<F, D>& s) noexcept
{
    using simd::lt;
    using simd::select;
    const F zero = splat<F>(0.0f);
    const F y = c.deB0 * r + c.deB1 * s.previousShaperOutput - c.deA1 * s.deEmphasis;
    const auto yFinite = simd::finite(y);
    // Flushed each on its own magnitude, as in emphasisSample.
    s.previousShaperOutput = select(either(negated(yFinite), lt(simd::abs(r), 1e-12f)), zero, r);
    s.deEmphasis = select(either(negated(yFinite), lt(simd::abs(y), 1e-12f)), zero, y);

    const F step = s.deEmphasis - s.previousOutput;
    const F limited = select(lt(step, -c.slewLimit), splat<F>(-c.slewLimit),
                             select(lt(c.slewLimit, step), splat<F>(c.slewLimit), step));
    s.previousOutput = s.previousOutput + limited;
    return s.previousOutput;
}

// One whole sample: a non-finite input gives 0 and leaves its state as it was, a quiet one with
// the filters settled clears the state (rather than decaying through the denormal range), and
// the others take the three steps.
template <typename F, typename D>
ORVELIN_SIMD_INLINE F consoleSample(const AnalogConsoleStage& c, F x, ConsoleLanes<F, D>& s) noexcept
{
    using simd::abs;
    using simd::lt;
    using simd::select;
    const F zero = splat<F>(0.0f);
    const auto kept = negated(simd::finite(x));
    const auto cleared =
        both(both(both(negated(kept), lt(abs(x), 1e-5f)), lt(abs(s.preEmphasis), 1e-5f)), lt(abs(s.deEmphasis), 1e-5f));

    const ConsoleLanes<F, D> before = s;
    const F p = s.previousShaperInput;
    const F u = emphasisSample(c, x, s);
    const F v = driveSample(c, u, simd::preciseTanh(u), s);
    const D wideV = widen<F, D>(v);
    s.previousLogCosh = simd::logCosh(wideV);
    s.previousShaperInput = v;
    const F out = settleSample(
        c, shapeSample(v, p, narrow<F, D>((s.previousLogCosh - before.previousLogCosh) / (wideV - widen<F, D>(p)))), s);

    const auto choose = [&](F & held, F old) __attribute__((always_inline))
    {
        held = select(kept, old, select(cleared, zero, held));
    };
    choose(s.previousInput, before.previousInput);
    choose(s.preEmphasis, before.preEmphasis);
    choose(s.saturation, before.saturation);
    choose(s.envelope, before.envelope);
    choose(s.previousShaperInput, before.previousShaperInput);
    choose(s.previousShaperOutput, before.previousShaperOutput);
    choose(s.deEmphasis, before.deEmphasis);
    choose(s.previousOutput, before.previousOutput);
    if constexpr (std::is_same_v<F, float>)
    {
        s.previousLogCosh = kept ? before.previousLogCosh : (cleared ? 0.0 : s.previousLogCosh);
    }
    else
    {
        // The doubles' masks, from the first two lanes of the float ones.
        const auto keptWide = simd::gt(simd::lowToDouble(select(kept, splat<F>(1.0f), zero)), 0.5);
        const auto clearedWide = simd::gt(simd::lowToDouble(select(cleared, splat<F>(1.0f), zero)), 0.5);
        s.previousLogCosh =
            select(keptWide, before.previousLogCosh, select(clearedWide, simd::broadcast<D>(0.0), s.previousLogCosh));
    }
    return select(either(kept, cleared), zero, out);
}
} // namespace

void AnalogConsoleStage::prepare(double rate) noexcept
{
    sampleRate = rate > 1000.0 && std::isfinite(rate) ? rate : 44100.0;
    const double f = sampleRate;

    // First-order low shelf, +3.5 dB at DC and unity at Nyquist, turning over around 70 Hz.
    const double g = std::tan(439.823 / f);
    const double k = 1.2232071;
    const double norm = 1.0 + g / k;
    preB0 = static_cast<float>((1.0 + g * k) / norm);
    preB1 = static_cast<float>((g * k - 1.0) / norm);
    preA1 = static_cast<float>((g / k - 1.0) / norm);
    // Its exact inverse: the shelf's zero becomes the pole and the other way round.
    deB0 = 1.0f / preB0;
    deB1 = preA1 / preB0;
    deA1 = preB1 / preB0;

    saturatorSmoothing = static_cast<float>(1.0 - std::exp(-1.0 / (f * 0.000035)));
    envelopeCoefficient = static_cast<float>(1.0 - std::exp(-1.0 / (f * 0.04)));
    mixSmoothing = static_cast<float>(1.0 - std::exp(-1.0 / (f * 0.02)));
    slewLimit = static_cast<float>(0.42 * 44100.0 / f);
    consoleMix = 1.0f;
    reset();
}

void AnalogConsoleStage::reset() noexcept
{
    left = {};
    right = {};
}

float AnalogConsoleStage::processChannel(float x, ChannelState& state) const noexcept
{
    ConsoleLanes<float, double> s {state.previousInput, state.preEmphasis,         state.saturation,
                                   state.envelope,      state.previousShaperInput, state.previousShaperOutput,
                                   state.deEmphasis,    state.previousOutput,      state.previousLogCosh};
    const float y = consoleSample(*this, x, s);
    state = {s.previousInput,        s.preEmphasis,     s.saturation, s.envelope,      s.previousShaperInput,
             s.previousShaperOutput, s.previousLogCosh, s.deEmphasis, s.previousOutput};
    return y;
}

namespace
{
// processStereo's runs. A run whose inputs are all finite and not quiet takes the stage in
// passes: the emphasis, the saturator's smoothing and the de-emphasis carry state from sample to
// sample and go sample by sample; the tanh of the drive, the log cosh and the shaper of each
// sample stand alone and go W / 2 samples at a time. A run with any other input goes sample by
// sample through the whole stage.
//
// Each of the three passes that go sample by sample is one long chain of dependent steps, and
// each moves state of its own. So they overlap, three runs in flight: one loop takes the
// emphasis of a run, the smoothing of the run before and the de-emphasis of the run before that,
// and the processor works the three chains side by side. The runs in flight are finished before
// a run that goes the slow way, and at the end.
constexpr int consoleRun = 64;

// The passes' buffers for W lanes a register. Sample i of a run at [2 i + 2] (left) and
// [2 i + 3] (right); [0] and [1] hold the sample before the run where a pass needs it. Two of
// each where two runs use them at once.
template <int W> struct ConsoleBuffers
{
    static constexpr int slack = W; // past a run's end, for the last pack of W lanes
    static constexpr int size = 2 * consoleRun + 2 + slack;
    alignas(64) float drive[2][size];
    alignas(64) float driveTanh[2][size];
    alignas(64) float shaperIn[size];
    alignas(64) double logCosh[size];
    alignas(64) float shaped[2][size];
};

// A run in flight: where it starts, its length and its buffers' slot.
struct ConsoleFlight
{
    int start = 0, n = 0, slot = 0;
};

// processStereo's work, compiled once for the baseline (W = 4), once for AVX2 (W = 8) and once
// for AVX-512 (W = 16): the same arithmetic lane by lane, so the same result bit for bit. The
// state is taken into the members for the call and handed back at its end.
template <int W> struct ConsoleBlock
{
    // The state: lane 0 the left channel, lane 1 the right; the other two idle.
    using F = simd::Pack<float, 4>;
    using D = simd::Pack<double, 2>;
    // Runs of samples: W / 2 samples of both channels, left and right in turn.
    using V = simd::Pack<float, W>;
    using VD = simd::Pack<double, W / 2>;
    static constexpr int slack = ConsoleBuffers<W>::slack;

    AnalogConsoleStage& stage;
    ConsoleBuffers<W>& buffers;
    const float* const inLeft;
    const float* const inRight;
    float* const outLeft;
    float* const outRight;
    ConsoleLanes<F, D> s;
    ConsoleFlight smoothing {}, settling {}; // awaiting the saturator's smoothing; awaiting the de-emphasis
    bool toSmooth = false, toSettle = false;

    ORVELIN_SIMD_INLINE ConsoleBlock(AnalogConsoleStage& consoleStage, ConsoleBuffers<W>& passBuffers,
                                     const float* left, const float* right, float* yLeft, float* yRight) noexcept
        : stage(consoleStage), buffers(passBuffers), inLeft(left), inRight(right), outLeft(yLeft),
          outRight(yRight), s {stereoPair(stage.left.previousInput, stage.right.previousInput),
                               stereoPair(stage.left.preEmphasis, stage.right.preEmphasis),
                               stereoPair(stage.left.saturation, stage.right.saturation),
                               stereoPair(stage.left.envelope, stage.right.envelope),
                               stereoPair(stage.left.previousShaperInput, stage.right.previousShaperInput),
                               stereoPair(stage.left.previousShaperOutput, stage.right.previousShaperOutput),
                               stereoPair(stage.left.deEmphasis, stage.right.deEmphasis),
                               stereoPair(stage.left.previousOutput, stage.right.previousOutput),
                               {}}
    {
        alignas(16) const double lanes[2] = {stage.left.previousLogCosh, stage.right.previousLogCosh};
        s.previousLogCosh = simd::load<D>(lanes);
    }

    ORVELIN_SIMD_INLINE void handBack() noexcept
    {
        const auto unpack = [](F v, float& l, float& r)
        {
            l = leftOf(v);
            r = rightOf(v);
        };
        unpack(s.previousInput, stage.left.previousInput, stage.right.previousInput);
        unpack(s.preEmphasis, stage.left.preEmphasis, stage.right.preEmphasis);
        unpack(s.saturation, stage.left.saturation, stage.right.saturation);
        unpack(s.envelope, stage.left.envelope, stage.right.envelope);
        unpack(s.previousShaperInput, stage.left.previousShaperInput, stage.right.previousShaperInput);
        unpack(s.previousShaperOutput, stage.left.previousShaperOutput, stage.right.previousShaperOutput);
        unpack(s.deEmphasis, stage.left.deEmphasis, stage.right.deEmphasis);
        unpack(s.previousOutput, stage.left.previousOutput, stage.right.previousOutput);
        alignas(16) double lanes[2];
        simd::store(lanes, s.previousLogCosh);
        stage.left.previousLogCosh = lanes[0];
        stage.right.previousLogCosh = lanes[1];
    }

    static ORVELIN_SIMD_INLINE bool plainInput(float x) noexcept
    {
        return std::abs(x) >= 1e-5f && std::abs(x) < std::numeric_limits<float>::infinity();
    }

    ORVELIN_SIMD_INLINE void run(int count) noexcept
    {
        for (int start = 0; start < count; start += consoleRun)
        {
            const int n = std::min(consoleRun, count - start);
            const float* l = inLeft + start;
            const float* r = inRight + start;
            bool plain = true;
            for (int i = 0; i < n; ++i)
                plain = plain && plainInput(l[i]) && plainInput(r[i]);
            if (plain)
                takeOff({start, n, toSmooth ? 1 - smoothing.slot : 0});
            else
                runWhole(start, n);
        }
        land();
    }

    // A run with an input that is not plain: the runs in flight landed, then the whole stage
    // sample by sample.
    ORVELIN_SIMD_INLINE void runWhole(int start, int n) noexcept
    {
        land();
        for (int i = 0; i < n; ++i)
        {
            const F y = consoleSample(stage, stereoPair(inLeft[start + i], inRight[start + i]), s);
            outLeft[start + i] = leftOf(y);
            outRight[start + i] = rightOf(y);
        }
    }

    // A plain run's emphasis beside the smoothing and the de-emphasis of the two before it (every
    // run before the last is whole, so they are at least as long as this one); each run in
    // flight then moves on a pass.
    ORVELIN_SIMD_INLINE void takeOff(const ConsoleFlight& e) noexcept
    {
        if (toSmooth && toSettle)
        {
            passes<true, true, true>(e, 0, e.n);
            passes<false, true, true>(e, e.n, consoleRun);
        }
        else if (toSmooth)
        {
            passes<true, true, false>(e, 0, e.n);
            passes<false, true, false>(e, e.n, consoleRun);
        }
        else
            passes<true, false, false>(e, 0, e.n);
        tanhPass(e);
        if (toSmooth)
        {
            shaperPass(smoothing);
            settling = smoothing;
            toSettle = true;
        }
        smoothing = e;
        toSmooth = true;
    }

    // Every run in flight through to its output.
    ORVELIN_SIMD_INLINE void land() noexcept
    {
        if (toSmooth && toSettle)
        {
            // Whichever of the two is longer (the last run of a call may be short) goes on alone.
            passes<false, true, true>(smoothing, 0, std::min(smoothing.n, settling.n));
            passes<false, true, false>(smoothing, settling.n, smoothing.n);
            passes<false, false, true>(smoothing, smoothing.n, settling.n);
        }
        else if (toSmooth)
            passes<false, true, false>(smoothing, 0, smoothing.n);
        else if (toSettle)
            passes<false, false, true>(smoothing, 0, settling.n);
        if (toSmooth)
        {
            shaperPass(smoothing);
            settling = smoothing;
            passes<false, false, true>(smoothing, 0, settling.n);
        }
        toSmooth = toSettle = false;
    }

    // Samples from..to - 1 of the chosen passes in one loop: the emphasis of `e`, the smoothing
    // of `smoothing` and the de-emphasis of `settling`.
    template <bool emphasis, bool smooth, bool settle>
    ORVELIN_SIMD_INLINE void passes(const ConsoleFlight& e, int from, int to) noexcept
    {
        const float* l = inLeft + e.start;
        const float* r = inRight + e.start;
        float* const toDrive = buffers.drive[e.slot];
        const float* fromDrive = buffers.drive[smoothing.slot];
        const float* fromTanh = buffers.driveTanh[smoothing.slot];
        const float* fromShaper = buffers.shaped[settling.slot];
        float* const yL = outLeft + settling.start;
        float* const yR = outRight + settling.start;
        for (int i = from; i < to; ++i)
        {
            if constexpr (emphasis)
                storeStereo(toDrive + 2 * i + 2, emphasisSample(stage, stereoPair(l[i], r[i]), s));
            if constexpr (smooth)
                storeStereo(buffers.shaperIn + 2 * i + 2,
                            driveSample(stage, loadStereo(fromDrive + 2 * i + 2), loadStereo(fromTanh + 2 * i + 2), s));
            if constexpr (settle)
            {
                const F y = settleSample(stage, loadStereo(fromShaper + 2 * i + 2), s);
                yL[i] = leftOf(y);
                yR[i] = rightOf(y);
            }
        }
    }

    // The tanh of a run's drive, once its emphasis is through.
    ORVELIN_SIMD_INLINE void tanhPass(const ConsoleFlight& e) noexcept
    {
        const int end = 2 * e.n + 2;
        float* const from = buffers.drive[e.slot];
        float* const to = buffers.driveTanh[e.slot];
        std::fill(from + end, from + end + slack, 0.0f);
        for (int k = 2; k < end; k += W)
            simd::storeUnaligned(to + k, simd::preciseTanh(simd::loadUnaligned<V>(from + k)));
    }

    // The log cosh and the shaper of the run just smoothed, into its slot of `shaped`.
    ORVELIN_SIMD_INLINE void shaperPass(const ConsoleFlight& f) noexcept
    {
        const int end = 2 * f.n + 2;
        float* const shaperIn = buffers.shaperIn;
        double* const logCosh = buffers.logCosh;
        storeStereo(shaperIn, s.previousShaperInput);
        std::fill(shaperIn + end, shaperIn + end + slack, 0.0f);
        simd::store(logCosh, s.previousLogCosh);
        for (int k = 2; k < end; k += W)
        {
            const V v = simd::loadUnaligned<V>(shaperIn + k);
            simd::storeUnaligned(logCosh + k, simd::logCosh(simd::lowToDouble(v)));
            simd::storeUnaligned(logCosh + k + W / 2, simd::logCosh(simd::highToDouble(v)));
        }
        float* const to = buffers.shaped[f.slot];
        for (int k = 2; k < end; k += W)
        {
            const V v = simd::loadUnaligned<V>(shaperIn + k);
            const V p = simd::loadUnaligned<V>(shaperIn + k - 2);
            const auto quotient = [&](int half, VD wideV, VD wideP) __attribute__((always_inline))
            {
                return (simd::loadUnaligned<VD>(logCosh + k + half) - simd::loadUnaligned<VD>(logCosh + k + half - 2)) /
                       (wideV - wideP);
            };
            const V antialiased = simd::fromDoubles(quotient(0, simd::lowToDouble(v), simd::lowToDouble(p)),
                                                    quotient(W / 2, simd::highToDouble(v), simd::highToDouble(p)));
            simd::storeUnaligned(to + k, shapeSample(v, p, antialiased));
        }
        s.previousShaperInput = loadStereo(shaperIn + end - 2);
        alignas(16) const double lanes[2] = {logCosh[end - 2], logCosh[end - 1]};
        s.previousLogCosh = simd::load<D>(lanes);
    }
};

template <int W>
ORVELIN_SIMD_INLINE void runStereo(AnalogConsoleStage& stage, const float* inLeft, const float* inRight, float* outLeft,
                                   float* outRight, int count) noexcept
{
    ConsoleBuffers<W> buffers;
    ConsoleBlock<W> block(stage, buffers, inLeft, inRight, outLeft, outRight);
    block.run(count);
    block.handBack();
}

} // namespace

void AnalogConsoleStage::processStereo(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                                       int count) noexcept
{
    // Sixteen floats (eight doubles) a register where the processor has AVX-512: the log cosh in
    // double is most of the stage's work, and it halves.
    runKernel(kernelSetFor(16), [&](auto target) noexcept
              { runStereo<decltype(target)::floats>(*this, inLeft, inRight, outLeft, outRight, count); });
}

} // namespace VynDSP
