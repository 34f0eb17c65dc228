#pragma once

#include "processor/EditorLink.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace VynUI
{

// The front panel's performance joystick: a round well whose stick writes the processor's two
// joystick axes. Let go, the stick either springs back to the centre or, in orbit mode, keeps the
// velocity of the flick and circles on a 60 Hz timer, bouncing off the rim.
class JoystickComponent : public juce::Component, public juce::Timer
{
public:
    // The mode toggle under the well: on = orbit and bounce, off = spring to centre.
    class OrbitBounceButton : public juce::ToggleButton
    {
    public:
        OrbitBounceButton();

    protected:
        void paintButton(juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    };

    struct DragPoint
    {
        float x = 0.0f, y = 0.0f; // component pixels
        double timeMs = 0.0;
    };

    struct TrailPoint
    {
        float x = 0.0f, y = 0.0f; // normalised units
    };

    // Travel of the knob centre at full deflection, in pixels, and the well's radius.
    static constexpr float wellRadius = 45.0f;
    static constexpr float travelRadius = 0.72f * wellRadius;
    static constexpr int maxTrailPoints = 16;
    static constexpr double dragWindowMs = 120.0;
    static constexpr int orbitHz = 60;

    explicit JoystickComponent(EditorLink& link);
    ~JoystickComponent() override;

    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;
    void resized() override;
    // One orbit step.
    void timerCallback() override;

    void getJoystickGeometry(float& centreX, float& centreY, float& radius, float& travel) const;
    void updatePosition(const juce::MouseEvent&);

    // The release velocity, in normalised units per orbit tick, of a drag whose kept samples are
    // `points`, for a stick let go at `stick`. Never zero and never faster than the cap, so a
    // release in orbit mode always sets the stick moving.
    static juce::Point<float> flickVelocity(const std::vector<DragPoint>& points, juce::Point<float> stick);

    EditorLink& link;
    juce::Point<float> position; // x right, y up; length at most 1
    bool isDragging = false;
    juce::Point<float> velocity; // per orbit tick
    float bounceFlash = 0.0f;
    std::vector<DragPoint> dragPoints;
    std::vector<TrailPoint> trail;
    OrbitBounceButton orbitButton;

private:
    bool orbitMode() const { return orbitButton.getToggleState(); }
    void writeAxes();
    void pruneDragPoints(double nowMs);
    static double eventMs(const juce::MouseEvent& e);
    void orbitModeChanged();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(JoystickComponent)
};

} // namespace VynUI
