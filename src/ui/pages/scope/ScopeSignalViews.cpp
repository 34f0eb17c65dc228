// The scope page's signal views (waveform, Lissajous, spectrum) and the analysis behind the
// spectrum, which also backs the equalizer view.

#include "processor/EditorLink.h"
#include "ui/pages/scope/OscilloscopeComponent.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace VynUI
{

// The analysis bins spread over the bands on a power curve, so the low octaves get bars of their
// own rather than a sliver at the left edge.
int OscilloscopeComponent::spectrumBandBin(int band)
{
    const double t = juce::jlimit(0, numBands - 1, band) / static_cast<double>(numBands);
    int bin = static_cast<int>(250.0 * std::pow(t, 2.3) + 1.0);
    if (bin > fftSize / 2 - 1)
        bin = fftSize / 2 - 1;
    if (bin < 2)
        bin = 1;
    return bin;
}

void OscilloscopeComponent::updateFFT(int writeIndex, int bufferSize)
{
    if (bufferSize <= 0 || bufferSize > ringSize)
        bufferSize = ringSize;
    const auto* left = link.scopeChannel(0);
    const auto* right = link.scopeChannel(1);
    const int start = (((writeIndex + bufferSize - fftSize) % bufferSize) + bufferSize) % bufferSize;
    for (int i = 0; i < fftSize; ++i)
    {
        const int at = (start + i) % bufferSize;
        const float mono =
            (left[at].load(std::memory_order_relaxed) + right[at].load(std::memory_order_relaxed)) * 0.5f;
        fftData[static_cast<size_t>(i)] = std::isfinite(mono) ? mono : 0.0f;
    }
    std::fill(fftData.begin() + fftSize, fftData.end(), 0.0f);

    window.multiplyWithWindowingTable(fftData.data(), static_cast<size_t>(fftSize));
    fft.performFrequencyOnlyForwardTransform(fftData.data(), false);

    for (int b = 0; b < numBands; ++b)
    {
        const float t = static_cast<float>(b) / numBands;
        const float magnitude = fftData[static_cast<size_t>(spectrumBandBin(b))] / 128.0f * displayGain;
        const float dB = magnitude > 0.0f ? std::max(20.0f * std::log10(magnitude), -96.0f) : -96.0f;
        const float f = std::max(20.0f * std::pow(1000.0f, t), 20.0f);
        // +3.5 dB per octave, level at 1 kHz: music falls off toward the top, and the tilt keeps
        // a balanced mix looking level across the bars.
        const float tilt = 3.5f * std::log2(f / 1000.0f);
        const float level = juce::jlimit(0.0f, 1.0f, (tilt + dB + 80.0f) / 86.0f);

        auto& shown = spectrumLevels[static_cast<size_t>(b)];
        shown = shown < level ? level : 0.86f * shown + 0.14f * level;
        auto& peak = spectrumPeaks[static_cast<size_t>(b)];
        peak = peak < level ? level : std::max(0.0f, peak - 0.015f);
    }
}

// A trace of a few thousand samples is wider than its screen in samples but never in pixels: it is
// reduced to the span it covers in each pixel column, and each glow pass covers that band widened
// by the pass's half width, as a round pen of that width drawn along the trace would cover it.
// The passes are written straight over a copy of the backdrop at the display's pixel scale, one
// device pixel column at a time, smoothed at their top and bottom edges only: handing the renderer a
// polygon per pass would cost it an edge table as tall as the trace for each of them. The glass
// over the screen darkens each pass as it is written, so no second glass is laid over the traces.
void OscilloscopeComponent::drawTrace(const std::vector<float>& samples, const juce::Rectangle<float>& B,
                                      juce::Colour colour)
{
    const int n = static_cast<int>(samples.size());
    const float x = B.getX(), w = B.getWidth(), h = B.getHeight(), cy = B.getCentreY();
    const int columns = static_cast<int>(std::ceil(w));
    if (n < 2 || columns < 1 || !traceLayer.isValid())
        return;
    if (static_cast<int>(columnLow.size()) != columns)
    {
        columnLow.resize(static_cast<size_t>(columns));
        columnHigh.resize(static_cast<size_t>(columns));
        passTop.resize(static_cast<size_t>(columns));
        passBottom.resize(static_cast<size_t>(columns));
    }
    std::fill(columnLow.begin(), columnLow.end(), std::numeric_limits<float>::max());
    std::fill(columnHigh.begin(), columnHigh.end(), std::numeric_limits<float>::lowest());

    const float scale = h * 0.45f * displayGain;
    const float limit = 0.48f * h;
    const auto yAt = [&](int k) { return cy - juce::jlimit(-limit, limit, samples[static_cast<size_t>(k)] * scale); };
    const float step = w / static_cast<float>(n - 1);

    // Each segment between neighbouring samples adds its ends, cut at the column edges, to the
    // columns it crosses.
    float prevX = 0.0f, prevY = yAt(0);
    for (int k = 1; k < n; ++k)
    {
        const float curX = static_cast<float>(k) * step, curY = yAt(k);
        const int first = std::min(columns - 1, static_cast<int>(prevX));
        const int last = std::min(columns - 1, static_cast<int>(curX));
        const float slope = (curY - prevY) / (curX - prevX);
        for (int c = first; c <= last; ++c)
        {
            const float ya = prevY + slope * (std::max(prevX, static_cast<float>(c)) - prevX);
            const float yb = prevY + slope * (std::min(curX, static_cast<float>(c + 1)) - prevX);
            auto& low = columnLow[static_cast<size_t>(c)];
            auto& high = columnHigh[static_cast<size_t>(c)];
            low = std::min({low, ya, yb});
            high = std::max({high, ya, yb});
        }
        prevX = curX;
        prevY = curY;
    }

    const auto& toDevice = layerKey.placement.toPicture;
    const float sx = toDevice.mat00, sy = toDevice.mat11, ox = toDevice.mat02, oy = toDevice.mat12;
    juce::Image::BitmapData pixels(traceLayer, juce::Image::BitmapData::readWrite);
    juce::Image::BitmapData glass(overlayLayer, juce::Image::BitmapData::readOnly);
    const int firstX = std::max(0, static_cast<int>(std::floor(x * sx + ox)));
    const int endX = std::min(pixels.width, static_cast<int>(std::ceil((x + w) * sx + ox)));
    const float screenTop = std::max(0.0f, B.getY() * sy + oy);
    const float screenBottom = std::min(static_cast<float>(pixels.height), B.getBottom() * sy + oy);

    struct Pass
    {
        float alpha;
        float width;
        bool white;
    };
    // A soft phosphor glow: wide faint passes under a narrow bright core.
    static constexpr Pass passes[] = {
        {0.18f, 8.0f, false}, {0.45f, 3.5f, false}, {0.95f, 1.6f, false}, {0.85f, 0.8f, true}};
    for (const auto& pass : passes)
    {
        const float r = 0.5f * pass.width;
        const int reach = static_cast<int>(std::ceil(r)) - 1;
        std::array<float, 8> rise {};
        for (int d = 1; d <= reach; ++d)
            rise[static_cast<size_t>(d)] = std::sqrt(r * r - static_cast<float>(d * d));
        for (int c = 0; c < columns; ++c)
        {
            float top = columnLow[static_cast<size_t>(c)] - r;
            float bottom = columnHigh[static_cast<size_t>(c)] + r;
            for (int d = 1; d <= reach; ++d)
            {
                const float e = rise[static_cast<size_t>(d)];
                if (c >= d)
                {
                    top = std::min(top, columnLow[static_cast<size_t>(c - d)] - e);
                    bottom = std::max(bottom, columnHigh[static_cast<size_t>(c - d)] + e);
                }
                if (c + d < columns)
                {
                    top = std::min(top, columnLow[static_cast<size_t>(c + d)] - e);
                    bottom = std::max(bottom, columnHigh[static_cast<size_t>(c + d)] + e);
                }
            }
            passTop[static_cast<size_t>(c)] = top;
            passBottom[static_cast<size_t>(c)] = bottom;
        }

        const auto tint = pass.white ? juce::Colours::white : colour;
        const float red = tint.getFloatRed() * 255.0f, green = tint.getFloatGreen() * 255.0f,
                    blue = tint.getFloatBlue() * 255.0f;
        for (int X = firstX; X < endX; ++X)
        {
            // The band's edges run straight between the column centres, as a polygon through
            // them would; a device pixel reads them at its own centre.
            const float u = (static_cast<float>(X) + 0.5f - ox) / sx - x;
            if (u < 0.0f || u > w)
                continue;
            const float q = std::max(0.0f, u - 0.5f);
            const int c0 = std::min(columns - 1, static_cast<int>(q));
            const int c1 = std::min(columns - 1, c0 + 1);
            const float t = q - static_cast<float>(c0);
            const float top = passTop[static_cast<size_t>(c0)] +
                              t * (passTop[static_cast<size_t>(c1)] - passTop[static_cast<size_t>(c0)]);
            const float bottom = passBottom[static_cast<size_t>(c0)] +
                                 t * (passBottom[static_cast<size_t>(c1)] - passBottom[static_cast<size_t>(c0)]);
            const float T = std::max(screenTop, top * sy + oy);
            const float Bt = std::min(screenBottom, bottom * sy + oy);
            if (!(Bt > T))
                continue;
            const int firstRow = static_cast<int>(T);
            const int lastRow = std::min(pixels.height - 1, static_cast<int>(std::ceil(Bt)) - 1);
            traceRows = traceRows.getUnionWith({firstRow, lastRow + 1});
            for (int row = firstRow; row <= lastRow; ++row)
            {
                const float cover = std::min(static_cast<float>(row + 1), Bt) - std::max(static_cast<float>(row), T);
                const float a = pass.alpha * cover;
                const float keep = 1.0f - a;
                const auto shade = reinterpret_cast<const juce::PixelARGB*>(glass.getPixelPointer(X, row))->getAlpha();
                const float lit = a * (1.0f - static_cast<float>(shade) / 255.0f);
                auto* p = reinterpret_cast<juce::PixelARGB*>(pixels.getPixelPointer(X, row));
                p->setARGB(static_cast<juce::uint8>(a * 255.0f + keep * p->getAlpha() + 0.5f),
                           static_cast<juce::uint8>(lit * red + keep * p->getRed() + 0.5f),
                           static_cast<juce::uint8>(lit * green + keep * p->getGreen() + 0.5f),
                           static_cast<juce::uint8>(lit * blue + keep * p->getBlue() + 0.5f));
            }
        }
    }
}

void OscilloscopeComponent::paintWaveform(juce::Graphics& g, const juce::Rectangle<float>& B)
{
    if (!traceLayer.isValid())
        return;
    // The layer is the backdrop with the traces written over it: the rows they last reached are
    // taken back from the backdrop first.
    if (!traceRows.isEmpty())
    {
        juce::Image::BitmapData pixels(traceLayer, juce::Image::BitmapData::writeOnly);
        const juce::Image::BitmapData backdrop(backdropLayer, juce::Image::BitmapData::readOnly);
        for (int row = traceRows.getStart(); row < traceRows.getEnd(); ++row)
            std::copy_n(backdrop.getLinePointer(row), static_cast<size_t>(pixels.lineStride),
                        pixels.getLinePointer(row));
        traceRows = {};
    }
    if (!captureLeft.empty())
    {
        if (stereoView)
            drawTrace(captureRight, B, getSecondColour());
        drawTrace(captureLeft, B, getTraceColour());
    }
    g.drawImageTransformed(traceLayer, layerKey.placement.toPicture.inverted());
}

void OscilloscopeComponent::paintLissajous(juce::Graphics& g, const juce::Rectangle<float>& B)
{
    if (captureLeft.empty() || captureRight.empty())
        return;
    const int n = static_cast<int>(std::min(captureLeft.size(), captureRight.size()));
    const float w = B.getWidth(), h = B.getHeight(), cx = B.getCentreX(), cy = B.getCentreY();
    const float sx = w * 0.46f * displayGain, sy = h * 0.45f * displayGain;
    const float limitX = 0.48f * w, limitY = 0.48f * h;
    const float stretch = std::max(w / std::max(h, 1.0f) * 0.95f, 2.4f);
    const int delay = std::max(3, static_cast<int>(captureLeft.size()) / 24);
    constexpr float invSqrt2 = 0.70710677f;

    // Where the channels nearly agree, the figure would collapse onto a line; drawing against the
    // left channel a few samples earlier opens it into a readable shape.
    juce::Path path;
    path.preallocateSpace(3 * n + 3);
    for (int i = 0; i < n; ++i)
    {
        const float L = captureLeft[static_cast<size_t>(i)];
        float R = captureRight[static_cast<size_t>(i)];
        float px, v;
        if (stereoView)
        {
            if (i >= delay && std::abs(L - R) < 0.06f)
                R = 0.65f * R + 0.35f * captureLeft[static_cast<size_t>(i - delay)];
            px = juce::jlimit(-limitX, limitX, (L - R) * invSqrt2 * sx * stretch);
            v = (L + R) * invSqrt2;
        }
        else
        {
            if (i >= delay && std::abs(L - R) < 0.04f)
                R = captureLeft[static_cast<size_t>(i - delay)];
            px = juce::jlimit(-limitX, limitX, L * sx);
            v = R;
        }
        const juce::Point<float> point {cx + px, cy - juce::jlimit(-limitY, limitY, v * sy)};
        if (i == 0)
            path.startNewSubPath(point);
        else
            path.lineTo(point);
    }

    const auto trace = getTraceColour();
    struct Pass
    {
        juce::Colour colour;
        float width;
    };
    const Pass passes[] = {{trace.withAlpha(0.14f), 8.0f},
                           {trace.withAlpha(0.4f), 4.0f},
                           {trace.withAlpha(0.85f), 2.0f},
                           {juce::Colours::white.withAlpha(0.92f), 1.0f}};
    for (const auto& pass : passes)
    {
        g.setColour(pass.colour);
        g.strokePath(path,
                     juce::PathStrokeType(pass.width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    g.setColour(juce::Colours::white);
    g.fillEllipse(cx - 1.5f, cy - 1.5f, 3.0f, 3.0f);
}

void OscilloscopeComponent::paintSpectrum(juce::Graphics& g, const juce::Rectangle<float>& B)
{
    const float x = B.getX(), y = B.getY(), w = B.getWidth(), h = B.getHeight();
    const float bw = (w - 20.0f) / numBands - 2.0f;
    const float yb = y + h - 12.0f;
    const float hs = h - 40.0f;
    const auto trace = getTraceColour();
    const auto second = getSecondColour();

    for (int i = 0; i < numBands; ++i)
    {
        const float xi = x + 10.0f + i * (bw + 2.0f);
        const float m = spectrumLevels[static_cast<size_t>(i)] * hs;
        if (m > 1.0f)
        {
            g.setGradientFill(juce::ColourGradient(trace, 0.0f, yb - m, trace.withAlpha(0.15f), 0.0f, yb, false));
            g.fillRoundedRectangle(xi, yb - m, bw, m, 1.5f);
            g.setColour(juce::Colours::white.withAlpha(0.9f));
            g.fillRect(xi, yb - m, bw, 1.5f);
            litArea.addRectangle(xi - 1.0f, yb - m - 1.0f, bw + 2.0f, m + 2.0f);
        }
        const float peak = spectrumPeaks[static_cast<size_t>(i)];
        if (peak > 0.05f)
        {
            g.setColour(second);
            g.fillRect(xi, yb - peak * hs, bw, 2.0f);
            litArea.addRectangle(xi - 1.0f, yb - peak * hs - 1.0f, bw + 2.0f, 4.0f);
        }
    }
}

} // namespace VynUI
