#include "SurfaceTestSupport.h"
#include "ui/editor/controls/KeyboardComponent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

namespace
{
using namespace orvelin::test::ui;

constexpr int noteOn = 0x90, noteOff = 0x80, velocity = 108; // 0.85 of 127

// The editor's size: 36 white columns of 1466 / 36 px over 178 px, black keys in the top 62 %.
class KeyboardTest : public SurfaceTest
{
protected:
    void SetUp() override
    {
        SurfaceTest::SetUp();
        keys.setSize(1466, 178);
        keys.setVisible(true);
    }

    static constexpr float w = 1466.0f, h = 178.0f, ww = w / 36.0f;
    static constexpr float blackBand = 0.3f * h, whiteBand = 0.8f * h;

    // Left edge of the white column holding `note`.
    static float whiteEdge(int note)
    {
        float edge = 0.0f;
        for (int n = 36; n < note; ++n)
            if (!VynUI::KeyboardComponent::isBlackKey(n))
                edge += ww;
        return edge;
    }
    static juce::Point<float> onWhite(int note) { return {whiteEdge(note) + ww / 2.0f, whiteBand}; }

    void press(juce::Point<float> at) { keys.mouseDown(mouseEventAt(keys, at, leftButton())); }
    void drag(juce::Point<float> at) { keys.mouseDrag(mouseEventAt(keys, at, leftButton())); }
    void release(juce::Point<float> at) { keys.mouseUp(mouseEventAt(keys, at)); }
    std::vector<QueuedNote> sent() { return drainUiQueue(processor); }

