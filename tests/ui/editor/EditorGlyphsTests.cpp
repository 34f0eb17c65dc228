/*
 * Records the glyphs that painting sends to the renderer and compares each one's outline with the
 * box the typeface gives for a character it lacks. Page paints and single texts both end in
 * check(), which gathers offenders in a set that the tests expect to be empty and print when it is
 * not. An empty recording would pass that check too, so the tests also look at how many glyphs,
 * tooltips or items they got. The first test tries the detector on characters with a known answer;
 * the last covers symbols drawn as paths, which leave no glyph to record.
 */
#include "EditorTestSupport.h"
#include "ui/look/DerurodLookAndFeel.h"
#include "ui/look/SymbolText.h"
#include "ui/presets/PresetBarMenu.h"

#include <set>

// Every text the editor can show is drawn with real glyphs: its pages as painted, the tooltips
// and combo-box items of every control, and the preset menu, each drawn through the look the
// editor uses. A character the typeface lacks would draw its missing-glyph box.
namespace
{
using namespace orvelin::test::ui;

// Whether the font's typeface draws `character` as the box it has for characters it lacks.
bool drawsMissingGlyph(const juce::Font& font, int character)
{
    auto typeface = font.getTypefacePtr();
    // Without a typeface there is nothing to compare, so the character counts as missing and the
    // test fails rather than passing unnoticed.
    if (typeface == nullptr)
        return true;
    juce::Path glyph, missing;
    typeface->getOutlineForGlyph(character, glyph);
    // U+10FFFD is a private-use code point that fonts practically never map, so its outline stands
    // for the box.
    typeface->getOutlineForGlyph(0x10fffd, missing);
    // If the typeface draws nothing for unknown characters, the two cases cannot be told apart and
    // the answer is false. A space has an empty outline as well, but that differs from a box with
    // ink, so it counts as present.
    return !missing.isEmpty() && glyph.toString() == missing.toString();
}

class EditorGlyphs : public EditorTest
{
protected:
    // Records the characters drawn with a missing glyph, with where they were drawn.
    void check(const std::vector<RecordingContext::Glyph>& glyphs, const juce::String& where)
    {
        // The glyph number is read as a character code: 0x25be drawn as a box on the rack page is
        // noted as "rack: U+25BE".
        for (const auto& glyph : glyphs)
            if (drawsMissingGlyph(glyph.font, glyph.number))
                missing.insert(where + ": U+" + juce::String::toHexString(glyph.number).toUpperCase());
    }

    void checkText(const juce::String& text, const juce::String& where,
                   const std::function<void(juce::Graphics&, const juce::String&)>& draw)
    {
        juce::Image image;
        check(recordDraw(
                  400, 40, [&](juce::Graphics& g) { draw(g, text); }, image),
              where + " \"" + text + "\"");
    }

    void collect(juce::Component& c, juce::StringArray& tooltips, juce::StringArray& items)
    {
        if (auto* client = dynamic_cast<juce::SettableTooltipClient*>(&c))
            tooltips.addIfNotAlreadyThere(client->getTooltip());
        if (auto* box = dynamic_cast<juce::ComboBox*>(&c))
            for (int i = 0; i < box->getNumItems(); ++i)
                items.addIfNotAlreadyThere(box->getItemText(i));
        // getChildren() lists hidden children too, so the walk does not depend on which page is
        // showing.
        for (auto* child : c.getChildren())
            collect(*child, tooltips, items);
    }

