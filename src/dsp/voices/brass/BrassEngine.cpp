#include "dsp/voices/brass/BrassEngine.h"

#include "dsp/simd/VoiceSimd.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace VynDSP
{

namespace
{
// Clamps into 0..1; a NaN lands on 0.
inline float unitOrZero(float x) noexcept
{
    return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
}

inline bool isActive(const BrassVoice& v) noexcept
{
    return v.envelope.stage != AnalogADSR::idleStage;
}

constexpr int decimatorRows = 2 * HalfBandDecimator2x::sectionsPerBranch;
constexpr int sectionVoices = BrassEngine::numVoices;

// One step of the eight voices' decimators held side by side, over the pack type Lanes: those
// of the voices whose bit is set in `running` take even[v] and odd[v] into decimated[v]; the
// others stand still and give 0.
template <typename Lanes>
ORVELIN_SIMD_INLINE void brassDecimateLanes(float (*rows)[sectionVoices], float* heldOdd, const float* even,
                                            const float* odd, uint32_t running, float* decimated) noexcept
{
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
    if (running == (1u << sectionVoices) - 1u)
    {
#pragma GCC unroll 12
        for (int j = 0; j < decimatorRows; ++j)
            simd::store(rows[j], state[0][j]);
        simd::store(heldOdd, held);
        simd::store(decimated, x);
        return;
    }
    alignas(32) float on[sectionVoices];
    for (int v = 0; v < sectionVoices; ++v)
        on[v] = (running & (1u << v)) != 0 ? 1.0f : 0.0f;
    const auto runs = simd::gt(simd::load<Lanes>(on), 0.0f);
#pragma GCC unroll 12
    for (int j = 0; j < decimatorRows; ++j)
        simd::store(rows[j], simd::select(runs, state[0][j], simd::load<Lanes>(rows[j])));
    simd::store(heldOdd, simd::select(runs, held, simd::load<Lanes>(heldOdd)));
    simd::store(decimated, simd::keep(runs, x));
}

// What LadderLanes::process moves of one lane: kept for the lanes of voices that do not run.
struct LadderLaneState
{
    float stageState[4], stageOutput[4], heat;
    uint32_t heatCounter;

    void take(const LadderLanes& from, int lane) noexcept
    {
        for (int k = 0; k < 4; ++k)
        {
            stageState[k] = from.stageState[k][lane];
            stageOutput[k] = from.stageOutput[k][lane];
        }
        heat = from.heat[lane];
        heatCounter = from.heatCounter[lane];
    }

    void giveBack(LadderLanes& to, int lane) const noexcept
    {
        for (int k = 0; k < 4; ++k)
        {
            to.stageState[k][lane] = stageState[k];
            to.stageOutput[k][lane] = stageOutput[k];
        }
        to.heat[lane] = heat;
        to.heatCounter[lane] = heatCounter;
    }
};

} // namespace

BrassEngine::BrassEngine()
{
    takeFilters();
}

void BrassEngine::takeFilters() noexcept
{
    LadderFilter* filters[numVoices];
    for (int v = 0; v < numVoices; ++v)
    {
        const auto& voice = voices[static_cast<size_t>(v)];
        filters[v] = &voices[static_cast<size_t>(v)].filter;
        for (int j = 0; j < decimatorRows; ++j)
            decimatorState[j][v] = voice.decimator.allpassState[j];
        decimatorHeld[v] = voice.decimator.heldOdd;
    }
    ladders.gather(filters, numVoices);
}

void BrassEngine::setSampleRate(double sampleRate)
{
    releaseSection();
    // One row per voice card: how far its parts stray from nominal at circuit age 1.
    struct CalibrationRow
    {
        float pitchCents, cutoff, resonance, attack, decay, pan, wanderHz;
        double wanderPhase; // cycles
    };
    static constexpr CalibrationRow s_calTable[numVoices] = {
        {-0.9f, 1.015f, 0.99f, 1.03f, 0.97f, -0.28f, 0.043f, 0.2},
        {1.4f, 0.984f, 1.02f, 0.98f, 1.04f, 0.28f, 0.055f, 1.5},
        {-1.8f, 1.025f, 0.97f, 1.04f, 0.95f, -0.52f, 0.039f, 2.9},
        {0.7f, 0.993f, 1.01f, 0.99f, 1.02f, 0.52f, 0.051f, 4.3},
        {-0.6f, 1.008f, 1.0f, 0.96f, 1.01f, -0.16f, 0.047f, 5.6},
        {1.6f, 0.978f, 1.03f, 1.05f, 0.98f, 0.16f, 0.061f, 1.0},
        {-1.2f, 1.022f, 0.96f, 1.01f, 1.03f, -0.42f, 0.037f, 2.4},
        {1.0f, 0.995f, 1.01f, 0.97f, 0.96f, 0.42f, 0.048f, 3.8},
    };

    for (int i = 0; i < numVoices; ++i)
    {
        auto& v = voices[static_cast<size_t>(i)];
        const auto& row = s_calTable[i];
        v.setSampleRate(sampleRate);
        v.pitchToleranceCents = row.pitchCents;
        v.cutoffTolerance = row.cutoff;
        v.resonanceTolerance = row.resonance;
        v.attackTolerance = row.attack;
        v.decayTolerance = row.decay;
        v.panTolerance = row.pan;
        v.vibratoRateHz = row.wanderHz;
        v.vibratoPhase = row.wanderPhase;
    }
    takeFilters();
    chorus.setSampleRate(sampleRate);
}

void BrassEngine::reset()
{
    releaseSection();
    for (auto& v : voices)
        v.silence(true);
    takeFilters();
    noteCounter = 0;
    std::fill(std::begin(heldKeys), std::end(heldKeys), false);
    heldCount = 0;
    chorus.reset();
}

void BrassEngine::allNotesOff()
{
    releaseSection();
    for (auto& v : voices)
        v.silence(false);
    takeFilters();
    std::fill(std::begin(heldKeys), std::end(heldKeys), false);
    heldCount = 0;
    chorus.reset();
}

void BrassEngine::noteOn(int key, float velocity, const BrassParams& params, int channel)
{
    if (key < 0)
        return;
    // The split decides before anything else: a key of the other half is not this section's.
    if ((params.split == 0 && key >= 60) || (params.split == 2 && key < 60))
        return;

    if (key < 128 && !heldKeys[key])
    {
        heldKeys[key] = true;
        ++heldCount;
    }

    // Trigger select: the section stays silent until enough keys are down together.
    if (params.trigSelect && heldCount < params.silenceNote)
        return;

    releaseSection();
    ++noteCounter;
    int index = -1;
    for (int i = 0; i < numVoices && index < 0; ++i)
        if (!isActive(voices[static_cast<size_t>(i)]))
            index = i;
    if (index < 0)
        index = findBestVoiceToSteal(key);

    voices[static_cast<size_t>(index)].noteOn(key, velocity, params, params.multiTrigger, noteCounter, channel);
}

void BrassEngine::noteOff(int key, const BrassParams&, int channel)
{
    releaseSection();
    if (key >= 0 && key < 128 && heldKeys[key])
    {
        heldKeys[key] = false;
        heldCount = std::max(heldCount, 1) - 1;
    }

    for (auto& v : voices)
    {
        if (v.key != key || (channel >= 0 && v.channel != channel))
            continue;
        v.noteHeld = false;
        if (isActive(v))
            v.envelope.stage = AnalogADSR::releaseStage;
    }
}

void BrassEngine::handlePolyPressure(int key, float pressure)
{
    const float p = unitOrZero(pressure);
    for (auto& v : voices)
        if (isActive(v) && v.key == key)
            v.pressure = p;
}

void BrassEngine::handleChannelPressureForChannel(int channel, float pressure)
{
    const float p = unitOrZero(pressure);
    for (auto& v : voices)
        if (isActive(v) && v.channel == channel)
            v.pressure = p;
}

void BrassEngine::handleMPEPitchBendForChannel(int channel, float semitones)
{
    const float s = std::isfinite(semitones) ? semitones : 0.0f;
    for (auto& v : voices)
        if (isActive(v) && v.channel == channel)
            v.mpeBendSemitones = s;
}

void BrassEngine::handleChannelPressure(float pressure)
{
    const float p = unitOrZero(pressure);
    for (auto& v : voices)
        if (isActive(v))
            v.pressure = p;
}

void BrassEngine::prepareBlock(const BrassParams& params)
{
    for (auto& v : voices)
        v.prepareBlock(params);
}

BrassEngine::VoiceInfo BrassEngine::voice(int v) const noexcept
{
    const auto& voice = voices[static_cast<size_t>(std::clamp(v, 0, numVoices - 1))];
    return {voice.key,      voice.channel,          voice.velocity,
            voice.noteHeld, voice.envelope.stage,   voice.envelope.level,
            voice.pressure, voice.mpeBendSemitones, voice.cutoffHz,
            voice.gainLeft, voice.gainRight,        voice.lastOutput};
}

bool BrassEngine::anyVoiceActive() const noexcept
{
    return std::any_of(voices.begin(), voices.end(), isActive);
}

int BrassEngine::findBestVoiceToSteal(int key) const
{
    for (int i = 0; i < numVoices; ++i)
        if (!isActive(voices[static_cast<size_t>(i)]))
            return i;

    int lowestHeld = 128;
    for (const auto& v : voices)
        if (v.noteHeld)
            lowestHeld = std::min(lowestHeld, v.key);

    // Quiet released voices go first, older ones a little earlier; the held bass note is
    // protected, and a voice already playing the same key is preferred.
    int best = 0;
    float bestScore = 0.0f;
    for (int i = 0; i < numVoices; ++i)
    {
        const auto& v = voices[static_cast<size_t>(i)];
        const float age = noteCounter > v.noteOrder ? static_cast<float>(noteCounter - v.noteOrder) : 0.0f;
        const float level = v.envelope.level;
        float score;
        if (!v.noteHeld)
        {
            score = 100.0f * level + 10.0f - std::min(0.05f * age, 5.0f);
        }
        else
        {
            score = 50.0f * level + 200.0f;
            if (v.key == lowestHeld)
                score += 500.0f;
            score -= std::min(0.1f * age, 50.0f);
        }
        if (v.key == key)
            score -= 15.0f;
        if (i == 0 || score < bestScore)
        {
            best = i;
            bestScore = score;
        }
    }
    return best;
}

void BrassEngine::process(const BrassParams& params, float pitchMultiplier, float pitchBend, float& left, float& right)
{
    processChunk(params, &params.volume, &pitchMultiplier, &pitchBend, 1, &left, &right);
}

void BrassEngine::runLadders(uint32_t filterMask, uint32_t dueVoices, const float* shaped, float* filtered,
                             const float* swept)
{
    constexpr auto mode = LadderFilter::FilterMode::LowPass24;
    constexpr float thermal = BrassVoice::thermalAmount;
    constexpr int stride = LadderFilter::maxLanes;

    // Every lane runs; those of the voices not running are put back as they were, so that a
    // silent voice's filter stands still.
    const uint32_t idle = ~filterMask & ((1u << numVoices) - 1u);
    LadderLaneState kept[numVoices];
    for (uint32_t m = idle; m != 0; m &= m - 1)
        kept[std::countr_zero(m)].take(ladders, std::countr_zero(m));

    // Coefficients are worked out side by side for the voices that take new ones (most samples
    // of the plain section have none). The ladders always hold the eight voices, in the ladder
    // mode: they take every call.
    if (swept != nullptr)
    {
        alignas(64) float cutoff[stride] = {};
        alignas(64) float resonance[stride] = {};
        // Swept at audio rate: new coefficients before each sub-sample.
        for (uint32_t m = filterMask; m != 0; m &= m - 1)
            resonance[std::countr_zero(m)] = voices[static_cast<size_t>(std::countr_zero(m))].resonance;
        for (int sub = 0; sub < 2; ++sub)
        {
            for (uint32_t m = filterMask; m != 0; m &= m - 1)
                cutoff[std::countr_zero(m)] = swept[sub * stride + std::countr_zero(m)];
            ladders.prepareCoefficients(cutoff, resonance, filterMask, thermal);
            ladders.process(shaped + sub * stride, filtered + sub * stride, 1, mode, thermal);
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
                const auto& voice = voices[static_cast<size_t>(std::countr_zero(m))];
                cutoff[std::countr_zero(m)] = voice.cutoffHz;
                resonance[std::countr_zero(m)] = voice.resonance;
            }
            ladders.prepareCoefficients(cutoff, resonance, dueVoices, thermal);
        }
        ladders.process(shaped, filtered, 2, mode, thermal);
    }

    for (uint32_t m = idle; m != 0; m &= m - 1)
        kept[std::countr_zero(m)].giveBack(ladders, std::countr_zero(m));
}

