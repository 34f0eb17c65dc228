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
    void colourChanged() override;

private:
    // Hands the hover events of the box's children (its text label) to the box. A separate
    // listener, because a component that listens to itself gets each of its own events twice, and
    // the combo box's own handling of them (a wheel turn passed on to the parent) would run twice.
    struct ChildHoverListener : juce::MouseListener
    {
        explicit ChildHoverListener(ElegantComboBox& b) : box(b) {}
        void mouseMove(const juce::MouseEvent& e) override;
        void mouseEnter(const juce::MouseEvent& e) override;
        void mouseExit(const juce::MouseEvent& e) override;
        ElegantComboBox& box;
    };

    bool isOverBoxOrChild(const juce::MouseEvent&);
    void setHovered(bool);

    bool hovered = false;
    ChildHoverListener childHoverListener {*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ElegantComboBox)
};
