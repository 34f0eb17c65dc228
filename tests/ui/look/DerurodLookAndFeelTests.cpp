/*
 * Checks a JUCE look-and-feel by asking it for fonts, colours and sizes and by painting real
 * components with it into images. Components get the look through setLookAndFeel and drop it again
 * after painting; popup menu parts are drawn by calling the look's own methods. Results are read
 * from single pixels, from counts of pixels of one colour, or from recorded glyphs with their
 * fonts. Most of the tests are tables of cases placed on both sides of a rule's limit.
 */
#include "../UiTestSupport.h"
#include "ui/look/DerurodLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
using namespace orvelin::test::ui;
using VynUI::DerurodLookAndFeel;

class DerurodLookAndFeelTest : public UiTest
{
};

TEST_F(DerurodLookAndFeelTest, EmbeddedTypefacesLoadAndServeAsDefaultOnlyWhileTheLookIsTheDefault)
{
    {
        // Lives in an inner block so that the check after the block runs with this look destroyed.
        DerurodLookAndFeel look;
        // The font checks below mean nothing without the embedded data, so the test stops here if
        // it failed to load.
        ASSERT_TRUE(look.hasInterBold());
        ASSERT_TRUE(look.hasInterExtraBold());
        const auto bold = look.getInterBoldFont(12.0f);
        const auto extraBold = look.getInterExtraBoldFont(20.0f);
        EXPECT_EQ(bold.getTypefacePtr()->getName(), "Inter");
        EXPECT_EQ(bold.getTypefacePtr()->getStyle(), "Bold");
        EXPECT_FLOAT_EQ(bold.getHeight(), 12.0f);
        EXPECT_EQ(extraBold.getTypefacePtr()->getName(), "Inter");
        EXPECT_EQ(extraBold.getTypefacePtr()->getStyle(), "Extra Bold");
        EXPECT_FLOAT_EQ(extraBold.getHeight(), 20.0f);

        juce::LookAndFeel::setDefaultLookAndFeel(&look);
        // No typeface name is given, so JUCE asks the default look which typeface to use. The look
        // therefore has to be made the default first.
        const juce::Font unnamed(11.0f, juce::Font::bold);
        EXPECT_EQ(unnamed.getTypefacePtr()->getName(), "Inter");
        EXPECT_EQ(unnamed.getTypefacePtr()->getStyle(), "Bold");
        // Passing nullptr brings back JUCE's own default look. It has to happen before the closing
        // brace destroys this one.
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }
    // A new Font, so that its typeface is looked up again, now without the look.
    const juce::Font afterwards(11.0f, juce::Font::bold);
    EXPECT_NE(afterwards.getTypefacePtr()->getName(), "Inter");
}

TEST_F(DerurodLookAndFeelTest, WithoutFontDataTheGettersNameInterBoldAndTextStillDraws)
{
    // An empty font set replaces the embedded data, which makes both loaded flags false.
    DerurodLookAndFeel look {VynUI::LookAndFeelFonts {}};
    EXPECT_FALSE(look.hasInterBold());
    EXPECT_FALSE(look.hasInterExtraBold());
    for (const auto& font : {look.getInterBoldFont(12.0f), look.getInterExtraBoldFont(12.0f)})
    {
        // Reads the name the font asks for, not the typeface it resolves to, because that depends
        // on the fonts installed on the machine.
        EXPECT_EQ(font.getTypefaceName(), "Inter");
        EXPECT_TRUE(font.isBold());
        EXPECT_FLOAT_EQ(font.getHeight(), 12.0f);
    }

    juce::TextButton button("PLAY");
    button.setLookAndFeel(&look);
    button.setSize(80, 24);
    const auto image = paintToImage(button);
    button.setLookAndFeel(nullptr);
    // Only asks for some nearly white pixels, since the shapes of the substitute glyphs can differ
    // between machines.
    const int white = countPixels(image, [](juce::Colour c) { return c.getBrightness() > 0.9f; });
    EXPECT_GT(white, 10) << "the button's caption should still be drawn";
}