void BrassEngine::decimate(uint32_t running, const float* even, const float* odd, float* decimated) noexcept
{
    runKernel([&](auto target) __attribute__((always_inline)) {
        constexpr int w = std::min(decltype(target)::floats, numVoices);
        brassDecimateLanes<simd::Pack<float, w, numVoices / w>>(decimatorState, decimatorHeld, even, odd, running,
                                                                decimated);
    });
}

void BrassEngine::holdSection(uint32_t voiceMask, const BrassParams& params)
{
    releaseSection();
    sectionMask = voiceMask;
    heldScale16 = params.scale16;
    heldScale8 = params.scale8;
    heldSet = kernelSet();

    PolyBLEPOscillator* oscillators[2 * numVoices];
    int count = 0;
    bool lanesTake = true;
    for (int footage = 0; footage < 2; ++footage)
    {
        if (!(footage == 0 ? params.scale16 : params.scale8))
            continue;
        for (int v = 0; v < numVoices; ++v)
        {
            if ((voiceMask & (1u << v)) == 0)
                continue;
            auto& voice = voices[static_cast<size_t>(v)];
            auto& osc = footage == 0 ? voice.osc16 : voice.osc8;
            (footage == 0 ? sawLane16 : sawLane8)[v] = count;
            oscillators[count++] = &osc;
            lanesTake = lanesTake && takesSawLanes(osc);
        }
    }
    if (count > 0 && lanesTake)
    {
        saws.gather(oscillators, count);
        sawsHeld = true;
    }
}

