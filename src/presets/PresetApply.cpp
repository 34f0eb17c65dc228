#include "presets/PresetApply.h"

#include "presets/PresetApplyTable.h"

#include <algorithm>
#include <cmath>

namespace VynDSP::PresetApply
{
namespace
{
using namespace PresetApplyTable;

constexpr float minTrimDb = -80.0f;
constexpr float maxTrimDb = 24.0f;

// Writes plain values through each parameter's own range conversion, which clamps into the
// range and snaps to the step. Unknown IDs are skipped; so is anything that is not a finite
// number, so the parameter keeps what it held.
struct ParameterWriter
{
    juce::AudioProcessorValueTreeState& tree;

    void setPlain(ParamId id, float plain) const
    {
        if (!std::isfinite(plain) || !id.valid())
            return;
        if (auto* parameter = tree.getParameter(id.text))
            parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
    }

    // The boolean assignment notifies only when the switch actually changes.
    void setFlag(ParamId id, bool on) const
    {
        if (!id.valid())
            return;
        if (auto* parameter = dynamic_cast<juce::AudioParameterBool*>(tree.getParameter(id.text)))
            *parameter = on;
    }

    // The field itself is checked too: a law may turn a non-finite field into a number.
    void operator()(ParamId id, const float& field, Conversion c) const
    {
        if (std::isfinite(field))
            setPlain(id, knobOf(field, c));
    }
    void operator()(ParamId id, const int32_t& field, Conversion c) const { setPlain(id, choiceOf(field, c)); }
    void operator()(ParamId id, const bool& field, Conversion c) const
    {
        setFlag(id, c.law == Law::FlagInverted ? !field : field);
    }

    static float knobOf(float v, Conversion c)
    {
        switch (c.law)
        {
        case Law::Scaled:
            return v * c.a;
        case Law::EnvelopeTime:
            return 10.0f * std::pow(std::max(v - c.a, 0.0f) / c.b, 0.4f);
        case Law::DelayTime:
            // Older presets stored seconds (up to 2); milliseconds are always above that.
            return v > 2.0f ? v / 1000.0f : v;
        default:
            return v;
        }
    }

    static float choiceOf(int32_t code, Conversion c)
    {
        switch (c.law)
        {
        case Law::Oversampling:
            // Codes are factors 1x, 2x, 4x; the choice lists 2x first and 1x last.
            if (code == 0)
                return 2.0f;
            return code >= 2 ? 1.0f : 0.0f;
        case Law::SilenceNote:
            return code == 4 ? 1.0f : code == 6 ? 2.0f : code == 8 ? 3.0f : 0.0f;
        default:
            return static_cast<float>(code);
        }
    }
};

void applyRack(const PresetData& preset, const ParameterWriter& writer)
{
    const bool on = preset.fxRackOn;
    writer.setFlag(pid("FX_RACK_ON"), on);
    if (on)
    {
        writer.setPlain(pid("FX_RACK_OUT_VOL"), preset.fxRackOutVol);
        writer.setFlag(pid("FX_RACK_SOFTCLIP"), preset.fxRackSoftClip);
    }
    // With the rack off the preset still names each slot's module and switch, but keeps the
    // user's knob settings, so switching the rack on later finds them as they were.
    for (int n = 0; n < PresetData::numFXSlots; ++n)
    {
        const auto& slot = preset.fxSlots[n];
        writer.setFlag(slotOn.at(n), slot.on);
        writer.setPlain(slotType.at(n), static_cast<float>(slot.type));
        if (!on)
            continue;
        writer.setFlag(slotParallel.at(n), slot.parallel);
        for (int k = 0; k < PresetFXSlot::numKnobs; ++k)
            writer.setPlain(slotKnob.at(n, k + 1), slot.params[k]);
    }
}

void applySequencer(const PresetData& preset, const ParameterWriter& writer, ShaperStepEngine& shaper)
{
    const bool on = preset.seqOn || preset.category == "SEQ";
    writer.setFlag(pid("SEQ_ON"), on);
    if (!on)
        return;
    const int index = std::max(preset.seqPattern, 0); // -1 names no pattern: the first one
    if (index >= static_cast<int>(shaper.patterns.size()))
        return;
    shaper.pendingPatternIndex.store(index);
    applyPatternSettings(shaper.patterns[static_cast<size_t>(index)], writer.tree);
}
} // namespace

void applyPatternSettings(const SequencePreset& pattern, juce::AudioProcessorValueTreeState& tree)
{
    const ParameterWriter writer {tree};
    writer.setPlain(pid("SEQ_LENGTH"), static_cast<float>(pattern.steps));
    writer.setPlain(pid("SEQ_RATE"), static_cast<float>(pattern.rateIndex));
    writer.setPlain(pid("SEQ_SWING"), pattern.swing * 100.0f);
    writer.setPlain(pid("SEQ_SMOOTH"), pattern.smooth * 100.0f);
    writer.setPlain(pid("SEQ_VOL_DEPTH"), pattern.volDepth * 100.0f);
    writer.setPlain(pid("SEQ_FILTER_DEPTH"), pattern.filterDepth * 100.0f);
    writer.setPlain(pid("SEQ_FILTER_CUTOFF"), pattern.filterCutoffHz);
    writer.setPlain(pid("SEQ_FILTER_RESO"), pattern.filterReso * 100.0f);
    writer.setPlain(pid("SEQ_PAN_DEPTH"), pattern.panDepth * 100.0f);
    writer.setPlain(pid("SEQ_PITCH_DEPTH"), pattern.pitchDepth);
    writer.setPlain(pid("SEQ_MIX"), pattern.mix * 100.0f);
}

float outputTrimGain(float trimDb) noexcept
{
    const float db = std::isfinite(trimDb) ? std::clamp(trimDb, minTrimDb, maxTrimDb) : 0.0f;
    return std::pow(10.0f, db / 20.0f);
}

void applyToParameters(const PresetData& preset, juce::AudioProcessorValueTreeState& tree, ShaperStepEngine& shaper,
                       Locks locks)
{
    const ParameterWriter writer {tree};
    forEachParameterRow(preset, writer);
    if (!locks.fxRack)
        applyRack(preset, writer);
    if (!locks.sequencer)
        applySequencer(preset, writer, shaper);
}

} // namespace VynDSP::PresetApply