    VynUI::KeyboardComponent keys {processor.getEditorLink()};
};

TEST_F(KeyboardTest, APressPlaysTheKeyUnderThePointer)
{
    const struct
    {
        juce::Point<float> at;
        int note; // -1: nothing
    } cases[] = {
        {{0.0f, whiteBand}, 36},
        {{0.0f, 0.0f}, 36},
        {{w - 0.5f, whiteBand}, 96},
        {{w - 0.5f, blackBand}, 96},
        {{w, whiteBand}, -1},
        {{w / 2.0f, h}, -1},
        {{-0.5f, whiteBand}, -1},
        {{ww, blackBand}, 37}, // on the 36|38 boundary, in the black band
        {{ww, whiteBand}, 38}, // the same x below it
        {{ww - 0.30f * ww, blackBand}, 37},
        {{ww - 0.32f * ww, blackBand}, 36},
        {{3.0f * ww, blackBand}, 41}, // 40|41 has no black key: the white key under the pointer
        {{3.0f * ww - 0.5f, blackBand}, 40},
        {{whiteEdge(60) - 0.5f, blackBand}, 59},
        {{whiteEdge(61) + ww, blackBand}, 63}, // D#4 between D and E
        {{onWhite(60)}, 60},
    };
    for (const auto& c : cases)
    {
        press(c.at);
        release(c.at);
        const auto expected = c.note < 0 ? std::vector<QueuedNote> {}
                                         : std::vector<QueuedNote> {{noteOn, c.note, velocity}, {noteOff, c.note, 0}};
        EXPECT_EQ(sent(), expected) << c.at.toString();
        EXPECT_EQ(keys.getNoteAtPosition(c.at), c.note) << c.at.toString();
        EXPECT_EQ(keys.currentNote, -1);
    }
}

TEST_F(KeyboardTest, DraggingGlidesOneNoteAtATimeAndTheReleaseEndsItAnywhere)
{
    press(onWhite(60));
    drag(onWhite(60) + juce::Point<float>(3.0f, 0.0f)); // the same key
    drag(onWhite(62));
    EXPECT_EQ(sent(), (std::vector<QueuedNote> {{noteOn, 60, velocity}, {noteOff, 60, 0}, {noteOn, 62, velocity}}));

    // Off the keyboard the note keeps sounding; back on its key nothing is sent.
    drag({onWhite(62).x, -40.0f});
    drag(onWhite(62));
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(keys.currentNote, 62);

    // Off, then onto another key.
    drag({w + 30.0f, whiteBand});
    drag(onWhite(64));
    EXPECT_EQ(sent(), (std::vector<QueuedNote> {{noteOff, 62, 0}, {noteOn, 64, velocity}}));

    // Released far away from the keys.
    drag({onWhite(64).x, h + 200.0f});
    release({onWhite(64).x, h + 200.0f});
    EXPECT_EQ(sent(), (std::vector<QueuedNote> {{noteOff, 64, 0}}));
    EXPECT_EQ(keys.currentNote, -1);

    // A drag that starts outside the keys starts a note when it enters them.
    press({-5.0f, whiteBand});
    drag({-1.0f, whiteBand});
    drag(onWhite(36));
    release(onWhite(36));
    EXPECT_EQ(sent(), (std::vector<QueuedNote> {{noteOn, 36, velocity}, {noteOff, 36, 0}}));
}

TEST_F(KeyboardTest, HidingOrDestroyingTheKeyboardMidPressEndsTheNote)
{
    press(onWhite(67));
    keys.setVisible(false);
    EXPECT_EQ(sent(), (std::vector<QueuedNote> {{noteOn, 67, velocity}, {noteOff, 67, 0}}));
    EXPECT_FALSE(keys.isTimerRunning());
    // The release that follows has nothing left to end.
    release(onWhite(67));
    EXPECT_TRUE(sent().empty());

    // Hidden with no key down: nothing to send.
    keys.setVisible(true);
    EXPECT_TRUE(keys.isTimerRunning());
    keys.setVisible(false);
    EXPECT_TRUE(sent().empty());

    {
        VynUI::KeyboardComponent other(processor.getEditorLink());
        other.setSize(1466, 178);
        other.mouseDown(mouseEventAt(other, onWhite(48), leftButton()));
    }
    EXPECT_EQ(sent(), (std::vector<QueuedNote> {{noteOn, 48, velocity}, {noteOff, 48, 0}}));
}

TEST_F(KeyboardTest, HeldNotesLightUpAndThePollRepaintsOnlyOnChange)
{
    processor.prepareToPlay(48000.0, 256);
    const auto keyColour = [&](int note)
    {
        const auto image = paintToImage(keys);
        return VynUI::KeyboardComponent::isBlackKey(note) ? pixelAt(image, whiteEdge(note) + 1.0f, blackBand)
                                                          : pixelAt(image, onWhite(note).x, whiteBand);
    };
    const auto unlitWhite = keyColour(60);
    const auto unlitBlack = keyColour(61);

    // A key the mouse plays lights once the block loop has taken it.
    press(onWhite(60));
    orvelin::test::renderBlocks(processor, 1, 256);
    ASSERT_TRUE(processor.isNoteHeld(60));
    auto& repaints = RepaintCounter::attach(keys);
    const int attached = repaints.count;
    keys.timerCallback();
    EXPECT_GT(repaints.count, attached);
    const int afterChange = repaints.count;
    keys.timerCallback();
    EXPECT_EQ(repaints.count, afterChange); // nothing changed
    RepaintCounter::detach(keys);
    EXPECT_TRUE(keys.heldShown[60 - 36]);
    const auto lit = keyColour(60);
    EXPECT_GT(colourDistance(lit, unlitWhite), 60) << lit.toDisplayString(true);
    EXPECT_GT(lit.getRed(), lit.getBlue() + 100) << lit.toDisplayString(true); // orange

    // So does a note from a MIDI keyboard, black keys included.
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 61, 0.8f), 0);
    orvelin::test::renderBlocks(processor, 1, 256, midi);
    const auto litBlack = keyColour(61);
    EXPECT_GT(litBlack.getRed(), unlitBlack.getRed() + 100) << litBlack.toDisplayString(true);

    release(onWhite(60));
    orvelin::test::renderBlocks(processor, 1, 256);
    keys.timerCallback();
    EXPECT_FALSE(keys.heldShown[60 - 36]);
    EXPECT_TRUE(keys.heldShown[61 - 36]);
    EXPECT_EQ(keyColour(60), unlitWhite);
    // Lit keys are drawn over the kept picture of the unlit ones: the whole width of the lit key
    // changes, and nothing is left lit once its note ends.
    const auto oneLit = paintToImage(keys);
    const float halfBlack = ww * VynUI::KeyboardComponent::blackKeyScale / 2.0f;
    for (float x = whiteEdge(62) - halfBlack + 2.0f; x < whiteEdge(62) + halfBlack - 2.0f; x += 1.0f)
        EXPECT_GT(pixelAt(oneLit, x, blackBand).getRed(), pixelAt(oneLit, x, blackBand).getBlue() + 100) << x;
    juce::MidiBuffer offs;
    offs.addEvent(juce::MidiMessage::noteOff(1, 61), 0);
    orvelin::test::renderBlocks(processor, 1, 256, offs);
    const auto unlit = paintToImage(keys);
    EXPECT_EQ(countPixels(unlit, [](juce::Colour c) { return c.getRed() > c.getBlue() + 100; }), 0);
    processor.releaseResources();
}