TEST_F(DerurodLookAndFeelTest, ColourTableOverridesTheDarkSchemeOnlyWhereItSaysSo)
{
    DerurodLookAndFeel look;
    // Expected values are ARGB, so 0x00000000 is fully transparent and hides the outline of a
    // slider's text box.
    const std::pair<int, juce::uint32> rows[] = {
        {juce::PopupMenu::highlightedBackgroundColourId, 0xfff59e0b},
        {juce::PopupMenu::highlightedTextColourId, 0xff0e1014},
        {juce::Slider::textBoxTextColourId, 0xffe8ecf4},
        {juce::Slider::textBoxOutlineColourId, 0x00000000},
        {juce::ComboBox::arrowColourId, 0xffffffff},
        {juce::AlertWindow::backgroundColourId, 0xff14161a},
        {juce::TextEditor::focusedOutlineColourId, 0xfff59e0b},
        {juce::TextEditor::highlightColourId, juce::Colour(0xfff59e0b).withAlpha(0.35f).getARGB()},
        {juce::TextButton::buttonOnColourId, 0xff252932},
    };
    for (const auto& [id, argb] : rows)
        EXPECT_EQ(look.findColour(id).getARGB(), argb) << "colour id 0x" << std::hex << id;

    // A plain LookAndFeel_V4 supplies the expected value for a colour that is not overridden, so
    // the check follows JUCE's scheme and not a copied number.
    const juce::LookAndFeel_V4 stock;
    EXPECT_EQ(look.findColour(juce::ResizableWindow::backgroundColourId),
              stock.findColour(juce::ResizableWindow::backgroundColourId));
    EXPECT_EQ(DerurodLookAndFeel::textSilkscreen.getARGB(), 0xffe8ecf4u);
}

TEST_F(DerurodLookAndFeelTest, AlertButtonsAreAtLeast80WideAndFitTheirText)
{
    if (!PrivateDisplay::available())
        GTEST_SKIP() << "an alert window needs a display (Xvfb is not installed)";
    DerurodLookAndFeel look;
    juce::AlertWindow window("SAVE PRESET", "Name", juce::MessageBoxIconType::NoIcon);
    juce::TextButton shortButton("OK"), longButton("Overwrite the existing preset file");
    const auto widths = look.getWidthsForTextButtons(window, {&shortButton, &longButton});
    ASSERT_EQ(widths.size(), 2);
    // The text of the short button with its padding stays under the minimum, so the minimum of 80
    // applies.
    EXPECT_EQ(widths[0], 80);
    const float textWidth = look.getInterBoldFont(12.0f).getStringWidthFloat(longButton.getButtonText());
    // The text's width in the 12 px bold font plus 36 px of padding, with the fraction cut off: a
    // text 190.6 wide would give 226.
    EXPECT_EQ(widths[1], static_cast<int>(textWidth + 36.0f));
    // Shows that the long caption is past the minimum, so the width before it really came from the
    // text.
    EXPECT_GT(widths[1], 80);
    EXPECT_EQ(look.getAlertWindowButtonHeight(), 28);
}

TEST_F(DerurodLookAndFeelTest, ComboBoxesNarrowerThan80UseTheCompactLabel)
{
    struct Row
    {
        int width;
        float fontHeight;
        juce::Rectangle<int> label;
    };
    DerurodLookAndFeel look;
    // One pixel of width switches the layout. At 80 the label spans 9 to 56 and leaves 24 px for
    // the arrow; at 79 it spans 5 to 62 and leaves 17, so the narrower box gets the wider label in
    // a smaller font.
    for (const auto& row : {Row {80, 12.0f, {9, 0, 47, 22}}, Row {79, 10.5f, {5, 0, 57, 22}}})
    {
        juce::ComboBox box;
        box.setSize(row.width, 22);
        juce::Label label;
        look.positionComboBoxText(box, label);
        EXPECT_FLOAT_EQ(look.getComboBoxFont(box).getHeight(), row.fontHeight) << row.width;
        EXPECT_EQ(label.getBounds(), row.label) << row.width;
        EXPECT_FLOAT_EQ(label.getFont().getHeight(), row.fontHeight) << row.width;
    }
}

