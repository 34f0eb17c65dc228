#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace VynUI
{

// How one page button looks when its page is open; everything else is common to the five.
struct PageButtonStyle
{
    const char* componentName;
    const char* caption;
    const char* tooltip;
    float captionHeight;
    juce::uint32 faceTop, faceBottom;
    juce::uint32 accent;
    float outlineAlpha, washAlpha, glowAlpha;
    juce::uint32 led;
    juce::uint32 captionOn;
    // The ZEN button's unlit LED is a bare disc; the others carry a dark ring.
    bool unlitRing;
};

// A header button that opens and closes one of the pages sharing the panel area. Clicking
// toggles its state; the editor writes the state of all five silently when another page opens,
// so at most one is lit.
class PageButton : public juce::Button
{
public:
    explicit PageButton(const PageButtonStyle&);
    ~PageButton() override;

protected:
    void paintButton(juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    const PageButtonStyle& style;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PageButton)
};

class ZenPageButton : public PageButton
{
public:
    ZenPageButton();
    ~ZenPageButton() override;
};

class SeqPageButton : public PageButton
{
public:
    SeqPageButton();
    ~SeqPageButton() override;
};

class FxPageButton : public PageButton
{
public:
    FxPageButton();
    ~FxPageButton() override;
};

class ScopePageButton : public PageButton
{
public:
    ScopePageButton();
    ~ScopePageButton() override;
};

class PerformPageButton : public PageButton
{
public:
    PerformPageButton();
    ~PerformPageButton() override;
};

// Opens the editor's control menu; a plain push button with no page and no state.
class MenuPageButton : public juce::Button
{
public:
    MenuPageButton();
    ~MenuPageButton() override;

protected:
    void paintButton(juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MenuPageButton)
};

} // namespace VynUI
