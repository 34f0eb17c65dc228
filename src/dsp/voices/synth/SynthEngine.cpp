#include "dsp/voices/synth/SynthEngine.h"

#include "dsp/simd/VoiceSimd.h"
#include "dsp/voices/osc/Wavefolder.h"

#include "dsp/simd/SimdPack.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace VynDSP
{

const float SynthEngine::s_calTable[numVoices][8] = {
    {-1.2f, 1.018f, 0.98f, 1.02f, 0.97f, -0.015f, -0.38f, 0.041f},
    {1.6f, 0.982f, 1.03f, 0.98f, 1.04f, 0.02f, 0.38f, 0.057f},
    {-2.1f, 1.028f, 0.97f, 1.04f, 0.96f, -0.01f, -0.68f, 0.038f},
    {0.9f, 0.991f, 1.01f, 1.0f, 1.02f, 0.008f, 0.68f, 0.052f},
    {-0.6f, 1.012f, 0.99f, 0.97f, 1.01f, -0.022f, -0.22f, 0.046f},
    {1.9f, 0.974f, 1.04f, 1.05f, 0.98f, 0.025f, 0.22f, 0.063f},
    {-1.4f, 1.03f, 0.96f, 1.02f, 1.03f, -0.005f, -0.52f, 0.036f},
    {1.1f, 0.993f, 1.02f, 0.99f, 0.95f, 0.018f, 0.52f, 0.049f},
    {-1.8f, 1.022f, 0.98f, 1.01f, 1.02f, -0.016f, -0.3f, 0.044f},
    {1.3f, 0.985f, 1.02f, 1.02f, 0.99f, 0.012f, 0.3f, 0.059f},
    {-1.0f, 1.015f, 0.99f, 0.98f, 1.04f, -0.028f, -0.74f, 0.037f},
    {1.7f, 0.979f, 1.02f, 1.03f, 0.97f, 0.021f, 0.74f, 0.053f},
    {-1.9f, 1.025f, 0.96f, 1.01f, 1.01f, -0.012f, -0.16f, 0.042f},
    {0.8f, 0.992f, 1.03f, 0.97f, 1.03f, 0.014f, 0.16f, 0.061f},
    {-0.9f, 1.011f, 1.0f, 1.02f, 0.96f, -0.019f, -0.45f, 0.039f},
    {1.4f, 0.984f, 0.97f, 1.03f, 1.02f, 0.017f, 0.45f, 0.048f},
};

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr int splitKey = 60; // middle C divides the keyboard

// The voice's envelope level as the steal score and the display see it.
float voiceLevel(const SynthVoice& voice) noexcept
{
    if (voice.keyEngine != 0)
        return std::min(voice.keyModel.meterLevel, 1.0f);
    const EnvelopeLanes& lanes = *voice.envelopes.lanes;
    const int slot = voice.envelopes.slot;
    return std::max({lanes.level[0][slot], lanes.level[1][slot], lanes.level[2][slot]});
}

// The first voice from `rotation` on that `isFree`, or -1. The rotation is a public member:
// whatever it holds, the search starts at a voice in range.
template <typename Free> int firstFreeVoice(int rotation, Free isFree) noexcept
{
    const int start = (rotation % SynthEngine::numVoices + SynthEngine::numVoices) % SynthEngine::numVoices;
    for (int d = 0; d < SynthEngine::numVoices; ++d)
        if (const int v = (start + d) % SynthEngine::numVoices; isFree(v))
            return v;
    return -1;
}
} // namespace

SynthEngine::SynthEngine()
{
    // The fold curves are process-wide and large: build them here, never on the audio thread.
    Wavefolder::tables();
    for (auto* lfo : {&engineLfo1, &engineLfo2})
    {
        lfo->random.seed(0xdeadbeefu);
        lfo->setSampleRate(44100.0);
    }
    // Lanes no voice has set yet stand still in the group's registers.
    lanes.vcos.holdStill();
    for (int v = 0; v < numVoices; ++v)
        voices[static_cast<size_t>(v)].bind(lanes, v);
}

bool SynthEngine::anyVoiceSounding() const noexcept
{
    return std::any_of(voices.begin(), voices.end(), [](const SynthVoice& v) { return v.isSounding(); });
}

