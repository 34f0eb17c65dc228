#pragma once

#include "presets/PresetData.h"
#include "ui/pages/perform/XYTargetTable.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <map>
#include <memory>
#include <vector>

class EditorLink;

namespace VynUI
{

// Four XY pads side by side. Each pad moves its own two pad parameters and the two target
// parameters chosen for its axes; the processor keeps the same target pairs and is told of every
// mapping change at once.
class PerformXYComponent : public juce::Component, public juce::Timer, private juce::ChangeListener
{
public:
    struct ParamDef
    {
        juce::String paramID;
        juce::String displayName;
        juce::String group;
    };

    struct PadSlot
    {
        int index = 0;
        juce::String name;
        juce::String xParamID;
        juce::String yParamID;
        float x = 0.5f; // 0 at the left edge, 1 at the right
        float y = 0.5f; // 0 at the bottom edge, 1 at the top
        bool isDragging = false;
        bool springToCenter = false;
        juce::Rectangle<float> padArea;
        juce::Rectangle<float> cardBounds;
        std::unique_ptr<juce::TextButton> xButton, yButton, centerButton, springButton;
    };

    // Where and how large a pad's puck is drawn.
    struct PuckShape
    {
        juce::Point<float> centre;
        float radius = 0.0f;
        float haloAlpha = 0.0f;
    };

    static constexpr int numPads = 4;
    static constexpr int timerHz = 30;
    static constexpr float followThreshold = 0.002f;
    static constexpr int adaptedLabelMs = 1000;

    PerformXYComponent(EditorLink& link, juce::AudioProcessorValueTreeState& parameters);
    ~PerformXYComponent() override;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    // Following the targets runs only while the page is visible.
    void visibilityChanged() override;
    void timerCallback() override;

    // Auto-map: the current preset's class chooses all four pairs. Without force it acts only
    // while the auto-map switch is on; a current index outside the preset list does nothing.
    void adaptToCurrentPreset(bool force);
    void adaptMappingsToPreset(const VynDSP::PresetData& preset, bool force);

    // The configuration text (the 13-token form of VynDSP::PerformXYConfig). After every change
    // of the page the processor's performXYConfig holds this text, so a state saved while the
    // page is open carries the page as it is.
    juce::String getSerializedState() const;
    // Loads the pads from a text (12 or more tokens) and leaves the processor's text and target
    // pairs equal to the page's; a text it cannot read changes no pad.
    void restoreFromSerializedState(const juce::String& text);

    void setPadMapping(int pad, const juce::String& xID, const juce::String& yID);
    void populateAvailableParams();
    juce::String getParamShortName(const juce::String& paramID) const;
    juce::String getParamDisplayText(const juce::String& paramID, float normalisedValue) const;

    // The target menu of one axis of one pad, as data; empty for a pad index outside 0 to 3.
    XYTargetMenu buildParamMenu(int pad, bool isX) const;
    void showParamMenu(int pad, bool isX);
    // What a closed target menu does with its result: a dismissal (0 or less) or an ID the menu
    // never handed out changes nothing; a chosen row replaces that axis's target.
    void handleParamMenuResult(int pad, bool isX, int result, const std::map<int, juce::String>& paramIDsByItem);

    void setAutoAdaptEnabled(bool enabled);
    void beginPadGesture(int pad);
    void endPadGesture(int pad);
    void updatePadValuesFromMouse(int pad, juce::Point<float> position);
    void centrePad(int pad);
    void adaptButtonClicked();

    static constexpr float puckRadius = 10.5f;
    static constexpr float draggedPuckRadius = 12.5f;
    static constexpr float puckHaloWidth = 7.0f; // the glow around the puck's body
    // The puck's centre travels this far inside its area's edges, so the whole puck, glow
    // included, is drawn inside the area that takes the presses, never over the readout below.
    static constexpr float puckReach = draggedPuckRadius + puckHaloWidth;
    // Where the puck's centre may go: the area less the puck's reach on every side, but never
    // less than half of each side, so a small pad still has room to move.
    static juce::Rectangle<float> puckTravelOf(const PadSlot& pad);
    static PuckShape puckShapeOf(const PadSlot& pad);

    const PadSlot& getPad(int pad) const { return pads[static_cast<size_t>(pad)]; }
    PadSlot& getPad(int pad) { return pads[static_cast<size_t>(pad)]; }
    bool isAutoAdaptEnabled() const noexcept { return autoAdaptEnabled; }
    juce::TextButton& getAutoMapButton() { return *autoMapButton; }
    juce::TextButton& getAdaptButton() { return *adaptButton; }
    const std::vector<ParamDef>& getAvailableParams() const noexcept { return availableParams; }

private:
    EditorLink& link;
    juce::AudioProcessorValueTreeState& parameters;
    bool autoAdaptEnabled = true;
    std::unique_ptr<juce::TextButton> autoMapButton;
    std::unique_ptr<juce::TextButton> adaptButton;
    std::vector<ParamDef> availableParams;
    std::array<PadSlot, numPads> pads;
    // Off while the constructor runs: the editor restores the processor's text right after it
    // builds the page, so the page must not overwrite that text first.
    bool publishesConfig = false;

    static bool isPadIndex(int pad) noexcept { return pad >= 0 && pad < numPads; }
    // The pad's four parameters in writing order: pad X, pad Y, X target, Y target; an ID that
    // names no parameter gives nullptr.
    std::array<juce::RangedAudioParameter*, 4> padParameters(int pad) const;
    juce::RangedAudioParameter* find(const juce::String& paramID) const;
    int padAt(juce::Point<float> position) const;
    const VynDSP::PresetData* currentPreset() const;
    void styleAdaptButton(bool adapted);
    void publishConfig();
    void changeListenerCallback(juce::ChangeBroadcaster*) override;
    void paintPad(juce::Graphics& g, const PadSlot& pad) const;
};

} // namespace VynUI
