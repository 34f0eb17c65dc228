#include "ui/editor/controls/JoystickComponent.h"

#include <cmath>

namespace VynUI
{
namespace
{
// A release slower than this was a click or a hold, not a flick; a faster one is capped so the
// stick stays readable as it circles.
constexpr float minFlickSpeed = 0.012f;
constexpr float maxFlickSpeed = 0.085f;
// A click on a resting stick sets it moving along a gentle diagonal; a stick let go away from the
// centre is pushed at right angles so it starts circling.
const juce::Point<float> restingKick {0.03f, 0.022f};
constexpr float tangentialKick = 0.038f;
constexpr float tangentialMinRadius = 0.15f;
// Bounces keep 97 % of the normal speed; the stick is set down just inside the rim so the next
// step does not count the same contact twice.
constexpr float reflection = 1.97f;
constexpr float rimRest = 0.998f;
// A weak spring toward the centre and light damping keep the orbit from drifting into the rim.
constexpr float centring = 0.0011f;
constexpr float damping = 0.9993f;
constexpr float flashFadePerTick = 0.08f;
// Samples closer together than this say nothing reliable about speed.
constexpr double minFlickSeconds = 0.005;

float lengthOf(juce::Point<float> p)
{
    return std::sqrt(p.x * p.x + p.y * p.y);
}

float dot(juce::Point<float> a, juce::Point<float> b)
{
    return a.x * b.x + a.y * b.y;
}

void strokeEllipse(juce::Graphics& g, float x, float y, float d, float thickness)
{
    g.drawEllipse(x, y, d, d, thickness);
}
} // namespace

//==============================================================================
JoystickComponent::OrbitBounceButton::OrbitBounceButton()
{
    setClickingTogglesState(true);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    setTooltip("Orbit & Bouncing Physics: Flick the joystick to let it orbit & bounce continuously with analog "
               "inertia!");
}

void JoystickComponent::OrbitBounceButton::paintButton(juce::Graphics& g, bool, bool)
{
    const auto b = getLocalBounds().toFloat();
    const juce::Rectangle<float> r(b.getX() + 1.0f, b.getY() + 1.0f, std::max(0.0f, b.getWidth() - 2.0f),
                                   std::max(0.0f, b.getHeight() - 2.0f));
    constexpr float corner = 3.5f;
    const bool on = getToggleState();

    g.setColour(juce::Colours::black.withAlpha(0.35f));
    g.fillRoundedRectangle(r.translated(0.0f, 1.0f), corner);

    g.setGradientFill(juce::ColourGradient(juce::Colour(on ? 0xff2a2012 : 0xff22252c), 0.0f, r.getY(),
                                           juce::Colour(on ? 0xff140e06 : 0xff15171b), 0.0f, r.getBottom(), false));
    g.fillRoundedRectangle(r, corner);
    g.setColour(juce::Colour(on ? 0xffff9800 : 0xff454c5c));
    g.drawRoundedRectangle(r, corner, on ? 1.2f : 1.0f);

    const juce::Point<float> led(r.getX() + 9.0f, r.getY() + r.getHeight() / 2.0f);
    const auto disc = [&](float d) { return juce::Rectangle<float>(d, d).withCentre(led); };
    if (on)
    {
        g.setColour(juce::Colour(0xffff9800).withAlpha(0.4f));
        g.fillEllipse(disc(10.0f));
        g.setColour(juce::Colour(0xffff9800));
        g.fillEllipse(disc(6.0f));
        g.setColour(juce::Colours::white);
        g.fillEllipse(led.x - 1.0f, led.y - 1.2f, 2.0f, 2.0f);
    }
    else
    {
        g.setColour(juce::Colour(0xff4b5260));
        g.fillEllipse(disc(6.0f));
    }

    const juce::Rectangle<float> word(r.getX() + 18.0f, r.getY(), std::max(r.getWidth() - 18.0f, 0.0f), r.getHeight());
    g.setColour(on ? juce::Colours::white : juce::Colour(0xff8e96a8));
    g.setFont(juce::Font(on ? 9.0f : 8.5f, juce::Font::bold));
    g.drawText(on ? "ORBIT / BOUNCE" : "SPRING TO CTR", word, juce::Justification::centred, true);
}

//==============================================================================
JoystickComponent::JoystickComponent(EditorLink& editorLink) : link(editorLink)
{
    addAndMakeVisible(orbitButton);
    // A preset or the host switching the mode reaches this too: the attachment sets the toggle
    // with a click notification.
    orbitButton.onClick = [this] { orbitModeChanged(); };
}

// The axes keep their last values: the modulation they drive is part of the sound the user left.
JoystickComponent::~JoystickComponent()
{
    stopTimer();
}

void JoystickComponent::getJoystickGeometry(float& centreX, float& centreY, float& radius, float& travel) const
{
    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());
    centreX = w * 0.5f;
    centreY = std::max((h - 42.0f) * 0.5f, 47.0f) + 4.0f;
    radius = wellRadius;
    travel = travelRadius;
}