// The header's combo boxes at their sizes with their longest texts: one line, clear of the chevron.
TEST_F(DerurodLookAndFeelTest, ComboBoxTextStaysOnOneLineClearOfTheChevron)
{
    DerurodLookAndFeel look;
    const std::pair<int, const char*> rows[] = {{88, "2x Standard"},   {88, "1x Eco (Low CPU)"},
                                                {100, "CLASSIC 1980"}, {100, "PRISTINE (0%)"},
                                                {104, "CARLOS ALPHA"}, {104, "1/4 MEANTONE"}};
    for (const auto& [width, text] : rows)
    {
        SCOPED_TRACE(text);
        juce::ComboBox box;
        box.setLookAndFeel(&look);
        // White text with everything else black lets brightness alone pick out the text. The black
        // arrow cannot be mistaken for a part of it.
        box.setColour(juce::ComboBox::textColourId, juce::Colours::white);
        box.setColour(juce::ComboBox::arrowColourId, juce::Colours::black);
        box.setColour(juce::ComboBox::backgroundColourId, juce::Colours::black);
        box.setColour(juce::ComboBox::outlineColourId, juce::Colours::black);
        box.addItem(text, 1);
        box.setSelectedId(1, juce::dontSendNotification);
        box.setBounds(0, 0, width, 28);
        const auto image = paintToImage(box);
        // Starts as an inside-out box that each bright pixel widens. If no text is found, bottom
        // stays at -1 and the assertion after the loops stops the test.
        int top = image.getHeight(), bottom = -1, right = -1;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt(x, y).getBrightness() > 0.6f)
                {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                    right = std::max(right, x);
                }
        ASSERT_GE(bottom, 0);
        // A second line would stretch the bright area well beyond the 12 px allowed from top to
        // bottom.
        EXPECT_LE(bottom - top, 12) << "more than one line";
        // The rightmost 21 columns must be free of text: in a box 88 wide, the last bright pixel
        // may be at x = 66.
        EXPECT_LT(right, width - 21) << "runs into the chevron";
        box.setLookAndFeel(nullptr);
    }
}

TEST_F(DerurodLookAndFeelTest, TextButtonCaptionsUseTheirHeightsFont)
{
    struct Row
    {
        int height;
        bool toggleable;
        float fontHeight;
    };
    DerurodLookAndFeel look;
    // Plain buttons change font between heights 23 and 24. A toggleable one uses 10.0 even at a
    // height of 30, so being toggleable counts before height does.
    for (const auto& row : {Row {24, false, 12.0f}, Row {23, false, 10.5f}, Row {30, true, 10.0f}})
    {
        juce::TextButton button("OK");
        button.setClickingTogglesState(row.toggleable);
        button.setLookAndFeel(&look);
        button.setSize(60, row.height);
        juce::Image image;
        const auto glyphs = recordPaint(button, image);
        button.setLookAndFeel(nullptr);
        // With no glyphs recorded the loop below would check nothing and still pass.
        ASSERT_FALSE(glyphs.empty()) << row.height;
        for (const auto& glyph : glyphs)
        {
            EXPECT_FLOAT_EQ(glyph.font.getHeight(), row.fontHeight) << row.height;
            EXPECT_EQ(glyph.font.getTypefacePtr()->getName(), "Inter");
        }
    }
}

