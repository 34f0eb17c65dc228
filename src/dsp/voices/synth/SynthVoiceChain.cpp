// The oversampled audio chain of one synthesizer voice's sample, after its control step: the
// oscillators and the filter inputs, the filters, and the VCA and transient on the way to the
// drive. And the sample of a voice that plays a key model in place of its oscillators.

#include "dsp/voices/synth/DriveShaper.h"
#include "dsp/voices/synth/SynthVoice.h"
#include "dsp/voices/synth/SynthVoiceMath.h"
#include "dsp/voices/synth/SynthVoiceSteps.h"

#include "dsp/core/DspMath.h"

#include <algorithm>
#include <cmath>

namespace VynDSP
{

// Kept in SynthVoiceSteps with outside linkage, as the control step's helpers are.
namespace SynthVoiceSteps
{
using namespace SynthVoiceMath;

// g. Filter inputs of sub-sample i from the oscillators and the sub-oscillator. The filters
// themselves run later over all the sub-samples of this sample in one go: each sub-sample's
// saturating stages are a long chain of dependent steps, and taking the sub-samples together
// lets the processor overlap those chains.
void mixFilterInputs(SynthVoice& v, const SynthParams& params, int i, float o, float m, float a, float s) noexcept
{
    const bool capture = v.inFlight.startDeclick && i == 0;
    auto& filterIn = v.inFlight.filterIn;
    if (v.filters.singleFilter)
    {
        float x = s;
        if (params.vco1On)
            x += o;
        if (params.vco2On)
            x += 0.95f * m;
        if (params.vco3On)
            x += 0.95f * a;
        filterIn[0][i] = carryStep(x, v.filterInputLast(), v.output.filterInputOffset, capture,
                                   v.output.subSampleDeclickCoefficient);
    }
    else
    {
        if (params.vco1On || v.plan.subOn)
        {
            filterIn[0][i] = carryStep(params.vco1On ? s + o : s, v.filterInputLast(), v.output.filterInputOffset,
                                       capture, v.output.subSampleDeclickCoefficient);
        }
        else
        {
            v.filterInputLast() = 0.0f;
            v.output.filterInputOffset = 0.0f;
        }
        filterIn[1][i] = 0.95f * m;
        filterIn[2][i] = 0.95f * a;
    }
}

float strikeAndBark(SynthVoice& v, float x) noexcept
{
    // i. Hammer transient.
    if (v.plan.hammerOn && (v.hammer.hammerThumpLevel > 1e-5f || v.hammer.hammerBarkLevel > 1e-5f))
    {
        v.hammer.hammerBarkPhase += v.hammer.hammerBarkIncrement;
        if (v.hammer.hammerBarkPhase >= 1.0)
            v.hammer.hammerBarkPhase -= 1.0;
        v.hammer.hammerNoiseState = xorshift32(v.hammer.hammerNoiseState);
        const float noise = signedUnit(v.hammer.hammerNoiseState);
        const float oldCosine = v.hammer.hammerThumpCosine;
        v.hammer.hammerThumpSine += v.hammer.hammerThumpCosine * v.hammer.hammerThumpOmega;
        v.hammer.hammerThumpCosine =
            v.hammer.hammerThumpCosine - (v.hammer.hammerThumpOmega * v.hammer.hammerThumpSine + 0.16f * oldCosine);
        const float bark =
            0.28f * noise + 0.72f * static_cast<float>(std::sin(kRadiansPerCycle * v.hammer.hammerBarkPhase));
        x += v.hammer.hammerThumpSine * v.hammer.hammerThumpLevel + bark * v.hammer.hammerBarkLevel;
        v.hammer.hammerThumpLevel *= v.hammer.hammerThumpDecay;
        v.hammer.hammerBarkLevel *= v.hammer.hammerBarkDecay;
    }

    // j. Bark.
    if (v.plan.barkAmount > 0.0f)
    {
        float y = v.plan.barkGain * x;
        y = y + std::abs(y) * 0.2f * v.plan.barkAmount * y;
        x = fastTanh(y) * v.plan.barkMakeup;
    }
    return x;
}

[[gnu::noinline]] void prepareDriveGeneral(SynthVoice& v) noexcept
{
    const int numSubSamples = v.inFlight.subSamples;
    const bool startDeclick = v.inFlight.startDeclick;
    const auto& filterOut = v.inFlight.filterOut;
    const bool path1Filtered = v.inFlight.runPath[0];
    const bool hp1 = v.inFlight.highPass[0];
    const bool hp2 = v.inFlight.highPass[1];
    const bool hp3 = v.inFlight.highPass[2];
    const float gain1 = v.inFlight.pathGain[0];
    const float gain2 = v.inFlight.pathGain[1];
    const float gain3 = v.inFlight.pathGain[2];
    const float amp1 = v.inFlight.pathAmp[0];
    const float amp2 = v.inFlight.pathAmp[1];
    const float amp3 = v.inFlight.pathAmp[2];
    for (int i = 0; i < numSubSamples; ++i)
    {
        // High-pass and VCA.
        const bool capture = startDeclick && i == 0;
        float h;
        if (v.filters.singleFilter)
        {
            float y = filterOut[0][i];
            if (hp1)
                y = v.filters.highPass1.process(y);
            h = y * amp1 * gain1;
        }
        else
        {
            h = 0.0f;
            if (path1Filtered)
            {
                float y = filterOut[0][i];
                if (hp1)
                    y = v.filters.highPass1.process(y);
                h += y * gain1 * amp1;
            }
            if (v.inFlight.runPath[1])
            {
                float y = filterOut[1][i];
                if (hp2)
                    y = v.filters.highPass2.process(y);
                h += y * gain2 * amp2;
            }
            if (v.inFlight.runPath[2])
            {
                float y = filterOut[2][i];
                if (hp3)
                    y = v.filters.highPass3.process(y);
                h += y * gain3 * amp3;
            }
        }

        const float x = carryStep(h * v.oscillators.oscillatorNorm * v.note.velocity, v.preDriveLast(),
                                  v.output.preDriveOffset, capture, v.output.subSampleDeclickCoefficient);
        v.inFlight.driveIn[i] = strikeAndBark(v, x);
    }
}
} // namespace SynthVoiceSteps

void SynthVoiceSteps::applyRetunes(SynthVoice& v) noexcept
{
    const SynthVoice::OscillatorStep& step = v.oscillatorStep;
    for (int k = 0; k < 3; ++k)
        if (step.retune[k])
            v.retuneVco(k, step.target[k], step.rate);
}

namespace SynthVoiceSteps
{
// oscillatorSubSample, inlined into renderOscillators' loop.
[[gnu::always_inline]] inline OscillatorSamples stepVoiceOscillators(SynthVoice& v, const SynthParams& params) noexcept
{
    const SynthVoice::OscillatorStep& step = v.oscillatorStep;
    const double rate = step.rate;
    // a. Cross modulation from each source's previous output: VCO 2 -> 1, VCO 3 -> 2, VCO 1 -> 3.
    for (int k = 0; k < 3; ++k)
    {
        const float x = step.crossMod[k];
        if (!(x > 0.0f))
            continue;
        const float s = v.lastVco((k + 1) % 3);
        v.retuneVco(k, crossModulated(step.target[k], s, x), rate);
        if (v.plan.pulse[k])
            v.vcoWave(k).pulseWidth = crossModulatedWidth(v.oscillators.pulseWidth[k], s, x);
    }

    // b-e. Oscillators; VCO 1 is the sync master and the sub-oscillator's clock.
    const double vco1StartPhase = v.vcoPhase(0);
    bool wrapped = false;
    double wrapFraction = 0.0;
    float o = 0.0f;
    if (step.vco1Renders)
        o = v.renderVco(0, false, 0.0, &wrapped, &wrapFraction);
    if (step.fold)
        o = v.oscillators.wavefolder.process(o, params.vco1Wavefold, v.plan.warpMode);

    float m = 0.0f;
    if (step.vco2Live)
    {
        const bool syncNow = step.sync && wrapped;
        m = v.renderVco(1, syncNow, syncNow ? wrapFraction : 0.0, nullptr, nullptr);
    }
    const float a = step.vco3Live ? v.renderVco(2, false, 0.0, nullptr, nullptr) : 0.0f;
    v.lastVco(0) = o;
    v.lastVco(1) = m;
    v.lastVco(2) = a;

    // f. Sub-oscillator, phase-locked to VCO 1 through a cycle divider.
    const float s = v.plan.subOn ? v.renderSub(v.plan.subDivider, vco1StartPhase, v.vcoIncrement(0), wrapped) : 0.0f;
    return {{o, m, a}, s};
}
} // namespace SynthVoiceSteps

void SynthVoiceSteps::renderOscillators(SynthVoice& v, const SynthParams& params) noexcept
{
    applyRetunes(v);
    for (int i = 0; i < v.inFlight.subSamples; ++i)
    {
        const OscillatorSamples x = stepVoiceOscillators(v, params);
        mixFilterInputs(v, params, i, x.vco[0], x.vco[1], x.vco[2], x.sub);
    }
}

SynthVoiceSteps::OscillatorSamples SynthVoiceSteps::oscillatorSubSample(SynthVoice& v,
                                                                        const SynthParams& params) noexcept
{
    return stepVoiceOscillators(v, params);
}

void SynthVoiceSteps::takeFreeOscillators(SynthVoice& v, const SynthParams& params) noexcept
{
    const SynthVoice::OscillatorStep& step = v.oscillatorStep;
    const int numSubSamples = v.inFlight.subSamples;
    if (numSubSamples <= 0)
        return;
    if (v.filters.singleFilter && !step.fold && !v.inFlight.startDeclick && v.output.filterInputOffset == 0.0f)
    {
        // The common case: the shared filter's input straight from the VCOs, with no step to
        // carry; the same sums as below (what did not render adds nothing, and a sum that
        // starts at +0 is never -0, so leaving out an added zero changes nothing).
        const bool add1 = params.vco1On && step.vco1Renders;
        const bool add2 = params.vco2On && step.vco2Live;
        const bool add3 = params.vco3On && step.vco3Live;
        float x = 0.0f;
        for (int i = 0; i < numSubSamples; ++i)
        {
            x = 0.0f;
            if (add1)
                x += step.vcoOut[0][i];
            if (add2)
                x += 0.95f * step.vcoOut[1][i];
            if (add3)
                x += 0.95f * step.vcoOut[2][i];
            v.inFlight.filterIn[0][i] = x;
        }
        v.filterInputLast() = x;
        const int last = numSubSamples - 1;
        v.lastVco(0) = step.vco1Renders ? step.vcoOut[0][last] : 0.0f;
        v.lastVco(1) = step.vco2Live ? step.vcoOut[1][last] : 0.0f;
        v.lastVco(2) = step.vco3Live ? step.vcoOut[2][last] : 0.0f;
        return;
    }
    // What did not render reads as silence. All four slots are taken (the unused ones are never
    // read) so that the copies stay a few register moves.
    float o[4], m[4], a[4];
    for (int i = 0; i < 4; ++i)
    {
        o[i] = step.vco1Renders ? step.vcoOut[0][i] : 0.0f;
        m[i] = step.vco2Live ? step.vcoOut[1][i] : 0.0f;
        a[i] = step.vco3Live ? step.vcoOut[2][i] : 0.0f;
    }
    if (step.fold)
        for (int i = 0; i < numSubSamples; ++i)
            o[i] = v.oscillators.wavefolder.process(o[i], params.vco1Wavefold, v.plan.warpMode);
    v.lastVco(0) = o[numSubSamples - 1];
    v.lastVco(1) = m[numSubSamples - 1];
    v.lastVco(2) = a[numSubSamples - 1];

    if (!v.filters.singleFilter)
    {
        for (int i = 0; i < numSubSamples; ++i)
            mixFilterInputs(v, params, i, o[i], m[i], a[i], 0.0f);
        return;
    }
    // The shared filter's input, as mixFilterInputs makes it without a sub-oscillator.
    const bool vco1On = params.vco1On;
    const bool vco2On = params.vco2On;
    const bool vco3On = params.vco3On;
    for (int i = 0; i < numSubSamples; ++i)
    {
        float x = 0.0f;
        if (vco1On)
            x += o[i];
        if (vco2On)
            x += 0.95f * m[i];
        if (vco3On)
            x += 0.95f * a[i];
        v.inFlight.filterIn[0][i] = carryStep(x, v.filterInputLast(), v.output.filterInputOffset,
                                              v.inFlight.startDeclick && i == 0, v.output.subSampleDeclickCoefficient);
    }
}

void SynthVoiceSteps::prepareDrive(SynthVoice& v) noexcept
{
    if (v.filters.singleFilter && !v.inFlight.highPass[0] && !v.plan.hammerOn && v.plan.barkAmount <= 0.0f &&
        !v.inFlight.startDeclick && v.output.preDriveOffset == 0.0f)
    {
        // The common case: nothing but the shared path's VCA before the drive, and no step to
        // carry (prepareDriveGeneral gives the same, operation for operation).
        const float amp = v.inFlight.pathAmp[0];
        const float gain = v.inFlight.pathGain[0];
        float x = v.preDriveLast();
        for (int i = 0; i < v.inFlight.subSamples; ++i)
        {
            x = v.inFlight.filterOut[0][i] * amp * gain * v.oscillators.oscillatorNorm * v.note.velocity;
            v.inFlight.driveIn[i] = x;
        }
        v.preDriveLast() = x;
        return;
    }
    prepareDriveGeneral(v);
}

SynthVoice::PhysicalPaces SynthVoice::physicalPaces(const SynthParams& params) const noexcept
{
    return {{lfos.voiceLfo1.paceFor(params.lfo1, 120.0), lfos.voiceLfo2.paceFor(params.lfo2, 120.0)}};
}

float SynthVoice::processPhysical(KernelSet set, const SynthParams& params, const PhysicalPaces& paces,
                                  float pitchMultiplier, float pitchBend)
{
    GroupControlLanes& lfoLanes = *control.lanes;
    const float lfo1 = lfoLanes.stepLfo(control.slot, 0, params.lfo1, paces.lfo[0], lfos.voiceLfo1);
    const float lfo2 = lfoLanes.stepLfo(control.slot, 1, params.lfo2, paces.lfo[1], lfos.voiceLfo2);
    const int route = lfoRouteFor(params.vco1LfoRoute, params.vco1LfoOn);
    LfoTerms terms;
    if (route == 1)
        terms = lfoTerms(params.lfo1, lfo1);
    else if (route == 2)
        terms = lfoTerms(params.lfo2, lfo2);

    const double bend = std::isfinite(pitchBend) ? static_cast<double>(pitchBend) : 0.0;
    const double multiplier = std::isfinite(pitchMultiplier) ? static_cast<double>(pitchMultiplier) : 1.0;
    const double ratio =
        std::exp2((static_cast<double>(detuneCents()) * 0.01 + bend + note.mpeBend + terms.pitch) / 12.0) * multiplier;
    const float m = keyModel.process(set, ratio);
    int32_t& counter = sampleCounter();
    ++counter;
    if (counter < 0)
        counter = 1;

    float l = m * terms.amp;
    float side = terms.amp * keyModel.weightedOutput;
    if (!std::isfinite(l))
        l = 0.0f;
    if (!std::isfinite(side))
        side = 0.0f;

    // The key models bypass the drive: their output and its side signal take the declick alone.
    VoiceOutputLanes& lanes = *output.lanes;
    const bool restarted = lanes.takeDeclickPending(output.slot);
    const float coefficient = lanes.declickCoefficientOf(output.slot);
    l = drive::declickStep(l, restarted, restarted, coefficient, declickFloor, lanes.declickOffsetOf(output.slot),
                           lanes.lastOutputOf(output.slot));
    drive::declickStep(side, restarted, restarted, coefficient, declickFloor, output.sideDeclickOffset,
                       output.sideOutput);
    return l;
}

} // namespace VynDSP
