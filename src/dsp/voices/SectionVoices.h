#pragma once

#include "dsp/voices/mod/AdsrShape.h"
#include "dsp/voices/osc/SectionSaws.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace VynDSP
{

// Saw lanes 0 .. lanes - 1 of a section at oscillatorRate: they keep their frequencies, now as
// increments of that rate, and take its output smoother, which sits well above the audio band
// at any rate. Returns the lanes whose increment the lane kernels cannot take.
inline uint64_t rateSectionSaws(SawLanes& saws, int lanes, double oscillatorRate) noexcept
{
    constexpr double radiansPerCycle = 6.283185307179586;
    const float smoothing =
        std::clamp(static_cast<float>(1.0 - std::exp(-radiansPerCycle * 36000.0 / oscillatorRate)), 0.05f, 1.0f);
    uint64_t alone = 0;
    for (int lane = 0; lane < lanes; ++lane)
    {
        const double increment = saws.frequency(lane) / oscillatorRate;
        saws.setFrequency(lane, saws.frequency(lane), increment);
        saws.setOutputCoefficient(lane, smoothing);
        alone |= sawLanesTake(increment) ? 0u : uint64_t {1} << lane;
    }
    return alone;
}

// A section voice seen from outside: the note it plays and where its envelope stands.
struct SectionVoiceInfo
{
    int key = -1;    // the key it plays or last played; -1 before its first note
    int channel = 1; // -1 for a note without a channel of its own
    float velocity = 0.0f;
    bool noteHeld = false;                 // its key is still down
    uint32_t stage = adsrShape::idleStage; // its envelope's stage; idle is a silent voice
    float level = 0.0f;                    // its envelope's level
    float pressure = 0.0f;
    float mpeBendSemitones = 0.0f;

    // Sounding or releasing.
    bool active() const noexcept { return stage != adsrShape::idleStage; }
};

// What a section engine (brass, strings) does with its voices' notes the same way whatever the
// voices are: the key let go, pressure and own bend by key or channel, and which voices sound.
// Lanes holds the voices, voice v in lane v, each with a control(v) naming its key, channel and
// whether the key is down. The engine derives from it and keeps its voice choice and its split.
template <typename Lanes> class SectionVoices
{
public:
    static constexpr int numVoices = Lanes::numVoices;

    void handlePolyPressure(int key, float pressure)
    {
        pressWhere(pressure, [key](const auto& voice) { return voice.key == key; });
    }
    void handleChannelPressureForChannel(int channel, float pressure)
    {
        pressWhere(pressure, [channel](const auto& voice) { return voice.channel == channel; });
    }
    // The same pressure on every sounding voice, whatever its channel.
    void handleChannelPressure(float pressure)
    {
        pressWhere(pressure, [](const auto&) { return true; });
    }
    void handleMPEPitchBendForChannel(int channel, float semitones)
    {
        const float s = std::isfinite(semitones) ? semitones : 0.0f;
        for (int v = 0; v < numVoices; ++v)
            if (voices.isActive(v) && voices.control(v).channel == channel)
                voices.setOwnBend(v, s);
    }

    // Once per block: the sounding voices take the block's settings.
    template <typename Params> void prepareBlock(const Params& params) { voices.prepareBlock(params); }

    // Voice v (0 .. numVoices - 1) seen from outside.
    SectionVoiceInfo voice(int v) const noexcept
    {
        v = clampVoice(v);
        const auto& c = voices.control(v);
        return {c.key,           c.channel,       c.velocity,         c.noteHeld,
                voices.stage(v), voices.level(v), voices.pressure(v), voices.noteBendSemitones(v)};
    }

    // Whether any voice sounds (its envelope not idle).
    bool anyVoiceActive() const noexcept
    {
        for (int v = 0; v < numVoices; ++v)
            if (voices.isActive(v))
                return true;
        return false;
    }
    // Some voice sounds whose key is up.
    bool anyNoteReleased() const noexcept
    {
        for (int v = 0; v < numVoices; ++v)
            if (voices.isActive(v) && !voices.control(v).noteHeld)
                return true;
        return false;
    }

protected:
    // The voices: their notes and running state, voice v in lane v.
    Lanes voices;

    // A key of the half of the keyboard the split gives away (0: lower half only, 2: upper only)
    // is not this section's.
    static bool outsideSplit(int split, int key) noexcept
    {
        return (split == 0 && key >= 60) || (split == 2 && key < 60);
    }

    // The voices of the key release (of that channel only when channel >= 0).
    void releaseKey(int key, int channel) noexcept
    {
        for (int v = 0; v < numVoices; ++v)
        {
            const auto& voice = voices.control(v);
            if (voice.key == key && (channel < 0 || voice.channel == channel))
                voices.releaseNote(v);
        }
    }

    static int clampVoice(int v) noexcept { return std::clamp(v, 0, numVoices - 1); }

private:
    // The pressure, clamped into 0..1 (a NaN on 0), on each sounding voice `picked` by its control.
    template <typename Pick> void pressWhere(float pressure, Pick picked)
    {
        const float p = pressure > 0.0f ? (pressure < 1.0f ? pressure : 1.0f) : 0.0f;
        for (int v = 0; v < numVoices; ++v)
            if (voices.isActive(v) && picked(voices.control(v)))
                voices.setPressure(v, p);
    }
};

} // namespace VynDSP
