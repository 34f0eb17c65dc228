#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The rack's two-state switches: a lit pill with an LED and a word. Their states come from button
// attachments; none of them talks to the processor.
namespace VynUI
{

// A slot on or bypassed.
class ModulePowerSwitch : public juce::ToggleButton
{
public:
    ModulePowerSwitch();
    void paint(juce::Graphics&) override;
};

// A slot in the series chain or on the parallel bus.
class ModuleRoutingSwitch : public juce::ToggleButton
{
public:
    ModuleRoutingSwitch();
    void paint(juce::Graphics&) override;
};

// The rack's output soft clip. Its LED turns from amber to red, and glows brighter, as the
// limiter works harder.
class SoftClipSwitch : public juce::ToggleButton
{
public:
    SoftClipSwitch();
    void paint(juce::Graphics&) override;

    // Takes the rack's soft-clip activity (its clipLevelDisplay) and repaints only when the LED
    // would visibly change, so a steady level costs the editor's timer no repaint.
    void followClipLevel(float engineLevel);

    // Soft-clip activity as last shown: 0 idle, 1 and above fully red.
    float clipLevel = 0.0f;
};

} // namespace VynUI
