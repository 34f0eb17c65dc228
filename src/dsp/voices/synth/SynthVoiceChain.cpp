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

float strikeAndBark(SynthVoice& v, float x) noexcept
{
    // i. Hammer transient.
    if (v.plan.hammerOn && (v.hammer.thumpLevel > 1e-5f || v.hammer.barkLevel > 1e-5f))
    {
        v.hammer.barkPhase += v.hammer.barkIncrement;
        if (v.hammer.barkPhase >= 1.0)
            v.hammer.barkPhase -= 1.0;
        v.hammer.noiseState = xorshift32(v.hammer.noiseState);
        const float noise = signedUnit(v.hammer.noiseState);
        const float oldCosine = v.hammer.thumpCosine;
        v.hammer.thumpSine += v.hammer.thumpCosine * v.hammer.thumpOmega;
        v.hammer.thumpCosine = v.hammer.thumpCosine - (v.hammer.thumpOmega * v.hammer.thumpSine + 0.16f * oldCosine);
        const float bark = 0.28f * noise + 0.72f * static_cast<float>(std::sin(kRadiansPerCycle * v.hammer.barkPhase));
        x += v.hammer.thumpSine * v.hammer.thumpLevel + bark * v.hammer.barkLevel;
        v.hammer.thumpLevel *= v.hammer.thumpDecay;
        v.hammer.barkLevel *= v.hammer.barkDecay;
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

void applyRetunes(SynthVoice& v) noexcept
{
    const SynthVoice::OscillatorStep& step = v.oscillatorStep;
    for (int k = 0; k < 3; ++k)
        if (step.retune[k])
            v.retuneVco(k, step.target[k], step.rate);
}

OscillatorSamples oscillatorSubSample(SynthVoice& v, const SynthParams& params) noexcept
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
    SawLanes& vcos = *v.vcoSlot.lanes;
    const double vco1StartPhase = vcos.phase(v.vcoLane(0));
    bool wrapped = false;
    double wrapFraction = 0.0;
    float o = 0.0f;
    if (step.vco1Renders)
        o = vcos.renderOscillator(v.vcoLane(0), false, 0.0, &wrapped, &wrapFraction);
    if (step.fold)
        o = v.oscillators.wavefolder.process(o, params.vco1Wavefold, v.plan.warpMode);

    float m = 0.0f;
    if (step.vco2Live)
    {
        const bool syncNow = step.sync && wrapped;
        m = vcos.renderOscillator(v.vcoLane(1), syncNow, syncNow ? wrapFraction : 0.0, nullptr, nullptr);
    }
    const float a = step.vco3Live ? vcos.renderOscillator(v.vcoLane(2), false, 0.0, nullptr, nullptr) : 0.0f;
    v.lastVco(0) = o;
    v.lastVco(1) = m;
    v.lastVco(2) = a;

    // f. Sub-oscillator, phase-locked to VCO 1 through a cycle divider.
    const float s =
        v.plan.subOn ? v.renderSub(v.plan.subDivider, vco1StartPhase, vcos.increment(v.vcoLane(0)), wrapped) : 0.0f;
    return {{o, m, a}, s};
}
} // namespace SynthVoiceSteps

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
