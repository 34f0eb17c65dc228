#include "presets/PresetXml.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace VynDSP::PresetXml
{
namespace
{
// What a reader uses when an attribute is missing: nothing (the record keeps its value) or a
// number. Defaults that name another attribute are that attribute's field, already read.
using Missing = std::optional<double>;
constexpr Missing keep = std::nullopt;

Missing flag(bool b)
{
    return b ? 1.0 : 0.0;
}

const char* slotAttributeName(int slot, int field)
{
    static const auto names = []
    {
        static constexpr const char* suffixes[] = {"t", "on", "par", "p1", "p2", "p3", "p4", "p5"};
        std::array<std::array<std::string, 8>, PresetData::numFXSlots> table;
        for (int s = 0; s < PresetData::numFXSlots; ++s)
            for (int f = 0; f < 8; ++f)
                table[size_t(s)][size_t(f)] = "fx_" + std::to_string(s) + "_" + suffixes[f];
        return table;
    }();
    return names[size_t(slot)][size_t(field)].c_str();
}

// Every number attribute in the element's order: (attribute, field, missing rule). Both the
// writer and the reader walk this one list, so the two cannot drift apart. The missing rules
// are evaluated as the rows are visited, so a rule naming an earlier attribute sees the value
// just read for it.
template <typename Record, typename Row> void forEachNumberAttribute(Record& p, Row&& row)
{
    auto& s = p.synth;
    row("s1", s.vco1Scale, keep);
    row("s2", s.vco1Wave, keep);
    row("s3", s.vco1Pw, keep);
    row("s4", s.vco1PwmSpeed, keep);
    row("s5", s.vco1NoiseColor, keep);
    row("s6", s.vco2Scale, keep);
    row("s7", s.vco2Wave, keep);
    row("s8", s.vco2Detune, keep);
    row("s9", s.detuneMemory, keep);
    row("s10", s.vcfCutoff, keep);
    row("s11", s.vcfReso, keep);
    row("s12", s.vcfKbdTrack, keep);
    row("s13", s.vcfEgInt, keep);
    row("s14", s.cutoffFine, keep);
    row("s15", s.velToFilter, keep);
    row("s_vdrv", s.vcfDrive, 2.5);
    row("s16", s.vcaEgMode, keep);
    row("s17", s.egAttack, keep);
    row("s18", s.egDecay, keep);
    row("s19", s.egSustain, keep);
    row("s20", s.egRelease, keep);
    row("s21", s.soloRelease, keep);
    row("s22", s.assignMode, keep);
    row("s_legato", s.legato, 1.0);
    row("s23", s.split, keep);
    row("s24", s.portaTime, keep);
    row("s25", s.volume, keep);
    row("s26", s.output, keep);
    row("s27", s.lfo1.on, keep);
    row("s28", s.lfo1.wave, keep);
    row("s29", s.lfo1.target, keep);
    row("s30", s.lfo1.speed, keep);
    row("s31", s.lfo1.depth, keep);
    row("s32", s.lfo1.delay, keep);
    row("s33", s.lfo1.fadeTime, keep);
    row("s_sw", s.subWave, keep);
    row("s_adr", s.analogDrift, keep);
    row("s_cag", s.circuitAge, keep);
    row("s_tmp", s.temperament, keep);
    row("s_um", s.unisonMode, keep);
    row("s_udt", s.unisonDetune, keep);
    row("s_usp", s.unisonSpread, keep);
    row("s_vm", s.vcfMode, keep);
    row("s_sl", s.subLevel, keep);
    row("s_so", s.subOct, keep);
    row("s_hs", s.hardSync, keep);
    row("s_lfor", s.lfo1.retrigger, keep);
    row("s_lfo2_en", s.lfo2.on, keep);
    row("s_lfo2_wav", s.lfo2.wave, keep);
    row("s_lfo2_tgt", s.lfo2.target, keep);
    row("s_lfo2_spd", s.lfo2.speed, keep);
    row("s_lfo2_dpt", s.lfo2.depth, keep);
    row("s_lfo2_dly", s.lfo2.delay, keep);
    row("s_lfo2_fad", s.lfo2.fadeTime, keep);
    row("s_lfo2_ret", s.lfo2.retrigger, keep);
    // Files from before the LFO routes carried only the per-path LFO switches.
    row("s_v1_lforoute", s.vco1LfoRoute, flag(s.vco1LfoOn));
    row("s_v2_lforoute", s.vco2LfoRoute, flag(s.vco2LfoOn));
    row("s_v3_lforoute", s.vco3LfoRoute, flag(s.vco3LfoOn));
    row("s_xmod", s.crossMod, keep);
    row("s_ffm", s.filterFm, keep);
    row("s_wvf", s.vco1Wavefold, keep);
    row("s_wmd", s.warpMode, keep);
    row("s_jch", s.junoChorus, keep);
    row("s_vos", s.voiceOversampling, keep);
    row("s_vco", s.vcaCrossover, keep);
    row("s_vth", s.vcfThermal, keep);
    // Files from before paths 2 and 3 had their own filter and envelope play them as path 1.
    row("s_v2co", s.vco2VcfCutoff, s.vcfCutoff);
    row("s_v2res", s.vco2VcfReso, s.vcfReso);
    row("s_v2hpf", s.vco2HpfCutoff, s.hpfCutoff);
    row("s_v2vm", s.vco2VcfMode, s.vcfMode);
    row("s_v2kt", s.vco2VcfKbdTrack, s.vcfKbdTrack);
    row("s_v2egi", s.vco2VcfEgInt, s.vcfEgInt);
    row("s_v2vel", s.vco2VelToFilter, s.velToFilter);
    row("s_v2em", s.vco2VcaEgMode, s.vcaEgMode);
    row("s_v2a", s.vco2EgAttack, s.egAttack);
    row("s_v2d", s.vco2EgDecay, s.egDecay);
    row("s_v2s", s.vco2EgSustain, s.egSustain);
    row("s_v2r", s.vco2EgRelease, s.egRelease);
    row("s_v2sr", s.vco2SoloRelease, flag(s.soloRelease));
    row("s_v2lfo", s.vco2LfoOn, 1.0);
    row("s_v2xmod", s.vco2CrossMod, 0.0);
    row("s_v2ffm", s.vco2FilterFm, 0.0);
    row("s_v3on", s.vco3On, keep);
    row("s_v3sc", s.vco3Scale, keep);
    row("s_v3wf", s.vco3Wave, keep);
    row("s_v3dt", s.vco3Detune, keep);
    row("s_v3pw", s.vco3Pw, keep);
    row("s_v3pws", s.vco3PwmSpeed, keep);
    row("s_v3xmod", s.vco3CrossMod, 0.0);
    row("s_v3ffm", s.vco3FilterFm, 0.0);
    row("s_v3co", s.vco3VcfCutoff, s.vcfCutoff);
    row("s_v3res", s.vco3VcfReso, s.vcfReso);
    row("s_v3hpf", s.vco3HpfCutoff, s.hpfCutoff);
    row("s_v3vm", s.vco3VcfMode, s.vcfMode);
    row("s_v3kt", s.vco3VcfKbdTrack, s.vcfKbdTrack);
    row("s_v3egi", s.vco3VcfEgInt, s.vcfEgInt);
    row("s_v3vel", s.vco3VelToFilter, s.velToFilter);
    row("s_v3em", s.vco3VcaEgMode, s.vcaEgMode);
    row("s_v3a", s.vco3EgAttack, s.egAttack);
    row("s_v3d", s.vco3EgDecay, s.egDecay);
    row("s_v3s", s.vco3EgSustain, s.egSustain);
    row("s_v3r", s.vco3EgRelease, s.egRelease);
    row("s_v3sr", s.vco3SoloRelease, flag(s.soloRelease));
    row("s_v3lfo", s.vco3LfoOn, 1.0);
    row("s_v1lfo", s.vco1LfoOn, 1.0);
    row("s_hpf", s.hpfCutoff, keep);

    auto& b = p.brass;
    row("b1", b.scale16, keep);
    row("b2", b.scale8, keep);
    row("b3", b.vcfCutoff, keep);
    row("b4", b.vcfReso, keep);
    row("b5", b.vcfEgInt, keep);
    row("b6", b.egAttack, keep);
    row("b7", b.egDecay, keep);
    row("b8", b.egSustain, keep);
    row("b9", b.egRelease, keep);
    row("b10", b.multiTrigger, keep);
    row("b11", b.trigSelect, keep);
    row("b12", b.silenceNote, keep);
    row("b13", b.split, keep);
    row("b14", b.volume, keep);
    row("b15", b.output, keep);

    auto& t = p.strings;
    row("t1", t.scale16, keep);
    row("t2", t.scale8, keep);
    row("t3", t.scale4, keep);
    row("t4", t.attack, keep);
    row("t5", t.release, keep);
    row("t6", t.eqHigh, keep);
    row("t7", t.eqLow, keep);
    row("t8", t.reservedSwitch, keep);
    row("t9", t.reservedValueA, keep);
    row("t10", t.reservedValueB, keep);
    row("t11", t.vibratoOff, keep);
    row("t12", t.vibDelay, keep);
    row("t13", t.vibSpeed, keep);
    row("t14", t.vibInt, keep);
    row("t15", t.ensembleOff, keep);
    row("t16", t.kbdBalance, keep);
    row("t17", t.split, keep);
    row("t18", t.volume, keep);
    row("t19", t.output, keep);

    row("f1", p.flangerSpeed, keep);
    row("f2", p.flangerIntensity, keep);
    row("f3", p.flangerFeedback, keep);
    row("f4", p.flangerManual, keep);
    row("f5", p.flangerRouteSynth, keep);
    row("f6", p.flangerRouteBrass, keep);
    row("f7", p.flangerRouteStrings, keep);

    auto& a = p.arp;
    row("a1", a.on, keep);
    row("a2", a.latch, keep);
    row("a3", a.sync, keep);
    row("a4", a.rateSync, keep);
    row("a5", a.rateFree, keep);
    row("a6", a.mode, keep);
    row("a7", a.octave, keep);
    row("a8", a.gate, keep);
    row("a9", a.swing, keep);
    row("a_rat", a.ratchet, keep);
    row("a10", a.routeSynthe, keep);
    row("a11", a.routeBrass, keep);
    row("a12", a.routeStrings, keep);

    row("ef_dt", p.delayTimeMs, keep);
    row("ef_df", p.delayFeedback, keep);
    row("ef_dd", p.delayDamp, keep);
    row("ef_dm", p.delayMix, keep);
    row("ef_dp", p.delayPingPong, keep);
    row("ef_rs", p.reverbSize, keep);
    row("ef_rd", p.reverbDamp, keep);
    row("ef_rm", p.reverbMix, keep);
    row("ef_mt", p.transposeIndex, keep);
    row("ef_tv", p.totalVolume, keep);
    row("ef_tt", p.totalTune, keep);
    row("ef_trim", p.outputTrimDb, keep);
    row("ef_dvo", p.delayVibratoOn, keep);
    row("ef_dvi", p.delayVibratoIntensity, keep);
    row("ef_ji", p.joystickIntensity, keep);
    row("ef_js", p.joystickSpeed, keep);
    row("ef_jbo", p.joystickBounce, keep);

    row("at_vcf", p.atVcfCutoff, keep);
    row("at_vib", p.atVibrato, keep);
    row("at_xmod", p.atCrossMod, keep);
    row("at_bow", p.atBowing, keep);
    row("at_tim", p.mpeTimbreCutoff, keep);
    row("mpe_on", p.mpeEnabled, keep);

    // Sequencer presets from before the switch was stored are known by their category.
    row("seq_on", p.seqOn, flag(p.category == "SEQ"));
    row("seq_pat", p.seqPattern, keep);
    row("fx_on", p.fxRackOn, keep);
    row("fx_vol", p.fxRackOutVol, keep);
    row("fx_clip", p.fxRackSoftClip, keep);

    for (int i = 0; i < PresetData::numFXSlots; ++i)
    {
        auto& slot = p.fxSlots[i];
        row(slotAttributeName(i, 0), slot.type, keep);
        row(slotAttributeName(i, 1), slot.on, keep);
        row(slotAttributeName(i, 2), slot.parallel, keep);
        for (int k = 0; k < PresetFXSlot::numKnobs; ++k)
            row(slotAttributeName(i, 3 + k), slot.params[k], keep);
    }
}

// Attributes whose values other attributes' missing rules name, though they come later in
// the element; the reader takes them first.
bool isReadAhead(const char* name)
{
    for (const char* n : {"s_hpf", "s_v1lfo", "s_v2lfo", "s_v3lfo"})
        if (std::strcmp(n, name) == 0)
            return true;
    return false;
}

struct Writer
{
    juce::XmlElement& element;

    void operator()(const char* name, const int32_t& v, Missing) const { element.setAttribute(name, int(v)); }
    void operator()(const char* name, const bool& v, Missing) const { element.setAttribute(name, v ? 1 : 0); }
    // Widened to double, which the framework writes with enough digits to read back the same
    // float. A non-finite value (which no reader takes in) is written as its plain name, so the
    // reader falls back to the attribute's default.
    void operator()(const char* name, const float& v, Missing) const
    {
        if (std::isfinite(v))
            element.setAttribute(name, double(v));
        else
            element.setAttribute(name, std::isnan(v) ? "nan" : (v > 0.0f ? "inf" : "-inf"));
    }
};

struct Reader
{
    const juce::XmlElement& element;
    bool readAheadOnly = false;

    // The attribute's finite value, or the missing rule's.
    std::optional<double> valueOf(const char* name, Missing missing) const
    {
        if (auto v = parseFiniteNumber(element.getStringAttribute(name)))
            return v;
        return missing;
    }

    bool skips(const char* name) const { return readAheadOnly && !isReadAhead(name); }

    void operator()(const char* name, float& field, Missing missing) const
    {
        if (skips(name))
            return;
        // A finite double can still overflow a float; that is no number the record can hold.
        if (auto v = valueOf(name, missing); v && std::isfinite(float(*v)))
            field = float(*v);
    }

    // Integers are read as decimals and truncated toward zero, so "2.9" gives 2 and "-2.9" -2.
    void operator()(const char* name, int32_t& field, Missing missing) const
    {
        if (skips(name))
            return;
        if (auto v = valueOf(name, missing))
        {
            const double whole = std::trunc(*v);
            if (whole >= double(std::numeric_limits<int32_t>::min()) &&
                whole <= double(std::numeric_limits<int32_t>::max()))
                field = int32_t(whole);
        }
    }

    void operator()(const char* name, bool& field, Missing missing) const
    {
        if (skips(name))
            return;
        if (auto v = valueOf(name, missing))
            field = std::trunc(*v) != 0.0;
    }
};
} // namespace

std::optional<double> parseFiniteNumber(const juce::String& text)
{
    const auto trimmed = text.trim();
    const char* begin = trimmed.toRawUTF8();
    const char* end = begin + trimmed.getNumBytesAsUTF8();
    if (begin != end && *begin == '+')
        ++begin;
    if (begin == end)
        return std::nullopt;

    double value = 0.0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool isPresetElement(const juce::XmlElement& element)
{
    return element.hasTagName(presetTag) || element.hasTagName(legacyPresetTag);
}

std::unique_ptr<juce::XmlElement> toXml(const PresetData& preset)
{
    auto element = std::make_unique<juce::XmlElement>(presetTag);
    element->setAttribute("name", preset.name);
    element->setAttribute("category", preset.category);
    element->setAttribute("tags", preset.tags);
    forEachNumberAttribute(preset, Writer {*element});
    return element;
}

void fromXml(const juce::XmlElement& element, PresetData& preset)
{
    if (element.hasAttribute("name"))
        preset.name = element.getStringAttribute("name");
    else if (element.hasAttribute("n")) // the user programs of the plug-in state
        preset.name = element.getStringAttribute("n");
    else
        preset.name = "Untitled";
    preset.category = element.getStringAttribute("category", "Keys");
    preset.tags = element.getStringAttribute("tags", "Vintage");

    forEachNumberAttribute(preset, Reader {element, true});
    forEachNumberAttribute(preset, Reader {element, false});

    // Paths 2 and 3 that the element (or the record before it) left at an inherit sentinel
    // take the path 1 values, so the record reads as it plays.
    preset.synth.resolveVcoFilterEnvDefaults();
}

} // namespace VynDSP::PresetXml
