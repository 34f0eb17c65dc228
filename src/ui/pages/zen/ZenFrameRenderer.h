#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace VynUI
{

// Turns the fluid's tone-mapped grid into the Zen page's whole picture at the page's own device
// resolution: the cubic B-spline upscale straight from the grid to every device pixel, then the
// level-driven colour wash and the vignette, in one pass. The page blits the result one to one,
// so no image is ever resampled while painting. Buffers are made by `prepare` (on a size or
// scale change); `render` never allocates.
class ZenFrameRenderer
{
public:
    // The horizontal colour wash of loud passages: `from` at 35 % of the width to `to` at 65 %,
    // both at `alpha`. An alpha of 0 leaves the frame as it is.
    struct Wash
    {
        float alpha = 0.0f;
        juce::Colour from, to;
    };

    // Sizes everything for a page of `width` x `height` logical pixels painted at `scale` device
    // pixels per logical one, over a grid of `gridWidth` x `gridHeight` cells.
    void prepare(int width, int height, float scale, int gridWidth, int gridHeight);
    bool isPreparedFor(int width, int height, float scale) const noexcept;

    // `rgb` holds gridWidth x gridHeight cells of three floats (red, green, blue, 0..255 scale).
    void render(const float* rgb, const Wash& wash, juce::Colour vignetteEdge) noexcept;

    // The device-sized picture, fully opaque.
    juce::Image image;
    int pageWidth = 0, pageHeight = 0;
    float pageScale = 0.0f;

private:
    struct Taps
    {
        int index[4] {};
        float weights[4] {};
    };

    static std::vector<Taps> makeTaps(int outputs, int sources);

    int gridWidth = 0, gridHeight = 0;
    int deviceWidth = 0, deviceHeight = 0;
    std::vector<Taps> columnTaps, rowTaps;
    // The grid upscaled across: gridHeight rows of deviceWidth pixels, one plane per colour.
    std::vector<float> wide;
    // One output row's colour, one plane per colour, before packing.
    std::vector<float> row;
    // What the wash adds per column (premultiplied colour, one plane per colour).
    std::vector<float> washAdd;
    // Squared horizontal distance of each column from the page centre, in device pixels.
    std::vector<float> centreDistanceX2;
};

} // namespace VynUI