TEST_F(DerurodLookAndFeelTest, ButtonFacesFollowToggleabilityThenTheExactSaveCaptions)
{
    // What a row expects to see: the first two describe the LED bar of a toggleable button, the
    // last two the body of a plain one.
    enum class Face
    {
        ledOn,
        ledOff,
        orange,
        dark
    };
    struct Row
    {
        const char* text;
        bool toggleable;
        bool on;
        Face face;
    };
    // Being toggleable wins over the caption, so a toggleable "Save" shows an LED and no orange.
    // Otherwise the match is exact, case and punctuation included: three full stops give orange,
    // the single ellipsis character gives dark.
    const Row rows[] = {
        {"Save", true, true, Face::ledOn},      {"Save", true, false, Face::ledOff},
        {"Save", false, false, Face::orange},   {"SAVE AS...", false, false, Face::orange},
        {"Save as", false, false, Face::dark},  {"save", false, false, Face::dark},
        {"SAVE AS…", false, false, Face::dark},
    };
    DerurodLookAndFeel look;
    for (const auto& row : rows)
    {
        // One caption holds an ellipsis character outside ASCII, which a juce::String built
        // straight from a char pointer would not decode as UTF-8.
        juce::TextButton button(juce::String::fromUTF8(row.text));
        button.setClickingTogglesState(row.toggleable);
        button.setToggleState(row.on, juce::dontSendNotification);
        button.setLookAndFeel(&look);
        button.setSize(100, 28);
        const auto image = paintToImage(button);
        button.setLookAndFeel(nullptr);

        const auto led = pixelAt(image, 50.0f, 6.0f);  // inside the LED bar of a toggleable button
        const auto face = pixelAt(image, 6.0f, 20.0f); // body, clear of the caption
        // Both pixels are read for every row, but only the one that matters for the expected face
        // is judged.
        switch (row.face)
        {
        case Face::ledOn:
            EXPECT_LE(colourDistance(led, juce::Colour(0xffffaa22)), 6) << row.text << " " << led.toDisplayString(true);
            break;
        case Face::ledOff:
            EXPECT_LE(colourDistance(led, juce::Colour(0xff121417)), 6) << row.text << " " << led.toDisplayString(true);
            break;
        // The body is matched by ranges and not by one colour, so shading across the face does not
        // matter.
        case Face::orange:
            EXPECT_TRUE(face.getRed() > 190 && face.getGreen() < 120 && face.getBlue() < 40)
                << row.text << " " << face.toDisplayString(true);
            break;
        case Face::dark:
            EXPECT_TRUE(face.getRed() < 40 && face.getGreen() < 40 && face.getBlue() < 45)
                << row.text << " " << face.toDisplayString(true);
            break;
        }
    }
}

// Pages mark a choice by the colours they set on a button (a chosen category, an armed trigger
// mode): the look must draw them in every state, not its own house faces.
TEST_F(DerurodLookAndFeelTest, ButtonsWearTheColoursTheySetForTheirStateUnderTheMouseAndPressed)
{
    const juce::Colour face(0xff1e5a8c), faceOn(0xff7a2a10), text(0xff7dd3fc), textOn(0xfffde047);
    struct Row
    {
        bool toggleable, on, over, down;
        juce::Colour expectedFace, expectedText;
    };
    // The mouse over the button brightens the face by 0.25 and the text by 0.3. A press darkens
    // the face by 0.3 and leaves the text alone. The on state picks the other pair of colours
    // first, and the same shifts are applied to that.
    const Row rows[] = {
        {false, false, false, false, face, text},
        {false, false, true, false, face.brighter(0.25f), text.brighter(0.3f)},
        {false, false, false, true, face.darker(0.3f), text},
        {true, false, false, false, face, text},
        {true, true, false, false, faceOn, textOn},
        {true, true, true, false, faceOn.brighter(0.25f), textOn.brighter(0.3f)},
        {true, true, false, true, faceOn.darker(0.3f), textOn},
    };
    DerurodLookAndFeel look;
    for (const auto& row : rows)
    {
        // Gathered once so that both checks below name the failing combination.
        const auto where = ::testing::Message() << "toggleable " << row.toggleable << " on " << row.on << " over "
                                                << row.over << " down " << row.down;
        // Capital Ms have several upright stems, which give plenty of fully covered pixels to
        // count.
        juce::TextButton button("MMMM");
        button.setClickingTogglesState(row.toggleable);
        button.setToggleState(row.on, juce::dontSendNotification);
        button.setColour(juce::TextButton::buttonColourId, face);
        button.setColour(juce::TextButton::buttonOnColourId, faceOn);
        button.setColour(juce::TextButton::textColourOffId, text);
        button.setColour(juce::TextButton::textColourOnId, textOn);
        button.setLookAndFeel(&look);
        button.setSize(100, 28);
        // Calls paintButton directly because it takes the over and down states as arguments, so no
        // real mouse is needed.
        const auto image = drawToImage(100, 28, [&](juce::Graphics& g) { button.paintButton(g, row.over, row.down); });
        button.setLookAndFeel(nullptr);

        // Left of the centred caption, so the pixel shows the plain face.
        EXPECT_LE(colourDistance(pixelAt(image, 8.0f, 14.0f), row.expectedFace), 1) << where;
        // The caption's stems are wholly covered, so its colour reads back unblended.
        const int inText = countPixels(image, [&](juce::Colour c) { return colourDistance(c, row.expectedText) <= 2; });
        EXPECT_GT(inText, 20) << where;
    }

    // A button that sets only its caption's colour keeps the house face and LED, in that colour.
    juce::TextButton spring("SPRING");
    spring.setClickingTogglesState(true);
    spring.setColour(juce::TextButton::textColourOffId, text);
    spring.setLookAndFeel(&look);
    spring.setSize(100, 28);
    const auto image = paintToImage(spring);
    spring.setLookAndFeel(nullptr);
    // The same unlit LED colour as in the test of the button faces: setting a text colour alone
    // must not switch off the house drawing.
    EXPECT_LE(colourDistance(pixelAt(image, 50.0f, 6.0f), juce::Colour(0xff121417)), 6);
    EXPECT_GT(countPixels(image, [&](juce::Colour c) { return colourDistance(c, text) <= 2; }), 10);
}

