#include "dsp/voices/strings/StringVoice.h"

#include "dsp/core/CircuitAge.h"
#include "dsp/core/DspMath.h"
#include "dsp/voices/MicroTuning.h"

#include <algorithm>
#include <cmath>

namespace VynDSP
{

namespace
{
constexpr double kRadiansPerCycle = 6.283185307179586;

// Per-voice spread of the attack and release, as component tolerances would leave them.
constexpr float attackDeviation[4] = {0.08f, 0.02f, -0.06f, 0.02f};
constexpr float releaseDeviation[3] = {0.09f, -0.07f, 0.01f};

} // namespace

void StringVoiceControl::reset() noexcept
{
    key = -1;
    noteHeld = false;
}

adsrShape::Times StringVoiceControl::envelopeTimes(const StringsParams& params) const noexcept
{
    adsrShape::Times t;
    t.attack = (0.45f * params.attack + 0.005f) * attackFactor;
    t.decay = 0.5f * params.decay + 0.02f;
    t.sustain = params.sustain / 10.0f;
    t.release = (0.6f * params.release + 0.02f) * releaseFactor;
    // Written so that a NaN knob lands on the shortest time or a zero sustain.
    t.attack = t.attack > 0.0002f ? t.attack : 0.0002f;
    t.decay = t.decay > 0.002f ? t.decay : 0.002f;
    t.release = t.release > 0.002f ? t.release : 0.002f;
    t.sustain = t.sustain > 0.0f ? std::min(t.sustain, 1.0f) : 0.0f;
    return t;
}

void StringVoiceControl::noteOn(int newKey, float newVelocity, const StringsParams& params, int newChannel)
{
    key = newKey;
    channel = newChannel;
    velocity = newVelocity > 0.0f ? std::min(newVelocity, 1.0f) : 0.0f;
    noteHeld = true;
    const float age = ageFactorFor(params.circuitAge);
    attackFactor = 1.0f + age * attackDeviation[voiceIndex % 4];
    releaseFactor = 1.0f + age * releaseDeviation[voiceIndex % 3];
}

KeyBalance StringVoiceControl::keyBalance(const StringsParams& params) const noexcept
{
    KeyBalance balance;
    const float k = params.kbdBalance;
    const bool bass = k < 4.95f;
    // The centre band (and a knob that is not a number) leaves every key alone.
    if (key < 0 || !(bass || k > 5.05f))
        return balance;
    const float d = static_cast<float>(key - 60);
    // Toward the bass, low keys are lifted a little and high keys cut and darkened; toward the
    // treble, high keys lifted and low keys cut and thinned. The filter takes the cut keys and
    // the lifted ones nearest the centre.
    const float amount = bass ? (5.0f - k) / 5.0f : (k - 5.0f) / 5.0f;
    const float away = bass ? d : -d; // how far into the cut side
    balance.gain =
        away <= 0.0f ? 1.0f + 0.15f * amount : std::pow(10.0f, -std::min(0.9f * away, 28.0f) * amount / 20.0f);
    const bool filtered = bass ? key >= 51 : key <= 69;
    if (!filtered)
        return balance;
    const auto coefficient = [this](float fc)
    { return static_cast<float>(1.0 - std::exp(-kRadiansPerCycle * fc / sampleRate)); };
    if (bass)
    {
        balance.lowPassOn = true;
        balance.lowPassCoef =
            coefficient(std::clamp(18000.0f * std::exp2(-1.4f * amount * (d + 10.0f) / 12.0f), 1200.0f, 20000.0f));
    }
    else
    {
        balance.highPassOn = true;
        balance.highPassCoef = coefficient(std::clamp(20.0f + 160.0f * amount * (10.0f - d) / 12.0f, 20.0f, 500.0f));
    }
    return balance;
}

} // namespace VynDSP
