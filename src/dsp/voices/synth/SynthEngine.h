#pragma once

#include "dsp/effects/master/JunoChorus.h"
#include "dsp/voices/ParameterBlocks.h"
#include "dsp/voices/mod/GlobalLFO.h"
#include "dsp/voices/synth/SynthVoice.h"
#include "dsp/voices/synth/SynthVoiceScheduler.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace VynDSP
{

// The synthesizer section: 16 voices, the allocation of notes to them (keyboard split, unison,
// the mono note stack, legato, assign modes, voice stealing), a fixed table of per-voice
// component tolerances scaled by the circuit age, MPE per-note routing, two engine-wide LFOs
// that feed the modulation display, and the section chorus on the stereo sum.
//
// The owner calls setSampleRate and reset when it prepares, noteOn/noteOff from its MIDI
// handling, prepareBlock once per block and processChunk for each run of samples between them.
class SynthEngine
{
public:
    static constexpr int numVoices = 16;
    static constexpr int noteStackCapacity = 32;
    static constexpr int numKeys = 128;

    // Per-voice component tolerances: pitch offset in cents, cutoff factor, resonance factor,
    // attack-time factor, decay/release-time factor, pulse-width offset, pan position, drift
    // rate. Fixed, so every voice index sounds the same from one session to the next.
    static const float s_calTable[numVoices][8];

    int32_t rotationIndex = 0;
    uint64_t noteCounter = 0;
    int32_t heldCount = 0; // keys held that this engine accepted (entries set in heldKeys)
    int32_t noteStack[noteStackCapacity] {};
    int32_t noteStackSize = 0;
    JunoChorus chorus;
    GlobalLFO engineLfo1, engineLfo2;
    float publishedModulation[2] {}; // filter and pitch display values, -0.6..0.6
    int32_t publishCounter = 0;
    // Keys held as this engine sees them: a key ignored by the split is never marked, so its
    // note-off cannot disturb the count that legato and solo release rely on.
    bool heldKeys[numKeys] {};

    SynthEngine();
    // The scheduler holds pointers into this engine's own voices.
    SynthEngine(const SynthEngine&) = delete;
    SynthEngine& operator=(const SynthEngine&) = delete;

    void setSampleRate(double sampleRate);
    // Sets up a voice for the rate as the engine sets up its voice `index` (0 .. numVoices - 1):
    // its row of tolerances, its staggered start phases and its random seeds.
    static void prepareVoice(SynthVoice& voice, int index, double sampleRate);
    void reset();
    void allNotesOff();

    // velocity 0..1; midiChannel is the note's channel 1..16 (1 for arpeggiator notes).
    void noteOn(int key, float velocity, const SynthParams& params, int midiChannel);
    // midiChannel -1 releases the key on every channel.
    void noteOff(int key, const SynthParams& params, int midiChannel);

    // Into the sounding voices of the channel; a value that is not finite is ignored.
    void handleMPEPitchBendForChannel(int channel, float bend)
    {
        setOnChannel(channel, bend, &SynthVoice::NoteState::mpeBend);
    }
    void handleMPETimbreForChannel(int channel, float timbre)
    {
        if (std::isfinite(timbre))
            setOnChannel(channel, std::clamp(timbre, 0.0f, 1.0f), &SynthVoice::NoteState::timbre);
    }

    // Per-block refresh of every sounding voice; call once per block before the sample loop.
    void prepareBlock(const SynthParams& params);

    // `count` stereo samples with no note events between them: the same as `count` calls of one
    // sample each with pitchMultiplier[i] and pitchBend[i], bit for bit, and cheaper, as plain
    // voices run through it as a group. The settings hold through the chunk, but for the gliding ones
    // when `gliding` is given: sample i then has gliding[i] in place of params' own.
    void processChunk(const SynthParams& params, const SynthGliding* gliding, const float* pitchMultiplier,
                      const float* pitchBend, int count, float* outLeft, float* outRight, double bpm, double ppq,
                      bool isPlaying);
    static constexpr int maxChunk = SynthVoice::maxChunk;

    // The voice a new note should take when every voice is busy (a free one if there is one).
    int findBestVoiceToSteal(int key) const;

    // What the choice of a voice to steal weighs of each voice.
    struct StealCandidate
    {
        bool sounding = false;
        bool keyHeld = false;
        int32_t key = -1;
        float level = 0.0f; // its loudest path envelope, or its key model's meter
        uint64_t noteOrder = 0;
    };
    // findBestVoiceToSteal's choice among `voice` for a note on `key` when the engine is at note
    // `noteCounter`: the first free voice from `rotation` on; else the lowest score, where a
    // released voice goes before a held one, a quiet and old one before a loud and young one, a
    // voice on the same key a little sooner, and the lowest held key (the bass) last.
    static int chooseVoiceToSteal(const StealCandidate (&voice)[numVoices], int rotation, uint64_t noteCounter,
                                  int key) noexcept;

    // --- A voice seen from outside: an index 0 .. numVoices - 1 (clamped). What these read
    // always stands in the voices between calls; the oscillator, filter and output state, which
    // live in the engine's lanes, is not offered. ---
    // Sounding: allocated and still making sound (an envelope running, or a key model ringing).
    bool voiceSounding(int v) const noexcept { return voiceAt(v).isSounding(); }
    bool anyVoiceSounding() const noexcept;
    // Some voice sounds whose key is up.
    bool anyNoteReleased() const noexcept;
    // The note the voice plays and its per-note controls.
    const SynthVoice::NoteState& voiceNote(int v) const noexcept { return voiceAt(v).note; }
    // Envelope `row` of the voice (path 1..3, then gate 1..3), as a look from outside sees it.
    EnvelopeLanes::Look voiceEnvelope(int v, int row) const noexcept
    {
        return voiceAt(v).envelope(std::clamp(row, 0, EnvelopeLanes::rows - 1));
    }
    float voiceDetuneCents(int v) const noexcept { return voiceAt(v).detuneCents(); }
    // The frequency the voice's glide stands at (-1 before its first sample with no glide to
    // start from).
    double voiceGlideFrequency(int v) const noexcept { return voiceAt(v).glideFrequency(); }

    // Aftertouch into the sounding voices that play `key` on `channel` (-1 matches any of
    // either); a pressure that is not finite is ignored.
    void pressVoices(int key, int channel, float pressure) noexcept;

    // Number of voices a note takes in a unison mode, and whether the mode is a mono one.
    static int voicesPerNote(int unisonMode) noexcept;
    static bool isMonoMode(int unisonMode) noexcept { return unisonMode == 3 || unisonMode == 4; }

private:
    // The voices hold their whole state between calls but for their output stages, envelopes,
    // control state, filters, sawtooth VCOs and sine sub-oscillators, which live in the lanes
    // below (voice v in slot v) for good; nothing outside the engine can write a voice.
    std::array<SynthVoice, numVoices> voices;
    SynthVoiceLanes lanes;
    // Runs the voices side by side in SIMD lanes.
    SynthVoiceScheduler scheduler;

    const SynthVoice& voiceAt(int v) const noexcept
    {
        return voices[static_cast<size_t>(std::clamp(v, 0, numVoices - 1))];
    }
    int findFreeVoice() const noexcept;
    // No key held, the mono note stack empty and the chorus at rest.
    void forgetKeys() noexcept;
    void renderVoices(const SynthParams& params, const SynthGliding* gliding, const float* pitchMultiplier,
                      const float* pitchBend, int count, float* outLeft, float* outRight) noexcept;
    void publishModulation(const SynthParams& params) noexcept;
    // While the section is not heard (params.output off): ends the released notes.
    void endReleasedNotes() noexcept;
    void legatoToKey(int key, float velocity, bool takeVelocity, int count, const SynthParams& params);
    void pushNoteStack(int key) noexcept;
    void setOnChannel(int channel, float value, float SynthVoice::NoteState::*control) noexcept;
    void removeFromNoteStack(int key) noexcept;
};

} // namespace VynDSP
