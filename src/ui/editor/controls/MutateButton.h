#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The dice button: a push button whose click the editor turns into a mutation of the current
// preset. It keeps no toggle state.
class MutateButton : public juce::Button
{
public:
    MutateButton();
    ~MutateButton() override;

protected:
    void paintButton(juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MutateButton)
};
