#include "ProcessorProbe.h"
#include "SurfaceTestSupport.h"
#include "ui/editor/controls/JoystickComponent.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace orvelin::test::ui;
using Joystick = VynUI::JoystickComponent;

// The editor's size: the well is centred at (73, 64) and full travel is 32.4 px.
class JoystickTest : public SurfaceTest
{
protected:
    void SetUp() override
    {
        SurfaceTest::SetUp();
        stick.setSize(146, 162);
    }

    juce::Point<float> pixelFor(float x, float y) const { return {73.0f + x * 32.4f, 64.0f - y * 32.4f}; }
    // Each event comes `ms` after the test began (its start by default), however long the
    // machine takes between them.
    juce::Time at(double ms) const { return start + juce::RelativeTime::milliseconds(static_cast<juce::int64>(ms)); }
    void press(juce::Point<float> p, double ms = 0.0)
    {
        stick.mouseDown(mouseEventAt(stick, p, leftButton(), 1, at(ms)));
    }
    void drag(juce::Point<float> p, double ms = 0.0)
    {
        stick.mouseDrag(mouseEventAt(stick, p, leftButton(), 1, at(ms)));
    }
    void release(juce::Point<float> p, double ms = 0.0) { stick.mouseUp(mouseEventAt(stick, p, {}, 1, at(ms))); }
    void setOrbit(bool on) { stick.orbitButton.setToggleState(on, juce::sendNotificationSync); }
    juce::Point<float> axes() const
    {
        return {ProcessorProbe::joystickX(processor).load(), ProcessorProbe::joystickY(processor).load()};
    }

    const juce::Time start = juce::Time::getCurrentTime();
    Joystick stick {processor.getEditorLink()};
};

TEST_F(JoystickTest, GeometryFollowsTheBoundsAndTheToggleSitsUnderTheWell)
{
    float cx, cy, radius, travel;
    stick.getJoystickGeometry(cx, cy, radius, travel);
    EXPECT_FLOAT_EQ(cx, 73.0f);
    EXPECT_FLOAT_EQ(cy, 64.0f);
    EXPECT_FLOAT_EQ(radius, 45.0f);
    EXPECT_NEAR(travel, 32.4f, 1e-5f);
    EXPECT_EQ(stick.orbitButton.getBounds(), juce::Rectangle<int>(11, 134, 124, 22));
    EXPECT_EQ(stick.orbitButton.getParentComponent(), &stick);

    // A short component keeps the well clear of the top edge.
    stick.setSize(120, 80);
    stick.getJoystickGeometry(cx, cy, radius, travel);
    EXPECT_FLOAT_EQ(cx, 60.0f);
    EXPECT_FLOAT_EQ(cy, 51.0f);
    EXPECT_FALSE(stick.isTimerRunning());
}

TEST_F(JoystickTest, APressPutsTheStickUnderThePointerOrOnTheRimTowardIt)
{
    const struct
    {
        juce::Point<float> pixel;
        float x, y;
    } cases[] = {
        {{73.0f, 64.0f}, 0.0f, 0.0f},
        {{73.0f + 16.2f, 64.0f}, 0.5f, 0.0f},
        {{73.0f, 64.0f - 8.1f}, 0.0f, 0.25f},
        {{73.0f - 10.0f, 64.0f + 20.0f}, -10.0f / 32.4f, -20.0f / 32.4f},
        {{73.0f + 100.0f, 64.0f - 100.0f}, std::sqrt(0.5f), std::sqrt(0.5f)},
        {{0.0f, 64.0f}, -1.0f, 0.0f},
        {{73.0f, 161.0f}, 0.0f, -1.0f},
    };
    for (const auto& c : cases)
    {
        press(c.pixel);
        EXPECT_NEAR(stick.position.x, c.x, 1e-5f) << c.pixel.toString();
        EXPECT_NEAR(stick.position.y, c.y, 1e-5f) << c.pixel.toString();
        EXPECT_LE(stick.position.getDistanceFromOrigin(), 1.0f + 1e-6f);
        EXPECT_EQ(axes(), stick.position) << c.pixel.toString();
        release(c.pixel);
    }
    // On the rim the stick is at full length, not short of it.
    press({73.0f + 100.0f, 64.0f - 100.0f});
    EXPECT_NEAR(stick.position.getDistanceFromOrigin(), 1.0f, 1e-6f);
}

TEST_F(JoystickTest, SpringModeReleaseCentresAtOnceWithoutATimer)
{
    press(pixelFor(0.3f, 0.2f));
    drag(pixelFor(0.9f, -0.4f));
    drag({140.0f, 150.0f});
    EXPECT_NE(axes(), juce::Point<float>());
    release({140.0f, 150.0f});
    EXPECT_EQ(stick.position, juce::Point<float>());
    EXPECT_EQ(axes(), juce::Point<float>());
    EXPECT_TRUE(stick.trail.empty());
    EXPECT_FALSE(stick.isTimerRunning());
}