void JoystickComponent::resized()
{
    orbitButton.setBounds((getWidth() - 124) / 2, getHeight() - 28, 124, 22);
}

void JoystickComponent::writeAxes()
{
    // Exchanges, x first: the audio thread reads both once per block.
    link.moveJoystick(position.x, position.y);
    repaint();
}

void JoystickComponent::updatePosition(const juce::MouseEvent& e)
{
    float cx, cy, radius, travel;
    getJoystickGeometry(cx, cy, radius, travel);
    const juce::Point<float> d(e.position.x - cx, cy - e.position.y);
    // Inside the travel circle the stick follows the pointer; beyond it, it rests on the rim in
    // the pointer's direction.
    position = d / std::max(lengthOf(d), travel);
    writeAxes();
}

void JoystickComponent::mouseDown(const juce::MouseEvent& e)
{
    isDragging = true;
    velocity = {};
    dragPoints.clear();
    dragPoints.push_back({e.position.x, e.position.y, eventMs(e)});
    trail.clear();
    updatePosition(e);
}

void JoystickComponent::mouseDrag(const juce::MouseEvent& e)
{
    if (!isDragging)
        return;
    updatePosition(e);
    const double now = eventMs(e);
    dragPoints.push_back({e.position.x, e.position.y, now});
    pruneDragPoints(now);
}

// When the pointer was there, not when the message thread got round to it: a busy thread must
// not turn a quick flick into a slow one.
double JoystickComponent::eventMs(const juce::MouseEvent& e)
{
    return static_cast<double>(e.eventTime.toMilliseconds());
}

// Only the last moments of a drag say how fast it was let go; the newest sample always stays.
void JoystickComponent::pruneDragPoints(double nowMs)
{
    while (dragPoints.size() >= 2 && nowMs - dragPoints.front().timeMs > dragWindowMs)
        dragPoints.erase(dragPoints.begin());
}

juce::Point<float> JoystickComponent::flickVelocity(const std::vector<DragPoint>& points, juce::Point<float> stick)
{
    juce::Point<float> v;
    if (points.size() >= 2)
    {
        const auto& first = points.front();
        const auto& last = points.back();
        const double dt = (last.timeMs - first.timeMs) / 1000.0;
        if (dt > minFlickSeconds)
        {
            const auto ticks = static_cast<float>(dt * orbitHz);
            v = {(last.x - first.x) / travelRadius / ticks, (first.y - last.y) / travelRadius / ticks};
        }
    }

    const float speed = lengthOf(v);
    if (!(speed >= minFlickSpeed)) // also catches a non-finite speed
        return lengthOf(stick) > tangentialMinRadius ? juce::Point<float>(-stick.y, stick.x) * tangentialKick
                                                     : restingKick;
    if (speed > maxFlickSpeed)
        return v * (maxFlickSpeed / speed);
    return v;
}

void JoystickComponent::mouseUp(const juce::MouseEvent& e)
{
    isDragging = false;
    if (!orbitMode())
    {
        position = {};
        trail.clear();
        stopTimer();
        writeAxes();
        return;
    }
    // A stick held still before it was let go carries no speed: samples the drag left behind
    // more than the window ago say how fast it moved then, not now.
    pruneDragPoints(eventMs(e));
    velocity = flickVelocity(dragPoints, position);
    startTimerHz(orbitHz);
}

void JoystickComponent::timerCallback()
{
    if (!orbitMode() || isDragging)
    {
        if (!orbitMode() && !isDragging)
            stopTimer();
        return;
    }

    auto p = position + velocity;
    const float length = lengthOf(p);
    if (length >= 1.0f)
    {
        const auto n = p / length;
        const float outward = dot(velocity, n);
        if (outward > 0.0f)
        {
            velocity -= n * (reflection * outward);
            bounceFlash = 1.0f;
        }
        p = n * rimRest;
    }
    position = p;
    velocity = (velocity - p * centring) * damping;

    trail.push_back({p.x, p.y});
    if (trail.size() > static_cast<size_t>(maxTrailPoints))
        trail.erase(trail.begin());

    if (bounceFlash > 0.0f)
        bounceFlash = std::max(bounceFlash - flashFadePerTick, 0.0f);
    writeAxes();
}

void JoystickComponent::orbitModeChanged()
{
    if (!orbitMode())
    {
        stopTimer();
        velocity = {};
        position = {};
        trail.clear();
        bounceFlash = 0.0f;
        writeAxes();
    }
    repaint();
}

