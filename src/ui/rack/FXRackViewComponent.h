#pragma once

#include "ui/editor/controls/CapsulePresetBar.h"
#include "ui/editor/controls/LockIconButton.h"
#include "ui/editor/controls/MasterPowerButton.h"
#include "ui/rack/FXModulesLookAndFeel.h"
#include "ui/rack/ModularRackCanvas.h"
#include "ui/rack/RackSlotSwitches.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class VynAudioProcessor;

namespace VynUI
{

class DerurodLookAndFeel;

// The effect rack page: a 40-pixel header with the rack's power, lock, chain selector, output
// knob and soft clip, over the module canvas in a horizontally scrolling view.
class FXRackViewComponent : public juce::Component
{
public:
    static constexpr int headerHeight = 40;
    // Pixels the view moves for one unit of wheel movement over the header.
    static constexpr float wheelStep = 120.0f;

    FXRackViewComponent(VynAudioProcessor& processor, juce::AudioProcessorValueTreeState& parameters,
                        DerurodLookAndFeel& editorLookAndFeel);
    ~FXRackViewComponent() override;

    // Width the canvas needs to show every slot at its natural width, with the rack's margins.
    int getContentWidth() const noexcept;

    // One header screw head centred on (x, y).
    static void drawRackScrew(juce::Graphics& g, float x, float y);

    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void visibilityChanged() override;
    void paint(juce::Graphics&) override;
    void resized() override;

private:
    VynAudioProcessor& processor;
    juce::AudioProcessorValueTreeState& parameters;
    DerurodLookAndFeel& editorLookAndFeel; // for the chain name dialog

public:
    // Outlives every component below that draws with it.
    FXModulesLookAndFeel fxLookAndFeel;
    ModularRackCanvas canvas;
    juce::Viewport viewport;
    MasterPowerButton powerButton {"FX RACK", {}};
    LockIconButton lockButton {"Lock FX Rack: Preserves active state and effects chain across presets"};
    CapsulePresetBar presetBar;
    juce::TextButton saveButton {"SAVE CHAIN"};
    juce::TextButton loadButton {"LOAD..."};
    SoftClipSwitch softClipSwitch;
    juce::Label rackOutLabel {{}, "RACK OUT"};
    juce::Slider rackOutKnob;
    // View position last set by the wheel over the header; laid out again on every resize.
    int scrollX = 0;

private:
    // Declared after the controls they bind, so they let go of them first.
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> powerAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> softClipAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> outVolAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FXRackViewComponent)
};

} // namespace VynUI
