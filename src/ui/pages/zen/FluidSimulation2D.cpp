#include "ui/pages/zen/FluidSimulation2D.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace VynUI
{

namespace
{
constexpr int W = FluidSimulation2D::W;
constexpr int H = FluidSimulation2D::H;

// Dye beyond 2x its colour per splat would burn to white at once; 2.2 keeps one splat vivid
// while a few on one spot already reach the cap.
constexpr float dyeGain = 2.2f;
constexpr float vorticityStrength = 32.0f;
constexpr float velocityDissipation = 0.995f;
constexpr float dyeDissipation = 0.978f;
constexpr int jacobiSweeps = 8;

inline int at(int i, int j) noexcept
{
    return i * W + j;
}

// Edge rows copy the row inside them, optionally negated; then the edge columns the same way.
// A negated copy makes the normal velocity vanish at the wall, a plain copy lets the tangential
// one slide, and scalars get zero gradient across the wall.
void applyBoundary(std::vector<float>& f, float rowSign, float columnSign) noexcept
{
    float* d = f.data();
    for (int j = 0; j < W; ++j)
    {
        d[at(0, j)] = rowSign * d[at(1, j)];
        d[at(H - 1, j)] = rowSign * d[at(H - 2, j)];
    }
    for (int i = 0; i < H; ++i)
    {
        d[at(i, 0)] = columnSign * d[at(i, 1)];
        d[at(i, W - 1)] = columnSign * d[at(i, W - 2)];
    }
}

void scalarBoundary(std::vector<float>& f) noexcept
{
    applyBoundary(f, 1.0f, 1.0f);
}

struct BackTrace
{
    int i0, j0;
    float fy, fx;
};

inline BackTrace backTrace(int i, int j, float dt, float vx, float vy) noexcept
{
    const float y = std::clamp(static_cast<float>(i) - dt * vy, 0.5f, static_cast<float>(H) - 1.5f);
    const float x = std::clamp(static_cast<float>(j) - dt * vx, 0.5f, static_cast<float>(W) - 1.5f);
    const int i0 = static_cast<int>(y);
    const int j0 = static_cast<int>(x);
    return {i0, j0, y - static_cast<float>(i0), x - static_cast<float>(j0)};
}

inline float sample(const float* q, const BackTrace& b) noexcept
{
    const int k = at(b.i0, b.j0);
    return (1.0f - b.fy) * ((1.0f - b.fx) * q[k] + b.fx * q[k + 1]) +
           b.fy * ((1.0f - b.fx) * q[k + W] + b.fx * q[k + W + 1]);
}

} // namespace

void FluidSimulation2D::bSplineWeights(float t, float (&w)[4]) noexcept
{
    const float t2 = t * t;
    const float t3 = t2 * t;
    w[0] = (1.0f - t) * (1.0f - t) * (1.0f - t) / 6.0f;
    w[1] = (3.0f * t3 - 6.0f * t2 + 4.0f) / 6.0f;
    w[2] = (-3.0f * t3 + 3.0f * t2 + 3.0f * t + 1.0f) / 6.0f;
    w[3] = t3 / 6.0f;
}

const std::array<float, FluidSimulation2D::lutSize>& FluidSimulation2D::lut()
{
    // A function-local static is built once and safely even with several first callers.
    static const std::array<float, lutSize> table = []
    {
        std::array<float, lutSize> t {};
        t[0] = 0.0f;
        for (int k = 1; k < lutSize; ++k)
        {
            // A Reinhard-like curve on luminance 0..8, stored as the gain to apply to each channel.
            const double x = 8.0 * k / (lutSize - 1);
            t[static_cast<size_t>(k)] = static_cast<float>(255.0 * std::pow(x / (x + 0.85), 0.88) / x);
        }
        return t;
    }();
    return table;
}

FluidSimulation2D::FluidSimulation2D()
    : frameImage(juce::Image::ARGB, imageWidth, imageHeight, false), rgbBuffer(static_cast<size_t>(cells) * 3, 0.0f),
      wideBuffer(static_cast<size_t>(imageWidth) * H * 3, 0.0f), velX(cells, 0.0f), velXTemp(cells, 0.0f),
      velY(cells, 0.0f), velYTemp(cells, 0.0f), dyeR(cells, 0.0f), dyeRTemp(cells, 0.0f), dyeG(cells, 0.0f),
      dyeGTemp(cells, 0.0f), dyeB(cells, 0.0f), dyeBTemp(cells, 0.0f), curl(cells, 0.0f), divergence(cells, 0.0f),
      pressure(cells, 0.0f), pressureTemp(cells, 0.0f)
{
    // Output pixel s samples source coordinate s/4 - 0.375, so the 4x image stays centred on the grid.
    for (int p = 0; p < upscale; ++p)
    {
        const float u = static_cast<float>(p) / upscale - 0.375f;
        const int base = static_cast<int>(std::floor(u));
        upsamplePhases[p].offset = base;
        bSplineWeights(u - static_cast<float>(base), upsamplePhases[p].weights);
    }
}

void FluidSimulation2D::splat(float x, float y, float vx, float vy, juce::Colour colour, float radius)
{
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(vx) || !std::isfinite(vy) || !std::isfinite(radius))
        return;
    // Far outside the page nothing can land; bounding first keeps the casts defined.
    x = std::clamp(x, -4.0f, 4.0f);
    y = std::clamp(y, -4.0f, 4.0f);
    radius = std::clamp(radius, 0.0f, 4.0f);
    const int cx = static_cast<int>(static_cast<float>(W) * x);
    const int cy = static_cast<int>(static_cast<float>(H) * y);
    int r = static_cast<int>(static_cast<float>(W) * radius);
    if (r < 3)
        r = 2;

    const int j0 = std::max(cx - 2 * r, 1), j1 = std::min(cx + 2 * r, W - 2);
    const int i0 = std::max(cy - 2 * r, 1), i1 = std::min(cy + 2 * r, H - 2);
    if (j0 > j1 || i0 > i1)
        return;

    const float red = colour.getFloatRed(), green = colour.getFloatGreen(), blue = colour.getFloatBlue();
    const float r2 = static_cast<float>(r * r);
    const float reach = 3.5f * r2;
    const float width = 0.85f * r2;
    for (int i = i0; i <= i1; ++i)
        for (int j = j0; j <= j1; ++j)
        {
            const float d2 = static_cast<float>((i - cy) * (i - cy) + (j - cx) * (j - cx));
            if (d2 > reach)
                continue;
            const float w = std::exp(-d2 / width);
            const int k = at(i, j);
            velX[static_cast<size_t>(k)] += vx * w;
            velY[static_cast<size_t>(k)] += vy * w;
            dyeR[static_cast<size_t>(k)] = std::min(dyeR[static_cast<size_t>(k)] + dyeGain * red * w, maxDye);
            dyeG[static_cast<size_t>(k)] = std::min(dyeG[static_cast<size_t>(k)] + dyeGain * green * w, maxDye);
            dyeB[static_cast<size_t>(k)] = std::min(dyeB[static_cast<size_t>(k)] + dyeGain * blue * w, maxDye);
        }
}