void SynthEngine::pressVoices(int key, int channel, float pressure) noexcept
{
    if (!std::isfinite(pressure))
        return;
    for (auto& voice : voices)
        if (voice.isSounding() && (key < 0 || voice.note.key == key) &&
            (channel < 0 || voice.note.midiChannel == channel))
            voice.note.pressure = pressure;
}

int SynthEngine::voicesPerNote(int unisonMode) noexcept
{
    // OFF, POLY 2, POLY 4, MONO 4, MONO 8; anything else plays one voice.
    constexpr int counts[5] = {1, 2, 4, 4, 8};
    return unisonMode >= 0 && unisonMode < 5 ? counts[unisonMode] : 1;
}

void SynthEngine::setSampleRate(double sampleRate)
{
    const double r = sampleRate > 0.0 && std::isfinite(sampleRate) ? sampleRate : 44100.0;
    for (int i = 0; i < numVoices; ++i)
        prepareVoice(voices[static_cast<size_t>(i)], i, r);
    chorus.setSampleRate(sampleRate);
    engineLfo1.setSampleRate(r);
    engineLfo2.setSampleRate(r);
    Wavefolder::tables();
}

void SynthEngine::prepareVoice(SynthVoice& voice, int index, double sampleRate)
{
    const int i = std::clamp(index, 0, numVoices - 1);
    voice.sampleRate = sampleRate > 0.0 && std::isfinite(sampleRate) ? sampleRate : 44100.0;
    const double r = voice.sampleRate;
    voice.updateOversamplingRate(voice.oversamplingIndex);
    voice.outputLanes().setDeclickCoefficient(voice.output.slot, static_cast<float>(std::exp(-1.0 / (r * 0.003))));
    std::copy(std::begin(s_calTable[i]), std::end(s_calTable[i]), voice.calibration.begin());

    // Staggered start phases: voices started together never begin in phase.
    const double offset = i / 16.0;
    constexpr double spacing[3] = {0.0, 0.333, 0.666};
    for (int k = 0; k < 3; ++k)
        voice.vcoSlot.lanes->setPhase(voice.vcoLane(k), offset + spacing[k] - std::floor(offset + spacing[k]));

    const uint32_t seed = 0xdead0000u + 4919u * static_cast<uint32_t>(i);
    voice.lfos.voiceLfo1.random.seed(seed);
    voice.lfos.voiceLfo2.random.seed(seed ^ 0x5a5a5a5au);
    const uint32_t drift = 0x1b870000u + 0x9e3779b9u * static_cast<uint32_t>(i);
    voice.control.lanes->s.driftNoiseState[voice.control.slot] = drift != 0 ? drift : 0x12345678u;
}

void SynthEngine::reset()
{
    for (auto& voice : voices)
        voice.reset();
    rotationIndex = 0;
    noteCounter = 0;
    forgetKeys();
    engineLfo1.reset();
    engineLfo2.reset();
    publishedModulation[0] = publishedModulation[1] = 0.0f;
}

void SynthEngine::allNotesOff()
{
    for (auto& voice : voices)
    {
        voice.note.keyHeld = false;
        voice.clearToSilence();
    }
    forgetKeys();
}

void SynthEngine::forgetKeys() noexcept
{
    heldCount = 0;
    std::fill(std::begin(heldKeys), std::end(heldKeys), false);
    noteStackSize = 0;
    chorus.reset();
}

int SynthEngine::findFreeVoice() const noexcept
{
    return firstFreeVoice(rotationIndex, [&](int v) { return !voices[static_cast<size_t>(v)].isSounding(); });
}

int SynthEngine::findBestVoiceToSteal(int key) const
{
    StealCandidate candidates[numVoices];
    for (int v = 0; v < numVoices; ++v)
    {
        const auto& voice = voices[static_cast<size_t>(v)];
        candidates[v] = {voice.isSounding(), voice.note.keyHeld, voice.note.key, voiceLevel(voice),
                         voice.note.noteOrder};
    }
    return chooseVoiceToSteal(candidates, rotationIndex, noteCounter, key);
}

