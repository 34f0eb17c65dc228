#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>

namespace VynUI
{

// Raw typeface file data handed to the look-and-feel; a null pointer or zero size means "none".
struct TypefaceData
{
    const void* data = nullptr;
    size_t size = 0;
};

struct LookAndFeelFonts
{
    TypefaceData bold;
    TypefaceData extraBold;

    // Inter Bold and Inter ExtraBold as compiled into the program.
    static LookAndFeelFonts embedded();
};

// The editor's dark look with one amber accent. Owned by the editor, which makes it the
// process-wide default so every stock component of every page draws through it.
class DerurodLookAndFeel : public juce::LookAndFeel_V4
{
public:
    static const juce::Colour textSilkscreen;
    static constexpr juce::uint32 accent = 0xfff59e0b;

    explicit DerurodLookAndFeel(const LookAndFeelFonts& fonts = LookAndFeelFonts::embedded());
    ~DerurodLookAndFeel() override;

    // Heights in pixels. Cheap: a light font object per call, so renderers may call them per paint.
    juce::Font getInterBoldFont(float height) const;
    juce::Font getInterExtraBoldFont(float height) const;

    bool hasInterBold() const noexcept { return interBold != nullptr; }
    bool hasInterExtraBold() const noexcept { return interExtraBold != nullptr; }

    // Text buttons wear the house faces unless they set their own colours (TextButton's button,
    // buttonOn, textColourOff and textColourOn IDs on the button itself): a face colour set for the
    // button's toggle state is drawn flat, brighter under the mouse and darker while pressed; a text
    // colour set for that state replaces the house text colour.
    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                        bool shouldDrawButtonAsDown) override;
    void drawToggleButton(juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                          bool shouldDrawButtonAsDown) override;

    void drawAlertBox(juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                      juce::TextLayout&) override;
    juce::Array<int> getWidthsForTextButtons(juce::AlertWindow&, const juce::Array<juce::TextButton*>&) override;
    int getAlertWindowButtonHeight() override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    void fillTextEditorBackground(juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline(juce::Graphics&, int width, int height, juce::TextEditor&) override;

    void drawPopupMenuBackground(juce::Graphics&, int width, int height) override;
    void drawPopupMenuBackgroundWithOptions(juce::Graphics&, int width, int height,
                                            const juce::PopupMenu::Options&) override;
    void drawPopupMenuItem(juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                           const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader(juce::Graphics&, const juce::Rectangle<int>& area,
                                    const juce::String& sectionName) override;
    void drawPopupMenuSectionHeaderWithOptions(juce::Graphics&, const juce::Rectangle<int>& area,
                                               const juce::String& sectionName,
                                               const juce::PopupMenu::Options&) override;
    juce::Font getPopupMenuFont() override;

    void drawComboBox(juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                      int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont(juce::ComboBox&) override;
    void positionComboBoxText(juce::ComboBox&, juce::Label&) override;
    // A combo box's text on one line: a smaller font first, then a slight squeeze.
    void drawLabel(juce::Graphics&, juce::Label&) override;

    void drawLinearSlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                          float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos, float rotaryStartAngle,
                          float rotaryEndAngle, juce::Slider&) override;

    void drawTooltip(juce::Graphics&, const juce::String& text, int width, int height) override;

private:
    juce::Typeface::Ptr interBold;
    juce::Typeface::Ptr interExtraBold;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DerurodLookAndFeel)
};

} // namespace VynUI