void FluidSimulation2D::step(float dt)
{
    float* vx = velX.data();
    float* vy = velY.data();
    float* c = curl.data();

    for (int i = 1; i < H - 1; ++i)
        for (int j = 1; j < W - 1; ++j)
        {
            const int k = at(i, j);
            c[k] = 0.5f * ((vy[k + 1] - vy[k - 1]) - (vx[k + W] - vx[k - W]));
        }

    // Vorticity confinement puts back the small eddies the coarse grid and the advection smear out.
    const float force = vorticityStrength * dt;
    for (int i = 2; i < H - 2; ++i)
        for (int j = 2; j < W - 2; ++j)
        {
            const int k = at(i, j);
            const float w = c[k];
            const float gy = 0.5f * (std::abs(c[k + W]) - std::abs(c[k - W]));
            const float gx = 0.5f * (std::abs(c[k + 1]) - std::abs(c[k - 1]));
            const float len = std::sqrt(gx * gx + gy * gy) + 0.00001f;
            vx[k] += (gy / len) * w * force;
            vy[k] -= (gx / len) * w * force;
        }

    advectVelocity(dt, velocityDissipation);
    project(jacobiSweeps);
    advectDye(dt, dyeDissipation);
}

void FluidSimulation2D::advectVelocity(float dt, float dissipation)
{
    const float* vx = velX.data();
    const float* vy = velY.data();
    float* outX = velXTemp.data();
    float* outY = velYTemp.data();
    for (int i = 1; i < H - 1; ++i)
        for (int j = 1; j < W - 1; ++j)
        {
            const int k = at(i, j);
            const auto b = backTrace(i, j, dt, vx[k], vy[k]);
            outX[k] = sample(vx, b) * dissipation;
            outY[k] = sample(vy, b) * dissipation;
        }
    std::swap(velX, velXTemp);
    std::swap(velY, velYTemp);
    applyBoundary(velX, 1.0f, -1.0f);
    applyBoundary(velY, -1.0f, 1.0f);
}

