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

constexpr int fullKeyboard = 1; // split choice: the section plays every key
constexpr int unTransposed = 2; // master transpose choice "0"
constexpr int rackSlots = 6;

class Builder
{
public:
    std::vector<Setting> list;

    void value(ParamId id, float v) { list.push_back({id, v, false}); }
    void value(ParamId id, int v) { list.push_back({id, static_cast<float>(v), false}); }
    void flag(ParamId id, bool on) { list.push_back({id, on ? 1.0f : 0.0f, true}); }
};
// The rest of the synthesizer as the search's renderings played it: one note through the first
// two oscillator paths, with nothing that moves, detunes, modulates or re-triggers it. What the
// user hears after the hand-off is then the sound that was scored, whatever the previous sound
// had switched on.
void renderedSynthSettings(Builder& b, const SampleAnalysisResult& r)
{
    // Oscillators: no third one, no warp, noise colour, sync or cross-modulation.
    b.value(pid("SYNTH_VCO1_PWM_SPEED"), 2.0f);
    b.value(pid("SYNTH_VCO1_WAVEFOLD"), 0.0f);
    b.value(pid("SYNTH_VCO1_NOISE_COLOR"), 0.0f);
    b.flag(pid("SYNTH_VCO3_ON"), false);
    b.flag(pid("SYNTH_HARD_SYNC"), false);
    b.flag(pid("SYNTH_DETUNE_MEMORY"), false);
    b.value(pid("SYNTH_CROSS_MOD"), 0.0f);
    b.value(pid("SYNTH_FILTER_FM"), 0.0f);
    b.value(pid("SYNTH_VCO2_CROSS_MOD"), 0.0f);
    b.value(pid("SYNTH_VCO2_FILTER_FM"), 0.0f);
    if (r.vco2On)
    {
        // The second oscillator runs through its own filter, amplifier and envelope, which the
        // renderings take from the first path.
        b.value(pid("SYNTH_VCO2_PW"), 5.0f);
        b.value(pid("SYNTH_VCO2_PWM_SPEED"), 2.0f);
        b.value(pid("SYNTH_VCO2_VCF_CUTOFF"), r.filterCutoff);
        b.value(pid("SYNTH_VCO2_VCF_RESO"), r.filterResonance);
        b.value(pid("SYNTH_VCO2_HPF_CUTOFF"), r.highPassCutoff);
        b.value(pid("SYNTH_VCO2_VCF_MODE"), r.filterMode);
        if (r.keyboardTracking >= 0)
            b.value(pid("SYNTH_VCO2_VCF_KBD_TRACK"), r.keyboardTracking);
        b.value(pid("SYNTH_VCO2_VCF_EG_INT"), r.filterEnvAmount);
        b.value(pid("SYNTH_VCO2_VEL_TO_FILTER"), 0.0f);
        b.value(pid("SYNTH_VCO2_VCA_EG_MODE"), 0);
        b.value(pid("SYNTH_VCO2_EG_ATTACK"), r.envAttack);
        b.value(pid("SYNTH_VCO2_EG_DECAY"), r.envDecay);
        b.value(pid("SYNTH_VCO2_EG_SUSTAIN"), r.envSustain);
        b.value(pid("SYNTH_VCO2_EG_RELEASE"), r.envRelease);
        b.flag(pid("SYNTH_VCO2_SOLO_RELEASE"), false);
    }

    // Filter, drive and amplifier colour at the values the renderings used.
    b.value(pid("SYNTH_CUTOFF_FINE"), 0.0f);
    b.value(pid("SYNTH_VEL_TO_FILTER"), 0.0f);
    b.value(pid("SYNTH_DRIVE_MODE"), 1);
    b.value(pid("SYNTH_VCA_CROSSOVER"), 3.5f);
    b.value(pid("SYNTH_VCF_THERMAL"), 4.0f);
    b.flag(pid("SYNTH_SOLO_RELEASE"), false);
    b.value(pid("SYNTH_KEY_ENGINE"), 0);
    b.value(pid("SYNTH_KEY_TONE"), 5.0f);
    b.value(pid("SYNTH_KEY_DECAY"), 5.0f);
    b.value(pid("SYNTH_KEY_UNISON"), 5.0f);

    // Nothing that moves or detunes the note: no drift, unison, LFO, glide, vibrato, step
    // shaper or arpeggio, every key played by the synthesizer at its equal-tempered pitch.
    b.value(pid("SYNTH_ANALOG_DRIFT"), 0.0f);
    b.value(pid("SYNTH_UNISON_MODE"), 0);
    b.flag(pid("LFO_ON"), false);
    b.flag(pid("LFO2_ON"), false);
    b.value(pid("SYNTH_PORTA_TIME"), 0.0f);
    b.value(pid("SYNTH_SPLIT"), fullKeyboard);
    b.value(pid("SYNTH_VEL_CURVE"), 0);
    b.value(pid("CIRCUIT_AGE"), 1);
    b.value(pid("TEMPERAMENT"), 0);
    b.value(pid("TOTAL_TUNE"), 0.0f);
    b.value(pid("MASTER_TRANSPOSE"), unTransposed);
    b.flag(pid("DELAY_VIBRATO_ON"), false);
    b.flag(pid("KEY_HOLD"), false);
    b.flag(pid("ARP_ON"), false);
    b.flag(pid("SEQ_ON"), false);
    for (const auto id : {pid("FLANGER_ROUTE_SYNTHE"), pid("FLANGER_ROUTE_BRASS"), pid("FLANGER_ROUTE_STRINGS")})
        b.flag(id, false);
}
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
    renderedSynthSettings(b, r);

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
        b.flag(pid("BRASS_MULTI_TRIGGER"), true);
        b.flag(pid("BRASS_TRIG_SELECT"), false);
        b.value(pid("BRASS_SPLIT"), fullKeyboard);
        b.value(pid("BRASS_CROSS_MOD"), 0.0f);
        b.value(pid("BRASS_FILTER_FM"), 0.0f);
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
        b.flag(pid("STRINGS_VIBRATO_ON"), false);
        b.value(pid("STRINGS_KBD_BALANCE"), 5.0f);
        b.value(pid("STRINGS_SPLIT"), fullKeyboard);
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
        // The rack was switched on for the two slots above; the previous sound's modules in the
        // others would play through it too.
        for (int n = 2; n < rackSlots; ++n)
            b.flag(paramFamily("FX_SLOT_{n}_ON").at(n), false);
    }
    return std::move(b.list);
}

void apply(const SampleAnalysisResult& result, juce::AudioProcessorValueTreeState& parameters)
{
    if (!result.success)
        return;
    // The match is one undo step of its own. The tree records parameter changes when it takes
    // them in (its timer, or a copy of the state), so the changes pending before the match are
    // taken in first, and the match's own are taken in before its step is closed.
    auto* undo = parameters.undoManager;
    if (undo != nullptr)
    {
        parameters.copyState();
        undo->beginNewTransaction("Sample match");
    }
    for (const auto& setting : settingsFor(result))
    {
        auto* parameter = parameters.getParameter(setting.id.text);
        if (parameter == nullptr || !std::isfinite(setting.value))
            continue;
        const float normalised =
            setting.isSwitch ? (setting.value != 0.0f ? 1.0f : 0.0f) : parameter->convertTo0to1(setting.value);
        parameter->setValueNotifyingHost(normalised);
    }
    if (undo != nullptr)
    {
        parameters.copyState();
        undo->beginNewTransaction();
    }
}

} // namespace VynDSP::SampleMatchHandOff
