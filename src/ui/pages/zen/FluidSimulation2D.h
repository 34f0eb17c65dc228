#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

namespace VynUI
{

// A small stable-fluids solver for the Zen page: velocity and three dye channels on a 160 x 90
// grid, stirred by Gaussian splats, advanced semi-Lagrangian with vorticity confinement and a
// Jacobi pressure projection, and rendered tone-mapped into a 640 x 360 frame through a
// separable cubic B-spline upscale. Message thread only; every buffer is made here once, so a
// step or a render never allocates.
class FluidSimulation2D
{
public:
    static constexpr int W = 160;
    static constexpr int H = 90;
    static constexpr int cells = W * H;
    static constexpr int upscale = 4;
    static constexpr int imageWidth = W * upscale;
    static constexpr int imageHeight = H * upscale;
    static constexpr float maxDye = 8.0f;
    static constexpr int lutSize = 1024;

    using Field = std::vector<float>;

    struct UpsamplePhase
    {
        int offset = 0;
        float weights[4] {};
    };

    FluidSimulation2D();

    // Adds velocity (vx, vy) and dye at normalised (x, y), y downward; `radius` is a fraction of
    // the grid width. Non-finite arguments are ignored so nothing poisons the fields.
    void splat(float x, float y, float vx, float vy, juce::Colour colour, float radius);
    void step(float dt);
    void renderToImage();
    // The first stage of a render alone: the saturation boost and the tone map of every cell into
    // `rgbBuffer`, for a caller that scales the grid to its own size.
    void toneMap() noexcept;
    // The brightest channel of the tone-mapped field (0..255, before the upscale): below one half
    // the whole frame renders black. Tone-maps into `rgbBuffer`.
    float brightestLevel() noexcept;

    static int index(int i, int j) noexcept { return i * W + j; }
    // The four cubic B-spline basis functions at t (0..1); they sum to 1.
    static void bSplineWeights(float t, float (&w)[4]) noexcept;
    // The tone map, built once per process on first use.
    static const std::array<float, lutSize>& lut();

    juce::Image frameImage;
    UpsamplePhase upsamplePhases[upscale];
    std::vector<float> rgbBuffer;
    std::vector<float> wideBuffer;
    Field velX, velXTemp;
    Field velY, velYTemp;
    Field dyeR, dyeRTemp, dyeG, dyeGTemp, dyeB, dyeBTemp;
    Field curl;
    Field divergence;
    Field pressure, pressureTemp;

private:
    void advectVelocity(float dt, float dissipation);
    void advectDye(float dt, float dissipation);
    void project(int iterations);
};

} // namespace VynUI
