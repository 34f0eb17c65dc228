/*
 * Moves effect chains between FXChainPreset records and the rack's parameters. Applying cleans
 * each value and writes it through host-notifying setters; capturing reads the plain values back
 * into a new record. The two are not mirror images: masterOn is captured but not applied, and
 * slotOrder is neither applied nor captured here. Both build their parameter IDs with slotId and
 * knobIds, so the two directions address the same parameters.
 */
#include "ui/rack/chains/FXChainPreset.h"

#include "ui/rack/ModularRackCanvas.h"

#include <algorithm>
#include <cmath>

namespace VynUI
{
namespace
{
// Slot numbers count from 0: slot 2 with "TYPE" gives "FX_SLOT_2_TYPE".
juce::String slotId(int slot, const char* what)
{
    return "FX_SLOT_" + juce::String(slot) + "_" + what;
}

// The IDs count from 1 while the array counts from 0, so p[4] belongs to "P5".
const char* const knobIds[FXSlotSetting::numKnobs] = {"P1", "P2", "P3", "P4", "P5"};

// The setter expects the normalised 0..1 value, so the plain one goes through the parameter's own
// range first.
void setPlain(juce::AudioProcessorValueTreeState& parameters, const juce::String& id, float plain)
{
    if (auto* param = parameters.getParameter(id))
        param->setValueNotifyingHost(param->convertTo0to1(plain));
}

void setSwitch(juce::AudioProcessorValueTreeState& parameters, const juce::String& id, bool on)
{
    setPlain(parameters, id, on ? 1.0f : 0.0f);
}

void setType(juce::AudioProcessorValueTreeState& parameters, const juce::String& id, int typeId)
{
    auto* param = parameters.getParameter(id);
    if (param == nullptr)
        return;
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*>(param))
    {
        // An unchanged type is not written again, so its listeners do not rebuild the slot.
        if (choice->getIndex() != typeId)
            choice->setValueNotifyingHost(choice->convertTo0to1(static_cast<float>(typeId)));
        return;
    }
    // A type parameter that is not a choice is written every time, changed or not.
    param->setValueNotifyingHost(param->convertTo0to1(static_cast<float>(typeId)));
}

// The plain value of a parameter, or nothing when the tree lacks it.
bool readPlain(const juce::AudioProcessorValueTreeState& parameters, const juce::String& id, float& out)
{
    if (auto* value = parameters.getRawParameterValue(id))
    {
        out = value->load();
        return true;
    }
    // `out` keeps its old value here, so callers must test the result before using it.
    return false;
}
} // namespace

const std::vector<FXChainPreset>& getFactoryFXChains()
{
    static const std::vector<FXChainPreset> factoryChains = buildFactoryFXChains();
    return factoryChains;
}

// The finite test must come first: clamping would let a NaN through. 12.5 becomes 10 and -1
// becomes 0, while an infinity gives the fallback, which is returned unclamped.
float sanitisedKnob(double value, float fallback)
{
    if (!std::isfinite(value))
        return fallback;
    return static_cast<float>(std::clamp(value, 0.0, 10.0));
}

FXSlotSetting sanitisedSlot(const FXSlotSetting& slot)
{
    auto safe = slot;
    if (safe.typeId < 0 || safe.typeId > FXSlotSetting::maxType)
        safe.typeId = FXSlotSetting::emptyType;
    for (auto& knob : safe.p)
        knob = sanitisedKnob(knob, 5.0f);
    return safe;
}

void applyFXChainToParameters(juce::AudioProcessorValueTreeState& parameters, const FXChainPreset& chain)
{
    setPlain(parameters, "FX_RACK_OUT_VOL", sanitisedKnob(chain.outVolume, FXChainPreset::defaultOutVolume));
    setSwitch(parameters, "FX_RACK_SOFTCLIP", chain.softClip);
    for (int n = 0; n < FXChainPreset::numSlots; ++n)
    {
        // A chain with two records still writes all six slots: slots 2 to 5 get the default
        // record, so nothing of the previous chain stays in them. Records past the sixth are
        // ignored.
        const auto slot = n < static_cast<int>(chain.slots.size()) ? sanitisedSlot(chain.slots[static_cast<size_t>(n)])
                                                                   : FXSlotSetting {};
        setType(parameters, slotId(n, "TYPE"), slot.typeId);
        setSwitch(parameters, slotId(n, "ON"), slot.enabled);
        setSwitch(parameters, slotId(n, "PARALLEL"), slot.parallel);
        for (int k = 0; k < FXSlotSetting::numKnobs; ++k)
            setPlain(parameters, slotId(n, knobIds[k]), slot.p[k]);
    }
    // FX_RACK_ON is left alone on purpose: loading a chain must not switch the rack on or off.
}

void applyFXChainPreset(juce::AudioProcessorValueTreeState& parameters, ModularRackCanvas& canvas,
                        const FXChainPreset& chain)
{
    applyFXChainToParameters(parameters, chain);
    canvas.updateSlotConfigs();
    canvas.resized();
    canvas.repaint();
}

FXChainPreset captureCurrentFXChain(const juce::AudioProcessorValueTreeState& parameters, const juce::String& name)
{
    FXChainPreset chain;
    chain.name = name.isEmpty() ? juce::String("User Chain") : name;
    chain.category = "User";

    // Reused for every read below; each use sits behind a successful readPlain, so a missing
    // parameter cannot pick up the previous one's value.
    float value = 0.0f;
    if (readPlain(parameters, "FX_RACK_ON", value))
        chain.masterOn = value > 0.5f;
    if (readPlain(parameters, "FX_RACK_OUT_VOL", value))
        chain.outVolume = value;
    if (readPlain(parameters, "FX_RACK_SOFTCLIP", value))
        chain.softClip = value > 0.5f;

    // Starts from default records, so whatever the tree lacks stays at empty, on, series or 5.0.
    chain.slots.resize(FXChainPreset::numSlots);
    for (int n = 0; n < FXChainPreset::numSlots; ++n)
    {
        auto& slot = chain.slots[static_cast<size_t>(n)];
        // Rounds rather than truncates, so a choice index held as 11.9999 reads as 12, not 11.
        if (readPlain(parameters, slotId(n, "TYPE"), value))
            slot.typeId = std::clamp(static_cast<int>(std::lround(value)), 0, FXSlotSetting::maxType);
        if (readPlain(parameters, slotId(n, "ON"), value))
            slot.enabled = value > 0.5f;
        if (readPlain(parameters, slotId(n, "PARALLEL"), value))
            slot.parallel = value > 0.5f;
        for (int k = 0; k < FXSlotSetting::numKnobs; ++k)
            if (readPlain(parameters, slotId(n, knobIds[k]), value))
                slot.p[k] = value;
    }
    return chain;
}

} // namespace VynUI
