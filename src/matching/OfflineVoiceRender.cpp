#include "matching/AudioSampleMatcher.h"

#include "dsp/voices/brass/BrassVoice.h"
#include "dsp/voices/strings/StringVoice.h"
#include "dsp/voices/synth/SynthVoice.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace VynDSP
{
namespace
{
// Clamp that also takes a NaN to the low end, so no candidate value reaches a voice unbounded.
float bounded(float x, float lo, float hi)
{
    return std::isfinite(x) ? std::clamp(x, lo, hi) : (x > 0.0f ? hi : lo);
}

int bounded(int x, int lo, int hi)
{
    return std::clamp(x, lo, hi);
}

// The synthesizer's envelope knob curves: fine control over short times, seconds at the top.
float attackSecondsOf(float knob)
{
    return 0.001f + 4.5f * std::pow(bounded(knob / 10.0f, 0.0f, 1.0f), 2.5f);
}
float decaySecondsOf(float knob)
{
    return 0.01f + 6.0f * std::pow(bounded(knob / 10.0f, 0.0f, 1.0f), 2.5f);
}
float sustainLevelOf(float knob)
{
    return bounded(knob / 10.0f, 0.0f, 1.0f);
}
float releaseSecondsOf(float knob)
{
    return 0.015f + 6.0f * std::pow(bounded(knob / 10.0f, 0.0f, 1.0f), 2.5f);
}

constexpr float noteVelocity = 0.85f;
constexpr float centreGain = 0.7071f;

SynthParams synthBlockFor(const SampleAnalysisResult& c)
{
    SynthParams p;
    p.vco1On = true;
    p.vco1Scale = bounded(c.vco1Scale, 0, 2);
    p.vco1Wave = bounded(c.vco1Wave, 0, 47);
    p.vco1Pw = bounded(c.vco1PulseWidth / 10.0f, 0.05f, 0.95f);
    p.vco1Detune = bounded(c.vco1Detune / 5.0f, -1.0f, 1.0f);
    p.vco2On = c.vco2On;
    p.vco2Scale = bounded(c.vco2Scale, 0, 2);
    p.vco2Wave = bounded(c.vco2Wave, 0, 47);
    p.vco2Detune = bounded(c.vco2Detune / 5.0f, -1.0f, 1.0f);
    p.vco3On = false;
    p.subLevel = bounded(c.subLevel, 0.0f, 10.0f);
    p.subOct = c.subOctave > 0 ? 1 : 0;
    p.subWave = bounded(c.subWave, 0, 2);
    // Drift and unison would make two renderings of one candidate differ.
    p.analogDrift = 0.0f;
    p.unisonMode = 0;
    p.vcfCutoff = bounded(c.filterCutoff, 0.0f, 10.0f);
    p.vcfReso = bounded(c.filterResonance, 0.0f, 10.0f);
    p.vcfDrive = bounded(c.filterDrive, 0.0f, 10.0f);
    p.vcfMode = bounded(c.filterMode, 0, 3);
    p.vcfKbdTrack = bounded(c.keyboardTracking, 0, 2);
    p.vcfEgInt = bounded(c.filterEnvAmount, -5.0f, 5.0f);
    p.hpfCutoff = bounded(c.highPassCutoff, 15.0f, 1500.0f);
    p.vcaEgMode = 0;
    p.egAttack = attackSecondsOf(c.envAttack);
    p.egDecay = decaySecondsOf(c.envDecay);
    p.egSustain = sustainLevelOf(c.envSustain);
    p.egRelease = releaseSecondsOf(c.envRelease);
    p.hammerStrike = bounded(c.hammerStrike, 0.0f, 10.0f);
    p.tineBark = bounded(c.tineBark, 0.0f, 10.0f);
    // The search renders hundreds of candidates: no oversampling.
    p.voiceOversampling = 0;
    return p;
}

BrassParams brassBlockFor(const SampleAnalysisResult& c)
{
    BrassParams p;
    p.scale16 = c.brass16;
    p.scale8 = c.brass8;
    p.vcfCutoff = bounded(c.brassCutoff, 0.0f, 10.0f);
    p.vcfReso = bounded(c.brassResonance, 0.0f, 10.0f);
    p.vcfEgInt = bounded(c.brassEnvAmount, 0.0f, 10.0f);
    p.egAttack = attackSecondsOf(c.brassAttack);
    p.egDecay = decaySecondsOf(c.brassDecay);
    p.egSustain = sustainLevelOf(c.brassSustain);
    p.egRelease = releaseSecondsOf(c.brassRelease);
    p.multiTrigger = true;
    p.volume = bounded(c.brassVolume, 0.0f, 10.0f);
    return p;
}

StringsParams stringsBlockFor(const SampleAnalysisResult& c)
{
    StringsParams p;
    p.scale16 = c.strings16;
    p.scale8 = c.strings8;
    p.scale4 = c.strings4;
    p.attack = bounded(c.stringsAttack, 0.0f, 10.0f);
    p.decay = bounded(c.stringsDecay, 0.0f, 10.0f);
    p.sustain = bounded(c.stringsSustain, 0.0f, 10.0f);
    p.release = bounded(c.stringsRelease, 0.0f, 10.0f);
    p.ensembleOff = !c.stringsEnsemble;
    p.volume = bounded(c.stringsVolume, 0.0f, 10.0f);
    return p;
}
} // namespace

std::vector<float> AudioSampleMatcher::renderOfflineVoice(const SampleAnalysisResult& candidate, int numSamples,
                                                          int releaseSample, double sampleRate)
{
    if (numSamples <= 0)
        return {};
    std::vector<float> out(static_cast<size_t>(numSamples), 0.0f);
    const double rate = sampleRate > 0.0 && std::isfinite(sampleRate) ? sampleRate : 44100.0;
    const int note = bounded(candidate.midiNote, 0, 127);

    // Private voices, prepared as the engines prepare theirs but without the per-voice
    // tolerances, so a candidate always renders the same way.
    const SynthParams synthParams = synthBlockFor(candidate);
    SynthVoice synth;
    synth.sampleRate = rate;
    synth.updateOversamplingRate(synth.oversamplingIndex);
    synth.declickCoefficient = static_cast<float>(std::exp(-1.0 / (0.003 * rate)));
    synth.noteOn(note, noteVelocity, synthParams, 1, 0.0f, centreGain, centreGain, 1.0f, 1);

    const BrassParams brassParams = brassBlockFor(candidate);
    std::unique_ptr<BrassVoice> brass;
    if (candidate.brassOn)
    {
        brass = std::make_unique<BrassVoice>();
        brass->setSampleRate(rate);
        brass->noteOn(note, noteVelocity, brassParams, true, 1, 1);
    }
    const StringsParams stringsParams = stringsBlockFor(candidate);
    std::unique_ptr<StringVoice> strings;
    if (candidate.stringsOn)
    {
        strings = std::make_unique<StringVoice>();
        strings->setSampleRate(rate);
        strings->noteOn(note, noteVelocity, stringsParams, 1);
    }
    const float brassGain = brassParams.volume / 10.0f;
    const float stringsGain = stringsParams.volume / 10.0f;

    float peak = 0.0f;
    for (int i = 0; i < numSamples; ++i)
    {
        if (i == releaseSample)
        {
            synth.noteOff(true);
            if (brass)
            {
                brass->noteHeld = false;
                if (brass->envelope.stage != AnalogADSR::idleStage)
                    brass->envelope.stage = AnalogADSR::releaseStage;
            }
            if (strings)
            {
                strings->noteHeld = false;
                if (strings->envelope.stage != AnalogADSR::idleStage)
                    strings->envelope.stage = AnalogADSR::releaseStage;
            }
        }
        float y = synth.process(synthParams, 1.0f, 0.0f);
        if (brass)
            y += brass->process(brassParams, 1.0f, 0.0f) * brassGain;
        if (strings)
            y += strings->process(stringsParams, 1.0f, 0.0f, 0.0) * stringsGain;
        if (!std::isfinite(y))
            y = 0.0f;
        out[static_cast<size_t>(i)] = y;
        peak = std::max(peak, std::abs(y));
    }

    if (candidate.delayMix > 0.05f)
    {
        // A plain feedback echo: enough to let the loss hear a repeat, without the stereo delay.
        const double wanted = static_cast<double>(candidate.delayTime) * rate;
        const int delaySamples = std::isfinite(wanted) ? roundHalfEven(wanted) : 0;
        const int length = std::max(1, delaySamples < 100 ? 100 : std::min(numSamples - 1, delaySamples));
        const float feedback = bounded(candidate.delayFeedback / 10.0f, 0.0f, 0.75f);
        const float wet = std::min(bounded(candidate.delayMix, 0.0f, 10.0f) / 10.0f, 0.7f);
        const float dry = 1.0f - 0.5f * wet;
        std::vector<float> line(static_cast<size_t>(length), 0.0f);
        size_t k = 0;
        for (auto& x : out)
        {
            const float w = line[k];
            line[k] = x + feedback * w;
            x = dry * x + wet * w;
            k = (k + 1) % line.size();
            peak = std::max(peak, std::abs(x));
        }
    }

    // Loudness is matched by the loss's envelope term on normalised signals; silence stays
    // silence rather than being blown up to full scale.
    if (peak > 0.0001f)
    {
        const float gain = 0.95f / peak;
        for (auto& x : out)
            x *= gain;
    }
    return out;
}

} // namespace VynDSP