void FluidSimulation2D::advectDye(float dt, float dissipation)
{
    const float* vx = velX.data();
    const float* vy = velY.data();
    const float* r = dyeR.data();
    const float* g = dyeG.data();
    const float* bl = dyeB.data();
    float* outR = dyeRTemp.data();
    float* outG = dyeGTemp.data();
    float* outB = dyeBTemp.data();
    for (int i = 1; i < H - 1; ++i)
        for (int j = 1; j < W - 1; ++j)
        {
            const int k = at(i, j);
            const auto b = backTrace(i, j, dt, vx[k], vy[k]);
            outR[k] = sample(r, b) * dissipation;
            outG[k] = sample(g, b) * dissipation;
            outB[k] = sample(bl, b) * dissipation;
        }
    std::swap(dyeR, dyeRTemp);
    std::swap(dyeG, dyeGTemp);
    std::swap(dyeB, dyeBTemp);
    scalarBoundary(dyeR);
    scalarBoundary(dyeG);
    scalarBoundary(dyeB);
}

void FluidSimulation2D::project(int iterations)
{
    {
        const float* vx = velX.data();
        const float* vy = velY.data();
        float* div = divergence.data();
        float* p = pressure.data();
        for (int i = 1; i < H - 1; ++i)
            for (int j = 1; j < W - 1; ++j)
            {
                const int k = at(i, j);
                div[k] = -0.5f * (vx[k + 1] - vx[k - 1] + vy[k + W] - vy[k - W]);
                p[k] = 0.0f;
            }
        scalarBoundary(divergence);
        scalarBoundary(pressure);
    }

    for (int n = 0; n < iterations; ++n)
    {
        const float* div = divergence.data();
        const float* p = pressure.data();
        float* out = pressureTemp.data();
        for (int i = 1; i < H - 1; ++i)
            for (int j = 1; j < W - 1; ++j)
            {
                const int k = at(i, j);
                out[k] = (div[k] + p[k - 1] + p[k + 1] + p[k - W] + p[k + W]) * 0.25f;
            }
        std::swap(pressure, pressureTemp);
        scalarBoundary(pressure);
    }

    const float* p = pressure.data();
    float* vx = velX.data();
    float* vy = velY.data();
    for (int i = 1; i < H - 1; ++i)
        for (int j = 1; j < W - 1; ++j)
        {
            const int k = at(i, j);
            vx[k] -= 0.5f * (p[k + 1] - p[k - 1]);
            vy[k] -= 0.5f * (p[k + W] - p[k - W]);
        }
    applyBoundary(velX, 1.0f, -1.0f);
    applyBoundary(velY, -1.0f, 1.0f);
}

float FluidSimulation2D::brightestLevel() noexcept
{
    toneMap();
    float brightest = 0.0f;
    for (const float v : rgbBuffer)
        brightest = std::max(brightest, v);
    return brightest;
}

