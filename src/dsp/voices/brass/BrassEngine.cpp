/*
 * Turns key events into starts and releases on a fixed pool of voices, and renders that pool
 * through one shared chorus into a stereo pair. A note-on passes the split and the trigger count
 * before it is given a voice, and a running note number stamped on each start later tells the
 * stealing code how old a voice is. The held-key table and its count must change together, since
 * the trigger count relies on them.
 */
#include "dsp/voices/brass/BrassEngine.h"

#include <algorithm>

namespace VynDSP
{

namespace
{
// One row per voice card: how far its parts stray from nominal at circuit age 1.
constexpr BrassVoiceControl::Calibration voiceCards[BrassEngine::numVoices] = {
    {-0.9f, 1.015f, 0.99f, 1.03f, 0.97f, -0.28f, 0.043f, 0.2}, {1.4f, 0.984f, 1.02f, 0.98f, 1.04f, 0.28f, 0.055f, 1.5},
    {-1.8f, 1.025f, 0.97f, 1.04f, 0.95f, -0.52f, 0.039f, 2.9}, {0.7f, 0.993f, 1.01f, 0.99f, 1.02f, 0.52f, 0.051f, 4.3},
    {-0.6f, 1.008f, 1.0f, 0.96f, 1.01f, -0.16f, 0.047f, 5.6},  {1.6f, 0.978f, 1.03f, 1.05f, 0.98f, 0.16f, 0.061f, 1.0},
    {-1.2f, 1.022f, 0.96f, 1.01f, 1.03f, -0.42f, 0.037f, 2.4}, {1.0f, 0.995f, 1.01f, 0.97f, 0.96f, 0.42f, 0.048f, 3.8},
};

} // namespace

BrassEngine::BrassEngine()
{
    setSampleRate(44100.0);
}

void BrassEngine::setSampleRate(double newSampleRate)
{
    for (int v = 0; v < numVoices; ++v)
        voices.calibrate(v, voiceCards[v]);
    voices.setSampleRate(newSampleRate);
    // The chorus takes its rate from the voices, not from the argument, so this has to follow the
    // call that sets theirs.
    chorus.setSampleRate(voices.rate());
}

void BrassEngine::reset()
{
    allNotesOff();
    for (int v = 0; v < numVoices; ++v)
        voices.silence(v, true);
    noteCounter = 0;
}

void BrassEngine::allNotesOff()
{
    for (int v = 0; v < numVoices; ++v)
        voices.silence(v, false);
    voices.clearAllFilters();
    std::fill(std::begin(heldKeys), std::end(heldKeys), false);
    heldCount = 0;
    chorus.reset();
}

void BrassEngine::noteOn(int key, float velocity, const BrassParams& params, int channel)
{
    if (key < 0)
        return;
    // The split decides before anything else: a key of the other half is not this section's.
    if (outsideSplit(params.split, key))
        return;

    // A repeated note-on for a key already down counts once. Keys of 128 and up skip the table but
    // can still sound.
    if (key < 128 && !heldKeys[key])
    {
        heldKeys[key] = true;
        ++heldCount;
    }

    // Trigger select: the section stays silent until enough keys are down together.
    if (params.trigSelect && heldCount < params.silenceNote)
        return;

    // With silenceNote at 3, the first two keys are counted but start nothing, and the third
    // starts only its own note.
    ++noteCounter;
    voices.startNote(findBestVoiceToSteal(key), key, velocity, params, noteCounter, channel);
}

void BrassEngine::noteOff(int key, const BrassParams&, int channel)
{
    if (key >= 0 && key < 128 && heldKeys[key])
    {
        heldKeys[key] = false;
        heldCount = std::max(heldCount, 1) - 1;
    }
    // Runs even for a key not marked as held, and without a split check, so a note begun before
    // the split moved can still be released.
    releaseKey(key, channel);
}

BrassEngine::VoiceInfo BrassEngine::voice(int v) const noexcept
{
    v = clampVoice(v);
    const auto& voice = voices.control(v);
    return {SectionVoices::voice(v), voice.cutoffHz, voice.gainLeft, voice.gainRight, voices.output(v)};
}

int BrassEngine::findBestVoiceToSteal(int key) const
{
    for (int i = 0; i < numVoices; ++i)
        if (!voices.isActive(i))
            return i;

    int lowestHeld = 128;
    for (int i = 0; i < numVoices; ++i)
        if (voices.control(i).noteHeld)
            lowestHeld = std::min(lowestHeld, voices.control(i).key);

    // Quiet released voices go first, older ones a little earlier; the held bass note is
    // protected, and a voice already playing the same key is preferred.
    int best = 0;
    float bestScore = 0.0f;
    for (int i = 0; i < numVoices; ++i)
    {
        const auto& v = voices.control(i);
        // The comparison keeps age at zero when a voice's stamp is not below the counter.
        const float age = noteCounter > v.noteOrder ? static_cast<float>(noteCounter - v.noteOrder) : 0.0f;
        const float level = voices.level(i);
        float score;
        if (!v.noteHeld)
        {
            // The lowest score is stolen. At level 0.5 and age 40 a released voice gets 50 + 10 -
            // 2 = 58; the age bonus stops growing at 100 notes.
            score = 100.0f * level + 10.0f - std::min(0.05f * age, 5.0f);
        }
        else
        {
            // The same level and age on a held voice gives 25 + 200 - 4 = 221, or 721 for the bass
            // note.
            score = 50.0f * level + 200.0f;
            if (v.key == lowestHeld)
                score += 500.0f;
            score -= std::min(0.1f * age, 50.0f);
        }
        if (v.key == key)
            score -= 15.0f;
        // Voice 0 seeds the search, and the strict comparison leaves ties with the lower index.
        if (i == 0 || score < bestScore)
        {
            best = i;
            bestScore = score;
        }
    }
    return best;
}

void BrassEngine::processChunk(const BrassParams& params, const float* volume, const float* pitchMultiplier,
                               const float* pitchBend, int count, float* left, float* right)
{
    voices.render(params, pitchMultiplier, pitchBend, count, {left, right, volume, &chorus, nullptr});
}

} // namespace VynDSP
