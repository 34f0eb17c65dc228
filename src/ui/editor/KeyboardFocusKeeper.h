#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace VynUI
{

// Keeps the keys of a component's window for the component while that window is the active
// one. An activated window gives the focus to itself (or back to whatever inside it had it
// last), and a key pressed then goes to the window, never down to the component whose shortcuts
// wait for it: at start, after a file dropped from another application, after a menu or a dialog,
// nothing answered until the panel was clicked. So the owner takes the focus whenever the window
// is active and the focus is on the window, on one of the owner's parents or nowhere (never from
// a component beside the owner or in another window); and a key that reaches the window without
// passing through the owner, and that nothing on its way took, is handed to the owner: the
// activation and the first key can arrive together, before the focus has moved, and a button of
// the window keeps the focus once it was clicked.
class KeyboardFocusKeeper : private juce::FocusChangeListener, private juce::KeyListener
{
public:
    explicit KeyboardFocusKeeper(juce::Component& owner);
    ~KeyboardFocusKeeper() override;

    // Gives the owner the focus when its window is the active one, no modal component blocks it
    // and the focus is on the window, on one of the owner's parents or nowhere.
    void takeFocusIfWindowActive();
    // Listens to the keys of the window the owner is in now; the owner calls it whenever its
    // parents change.
    void followWindow();

private:
    // Showing, without the focus, and blocked by no modal component.
    bool ownerWaitsForKeys() const;
    bool focusIsOutsideOwnerButNotElsewhere() const;
    void globalFocusChanged(juce::Component* focused) override;
    bool keyPressed(const juce::KeyPress& key, juce::Component* origin) override;

    juce::Component& owner;
    juce::Component::SafePointer<juce::Component> window;

    JUCE_DECLARE_NON_COPYABLE(KeyboardFocusKeeper)
};

} // namespace VynUI