void BrassEngine::releaseSection() noexcept
{
    if (sawsHeld)
        saws.scatter();
    sawsHeld = false;
    sectionMask = 0;
}

void BrassEngine::retuneHeld(const BrassParams& params, const double* f16, const double* f8)
{
    const double rate = voices[0].osc16.sampleRate;
    // A frequency the lanes cannot take sends the oscillators back to their own objects.
    const auto setHeld = [&](int lane, double target) { return retuneHeldSectionSaw(saws, lane, target, rate); };
    bool taken = true;
    for (int v = 0; v < numVoices && taken; ++v)
    {
        if ((sectionMask & (1u << v)) == 0)
            continue;
        if (params.scale16)
            taken = setHeld(sawLane16[v], f16[v]);
        if (params.scale8 && taken)
            taken = setHeld(sawLane8[v], f8[v]);
    }
    if (!taken)
    {
        saws.scatter();
        sawsHeld = false;
    }
}

template <typename Lanes, typename Doubles>
ORVELIN_SIMD_INLINE void BrassEngine::renderOscillators(const BrassParams& params, const double* f16, const double* f8,
                                                        float (*mixed)[numVoices], float* last16, float* last8)
{
    if (sawsHeld)
    {
        // Most samples move no oscillator (sectionMovedFrequency): look for one first, without a
        // branch a voice.
        bool moves = false;
        if ((sectionMask & (sectionMask + 1)) == 0)
        {
            // The voices held are the first ones, the 16' lanes first: a register of them at a time.
            const double* lanes = saws.frequencies();
            // Always inlined: the lambda itself is not built for the kernel's instruction set, and a
            // -O1 build need not inline it, which would compile its pack operations without them.
            const auto away = [&](const double* target, int firstLane) __attribute__((always_inline))
            {
                const Doubles d =
                    simd::loadUnaligned<Doubles>(target) - simd::loadUnaligned<Doubles>(lanes + firstLane);
                return simd::laneBits(simd::ge(simd::abs(d), 0.0005)) & sectionMask;
            };
            uint32_t away16 = 0, away8 = 0;
            if (params.scale16)
                away16 = away(f16, 0);
            if (params.scale8)
                away8 = away(f8, params.scale16 ? std::countr_one(sectionMask) : 0);
            moves = (away16 | away8) != 0;
        }
        else
        {
            for (int v = 0; v < numVoices; ++v)
            {
                const bool held = (sectionMask & (1u << v)) != 0;
                if (params.scale16)
                    moves |= held & (std::abs(f16[v] - saws.frequency(sawLane16[v])) >= 0.0005);
                if (params.scale8)
                    moves |= held & (std::abs(f8[v] - saws.frequency(sawLane8[v])) >= 0.0005);
            }
        }
        if (moves)
            retuneHeld(params, f16, f8);
    }

    alignas(32) float out[4 * SawLanes::maxLanes];
    if (!sawsHeld)
    {
        for (int v = 0; v < numVoices; ++v)
        {
            if ((sectionMask & (1u << v)) == 0)
                continue;
            auto& voice = voices[static_cast<size_t>(v)];
            if (params.scale16)
                BrassVoice::setOscillatorFrequency(voice.osc16, f16[v]);
            if (params.scale8)
                BrassVoice::setOscillatorFrequency(voice.osc8, f8[v]);
            for (int sub = 0; sub < 2; ++sub)
            {
                if (params.scale16)
                    out[sub * SawLanes::maxLanes + sawLane16[v]] = voice.osc16.render(false, 0.0, nullptr, nullptr);
                if (params.scale8)
                    out[sub * SawLanes::maxLanes + sawLane8[v]] = voice.osc8.render(false, 0.0, nullptr, nullptr);
            }
        }
    }
    else
    {
        saws.render(out, 2);
    }

    // Each voice's footage mix, and the second sub-sample's oscillator outputs the voice keeps.
    const float* last = out + SawLanes::maxLanes;
    if ((sectionMask & (sectionMask + 1)) == 0)
    {
        // The voices held are the first ones, in order: the 16' lanes first, then the 8' ones.
        alignas(32) static constexpr float laneIndex[numVoices] = {0, 1, 2, 3, 4, 5, 6, 7};
        const int held = std::countr_one(sectionMask);
        const int first8 = params.scale16 ? held : 0;
        const auto isHeld = simd::lt(simd::load<Lanes>(laneIndex), static_cast<float>(held));
        const auto footages = [&](const float* o) __attribute__((always_inline))
        {
            const Lanes o16 = simd::loadUnaligned<Lanes>(o);
            if (params.scale16 && params.scale8)
                return o16 + simd::loadUnaligned<Lanes>(o + first8);
            return o16;
        };
        for (int sub = 0; sub < 2; ++sub)
            simd::store(mixed[sub], simd::keep(isHeld, footages(out + sub * SawLanes::maxLanes)));
        const Lanes zero {};
        simd::store(last16, simd::select(isHeld, params.scale16 ? simd::loadUnaligned<Lanes>(last) : zero,
                                         simd::load<Lanes>(last16)));
        simd::store(last8, simd::select(isHeld, params.scale8 ? simd::loadUnaligned<Lanes>(last + first8) : zero,
                                        simd::load<Lanes>(last8)));
        return;
    }

    for (int v = 0; v < numVoices; ++v)
    {
        if ((sectionMask & (1u << v)) == 0)
        {
            mixed[0][v] = mixed[1][v] = 0.0f;
            continue;
        }
        for (int sub = 0; sub < 2; ++sub)
        {
            const float* o = out + sub * SawLanes::maxLanes;
            const float o16 = params.scale16 ? o[sawLane16[v]] : 0.0f;
            const float o8 = params.scale8 ? o[sawLane8[v]] : 0.0f;
            if (params.scale16 && params.scale8)
                mixed[sub][v] = o16 + o8;
            else
                mixed[sub][v] = params.scale16 ? o16 : o8;
        }
        last16[v] = params.scale16 ? last[sawLane16[v]] : 0.0f;
        last8[v] = params.scale8 ? last[sawLane8[v]] : 0.0f;
    }
}

