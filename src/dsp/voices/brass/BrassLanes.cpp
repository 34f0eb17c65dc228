#include "dsp/voices/brass/BrassLanes.h"

#include "dsp/effects/master/JunoChorus.h"
#include "dsp/simd/VoiceSimd.h"
#include "dsp/voices/SectionVoices.h"
#include "dsp/voices/osc/SectionRetune.h"
#include "dsp/voices/osc/SectionSaws.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace VynDSP
{

namespace brasslanes
{
constexpr int decimatorRows = 2 * HalfBandDecimator2x::sectionsPerBranch;

// One step of the voices' decimators held side by side, over the pack type Lanes (rows of
// `Width` lanes): those of the voices whose bit is set in `running` take even[v] and odd[v] into
// decimated[v]; the other voices (bits set in `voices`) stand still and give 0.
template <typename Lanes, int Width>
ORVELIN_SIMD_INLINE void decimateLanes(float (*rows)[Width], float* heldOdd, const float* even, const float* odd,
                                       uint32_t running, uint32_t voices, float* decimated) noexcept
{
    // The voices that stand still are set aside and put back after the step, lane by lane: kept
    // in registers through the step instead, the old rows spill to the stack every sample.
    const uint32_t still = ~running & voices;
    float kept[Width][decimatorRows + 1];
    for (uint32_t m = still; m != 0; m &= m - 1)
    {
        const int v = std::countr_zero(m);
        for (int j = 0; j < decimatorRows; ++j)
            kept[v][j] = rows[j][v];
        kept[v][decimatorRows] = heldOdd[v];
    }

    // Unrolled, the rows move straight between memory and registers: as loops, the compiler makes
    // them string copies through the stack, a microcoded copy each way every sample.
    Lanes state[1][decimatorRows];
#pragma GCC unroll 12
    for (int j = 0; j < decimatorRows; ++j)
        state[0][j] = simd::load<Lanes>(rows[j]);
    Lanes held = simd::load<Lanes>(heldOdd);
    Lanes x = simd::load<Lanes>(even);
    const Lanes next = simd::load<Lanes>(odd);
    halfBandStepN<1>(state, &held, &x, &next);
#pragma GCC unroll 12
    for (int j = 0; j < decimatorRows; ++j)
        simd::store(rows[j], state[0][j]);
    simd::store(heldOdd, held);
    simd::store(decimated, x);

    for (uint32_t m = still; m != 0; m &= m - 1)
    {
        const int v = std::countr_zero(m);
        for (int j = 0; j < decimatorRows; ++j)
            rows[j][v] = kept[v][j];
        heldOdd[v] = kept[v][decimatorRows];
        decimated[v] = 0.0f;
    }
}

// Pack P from p, a lane offset `offset` into a row aligned to whole registers: an aligned load
// where the offset keeps the alignment (the section's 8' lanes), else an unaligned one.
template <typename P, int offset, typename T> ORVELIN_SIMD_INLINE P loadAtOffset(const T* p) noexcept
{
    if constexpr (offset % P::registerWidth == 0)
        return simd::load<P>(p);
    else
        return simd::loadUnaligned<P>(p);
}
} // namespace brasslanes

template <int N> BrassLanes<N>::BrassLanes()
{
    // Every oscillator starts as a plain sawtooth; setSampleRate puts them at the rate.
    for (int lane = 0; lane < sawLanesUsed; ++lane)
        saws.prepare(lane);
    for (int v = 0; v < N; ++v)
    {
        const auto& voice = controls[static_cast<size_t>(v)];
        lanes.gainLeft[v] = voice.gainLeft;
        lanes.gainRight[v] = voice.gainRight;
        lanes.ownBend[v] = 1.0;
        lanes.baseFrequency[v] = voice.baseFrequency;
        lanes.detune[v] = voice.detuneFactor;
        lanes.vibrato[v] = voice.vibratoFactor;
    }
    setSampleRate(44100.0);
}

template <int N> void BrassLanes<N>::setSampleRate(double rate)
{
    sampleRate = adsrShape::usableRate(rate);
    for (auto& voice : controls)
        voice.sampleRate = sampleRate;
    lanes.envelopes.prepare(sampleRate);
    // The oscillators run at twice the rate.
    sawsAlone = static_cast<uint32_t>(rateSectionSaws(saws, 2 * N, 2.0 * sampleRate));
    lanes.declickDecay = static_cast<float>(std::exp(-1.0 / (0.003 * sampleRate)));
    clearAllFilters();
}

template <int N> void BrassLanes<N>::calibrate(int v, const BrassVoiceControl::Calibration& row) noexcept
{
    controls[static_cast<size_t>(v)].card = row;
}

template <int N> void BrassLanes<N>::clearAllFilters() noexcept
{
    ladders.prepare(N, sampleRate, 2);
    std::fill(&decimatorState[0][0], &decimatorState[0][0] + decimatorRows * rowLanes, 0.0f);
    std::fill(std::begin(decimatorHeld), std::end(decimatorHeld), 0.0f);
}

template <int N> void BrassLanes<N>::clearFilters(uint32_t faulty) noexcept
{
    for (uint32_t m = faulty; m != 0; m &= m - 1)
    {
        const int v = std::countr_zero(m);
        ladders.reset(v);
        for (auto& row : decimatorState)
            row[v] = 0.0f;
        decimatorHeld[v] = 0.0f;
    }
}

template <int N> void BrassLanes<N>::silence(int v, bool clearOscillators) noexcept
{
    auto& voice = controls[static_cast<size_t>(v)];
    if (clearOscillators)
    {
        saws.setPhase(v, 0.0);
        saws.setPhase(lane8 + v, 0.0);
        voice.key = -1;
        voice.gainLeft = voice.gainRight = lanes.gainLeft[v] = lanes.gainRight[v] = 0.7071f;
        voice.noteOrder = 0;
    }
    voice.noteHeld = false;
    lanes.envelopes.reset(v);
    lanes.lastOut8[v] = lanes.lastOut16[v] = 0.0f;
    lanes.lastOutput[v] = lanes.declickOffset[v] = 0.0f;
    lanes.declickPending &= ~(1u << v);
}

template <int N>
void BrassLanes<N>::startNote(int v, int key, float velocity, const BrassParams& params, unsigned long long order,
                              int channel)
{
    auto& voice = controls[static_cast<size_t>(v)];
    voice.startNote(key, velocity, params, order, channel);
    lanes.velocity[v] = voice.velocity;
    lanes.gainLeft[v] = voice.gainLeft;
    lanes.gainRight[v] = voice.gainRight;
    lanes.ownBend[v] = BrassVoiceControl::bendFactor(voice.mpeBendSemitones);
    lanes.baseFrequency[v] = voice.baseFrequency;
    lanes.detune[v] = voice.detuneFactor;
    lanes.sampleCount[v] = 0;
    lanes.declickPending |= 1u << v;
    lanes.envelopes.set(v, voice.envelopeTimes(params));

    // Single trigger lets a sounding note glide into the new pitch on the same envelope; a
    // voice already releasing is opened again, or the held key would fade away.
    auto& stage = lanes.envelopes.stage[v];
    if (params.multiTrigger || stage == idle || stage == static_cast<int32_t>(adsrShape::releaseStage))
        stage = static_cast<int32_t>(adsrShape::attackStage);
}

template <int N> void BrassLanes<N>::releaseNote(int v) noexcept
{
    controls[static_cast<size_t>(v)].noteHeld = false;
    lanes.envelopes.startRelease(v);
}

template <int N> void BrassLanes<N>::setOwnBend(int v, float semitones) noexcept
{
    controls[static_cast<size_t>(v)].mpeBendSemitones = semitones;
    lanes.ownBend[v] = BrassVoiceControl::bendFactor(semitones);
}

template <int N> void BrassLanes<N>::prepareBlock(const BrassParams& params)
{
    for (int v = 0; v < N; ++v)
    {
        if (!isActive(v))
            continue;
        auto& voice = controls[static_cast<size_t>(v)];
        lanes.envelopes.set(v, voice.envelopeTimes(params));
        voice.applyFilterSettings(params);
    }
}

template <int N>
void BrassLanes<N>::runLadders(KernelSet set, uint32_t filterMask, uint32_t dueVoices, const float* dueCutoff,
                               const float* shaped, float* filtered, const float* swept)
{
    constexpr auto mode = FilterMode::LowPass24;
    constexpr float thermal = BrassVoiceControl::thermalAmount;
    constexpr int stride = LadderLanes::maxLanes;

    // The voices running, in place; a silent voice's filter stands still.
    // Coefficients are worked out side by side for the voices that take new ones (most samples
    // of the plain section have none). The ladders always hold the voices, in the ladder mode:
    // they take every call.
    if (swept != nullptr)
    {
        alignas(64) float cutoff[stride] = {};
        alignas(64) float resonance[stride] = {};
        // Swept at audio rate: new coefficients before each sub-sample.
        for (uint32_t m = filterMask; m != 0; m &= m - 1)
            resonance[std::countr_zero(m)] = controls[static_cast<size_t>(std::countr_zero(m))].resonance;
        for (int sub = 0; sub < 2; ++sub)
        {
            for (uint32_t m = filterMask; m != 0; m &= m - 1)
                cutoff[std::countr_zero(m)] = swept[sub * stride + std::countr_zero(m)];
            ladders.set(set, cutoff, resonance, filterMask, thermal);
            ladders.process(set, filterMask, shaped + sub * stride, filtered + sub * stride, 1, mode, thermal);
        }
    }
    else
    {
        dueVoices &= filterMask;
        if (dueVoices != 0)
        {
            alignas(64) float cutoff[stride] = {};
            alignas(64) float resonance[stride] = {};
            for (uint32_t m = dueVoices; m != 0; m &= m - 1)
            {
                const int v = std::countr_zero(m);
                cutoff[v] = dueCutoff[v];
                resonance[v] = controls[static_cast<size_t>(v)].resonance;
            }
            ladders.set(set, cutoff, resonance, dueVoices, thermal);
        }
        ladders.process(set, filterMask, shaped, filtered, 2, mode, thermal);
    }
}

template <int N> void BrassLanes<N>::retuneSaw(int lane, double target) noexcept
{
    const double oscillatorRate = 2.0 * sampleRate;
    double frequency;
    if (!sectionMovedFrequency(saws.frequency(lane), target, oscillatorRate, frequency))
        return;
    const double increment = frequency / oscillatorRate;
    saws.setFrequency(lane, frequency, increment);
    const uint32_t bit = 1u << lane;
    sawsAlone = sawLanesTake(increment) ? sawsAlone & ~bit : sawsAlone | bit;
}

template <int N> void BrassLanes<N>::renderSaws(KernelSet set, uint32_t moving, float* out, int subSamples) noexcept
{
    // The registers of eight lanes that hold one that moves (with four voices or fewer, the
    // first alone holds them all).
    static_assert(2 * N <= 8 || N == 8, "the voices' lanes fill one register of eight, or two");
    const int from = 2 * N <= 8 || (moving & 0xffu) != 0 ? 0 : 8;
    const int to = 2 * N > 8 && (moving >> 8) != 0 ? 16 : 8;
    // Always in registers: the input stage reads whole registers of the lanes, so each slot must
    // hold a sample (a still lane's last output).
    SectionSaws run = sectionSaws(moving, sawsAlone, from, to);
    run.inRegisters = true;
    renderSectionSaws(set, saws, run, out, subSamples);
}

// What one sample of the voices carries from stage to stage, voice v in lane v.
template <int N> struct BrassLanes<N>::Sample
{
    static constexpr int stride = LadderLanes::maxLanes; // as the ladders take their lanes

    alignas(32) double f16[rowLanes], f8[rowLanes];
    alignas(64) float shaped[2][stride];
    alignas(64) float swept[2][stride];
    alignas(64) float filtered[2][stride] = {}; // the columns of silent voices feed the decimators
    alignas(32) float decimated[rowLanes];
    uint32_t renderMask = 0; // the voices that sound this sample
    uint32_t due = 0;        // those of them due new filter coefficients
};

// What the control pass leaves for the audio pass, sample j in row j: the stages before and after
// the envelope step, the envelopes, the cutoffs of the voices due new filter coefficients, and the
// oscillators' two sub-samples (saws[2 * j + sub]).
template <int N> struct BrassLanes<N>::Stretch
{
    // A run of the processor is at most this long: the oscillators then move in one call a run.
    static constexpr int maxSamples = 16;

    alignas(32) int32_t stageBefore[maxSamples][rowLanes];
    alignas(32) int32_t stageAfter[maxSamples][rowLanes];
    alignas(32) float env[maxSamples][rowLanes];
    alignas(32) float cutoff[maxSamples][rowLanes];
    uint32_t renderMask[maxSamples];
    uint32_t due[maxSamples];
    alignas(64) float saws[2 * maxSamples][SawLanes::maxLanes];
};

template <int N>
template <typename Lanes, typename Stages, typename Mask>
ORVELIN_SIMD_INLINE Mask BrassLanes<N>::stepEnvelopes(const Mask& active, float* env, int32_t* stageAfterOut) noexcept
{
    Lanes e = simd::broadcast<Lanes>(0.0f);
    Stages stageAfter;
    lanes.envelopes.template stepWhere<true>(active, simd::laneBits(active), e, stageAfter);
    simd::store(stageAfterOut, stageAfter);
    simd::store(env, e);
    return simd::andNot(simd::eq(stageAfter, idle), active);
}

template <int N>
template <typename Stages, typename Doubles, typename Mask>
ORVELIN_SIMD_INLINE void BrassLanes<N>::stepPitch(Sample& s, const BrassParams& params, const Mask& sounding,
                                                  const float* env, float pitchMultiplier, float pitchBend,
                                                  bool everySample, float* dueCutoff)
{
    // The wander and the cutoff of the voices whose count makes them due; with filter FM the
    // cutoff of every sounding voice, every sample.
    uint32_t control;
    {
        const Stages counts = simd::load<Stages>(lanes.sampleCount);
        control =
            everySample ? s.renderMask : simd::laneBits(sounding & simd::eq(counts & simd::broadcast<Stages>(7), 0));
        simd::store(lanes.sampleCount, counts - sounding); // the mask is -1 where the voice sounds
    }
    s.due = 0;
    for (uint32_t m = control; m != 0; m &= m - 1)
    {
        const int v = std::countr_zero(m);
        auto& voice = controls[static_cast<size_t>(v)];
        const auto counter = static_cast<uint32_t>(lanes.sampleCount[v]) - 1u;
        if (voice.stepControl(params, env[v], counter, everySample))
        {
            s.due |= 1u << v;
            dueCutoff[v] = voice.cutoffHz;
        }
        lanes.vibrato[v] = voice.vibratoFactor;
    }
    // The bend mostly holds still: its factor is worked out again only when it moves.
    if (pitchBend != bendSemitones)
    {
        bendSemitones = pitchBend;
        bend = BrassVoiceControl::bendFactor(bendSemitones);
    }
    const Doubles f = simd::broadcast<Doubles>(bend) * simd::load<Doubles>(lanes.ownBend) *
                      simd::load<Doubles>(lanes.baseFrequency) * simd::load<Doubles>(lanes.detune) *
                      simd::load<Doubles>(lanes.vibrato);
    const double multiplier = pitchMultiplier;
    simd::store(s.f8, f * multiplier);
    simd::store(s.f16, 0.5 * f * multiplier);
    for (uint32_t m = ~s.renderMask & allVoices; m != 0; m &= m - 1)
    {
        const int v = std::countr_zero(m);
        s.f16[v] = s.f8[v] = 0.0;
    }
}

template <int N>
template <typename Doubles>
ORVELIN_SIMD_INLINE bool BrassLanes<N>::oscillatorsMoved(const Sample& s, const BrassParams& params)
{
    const uint32_t sounding = s.renderMask;
    // Most samples move no oscillator (sectionMovedFrequency): look for one first, a register of
    // lanes at a time, without a branch a voice.
    const double* frequencies = saws.frequencies();
    // Always inlined: the lambda itself is not built for the kernel's instruction set, and a -O1
    // build need not inline it, which would compile its pack operations without them.
    const auto away = [&](const double* target, const Doubles& current) __attribute__((always_inline))
    {
        const Doubles d = simd::load<Doubles>(target) - current;
        return simd::laneBits(simd::ge(simd::abs(d), 0.0005)) & sounding;
    };
    return (params.scale16 && away(s.f16, simd::load<Doubles>(frequencies)) != 0) ||
           (params.scale8 && away(s.f8, brasslanes::loadAtOffset<Doubles, lane8>(frequencies + lane8)) != 0);
}

template <int N> void BrassLanes<N>::retuneSounding(const Sample& s, const BrassParams& params) noexcept
{
    for (uint32_t m = s.renderMask; m != 0; m &= m - 1)
    {
        const int v = std::countr_zero(m);
        if (params.scale16)
            retuneSaw(v, s.f16[v]);
        if (params.scale8)
            retuneSaw(lane8 + v, s.f8[v]);
    }
}

template <int N>
template <typename Lanes, typename Mask>
ORVELIN_SIMD_INLINE void BrassLanes<N>::mixPlainOscillators(Sample& s, const BrassParams& params, const Mask& on,
                                                            const float* out)
{
    // Each voice's footage mix through the input stage, and the second sub-sample's oscillator
    // outputs the voice keeps (0 for a footage that is off). Each output is read where it is
    // used: carried from one sub-sample to the next, they would live on the stack.
    for (int sub = 0; sub < 2; ++sub)
    {
        const float* o = out + sub * SawLanes::maxLanes;
        const auto at8 = [&]() __attribute__((always_inline))
        {
            return brasslanes::loadAtOffset<Lanes, lane8>(o + lane8);
        };
        const Lanes mix = params.scale16 && params.scale8 ? simd::load<Lanes>(o) + at8()
                                                          : (params.scale16 ? simd::load<Lanes>(o) : at8());
        simd::store(s.shaped[sub], BrassVoiceControl::shapeInput(simd::keep(on, mix)));
    }
    const float* last = out + SawLanes::maxLanes;
    const auto keepLast = [&](float* kept, bool sounds, const Lanes& o) __attribute__((always_inline))
    {
        const Lanes before = simd::load<Lanes>(kept);
        simd::store(kept, sounds ? simd::select(on, o, before) : simd::clearWhere(on, before));
    };
    keepLast(lanes.lastOut16, params.scale16, simd::load<Lanes>(last));
    keepLast(lanes.lastOut8, params.scale8, brasslanes::loadAtOffset<Lanes, lane8>(last + lane8));
}

template <int N> void BrassLanes<N>::renderModulatedOscillators(KernelSet set, Sample& s, const BrassParams& params)
{
    const float depth = BrassVoiceControl::crossModDepth(params);
    const float fmDepth = BrassVoiceControl::filterFmDepth(params);
    const uint32_t sounding = s.renderMask;
    // The lanes of the silent voices stay 0.
    std::fill(&s.shaped[0][0], &s.shaped[0][0] + 2 * Sample::stride, 0.0f);
    if (depth == 0.0f)
        for (uint32_t m = sounding; m != 0; m &= m - 1)
        {
            const int v = std::countr_zero(m);
            retuneSaw(v, s.f16[v]);
            retuneSaw(lane8 + v, s.f8[v]);
        }

    alignas(64) float out[SawLanes::maxLanes];
    for (int sub = 0; sub < 2; ++sub)
    {
        // Cross modulation from each oscillator's last output: with both footages on the 8'
        // modulates the 16'; with the 8' alone the 16' modulates the 8'; with neither each the other.
        if (depth != 0.0f)
            for (uint32_t m = sounding; m != 0; m &= m - 1)
            {
                const int v = std::countr_zero(m);
                const double f16 = s.f16[v], f8 = s.f8[v];
                const double target8 =
                    params.scale16 ? f8 : f8 * std::exp2(static_cast<double>(depth * lanes.lastOut16[v]));
                const double target16 = params.scale16 || !params.scale8
                                            ? f16 * std::exp2(static_cast<double>(depth * lanes.lastOut8[v]))
                                            : f16;
                retuneSaw(lane8 + v, target8);
                retuneSaw(v, target16);
            }
        renderSaws(set, sounding | sounding << lane8, out, 1);
        for (uint32_t m = sounding; m != 0; m &= m - 1)
        {
            const int v = std::countr_zero(m);
            const float o16 = lanes.lastOut16[v] = out[v];
            const float o8 = lanes.lastOut8[v] = out[lane8 + v];
            const float mix = params.scale16 && params.scale8 ? o16 + o8 : (params.scale16 ? o16 : o8);
            s.shaped[sub][v] = BrassVoiceControl::shapeInput(mix);
            // Filter FM: the 8' sweeps the cutoff at audio rate. The oscillators never hear the
            // filter, so it may run after both sub-samples.
            if (fmDepth != 0.0f)
                s.swept[sub][v] =
                    std::clamp(std::exp2(o8 * fmDepth) * controls[static_cast<size_t>(v)].cutoffHz, 20.0f, 22000.0f);
        }
    }
}

template <int N>
template <typename Lanes, typename Mask>
ORVELIN_SIMD_INLINE void BrassLanes<N>::finishVoices(const Sample& s, const float* env, const Mask& active,
                                                     const Mask& sounding, Lanes& sample, float& left, float& right)
{
    // A voice whose output is not finite clears its filter and decimator and sounds 0 this sample.
    Lanes out = simd::load<Lanes>(env) * simd::load<Lanes>(s.decimated) * simd::load<Lanes>(lanes.velocity);
    const auto finite = simd::finite(out);
    if (const uint32_t faulty = s.renderMask & ~simd::laneBits(finite); faulty != 0)
    {
        clearFilters(faulty);
        out = simd::keep(finite, out);
    }

    // The take-over glide: a stolen or retriggered voice (pending, its first sample of the new
    // note) goes on from its last output and glides to the new note with a 3 ms time constant, so
    // the take-over never steps; a correction too small to hear ends the glide. The sounding
    // voices keep their last output and what is left of the correction.
    const Lanes last = simd::load<Lanes>(lanes.lastOutput);
    const Lanes offset = simd::load<Lanes>(lanes.declickOffset);
    alignas(32) float pending[rowLanes] = {};
    if (const uint32_t taking = lanes.declickPending & s.renderMask; taking != 0)
    {
        for (int v = 0; v < N; ++v)
            pending[v] = (taking & (1u << v)) != 0 ? 1.0f : 0.0f;
        lanes.declickPending &= ~s.renderMask;
    }
    const Lanes correction = simd::select(simd::gt(simd::load<Lanes>(pending), 0.0f), last - out, offset);
    const auto corrects = simd::gt(simd::abs(correction), 0.00001f);
    const Lanes remaining = simd::keep(corrects, correction * simd::broadcast<Lanes>(lanes.declickDecay));
    out = simd::select(corrects, out + correction, out);
    simd::store(lanes.declickOffset, simd::select(sounding, remaining, offset));
    simd::store(lanes.lastOutput, simd::select(sounding, out, last));

    // The sounding voices' samples panned, the others adding nothing.
    sample = simd::keep(sounding, out);
    alignas(32) float toLeft[rowLanes], toRight[rowLanes];
    simd::store(toLeft, simd::keep(active, sample * simd::load<Lanes>(lanes.gainLeft)));
    simd::store(toRight, simd::keep(active, sample * simd::load<Lanes>(lanes.gainRight)));
    // The sums stay in registers: through the output each voice's add would wait on the
    // previous one's store. Voice by voice, as the voices add one after another.
    left = right = 0.0f;
    for (int v = 0; v < N; ++v)
    {
        left += toLeft[v];
        right += toRight[v];
    }
}

template <int N>
template <typename Lanes, typename Stages, typename Doubles>
ORVELIN_SIMD_INLINE void BrassLanes<N>::controlPass(KernelSet set, Stretch& run, Sample& s, const BrassParams& params,
                                                    Path path, const float* pitchMultiplier, const float* pitchBend,
                                                    int length)
{
    // The oscillator lanes that move from sample `from` on, not rendered yet.
    uint32_t moving = 0;
    int from = 0;
    const auto renderUpTo = [&](int to) __attribute__((always_inline))
    {
        if (moving != 0 && to > from)
            renderSaws(set, moving, run.saws[2 * from], 2 * (to - from));
    };
    for (int j = 0; j < length; ++j)
    {
        const Stages stageBefore = simd::load<Stages>(lanes.envelopes.stage);
        simd::store(run.stageBefore[j], stageBefore);
        run.renderMask[j] = 0;
        uint32_t movingNow = 0;
        bool moved = false;
        // Active at the start of the sample: these are summed.
        const auto active = ~simd::eq(stageBefore, idle);
        if (simd::laneBits(active) != 0)
        {
            const auto sounding = stepEnvelopes<Lanes, Stages>(active, run.env[j], run.stageAfter[j]);
            if (!path.silent)
            {
                s.renderMask = run.renderMask[j] = simd::laneBits(sounding);
                stepPitch<Stages, Doubles>(s, params, sounding, run.env[j], pitchMultiplier[j], pitchBend[j], false,
                                           run.cutoff[j]);
                run.due[j] = s.due;
                if (s.renderMask != 0)
                {
                    movingNow = (params.scale16 ? s.renderMask : 0u) | (params.scale8 ? s.renderMask << lane8 : 0u);
                    moved = oscillatorsMoved<Doubles>(s, params);
                }
            }
        }
        // The samples before a retune or a change of the voices sounding run on what they had.
        if (moved || movingNow != moving)
        {
            renderUpTo(j);
            from = j;
            moving = movingNow;
        }
        if (moved)
            retuneSounding(s, params);
    }
    renderUpTo(length);
}

template <int N>
template <typename Lanes, typename Mask>
ORVELIN_SIMD_INLINE void BrassLanes<N>::audioSample(KernelSet set, Sample& s, const BrassParams& params, Path path,
                                                    const float* env, const Mask& active, const Mask& sounding,
                                                    uint32_t due, const float* dueCutoff, const float* sawsOut,
                                                    Outputs out, int i)
{
    std::fill(std::begin(s.decimated), std::end(s.decimated), 0.0f);
    if (s.renderMask != 0)
    {
        // The ladders give nothing in the lanes past the voices: the decimators there run on 0.
        if constexpr (N < rowLanes)
            for (auto& sub : s.filtered)
                std::fill(sub + N, sub + rowLanes, 0.0f);
        if (path.plain)
            mixPlainOscillators<Lanes>(s, params, sounding, sawsOut);
        else
            renderModulatedOscillators(set, s, params);
        runLadders(set, s.renderMask, due, dueCutoff, s.shaped[0], s.filtered[0], path.swept ? s.swept[0] : nullptr);
        brasslanes::decimateLanes<Lanes, rowLanes>(decimatorState, decimatorHeld, s.filtered[0], s.filtered[1],
                                                   s.renderMask, allVoices, s.decimated);
    }

    float sumLeft, sumRight;
    Lanes each;
    finishVoices<Lanes>(s, env, active, sounding, each, sumLeft, sumRight);
    if (out.voices != nullptr)
    {
        alignas(64) float voices[rowLanes];
        simd::store(voices, each);
        std::copy(voices, voices + N, out.voices + i * N);
    }
    else
    {
        const float gain = (out.volume[i] / 10.0f) * 0.35f;
        out.left[i] = sumLeft * gain;
        out.right[i] = sumRight * gain;
        out.chorus->process(out.left[i], out.right[i], params.chorus);
    }
}

template <int N> void BrassLanes<N>::forgetOutputs(uint32_t fellSilent) noexcept
{
    // A voice that fell silent glides a later note from 0, not from a stale value.
    for (uint32_t m = fellSilent; m != 0; m &= m - 1)
    {
        const int v = std::countr_zero(m);
        lanes.lastOutput[v] = lanes.declickOffset[v] = 0.0f;
    }
}

template <int N>
template <typename Lanes, typename Stages>
ORVELIN_SIMD_INLINE void BrassLanes<N>::audioPass(KernelSet set, const Stretch& run, Sample& s,
                                                  const BrassParams& params, Path path, int length, Outputs out,
                                                  int first)
{
    for (int j = 0; j < length; ++j)
    {
        const auto active = ~simd::eq(simd::load<Stages>(run.stageBefore[j]), idle);
        if (simd::laneBits(active) == 0)
            continue;
        const auto sounding = simd::andNot(simd::eq(simd::load<Stages>(run.stageAfter[j]), idle), active);
        forgetOutputs(simd::laneBits(active) & ~simd::laneBits(sounding));
        if (path.silent)
            continue;
        s.renderMask = run.renderMask[j];
        audioSample<Lanes>(set, s, params, path, run.env[j], active, sounding, run.due[j], run.cutoff[j],
                           run.saws[2 * j], out, first + j);
    }
}

template <int N>
template <typename Lanes, typename Stages, typename Doubles>
ORVELIN_SIMD_INLINE void BrassLanes<N>::renderEachSample(KernelSet set, const BrassParams& params, Path path,
                                                         const float* pitchMultiplier, const float* pitchBend,
                                                         int count, Outputs out)
{
    alignas(32) float env[rowLanes];
    alignas(32) float cutoff[rowLanes];
    alignas(32) int32_t stageAfter[rowLanes];
    for (int i = 0; i < count; ++i)
    {
        // Active at the start of the sample: these are summed.
        const Stages stageBefore = simd::load<Stages>(lanes.envelopes.stage);
        const auto active = ~simd::eq(stageBefore, idle);
        if (simd::laneBits(active) == 0)
            continue;
        Sample s;
        const auto sounding = stepEnvelopes<Lanes, Stages>(active, env, stageAfter);
        forgetOutputs(simd::laneBits(active) & ~simd::laneBits(sounding));
        if (path.silent)
            continue;
        s.renderMask = simd::laneBits(sounding);
        stepPitch<Stages, Doubles>(s, params, sounding, env, pitchMultiplier[i], pitchBend[i], path.swept, cutoff);
        audioSample<Lanes>(set, s, params, path, env, active, sounding, s.due, cutoff, nullptr, out, i);
    }
}

template <int N>
template <typename Lanes, typename Stages, typename Doubles>
ORVELIN_SIMD_INLINE void BrassLanes<N>::renderIn(KernelSet set, const BrassParams& params, const float* pitchMultiplier,
                                                 const float* pitchBend, int count, Outputs out)
{
    // Silent, the notes still run their course, so a released note does not come back when the
    // section is heard again.
    const Path path {!params.output || (!params.scale16 && !params.scale8), BrassVoiceControl::isPlainSection(params),
                     BrassVoiceControl::filterFmDepth(params) != 0.0f};
    // With cross modulation or filter FM the oscillators follow the audio (and the swept cutoff
    // the control rate): everything moves sample by sample.
    if (!path.plain)
    {
        renderEachSample<Lanes, Stages, Doubles>(set, params, path, pitchMultiplier, pitchBend, count, out);
        return;
    }
    // The plain section's oscillators follow their pitch alone: each stretch of samples in two
    // passes, the control rate first (the oscillators with it, a stretch between retunes in one
    // call), then the audio.
    Stretch run;
    Sample s;
    for (int first = 0; first < count; first += Stretch::maxSamples)
    {
        const int length = std::min(Stretch::maxSamples, count - first);
        controlPass<Lanes, Stages, Doubles>(set, run, s, params, path, pitchMultiplier + first, pitchBend + first,
                                            length);
        audioPass<Lanes, Stages>(set, run, s, params, path, length, out, first);
    }
}

template <int N>
void BrassLanes<N>::render(const BrassParams& params, const float* pitchMultiplier, const float* pitchBend, int count,
                           Outputs out) noexcept
{
    // A sample in which no voice is active stays 0.
    if (out.voices != nullptr)
    {
        std::fill(out.voices, out.voices + count * N, 0.0f);
    }
    else
    {
        std::fill(out.left, out.left + count, 0.0f);
        std::fill(out.right, out.right + count, 0.0f);
    }
    const auto kernel = [&](auto target) __attribute__((always_inline))
    {
        // A register holds all the voices where it can; a wider one would leave lanes idle.
        constexpr int w = std::min(decltype(target)::floats, rowLanes);
        renderIn<simd::Pack<float, w, rowLanes / w>, simd::Pack<int32_t, w, rowLanes / w>,
                 simd::Pack<double, w / 2, 2 * rowLanes / w>>(decltype(target)::set, params, pitchMultiplier, pitchBend,
                                                              count, out);
    };
    runKernel(kernelSetFor(rowLanes), kernel);
}

template class BrassLanes<brassSectionVoices>;
template class BrassLanes<1>;

} // namespace VynDSP
