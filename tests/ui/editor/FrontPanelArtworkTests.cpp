#include "EditorTestSupport.h"
#include "ui/editor/FrontPanelArtwork.h"

#include <gtest/gtest.h>

#include <set>
#include <span>
#include <string>
#include <vector>

namespace
{
using namespace orvelin::test::ui;
namespace art = VynUI::PanelArt;

class FrontPanelArtwork : public EditorTest
{
protected:
    // The panel artwork alone, without the controls over it.
    juce::Image paintPanel(VynAudioProcessorEditor& e)
    {
        return drawToImage(1560, 720, [&](juce::Graphics& g) { e.mainContent.paint(g); });
    }
};

juce::Colour over(juce::Colour background, juce::Colour top)
{
    return background.overlaidWith(top);
}

TEST_F(FrontPanelArtwork, GradientsAndTheHighlightedFrameAtComputedColours)
{
    VynUI::DerurodLookAndFeel look;
    // Oscillator panel: top to bottom from 0xff171a21 at y 107 to 0xff0f1116 at y 355.
    const auto panel = drawToImage(1000, 400, [](juce::Graphics& g) { art::drawOscillatorPanel(g); });
    const auto top = juce::Colour(0xff171a21), bottom = juce::Colour(0xff0f1116);
    EXPECT_LE(colourDistance(pixelAt(panel, 735, 120), top.interpolatedWith(bottom, 13.5f / 248)), 1);
    EXPECT_LE(colourDistance(pixelAt(panel, 735, 231), top.interpolatedWith(bottom, 124.5f / 248)), 1);

    // Frames on white: the title bar's gradient, and the highlighted body and outline.
    const auto frames = drawToImage(1560, 600,
                                    [&](juce::Graphics& g)
                                    {
                                        g.fillAll(juce::Colours::white);
                                        art::drawFrames(g, look);
                                    });
    const auto barTop = juce::Colour(0xff181a1f), barBottom = juce::Colour(0xff0e0f12);
    EXPECT_LE(colourDistance(pixelAt(frames, 1000, 95), barTop.interpolatedWith(barBottom, 13.0f / 24)), 1);
    // The body lies over the frame's own drop shadow.
    const auto white = juce::Colours::white.overlaidWith(juce::Colours::black.withAlpha(0.14f));
    EXPECT_LE(colourDistance(pixelAt(frames, 700, 500), over(white, juce::Colour(0x20000000))), 2);  // SYNTHESIZER
    EXPECT_LE(colourDistance(pixelAt(frames, 1060, 500), over(white, juce::Colour(0x15000000))), 2); // BRASS
    // Only the synthesizer frame has the outer outline, one pixel outside its body.
    EXPECT_LT(pixelAt(frames, 478, 300).getBrightness(), pixelAt(frames, 995, 300).getBrightness() - 0.05f);
}

TEST_F(FrontPanelArtwork, CoveringPagesHideThePanelButThePerformPageDoesNot)
{
    auto& e = openEditor();
    const auto bodyOfSynth = [&] { return pixelAt(paintPanel(e), 700, 95); }; // the synthesizer title bar
    const auto withFrames = bodyOfSynth();
    struct Row
    {
        const char* page;
        std::function<void(bool)> open;
        bool panelDrawn;
    };
    const Row rows[] = {
        {"zen", [&](bool on) { e.setZenViewActive(on); }, false},
        {"seq", [&](bool on) { e.setSeqViewActive(on); }, false},
        {"fx", [&](bool on) { e.setFxRackViewActive(on); }, false},
        {"scope", [&](bool on) { e.setOscilloscopeViewActive(on); }, false},
        {"perform", [&](bool on) { e.setPerformViewActive(on); }, true},
    };
    for (const auto& row : rows)
    {
        row.open(true);
        const auto seen = bodyOfSynth();
        if (row.panelDrawn)
            EXPECT_EQ(seen, withFrames) << row.page;
        else
            EXPECT_GT(colourDistance(seen, withFrames), 3) << row.page;
        row.open(false);
    }
}

TEST_F(FrontPanelArtwork, WithoutImagesTheDrawnFallbacksShow)
{
    auto& e = openEditor();
    e.panelImages = {};
    e.logoFace = e.logoHighlight = e.logoDropShadow = {};
    const auto image = paintPanel(e);
    EXPECT_FALSE(e.logoFace.isValid()); // retried and failed again: the text logo stands in

    // Left side: brown from 0xff6e3618 at x 0 to 0xff2c130a at x 44, then the vertical wash.
    const auto wash = [](float y)
    { return juce::Colour(0x18ffffff).interpolatedWith(juce::Colour(0x24000000), y / 720.0f); };
    const auto brown = juce::Colour(0xff6e3618).interpolatedWith(juce::Colour(0xff2c130a), 20.5f / 44.0f);
    EXPECT_LE(colourDistance(pixelAt(image, 20, 400), brown), 3);
    const auto rightBrown = juce::Colour(0xff2c130a).interpolatedWith(juce::Colour(0xff6e3618), 20.5f / 44.0f);
    EXPECT_LE(colourDistance(pixelAt(image, 1536, 400), rightBrown), 3);
    EXPECT_LE(colourDistance(pixelAt(image, 700, 60), juce::Colour(0xff141518).overlaidWith(wash(60.5f))), 2);

    // The text logo: near-white glyph pixels in its box and nowhere right of it in the header.
    const auto light = [](juce::Colour c) { return c.getBrightness() > 0.9f; };
    EXPECT_GT(countPixels(image.getClippedImage({59, 15, 280, 52}), light), 200);
    EXPECT_EQ(countPixels(image.getClippedImage({340, 30, 300, 40}), light), 0);
}

TEST_F(FrontPanelArtwork, LogoLayersKeepRedAccentsAndShadeTheRest)
{
    juce::Image source(juce::Image::ARGB, 4, 2, true);
    source.setPixelAt(0, 0, juce::Colour(200, 40, 30)); // accent
    source.setPixelAt(1, 0, juce::Colour(140, 40, 30)); // not red enough
    source.setPixelAt(2, 0, juce::Colour(200, 70, 30)); // too green
    source.setPixelAt(3, 1, juce::Colour(90, 90, 90).withAlpha(0.5f));
    const auto layers = art::buildEmbossedLogo(source);
    ASSERT_TRUE(layers.face.isValid());

    EXPECT_EQ(layers.face.getPixelAt(0, 0), juce::Colour(200, 40, 30));
    EXPECT_EQ(layers.face.getPixelAt(1, 0), juce::Colour(255, 255, 255));
    EXPECT_EQ(layers.face.getPixelAt(2, 0), juce::Colour(255, 255, 255));
    // Row 1 of 2: d = 0.5 gives 241/243/246.
    EXPECT_LE(colourDistance(layers.face.getPixelAt(3, 1), juce::Colour(241, 243, 246).withAlpha(0.5f)), 2);
    EXPECT_LE(colourDistance(layers.highlight.getPixelAt(3, 1), juce::Colours::white.withAlpha(0.45f)), 1);
    EXPECT_LE(colourDistance(layers.dropShadow.getPixelAt(3, 1), juce::Colour(0xff06080c).withAlpha(0.4f)), 1);
    EXPECT_EQ(layers.face.getPixelAt(0, 1).getAlpha(), 0); // transparent stays transparent in every layer
    EXPECT_EQ(layers.highlight.getPixelAt(0, 1).getAlpha(), 0);

    EXPECT_FALSE(art::buildEmbossedLogo({}).face.isValid());
}

TEST_F(FrontPanelArtwork, EmbeddedLogoIsDrawnOnlyReducedInItsBox)
{
    const auto images = art::PanelImages::embedded();
    ASSERT_TRUE(images.logo.isValid());
    ASSERT_EQ(images.logo.getWidth(), 1868);
    ASSERT_EQ(images.logo.getHeight(), 427);
    const auto layers = art::buildEmbossedLogo(images.logo);
    const auto image = drawToImage(400, 100, [&](juce::Graphics& g) { art::drawLogo(g, layers); });
    // Box about 227.49 x 52 at (59, 15), the shadows offset by at most 0.6 right and 2 down.
    int right = 0, bottom = 0, left = 400, topRow = 100;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 400; ++x)
            if (image.getPixelAt(x, y).getAlpha() > 0)
            {
                left = std::min(left, x), right = std::max(right, x);
                topRow = std::min(topRow, y), bottom = std::max(bottom, y);
            }
    EXPECT_GE(left, 58);
    EXPECT_LE(right, 59 + 228);
    EXPECT_GE(topRow, 13);
    EXPECT_LE(bottom, 17 + 52);
}

