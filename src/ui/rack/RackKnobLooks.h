#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// The rack's module knobs, each echoing the hardware its module imitates. Every look is one row of
// data (colours, radii, tick counts) drawn by one renderer, so a new look is a new row.
namespace VynUI::RackKnobLooks
{

// A length measured from the knob centre: scale x R + offset, R being the knob radius.
struct Radius
{
    float scale = 0.0f;
    float offset = 0.0f;

    constexpr float at(float R) const noexcept { return scale * R + offset; }
};

constexpr Radius centre() noexcept
{
    return {0.0f, 0.0f};
}
constexpr Radius ofR(float scale, float offset = 0.0f) noexcept
{
    return {scale, offset};
}
constexpr Radius rMinus(float pixels) noexcept
{
    return {1.0f, -pixels};
}

// Layers between the rim and the pointer, drawn in row order.
struct Extra
{
    enum class Kind
    {
        None,
        Ticks,        // `count` radial lines every `spacingDegrees` from `radius` out to R; never turn
        Disc,         // filled circle in `colour`
        Cap,          // filled circle, `colour` at its top to `colour2` at its bottom
        RadialCap,    // filled circle, `colour` at the centre to `colour2` at its edge
        Ring,         // circle outline in `colour`
        GradientRing, // circle outline, `colour` at the knob's top (cy - R) to `colour2` at its bottom
    };

    Kind kind = Kind::None;
    Radius radius {};
    juce::uint32 colour = 0;
    juce::uint32 colour2 = 0;
    float alpha = 1.0f;
    float thickness = 0.0f;
    int count = 0;
    float spacingDegrees = 0.0f;
};

struct Pointer
{
    enum class Kind
    {
        Line,        // from `from` to `to` along the pointer
        Dot,         // disc of `diameter` at 0.72 R along the pointer
        LineWithDot, // a line and a disc of `diameter` centred on its outer end
        Needle,      // the tapered cyan needle of the console EQ
    };

    Kind kind = Kind::Line;
    juce::uint32 colour = 0;
    Radius from {};
    Radius to {};
    float thickness = 0.0f;
    float diameter = 0.0f;
};

struct KnobLook
{
    const char* key; // component ID that selects the look, compared exactly
    float shadowAlpha;
    juce::Point<float> shadowOffset;
    juce::uint32 bodyTop, bodyBottom;
    juce::uint32 rimColour;
    float rimThickness; // 0: no rim
    std::array<Extra, 3> extras;
    Pointer pointer;
    float dotDiameter; // centre dot; 0: none
    juce::uint32 dotColour;
};

constexpr int numLooks = 31;
extern const std::array<KnobLook, numLooks> looks;

// The look a component ID selects, or null when it names none.
const KnobLook* findLook(const juce::String& componentID) noexcept;

// Draws `look` into the knob bounds as the framework's rotary-slider drawing is called: position
// 0..1 between the two angles, in radians clockwise from straight up.
void drawKnob(juce::Graphics&, const KnobLook& look, float x, float y, float width, float height, float position,
              float startAngle, float endAngle);

} // namespace VynUI::RackKnobLooks