void BrassEngine::sumVoices(uint32_t activeMask, uint32_t renderedMask, const float* env, const float* decimated,
                            float& left, float& right)
{
    uint32_t faulty = 0;
    for (uint32_t m = activeMask; m != 0; m &= m - 1)
    {
        const int v = std::countr_zero(m);
        auto& voice = voices[static_cast<size_t>(v)];
        float s = 0.0f;
        if ((renderedMask & (1u << v)) != 0)
        {
            s = voice.finishOutput(env[v], decimated[v]);
            if (voice.filterWasReset)
            {
                voice.filterWasReset = false;
                faulty |= 1u << v;
            }
        }
        left += s * voice.gainLeft;
        right += s * voice.gainRight;
    }
    if (faulty != 0)
        clearFilters(faulty);
}

void BrassEngine::processPlain(const BrassParams& params, const float* volume, const float* pitchMultiplier,
                               const float* pitchBend, int count, float* left, float* right)
{
    runKernel([&](auto target) __attribute__((always_inline)) {
        // A register of eight floats holds the whole section; a wider one would leave lanes idle.
        constexpr int w = std::min(decltype(target)::floats, numVoices);
        processPlainIn<simd::Pack<float, w, numVoices / w>, simd::Pack<int32_t, w, numVoices / w>,
                       simd::Pack<double, w / 2, 2 * numVoices / w>>(params, volume, pitchMultiplier, pitchBend, count,
                                                                     left, right);
    });
}

