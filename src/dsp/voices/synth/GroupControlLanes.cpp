#include "dsp/voices/synth/GroupControlLanes.h"

#include "dsp/simd/VoiceSimd.h"
#include "dsp/voices/synth/SynthVoiceSteps.h"

#include <cmath>
#include <numbers>

namespace VynDSP
{

namespace
{
GlobalLFO& lfoOf(SynthVoice& v, int k) noexcept
{
    return k == 0 ? v.lfos.voiceLfo1 : v.lfos.voiceLfo2;
}

// LFO k's time, fade, phase and hold clock for lanes 0..lanes - 1 (in whole packs of D; the rows
// hold maxLanes): the fade and the plain wave of the sample go to `fade` and `shape`; bit l of the
// result is set where lane l's hold clock reached a whole cycle.
template <typename D>
ORVELIN_SIMD_INLINE unsigned stepLfoLanes(GroupControlLanes::Lfos& s, int k, int32_t wave) noexcept
{
    using namespace simd;
    unsigned wrapped = 0;
    for (int l = 0; l < s.lanes; l += D::width)
    {
        D elapsed = load<D>(s.elapsed[k] + l);
        D phase = load<D>(s.phase[k] + l);
        D holdPhase = load<D>(s.holdPhase[k] + l);
        const D increment = load<D>(s.increment[k] + l);
        store(s.fade + l, lfoSteps::fade(elapsed, load<D>(s.step[k] + l), load<D>(s.delay[k] + l),
                                         load<D>(s.fadeTime[k] + l)));
        lfoSteps::advancePhase(phase, increment);
        wrapped |= laneBits(lfoSteps::advanceHold(holdPhase, increment)) << l;
        store(s.shape + l, lfoSteps::wave(wave, phase));
        store(s.elapsed[k] + l, elapsed);
        store(s.phase[k] + l, phase);
        store(s.holdPhase[k] + l, holdPhase);
    }
    return wrapped & ((1u << s.lanes) - 1u);
}

#if defined(__SSE2__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
unsigned stepLfoLanesSse2(GroupControlLanes::Lfos& s, int k, int32_t wave) noexcept
{
    return stepLfoLanes<simd::Pack<double, 2, 2>>(s, k, wave);
}

// The same four lanes to a register. Nothing from a shared header is defined in this region
// (what it uses is always inlined), so no AVX2 code can stand in for a baseline function.
#pragma GCC push_options
#pragma GCC target("avx2")
unsigned stepLfoLanesAvx2(GroupControlLanes::Lfos& s, int k, int32_t wave) noexcept
{
    return stepLfoLanes<simd::Pack<double, 4, 2>>(s, k, wave);
}
#pragma GCC pop_options
#pragma GCC diagnostic pop
#endif
} // namespace

void GroupControlLanes::gather(SynthVoice* const* voices, int count) noexcept
{
    lanes = count;
    lfos.lanes = count;
    lfos.anyOn[0] = lfos.anyOn[1] = false;
    for (int l = 0; l < count; ++l)
    {
        SynthVoice& v = *voices[l];
        for (int k = 0; k < 2; ++k)
        {
            const GlobalLFO& lfo = lfoOf(v, k);
            const GlobalLFO::Pace& pace = v.group.lfoPace[k];
            lfos.on[k][l] = v.plan.lfoOn[k];
            lfos.anyOn[k] = lfos.anyOn[k] || v.plan.lfoOn[k];
            lfos.elapsed[k][l] = lfo.elapsed;
            lfos.phase[k][l] = lfo.phase;
            lfos.holdPhase[k][l] = lfo.holdPhase;
            lfos.step[k][l] = pace.step;
            lfos.delay[k][l] = pace.delay;
            lfos.fadeTime[k][l] = pace.fadeTime;
            lfos.increment[k][l] = pace.increment;
            lfos.heldValue[k][l] = lfo.heldValue;
            lfos.fadeOut[k][l] = lfo.fade;
            lfos.output[k][l] = v.plan.lfoOn[k] ? lfo.output : 0.0f; // an LFO that is off reads as silence
            lfoDepth[k][l] = v.group.lfoDepth[k];
        }
        // Neutral terms where no LFO (or one that is off) is routed.
        lfoPitch[0][l] = lfoPitch[1][l] = lfoPitch[2][l] = 0.0f;
        lfoFilter[0][l] = lfoFilter[1][l] = lfoFilter[2][l] = 0.0f;
        lfoAmp[0][l] = lfoAmp[1][l] = lfoAmp[2][l] = 1.0f;
        for (int p = 0; p < 3; ++p)
            route[p][l] = v.plan.lfoRoute[p];

        counter[l] = v.sampleCounter;
        base[l] = v.pitch.baseFrequency;
        glideFrequency[l] = v.pitch.glideFrequency;
        glideCoefficient[l] = v.pitch.glideCoefficient;
        glide[l] = v.plan.glide;
        drift[l] = v.plan.drift;
        driftOctaves[l] = drift[l] > 0.001f ? drift[l] * 0.22f * v.pitch.driftNoise2 : 0.0f;
        // The voice's targets are checked once before they are taken as they stand.
        settled[l] = false;

        const SynthVoice::GroupChunk& chunk = v.group;
        for (int p = 0; p < 2; ++p)
        {
            keyOctaves[p][l] = chunk.keyOctaves[p];
            velocityOctaves[p][l] = chunk.velocityOctaves[p];
            resonance[p][l] = chunk.resonance[p];
            vcaGate[p][l] = v.plan.vcaGate[p];
        }
        pressureOctaves[l] = chunk.pressureOctaves;
        timbreOctaves[l] = chunk.timbreOctaves;
        pressureOn[l] = chunk.pressureOn;
        timbreOn[l] = chunk.timbreOn;
        filterFm[l] = v.plan.filterFm;
        fmOctaves[l] = chunk.fmOctaves;
        egInt2[l] = chunk.egInt2;
        resonanceKnob[l] = chunk.resonanceKnob;
        resonanceScale[l] = v.filters.resonanceScale;
        ownSecondFilter[l] = !v.filters.singleFilter;
    }
}

void GroupControlLanes::scatter(SynthVoice* const* voices) const noexcept
{
    for (int l = 0; l < lanes; ++l)
    {
        SynthVoice& v = *voices[l];
        for (int k = 0; k < 2; ++k)
        {
            GlobalLFO& lfo = lfoOf(v, k);
            lfo.output = lfos.output[k][l];
            if (!lfos.on[k][l])
                continue;
            lfo.elapsed = lfos.elapsed[k][l];
            lfo.phase = lfos.phase[k][l];
            lfo.holdPhase = lfos.holdPhase[k][l];
            lfo.heldValue = lfos.heldValue[k][l];
            lfo.fade = lfos.fadeOut[k][l];
        }
        v.sampleCounter = counter[l];
        v.pitch.glideFrequency = glideFrequency[l];
    }
}

void GroupControlLanes::stepLfos(SynthVoice* const* voices, const SynthParams& params, unsigned ended) noexcept
{
    const LFOParams* settings[2] = {&params.lfo1, &params.lfo2};
    for (int k = 0; k < 2; ++k)
    {
        if (!lfos.anyOn[k])
            continue;
        const LFOParams& p = *settings[k];
        const int32_t wave = p.wave;
        // A note that ended takes no step: its LFO stays as the last sample left it.
        double kept[3][maxLanes];
        for (unsigned bits = ended; bits != 0u; bits &= bits - 1u)
        {
            const int l = __builtin_ctz(bits);
            kept[0][l] = lfos.elapsed[k][l];
            kept[1][l] = lfos.phase[k][l];
            kept[2][l] = lfos.holdPhase[k][l];
        }
#if defined(__SSE2__)
        const unsigned wrapped =
            (voiceSimd() == VoiceSimd::avx2 ? stepLfoLanesAvx2 : stepLfoLanesSse2)(lfos, k, wave);
#else
        unsigned wrapped = 0;
        for (int l = 0; l < lanes; ++l)
        {
            lfos.fade[l] = lfoSteps::fade(lfos.elapsed[k][l], lfos.step[k][l], lfos.delay[k][l], lfos.fadeTime[k][l]);
            lfoSteps::advancePhase(lfos.phase[k][l], lfos.increment[k][l]);
            wrapped |= lfoSteps::advanceHold(lfos.holdPhase[k][l], lfos.increment[k][l]) ? 1u << l : 0u;
            lfos.shape[l] = lfoSteps::wave(wave, lfos.phase[k][l]);
        }
#endif
        for (unsigned bits = ended; bits != 0u; bits &= bits - 1u)
        {
            const int l = __builtin_ctz(bits);
            lfos.elapsed[k][l] = kept[0][l];
            lfos.phase[k][l] = kept[1][l];
            lfos.holdPhase[k][l] = kept[2][l];
        }
        for (int l = 0; l < lanes; ++l)
        {
            if (!lfos.on[k][l] || ((ended >> l) & 1u) != 0u)
                continue;
            // The sample-and-hold draws its next value from the voice's own generator.
            if ((wrapped >> l) & 1u)
            {
                GlobalLFO& lfo = lfoOf(*voices[l], k);
                lfos.holdPhase[k][l] -= std::floor(lfos.holdPhase[k][l]);
                lfos.heldValue[k][l] = lfo.randomRange(lfo.random);
            }
            const float fade = static_cast<float>(lfos.fade[l]);
            float shape;
            if (wave == 0)
                shape = static_cast<float>(std::sin(2.0 * std::numbers::pi * lfos.phase[k][l]));
            else if (wave == 3)
                shape = lfos.heldValue[k][l];
            else
                shape = static_cast<float>(lfos.shape[l]);
            const float y = shape * fade;
            lfos.fadeOut[k][l] = fade;
            lfos.output[k][l] = y;
            const LfoTerms t = lfoTerms(p, lfoDepth[k][l], y);
            lfoPitch[k + 1][l] = t.pitch;
            lfoFilter[k + 1][l] = t.filter;
            lfoAmp[k + 1][l] = t.amp;
        }
    }
}

void GroupControlLanes::control(SynthVoice& v, int l, const SynthParams& params, const float* e, const float* g,
                                float pitchMultiplier, float pitchBend, float fmSource,
                                SynthVoice::GroupStep& step) noexcept
{
    const int r0 = route[0][l];
    const int r1 = route[1][l];
    const int r2 = route[2][l];

    // Drift (every 32 samples, on the voice) and glide.
    int32_t n = counter[l];
    if (n % 32 == 0)
    {
        SynthVoiceSteps::stepDrift(v, drift[l], pitchBend);
        base[l] = v.pitch.baseFrequency;
        driftOctaves[l] = drift[l] > 0.001f ? drift[l] * 0.22f * v.pitch.driftNoise2 : 0.0f;
    }
    ++n;
    if (n < 0) // wrapped after years of sustain: keep the pacing phases intact
        n = 1;
    counter[l] = n;
    double f = base[l];
    if (glide[l])
    {
        const double previous = glideFrequency[l] > 0.0 ? glideFrequency[l] : f;
        f = previous + (f - previous) * static_cast<double>(glideCoefficient[l]);
    }
    glideFrequency[l] = f;
    const double f0 = f * (std::isfinite(pitchMultiplier) ? static_cast<double>(pitchMultiplier) : 1.0);

    // Path 1's cutoff: every sample under audio-rate filter FM, else at control ticks; the same
    // sums in the same order as the voice's own.
    const bool controlTick = n % 8 == 1;
    // Only the resonance knob glides inside a chunk: the chunk's resonances hold while it stays.
    const bool knobHeld = params.vcfReso == resonanceKnob[l];
    const bool audioFm = filterFm[l] && fmSource != 0.0f;
    step.coefficients = audioFm || controlTick;
    if (step.coefficients)
    {
        float exponent =
            params.vcfEgInt * e[0] + keyOctaves[0][l] + velocityOctaves[0][l] + lfoFilter[r0][l] + driftOctaves[l];
        if (pressureOn[l])
            exponent += pressureOctaves[l];
        if (timbreOn[l])
            exponent += timbreOctaves[l];
        if (audioFm)
            exponent += fmOctaves[l] * fmSource;
        step.exponent = exponent;
        step.resonance = knobHeld ? resonance[0][l] : SynthVoiceSteps::resonanceOf(params.vcfReso, resonanceScale[l]);
    }
    step.gain = SynthVoiceSteps::vcaGain(vcaGate[0][l], e[0], g[0]);
    step.amp = lfoAmp[r0][l];
    if (ownSecondFilter[l])
    {
        step.coefficients2 = controlTick;
        if (controlTick)
        {
            step.exponent2 = egInt2[l] * e[1] + keyOctaves[1][l] + velocityOctaves[1][l] + lfoFilter[r1][l] +
                             driftOctaves[l];
            step.resonance2 =
                knobHeld ? resonance[1][l]
                         : SynthVoiceSteps::resonanceOf(SynthParams::inherited(params.vco2VcfReso, params.vcfReso), resonanceScale[l]);
        }
        step.gain2 = SynthVoiceSteps::vcaGain(vcaGate[1][l], e[1], g[1]);
        step.amp2 = lfoAmp[r1][l];
    }

    // Pitch: while f0 and the LFOs' pitch terms stand where the voice's targets were last worked
    // out, groupPitch would find every VCO set and hand a cross-modulated VCO 1 the same target.
    const float pitches[3] = {lfoPitch[r0][l], lfoPitch[r1][l], lfoPitch[r2][l]};
    if (settled[l] && f0 == pitchF0[l] && pitches[0] == modPitch[0][l] && pitches[1] == modPitch[1][l] &&
        pitches[2] == modPitch[2][l])
    {
        step.retune[0] = step.retune[1] = step.retune[2] = false;
        step.target[0] = target0[l];
        return;
    }
    SynthVoiceSteps::groupPitch(v, f0, pitches, step.retune, step.target);
    settled[l] = true;
    pitchF0[l] = f0;
    for (int k = 0; k < 3; ++k)
        modPitch[k][l] = pitches[k];
    target0[l] = step.target[0];
}

} // namespace VynDSP
