#include "dsp/voices/strings/StringsEngine.h"

#include "dsp/core/ModulatorPhase.h"

#include <algorithm>
#include <cmath>

namespace VynDSP
{

namespace
{
constexpr double radiansPerCycle = 6.283185307179586;

// Corners of the tone control's two shelves.
constexpr double eqLowHz = 180.0;
constexpr double eqHighHz = 3500.0;
// 2.5 dB per knob step, so the ends of -5..5 give +-12.5 dB.
constexpr float eqDbPerStep = 2.5f;

// The section's level into the ensemble: sixteen full voices stay clear of clipping.
constexpr float sectionGain = 0.16f;

} // namespace

// Not heard, a held note stands still (it goes on from there when the section is heard again),
// but a released one ends at once: it would only fade out unheard, and a section holding it
// would keep the processor awake for good.
void StringsEngine::endReleasedNotes() noexcept
{
    for (int v = 0; v < numVoices; ++v)
        if (voices.isActive(v) && !voices.control(v).noteHeld)
            voices.silence(v);
}

void StringsEngine::setSampleRate(double newSampleRate)
{
    voices.setSampleRate(newSampleRate);
    sampleRate = voices.rate();
    ensemble.prepare(sampleRate);
    eqLowCoef = static_cast<float>(1.0 - std::exp(-radiansPerCycle * eqLowHz / sampleRate));
    eqHighCoef = static_cast<float>(1.0 - std::exp(-radiansPerCycle * eqHighHz / sampleRate));
}

void StringsEngine::reset()
{
    voices.reset();
    ensemble.clear();
    vibratoPhase = 0.0;
    eqLowState = 0.0f;
    eqHighState = 0.0f;
}

void StringsEngine::allNotesOff()
{
    for (int v = 0; v < numVoices; ++v)
        voices.silence(v);
    ensemble.clear();
}

int StringsEngine::chooseVoice() const noexcept
{
    for (int v = 0; v < numVoices; ++v)
        if (!voices.isActive(v))
            return v;
    for (int v = 0; v < numVoices; ++v)
        if (!voices.control(v).noteHeld)
            return v;
    return 0;
}

void StringsEngine::noteOn(int key, float velocity, const StringsParams& params, int channel)
{
    // The split plays the section from one half of the keyboard only.
    if (outsideSplit(params.split, key))
        return;
    voices.start(chooseVoice(), key, velocity, params, channel);
}

double StringsEngine::stepVibrato(const StringsParams& params) noexcept
{
    if (params.vibratoOff || params.vibInt <= 0.001f)
        return 0.0;
    // 0.5 to 12 Hz over the speed knob.
    advancePhase(vibratoPhase, (1.15 * static_cast<double>(params.vibSpeed) + 0.5) / sampleRate);
    if (!(vibratoPhase >= 0.0 && vibratoPhase < 1.0)) // a runaway speed knob
        vibratoPhase = 0.0;
    return std::sin(radiansPerCycle * vibratoPhase);
}

void StringsEngine::processChunk(const StringsParams& params, const float* volume, const float* pitchMultiplier,
                                 const float* pitchBend, int count, float* left, float* right) noexcept
{
    for (int start = 0; start < count; start += maxChunk)
    {
        const int n = std::min(count - start, maxChunk);
        float* l = left + start;
        float* r = right + start;
        if (!params.output || !(params.scale16 || params.scale8 || params.scale4))
        {
            endReleasedNotes();
            std::fill(l, l + n, 0.0f);
            std::fill(r, r + n, 0.0f);
            continue;
        }

        double vibrato[maxChunk];
        for (int i = 0; i < n; ++i)
            vibrato[i] = stepVibrato(params);

        float sum[maxChunk];
        std::fill(sum, sum + n, 0.0f);
        // Samples from the run's start with a voice active at their start.
        const int activeSamples = voices.render(params, pitchMultiplier + start, pitchBend + start, vibrato, n, sum);

        // The tone control sample by sample, then the ensemble over each stretch of finite
        // samples: a sample the tone control drops stays silent and the ensemble skips it.
        std::fill(l + activeSamples, l + n, 0.0f);
        std::fill(r + activeSamples, r + n, 0.0f);
        ensemble.enabled = !params.ensembleOff;
        // The knobs stand still through the run: the gains follow them once, where a sample
        // reaches the tone control.
        if (activeSamples > 0)
            updateToneGains(params);
        float toned[maxChunk];
        for (int i = 0; i < activeSamples;)
        {
            const int first = i;
            while (i < activeSamples && toneControl(volume[start + i], sum[i], toned[i]))
                ++i;
            ensemble.processRun(toned + first, toned + first, l + first, r + first, i - first);
            if (i < activeSamples)
                l[i] = r[i] = 0.0f;
            ++i;
        }
    }
}

void StringsEngine::updateToneGains(const StringsParams& params) noexcept
{
    const auto follow = [](float knob, float& last, float& gain)
    {
        if (std::abs(knob - last) > 0.01f)
        {
            last = knob;
            gain = std::pow(10.0f, eqDbPerStep * knob / 20.0f);
        }
    };
    follow(params.eqLow, lastEqLow, eqLowGain);
    follow(params.eqHigh, lastEqHigh, eqHighGain);
}

bool StringsEngine::toneControl(float volume, float sum, float& z) noexcept
{
    const float x = sum * (volume / 10.0f) * sectionGain;
    // Two one-pole shelves: the low band scaled against the rest, then the high band.
    eqLowState += (x - eqLowState) * eqLowCoef;
    const float y = eqLowGain * eqLowState + (x - eqLowState);
    eqHighState += (y - eqHighState) * eqHighCoef;
    z = eqHighState + eqHighGain * (y - eqHighState);
    if (!std::isfinite(z)) [[unlikely]]
    {
        eqLowState = eqHighState = 0.0f;
        return false;
    }
    return true;
}

} // namespace VynDSP