int SynthEngine::chooseVoiceToSteal(const StealCandidate (&voice)[numVoices], int rotation, uint64_t noteCounter,
                                    int key) noexcept
{
    if (const int v = firstFreeVoice(rotation, [&](int v) { return !voice[v].sounding; }); v >= 0)
        return v;

    // The lowest held key is the bass of the chord: the last thing to take away.
    int lowestHeld = 128;
    for (const auto& c : voice)
        if (c.sounding && c.keyHeld)
            lowestHeld = std::min(lowestHeld, c.key);

    int best = 0;
    float bestScore = 1.0e9f;
    for (int v = 0; v < numVoices; ++v)
    {
        const StealCandidate& c = voice[v];
        const float age = c.noteOrder < noteCounter ? static_cast<float>(noteCounter - c.noteOrder) : 0.0f;
        float score;
        if (c.keyHeld)
        {
            score = 200.0f + 50.0f * c.level - std::min(0.1f * age, 50.0f);
            if (c.key == lowestHeld)
                score += 500.0f;
        }
        else
        {
            score = 10.0f + 100.0f * c.level - std::min(0.05f * age, 5.0f);
        }
        if (c.key == key)
            score -= 15.0f;
        if (score < bestScore)
        {
            bestScore = score;
            best = v;
        }
    }
    return best;
}

void SynthEngine::pushNoteStack(int key) noexcept
{
    removeFromNoteStack(key);
    if (noteStackSize < noteStackCapacity)
        noteStack[noteStackSize++] = key;
}

void SynthEngine::removeFromNoteStack(int key) noexcept
{
    int kept = 0;
    for (int i = 0; i < noteStackSize; ++i)
        if (noteStack[i] != key)
            noteStack[kept++] = noteStack[i];
    noteStackSize = kept;
}

void SynthEngine::legatoToKey(int key, float velocity, bool takeVelocity, int count, const SynthParams& params)
{
    for (int j = 0; j < count; ++j)
    {
        auto& voice = voices[static_cast<size_t>(j)];
        voice.note.key = key;
        voice.note.keyHeld = true;
        if (takeVelocity && velocity > 0.0f)
            voice.note.velocity = SynthVoice::curvedVelocity(velocity, params.velCurve);
        if (params.portaTime < 0.002f)
            voice.glideFrequency() = -1.0;
        voice.sampleCounter() = 0;
        voice.prepareBlock(params);
    }
}

void SynthEngine::noteOn(int key, float velocity, const SynthParams& params, int midiChannel)
{
    if (key < 0 || key >= numKeys)
        return;
    if ((params.split == 0 && key >= splitKey) || (params.split == 2 && key < splitKey))
        return;
    if (!std::isfinite(velocity))
        velocity = 0.0f;
    velocity = std::clamp(velocity, 0.0f, 1.0f);

    ++noteCounter;
    if (!heldKeys[key])
    {
        heldKeys[key] = true;
        ++heldCount;
    }

    const int n = voicesPerNote(params.unisonMode);
    const float detuneScale = params.unisonDetune / 10.0f * 45.0f;
    const float spread = params.unisonSpread / 10.0f;
    const float level = 1.0f / std::sqrt(static_cast<float>(n));

    const auto startVoice = [&](int v, int j)
    {
        float detune = 0.0f, panLeft = SynthVoice::centrePan, panRight = SynthVoice::centrePan;
        if (n > 1)
        {
            const float u = 2.0f * static_cast<float>(j) / static_cast<float>(n - 1) - 1.0f;
            detune = detuneScale * u;
            const double angle = (spread * u + 1.0) * 0.25 * pi;
            panLeft = static_cast<float>(std::cos(angle));
            panRight = static_cast<float>(std::sin(angle));
        }
        voices[static_cast<size_t>(v)].noteOn(key, velocity, params, noteCounter, detune, panLeft, panRight,
                                              n > 1 ? level : 1.0f, midiChannel);
    };

    if (isMonoMode(params.unisonMode))
    {
        pushNoteStack(key);
        if (heldCount >= 2 && params.legato)
            legatoToKey(key, velocity, true, n, params);
        else
            for (int j = 0; j < n; ++j)
                startVoice(j, j);

        for (int v = n; v < numVoices; ++v)
        {
            auto& voice = voices[static_cast<size_t>(v)];
            if (voice.isSounding())
                voice.noteOff(true);
        }
        return;
    }

    noteStackSize = 0;
    for (int j = 0; j < n; ++j)
    {
        int v = -1;
        if (params.assignMode == 1 && n == 1)
            for (int i = 0; i < numVoices && v < 0; ++i)
                if (voices[static_cast<size_t>(i)].isSounding() && voices[static_cast<size_t>(i)].note.key == key)
                    v = i;
        if (v < 0)
        {
            v = findFreeVoice();
            if (v < 0)
                v = findBestVoiceToSteal(key);
            rotationIndex = (v + 1) % numVoices;
        }
        startVoice(v, j);
    }
}

