#include "matching/SampleMatchHandOff.h"

#include <cmath>

namespace VynDSP::SampleMatchHandOff
{
namespace
{
// Rack slot 0 takes the tape module, slot 1 the Dimension D chorus for a wide sample.
constexpr int tapeModuleType = 0;
constexpr int dimensionChorusType = 5;
constexpr float dimensionRate = 2.5f;
constexpr float dimensionDepth = 5.0f;
// Below this the sample's side energy is room or noise, not a chorus worth recreating.
constexpr float chorusWidthThreshold = 0.22f;
// Mix levels below this are the detectors' floor: the rest of the effect is left alone.
constexpr float effectMixThreshold = 0.05f;
constexpr float keyModelThreshold = 0.001f;

class Builder
{
public:
    std::vector<Setting> list;

    void value(ParamId id, float v) { list.push_back({id, v, false}); }
    void value(ParamId id, int v) { list.push_back({id, static_cast<float>(v), false}); }
    void flag(ParamId id, bool on) { list.push_back({id, on ? 1.0f : 0.0f, true}); }
};
} // namespace

std::vector<Setting> settingsFor(const SampleAnalysisResult& r)
{
    Builder b;
    b.flag(pid("SYNTH_OUTPUT"), true);
    b.value(pid("SYNTH_VCA_EG_MODE"), 0);
    b.flag(pid("SYNTH_VCO1_ON"), true);
    b.value(pid("SYNTH_VCO1_SCALE"), r.vco1Scale);
    b.value(pid("SYNTH_VCO1_WAVE"), r.vco1Wave);
    b.value(pid("SYNTH_VCO1_PW"), r.vco1PulseWidth);
    b.value(pid("SYNTH_VCO1_DETUNE"), r.vco1Detune);
    b.flag(pid("SYNTH_VCO2_ON"), r.vco2On);
    if (r.vco2On)
    {
        b.value(pid("SYNTH_VCO2_SCALE"), r.vco2Scale);
        b.value(pid("SYNTH_VCO2_WAVE"), r.vco2Wave);
        b.value(pid("SYNTH_VCO2_DETUNE"), r.vco2Detune);
    }
    b.value(pid("SYNTH_SUB_LEVEL"), r.subLevel);
    b.value(pid("SYNTH_SUB_OCT"), r.subOctave);
    b.value(pid("SYNTH_SUB_WAVE"), r.subWave);
    b.value(pid("SYNTH_VCF_CUTOFF"), r.filterCutoff);
    b.value(pid("SYNTH_VCF_RESO"), r.filterResonance);
    b.value(pid("SYNTH_VCF_EG_INT"), r.filterEnvAmount);
    b.value(pid("SYNTH_VCF_DRIVE"), r.filterDrive);
    b.value(pid("SYNTH_VCF_MODE"), r.filterMode);
    b.value(pid("SYNTH_HPF_CUTOFF"), r.highPassCutoff);
    b.value(pid("SYNTH_JUNO_CHORUS"), r.chorusMode);
    if (r.hammerStrike > keyModelThreshold)
        b.value(pid("SYNTH_HAMMER_STRIKE"), r.hammerStrike);
    if (r.tineBark > keyModelThreshold)
        b.value(pid("SYNTH_TINE_BARK"), r.tineBark);
    if (r.keyboardTracking >= 0)
        b.value(pid("SYNTH_VCF_KBD_TRACK"), r.keyboardTracking);
    b.value(pid("SYNTH_EG_ATTACK"), r.envAttack);
    b.value(pid("SYNTH_EG_DECAY"), r.envDecay);
    b.value(pid("SYNTH_EG_SUSTAIN"), r.envSustain);
    b.value(pid("SYNTH_EG_RELEASE"), r.envRelease);

    b.flag(pid("BRASS_OUTPUT"), r.brassOn);
    if (r.brassOn)
    {
        b.flag(pid("BRASS_SCALE_16"), r.brass16);
        b.flag(pid("BRASS_SCALE_8"), r.brass8);
        b.value(pid("BRASS_VCF_CUTOFF"), r.brassCutoff);
        b.value(pid("BRASS_VCF_RESO"), r.brassResonance);
        b.value(pid("BRASS_VCF_EG_INT"), r.brassEnvAmount);
        b.value(pid("BRASS_EG_ATTACK"), r.brassAttack);
        b.value(pid("BRASS_EG_DECAY"), r.brassDecay);
        b.value(pid("BRASS_EG_SUSTAIN"), r.brassSustain);
        b.value(pid("BRASS_EG_RELEASE"), r.brassRelease);
        b.value(pid("BRASS_VOLUME"), r.brassVolume);
        b.value(pid("BRASS_CHORUS"), r.brassChorus);
    }

    b.flag(pid("STRINGS_OUTPUT"), r.stringsOn);
    if (r.stringsOn)
    {
        b.flag(pid("STRINGS_SCALE_16"), r.strings16);
        b.flag(pid("STRINGS_SCALE_8"), r.strings8);
        b.flag(pid("STRINGS_SCALE_4"), r.strings4);
        b.value(pid("STRINGS_ATTACK"), r.stringsAttack);
        b.value(pid("STRINGS_DECAY"), r.stringsDecay);
        b.value(pid("STRINGS_SUSTAIN"), r.stringsSustain);
        b.value(pid("STRINGS_RELEASE"), r.stringsRelease);
        b.flag(pid("STRINGS_ENSEMBLE_ON"), r.stringsEnsemble);
        b.value(pid("STRINGS_EQ_HIGH"), r.stringsEqHigh);
        b.value(pid("STRINGS_EQ_LOW"), r.stringsEqLow);
        b.value(pid("STRINGS_VOLUME"), r.stringsVolume);
    }

    b.value(pid("DELAY_MIX"), r.delayMix);
    if (r.delayMix > effectMixThreshold)
    {
        b.value(pid("DELAY_TIME"), r.delayTime);
        b.value(pid("DELAY_FEEDBACK"), r.delayFeedback);
        b.flag(pid("DELAY_PINGPONG"), r.delayPingPong);
    }
    b.value(pid("REVERB_MIX"), r.reverbMix);
    if (r.reverbMix > effectMixThreshold)
    {
        b.value(pid("REVERB_SIZE"), r.reverbSize);
        b.value(pid("REVERB_DAMP"), r.reverbDamp);
    }

    b.flag(pid("FX_RACK_ON"), r.fxRackOn);
    if (r.fxRackOn)
    {
        b.flag(pid("FX_SLOT_0_ON"), r.tapeOn);
        if (r.tapeOn)
        {
            b.value(pid("FX_SLOT_0_TYPE"), tapeModuleType);
            b.value(pid("FX_SLOT_0_P1"), r.tapeDrive);
        }
        const bool wide = r.stereoWidth > chorusWidthThreshold;
        b.flag(pid("FX_SLOT_1_ON"), wide);
        if (wide)
        {
            b.value(pid("FX_SLOT_1_TYPE"), dimensionChorusType);
            b.value(pid("FX_SLOT_1_P1"), dimensionRate);
            b.value(pid("FX_SLOT_1_P2"), dimensionDepth);
        }
    }
    return std::move(b.list);
}

void apply(const SampleAnalysisResult& result, juce::AudioProcessorValueTreeState& parameters)
{
    if (!result.success)
        return;
    for (const auto& setting : settingsFor(result))
    {
        auto* parameter = parameters.getParameter(setting.id.text);
        if (parameter == nullptr || !std::isfinite(setting.value))
            continue;
        const float normalised =
            setting.isSwitch ? (setting.value != 0.0f ? 1.0f : 0.0f) : parameter->convertTo0to1(setting.value);
        parameter->setValueNotifyingHost(normalised);
    }
}

} // namespace VynDSP::SampleMatchHandOff