TEST_F(DerurodLookAndFeelTest, PopupSectionHeaderDrawsItsSeparatorOnlyBelowTheFirstRow)
{
    DerurodLookAndFeel look;
    // The two values sit on either side of the limit: a header at 6 counts as the first row and
    // gets no line, one at 7 does.
    for (const int top : {6, 7})
    {
        const auto image = drawToImage(200, 40,
                                       [&](juce::Graphics& g) {
                                           // The title is empty, so no letter can colour the pixel
                                           // that is read.
                                           look.drawPopupMenuSectionHeader(g, {0, top, 200, 20}, "");
                                       });
        // The separator is looked for in the header's top pixel row. Unpainted pixels keep an
        // alpha of 0, so any paint there counts as the line.
        const bool line = pixelAt(image, 100.0f, static_cast<float>(top)).getAlpha() > 0;
        EXPECT_EQ(line, top > 6) << top;
    }
}
TEST_F(DerurodLookAndFeelTest, PopupItemsHighlightOnlyWhenActiveAndTicksAreAmber)
{
    // The amberTick value is only read for rows that are not highlighted; highlighted rows are
    // checked for a dark tick instead.
    struct Row
    {
        bool active, highlighted, ticked;
        bool amberFace;
        bool amberTick;
    };
    const Row rows[] = {
        {true, true, false, true, false},
        {false, true, false, false, false}, // a highlighted inactive item draws as inactive
        {true, false, true, false, true},
        {true, true, true, true, false}, // on the amber face the tick is dark
    };
    DerurodLookAndFeel look;
    // Ranges around the highlight colour used in the colour table above: 0xfff59e0b is (245, 158,
    // 11) and passes on every channel.
    const auto isAmber = [](juce::Colour c)
    { return c.getAlpha() > 200 && c.getRed() > 200 && c.getGreen() > 110 && c.getGreen() < 175 && c.getBlue() < 40; };
    for (const auto& row : rows)
    {
        const auto image =
            drawToImage(200, 24,
                        [&](juce::Graphics& g)
                        {
                            look.drawPopupMenuItem(g, {0, 0, 200, 24}, false, row.active, row.highlighted, row.ticked,
                                                   false, "Item", {}, nullptr, nullptr);
                        });
        // Near the right end, beyond the short text and with no submenu arrow requested, so the
        // pixel shows the item's background.
        EXPECT_EQ(isAmber(pixelAt(image, 190.0f, 12.0f)), row.amberFace)
            << row.active << row.highlighted << row.ticked << " "
            << pixelAt(image, 190.0f, 12.0f).toDisplayString(true);
        // Cuts out x = 3 to 22 at the left of the item, where the tick is drawn, so that the
        // item's text is not counted with it.
        const auto tickColumn = image.getClippedImage({3, 1, 20, 22});
        if (row.highlighted)
        {
            // On the amber face the tick is dark.
            const auto dark = [](juce::Colour c) { return c.getAlpha() > 200 && c.getBrightness() < 0.2f; };
            // The inactive highlighted row gets no face at all. Its unpainted pixels are black but
            // transparent, and the alpha test keeps them from counting as a dark tick.
            EXPECT_EQ(countPixels(tickColumn, dark) > 4, row.ticked && row.active) << row.active << row.ticked;
        }
        else
            EXPECT_EQ(countPixels(tickColumn, isAmber) > 4, row.amberTick) << row.active << row.ticked;
    }
}
} // namespace
