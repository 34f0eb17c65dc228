#include "dsp/voices/brass/BrassEngine.h"

#include <algorithm>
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
} // namespace

BrassEngine::BrassEngine() = default;

void BrassEngine::setSampleRate(double sampleRate)
{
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
    chorus.setSampleRate(sampleRate);
}

void BrassEngine::reset()
{
    for (auto& v : voices)
        v.silence(true);
    noteCounter = 0;
    std::fill(std::begin(heldKeys), std::end(heldKeys), false);
    heldCount = 0;
    chorus.reset();
}

void BrassEngine::allNotesOff()
{
    for (auto& v : voices)
        v.silence(false);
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

void BrassEngine::holdLadders(uint32_t voiceMask)
{
    releaseLadders();
    int lanes = 0;
    for (int v = 0; v < numVoices; ++v)
    {
        if ((voiceMask & (1u << v)) == 0)
            continue;
        ladderLane[v] = lanes;
        ladderFilters[lanes++] = &voices[static_cast<size_t>(v)].filter;
    }
    ladders.gather(ladderFilters, lanes);
    ladderMask = voiceMask;
}

void BrassEngine::releaseLadders()
{
    if (ladderMask != 0)
        ladders.scatter(ladderFilters);
    ladderMask = 0;
}

void BrassEngine::processChunk(const BrassParams& params, const float* volume, const float* pitchMultiplier,
                               const float* pitchBend, int count, float* left, float* right)
{
    constexpr auto mode = LadderFilter::FilterMode::LowPass24;
    constexpr float thermal = BrassVoice::thermalAmount;
    constexpr int stride = LadderFilter::maxLanes;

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
        uint32_t filterMask = 0; // these hand their sub-samples to the ladders
        float env[numVoices];
        float shaped[numVoices][2];
        float filtered[numVoices][2];
        BrassVoice::FrontResult front[numVoices];
        for (int v = 0; v < numVoices; ++v)
        {
            auto& voice = voices[static_cast<size_t>(v)];
            if (!isActive(voice))
            {
                front[v] = BrassVoice::FrontResult::silent;
                continue;
            }
            activeMask |= 1u << v;
            front[v] = voice.renderFront(params, pitchMultiplier[i], pitchBend[i], env[v], shaped[v], filtered[v]);
            if (front[v] == BrassVoice::FrontResult::filterDue || front[v] == BrassVoice::FrontResult::filterSettled)
                filterMask |= 1u << v;
        }
        if (activeMask == 0)
            continue;

        if (filterMask != 0)
        {
            if (filterMask != ladderMask)
                holdLadders(filterMask);
            alignas(64) float in[2 * stride] = {};
            alignas(64) float out[2 * stride];
            for (int v = 0; v < numVoices; ++v)
            {
                if ((filterMask & (1u << v)) == 0)
                    continue;
                const auto& voice = voices[static_cast<size_t>(v)];
                const int lane = ladderLane[v];
                if (front[v] == BrassVoice::FrontResult::filterDue)
                    ladders.prepareCoefficients(lane, voice.cutoffHz, voice.resonance, thermal);
                in[lane] = shaped[v][0];
                in[stride + lane] = shaped[v][1];
            }
            const bool laned = ladders.process(in, out, 2, mode, thermal);
            if (!laned)
                releaseLadders(); // no SIMD here: each filter runs on its own
            for (int v = 0; v < numVoices; ++v)
            {
                if ((filterMask & (1u << v)) == 0)
                    continue;
                if (laned)
                {
                    filtered[v][0] = out[ladderLane[v]];
                    filtered[v][1] = out[stride + ladderLane[v]];
                }
                else
                {
                    auto& filter = voices[static_cast<size_t>(v)].filter;
                    filter.processSubSamples(shaped[v], filtered[v], 2, mode, thermal);
                }
            }
        }

        for (int v = 0; v < numVoices; ++v)
        {
            if ((activeMask & (1u << v)) == 0)
                continue;
            auto& voice = voices[static_cast<size_t>(v)];
            float s = 0.0f;
            if (front[v] != BrassVoice::FrontResult::silent)
            {
                s = voice.renderBack(env[v], filtered[v]);
                if (voice.filterWasReset)
                {
                    // The voice cleared its filter, whose state the lanes hold: clear it there too.
                    voice.filterWasReset = false;
                    const uint32_t held = ladderMask;
                    releaseLadders();
                    voice.filter.reset();
                    if (held != 0)
                        holdLadders(held);
                }
            }
            left[i] += s * voice.gainLeft;
            right[i] += s * voice.gainRight;
        }

        const float gain = (volume[i] / 10.0f) * 0.35f;
        left[i] *= gain;
        right[i] *= gain;
        chorus.process(left[i], right[i], params.chorus);
    }
    releaseLadders();
}

} // namespace VynDSP