TEST_F(KeyboardTest, BadgesShowTheSplitAndKeyHold)
{
    // "SPLIT" sits on C4's white key: light text on a dark badge.
    const juce::Rectangle<int> splitBadge(static_cast<int>(whiteEdge(60)) + 3, static_cast<int>(h) - 13,
                                          static_cast<int>(ww) - 6, 8);
    const auto inkOnBadge = [&]
    {
        return countPixels(paintToImage(keys).getClippedImage(splitBadge),
                           [](juce::Colour c) { return c.getBrightness() > 0.75f; });
    };
    EXPECT_GT(inkOnBadge(), 8);

    // The hold badge is drawn over the keys, only while key hold is on.
    const auto texts = [&]
    {
        juce::Image image;
        return glyphNumbers(recordPaint(keys, image));
    };
    const auto holdOn = glyphsOf("HOLD ON", juce::Font(8.5f, juce::Font::bold));
    const auto has = [](const auto& drawn, const auto& wanted)
    { return std::search(drawn.begin(), drawn.end(), wanted.begin(), wanted.end()) != drawn.end(); };
    EXPECT_FALSE(has(texts(), holdOn));
    auto* hold = processor.getValueTreeState().getParameter("KEY_HOLD");
    ASSERT_NE(hold, nullptr);
    // Key hold switched while the keyboard shows: the poll redraws the badge, on and off again,
    // and leaves the keyboard alone while nothing changes.
    for (const bool on : {true, false})
    {
        hold->setValueNotifyingHost(on ? 1.0f : 0.0f);
        ASSERT_EQ(processor.isHoldEnabled(), on);
        auto& repaints = RepaintCounter::attach(keys);
        const int before = repaints.count;
        keys.timerCallback();
        EXPECT_GT(repaints.count, before) << on;
        const int settled = repaints.count;
        keys.timerCallback();
        EXPECT_EQ(repaints.count, settled) << on;
        RepaintCounter::detach(keys);
        EXPECT_EQ(has(texts(), holdOn), on);
        EXPECT_GT(inkOnBadge(), 8);
    }
}

// The unlit keys are kept as a picture: a new size or device scale must draw them afresh, as a
// keyboard that never painted before would.
TEST_F(KeyboardTest, TheKeptPictureFollowsTheSizeAndTheScale)
{
    const auto paintAt = [](VynUI::KeyboardComponent& k, float scale)
    {
        juce::Image image(juce::Image::ARGB, juce::roundToInt(static_cast<float>(k.getWidth()) * scale),
                          juce::roundToInt(static_cast<float>(k.getHeight()) * scale), true);
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(scale));
        k.paintEntireComponent(g, true);
        return image;
    };
    paintAt(keys, 1.0f);
    for (const auto& [width, height, scale] :
         {std::tuple {900, 120, 1.0f}, std::tuple {900, 120, 2.0f}, std::tuple {1466, 178, 0.75f}})
    {
        keys.setSize(width, height);
        VynUI::KeyboardComponent fresh(processor.getEditorLink());
        fresh.setSize(width, height);
        EXPECT_TRUE(sameImage(paintAt(keys, scale), paintAt(fresh, scale)))
            << width << " x " << height << " at " << scale;
    }
}

} // namespace
