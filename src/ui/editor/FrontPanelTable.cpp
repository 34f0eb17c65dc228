#include "ui/editor/FrontPanelTable.h"

#include "dsp/voices/osc/WavetableBank.h"

namespace VynUI
{
juce::Rectangle<int> captionBounds(const PanelControl& row) noexcept
{
    return row.captionBox + row.bounds.getPosition();
}

int findPanelControl(const juce::String& id)
{
    for (size_t i = 0; i < panelControls.size(); ++i)
        if (id == panelControls[i].id)
            return static_cast<int>(i);
    return -1;
}

juce::StringArray panelControlItems(const PanelControl& row)
{
    juce::StringArray items;
    if (juce::String(row.items) == "@waveInfos")
    {
        for (const auto& info : VynDSP::WavetableBank::waveInfos)
            items.add(info.shortName);
        return items;
    }
    items.addTokens(row.items, "|", "");
    items.removeEmptyStrings();
    return items;
}

bool isAlwaysHiddenControl(const juce::String& id)
{
    // The wave selectors and oscillator switches stand behind the waveform displays and the tab
    // lights; the other three have no place on this panel.
    static const juce::StringArray hidden {"SYNTH_VCO1_ON",       "SYNTH_VCO2_ON",     "SYNTH_VCO3_ON",
                                           "SYNTH_VCO1_WAVE",     "SYNTH_VCO2_WAVE",   "SYNTH_VCO3_WAVE",
                                           "SYNTH_DETUNE_MEMORY", "BRASS_TRIG_SELECT", "BRASS_SILENCE_NOTE"};
    return hidden.contains(id);
}
} // namespace VynUI
