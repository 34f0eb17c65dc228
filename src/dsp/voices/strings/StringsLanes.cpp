#include "dsp/voices/strings/StringsLanes.h"

#include "dsp/simd/SimdPack.h"
#include "dsp/voices/SectionVoices.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace VynDSP
{

namespace
{
// Samples of the saws a call renders once only the saws and the finishing stage move: SawLanes
// takes at most four.
constexpr int tailBatch = 4;
} // namespace

template <int N> StringsLanes<N>::StringsLanes()
{
    for (int v = 0; v < N; ++v)
    {
        controls[static_cast<size_t>(v)].voiceIndex = v;
        setBalance(v, KeyBalance {});
    }
    for (int lane = 0; lane < sawLanesUsed; ++lane)
        saws.prepare(lane);
}

template <int N> void StringsLanes<N>::setBalance(int v, const KeyBalance& balance) noexcept
{
    const uint32_t bit = 1u << v;
    finishLanes.lowPassCoef[v] = balance.lowPassCoef;
    finishLanes.highPassCoef[v] = balance.highPassCoef;
    finishLanes.gain[v] = balance.gain;
    finishLanes.lowPassVoices = balance.lowPassOn ? finishLanes.lowPassVoices | bit : finishLanes.lowPassVoices & ~bit;
    finishLanes.highPassVoices =
        balance.highPassOn ? finishLanes.highPassVoices | bit : finishLanes.highPassVoices & ~bit;
}

template <int N> void StringsLanes<N>::silence(int v) noexcept
{
    controls[static_cast<size_t>(v)].noteHeld = false;
    envelopes.reset(v);
    finishLanes.lowPassState[v] = finishLanes.highPassState[v] = 0.0f;
}

template <int N> void StringsLanes<N>::setSampleRate(double rate)
{
    sampleRate = adsrShape::usableRate(rate);
    for (auto& voice : controls)
        voice.sampleRate = sampleRate;
    envelopes.prepare(sampleRate);
    lanesAlone = rateSectionSaws(saws, sawLanesUsed, sampleRate);
}

template <int N> void StringsLanes<N>::reset()
{
    for (int v = 0; v < N; ++v)
    {
        controls[static_cast<size_t>(v)].reset();
        pitch.vibratoElapsed[v] = 0.0f;
        silence(v);
        setBalance(v, KeyBalance {});
    }
    // The oscillators start again from phase 0; the rest of their state runs on.
    for (int lane = 0; lane < sawLanesUsed; ++lane)
        saws.setPhase(lane, 0.0);
}

template <int N> void StringsLanes<N>::start(int v, int key, float velocity, const StringsParams& params, int channel)
{
    auto& voice = controls[static_cast<size_t>(v)];
    voice.noteOn(key, velocity, params, channel);
    pitch.start(v, key, voice.voiceIndex, params.temperament);
    envelopes.start(v, voice.envelopeTimes(params));
    finishLanes.velocity[v] = voice.velocity;
    setBalance(v, voice.keyBalance(params));
}

template <int N> void StringsLanes<N>::releaseNote(int v) noexcept
{
    controls[static_cast<size_t>(v)].noteHeld = false;
    envelopes.startRelease(v);
}

template <int N> void StringsLanes<N>::prepareBlock(const StringsParams& params)
{
    for (int v = 0; v < N; ++v)
    {
        if (!isActive(v))
            continue;
        const auto& voice = controls[static_cast<size_t>(v)];
        envelopes.set(v, voice.envelopeTimes(params));
        setBalance(v, voice.keyBalance(params));
    }
}

template <int N>
void StringsLanes<N>::renderSaws(KernelSet set, uint32_t voiceMask, const bool* on, float* out, int subSamples) noexcept
{
    const unsigned footages = unsigned(on[0]) | unsigned(on[1]) << 1 | unsigned(on[2]) << 2;
    if (voiceMask != sawRun.voices || footages != sawRun.footages || lanesAlone != sawRun.alone)
    {
        uint64_t moving = 0;
        for (int f = 0; f < 3; ++f)
            moving |= on[f] ? uint64_t {voiceMask} << sawLane(0, f) : 0u;
        // The registers of eight lanes from the first that holds a lane that moves to the last.
        const int from = moving != 0 ? std::countr_zero(moving) / 8 * 8 : SawLanes::maxLanes;
        const int to = moving != 0 ? (63 - std::countl_zero(moving)) / 8 * 8 + 8 : 0;
        sawRun = {voiceMask, footages, lanesAlone, sectionSaws(moving, lanesAlone, from, to)};
    }
    renderSectionSaws(set, saws, sawRun.run, out, subSamples);
}

// The stages' parts live in a named namespace, not an unnamed one: StringsLanes::LaneRun, a
// member of a class with linkage, holds them as fields.
namespace stringsLaneParts
{

// The lanes of the voices set in `bits`, worked out in registers (lanes stored one by one and
// read back whole would stall the read).
template <typename Mask> ORVELIN_SIMD_INLINE Mask lanesOfVoices(uint32_t bits) noexcept
{
    static constexpr int32_t laneBit[stringSectionVoices] = {1 << 0,  1 << 1,  1 << 2,  1 << 3, 1 << 4,  1 << 5,
                                                             1 << 6,  1 << 7,  1 << 8,  1 << 9, 1 << 10, 1 << 11,
                                                             1 << 12, 1 << 13, 1 << 14, 1 << 15};
    const Mask lane = simd::loadUnaligned<Mask>(laneBit);
    return simd::eq(simd::broadcast<Mask>(static_cast<int32_t>(bits)) & lane, lane);
}

// The voices' finishing stage side by side over a run: the footage sum's level, the keyboard
// balance filters (whose states move only in the lanes of sounding voices whose filter is on),
// envelope, velocity and gain. Only registers and flags, so that it stays in registers.
template <int rows, int width> struct VoiceFinish
{
    using Lanes = simd::Pack<float, width, rows / width>;
    using Mask = simd::MaskOf<float, width, rows / width>;

    Lanes lowPassState, highPassState, lowPassCoef, highPassCoef, velocity, gain;
    Mask lowPassOn {}, highPassOn {}, audible {};
    uint32_t lowPassVoices = 0, highPassVoices = 0; // the voices whose balance filter is on
    uint32_t finishMask = ~0u;                      // the voices the masks were set for
    // Whether a lane of lowPassOn or highPassOn is set: with none, the filters are left out
    // (their selects would keep every state and mix as they are).
    bool filtersOn = true;
    float divisor = 1.0f;

    // The voices' settings and filter states from their lanes.
    template <typename Lanes_> ORVELIN_SIMD_INLINE void take(const Lanes_& lanes, int footages) noexcept
    {
        lowPassVoices = lanes.lowPassVoices;
        highPassVoices = lanes.highPassVoices;
        lowPassState = simd::load<Lanes>(lanes.lowPassState);
        highPassState = simd::load<Lanes>(lanes.highPassState);
        lowPassCoef = simd::load<Lanes>(lanes.lowPassCoef);
        highPassCoef = simd::load<Lanes>(lanes.highPassCoef);
        velocity = simd::load<Lanes>(lanes.velocity);
        gain = simd::load<Lanes>(lanes.gain);
        divisor = StringVoiceControl::footageDivisor(footages);
    }

    // The voices that sound from this sample on.
    ORVELIN_SIMD_INLINE void follow(uint32_t sounding) noexcept
    {
        if (sounding == finishMask)
            return;
        finishMask = sounding;
        filtersOn = (sounding & (lowPassVoices | highPassVoices)) != 0;
        lowPassOn = lanesOfVoices<Mask>(sounding & lowPassVoices);
        highPassOn = lanesOfVoices<Mask>(sounding & highPassVoices);
        audible = lanesOfVoices<Mask>(sounding);
    }

    // Every voice's sample from its envelope and footage sum; 0 for a silent one.
    ORVELIN_SIMD_INLINE Lanes finish(Lanes e, Lanes mixed) noexcept
    {
        const Lanes finished =
            filtersOn ? StringVoiceControl::finishKernel(e, mixed, divisor, lowPassOn, lowPassCoef, lowPassState,
                                                         highPassOn, highPassCoef, highPassState, velocity, gain)
                      : StringVoiceControl::finishUnfiltered(e, mixed, divisor, velocity, gain);
        return simd::keep(audible, finished);
    }

    // The filters' states back to their lanes.
    template <typename Lanes_> ORVELIN_SIMD_INLINE void giveBack(Lanes_& lanes) const noexcept
    {
        simd::store(lanes.lowPassState, lowPassState);
        simd::store(lanes.highPassState, highPassState);
    }
};

// Steps of the section's envelopes where they lie, all lanes side by side; a lane steps only
// where stepMask is set.
template <int rows, int width> struct EnvelopeSteps
{
    using Lanes = simd::Pack<float, width, rows / width>;
    using Mask = simd::MaskOf<float, width, rows / width>;
    using Stages = simd::Pack<int32_t, width, rows / width>;

    AdsrLanes<rows>& env;
    Mask stepMask {};
    uint32_t stepMaskBits = 0;

    // The voices whose envelopes the next steps move.
    ORVELIN_SIMD_INLINE void stepOnly(uint32_t stepped) noexcept
    {
        if (stepped != stepMaskBits)
        {
            stepMaskBits = stepped;
            stepMask = lanesOfVoices<Mask>(stepped);
        }
    }

    // One step of the envelopes of stepMask, their outputs into those lanes of `out`. With
    // keepSilent false a step in which one of them falls silent is not taken (false returned).
    ORVELIN_SIMD_INLINE bool step(Lanes& out, bool keepSilent) noexcept
    {
        Stages stages;
        return keepSilent ? env.template stepWhere<true>(stepMask, stepMaskBits, out, stages)
                          : env.template stepWhere<false>(stepMask, stepMaskBits, out, stages);
    }

    // The voices whose envelope is idle.
    ORVELIN_SIMD_INLINE uint32_t idle() const noexcept
    {
        return simd::laneBits(simd::eq(simd::load<Stages>(env.stage), static_cast<int32_t>(adsrShape::idleStage)));
    }
};

// Each sample's voices added in voice order into sum[0 .. samples), four samples side by side:
// their rows turned into one register per voice. Adding a silent voice's 0 leaves a sum as it is
// (it starts at +0 and so is never -0).
template <int numVoices>
ORVELIN_SIMD_INLINE void addVoiceRows(const float (*rows)[numVoices], int samples, float* sum) noexcept
{
    int summed = 0;
    for (; summed + 4 <= samples; summed += 4)
    {
        using Row = simd::Register<float, 4>;
        Row acc;
        std::memcpy(&acc, sum + summed, sizeof(acc));
        for (int v = 0; v < numVoices; v += 4)
        {
            Row r[4];
            for (int k = 0; k < 4; ++k)
                std::memcpy(&r[k], &rows[summed + k][v], sizeof(Row));
            simd::transposeFours(r[0], r[1], r[2], r[3]);
            for (const Row& voice : r)
                acc += voice;
        }
        std::memcpy(sum + summed, &acc, sizeof(acc));
    }
    for (int v = 0; v < numVoices; ++v)
        for (int i = summed; i < samples; ++i)
            sum[i] += rows[i][v];
}

// One sample's pitch stage over the section's voices: what it reads and the lanes it moves.
template <int rows> struct PitchSample
{
    StringPitchLanes<rows>* lanes;
    SawLanes::Tuning saws;
    const StringPitchKnobs* knobs;
    uint32_t moving; // the voices whose pitch moves
    float vibratoCents;
    double bend, multiplier;
    bool on[3];     // the footages
    uint64_t alone; // StringsLanes::lanesAlone, brought up to date
};

// The pitch stage of the voices in `moving`, a register of them at a time, and their saws of the
// footages on retuned to it. A kernel of its own (callKernelFor), out of the run's flattened
// loop, which stays small enough to compile quickly with the sanitizers.
template <int rows> inline void runPitchStage(KernelSet set, PitchSample<rows>* sample) noexcept
{
    callKernelFor(
        set,
        [](auto target, PitchSample<rows>* s) ORVELIN_INLINED_KERNEL
        {
            constexpr int width = std::min(decltype(target)::floats, rows);
            using Step = stringpitch::Step<simd::Pack<float, width>>;
            constexpr double footageRatio[3] = {0.5, 1.0, 2.0};
            uint64_t alone = s->alone;
            for (int first = 0; first < rows; first += width)
            {
                const uint32_t voices = (s->moving >> first) & ((1u << width) - 1u);
                if (voices == 0)
                    continue;
                const auto lanes = lanesOfVoices<typename Step::M>(voices);
                const auto cents = Step::cents(*s->knobs, s->vibratoCents, lanes, *s->lanes, first);
                typename Step::D frequency[Step::parts];
                Step::frequency(cents, s->bend, s->multiplier, *s->lanes, first, frequency);
                typename Step::DM retuned[Step::parts];
                Step::partMasks(lanes, retuned);
                for (int f = 0; f < 3; ++f)
                    if (s->on[f])
                        Step::retune(s->saws, rows * f + first, frequency, footageRatio[f], retuned, s->knobs->rate,
                                     alone);
            }
            s->alone = alone;
        },
        sample);
}

} // namespace stringsLaneParts

// The voices over one run, stage by stage, for render. The finishing stage's registers
// are the caller's, handed to the stages that take them, so that they stay in registers.
template <int N> template <typename Target> struct StringsLanes<N>::LaneRun
{
    static constexpr int width = std::min(Target::floats, rowLanes);
    using Lanes = simd::Pack<float, width, rowLanes / width>;
    using Finish = stringsLaneParts::VoiceFinish<rowLanes, width>;
    using PitchSample = stringsLaneParts::PitchSample<rowLanes>;

    StringsLanes& engine;
    const StringsParams& params;
    const float* pitchMultiplier;
    const float* pitchBend;
    const double* vibrato;
    int count;
    bool on[3] = {params.scale16, params.scale8, params.scale4};
    uint32_t activeMask = 0;            // the voices sounding at the sample reached
    uint32_t steadyMask = 0;            // voices that keep their first sample's frequency through the run
    uint32_t restingMask = 0;           // voices whose envelope stands still from the run's second sample on
    alignas(64) float e[rowLanes] = {}; // each voice's envelope output
    const StringPitchKnobs pitchKnobs {params, engine.sampleRate};
    // The saws' output row; the rows of the footages that are off stay 0.
    alignas(64) float out[SawLanes::maxLanes] = {};
    // Each sample's finished voices, 0 for a silent one: they are added up after the run, where
    // the samples' sums do not wait on each other.
    alignas(64) float finishedRows[maxChunk][rowLanes];
    stringsLaneParts::EnvelopeSteps<rowLanes, width> envelopes {engine.envelopes};

    LaneRun(StringsLanes& owner, const StringsParams& p, const float* pitch, const float* bend,
            const double* vibratoWave, int samples) noexcept
        : engine(owner), params(p), pitchMultiplier(pitch), pitchBend(bend), vibrato(vibratoWave), count(samples)
    {
    }

    // Every voice's footage sum, 0 + 16' + 8' + 4' as the voice adds them, from a row of the
    // saws' output (a footage that is off reads 0 there): one register per footage, no shuffle.
    static ORVELIN_SIMD_INLINE Lanes footageSums(const float* row) noexcept
    {
        return ((simd::broadcast<Lanes>(0.0f) + simd::load<Lanes>(row + sawLane(0, 0))) +
                simd::load<Lanes>(row + sawLane(0, 1))) +
               simd::load<Lanes>(row + sawLane(0, 2));
    }

    // With the pitch inputs the same all through the run and no vibrato moving, every voice but
    // one with pressure vibrato keeps its first sample's frequency to the run's end: after that
    // only its envelope moves.
    ORVELIN_SIMD_INLINE void findSteadyVoices() noexcept
    {
        bool steadyInputs = params.vibratoOff || !(params.vibInt > 0.001f);
        for (int i = 1; i < count && steadyInputs; ++i)
            steadyInputs = std::bit_cast<uint32_t>(pitchMultiplier[i]) == std::bit_cast<uint32_t>(pitchMultiplier[0]) &&
                           std::bit_cast<uint32_t>(pitchBend[i]) == std::bit_cast<uint32_t>(pitchBend[0]);
        if (steadyInputs)
            for (int v = 0; v < numVoices; ++v)
                if (!(params.atVibrato > 0.001f && engine.pitch.pressure[v] > 0.001f))
                    steadyMask |= 1u << v;
    }

    // A steady voice whose envelope rests (a settled sustain) keeps its level and stage, and so
    // its output, to the run's end: its step is skipped.
    ORVELIN_SIMD_INLINE void findRestingVoices() noexcept
    {
        for (uint32_t left = activeMask & steadyMask; left != 0; left &= left - 1)
        {
            const int v = std::countr_zero(left);
            float output = 0.0f;
            if (engine.envelopes.atRest(v, output))
            {
                e[v] = output;
                restingMask |= 1u << v;
            }
        }
    }

    // Whether a saw of the voices in voiceMask renders alone.
    ORVELIN_SIMD_INLINE bool anyLaneAlone(uint32_t voiceMask) const noexcept
    {
        uint64_t moving = 0;
        for (int f = 0; f < 3; ++f)
            moving |= on[f] ? uint64_t {voiceMask} << sawLane(0, f) : 0u;
        return (moving & engine.lanesAlone) != 0;
    }

    // Samples `first` on where every voice left only steps its envelope and the lane kernels take
    // all their saws: each sample runs the envelopes, the saws and the finishing stage, and the
    // saws take several samples a call. The envelopes step ahead of the saws and stop before a
    // sample where a voice falls silent. Returns the first sample not rendered.
    ORVELIN_SIMD_INLINE int renderTail(int first, Finish& finish) noexcept
    {
        alignas(64) float tailOut[tailBatch * SawLanes::maxLanes] = {};
        const uint32_t stepped = activeMask & ~restingMask;
        envelopes.stepOnly(stepped);
        Lanes levels = simd::load<Lanes>(e);
        while (first < count)
        {
            const int n = std::min(tailBatch, count - first);
            alignas(64) float rows[tailBatch][rowLanes];
            int ready = 0;
            for (; ready < n; ++ready)
            {
                Lanes next = levels;
                if (stepped != 0 && !envelopes.step(next, false))
                    break;
                levels = next;
                simd::store(rows[ready], levels);
            }
            if (ready == 0)
                break;
            engine.renderSaws(Target::set, activeMask, on, tailOut, ready);
            for (int j = 0; j < ready; ++j)
                simd::store(finishedRows[first + j],
                            finish.finish(simd::load<Lanes>(rows[j]), footageSums(tailOut + j * SawLanes::maxLanes)));
            first += ready;
            if (ready < n)
                break;
        }
        simd::store(e, levels);
        return first;
    }

    // Sample i's envelopes of every active voice, side by side. Returns the voices that sound.
    ORVELIN_SIMD_INLINE uint32_t stepEnvelopes() noexcept
    {
        uint32_t sounding = activeMask & restingMask;
        if (const uint32_t stepped = activeMask & ~restingMask; stepped != 0)
        {
            envelopes.stepOnly(stepped);
            Lanes next = simd::load<Lanes>(e);
            envelopes.step(next, true);
            simd::store(e, next);
            sounding |= stepped & ~envelopes.idle();
        }
        return sounding;
    }

    // Sample i's pitch of the voices in `moving`, and their saws retuned to it.
    ORVELIN_SIMD_INLINE void stepPitch(int i, uint32_t moving) noexcept
    {
        PitchSample sample {&engine.pitch,
                            engine.saws.tuning(),
                            &pitchKnobs,
                            moving,
                            pitchKnobs.vibratoCents(vibrato[i]),
                            static_cast<double>(stringvoice::pitchFactor(pitchBend[i], 12.0f)),
                            static_cast<double>(pitchMultiplier[i]),
                            {on[0], on[1], on[2]},
                            engine.lanesAlone};
        stringsLaneParts::runPitchStage(Target::set, &sample);
        engine.lanesAlone = sample.alone;
    }

    // The run into sum; returns how many samples from its start had a voice active at their start.
    ORVELIN_SIMD_INLINE int render(float* sum) noexcept
    {
        for (int v = 0; v < numVoices; ++v)
            activeMask |= engine.isActive(v) ? 1u << v : 0u;
        if (activeMask == 0)
            return 0;
        findSteadyVoices();
        Finish finish;
        finish.take(engine.finishLanes, int(on[0]) + int(on[1]) + int(on[2]));
        bool tailTried = false;
        int activeSamples = 0;
        for (int i = 0; i < count && activeMask != 0; ++i)
        {
            activeSamples = i + 1;
            const uint32_t envelopeOnly = i > 0 ? steadyMask : 0u;
            if (i == 1)
                findRestingVoices();
            if (i >= 1 && !tailTried && (activeMask & ~envelopeOnly) == 0 && activeMask == finish.finishMask &&
                !anyLaneAlone(activeMask))
            {
                tailTried = true;
                i = renderTail(i, finish);
                activeSamples = i;
                if (i >= count)
                    break;
                // Sample i has a voice falling silent: it goes the sample by sample way.
                activeSamples = i + 1;
            }
            // A voice that falls silent leaves the lanes before they run.
            const uint32_t sounding = stepEnvelopes();
            activeMask = sounding;
            if (sounding == 0)
            {
                simd::store(finishedRows[i], simd::broadcast<Lanes>(0.0f));
                continue;
            }
            // A voice that only runs its envelope keeps the frequency its lanes took on the run's
            // first sample.
            if (const uint32_t moving = sounding & ~envelopeOnly; moving != 0)
                stepPitch(i, moving);
            engine.renderSaws(Target::set, sounding, on, out, 1);
            finish.follow(sounding);
            simd::store(finishedRows[i], finish.finish(simd::load<Lanes>(e), footageSums(out)));
        }
        stringsLaneParts::addVoiceRows(finishedRows, activeSamples, sum);
        finish.giveBack(engine.finishLanes);
        return activeSamples;
    }
};

template <int N>
int StringsLanes<N>::render(const StringsParams& params, const float* pitchMultiplier, const float* pitchBend,
                            const double* vibrato, int count, float* sum) noexcept
{
    // With every footage off there is nothing to mix (and the mix's divisor would be 0).
    if (!(params.scale16 || params.scale8 || params.scale4))
        return 0;
    // The voices' lanes a register apiece where the processor has AVX-512, in two AVX2 registers
    // where it has AVX2, else in four; lane by lane the arithmetic is the same, and so the result.
    int activeSamples = 0;
    uint32_t active = 0;
    for (int v = 0; v < numVoices; ++v)
        active |= isActive(v) ? 1u << v : 0u;
    runKernel(kernelSetFor(std::popcount(active)),
              [&](auto target) noexcept
              {
                  LaneRun<decltype(target)> run {*this, params, pitchMultiplier, pitchBend, vibrato, count};
                  activeSamples = run.render(sum);
              });
    return activeSamples;
}

template class StringsLanes<stringSectionVoices>;
template class StringsLanes<1>;

} // namespace VynDSP
