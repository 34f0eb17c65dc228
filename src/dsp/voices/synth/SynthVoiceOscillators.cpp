/*
 * Moves oscillator state between lanes and objects and renders from whichever copy is current. A
 * set bit in inLanes, or inLane for the sub, marks the lane copy as the live one; otherwise the
 * object is. Rebinding brings state back to the objects, switches bank and slot, then homes what
 * qualifies. Rendering steps the lane directly when it can, and otherwise loads the object,
 * renders there and stores the result back, so the next sample may use either route.
 */
#include "dsp/voices/synth/SynthVoice.h"

#include "dsp/voices/osc/SawLaneKernel.h"

#include <algorithm>
#include <bit>
#include <cmath>

// Where a voice's VCOs and sub-oscillator keep their running state, the engine's lanes or their
// own objects, and the steps that render them there one sample at a time.

namespace VynDSP
{

void SynthVoice::bindOscillators(SawLanes& lanes, int slot) noexcept
{
    slot = std::clamp(slot, 0, vcoRowStride - 1);
    if (&lanes == vcoSlot.lanes && slot == vcoSlot.slot)
        return;
    // State must leave the old lanes while vcoSlot still points at them; after the switch it could
    // no longer be reached.
    vcosToObjects();
    vcoSlot.lanes = &lanes;
    vcoSlot.slot = slot;
    homeVcos();
}

void SynthVoice::bindSub(StepwiseOscillatorLanes& lanes, int slot) noexcept
{
    slot = std::clamp(slot, 0, StepwiseOscillatorLanes::maxLanes - 1);
    if (&lanes == subSlot.lanes && slot == subSlot.slot)
        return;
    vcosToObjects();
    // Gain lives in the lane bank, not in the oscillator object, so getLane and setLane do not
    // carry it. It is copied while subSlot still names the old slot.
    lanes.setGain(slot, subSlot.lanes->gain(subSlot.slot));
    subSlot.lanes = &lanes;
    subSlot.slot = slot;
    homeVcos();
}

void SynthVoice::takeVcosOut() noexcept
{
    for (int k = 0; k < 3; ++k)
        if (vcoInLanes(k))
            vcoSlot.lanes->getLane(vcoLane(k), vco(k));
    vcoSlot.inLanes = 0;
    if (subSlot.inLane)
        subSlot.lanes->getLane(subSlot.slot, oscillators.sub, oscillators.subCycleCount);
    subSlot.inLane = false;
}

void SynthVoice::homeVcos() noexcept
{
    homeSawVcos();
    if (!subSlot.inLane && StepwiseOscillatorLanes::takesLane(oscillators.sub))
    {
        subSlot.lanes->setLane(subSlot.slot, oscillators.sub, oscillators.subCycleCount);
        subSlot.inLane = true;
    }
}

void SynthVoice::homeSawVcos() noexcept
{
    for (int k = 0; k < 3; ++k)
    {
        PolyBLEPOscillator& o = vco(k);
        // A VCO already in its lane is skipped, as setLane would overwrite its running state with
        // the object's older copy.
        if (vcoInLanes(k) || o.waveIndex != PolyBLEPOscillator::saw)
            continue;
        vcoSlot.lanes->setLane(vcoLane(k), o);
        vcoSlot.inLanes |= 1u << k;
    }
}

float SynthVoice::renderSub(int divider, double vco1StartPhase, double vco1Increment, bool wrapped) noexcept
{
    StepwiseOscillatorLanes& lanes = *subSlot.lanes;
    float out;
    if (subSlot.inLane && lanes.stepLane(subSlot.slot, divider, vco1StartPhase, vco1Increment, wrapped, out))
        return out;
    // Through the object: any other wave, or an increment out of the straight sine's range.
    PolyBLEPOscillator& sub = oscillators.sub;
    int32_t& cycle = oscillators.subCycleCount;
    if (subSlot.inLane)
        lanes.getLane(subSlot.slot, sub, cycle);
    // Brings the count into 0 to divider - 1 after a divider change: 3 with divider 2 becomes 1,
    // and -1 with divider 4 becomes 3. The divider must be positive.
    if (cycle >= divider || cycle < 0)
        cycle = ((cycle % divider) + divider) % divider;
    // The sub's phase is derived from VCO 1, so the two cannot drift apart: start phase 0.5 in
    // cycle 1 with divider 2 gives 0.75. The count advances only after rendering, because the
    // start phase precedes the wrap.
    const double p = (vco1StartPhase + cycle) / divider;
    sub.phase = p - std::floor(p);
    sub.phaseIncrement = std::max(vco1Increment / divider, 0.0);
    out = sub.render(false, 0.0, nullptr, nullptr) * lanes.gain(subSlot.slot) * 1.35f;
    if (wrapped)
        cycle = (cycle + 1) % divider;
    if (subSlot.inLane)
        lanes.setLane(subSlot.slot, sub, cycle);
    return out;
}

void SynthVoice::retuneVco(int k, double target, double rate) noexcept
{
    if (!vcoInLanes(k))
    {
        setOscillatorFrequency(vco(k), target, rate);
        return;
    }
    SawLanes& lanes = *vcoSlot.lanes;
    const int l = vcoLane(k);
    double f;
    if (movedFrequency(lanes.frequency(l), target, rate, f))
        lanes.setFrequency(l, f, f / rate);
}

float SynthVoice::renderVco(int k, bool syncIn, double syncFraction, bool* wrapped, double* wrapFraction) noexcept
{
    PolyBLEPOscillator& o = vco(k);
    if (!vcoInLanes(k))
        return o.render(syncIn, syncFraction, wrapped, wrapFraction);
    SawLanes& lanes = *vcoSlot.lanes;
    const int l = vcoLane(k);
    // Sync and leftover correction state are handled by the object alone. The residual is compared
    // by bits, so even -0.0f takes the object route.
    if (!(syncIn | o.syncedLastSample | o.shaperPrimed) && std::bit_cast<uint32_t>(o.pendingResidual) == 0u &&
        lanes.takesLane(l))
    {
        const double start = lanes.phase(l);
        const float out = lanes.stepLane(l);
        const double phase = lanes.phase(l);
        const bool didWrap = phase < start;
        if (wrapped != nullptr)
            *wrapped = didWrap;
        if (wrapFraction != nullptr)
        {
            // Share of the sample elapsed since the wrap: phase 0.02 at increment 0.08 gives 0.25.
            double fraction = 0.0;
            if (didWrap)
            {
                fraction = phase / lanes.increment(l);
                fraction = fraction > 1.0 ? 1.0 : (fraction > 0.0 ? fraction : 0.0);
            }
            *wrapFraction = fraction;
        }
        return out;
    }
    lanes.getLane(l, o);
    const float out = o.render(syncIn, syncFraction, wrapped, wrapFraction);
    lanes.setLane(l, o);
    return out;
}

// VCO k must already be in its lane, since the block route does not check. Otherwise each sample
// chooses its route afresh, so the lane can resume once the residual clears.
void SynthVoice::renderVcoRun(int k, float* out, int count) noexcept
{
    const PolyBLEPOscillator& o = vco(k);
    const int l = vcoLane(k);
    if (!(o.syncedLastSample | o.shaperPrimed) && std::bit_cast<uint32_t>(o.pendingResidual) == 0u &&
        vcoSlot.lanes->takesLane(l))
    {
        vcoSlot.lanes->renderLane(l, out, count);
        return;
    }
    for (int i = 0; i < count; ++i)
        out[i] = renderVco(k, false, 0.0, nullptr, nullptr);
}

} // namespace VynDSP
