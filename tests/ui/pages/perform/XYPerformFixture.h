#pragma once

// A processor with one extra preset of chosen sections at the end of its list, and a Perform
// XY page built on it, for the auto-map and configuration-text tests.

#include "../../editor/controls/ControlTestSupport.h"
#include "ProcessorProbe.h"
#include "presets/PresetData.h"
#include "processor/PluginProcessor.h"
#include "ui/pages/perform/PerformXYComponent.h"

#include <memory>

namespace orvelin::test::ui
{

struct PresetSections
{
    float synth = 0.0f, brass = 0.0f, strings = 0.0f; // volumes; 0 also switches the output off
    bool arp = false, seq = false;
};

inline VynDSP::PresetData presetRecord(const char* name, const char* category, PresetSections s)
{
    VynDSP::PresetData p;
    p.name = name;
    p.category = category;
    p.synth.volume = s.synth;
    p.synth.output = s.synth > 0.0f;
    p.brass.volume = s.brass;
    p.brass.output = s.brass > 0.0f;
    p.strings.volume = s.strings;
    p.strings.output = s.strings > 0.0f;
    p.arp.on = s.arp;
    p.seqOn = s.seq;
    return p;
}

class XYPageTest : public ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        home = std::make_unique<orvelin::test::ScopedTemporaryHome>();
        processor = std::make_unique<VynAudioProcessor>();
        chooseStartingPreset();
        page = std::make_unique<VynUI::PerformXYComponent>(processor->getEditorLink(), processor->getValueTreeState());
        page->setSize(1466, 444);
    }
    void TearDown() override
    {
        page.reset();
        processor.reset();
        home.reset();
        ControlTest::TearDown();
    }

    // Synthesizer only, no class word in name or category: the default class.
    virtual void chooseStartingPreset() { choosePreset(presetRecord("Plain", "", {8.0f})); }

    // Appends the record to the preset list and makes it the current program, as a preset
    // change does before the editor asks the page to adapt.
    void choosePreset(const VynDSP::PresetData& preset)
    {
        processor->getPresetManager().presetList.push_back(preset);
        ProcessorProbe::currentPresetIndex(*processor) = processor->getPresetManager().getNumPresets() - 1;
    }

    juce::RangedAudioParameter& param(const juce::String& id)
    {
        return *processor->getValueTreeState().getParameter(id);
    }

    void click(juce::Button& b)
    {
        b.triggerClick();
        orvelin::test::runMessageLoopFor(20);
    }

    std::unique_ptr<orvelin::test::ScopedTemporaryHome> home;
    std::unique_ptr<VynAudioProcessor> processor;
    std::unique_ptr<VynUI::PerformXYComponent> page;
};

inline const char* defaultClassText = "1;SYNTH_VCF_CUTOFF;SYNTH_VCF_RESO;0;SYNTH_CROSS_MOD;SYNTH_FILTER_FM;0;"
                                      "SYNTH_VCO1_WAVEFOLD;SYNTH_HPF_CUTOFF;0;DELAY_MIX;REVERB_MIX;0";

} // namespace orvelin::test::ui
