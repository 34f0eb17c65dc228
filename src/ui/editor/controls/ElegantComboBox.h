#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A combo box whose text and arrow turn amber while the mouse is over it, its own text label
// included.
class ElegantComboBox : public juce::ComboBox
{
public:
    ElegantComboBox();
    ~ElegantComboBox() override;

    bool isHovered() const noexcept { return hovered; }

    void mouseMove(const juce::MouseEvent&) override;
    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;

private:
    bool isOverBoxOrChild(const juce::MouseEvent&);
    void setHovered(bool);

    bool hovered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ElegantComboBox)
};
