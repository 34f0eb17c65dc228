#pragma once

#include "dsp/voices/keys/ModalBank.h"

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

// One band of the thump noise: a state-variable band-pass in trapezoidal form, whose output is
// scaled by its damping k so that its peak gain is one.
struct KeyThumpBand
{
    float a1 = 0.0f;
    float a2 = 0.0f;
    float a3 = 0.0f;
    float k = 1.0f;
    float s1 = 0.0f;
    float s2 = 0.0f;

    void setUp(double centreHz, double sampleRate, float damping) noexcept;

    float process(float x) noexcept
    {
        const float u3 = x - s2;
        const float u1 = a1 * s1 + a2 * u3;
        const float u2 = s2 + a2 * s1 + a3 * u3;
        s1 = 2.0f * u1 - s1;
        s2 = 2.0f * u2 - s2;
        return u1;
    }
};

// Modal model of a struck key that a synthesizer voice plays in place of its oscillators: an
// electric-piano tine read by a magnetic pickup, or a grand's stiff strings (one to three per
// key). A note is laid out at note-on as up to 128 decaying sinusoids plus a short burst of
// band-passed noise for the hammer; per sample only the modes turn. Modes that die away are
// dropped, and the model switches itself off once nothing is left.
class PhysicalKeyVoice
{
public:
    ModalBank modes;
    float thumpLevel = 0.0f;
    float thumpDecay = 0.0f;
    float thumpMix = 0.0f;
    KeyThumpBand lowBand;
    KeyThumpBand highBand;
    uint32_t thumpRandom = 0x6c8e9cf5u;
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
    float pickupDrive = 1.0f;
    float pickupBias = 0.0f;
    float pickupLast = 0.0f;
    float pickupScale = 0.0f;
    float pickupCoefficient = 0.0f;
    float pickupLow[2] {};
    float pickupOutputGain = 0.0f;
    float onsetLevel = 0.0f;
    float onsetCoefficient = 1.0f;
    float silenceThreshold = 0.00002f;
    float meterLevel = 0.0f;
    float meterScale = 1.0f;

    // Strikes `note` on `engine` (1 tine, 2 grand) at `frequency` hertz: lays the note out and arms
    // the model.
    void strike(int32_t engine, int32_t note, float velocity, double rate, double frequency,
                const KeyModelParams& p) noexcept;
    // Lay out a new note at `frequency` hertz; the caller has set the rate, engine, note and
    // velocity and arms the model afterwards (as strike does).
    void buildTine(double frequency, const KeyModelParams& p) noexcept;
    void buildGrand(double frequency, const KeyModelParams& p) noexcept;
    // Falls silent at once: no modes, no output, off.
    void silence() noexcept
    {
        modes.count = 0;
        weightedOutput = 0.0f;
        meterLevel = 0.0f;
        active = false;
        damped = false;
    }

    // One output sample at `pitchRatio` times the note's pitch (bends and modulation), the modes
    // turned on the kernels of `set`.
    float process(KernelSet set, double pitchRatio) noexcept;

    // Lowers the dampers: the modes shorten and a release thump sounds.
    void noteOff() noexcept;

private:
    // What both builds take from the note and the settings: the rate, velocity, key position,
    // hammer hardness (0..1) and the decay-time factor.
    struct NoteTerms
    {
        float fs, v, kp, h, c;
    };
    NoteTerms beginNote(const KeyModelParams& p) noexcept;
    // The grand's partials below the band limit: frequency and level of each, fundamental first.
    struct GrandPartials
    {
        static constexpr int capacity = 48;
        float frequency[capacity];
        float amplitude[capacity];
        int count = 0;
    };
    GrandPartials grandPartials(double f0, const NoteTerms& terms, float tone) const noexcept;
    void addGrandModes(const GrandPartials& partials, float gain, const NoteTerms& terms, float unison) noexcept;
    void setUpRotations(double pitchRatio) noexcept;
    void cullSilentModes() noexcept;
};

} // namespace VynDSP