// What the plain kernel keeps of each voice over a run, side by side (voice v in lane v): taken
// from the voices at the start of the run and handed back at its end.
struct BrassEngine::PlainRun
{
    // The envelopes, stepped together.
    AdsrRows<numVoices> rows;
    // What finishOutput reads and writes, so that the voices' outputs are finished together.
    alignas(32) float velocity[numVoices], lastOutput[numVoices], declickOffset[numVoices], declickDecay[numVoices];
    alignas(32) float gainLeft[numVoices], gainRight[numVoices];
    // The oscillators' last outputs, which the voices that rendered take back.
    alignas(32) float lastOut16[numVoices], lastOut8[numVoices];
    // What the frequencies are made of (nothing else moves them inside a run but the wander,
    // copied in where it steps), and the sample counts.
    alignas(32) double ownBend[numVoices], baseFrequency[numVoices], detune[numVoices], vibrato[numVoices];
    alignas(32) int32_t sampleCount[numVoices];
    uint32_t declickPending = 0;
    uint32_t renderedMask = 0;

    void take(const std::array<BrassVoice, numVoices>& voices) noexcept
    {
        for (int v = 0; v < numVoices; ++v)
        {
            const auto& voice = voices[static_cast<size_t>(v)];
            rows.take(v, voice.envelope);
            ownBend[v] = BrassVoice::bendFactor(voice.mpeBendSemitones);
            baseFrequency[v] = voice.baseFrequency;
            detune[v] = voice.detuneFactor;
            vibrato[v] = voice.vibratoFactor;
            sampleCount[v] = static_cast<int32_t>(voice.sampleCounter);
            lastOut16[v] = voice.lastOut16;
            lastOut8[v] = voice.lastOut8;
            velocity[v] = voice.velocity;
            lastOutput[v] = voice.lastOutput;
            declickOffset[v] = voice.declickOffset;
            declickDecay[v] = voice.declickDecay;
            gainLeft[v] = voice.gainLeft;
            gainRight[v] = voice.gainRight;
            declickPending |= voice.declickPending ? 1u << v : 0u;
        }
    }

