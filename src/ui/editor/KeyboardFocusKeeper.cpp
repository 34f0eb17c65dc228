#include "ui/editor/KeyboardFocusKeeper.h"

namespace VynUI
{

KeyboardFocusKeeper::KeyboardFocusKeeper(juce::Component& c) : owner(c)
{
    juce::Desktop::getInstance().addFocusChangeListener(this);
}

KeyboardFocusKeeper::~KeyboardFocusKeeper()
{
    juce::Desktop::getInstance().removeFocusChangeListener(this);
    if (window != nullptr)
        window->removeKeyListener(this);
}

bool KeyboardFocusKeeper::ownerWaitsForKeys() const
{
    return owner.isShowing() && !owner.hasKeyboardFocus(true) && !owner.isCurrentlyBlockedByAnotherModalComponent();
}

bool KeyboardFocusKeeper::focusIsOutsideOwnerButNotElsewhere() const
{
    if (!ownerWaitsForKeys())
        return false;
    const auto* focused = juce::Component::getCurrentlyFocusedComponent();
    return focused == nullptr || focused->isParentOf(&owner);
}

void KeyboardFocusKeeper::takeFocusIfWindowActive()
{
    if (!focusIsOutsideOwnerButNotElsewhere())
        return;
    // Grabbing the focus of a window that is not active would raise it over the application the
    // user is in; its activation comes back here instead.
    auto* peer = owner.getPeer();
    if (peer != nullptr && peer->isFocused())
        owner.grabKeyboardFocus();
}

void KeyboardFocusKeeper::followWindow()
{
    auto* top = owner.getParentComponent() != nullptr ? owner.getTopLevelComponent() : nullptr;
    if (top == window.getComponent())
        return;
    if (window != nullptr)
        window->removeKeyListener(this);
    window = top;
    if (window != nullptr)
        window->addKeyListener(this);
    takeFocusIfWindowActive();
}

void KeyboardFocusKeeper::globalFocusChanged(juce::Component*)
{
    takeFocusIfWindowActive();
}

bool KeyboardFocusKeeper::keyPressed(const juce::KeyPress& key, juce::Component*)
{
    // A key that passed through the owner has had its answer; one that nothing else in the
    // window took (the window's own buttons hold the focus once clicked) is the owner's.
    if (!ownerWaitsForKeys())
        return false;
    takeFocusIfWindowActive();
    return owner.keyPressed(key);
}

} // namespace VynUI
