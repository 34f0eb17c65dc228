#include "dsp/voices/strings/StringsEngine.h"

#include "dsp/core/ModulatorPhase.h"
#include "dsp/simd/VoiceSimd.h"
#include "dsp/voices/osc/SectionRetune.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

namespace VynDSP
{

namespace
{
constexpr double radiansPerCycle = 6.283185307179586;

// Corners of the tone control's two shelves.
constexpr double eqLowHz = 180.0;
constexpr double eqHighHz = 3500.0;
// 2.5 dB per knob step, so the ends of -5..5 give +-12.5 dB.
constexpr float eqDbPerStep = 2.5f;

// The section's level into the ensemble: sixteen full voices stay clear of clipping.
constexpr float sectionGain = 0.16f;

float clampPressure(float pressure) noexcept
{
    return pressure > 0.0f ? std::min(pressure, 1.0f) : 0.0f;
}

bool isActive(const StringVoiceControl& voice) noexcept
{
    return voice.envelope.stage != AnalogADSR::idleStage;
}

// Samples of the saws a call renders once only the saws and the finishing stage move: SawLanes
// takes at most four.
constexpr int tailBatch = 4;

// Whether the lane kernels take an increment: one in (0, 0.25), read from the bits as
// takesSawLanes reads them (no sign, no NaN).
bool lanesTake(double increment) noexcept
{
    constexpr uint64_t quarterBits = 0x3fd0000000000000u;
    return std::bit_cast<uint64_t>(increment) - 1u < quarterBits - 1u;
}

// One step of envelopes whose gate is off and that are all in the attack stage (rising) or all
// in the decay stage: that stage's arithmetic of adsrShape::step alone, in the same order, so
// such a lane steps exactly as the full step would. Lanes in another stage get a meaningless
// result; the caller keeps only the lanes it checked.
template <bool rising, typename Lanes, typename Stages, int N>
ORVELIN_SIMD_INLINE Lanes stepAttackOrDecay(const AdsrRows<N>& rows, Lanes& level, Stages& stage) noexcept
{
    using namespace simd;
    using namespace simd::control;
    Lanes next;
    if constexpr (rising)
    {
        next = adsrShape::charged(level, load<Lanes>(rows.attack), load<Lanes>(rows.attackCoefficient));
        const auto full = ge(next, 1.0f);
        next = select(full, uniform<Lanes>(1.0f), next);
        stage = pickStage(full, AnalogADSR::decayStage, stage);
    }
    else
    {
        const Lanes sustain = load<Lanes>(rows.sustain);
        next = adsrShape::decayed(level, load<Lanes>(rows.decay), sustain, load<Lanes>(rows.decayCoefficient));
        const auto there = adsrShape::arrived(next, level, sustain);
        next = select(there, sustain, next);
        stage = pickStage(there, AnalogADSR::sustainStage, stage);
    }
    // A non-finite sustain written by an owner must not latch the envelope into NaN.
    next = keep(finite(next), next);
    level = next;
    return adsrShape::output(next);
}

} // namespace

StringsEngine::StringsEngine()
{
    for (int v = 0; v < numVoices; ++v)
        voices[static_cast<size_t>(v)].voiceIndex = v;
    const PolyBLEPOscillator saw;
    for (int lane = 0; lane < SawLanes::maxLanes; ++lane)
        saws.setLane(lane, saw);
}

void StringsEngine::setSampleRate(double newSampleRate)
{
    sampleRate = std::isfinite(newSampleRate) && newSampleRate > 0.0 ? newSampleRate : 44100.0;
    for (int v = 0; v < numVoices; ++v)
    {
        auto& voice = voices[static_cast<size_t>(v)];
        voice.setSampleRate(sampleRate);
        voice.voiceIndex = v;
    }
    // The oscillators keep their frequencies, now as increments of the new rate.
    const float smoothing = StringVoice::oscillatorSmoothing(sampleRate);
    lanesAlone = 0;
    for (int lane = 0; lane < SawLanes::maxLanes; ++lane)
    {
        const double increment = saws.frequency(lane) / sampleRate;
        saws.setFrequency(lane, saws.frequency(lane), increment);
        saws.setOutputCoefficient(lane, smoothing);
        lanesAlone |= lanesTake(increment) ? 0u : uint64_t {1} << lane;
    }
    ensemble.prepare(sampleRate);
    eqLowCoef = static_cast<float>(1.0 - std::exp(-radiansPerCycle * eqLowHz / sampleRate));
    eqHighCoef = static_cast<float>(1.0 - std::exp(-radiansPerCycle * eqHighHz / sampleRate));
}

void StringsEngine::reset()
{
    for (auto& voice : voices)
        voice.reset();
    // The oscillators start again from phase 0; the rest of their state runs on.
    for (int lane = 0; lane < SawLanes::maxLanes; ++lane)
        saws.setPhase(lane, 0.0);
    ensemble.clear();
    vibratoPhase = 0.0;
    eqLowState = 0.0f;
    eqHighState = 0.0f;
}

void StringsEngine::allNotesOff()
{
    for (auto& voice : voices)
    {
        voice.noteHeld = false;
        voice.envelope.level = 0.0f;
        voice.envelope.stage = AnalogADSR::idleStage;
        voice.balanceLowPassState = 0.0f;
        voice.balanceHighPassState = 0.0f;
    }
    ensemble.clear();
}

StringsEngine::VoiceInfo StringsEngine::voice(int v) const noexcept
{
    const auto& voice = voices[static_cast<size_t>(std::clamp(v, 0, numVoices - 1))];
    return {voice.key,      voice.channel,         voice.velocity,
            voice.noteHeld, voice.envelope.stage,  voice.envelope.level,
            voice.pressure, voice.mpeBendSemitones};
}

bool StringsEngine::anyVoiceActive() const noexcept
{
    return std::any_of(voices.begin(), voices.end(), isActive);
}

int StringsEngine::chooseVoice() const noexcept
{
    for (int v = 0; v < numVoices; ++v)
        if (!isActive(voices[static_cast<size_t>(v)]))
            return v;
    for (int v = 0; v < numVoices; ++v)
        if (!voices[static_cast<size_t>(v)].noteHeld)
            return v;
    return 0;
}

void StringsEngine::noteOn(int key, float velocity, const StringsParams& params, int channel)
{
    // The split plays the section from one half of the keyboard only.
    if ((params.split == 0 && key >= 60) || (params.split == 2 && key < 60))
        return;
    voices[static_cast<size_t>(chooseVoice())].noteOn(key, velocity, params, channel);
}

void StringsEngine::noteOff(int key, const StringsParams&, int channel)
{
    for (auto& voice : voices)
    {
        if (voice.key != key || (channel >= 0 && voice.channel != channel))
            continue;
        voice.noteHeld = false;
        if (isActive(voice))
            voice.envelope.stage = AnalogADSR::releaseStage;
    }
}

void StringsEngine::handlePolyPressure(int key, float pressure)
{
    const float p = clampPressure(pressure);
    for (auto& voice : voices)
        if (isActive(voice) && voice.key == key)
            voice.pressure = p;
}

void StringsEngine::handleChannelPressureForChannel(int channel, float pressure)
{
    const float p = clampPressure(pressure);
    for (auto& voice : voices)
        if (isActive(voice) && voice.channel == channel)
            voice.pressure = p;
}

void StringsEngine::handleChannelPressure(float pressure)
{
    const float p = clampPressure(pressure);
    for (auto& voice : voices)
        if (isActive(voice))
            voice.pressure = p;
}

void StringsEngine::handleMPEPitchBendForChannel(int channel, float semitones)
{
    const float s = std::isfinite(semitones) ? semitones : 0.0f;
    for (auto& voice : voices)
        if (isActive(voice) && voice.channel == channel)
            voice.mpeBendSemitones = s;
}

void StringsEngine::prepareBlock(const StringsParams& params)
{
    for (auto& voice : voices)
        voice.prepareBlock(params);
}

double StringsEngine::stepVibrato(const StringsParams& params) noexcept
{
    if (params.vibratoOff || params.vibInt <= 0.001f)
        return 0.0;
    // 0.5 to 12 Hz over the speed knob.
    advancePhase(vibratoPhase, (1.15 * static_cast<double>(params.vibSpeed) + 0.5) / sampleRate);
    if (!(vibratoPhase >= 0.0 && vibratoPhase < 1.0)) // a runaway speed knob
        vibratoPhase = 0.0;
    return std::sin(radiansPerCycle * vibratoPhase);
}

void StringsEngine::process(const StringsParams& params, float pitchMultiplier, float pitchBend, float& left,
                            float& right) noexcept
{
    const float volume = params.volume;
    processChunk(params, &volume, &pitchMultiplier, &pitchBend, 1, &left, &right);
}

void StringsEngine::processChunk(const StringsParams& params, const float* volume, const float* pitchMultiplier,
                                 const float* pitchBend, int count, float* left, float* right) noexcept
{
    for (int start = 0; start < count; start += maxChunk)
    {
        const int n = std::min(count - start, maxChunk);
        float* l = left + start;
        float* r = right + start;
        if (!params.output || !(params.scale16 || params.scale8 || params.scale4))
        {
            std::fill(l, l + n, 0.0f);
            std::fill(r, r + n, 0.0f);
            continue;
        }

        double vibrato[maxChunk];
        for (int i = 0; i < n; ++i)
            vibrato[i] = stepVibrato(params);

        float sum[maxChunk];
        std::fill(sum, sum + n, 0.0f);
        // Samples from the run's start with a voice active at their start.
        const int activeSamples =
            renderVoicesInLanes(params, pitchMultiplier + start, pitchBend + start, vibrato, n, sum);

        // The tone control sample by sample, then the ensemble over each stretch of finite
        // samples: a sample the tone control drops stays silent and the ensemble skips it.
        std::fill(l + activeSamples, l + n, 0.0f);
        std::fill(r + activeSamples, r + n, 0.0f);
        ensemble.enabled = !params.ensembleOff;
        // The knobs stand still through the run: the gains follow them once, where a sample
        // reaches the tone control.
        if (activeSamples > 0)
            updateToneGains(params);
        float toned[maxChunk];
        for (int i = 0; i < activeSamples;)
        {
            const int first = i;
            while (i < activeSamples && toneControl(volume[start + i], sum[i], toned[i]))
                ++i;
            ensemble.processRun(toned + first, toned + first, l + first, r + first, i - first);
            if (i < activeSamples)
                l[i] = r[i] = 0.0f;
            ++i;
        }
    }
}

void StringsEngine::retuneLane(int lane, double target) noexcept
{
    double frequency;
    if (!sectionMovedFrequency(saws.frequency(lane), target, sampleRate, frequency))
        return;
    const double increment = frequency / sampleRate;
    saws.setFrequency(lane, frequency, increment);
    const uint64_t bit = uint64_t {1} << lane;
    lanesAlone = lanesTake(increment) ? lanesAlone & ~bit : lanesAlone | bit;
}

void StringsEngine::renderSaws(uint32_t voiceMask, const bool* on, float* out, int subSamples) noexcept
{
    uint64_t moving = 0;
    int from = SawLanes::maxLanes, to = 0;
    for (int f = 0; f < 3; ++f)
    {
        if (!on[f])
            continue;
        moving |= uint64_t {voiceMask} << sawLane(0, f);
        // The registers of eight voices that hold one that sounds.
        from = std::min(from, sawLane((voiceMask & 0xffu) != 0 ? 0 : 8, f));
        to = sawLane((voiceMask & 0xff00u) != 0 ? numVoices : 8, f);
    }
    const uint64_t alone = moving & lanesAlone;
    saws.renderHeld(out, subSamples, from, to, ~moving | alone);
    for (uint64_t left = alone; left != 0; left &= left - 1)
    {
        const int lane = std::countr_zero(left);
        for (int i = 0; i < subSamples; ++i)
            out[i * SawLanes::maxLanes + lane] = saws.renderAlone(lane, sampleRate);
    }
}

template <int width>
int StringsEngine::renderVoicesInLanesAt(const StringsParams& params, const float* pitchMultiplier,
                                         const float* pitchBend, const double* vibrato, int count, float* sum) noexcept
{
    uint32_t activeMask = 0;
    for (int v = 0; v < numVoices; ++v)
        if (isActive(voices[static_cast<size_t>(v)]))
            activeMask |= 1u << v;
    if (activeMask == 0)
        return 0;
    const bool on[3] = {params.scale16, params.scale8, params.scale4};
    constexpr double footageRatio[3] = {0.5, 1.0, 2.0};
    int footages = 0;
    for (bool f : on)
        footages += f ? 1 : 0;

    // With the pitch inputs the same all through the run and no vibrato moving, every voice but
    // one with pressure vibrato keeps its first sample's frequency to the run's end: after that
    // only its envelope moves.
    bool steadyInputs = params.vibratoOff || !(params.vibInt > 0.001f);
    for (int i = 1; i < count && steadyInputs; ++i)
        steadyInputs = std::bit_cast<uint32_t>(pitchMultiplier[i]) == std::bit_cast<uint32_t>(pitchMultiplier[0]) &&
                       std::bit_cast<uint32_t>(pitchBend[i]) == std::bit_cast<uint32_t>(pitchBend[0]);
    uint32_t steadyMask = 0;
    if (steadyInputs)
        for (int v = 0; v < numVoices; ++v)
            if (!(params.atVibrato > 0.001f && voices[static_cast<size_t>(v)].pressure > 0.001f))
                steadyMask |= 1u << v;

    // The voices' finishing stage, held side by side over the run: the balance filters' states
    // move only in the lanes of sounding voices whose filter is on.
    using Lanes = simd::Pack<float, width, numVoices / width>;
    using Mask = simd::MaskOf<float, width, numVoices / width>;
    alignas(64) float state[6][numVoices];
    uint32_t lowPassVoices = 0, highPassVoices = 0; // the voices whose balance filter is on
    for (int v = 0; v < numVoices; ++v)
    {
        const auto& voice = voices[static_cast<size_t>(v)];
        lowPassVoices |= voice.balanceLowPassOn ? 1u << v : 0u;
        highPassVoices |= voice.balanceHighPassOn ? 1u << v : 0u;
        state[0][v] = voice.balanceLowPassState;
        state[1][v] = voice.balanceHighPassState;
        state[2][v] = voice.balanceLowPassCoef;
        state[3][v] = voice.balanceHighPassCoef;
        state[4][v] = voice.velocity;
        state[5][v] = voice.balanceGain;
    }
    Lanes lowPassState = simd::load<Lanes>(state[0]), highPassState = simd::load<Lanes>(state[1]);
    const Lanes lowPassCoef = simd::load<Lanes>(state[2]), highPassCoef = simd::load<Lanes>(state[3]);
    const Lanes velocity = simd::load<Lanes>(state[4]), gain = simd::load<Lanes>(state[5]);
    // The lanes of the voices set in `bits`, worked out in registers (lanes stored one by one
    // and read back whole would stall the read).
    auto lanesOf = [](uint32_t bits) noexcept __attribute__((always_inline))
    {
        static constexpr int32_t laneBit[numVoices] = {1 << 0,  1 << 1,  1 << 2,  1 << 3, 1 << 4,  1 << 5,
                                                       1 << 6,  1 << 7,  1 << 8,  1 << 9, 1 << 10, 1 << 11,
                                                       1 << 12, 1 << 13, 1 << 14, 1 << 15};
        const Mask lane = simd::loadUnaligned<Mask>(laneBit);
        return simd::eq(simd::broadcast<Mask>(static_cast<int32_t>(bits)) & lane, lane);
    };
    Mask lowPassOn {}, highPassOn {}, audibleLane {};
    uint32_t finishMask = ~0u; // the voices lowPassOn, highPassOn and audibleLane were set for
    // Whether a lane of lowPassOn or highPassOn is set: with none, the finishing stage leaves the
    // filters out (their selects would keep every state and mix as they are).
    bool filtersOn = true;
    // Each sample's finished voices, 0 for a silent one: they are added up after the run, where
    // the samples' sums do not wait on each other. Adding a 0 leaves a sum as it is (it starts
    // at +0 and so is never -0).
    alignas(64) float finishedRows[maxChunk][numVoices];
    const float divisor = StringVoiceControl::footageDivisor(footages);
    // Every voice's footage sum, 0 + 16' + 8' + 4' as the voice adds them, from a row of the
    // saws' output (a footage that is off reads 0 there): one register per footage, no shuffle.
    auto footageSumsOf = [](const float* row) noexcept __attribute__((always_inline))
    {
        return ((simd::broadcast<Lanes>(0.0f) + simd::load<Lanes>(row + sawLane(0, 0))) +
                simd::load<Lanes>(row + sawLane(0, 1))) +
               simd::load<Lanes>(row + sawLane(0, 2));
    };

    alignas(64) float e[numVoices] = {};
    double frequency[numVoices];
    uint32_t restingMask = 0; // voices whose envelope stands still from the run's second sample on

    // From the run's second sample on, the envelopes of the voices that only step their envelope
    // (steadyMask) run side by side: taken from the voices when first needed, handed back after
    // the run. A lane steps only where stepMask is set.
    using Stages = simd::Pack<int32_t, width, numVoices / width>;
    alignas(64) AdsrRows<numVoices> env;
    alignas(64) int32_t stepMask[numVoices];
    bool envelopesHeld = false;
    uint32_t stepMaskBits = 0;
    uint32_t gateBits = 0; // the held envelopes in gate mode
    auto holdEnvelopes = [&](uint32_t stepped) noexcept
    {
        if (!envelopesHeld)
        {
            envelopesHeld = true;
            for (int v = 0; v < numVoices; ++v)
            {
                env.take(v, voices[static_cast<size_t>(v)].envelope);
                if (env.gateMode[v] != 0)
                    gateBits |= 1u << v;
            }
        }
        if (stepped != stepMaskBits)
        {
            stepMaskBits = stepped;
            for (int v = 0; v < numVoices; ++v)
                stepMask[v] = (stepped & (1u << v)) != 0 ? -1 : 0;
        }
    };
    // One step of the held envelopes of stepMask, their outputs into those lanes of `out`. With
    // keepSilent false a step in which one of them falls silent is not taken (false returned).
    auto stepHeldEnvelopes = [&](Lanes& out, bool keepSilent) noexcept
    {
        const Lanes levelBefore = simd::load<Lanes>(env.level);
        const Stages stageBefore = simd::load<Stages>(env.stage);
        Lanes level = levelBefore;
        Stages stage = stageBefore;
        const Mask m = simd::load<Mask>(stepMask);
        // While every stepped envelope is rising, or every one decays (the usual cases after a
        // chord), the other stages' tests and arithmetic are skipped. Neither stage falls silent.
        const uint32_t ungated = stepMaskBits & ~gateBits;
        const uint32_t rising =
            simd::laneBits(simd::eq(stageBefore, static_cast<int32_t>(AnalogADSR::attackStage))) & ungated;
        const uint32_t decaying =
            rising == stepMaskBits
                ? 0u
                : simd::laneBits(simd::eq(stageBefore, static_cast<int32_t>(AnalogADSR::decayStage))) & ungated;
        if (rising == stepMaskBits || decaying == stepMaskBits)
        {
            const Lanes o = rising == stepMaskBits ? stepAttackOrDecay<true>(env, level, stage)
                                                   : stepAttackOrDecay<false>(env, level, stage);
            simd::store(env.level, simd::select(m, level, levelBefore));
            simd::store(env.stage, simd::select(m, stage, stageBefore));
            out = simd::select(m, o, out);
            return true;
        }
        const Lanes o = env.step(level, stage);
        if (!keepSilent &&
            (simd::laneBits(simd::eq(stage, static_cast<int32_t>(AnalogADSR::idleStage))) & stepMaskBits) != 0)
            return false;
        simd::store(env.level, simd::select(m, level, levelBefore));
        simd::store(env.stage, simd::select(m, stage, stageBefore));
        out = simd::select(m, o, out);
        return true;
    };
    // Whether a saw of the voices in voiceMask renders alone.
    auto anyLaneAlone = [&](uint32_t voiceMask) noexcept
    {
        uint64_t moving = 0;
        for (int f = 0; f < 3; ++f)
            moving |= on[f] ? uint64_t {voiceMask} << sawLane(0, f) : 0u;
        return (moving & lanesAlone) != 0;
    };
    auto idleLanes = [&]() noexcept
    { return simd::laneBits(simd::eq(simd::load<Stages>(env.stage), static_cast<int32_t>(AnalogADSR::idleStage))); };
    bool tailTried = false;
    int activeSamples = 0;
    // The saws' output row; the rows of the footages that are off stay 0.
    alignas(64) float out[SawLanes::maxLanes] = {};
    for (int i = 0; i < count; ++i)
    {
        if (activeMask == 0)
            break;
        activeSamples = i + 1;

        // Each voice's control; a voice that falls silent leaves the lanes before they run.
        const uint32_t envelopeOnly = i > 0 ? steadyMask : 0u;
        if (i == 1)
        {
            // A voice whose envelope rests (a settled sustain) keeps its level and stage, and so
            // its output, to the run's end: its step is skipped.
            for (uint32_t left = activeMask & steadyMask; left != 0; left &= left - 1)
            {
                const int v = std::countr_zero(left);
                const auto& envelope = voices[static_cast<size_t>(v)].envelope;
                float output = 0.0f;
                if (envelope.stage != AnalogADSR::idleStage && envelope.atRest(output))
                {
                    e[v] = output;
                    restingMask |= 1u << v;
                }
            }
        }
        if (i >= 1 && !tailTried && (activeMask & ~envelopeOnly) == 0 && activeMask == finishMask &&
            !anyLaneAlone(activeMask))
        {
            // Every voice left only steps its envelope, and the lane kernels take all their saws:
            // each sample runs the envelopes, the saws and the finishing stage, and the saws take
            // several samples a call. The envelopes step ahead of the saws and stop before a
            // sample where a voice falls silent, which the sample by sample form below takes on.
            tailTried = true;
            // The rows of the footages that are off stay 0.
            alignas(64) float tailOut[tailBatch * SawLanes::maxLanes] = {};
            const uint32_t stepped = activeMask & ~restingMask;
            holdEnvelopes(stepped);
            Lanes envelopes = simd::load<Lanes>(e);
            const Mask lowOn = lowPassOn, highOn = highPassOn, audible = audibleLane;
            int first = i;
            while (first < count)
            {
                const int n = std::min(tailBatch, count - first);
                alignas(64) float rows[tailBatch][numVoices];
                int ready = 0;
                for (; ready < n; ++ready)
                {
                    Lanes next = envelopes;
                    if (stepped != 0 && !stepHeldEnvelopes(next, false))
                        break;
                    envelopes = next;
                    simd::store(rows[ready], envelopes);
                }
                if (ready == 0)
                    break;
                renderSaws(activeMask, on, tailOut, ready);
                for (int j = 0; j < ready; ++j)
                {
                    const Lanes mixed = footageSumsOf(tailOut + j * SawLanes::maxLanes);
                    const Lanes envelope = simd::load<Lanes>(rows[j]);
                    const Lanes finished =
                        filtersOn ? StringVoiceControl::finishKernel(envelope, mixed, divisor, lowOn, lowPassCoef,
                                                                     lowPassState, highOn, highPassCoef, highPassState,
                                                                     velocity, gain)
                                  : StringVoiceControl::finishUnfiltered(envelope, mixed, divisor, velocity, gain);
                    simd::store(finishedRows[first + j], simd::keep(audible, finished));
                }
                first += ready;
                if (ready < n)
                    break;
            }
            simd::store(e, envelopes);
            activeSamples = first;
            if (first >= count)
                break;
            // Sample `first` has a voice falling silent: it goes the sample by sample way.
            i = first;
            activeSamples = i + 1;
        }

        uint32_t sounding = activeMask & restingMask;
        // The voices that only step their envelope step side by side.
        if (const uint32_t stepped = activeMask & ~restingMask & envelopeOnly; stepped != 0)
        {
            holdEnvelopes(stepped);
            Lanes next = simd::load<Lanes>(e);
            stepHeldEnvelopes(next, true);
            simd::store(e, next);
            sounding |= stepped & ~idleLanes();
        }
        for (uint32_t left = activeMask & ~restingMask & ~envelopeOnly; left != 0; left &= left - 1)
        {
            const int v = std::countr_zero(left);
            auto& voice = voices[static_cast<size_t>(v)];
            const bool on =
                voice.renderControl(params, pitchMultiplier[i], pitchBend[i], vibrato[i], e[v], frequency[v]);
            if (on)
                sounding |= 1u << v;
        }
        activeMask = sounding;
        if (sounding == 0)
        {
            simd::store(finishedRows[i], simd::broadcast<Lanes>(0.0f));
            continue;
        }
        // A voice that only ran its envelope keeps the frequency its lanes took on the run's
        // first sample.
        for (uint32_t left = sounding & ~envelopeOnly; left != 0; left &= left - 1)
        {
            const int v = std::countr_zero(left);
            for (int f = 0; f < 3; ++f)
                if (on[f])
                    retuneLane(sawLane(v, f), footageRatio[f] * frequency[v]);
        }
        renderSaws(sounding, on, out, 1);
        if (sounding != finishMask)
        {
            finishMask = sounding;
            filtersOn = (sounding & (lowPassVoices | highPassVoices)) != 0;
            lowPassOn = lanesOf(sounding & lowPassVoices);
            highPassOn = lanesOf(sounding & highPassVoices);
            audibleLane = lanesOf(sounding);
        }
        const Lanes mixedLanes = footageSumsOf(out);
        const Lanes finished =
            filtersOn ? StringVoiceControl::finishKernel(simd::load<Lanes>(e), mixedLanes, divisor, lowPassOn,
                                                         lowPassCoef, lowPassState, highPassOn, highPassCoef,
                                                         highPassState, velocity, gain)
                      : StringVoiceControl::finishUnfiltered(simd::load<Lanes>(e), mixedLanes, divisor, velocity, gain);
        simd::store(finishedRows[i], simd::keep(audibleLane, finished));
    }
    if (envelopesHeld)
        for (uint32_t left = steadyMask; left != 0; left &= left - 1)
        {
            const int v = std::countr_zero(left);
            env.giveBack(v, voices[static_cast<size_t>(v)].envelope);
        }

    // Each sample's voices added in voice order, four samples side by side: their rows turned
    // into one register per voice.
    int summed = 0;
    for (; summed + 4 <= activeSamples; summed += 4)
    {
        using Row = simd::Register<float, 4>;
        Row acc;
        std::memcpy(&acc, sum + summed, sizeof(acc));
        for (int v = 0; v < numVoices; v += 4)
        {
            Row r[4];
            for (int k = 0; k < 4; ++k)
                std::memcpy(&r[k], &finishedRows[summed + k][v], sizeof(Row));
            const Row lo01 = __builtin_shufflevector(r[0], r[1], 0, 4, 1, 5);
            const Row hi01 = __builtin_shufflevector(r[0], r[1], 2, 6, 3, 7);
            const Row lo23 = __builtin_shufflevector(r[2], r[3], 0, 4, 1, 5);
            const Row hi23 = __builtin_shufflevector(r[2], r[3], 2, 6, 3, 7);
            acc += __builtin_shufflevector(lo01, lo23, 0, 1, 4, 5);
            acc += __builtin_shufflevector(lo01, lo23, 2, 3, 6, 7);
            acc += __builtin_shufflevector(hi01, hi23, 0, 1, 4, 5);
            acc += __builtin_shufflevector(hi01, hi23, 2, 3, 6, 7);
        }
        std::memcpy(sum + summed, &acc, sizeof(acc));
    }
    for (int v = 0; v < numVoices; ++v)
        for (int i = summed; i < activeSamples; ++i)
            sum[i] += finishedRows[i][v];

    simd::store(state[0], lowPassState);
    simd::store(state[1], highPassState);
    for (int v = 0; v < numVoices; ++v)
    {
        auto& voice = voices[static_cast<size_t>(v)];
        voice.balanceLowPassState = state[0][v];
        voice.balanceHighPassState = state[1][v];
    }
    return activeSamples;
}

int StringsEngine::renderVoicesInLanes(const StringsParams& params, const float* pitchMultiplier,
                                       const float* pitchBend, const double* vibrato, int count, float* sum) noexcept
{
    // The voices' lanes a register apiece where the processor has AVX-512, in two AVX2 registers
    // where it has AVX2, else in four; lane by lane the arithmetic is the same, and so the result.
    int activeSamples = 0;
    runKernel(
        [&](auto target) noexcept
        {
            constexpr int width = decltype(target)::floats;
            activeSamples = renderVoicesInLanesAt<width>(params, pitchMultiplier, pitchBend, vibrato, count, sum);
        });
    return activeSamples;
}

void StringsEngine::updateToneGains(const StringsParams& params) noexcept
{
    if (std::abs(params.eqLow - lastEqLow) > 0.01f)
    {
        lastEqLow = params.eqLow;
        eqLowGain = std::pow(10.0f, eqDbPerStep * params.eqLow / 20.0f);
    }
    if (std::abs(params.eqHigh - lastEqHigh) > 0.01f)
    {
        lastEqHigh = params.eqHigh;
        eqHighGain = std::pow(10.0f, eqDbPerStep * params.eqHigh / 20.0f);
    }
}

bool StringsEngine::toneControl(float volume, float sum, float& z) noexcept
{
    const float x = sum * (volume / 10.0f) * sectionGain;
    // Two one-pole shelves: the low band scaled against the rest, then the high band.
    eqLowState += (x - eqLowState) * eqLowCoef;
    const float y = eqLowGain * eqLowState + (x - eqLowState);
    eqHighState += (y - eqHighState) * eqHighCoef;
    z = eqHighState + eqHighGain * (y - eqHighState);
    if (!std::isfinite(z)) [[unlikely]]
    {
        eqLowState = eqHighState = 0.0f;
        return false;
    }
    return true;
}

} // namespace VynDSP