//==============================================================================
void JoystickComponent::paint(juce::Graphics& g)
{
    float cx, cy, radius, travel;
    getJoystickGeometry(cx, cy, radius, travel);
    const float kx = cx + position.x * travel;
    const float ky = cy - position.y * travel;
    const bool orbit = orbitMode();

    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff06070a), cx, cy - 45.0f, juce::Colour(0xff12151b), cx,
                                           cy + 45.0f, false));
    g.fillEllipse(cx - 45.0f, cy - 45.0f, 90.0f, 90.0f);

    g.setColour(juce::Colours::black.withAlpha(0.65f));
    strokeEllipse(g, cx - 44.0f, cy - 44.0f, 88.0f, 2.0f);

    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff4c5360), cx - 45.0f, cy - 45.0f, juce::Colour(0xff14161a),
                                           cx + 45.0f, cy + 45.0f, false));
    strokeEllipse(g, cx - 45.0f, cy - 45.0f, 90.0f, 2.2f);

    g.setColour(juce::Colour(0xff707a8a).withAlpha(0.4f));
    strokeEllipse(g, cx - 46.2f, cy - 46.2f, 92.4f, 0.8f);

    if (bounceFlash > 0.01f)
    {
        g.setColour(juce::Colour(0xffff9800).withAlpha(bounceFlash * 0.65f));
        strokeEllipse(g, cx - 46.0f, cy - 46.0f, 92.0f, 2.5f);
        g.setColour(juce::Colour(0xffff9800).withAlpha(bounceFlash * 0.25f));
        strokeEllipse(g, cx - 48.0f, cy - 48.0f, 96.0f, 4.0f);
    }

    g.setColour(juce::Colour(0xff222730));
    for (const float r : {31.5f, 17.1f})
        strokeEllipse(g, cx - r, cy - r, 2.0f * r, 1.0f);

    g.setColour(juce::Colour(0xff363d4a));
    for (int i = 0; i < 8; ++i)
    {
        const float a = juce::degreesToRadians(45.0f * static_cast<float>(i));
        const float c = std::cos(a), s = std::sin(a);
        g.drawLine(cx + c * 37.8f, cy - s * 37.8f, cx + c * 43.2f, cy - s * 43.2f, 1.2f);
    }

    g.setColour(juce::Colour(0xff323945));
    g.drawLine(cx - 41.4f, cy, cx + 41.4f, cy, 1.0f);
    g.drawLine(cx, cy - 41.4f, cx, cy + 41.4f, 1.0f);

    if (orbit && trail.size() >= 2)
    {
        const auto n = static_cast<float>(trail.size());
        const auto toPixels = [&](const TrailPoint& t)
        { return juce::Point<float>(cx + t.x * travel, cy - t.y * travel); };
        for (size_t i = 1; i < trail.size(); ++i)
        {
            const float t = static_cast<float>(i) / n;
            g.setColour(juce::Colour(0xffff9800).withAlpha(0.45f * t));
            g.drawLine(juce::Line<float>(toPixels(trail[i - 1]), toPixels(trail[i])), 1.0f + 2.2f * t);
        }
    }

    g.setColour(juce::Colours::black.withAlpha(0.65f));
    g.drawLine(cx, cy + 2.5f, kx + 2.5f, ky + 3.5f, 5.5f);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xffedf1f5), cx, cy, juce::Colour(0xff686e78), kx, ky, false));
    g.drawLine(cx, cy, kx, ky, 4.5f);

    g.setColour(juce::Colours::black.withAlpha(0.6f));
    g.fillEllipse(kx - 11.0f, ky - 10.0f, 26.0f, 26.0f);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff4f535c), kx - 4.0f, ky - 4.0f, juce::Colour(0xff0d0e10),
                                           kx + 7.0f, ky + 7.0f, false));
    g.fillEllipse(kx - 13.0f, ky - 13.0f, 26.0f, 26.0f);
    g.setColour(juce::Colour(0xffb8beca));
    strokeEllipse(g, kx - 13.0f, ky - 13.0f, 26.0f, 1.5f);

    if (orbit)
    {
        g.setColour(juce::Colour(0xffff9800).withAlpha(0.55f));
        g.fillEllipse(kx - 5.5f, ky - 5.5f, 11.0f, 11.0f);
        g.setColour(juce::Colour(0xffffa000));
        g.fillEllipse(kx - 3.5f, ky - 3.5f, 7.0f, 7.0f);
        g.setColour(juce::Colours::white);
        g.fillEllipse(kx - 1.2f, ky - 1.5f, 2.4f, 2.0f);
    }
    else
    {
        g.setColour(juce::Colour(0xffe6ebf2));
        g.fillEllipse(kx - 3.5f, ky - 3.5f, 7.0f, 7.0f);
    }

    g.setColour(juce::Colour(0xff949ba8));
    g.setFont(juce::Font(8.5f, juce::Font::bold));
    g.drawText("JOYSTICK", juce::Rectangle<float>(0.0f, cy + 52.0f, static_cast<float>(getWidth()), 12.0f),
               juce::Justification::centred, true);
}

} // namespace VynUI
