#pragma once

#include "SynthVoiceAlone.h"
#include "dsp/voices/synth/SynthEngine.h"
#include "dsp/voices/synth/SynthVoiceScheduler.h"

#include <array>
#include <cstdint>

namespace VynTest
{

// Sixteen synthesizer voices set up as the engine sets up its own, played by hand, and rendered
// either through a scheduler's lanes (over the engine's stores, as the engine binds them) or
// each voice alone, sample by sample (SynthVoiceAlone): for the checks of the lanes against one voice.
// Notes take the first free voice from a rotation, or the rotation's voice when none is free.
struct SynthVoiceBank
{
    static constexpr int numVoices = VynDSP::SynthEngine::numVoices;
    static constexpr int maxChunk = VynDSP::SynthEngine::maxChunk;

    std::array<VynDSP::SynthVoice, numVoices> voices;
    VynDSP::SynthVoiceLanes voiceLanes; // the voices' state held in lanes, voice v in slot v
    VynDSP::SynthVoiceScheduler scheduler;
    bool throughLanes;
    uint64_t noteCounter = 0;
    int rotation = 0;

    SynthVoiceBank(bool lanes, double sampleRate) : throughLanes(lanes)
    {
        voiceLanes.vcos.holdStill();
        for (int v = 0; v < numVoices; ++v)
        {
            voices[static_cast<size_t>(v)].bind(voiceLanes, v);
            VynDSP::SynthEngine::prepareVoice(voices[static_cast<size_t>(v)], v, sampleRate);
            voices[static_cast<size_t>(v)].reset();
        }
    }

    // Voice v for reading or writing.
    VynDSP::SynthVoice& voice(int v) { return voices[static_cast<size_t>(v)]; }

    // A scheduler that has never run.
    void restartScheduler() { scheduler = VynDSP::SynthVoiceScheduler {}; }

    int noteOn(int key, float velocity, const VynDSP::SynthParams& params, int channel)
    {
        int v = rotation;
        for (int d = 0; d < numVoices; ++d)
            if (!voices[static_cast<size_t>((rotation + d) % numVoices)].isSounding())
            {
                v = (rotation + d) % numVoices;
                break;
            }
        rotation = (v + 1) % numVoices;
        voices[static_cast<size_t>(v)].noteOn(key, velocity, params, ++noteCounter, 0.0f, VynDSP::SynthVoice::centrePan,
                                              VynDSP::SynthVoice::centrePan, 1.0f, channel);
        return v;
    }

    void noteOff(int key)
    {
        for (auto& voice : voices)
            if (voice.note.key == key && (voice.note.keyHeld || voice.isSounding()))
                voice.noteOff(true);
    }

    void bend(int channel, float semitones)
    {
        for (auto& voice : voices)
            if (voice.note.midiChannel == channel && voice.isSounding())
                voice.note.mpeBend = semitones;
    }

    void press(int channel, float pressure)
    {
        for (auto& voice : voices)
            if (voice.note.midiChannel == channel && voice.isSounding())
                voice.note.pressure = pressure;
    }

    void prepareBlock(const VynDSP::SynthParams& params)
    {
        for (auto& voice : voices)
            if (voice.isSounding())
                voice.prepareBlock(params);
    }

    // `count` (1..maxChunk) samples: out[i][v] is voice v's sample i, 0 where it does not sound.
    void render(const VynDSP::SynthParams& params, const float* pitchMultiplier, const float* pitchBend, int count,
                float (*out)[numVoices])
    {
        if (throughLanes)
        {
            float side[maxChunk][numVoices];
            bool sounding[maxChunk][numVoices];
            scheduler.render(VynDSP::kernelSet(), voices, voiceLanes, params, nullptr, pitchMultiplier, pitchBend,
                             count, out, side, sounding);
            return;
        }
        for (int i = 0; i < count; ++i)
            for (int v = 0; v < numVoices; ++v)
            {
                auto& voice = voices[static_cast<size_t>(v)];
                out[i][v] = voice.isSounding()
                                ? VynTest::SynthVoiceAlone::process(voice, params, pitchMultiplier[i], pitchBend[i])
                                : 0.0f;
            }
    }
};

} // namespace VynTest
