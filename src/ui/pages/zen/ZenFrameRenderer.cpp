#include "ui/pages/zen/ZenFrameRenderer.h"

#include "dsp/simd/VoiceSimd.h"
#include "ui/pages/zen/FluidSimulation2D.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace VynUI
{

namespace
{
// Beyond this a page is no real screen; the bound keeps a bad scale from asking for gigabytes.
constexpr int maxDeviceSide = 16384;

int deviceSize(int logical, float scale) noexcept
{
    return std::clamp(static_cast<int>(std::lround(static_cast<double>(logical) * scale)), 1, maxDeviceSide);
}

// Held to 0..255 with plain min and max, which a loop vectorises; NaN passes through them.
__attribute__((always_inline)) inline float clampToByteRange(float v) noexcept
{
    return std::min(std::max(v, 0.0f), 255.0f);
}

// Rounded to a byte. A NaN converts to the lowest int, whose low byte is 0, so the mask makes it
// black instead of spilling into the other channels.
__attribute__((always_inline)) inline uint32_t toByte(float v) noexcept
{
    return static_cast<uint32_t>(static_cast<int32_t>(clampToByteRange(v + 0.5f))) & 0xffu;
}
// One device row: four upscaled rows weighted, then the wash and the vignette, packed to opaque
// pixels. Written once; the AVX2 entry gets eight lanes from the same source where the processor
// has them, with the same result, as nothing here fuses or reorders arithmetic.
struct RowJob
{
    const float* red[4];
    const float* green[4];
    const float* blue[4];
    float weights[4];
    const float* washAdd[3];
    float washKeep;
    const float* centreDistanceX2;
    float dy2;
    float invRadius;
    float edgeAlpha;
    float edge[3];
    uint32_t* line;
    int width;
};

__attribute__((always_inline)) inline void composeRowBody(const RowJob in) noexcept
{
    const float w0 = in.weights[0], w1 = in.weights[1], w2 = in.weights[2], w3 = in.weights[3];
    for (int x = 0; x < in.width; ++x)
    {
        float r = 0.0f, g = 0.0f, b = 0.0f;
        r += w0 * in.red[0][x];
        r += w1 * in.red[1][x];
        r += w2 * in.red[2][x];
        r += w3 * in.red[3][x];
        g += w0 * in.green[0][x];
        g += w1 * in.green[1][x];
        g += w2 * in.green[2][x];
        g += w3 * in.green[3][x];
        b += w0 * in.blue[0][x];
        b += w1 * in.blue[1][x];
        b += w2 * in.blue[2][x];
        b += w3 * in.blue[3][x];

        // The upscaled frame is a picture of its own, held to the byte range before
        // anything is laid over it.
        r = clampToByteRange(r);
        g = clampToByteRange(g);
        b = clampToByteRange(b);

        r = r * in.washKeep + in.washAdd[0][x];
        g = g * in.washKeep + in.washAdd[1][x];
        b = b * in.washKeep + in.washAdd[2][x];

        const float d = std::sqrt(in.centreDistanceX2[x] + in.dy2) * in.invRadius;
        const float v = d < 1.0f ? d : 1.0f;
        const float keep = 1.0f - in.edgeAlpha * v;
        r = r * keep + in.edge[0] * v;
        g = g * keep + in.edge[1] * v;
        b = b * keep + in.edge[2] * v;

        in.line[x] = 0xff000000u | (toByte(r) << 16) | (toByte(g) << 8) | toByte(b);
    }
}

// Compiled for each instruction set: the wider sets take more pixels a register.
void composeRow(const RowJob& in) noexcept
{
    VynDSP::runKernel(VynDSP::kernelSet(), [&](auto) noexcept { composeRowBody(in); });
}
} // namespace

std::vector<ZenFrameRenderer::Taps> ZenFrameRenderer::makeTaps(int outputs, int sources)
{
    // Pixel centres map onto cell centres, as a stretched image's would.
    std::vector<Taps> taps(static_cast<size_t>(outputs));
    const double step = static_cast<double>(sources) / outputs;
    for (int o = 0; o < outputs; ++o)
    {
        const double g = (o + 0.5) * step - 0.5;
        const double base = std::floor(g);
        auto& t = taps[static_cast<size_t>(o)];
        FluidSimulation2D::bSplineWeights(static_cast<float>(g - base), t.weights);
        for (int k = 0; k < 4; ++k)
            t.index[k] = std::clamp(static_cast<int>(base) - 1 + k, 0, sources - 1);
    }
    return taps;
}

void ZenFrameRenderer::prepare(int width, int height, float scale, int gridW, int gridH)
{
    if (!(scale > 0.0f) || !std::isfinite(scale))
        scale = 1.0f;
    pageWidth = std::max(width, 1);
    pageHeight = std::max(height, 1);
    pageScale = scale;
    gridWidth = std::max(gridW, 1);
    gridHeight = std::max(gridH, 1);
    deviceWidth = deviceSize(pageWidth, scale);
    deviceHeight = deviceSize(pageHeight, scale);

    image = juce::Image(juce::Image::ARGB, deviceWidth, deviceHeight, false, juce::SoftwareImageType());
    columnTaps = makeTaps(deviceWidth, gridWidth);
    rowTaps = makeTaps(deviceHeight, gridHeight);
    wide.assign(static_cast<size_t>(3 * gridHeight * deviceWidth), 0.0f);
    washAdd.assign(static_cast<size_t>(3 * deviceWidth), 0.0f);
    centreDistanceX2.resize(static_cast<size_t>(deviceWidth));
    // The vignette is centred on the page and evaluated at whole device pixels.
    const float cx = 0.5f * static_cast<float>(pageWidth) * scale;
    for (int x = 0; x < deviceWidth; ++x)
    {
        const float d = static_cast<float>(x) - cx;
        centreDistanceX2[static_cast<size_t>(x)] = d * d;
    }
}

bool ZenFrameRenderer::isPreparedFor(int width, int height, float scale) const noexcept
{
    return image.isValid() && width == pageWidth && height == pageHeight && scale == pageScale;
}

void ZenFrameRenderer::render(const float* rgb, const Wash& wash, juce::Colour vignetteEdge) noexcept
{
    if (!image.isValid())
        return;
    const int dw = deviceWidth;
    const size_t plane = static_cast<size_t>(gridHeight) * static_cast<size_t>(dw);

    // Across: every grid row to the device width, planar so the pass down runs on flat rows.
    float* wideR = wide.data();
    float* wideG = wideR + plane;
    float* wideB = wideG + plane;
    for (int r = 0; r < gridHeight; ++r)
    {
        const float* src = rgb + static_cast<size_t>(r) * static_cast<size_t>(gridWidth) * 3;
        const size_t rowStart = static_cast<size_t>(r) * static_cast<size_t>(dw);
        for (int x = 0; x < dw; ++x)
        {
            const auto& t = columnTaps[static_cast<size_t>(x)];
            float sr = 0.0f, sg = 0.0f, sb = 0.0f;
            for (int k = 0; k < 4; ++k)
            {
                const float* c = src + 3 * t.index[k];
                sr += t.weights[k] * c[0];
                sg += t.weights[k] * c[1];
                sb += t.weights[k] * c[2];
            }
            wideR[rowStart + static_cast<size_t>(x)] = sr;
            wideG[rowStart + static_cast<size_t>(x)] = sg;
            wideB[rowStart + static_cast<size_t>(x)] = sb;
        }
    }

    // The wash, as a gradient fill of premultiplied colour over the frame: what it adds per
    // column and the share of the frame it keeps. A bad alpha counts as no wash.
    const float washAlpha = wash.alpha > 0.0f ? std::min(wash.alpha, 1.0f) : 0.0f;
    const float washKeep = 1.0f - washAlpha;
    float* addR = washAdd.data();
    float* addG = addR + dw;
    float* addB = addG + dw;
    {
        const float x0 = 0.35f * static_cast<float>(pageWidth) * pageScale;
        const float x1 = 0.65f * static_cast<float>(pageWidth) * pageScale;
        const float span = std::max(x1 - x0, 1.0e-3f);
        const float k = 255.0f * washAlpha;
        const float fromR = k * wash.from.getFloatRed(), toR = k * wash.to.getFloatRed();
        const float fromG = k * wash.from.getFloatGreen(), toG = k * wash.to.getFloatGreen();
        const float fromB = k * wash.from.getFloatBlue(), toB = k * wash.to.getFloatBlue();
        for (int x = 0; x < dw; ++x)
        {
            const float u = std::clamp((static_cast<float>(x) - x0) / span, 0.0f, 1.0f);
            addR[x] = fromR + u * (toR - fromR);
            addG[x] = fromG + u * (toG - fromG);
            addB[x] = fromB + u * (toB - fromB);
        }
    }

    // The vignette: transparent at the centre to `vignetteEdge` at the corners, radially.
    const float cy = 0.5f * static_cast<float>(pageHeight) * pageScale;
    const float cx = 0.5f * static_cast<float>(pageWidth) * pageScale;
    const float invRadius = 1.0f / std::max(std::sqrt(cx * cx + cy * cy), 1.0e-3f);
    const float edgeAlpha = vignetteEdge.getFloatAlpha();
    const float edgeR = 255.0f * edgeAlpha * vignetteEdge.getFloatRed();
    const float edgeG = 255.0f * edgeAlpha * vignetteEdge.getFloatGreen();
    const float edgeB = 255.0f * edgeAlpha * vignetteEdge.getFloatBlue();
    const float* dx2 = centreDistanceX2.data();

    // Down: every device row from four upscaled rows, with the wash and the vignette laid over
    // and packed to opaque pixels, all in one run over the row.
    juce::Image::BitmapData bitmap(image, juce::Image::BitmapData::writeOnly);
    jassert(bitmap.pixelStride == 4);
    for (int y = 0; y < deviceHeight; ++y)
    {
        const auto& t = rowTaps[static_cast<size_t>(y)];
        const size_t o0 = static_cast<size_t>(t.index[0]) * static_cast<size_t>(dw);
        const size_t o1 = static_cast<size_t>(t.index[1]) * static_cast<size_t>(dw);
        const size_t o2 = static_cast<size_t>(t.index[2]) * static_cast<size_t>(dw);
        const size_t o3 = static_cast<size_t>(t.index[3]) * static_cast<size_t>(dw);
        const float dy = static_cast<float>(y) - cy;
        const float dy2 = dy * dy;
        auto* line = reinterpret_cast<uint32_t*>(bitmap.getLinePointer(y));
        composeRow({{wideR + o0, wideR + o1, wideR + o2, wideR + o3},
                    {wideG + o0, wideG + o1, wideG + o2, wideG + o3},
                    {wideB + o0, wideB + o1, wideB + o2, wideB + o3},
                    {t.weights[0], t.weights[1], t.weights[2], t.weights[3]},
                    {addR, addG, addB},
                    washKeep,
                    dx2,
                    dy2,
                    invRadius,
                    edgeAlpha,
                    {edgeR, edgeG, edgeB},
                    line,
                    dw});
    }
}

} // namespace VynUI