TEST_F(JoystickTest, OrbitReleaseWithoutAFlickStartsAGentleMotion)
{
    setOrbit(true);
    EXPECT_FALSE(stick.isTimerRunning()); // switching orbit on does nothing until a release
    const struct
    {
        juce::Point<float> stickAt;
        juce::Point<float> velocity;
    } cases[] = {
        {{0.0f, 0.0f}, {0.03f, 0.022f}},  // a click on the resting stick
        {{0.1f, 0.0f}, {0.03f, 0.022f}},  // too near the centre to circle
        {{0.5f, 0.0f}, {0.0f, 0.019f}},   // pushed at right angles: counter-clockwise
        {{0.0f, -0.8f}, {0.0304f, 0.0f}}, // below the centre, pushed to the right
    };
    for (const auto& c : cases)
    {
        const auto at = pixelFor(c.stickAt.x, c.stickAt.y);
        press(at);
        release(at);
        EXPECT_NEAR(stick.velocity.x, c.velocity.x, 1e-6f) << c.stickAt.toString();
        EXPECT_NEAR(stick.velocity.y, c.velocity.y, 1e-6f) << c.stickAt.toString();
        EXPECT_TRUE(stick.isTimerRunning());
        // The orbit keeps going from where the stick was let go.
        EXPECT_NEAR(stick.position.x, c.stickAt.x, 1e-5f);
        EXPECT_NEAR(stick.position.y, c.stickAt.y, 1e-5f);
    }
}

TEST_F(JoystickTest, FlickVelocityIsTheKeptDragSpeedPerTickCappedAndNeverZero)
{
    using P = Joystick::DragPoint;
    const juce::Point<float> centre;
    const struct
    {
        const char* what;
        std::vector<P> points;
        juce::Point<float> velocity;
    } cases[] = {
        // 6.48 px right and up over 100 ms: 0.2 units / 6 ticks.
        {"steady", {{10.0f, 50.0f, 1000.0}, {16.48f, 43.52f, 1100.0}}, {0.2f / 6.0f, 0.2f / 6.0f}},
        // Only the first and last samples count.
        {"averaged", {{10.0f, 50.0f, 0.0}, {40.0f, 50.0f, 30.0}, {16.48f, 50.0f, 100.0}}, {0.2f / 6.0f, 0.0f}},
        // 60 px in 20 ms is far faster than the cap: same direction, length 0.085.
        {"fast", {{0.0f, 0.0f, 0.0}, {36.0f, 48.0f, 20.0}}, {0.085f * 0.6f, -0.085f * 0.8f}},
        // Too short to measure: the same as no drag at all.
        {"under 5 ms", {{0.0f, 0.0f, 0.0}, {60.0f, 0.0f, 4.9}}, {0.03f, 0.022f}},
        {"one sample", {{0.0f, 0.0f, 0.0}}, {0.03f, 0.022f}},
        // Slower than 0.012 per tick counts as no flick.
        {"creeping", {{0.0f, 0.0f, 0.0}, {0.3f, 0.0f, 100.0}}, {0.03f, 0.022f}},
    };
    for (const auto& c : cases)
    {
        const auto v = Joystick::flickVelocity(c.points, centre);
        EXPECT_NEAR(v.x, c.velocity.x, 1e-5f) << c.what;
        EXPECT_NEAR(v.y, c.velocity.y, 1e-5f) << c.what;
    }
}

TEST_F(JoystickTest, AFlickThroughTheMouseOrbitsAtTheCappedSpeedAndAHeldStillStickDoesNotFly)
{
    setOrbit(true);
    press(pixelFor(-0.5f, 0.0f), 0.0);
    drag(pixelFor(0.9f, 0.0f), 20.0);
    release(pixelFor(0.9f, 0.0f), 20.0);
    EXPECT_NEAR(stick.velocity.x, 0.085f, 1e-5f);
    EXPECT_NEAR(stick.velocity.y, 0.0f, 1e-5f);

    // Samples older than 120 ms fall away as the drag goes on.
    press(pixelFor(-0.5f, 0.0f), 1000.0);
    drag(pixelFor(-0.4f, 0.0f), 1000.0);
    drag(pixelFor(0.5f, 0.0f), 1130.0);
    ASSERT_EQ(stick.dragPoints.size(), 1u);
    release(pixelFor(0.5f, 0.0f), 1130.0);
    EXPECT_NEAR(stick.velocity.x, 0.0f, 1e-6f);
    EXPECT_NEAR(stick.velocity.y, 0.019f, 1e-6f);

    // A fast drag, then the stick held still before letting go: the old speed is no flick.
    press(pixelFor(-0.5f, 0.0f), 2000.0);
    drag(pixelFor(0.5f, 0.0f), 2020.0);
    release(pixelFor(0.5f, 0.0f), 2170.0);
    EXPECT_NEAR(stick.velocity.x, 0.0f, 1e-6f);
    EXPECT_NEAR(stick.velocity.y, 0.019f, 1e-6f);
}

