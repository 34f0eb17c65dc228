#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace VynUI
{

// A padlock toggle. A page uses it to keep its section as it is while presets change; each user
// click reports the new state through onToggle.
class LockIconButton : public juce::Button
{
public:
    explicit LockIconButton(const juce::String& tooltip);
    ~LockIconButton() override;

    std::function<void(bool)> onToggle;

protected:
    // Runs after a click has flipped the state, so onToggle receives the new one; an owner that
    // sets the state without notification is not called back.
    void clicked() override;
    void paintButton(juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LockIconButton)
};

} // namespace VynUI