    void giveBack(std::array<BrassVoice, numVoices>& voices) const noexcept
    {
        for (int v = 0; v < numVoices; ++v)
        {
            auto& voice = voices[static_cast<size_t>(v)];
            rows.giveBack(v, voice.envelope);
            voice.lastOutput = lastOutput[v];
            voice.declickOffset = declickOffset[v];
            voice.declickPending = (declickPending & (1u << v)) != 0;
            voice.sampleCounter = static_cast<uint32_t>(sampleCount[v]);
            if ((renderedMask & (1u << v)) != 0)
            {
                voice.lastOut16 = lastOut16[v];
                voice.lastOut8 = lastOut8[v];
            }
        }
    }

    // One step of the envelopes of the voices `active` (their stages `stageBefore`) into env;
    // returns the mask of those that still sound. One that fell silent glides a later note from 0.
    template <typename Lanes, typename Stages, typename Mask>
    ORVELIN_SIMD_INLINE auto stepEnvelopes(const Stages& stageBefore, const Mask& active, float* env) noexcept
    {
        constexpr auto idle = static_cast<int32_t>(AnalogADSR::idleStage);
        Stages stageAfter = stageBefore;
        const Lanes levelBefore = simd::load<Lanes>(rows.level);
        Lanes levelAfter = levelBefore;
        const Lanes e = rows.step(levelAfter, stageAfter);
        stageAfter = simd::select(active, stageAfter, stageBefore);
        simd::store(rows.level, simd::select(active, levelAfter, levelBefore));
        simd::store(rows.stage, stageAfter);
        simd::store(env, e);
        const auto sounding = simd::andNot(simd::eq(stageAfter, idle), active);
        for (uint32_t m = simd::laneBits(active) & ~simd::laneBits(sounding); m != 0; m &= m - 1)
        {
            const int v = std::countr_zero(m);
            lastOutput[v] = declickOffset[v] = 0.0f;
        }
        return sounding;
    }

    // The voices' outputs `out` (finite) after the take-over glide, as finishOutput ends; the
    // voices `sounding` keep their last output and what is left of the glide.
    template <typename Lanes, typename Mask>
    ORVELIN_SIMD_INLINE Lanes glide(Lanes out, const Mask& sounding, uint32_t renderMask) noexcept
    {
        const Lanes last = simd::load<Lanes>(lastOutput);
        const Lanes offset = simd::load<Lanes>(declickOffset);
        alignas(32) float pending[numVoices] = {};
        if ((declickPending & renderMask) != 0)
        {
            for (int v = 0; v < numVoices; ++v)
                pending[v] = (declickPending & renderMask & (1u << v)) != 0 ? 1.0f : 0.0f;
            declickPending &= ~renderMask;
        }
        Lanes left = offset;
        out = BrassVoice::declick(out, last, left, simd::load<Lanes>(declickDecay),
                                  simd::gt(simd::load<Lanes>(pending), 0.0f));
        simd::store(declickOffset, simd::select(sounding, left, offset));
        simd::store(lastOutput, simd::select(sounding, out, last));
        return out;
    }

    // The section's two sides from the voices' outputs `out`: the sounding voices' samples panned,
    // the others adding nothing.
    template <typename Lanes, typename Mask>
    ORVELIN_SIMD_INLINE void pan(const Lanes& out, const Mask& active, const Mask& sounding, float& left,
                                 float& right) const noexcept
    {
        const Lanes sample = simd::keep(sounding, out);
        alignas(32) float toLeft[numVoices], toRight[numVoices];
        simd::store(toLeft, simd::keep(active, sample * simd::load<Lanes>(gainLeft)));
        simd::store(toRight, simd::keep(active, sample * simd::load<Lanes>(gainRight)));
        // The sums stay in registers: through the output each voice's add would wait on the
        // previous one's store. Voice by voice, as the voices add one after another.
        left = right = 0.0f;
        for (int v = 0; v < numVoices; ++v)
        {
            left += toLeft[v];
            right += toRight[v];
        }
    }
};