TEST_F(JoystickTest, CrossingTheRimOutwardReflectsAndFlashesReachingItOtherwiseDoesNot)
{
    setOrbit(true);
    stick.position = {0.99f, 0.0f};
    stick.velocity = {0.03f, 0.01f};
    stick.timerCallback();

    const juce::Point<float> p(1.02f, 0.01f);
    const auto n = p / p.getDistanceFromOrigin();
    const juce::Point<float> v0(0.03f, 0.01f);
    const auto reflected = v0 - n * (1.97f * (v0.x * n.x + v0.y * n.y));
    const auto settled = n * 0.998f;
    const auto expected = (reflected - settled * 0.0011f) * 0.9993f;
    EXPECT_NEAR(stick.position.x, settled.x, 1e-6f);
    EXPECT_NEAR(stick.position.y, settled.y, 1e-6f);
    EXPECT_NEAR(stick.velocity.x, expected.x, 1e-6f);
    EXPECT_NEAR(stick.velocity.y, expected.y, 1e-6f);
    EXPECT_FLOAT_EQ(stick.bounceFlash, 0.92f);
    EXPECT_EQ(axes(), stick.position);

    for (int step = 1; step <= 11; ++step)
        stick.timerCallback();
    EXPECT_GT(stick.bounceFlash, 0.0f);
    stick.timerCallback();
    EXPECT_EQ(stick.bounceFlash, 0.0f);

    // A stick resting on the rim (a press beyond it) is only set down inside it.
    stick.position = {0.0f, 1.0f};
    stick.velocity = {};
    stick.timerCallback();
    EXPECT_NEAR(stick.position.y, 0.998f, 1e-6f);
    EXPECT_EQ(stick.bounceFlash, 0.0f);
}

TEST_F(JoystickTest, OrbitStaysInsideTheRimWithAShortTrailAndStopsWhenTheModeGoesOff)
{
    setOrbit(true);
    press(pixelFor(0.5f, 0.0f));
    release(pixelFor(0.5f, 0.0f));
    stick.velocity = {0.085f, 0.03f};
    for (int step = 0; step < 600; ++step)
    {
        stick.timerCallback();
        ASSERT_LE(stick.trail.size(), 16u);
        ASSERT_LT(stick.position.getDistanceFromOrigin(), 1.0f);
    }
    EXPECT_EQ(stick.trail.size(), 16u);
    EXPECT_EQ(stick.trail.back().x, stick.position.x);
    EXPECT_NE(axes(), juce::Point<float>());

    // A tick during a press leaves the stick to the mouse.
    press(pixelFor(0.2f, 0.2f));
    const auto held = stick.position;
    stick.timerCallback();
    EXPECT_EQ(stick.position, held);
    release(pixelFor(0.2f, 0.2f));

    stick.bounceFlash = 0.5f;
    setOrbit(false);
    EXPECT_FALSE(stick.isTimerRunning());
    EXPECT_EQ(stick.position, juce::Point<float>());
    EXPECT_EQ(stick.velocity, juce::Point<float>());
    EXPECT_EQ(stick.bounceFlash, 0.0f);
    EXPECT_TRUE(stick.trail.empty());
    EXPECT_EQ(axes(), juce::Point<float>());
}

TEST_F(JoystickTest, ToggleReadsItsModeAndTheStickShowsTheOrbitTrail)
{
    auto& toggle = stick.orbitButton;
    EXPECT_TRUE(toggle.getClickingTogglesState());
    EXPECT_FALSE(toggle.getTooltip().isEmpty());
    for (const bool on : {false, true})
    {
        setOrbit(on);
        juce::Image image;
        const auto glyphs = glyphNumbers(recordPaint(toggle, image));
        const auto word = on ? glyphsOf("ORBIT / BOUNCE", juce::Font(9.0f, juce::Font::bold))
                             : glyphsOf("SPRING TO CTR", juce::Font(8.5f, juce::Font::bold));
        EXPECT_EQ(glyphs, word) << on;
    }

    // The trail is drawn in amber between the last orbit positions.
    const auto orangeIn = [](const juce::Image& image)
    {
        return countPixels(image, [](juce::Colour c)
                           { return c.getRed() > 120 && c.getRed() > c.getBlue() + 80 && c.getGreen() < 170; });
    };
    stick.position = {-0.9f, 0.0f};
    stick.velocity = {0.0f, 0.06f};
    const int before = orangeIn(paintToImage(stick));
    for (int step = 0; step < 16; ++step)
        stick.timerCallback();
    EXPECT_GT(orangeIn(paintToImage(stick)), before + 20);
}

} // namespace