    // Grows over all check() calls of one test and starts empty in the next, since gtest builds a
    // new fixture for each.
    std::set<juce::String> missing;
};

TEST_F(EditorGlyphs, TheDetectorSeesTheBoxOfACharacterTheTypefaceLacks)
{
    auto& e = openEditor();
    const juce::Font font = dynamic_cast<VynUI::DerurodLookAndFeel&>(e.getLookAndFeel()).getInterBoldFont(12.0f);
    EXPECT_TRUE(drawsMissingGlyph(font, 0x25be));
    EXPECT_TRUE(drawsMissingGlyph(font, 0x2316));
    EXPECT_FALSE(drawsMissingGlyph(font, 'A'));
    EXPECT_FALSE(drawsMissingGlyph(font, ' '));
    EXPECT_FALSE(drawsMissingGlyph(font, 0x2665));
}

TEST_F(EditorGlyphs, EveryPageIsDrawnWithRealGlyphs)
{
    auto& e = openEditor();
    // The pages open one after another on the same editor and none is closed here, so the front
    // panel, which opens nothing, has to come first.
    const std::pair<const char*, std::function<void()>> pages[] = {
        {"front panel", [] {}},
        {"sequencer", [&] { e.setSeqViewActive(true); }},
        {"rack", [&] { e.setFxRackViewActive(true); }},
        {"scope", [&] { e.setOscilloscopeViewActive(true); }},
        {"perform", [&] { e.setPerformViewActive(true); }},
        {"zen", [&] { e.setZenViewActive(true); }},
        {"browser", [&] { e.toggleBrowser(); }},
    };
    for (const auto& [name, open] : pages)
    {
        open();
        juce::Image image;
        const auto glyphs = recordPaint(e, image);
        EXPECT_GT(glyphs.size(), 20u) << name;
        check(glyphs, name);
    }
    EXPECT_TRUE(missing.empty()) << juce::StringArray(std::vector<juce::String>(missing.begin(), missing.end()).data(),
                                                      static_cast<int>(missing.size()))
                                        .joinIntoString(", ");
}

TEST_F(EditorGlyphs, TooltipsMenuItemsAndThePresetMenuAreDrawnWithRealGlyphs)
{
    auto& e = openEditor();
    // The views are opened before collect() runs, because it sees only the children that exist at
    // that moment.
    for (const auto open :
         {&VynAudioProcessorEditor::setSeqViewActive, &VynAudioProcessorEditor::setFxRackViewActive,
          &VynAudioProcessorEditor::setOscilloscopeViewActive, &VynAudioProcessorEditor::setPerformViewActive})
        (e.*open)(true);
    juce::StringArray tooltips, items;
    collect(e, tooltips, items);
    tooltips.removeEmptyStrings();
    EXPECT_GT(tooltips.size(), 10);
    EXPECT_GT(items.size(), 10);

    auto& look = e.getLookAndFeel();
    // The flags describe an active item that is no separator, since a separator would be drawn
    // without its text.
    const auto menuItem = [&look](juce::Graphics& g, const juce::String& text) {
        look.drawPopupMenuItem(g, {0, 0, 400, 24}, false, true, false, false, false, text, {}, nullptr, nullptr);
    };
    for (const auto& text : tooltips)
        checkText(text, "tooltip",
                  [&look](juce::Graphics& g, const juce::String& t) { look.drawTooltip(g, t, 400, 40); });
    for (const auto& text : items)
        checkText(text, "menu item", menuItem);

    // The preset menu with a favourite and a user preset, so its hearts and star show.
    auto& list = processor.getPresetManager().presetList;
    list[1].isFavorite = true;
    // With 100 presets the second argument is 99, which leaves the last one to be the user preset;
    // std::max keeps it at 1 or more for a short list.
    const auto menu = VynUI::buildPresetBarMenu(list, std::max(1, static_cast<int>(list.size()) - 1), 0, false);
    // A std::function, because the lambda has to call itself by name to go down into submenus.
    std::function<void(const std::vector<VynUI::PresetMenuNode>&)> walk = [&](const auto& nodes)
    {
        for (const auto& node : nodes)
        {
            checkText(node.text, "preset menu", menuItem);
            walk(node.children);
        }
    };
    walk(menu.root);
    EXPECT_TRUE(missing.empty()) << juce::StringArray(std::vector<juce::String>(missing.begin(), missing.end()).data(),
                                                      static_cast<int>(missing.size()))
                                        .joinIntoString(", ");
}

// The symbols drawn as paths have ink where the text is and take the room they claim.
TEST_F(EditorGlyphs, PathSymbolsAreDrawnInTheTextColour)
{
    openEditor();
    for (const juce::juce_wchar symbol : {0x25be, 0x2316, 0x2715})
    {
        SCOPED_TRACE(static_cast<int>(symbol));
        ASSERT_TRUE(VynUI::SymbolText::isPathSymbol(symbol));
        const auto text = juce::String("X ") + juce::String::charToString(symbol);
        juce::Image image;
        const auto glyphs = recordDraw(
            60, 20,
            [&](juce::Graphics& g)
            {
                g.setFont(juce::Font(12.0f, juce::Font::bold));
                g.setColour(juce::Colours::white);
                VynUI::SymbolText::drawFittedText(g, text, {0, 0, 60, 20}, juce::Justification::centredLeft, 1);
            },
            image);
        check(glyphs, "symbol");
        // The space is not drawn as a glyph, so a count of 2 would mean the symbol came from the
        // font.
        EXPECT_EQ(glyphs.size(), 1u) << "the X from the font, the symbol as a path";
        // The text starts at x = 0, so its claimed width is also where the symbol should end. For
        // a width of 24.4, right is 24 and the strip below covers columns 15 to 24; a width
        // claimed far too large would move the strip past the ink.
        const int right = juce::roundToInt(VynUI::SymbolText::lineWidth(juce::Font(12.0f, juce::Font::bold), text));
        // The alpha threshold of 64 leaves out faint antialiased edges, and at least 6 stronger
        // pixels must remain.
        EXPECT_GT(countPixels(image.getClippedImage({right - 9, 0, 10, 20}),
                              [](juce::Colour c) { return c.getAlpha() > 64; }),
                  5);
    }
    EXPECT_TRUE(missing.empty());
}
} // namespace