template <typename Stages, typename Doubles, typename Mask>
ORVELIN_SIMD_INLINE uint32_t BrassEngine::stepPitch(PlainRun& run, const BrassParams& params, const Mask& sounding,
                                                    const float* env, float pitchMultiplier, float pitchBend,
                                                    double* f16, double* f8)
{
    // The wander and the cutoff of the voices whose count makes them due.
    uint32_t due;
    {
        const Stages counts = simd::load<Stages>(run.sampleCount);
        due = simd::laneBits(sounding & simd::eq(counts & simd::broadcast<Stages>(7), 0));
        simd::store(run.sampleCount, counts - sounding); // the mask is -1 where the voice sounds
    }
    for (uint32_t m = due; m != 0; m &= m - 1)
    {
        const int v = std::countr_zero(m);
        auto& voice = voices[static_cast<size_t>(v)];
        voice.stepControl(params, env[v], static_cast<uint32_t>(run.sampleCount[v]) - 1u);
        run.vibrato[v] = voice.vibratoFactor;
    }
    // The frequencies side by side; read a register at a time (the lanes of voices not sounding
    // are masked off).
    // The bend mostly holds still: its factor is worked out again only when it moves.
    if (pitchBend != bendSemitones)
    {
        bendSemitones = pitchBend;
        bend = BrassVoice::bendFactor(bendSemitones);
    }
    const Doubles f = BrassVoice::bentFrequency(simd::broadcast<Doubles>(bend), simd::load<Doubles>(run.ownBend),
                                                simd::load<Doubles>(run.baseFrequency), simd::load<Doubles>(run.detune),
                                                simd::load<Doubles>(run.vibrato));
    const double multiplier = pitchMultiplier;
    simd::store(f8, f * multiplier);
    simd::store(f16, 0.5 * f * multiplier);
    for (uint32_t m = ~simd::laneBits(sounding) & ((1u << numVoices) - 1u); m != 0; m &= m - 1)
    {
        const int v = std::countr_zero(m);
        f16[v] = f8[v] = 0.0;
    }
    return due;
}

template <typename Lanes, typename Doubles>
ORVELIN_SIMD_INLINE void BrassEngine::renderSounding(PlainRun& run, const BrassParams& params, uint32_t renderMask,
                                                     uint32_t due, const double* f16, const double* f8,
                                                     float* decimated)
{
    if (renderMask != sectionMask)
        holdSection(renderMask, params);
    alignas(32) float mixed[2][numVoices];
    renderOscillators<Lanes, Doubles>(params, f16, f8, mixed, run.lastOut16, run.lastOut8);
    run.renderedMask |= renderMask;
    // Laid out as the ladders' lanes take them, voice v in lane v.
    constexpr int stride = LadderFilter::maxLanes;
    alignas(64) float shaped[2][stride];
    for (int sub = 0; sub < 2; ++sub)
        simd::store(shaped[sub], BrassVoice::shapeInput(simd::load<Lanes>(mixed[sub])));
    alignas(64) float filtered[2][stride];
    runLadders(renderMask, due, shaped[0], filtered[0]);
    brassDecimateLanes<Lanes>(decimatorState, decimatorHeld, filtered[0], filtered[1], renderMask, decimated);
}

void BrassEngine::clearFilters(uint32_t faulty) noexcept
{
    for (uint32_t m = faulty; m != 0; m &= m - 1)
    {
        const int v = std::countr_zero(m);
        ladders.resetLane(v);
        for (auto& row : decimatorState)
            row[v] = 0.0f;
        decimatorHeld[v] = 0.0f;
    }
}

