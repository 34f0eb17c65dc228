#pragma once

#include <cstdint>

namespace VynDSP
{

// Settings the synthesizer voice hands to its key model at note-on (knob values 0..10).
struct KeyModelParams
{
    int32_t keyEngine = 0; // 0 none ("ANALOG"), 1 tine, 2 grand
    float hammerStrike = 0.0f;
    float tineBark = 0.0f;
    float keyTone = 5.0f;
    float keyDecay = 5.0f;
    float keyUnison = 5.0f;
};

// Bank of decaying sinusoidal modes of a struck key.
struct ModalBank
{
    int32_t count = 0;
    float weightedSum = 0.0f;
};

// Hook for the modal key model (tine and grand) that a synthesizer voice embeds. Until the
// model itself is built it plays nothing: a build leaves no modes, so the first processed
// sample finds nothing left and the model switches itself off, which frees its voice.
class PhysicalKeyVoice
{
public:
    ModalBank modes;
    float weightedOutput = 0.0f;
    double sampleRate = 44100.0;
    double baseFrequency = 440.0;
    double lastRatio = -1.0;
    int32_t keyEngine = 0;
    int32_t note = 0;
    float velocity = 0.0f;
    bool active = false;
    bool damped = false;
    bool dirty = false;
    int32_t sampleCounter = 0;
    float onsetLevel = 0.0f;
    float meterLevel = 0.0f;

    void buildTine(double frequency, const KeyModelParams&) noexcept
    {
        baseFrequency = frequency;
        modes.count = 0;
    }

    void buildGrand(double frequency, const KeyModelParams&) noexcept
    {
        baseFrequency = frequency;
        modes.count = 0;
    }

    float process(double) noexcept
    {
        if (!active)
            return 0.0f;
        weightedOutput = 0.0f;
        ++sampleCounter;
        if (modes.count == 0)
        {
            active = false;
            meterLevel = 0.0f;
        }
        return 0.0f;
    }

    void noteOff() noexcept
    {
        if (!active || damped)
            return;
        damped = true;
        dirty = true;
    }
};

} // namespace VynDSP