void SynthEngine::noteOff(int key, const SynthParams& params, int midiChannel)
{
    if (key < 0 || key >= numKeys)
        return;
    if (heldKeys[key])
    {
        heldKeys[key] = false;
        heldCount = std::max(heldCount, 1) - 1;
    }
    removeFromNoteStack(key);

    if (isMonoMode(params.unisonMode) && noteStackSize > 0)
    {
        // The released key hands the mono voices back to the newest key still held.
        const int n = voicesPerNote(params.unisonMode);
        if (std::any_of(voices.begin(), voices.begin() + n,
                        [&](const SynthVoice& v) { return v.isSounding() && v.note.key == key; }))
            legatoToKey(noteStack[noteStackSize - 1], 0.0f, false, n, params);
        return;
    }

    // Solo release: a key let go while others are still down fades at once; only the last
    // key's notes take the release time.
    const bool normalRelease = !params.soloRelease || heldCount == 0;
    for (auto& voice : voices)
    {
        if (voice.note.key != key || (midiChannel >= 0 && voice.note.midiChannel != midiChannel))
            continue;
        if (voice.note.keyHeld || voice.isSounding())
            voice.noteOff(normalRelease);
    }
}

void SynthEngine::setOnChannel(int channel, float value, float SynthVoice::NoteState::*control) noexcept
{
    if (std::isfinite(value))
        for (auto& voice : voices)
            if (voice.note.midiChannel == channel && voice.isSounding())
                voice.note.*control = value;
}

void SynthEngine::prepareBlock(const SynthParams& params)
{
    for (auto& voice : voices)
        if (voice.isSounding())
            voice.prepareBlock(params);
}

void SynthEngine::publishModulation(const SynthParams& params) noexcept
{
    // What path 1's routed LFO does to a voice, from the engine's own copies of the LFOs.
    const LfoTerms lfo[3] = {{}, lfoTerms(params.lfo1, engineLfo1.output), lfoTerms(params.lfo2, engineLfo2.output)};
    const LfoTerms& routed = lfo[lfoRouteFor(params.vco1LfoRoute, params.vco1LfoOn)];
    const float routedPitch = routed.pitch;
    const float routedFilter = routed.filter;

    float envelope = 0.0f;
    for (const auto& voice : voices)
        if (voice.isSounding())
            envelope = std::max(envelope, voice.keyEngine != 0 ? std::min(voice.keyModel.meterLevel, 1.0f)
                                                               : voice.envelopes.lanes->level[0][voice.envelopes.slot]);
    const float filterValue = envelope * params.vcfEgInt / 10.0f * 0.5f + routedFilter / 10.0f;
    const float pitchValue = routedPitch / 12.0f * 0.5f;
    publishedModulation[0] = std::isfinite(filterValue) ? std::clamp(filterValue, -0.6f, 0.6f) : 0.0f;
    publishedModulation[1] = std::isfinite(pitchValue) ? std::clamp(pitchValue, -0.6f, 0.6f) : 0.0f;
}

