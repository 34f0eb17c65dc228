#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace VynUI
{
class DerurodLookAndFeel;

// True for the step names that draw as waveform glyphs ("SAW", "PLS", ... "RMP-"); exact,
// case-sensitive.
bool isWaveformName(const juce::String& name);

// Strokes the glyph of a waveform step name into bounds; other names draw nothing. Active glyphs
// get a soft wider stroke under the line.
void drawWaveformIcon(juce::Graphics&, const juce::String& name, juce::Rectangle<float> bounds, juce::Colour colour,
                      bool active, float thickness);

// The machined six-lobed knob with its scale and modulation ring.
void drawKnob(juce::Graphics&, float x, float y, float width, float height, float sliderPos, float startAngle,
              float endAngle, const juce::Slider&);

// A horizontal stepped selector, as LED cells or a segmented track.
void drawStepSelector(juce::Graphics&, const DerurodLookAndFeel&, float x, float y, float width, float height,
                      const juce::Slider&);

// The step a selector shows: round(value - minimum), halves away from zero, within 0..steps-1.
int selectedStep(double value, double minimum, int steps);
} // namespace VynUI