template <typename Lanes, typename Stages, typename Doubles>
ORVELIN_SIMD_INLINE void BrassEngine::processPlainIn(const BrassParams& params, const float* volume,
                                                     const float* pitchMultiplier, const float* pitchBend, int count,
                                                     float* left, float* right)
{
    constexpr auto idle = static_cast<int32_t>(AnalogADSR::idleStage);

    // The lanes stay held from the previous run where this one takes them as they are: the same
    // footages and instruction set, every oscillator still in its lanes. Otherwise the run
    // starts from the voices, each part taken into lanes afresh.
    if (sectionMask != 0 &&
        (!sawsHeld || heldScale16 != params.scale16 || heldScale8 != params.scale8 || heldSet != kernelSet()))
        releaseSection();

    PlainRun run;
    run.take(voices);
    for (int i = 0; i < count; ++i)
    {
        left[i] = right[i] = 0.0f;
        // Active at the start of the sample: these are summed.
        const Stages stageBefore = simd::load<Stages>(run.rows.stage);
        const auto active = ~simd::eq(stageBefore, idle);
        if (simd::laneBits(active) == 0)
            continue;
        alignas(32) float env[numVoices];
        const auto sounding = run.stepEnvelopes<Lanes>(stageBefore, active, env);
        const uint32_t renderMask = simd::laneBits(sounding);
        alignas(32) double f16[numVoices], f8[numVoices];
        const uint32_t due =
            stepPitch<Stages, Doubles>(run, params, sounding, env, pitchMultiplier[i], pitchBend[i], f16, f8);
        alignas(32) float decimated[numVoices] = {};
        if (renderMask != 0)
            renderSounding<Lanes, Doubles>(run, params, renderMask, due, f16, f8, decimated);

        // finishOutput of every sounding voice side by side. A voice whose output is not finite
        // clears its filter and decimator and sounds 0 this sample.
        Lanes out = simd::load<Lanes>(env) * simd::load<Lanes>(decimated) * simd::load<Lanes>(run.velocity);
        const auto finite = simd::finite(out);
        if (const uint32_t faulty = renderMask & ~simd::laneBits(finite); faulty != 0)
        {
            clearFilters(faulty);
            out = simd::keep(finite, out);
        }
        out = run.glide(out, sounding, renderMask);

        float sumLeft, sumRight;
        run.pan(out, active, sounding, sumLeft, sumRight);
        const float gain = (volume[i] / 10.0f) * 0.35f;
        left[i] = sumLeft * gain;
        right[i] = sumRight * gain;
        chorus.process(left[i], right[i], params.chorus);
    }
    // The ladders, oscillators and decimators stay in their lanes for the next run.
    run.giveBack(voices);
}

void BrassEngine::processChunk(const BrassParams& params, const float* volume, const float* pitchMultiplier,
                               const float* pitchBend, int count, float* left, float* right)
{
    if (params.output && BrassVoice::isPlainSection(params))
    {
        processPlain(params, volume, pitchMultiplier, pitchBend, count, left, right);
        return;
    }
    // Each voice runs its own oscillators here.
    releaseSection();

    for (int i = 0; i < count; ++i)
    {
        left[i] = right[i] = 0.0f;
        if (!params.output || (!params.scale16 && !params.scale8))
        {
            // Silent, but the notes still run their course, so a released note does not come back
            // when the section is heard again.
            for (auto& v : voices)
                v.advanceSilently();
            continue;
        }

        uint32_t activeMask = 0; // active at the start of the sample: these are summed
        uint32_t filterMask = 0; // these rendered, and hand their sub-samples to the ladders
        uint32_t dueVoices = 0;
        bool sweeps = false;
        // Voice v in lane v, as the ladders take them; the lanes of the silent voices stay 0.
        constexpr int stride = LadderFilter::maxLanes;
        float env[numVoices];
        alignas(64) float shaped[2][stride] = {};
        alignas(64) float swept[2][stride];
        for (int v = 0; v < numVoices; ++v)
        {
            auto& voice = voices[static_cast<size_t>(v)];
            if (!isActive(voice))
                continue;
            activeMask |= 1u << v;
            float own[2], cutoff[2] = {}, unused[2];
            const auto front = voice.renderFront(params, pitchMultiplier[i], pitchBend[i], env[v], own, unused, cutoff);
            if (front == BrassVoice::FrontResult::silent)
                continue;
            filterMask |= 1u << v;
            dueVoices |= front == BrassVoice::FrontResult::filterDue ? 1u << v : 0u;
            sweeps = front == BrassVoice::FrontResult::swept;
            for (int sub = 0; sub < 2; ++sub)
            {
                shaped[sub][v] = own[sub];
                swept[sub][v] = cutoff[sub];
            }
        }
        if (activeMask == 0)
            continue;

        alignas(64) float filtered[2][stride];
        alignas(32) float decimated[numVoices];
        if (filterMask != 0)
        {
            runLadders(filterMask, dueVoices, shaped[0], filtered[0], sweeps ? swept[0] : nullptr);
            decimate(filterMask, filtered[0], filtered[1], decimated);
        }
        sumVoices(activeMask, filterMask, env, decimated, left[i], right[i]);

        const float gain = (volume[i] / 10.0f) * 0.35f;
        left[i] *= gain;
        right[i] *= gain;
        chorus.process(left[i], right[i], params.chorus);
    }
}

} // namespace VynDSP