void SynthEngine::processChunk(const SynthParams& params, const SynthGliding* gliding, const float* pitchMultiplier,
                               const float* pitchBend, int count, float* outLeft, float* outRight, double bpm,
                               double ppq, bool isPlaying)
{
    // Settings that hold still through the chunk need no copy per sample.
    if (gliding != nullptr)
    {
        const SynthGliding own = SynthGliding::of(params);
        bool still = true;
        for (int i = 0; i < count && still; ++i)
            still = std::memcmp(&gliding[i], &own, sizeof(own)) == 0;
        if (still)
            gliding = nullptr;
    }
    for (int done = 0; done < count;)
    {
        // The modulation display reads the voices every 32 samples; a piece of the chunk ends
        // before the next sample that does, so the voices stand where that sample finds them.
        const int n = std::min({count - done, maxChunk, 32 - publishCounter % 32});
        // Only the display reads the engine's LFOs, and it can only be the piece's first sample
        // that publishes: the piece's other ticks run together.
        engineLfo1.tick(params.lfo1, bpm, ppq, isPlaying);
        engineLfo2.tick(params.lfo2, bpm, ppq, isPlaying);
        if (publishCounter % 32 == 0)
            publishModulation(params);
        engineLfo1.tickRun(params.lfo1, bpm, ppq, isPlaying, n - 1);
        engineLfo2.tickRun(params.lfo2, bpm, ppq, isPlaying, n - 1);
        for (int i = 0; i < n; ++i)
            publishCounter = publishCounter < 0x3fffffff ? publishCounter + 1 : 0;
        if (params.output)
        {
            renderVoices(params, gliding != nullptr ? gliding + done : nullptr, pitchMultiplier + done,
                         pitchBend + done, n, outLeft + done, outRight + done);
        }
        else
        {
            endReleasedNotes();
            std::fill(outLeft + done, outLeft + done + n, 0.0f);
            std::fill(outRight + done, outRight + done + n, 0.0f);
        }
        done += n;
    }
}

// Not heard, a held note stands still (it goes on from there when the section is heard again),
// but a released one ends at once: it would only fade out unheard, and a section holding it
// would keep the processor awake for good.
void SynthEngine::endReleasedNotes() noexcept
{
    if (!anyNoteReleased())
        return;
    for (auto& voice : voices)
        if (voice.note.active && !voice.note.keyHeld)
            voice.clearToSilence();
}

bool SynthEngine::anyNoteReleased() const noexcept
{
    return std::any_of(voices.begin(), voices.end(),
                       [](const SynthVoice& v) { return v.isSounding() && !v.note.keyHeld; });
}

namespace
{
// One chunk's voice outputs and what the sum weighs them with.
struct VoiceSum
{
    using Rows = float (*)[SynthEngine::numVoices];
    Rows voiceOut;
    Rows sideOut;
    const bool (*sounding)[SynthEngine::numVoices];
    const float* panLeft;
    const float* panRight;
    const float* level;
    int rows; // a whole number of registers of every set, the rows past the chunk all silent
    float* left;
    float* right;
    float* side;
    bool* anySounding;
};

// The stereo sum of the voices and their side signals, W samples side by side: each sample's
// sums are chains of additions sixteen voices long that the processor cannot overlap taken one
// sample at a time. Every lane takes its sample's terms in voice order, so the result is the
// one-at-a-time sum's, bit for bit. A voice that does not sound adds +0 in place of its terms:
// a sum that starts at +0 is never -0, so adding +0 leaves it exactly as skipping the voice would.
template <int W> inline void sumVoices(const VoiceSum& s, int count) noexcept
{
    using F = simd::Pack<float, W>;
    using M = simd::Pack<int32_t, W>;
    static_assert(SynthEngine::numVoices % W == 0);
    // Where no voice has a side signal (those of the group never do) and every level is finite,
    // each side term is a zero, and a sum that starts at +0 stays +0: the side sums then stay
    // as they start.
    M sideBits = simd::broadcast<M>(0);
    for (int i = 0; i < count; ++i)
        for (int v = 0; v < SynthEngine::numVoices; v += W)
            sideBits = sideBits | (simd::loadUnaligned<M>(&s.sideOut[i][v]) & 0x7fffffff);
    M levelsFinite = simd::broadcast<M>(-1);
    for (int v = 0; v < SynthEngine::numVoices; v += W)
        levelsFinite = levelsFinite & simd::finite(simd::loadUnaligned<F>(s.level + v));
    const M noSide = simd::eq(sideBits, 0);
    const bool withSide = simd::laneBits(noSide) != simd::everyLane(noSide) ||
                          simd::laneBits(levelsFinite) != simd::everyLane(levelsFinite);
    for (int first = 0; first < s.rows; first += W)
    {
        F l = simd::broadcast<F>(0.0f), r = l, m = l;
        M any = simd::broadcast<M>(0);
        for (int v = 0; v < SynthEngine::numVoices; v += W)
        {
            // W voices' values of W samples, turned so that each register holds one voice's samples.
            F out[W];
            F on[W];
            for (int k = 0; k < W; ++k)
            {
                out[k] = simd::loadUnaligned<F>(&s.voiceOut[first + k][v]);
                on[k] = simd::bitcast<float>(simd::maskOfFlags<W>(&s.sounding[first + k][v]));
            }
            simd::transpose(out);
            simd::transpose(on);
            for (int k = 0; k < W; ++k)
            {
                const auto onK = simd::bitcast<int32_t>(on[k]);
                l = l + simd::keep(onK, out[k] * s.panLeft[v + k] * s.level[v + k]);
                r = r + simd::keep(onK, out[k] * s.panRight[v + k] * s.level[v + k]);
                any = any | onK;
            }
            if (!withSide)
                continue;
            // The side signals in a pass of their own: with the outputs' registers as well, the
            // turned blocks would not fit the registers.
            F sideOf[W];
            for (int k = 0; k < W; ++k)
                sideOf[k] = simd::loadUnaligned<F>(&s.sideOut[first + k][v]);
            simd::transpose(sideOf);
            for (int k = 0; k < W; ++k)
                m = m + simd::keep(simd::bitcast<int32_t>(on[k]), s.level[v + k] * sideOf[k] * 0.7071f);
        }
        simd::storeUnaligned(s.left + first, l);
        simd::storeUnaligned(s.right + first, r);
        simd::storeUnaligned(s.side + first, m);
        const unsigned bits = simd::laneBits(any);
        for (int k = 0; k < W; ++k)
            s.anySounding[first + k] = ((bits >> k) & 1u) != 0u;
    }
}
} // namespace

