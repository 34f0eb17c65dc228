#include "dsp/voices/brass/BrassVoice.h"

#include "dsp/core/CircuitAge.h"
#include "dsp/core/ModulatorPhase.h"
#include "dsp/simd/SimdMath.h"
#include "dsp/voices/MicroTuning.h"

#include <algorithm>
#include <cmath>

namespace VynDSP
{

namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr float centreGain = 0.70710677f;

// Clamps into lo..hi; a NaN lands on lo.
inline float clampOrLow(float x, float lo, float hi) noexcept
{
    return x > lo ? (x < hi ? x : hi) : lo;
}

inline float finiteOr(float x, float fallback) noexcept
{
    return std::isfinite(x) ? x : fallback;
}
} // namespace

adsrShape::Times BrassVoiceControl::envelopeTimes(const BrassParams& params) const noexcept
{
    // The floors keep the envelope from stepping: a 2 ms attack or release is already a snap.
    return {std::max(finiteOr(params.egAttack, 0.0f) * attackScale, 0.002f),
            std::max(finiteOr(params.egDecay, 0.0f) * decayScale, 0.01f), clampOrLow(params.egSustain, 0.0f, 1.0f),
            std::max(finiteOr(params.egRelease, 0.0f), 0.002f)};
}

void BrassVoiceControl::applyFilterSettings(const BrassParams& params) noexcept
{
    circuitAgeFactor = ageFactorFor(params.circuitAge);
    voiceCutoffScale = std::max(1.0f + circuitAgeFactor * (card.cutoff - 1.0f), 0.1f);
    voiceResonanceScale = std::max(1.0f + circuitAgeFactor * (card.resonance - 1.0f), 0.2f);
    resonance = clampOrLow(voiceResonanceScale * params.vcfReso / 10.0f, 0.0f, 0.95f);
    // Nine octaves of knob: 25 Hz at 0, 12.5 kHz at 10.
    const float c = clampOrLow(params.vcfCutoff / 10.0f, 0.0f, 1.0f);
    baseCutoffHz = 25.0f * std::exp2(8.965784f * c);
}

void BrassVoiceControl::startNote(int newKey, float newVelocity, const BrassParams& params,
                                  unsigned long long newNoteOrder, int newChannel)
{
    key = newKey;
    channel = newChannel;
    velocity = clampOrLow(newVelocity, 0.0f, 1.0f);
    noteOrder = newNoteOrder;
    noteHeld = true;
    pressure = 0.0f;
    mpeBendSemitones = 0.0f;

    // The low register stays in the middle; above it every voice card has its own place.
    if (key < 53)
    {
        gainLeft = gainRight = centreGain;
    }
    else
    {
        const float p = std::clamp(0.35f * card.pan, -0.45f, 0.45f);
        const double angle = (static_cast<double>(p) + 1.0) * twoPi / 8.0;
        gainLeft = static_cast<float>(std::cos(angle));
        gainRight = static_cast<float>(std::sin(angle));
    }

    circuitAgeFactor = ageFactorFor(params.circuitAge);

    const float offset = MicroTuning::getOffsetSemitones(key, static_cast<Temperament>(params.temperament));
    baseFrequency = 440.0 * std::exp2((static_cast<double>(offset) + key - 69.0) / 12.0);
    detuneFactor = std::exp2(static_cast<double>(circuitAgeFactor * card.pitchCents) / 1200.0);

    attackScale = 1.0f + circuitAgeFactor * (card.attack - 1.0f);
    decayScale = 1.0f + circuitAgeFactor * (card.decay - 1.0f);

    // A voice that was idle at the start of the block missed its block update; its filter must
    // not start the note on the settings of its previous one.
    applyFilterSettings(params);
}

void BrassVoiceControl::updateWander() noexcept
{
    advancePhase(card.wanderPhase, 32.0 * card.wanderHz / sampleRate);
    const double depthCents = (0.5 + 0.5 * circuitAgeFactor) * 0.7;
    vibratoFactor = std::exp2(depthCents * simd::sineOfCycles(card.wanderPhase) / 1200.0);
}

void BrassVoiceControl::updateCutoff(const BrassParams& params, float e) noexcept
{
    float octaves = (params.vcfEgInt / 10.0f) * 6.0f * e;
    if (pressure > 0.001f && params.atVcfCutoff > 0.001f)
        octaves += (params.atVcfCutoff / 10.0f) * 3.5f * pressure;
    cutoffHz = std::exp2(octaves) * baseCutoffHz * voiceCutoffScale * params.cutoffScale;
}

} // namespace VynDSP