TEST_F(FrontPanelArtwork, LampFlickerStaysInItsRange)
{
    float low = 1.0f, high = 0.0f;
    for (int i = 0; i < 200000; ++i)
    {
        const float f = art::lampFlicker(i * 0.013);
        low = std::min(low, f);
        high = std::max(high, f);
    }
    EXPECT_GE(low, 0.76f);
    EXPECT_LE(high, 1.0f);
    EXPECT_LT(low, 0.8f); // it does move across the range
    EXPECT_GT(high, 0.95f);
}

} // namespace

namespace
{
// The panel's canvas, black, with `draw` over it.
juce::Image onBlack(const std::function<void(juce::Graphics&)>& draw)
{
    return drawToImage(1560, 720,
                       [&](juce::Graphics& g)
                       {
                           g.fillAll(juce::Colours::black);
                           draw(g);
                       });
}

// Pixels of `image` inside `box` that differ from the black the captions are drawn on.
int inkIn(const juce::Image& image, juce::Rectangle<int> box)
{
    int ink = 0;
    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
            ink += image.getPixelAt(x, y).getBrightness() > 0.5f ? 1 : 0;
    return ink;
}

// Moving a control in the table moves its caption with it: the lettering leaves the old box and
// appears, the same, in the box measured from the control's new place. The header's labels are
// its option selectors' and the preset bar's captions and follow them too.
TEST(FrontPanelCaptions, ACaptionFollowsItsControl)
{
    VynUI::DerurodLookAndFeel look;
    const auto draw = [&](std::span<const VynUI::PanelControl> controls, std::span<const VynUI::PanelChild> children)
    {
        return onBlack(
            [&](juce::Graphics& g)
            {
                art::drawCaptions(g, look, controls);
                art::drawHeaderLabels(g, look, controls, children);
            });
    };
    const auto original = draw(VynUI::panelControls, VynUI::panelChildren);
    struct Case
    {
        const char* id; // a control, or a child bound to no parameter
        const char* caption;
        juce::Point<int> move; // to below the sections, where nothing else is lettered
    };
    for (const auto& c : {Case {"BRASS_VCF_RESO", "RESO", {-40, 400}}, Case {"TEMPERAMENT", "TEMPERAMENT", {0, 560}},
                          Case {"presetBar", "PRESET PROGRAM", {100, 580}}})
    {
        auto moved = VynUI::panelControls;
        auto children = VynUI::panelChildren;
        juce::Rectangle<int> before, after;
        if (const auto index = VynUI::findPanelControl(c.id); index >= 0)
        {
            auto& control = moved[static_cast<size_t>(index)];
            ASSERT_STREQ(control.caption, c.caption);
            before = VynUI::captionBounds(control);
            control.bounds += c.move;
            after = VynUI::captionBounds(control);
        }
        else
        {
            const auto child = VynUI::findPanelChild(c.id);
            ASSERT_GE(child, 0) << c.id;
            auto& row = children[static_cast<size_t>(child)];
            ASSERT_STREQ(row.caption, c.caption);
            before = row.captionBox + VynUI::childBounds(static_cast<size_t>(child))->getPosition();
            row.box += c.move;
            after = row.captionBox + VynUI::childBounds(static_cast<size_t>(child), moved, children)->getPosition();
        }
        EXPECT_EQ(after, before + c.move);

        const auto shifted = draw(moved, children);
        const auto ink = inkIn(original, before);
        EXPECT_GT(ink, 20) << c.id;
        EXPECT_EQ(inkIn(shifted, before), 0) << c.id;
        EXPECT_EQ(inkIn(shifted, after), ink) << c.id;
        EXPECT_EQ(inkIn(original, after), 0) << c.id;
    }

    // Every caption of the table is lettered inside its box.
    for (const auto& row : VynUI::panelControls)
    {
        if (*row.caption == 0)
            continue;
        EXPECT_GT(inkIn(original, VynUI::captionBounds(row)), 0) << row.id;
    }
    EXPECT_EQ(art::captionCount(), 109);
}

// All the artwork placed from the controls (frames, panel, sub-headers, grooves, effect boxes and
// captions), on black, with the controls placed as `controls` says.
juce::Image paintPlacedArtwork(const VynUI::DerurodLookAndFeel& look, std::span<const VynUI::PanelControl> controls)
{
    return onBlack(
        [&](juce::Graphics& g)
        {
            art::drawFrames(g, look, controls);
            art::drawOscillatorPanel(g, controls);
            art::drawSubHeaders(g, look, controls);
            art::drawCaptions(g, look, controls);
        });
}

juce::Rectangle<int> placeOf(const char* item, std::span<const VynUI::PanelControl> controls = VynUI::panelControls,
                             std::span<const VynUI::PanelChild> children = VynUI::panelChildren)
{
    const int index = VynUI::findPanelArtwork(item);
    EXPECT_GE(index, 0) << item;
    return VynUI::artworkBounds(static_cast<size_t>(std::max(index, 0)), controls, children)
        .value_or(juce::Rectangle<int> {});
}

juce::Rectangle<int> childPlace(const char* child, std::span<const VynUI::PanelControl> controls = VynUI::panelControls)
{
    const int index = VynUI::findPanelChild(child);
    EXPECT_GE(index, 0) << child;
    return VynUI::childBounds(static_cast<size_t>(std::max(index, 0)), controls).value_or(juce::Rectangle<int> {});
}

// Moving a whole section moves everything drawn for it: its frame and title, and inside it the
// panel, sub-headers, grooves, effect boxes and their titles, pixel for pixel; and the components
// it holds that are bound to no parameter (joystick, tabs, waveform displays) go along.
TEST(FrontPanelCaptions, ASectionsArtworkMovesWithItsControls)
{
    VynUI::DerurodLookAndFeel look;
    const auto original = paintPlacedArtwork(look, VynUI::panelControls);
    struct Case
    {
        const char* frame;
        std::set<VynUI::PanelSection> sections;
        std::vector<const char*> children;
    };
    using S = VynUI::PanelSection;
    const Case cases[] = {
        // the oscillator panel and four sub-headers
        {"synthesizer",
         {S::osc1, S::osc2, S::osc3, S::synth},
         {"oscTab1", "oscTab2", "oscTab3", "waveformDisplay1", "waveformDisplay2", "waveformDisplay3"}},
        {"brass", {S::brass}, {}},                           // three grooves
        {"master", {S::master}, {}},                         // two effect boxes with titles
        {"keyAssign", {S::keyAssign}, {"joystick"}},         // a groove, and the joystick framed
        {"lfo", {S::lfo1, S::lfo2}, {"lfoTab1", "lfoTab2"}}, // no title: the tabs in its title bar
    };
    constexpr int down = 60;
    for (const auto& c : cases)
    {
        auto moved = VynUI::panelControls;
        for (auto& control : moved)
            if (c.sections.count(control.section) != 0)
                control.bounds.translate(0, down);
        // The frame with its outline and shadow; no other section's artwork reaches into it.
        const auto area = placeOf(c.frame).expanded(2);
        EXPECT_EQ(placeOf(c.frame, moved), placeOf(c.frame).translated(0, down)) << c.frame;
        const auto shifted = paintPlacedArtwork(look, moved);
        EXPECT_TRUE(sameImage(original.getClippedImage(area), shifted.getClippedImage(area.translated(0, down))))
            << c.frame;
        for (const char* child : c.children)
            EXPECT_EQ(childPlace(child, moved), childPlace(child).translated(0, down)) << child;
        // The title bar left its old place.
        const auto titleBar = area.withHeight(down);
        EXPECT_FALSE(sameImage(original.getClippedImage(titleBar), shifted.getClippedImage(titleBar))) << c.frame;
    }
}

// A control moved out of its frame takes the frame's edge and the box round it along; the rest of
// the section's artwork stays where it was.
TEST(FrontPanelCaptions, AControlMovedOutOfItsFrameTakesTheFrameAlong)
{
    auto moved = VynUI::panelControls;
    const auto index = VynUI::findPanelControl("REVERB_MIX");
    ASSERT_GE(index, 0);
    moved[static_cast<size_t>(index)].bounds.translate(40, 60);

    const auto frame = placeOf("master"), reverb = placeOf("reverbBox");
    EXPECT_EQ(placeOf("master", moved), frame.withBottom(frame.getBottom() + 60));
    // The box spans its frame's width, so it keeps its width and grows down only.
    EXPECT_EQ(placeOf("reverbBox", moved), reverb.withBottom(reverb.getBottom() + 60));
    EXPECT_EQ(placeOf("delayBox", moved), placeOf("delayBox"));
    EXPECT_EQ(placeOf("strings", moved), placeOf("strings"));

    // A row moved down takes the line over it along, and only that line.
    auto lowered = VynUI::panelControls;
    for (const char* id : {"SYNTH_SUB_LEVEL", "SYNTH_SUB_OCT", "SYNTH_SUB_WAVE", "SYNTH_WARP_MODE",
                           "SYNTH_VCO1_WAVEFOLD", "SYNTH_JUNO_CHORUS"})
        lowered[static_cast<size_t>(VynUI::findPanelControl(id))].bounds.translate(0, 12);
    EXPECT_EQ(placeOf("subOscillatorHeader", lowered), placeOf("subOscillatorHeader").translated(0, 12));
    EXPECT_EQ(placeOf("voiceHeader", lowered), placeOf("voiceHeader"));
    EXPECT_EQ(placeOf("filterHeader", lowered), placeOf("filterHeader"));

    // The key-assign frame surrounds its joystick: a taller joystick takes the frame's bottom along.
    auto children = VynUI::panelChildren;
    children[static_cast<size_t>(VynUI::findPanelChild("joystick"))].box.setHeight(162 + 30);
    const auto keyAssign = placeOf("keyAssign");
    EXPECT_EQ(placeOf("keyAssign", VynUI::panelControls, children), keyAssign.withBottom(keyAssign.getBottom() + 30));

    // Seen on the panel: the frame's bottom border now runs 60 pixels lower.
    VynUI::DerurodLookAndFeel look;
    const auto frames = [&](std::span<const VynUI::PanelControl> controls)
    { return onBlack([&](juce::Graphics& g) { art::drawFrames(g, look, controls); }); };
    const auto before = frames(VynUI::panelControls), after = frames(moved);
    const int x = frame.getCentreX(), border = frame.getBottom() - 1;
    const auto lit = [](juce::Colour c) { return c.getBrightness() > 0.08f; };
    EXPECT_TRUE(lit(pixelAt(before, x, border)));
    EXPECT_FALSE(lit(pixelAt(after, x, border)));
    EXPECT_TRUE(lit(pixelAt(after, x, border + 60)));
}

// As shipped, every piece of artwork has its place, the frames stand apart, and what lies within a
// frame stays inside it.
TEST(FrontPanelCaptions, TheShippedArtworkFitsTogether)
{
    std::vector<juce::Rectangle<int>> frames;
    for (size_t i = 0; i < VynUI::panelArtwork.size(); ++i)
    {
        const auto& item = VynUI::panelArtwork[i];
        const auto place = VynUI::artworkBounds(i);
        ASSERT_TRUE(place.has_value()) << item.name;
        if (item.kind == VynUI::ArtworkKind::frame)
        {
            for (const auto& other : frames)
                EXPECT_FALSE(place->intersects(other)) << item.name;
            frames.push_back(*place);
        }
        if (item.within >= 0)
        {
            const auto frame = VynUI::artworkBounds(static_cast<size_t>(item.within));
            ASSERT_TRUE(frame.has_value());
            EXPECT_TRUE(frame->reduced(1).contains(place->withHeight(std::max(1, place->getHeight())))) << item.name;
        }
    }
    EXPECT_EQ(frames.size(), 8u);
}
} // namespace