void SynthEngine::renderVoices(const SynthParams& params, const SynthGliding* gliding, const float* pitchMultiplier,
                               const float* pitchBend, int count, float* outLeft, float* outRight) noexcept
{
    // The instruction set of the whole block. Its stages run over every slot (the control, the
    // oscillators' rows, the sum), sounding or not: the work is as wide as the slots, however
    // few voices sound.
    const KernelSet set = kernelSetFor(numVoices);
    alignas(64) float voiceOut[maxChunk][numVoices];
    float sideOut[maxChunk][numVoices];
    bool sounding[maxChunk][numVoices];
    scheduler.render(set, voices, lanes, params, gliding, pitchMultiplier, pitchBend, count, voiceOut, sideOut,
                     sounding);

    // The sums run over whole registers of eight samples: the rows past the chunk are silent.
    static_assert(maxChunk % 8 == 0);
    const int rows = (count + 7) & ~7;
    for (int i = count; i < rows; ++i)
    {
        std::fill_n(voiceOut[i], numVoices, 0.0f);
        std::fill_n(sideOut[i], numVoices, 0.0f);
        std::fill_n(sounding[i], numVoices, false);
    }
    float panLeft[numVoices];
    float panRight[numVoices];
    float level[numVoices];
    for (int v = 0; v < numVoices; ++v)
    {
        const auto& note = voices[static_cast<size_t>(v)].note;
        panLeft[v] = note.panLeft;
        panRight[v] = note.panRight;
        level[v] = note.level;
    }
    float left[maxChunk] {};
    float right[maxChunk] {};
    float side[maxChunk] {};
    bool anySounding[maxChunk] {};
    const VoiceSum sum {voiceOut, sideOut, sounding, panLeft, panRight, level, rows, left, right, side, anySounding};
    // Eight samples a register at most; sixteen would take more rows than a chunk usually has.
    runKernel<8>(set, [&](auto target) { sumVoices<decltype(target)::floats>(sum, count); });
    // The volume's gain, worked out once where it holds through the chunk.
    const float steadyGain = params.volume / 10.0f * 0.35f;
    for (int i = 0; i < count; ++i)
    {
        outLeft[i] = outRight[i] = 0.0f;
        // With every voice silent the chorus stands still too: no tail, and no cost while idle.
        if (!anySounding[i])
            continue;
        const float gain = gliding != nullptr ? gliding[i].volume / 10.0f * 0.35f : steadyGain;
        float l = (left[i] + side[i]) * gain;
        float r = (right[i] - side[i]) * gain;
        chorus.process(l, r, params.junoChorus);
        outLeft[i] = l;
        outRight[i] = r;
    }
}

} // namespace VynDSP