void FluidSimulation2D::toneMap() noexcept
{
    const auto& table = lut();
    const float* r = dyeR.data();
    const float* g = dyeG.data();
    const float* b = dyeB.data();
    float* rgb = rgbBuffer.data();
    for (int k = 0; k < cells; ++k)
    {
        // A mild saturation boost keeps overlapping colours from washing out to grey.
        const float m = (r[k] + g[k] + b[k]) * 0.333333f;
        const float br = std::max((r[k] - m) * 1.35f + m, 0.0f);
        const float bg = std::max((g[k] - m) * 1.35f + m, 0.0f);
        const float bb = std::max((b[k] - m) * 1.35f + m, 0.0f);
        const float lum = 0.299f * br + 0.587f * bg + 0.114f * bb;
        // Bounded before the cast so the index is always defined; NaN lands on the last entry
        // and is then turned black by the test below.
        const float bounded = lum < 2048.0f ? std::max(lum, 0.0f) : 2048.0f;
        int idx = static_cast<int>(bounded * 127.875f);
        idx = idx > lutSize - 2 ? lutSize - 1 : idx;
        const float s = table[static_cast<size_t>(idx)];
        // Written as a positive test so a non-finite value renders black.
        const bool lit = lum > 0.0001f;
        float* out = rgb + 3 * k;
        out[0] = lit ? br * s : 0.0f;
        out[1] = lit ? bg * s : 0.0f;
        out[2] = lit ? bb * s : 0.0f;
    }
}

void FluidSimulation2D::renderToImage()
{
    toneMap();
    const float* rgb = rgbBuffer.data();

    // Horizontal: each source column gives four output pixels; its taps reach two columns to
    // either side, so an edge-extended copy of the row spares every tap its clamp.
    constexpr int pad = 2;
    float padded[(W + 2 * pad) * 3];
    float* wide = wideBuffer.data();
    for (int row = 0; row < H; ++row)
    {
        const float* src = rgb + row * W * 3;
        std::copy(src, src + W * 3, padded + pad * 3);
        for (int e = 0; e < pad; ++e)
            for (int ch = 0; ch < 3; ++ch)
            {
                padded[3 * e + ch] = src[ch];
                padded[3 * (W + pad + e) + ch] = src[3 * (W - 1) + ch];
            }
        float* dst = wide + row * imageWidth * 3;
        for (int c = 0; c < W; ++c)
            for (int p = 0; p < upscale; ++p)
            {
                const auto& phase = upsamplePhases[p];
                const float* taps = padded + 3 * (c + pad + phase.offset - 1);
                float* o = dst + 3 * (upscale * c + p);
                for (int ch = 0; ch < 3; ++ch)
                {
                    float sum = 0.0f;
                    for (int t = 0; t < 4; ++t)
                        sum += phase.weights[t] * taps[3 * t + ch];
                    o[ch] = sum;
                }
            }
    }

    // Vertical: an output row is four whole wide rows weighted, one flat run of floats; then the
    // run is rounded to bytes and packed into the image's pixels.
    constexpr int rowFloats = imageWidth * 3;
    float mixed[rowFloats];
    juce::uint8 bytes[rowFloats];
    juce::Image::BitmapData bitmap(frameImage, juce::Image::BitmapData::writeOnly);
    for (int e = 0; e < H; ++e)
        for (int p = 0; p < upscale; ++p)
        {
            const auto& phase = upsamplePhases[p];
            const float* rows[4];
            for (int t = 0; t < 4; ++t)
                rows[t] = wide + std::clamp(e + phase.offset + t - 1, 0, H - 1) * rowFloats;
            const float w0 = phase.weights[0], w1 = phase.weights[1], w2 = phase.weights[2], w3 = phase.weights[3];
            for (int x = 0; x < rowFloats; ++x)
            {
                float sum = 0.0f;
                sum += w0 * rows[0][x];
                sum += w1 * rows[1][x];
                sum += w2 * rows[2][x];
                sum += w3 * rows[3][x];
                mixed[x] = sum;
            }
            for (int x = 0; x < rowFloats; ++x)
            {
                // Plain min and max keep the loop vectorised; a NaN passes them and converts to
                // the lowest int, whose low byte, 0, is what is kept.
                const float clamped = std::min(std::max(mixed[x] + 0.5f, 0.0f), 255.0f);
                bytes[x] = static_cast<juce::uint8>(static_cast<int>(clamped) & 0xff);
            }
            auto* line = reinterpret_cast<juce::PixelARGB*>(bitmap.getLinePointer(upscale * e + p));
            for (int x = 0; x < imageWidth; ++x)
                line[x].setARGB(255, bytes[3 * x], bytes[3 * x + 1], bytes[3 * x + 2]);
        }
}

} // namespace VynUI
