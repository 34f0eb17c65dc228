#pragma once

#include "processor/EditorLink.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace VynUI
{

// The front panel's 61-key keyboard, notes 36 to 96. The mouse plays one note at a time through
// the processor's on-screen note queue, gliding across the keys while dragged; keys light for
// every note the processor holds, whatever played it.
class KeyboardComponent : public juce::Component, public juce::Timer
{
public:
    static constexpr int lowestNote = 36;
    static constexpr int highestNote = 96;
    static constexpr int numKeys = highestNote - lowestNote + 1;
    static constexpr int numWhiteKeys = 36;
    static constexpr float velocity = 0.85f;
    // Black keys, as a share of a white key's width and of the keyboard's height.
    static constexpr float blackKeyScale = 0.62f;
    static constexpr int pollHz = 30;

    static bool isBlackKey(int note);

    explicit KeyboardComponent(EditorLink& link);
    // A note the mouse is still sounding is ended: nothing else would release it.
    ~KeyboardComponent() override;

    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void paint(juce::Graphics&) override;
    // The held-note poll.
    void timerCallback() override;

    // The note under `p` in local coordinates, or -1.
    int getNoteAtPosition(juce::Point<float> p) const;

    EditorLink& link;
    int currentNote = -1;
    std::array<bool, numKeys> heldShown {};
    // Whether the last paint drew the "HOLD ON" badge, as far as the poll knows.
    bool holdShown = false;

private:
    // Whether each key is drawn lit, from lowestNote up.
    using KeyStates = std::array<bool, numKeys>;

    void playNote(int note);
    void releaseCurrentNote();
    // Every key in its state, in the order that layers them: background, white keys, black keys.
    void paintKeys(juce::Graphics&, const KeyStates& lit) const;
    // Where a key's drawing reaches, its shadow and the antialiased edges shared with its
    // neighbours included.
    juce::Rectangle<int> keyFootprint(int note) const;
    // Where the "HOLD ON" badge is drawn, in local coordinates.
    static juce::Rectangle<float> holdBadgeArea();

    // The unlit keys at the last paint's device scale: sixty-one gradients redrawn on every
    // repaint cost more than the rest of the panel's controls, and only lit keys ever change.
    juce::Image unlitKeys;
    // The fraction of a device pixel at which the picture's keys start.
    juce::Point<float> unlitPhase;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KeyboardComponent)
};

} // namespace VynUI
