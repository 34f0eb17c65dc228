/*
 * Runs an interactive page where sound from the editor's scope ring and the mouse stir a coloured
 * fluid. On a timer tick the newest samples become a level and a set of band levels, these decide
 * which splats enter the fluid, the fluid advances one step and a repaint is requested. Painting
 * tone-maps the fluid grid, has the frame renderer scale it to device pixels and draws the theme
 * selector on top. Mouse presses and drags add splats to the same fluid between ticks. The timer
 * stops once sound and picture have died away, so mouse activity or new sound has to restart it.
 */
#include "ui/pages/zen/ZenHeroComponent.h"

#include <algorithm>
#include <cmath>

namespace VynUI
{

namespace
{
static_assert(std::atomic<float>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the scope ring must be readable without ever making the audio thread wait");
// newestLevel starts reading at ringSize - fftSize, which must not be negative.
static_assert(ZenHeroComponent::fftSize <= ZenHeroComponent::ringSize);

constexpr float pi = juce::MathConstants<float>::pi;
// Both clocks advance by fixed amounts per tick, so a late timer slows the motion instead of
// giving the solver a larger step.
constexpr float tickTime = 0.024f;
constexpr float stepSeconds = 0.016f;

// Onsets: a jump of 15 % over the smoothed level, above a floor that ignores tails and noise.
constexpr float onsetFloor = 0.035f;
constexpr float onsetRise = 1.15f;
constexpr float reactiveLevel = 0.015f;
constexpr float bassThreshold = 0.15f;
constexpr float midThreshold = 0.18f;
// Below this output level, with a smoothed level of zero, nothing plays for the page.
constexpr float restLevel = 0.0025f;
// The brightest tone-mapped channel (0..255) that still rounds to black.
constexpr float invisibleLevel = 0.5f;

// Alpha 0xc0 is about 0.75, so the page corners keep roughly a quarter of the frame's own colour.
const juce::Colour vignetteEdge {0xc0040508};
const juce::Colour panelFill {0xbb06080e};
const juce::Colour panelOutline {0x33ffffff};
const juce::Colour hoverRing {0x88ffffff};
const juce::Colour swatchRim {0x55ffffff};

// The second modulo brings negative indices into range, since % keeps the sign in C++: -1 becomes
// ringSize - 1.
inline int zenRingSlot(int index) noexcept
{
    return ((index % ZenHeroComponent::ringSize) + ZenHeroComponent::ringSize) % ZenHeroComponent::ringSize;
}

// Mono value of ring slot p, read whole; a non-finite value counts as silence so it cannot reach
// the analysis or the fluid.
inline float monoAt(const EditorLink& link, int slot) noexcept
{
    const int k = zenRingSlot(slot);
    const float v = 0.5f * (link.scopeChannel(0)[k].load(std::memory_order_relaxed) +
                            link.scopeChannel(1)[k].load(std::memory_order_relaxed));
    return std::isfinite(v) ? v : 0.0f;
}

// The keep factors are the share of the old value that survives a call, so a smaller one reacts
// faster. With 0.35 and 0.88, a level of 0 meeting 0.2 rises to 0.13 at once, then falls only to
// 0.114 on the next silent tick.
float smoothTowards(float current, float target, float attackKeep, float releaseKeep) noexcept
{
    return target > current ? attackKeep * current + (1.0f - attackKeep) * target
                            : releaseKeep * current + (1.0f - releaseKeep) * target;
}
} // namespace

// Row k belongs to the same theme as row k of dotColors(). Column positions matter too: bass
// splats use 0 and 1, mid splats 2 and 3, and the wash runs from 0 to 2.
const std::array<std::array<juce::Colour, ZenHeroComponent::coloursPerTheme>, ZenHeroComponent::numThemes>&
ZenHeroComponent::themes()
{
    static const std::array<std::array<juce::Colour, coloursPerTheme>, numThemes> table {{
        {juce::Colour(0xffff8400), juce::Colour(0xffff6600), juce::Colour(0xffffa600), juce::Colour(0xff6bbbeb),
         juce::Colour(0xffff6e52)},
        {juce::Colour(0xffff2bff), juce::Colour(0xffdfff00), juce::Colour(0xffff3300), juce::Colour(0xffff6bff),
         juce::Colour(0xffd4a396)},
        {juce::Colour(0xff5bb5ec), juce::Colour(0xfff578d0), juce::Colour(0xffffae4a), juce::Colour(0xfff5e851),
         juce::Colour(0xffff7654)},
        {juce::Colour(0xffff386a), juce::Colour(0xffbc4dff), juce::Colour(0xffff6600), juce::Colour(0xffff3daf),
         juce::Colour(0xff5481ff)},
    }};
    return table;
}

const std::array<std::pair<juce::Colour, juce::Colour>, ZenHeroComponent::numThemes>& ZenHeroComponent::dotColors()
{
    static const std::array<std::pair<juce::Colour, juce::Colour>, numThemes> table {{
        {juce::Colour(0xffffa600), juce::Colour(0xffff6600)},
        {juce::Colour(0xffff2bff), juce::Colour(0xffdfff00)},
        {juce::Colour(0xff5bb5ec), juce::Colour(0xfff578d0)},
        {juce::Colour(0xffff386a), juce::Colour(0xffbc4dff)},
    }};
    return table;
}

// fftData is twice fftSize because the JUCE transform works in place and needs the extra half as
// room.
ZenHeroComponent::ZenHeroComponent(EditorLink& editorLink)
    : link(editorLink), fft(fftOrder),
      window(static_cast<size_t>(fftSize), juce::dsp::WindowingFunction<float>::hann, true), fftData(2 * fftSize, 0.0f),
      bandLevels(numBands, 0.0f)
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    setOpaque(false);
    splatRing(0.22f, 35.0f);
    if (isVisible())
        startTimerHz(timerHz);
}

ZenHeroComponent::~ZenHeroComponent()
{
    stopTimer();
}

// The theme is clamped while the colour index wraps, so callers may pass any integer. With five
// colours, 7 and -7 both give colour 2.
juce::Colour ZenHeroComponent::getFluidColor(int i) const
{
    const int t = juce::jlimit(0, numThemes - 1, themeIndex);
    // |i| computed without negating INT_MIN.
    const int c = i < 0 ? -(i % coloursPerTheme) : i % coloursPerTheme;
    return themes()[static_cast<size_t>(t)][static_cast<size_t>(c)];
}

// Places eight splats 45 degrees apart, with velocity at right angles to the radius so they turn
// as one swirl. For k = 0 and radius 0.22 the point is (0.72, 0.5) and the push is straight down,
// which is clockwise on screen as y points downward.
void ZenHeroComponent::splatRing(float ringRadius, float speed)
{
    for (int k = 0; k < 8; ++k)
    {
        const float a = static_cast<float>(k) * pi / 4.0f;
        fluid.splat(0.5f + ringRadius * std::cos(a), 0.5f + ringRadius * std::sin(a), -speed * std::sin(a),
                    speed * std::cos(a), getFluidColor(k), 0.045f);
    }
}

// The fluid is not cleared, so dye of the former theme mixes with the new ring until it fades or
// is carried off.
void ZenHeroComponent::selectTheme(int k)
{
    if (k < 0 || k >= numThemes || k == themeIndex)
        return;
    themeIndex = k;
    splatColourIndex = 0;
    splatRing(0.18f, 32.0f);
    repaint();
}

void ZenHeroComponent::visibilityChanged()
{
    if (isVisible())
        startTimerHz(timerHz);
    else
        stopTimer();
}

void ZenHeroComponent::timerCallback()
{
    animationTime += tickTime;
    if (animationTime > 1000.0f)
        animationTime = 0.0f;

    // The write index is read once so that the level and the spectrum describe the same stretch of
    // the ring.
    const int wi = zenRingSlot(link.scopeWriteIndex());
    const float rms = newestLevel(wi);

    updateFFT(wi, ringSize);

    // The level before smoothing is kept for the onset test. With 0.1 before and an rms of 0.12,
    // the limit is 0.115 and the onset counts; measured against the new smoothed level of 0.113
    // the limit would be 0.13 and it would be missed.
    const float previous = smoothedLevel;
    smoothedLevel = smoothTowards(previous, rms, 0.35f, 0.88f);
    // Below this the page would crawl towards silence for seconds without showing anything.
    if (smoothedLevel < 0.0025f)
        smoothedLevel = 0.0f;

    // Needs this tick's band levels and smoothed level, so it follows both updates.
    updateNeonFluid(rms, previous);
    repaint();

    // At rest the frame just painted is black and would stay so: the page sleeps.
    if (rms < restLevel && smoothedLevel == 0.0f && fluid.brightestLevel() < invisibleLevel)
        stopTimer();
}

// Root mean square of the newest fftSize samples. The write index is taken as the slot after the
// newest sample, so the last slot read, writeIndex + ringSize - 1, wraps to the one just before
// it.
float ZenHeroComponent::newestLevel(int writeIndex) const
{
    double sum = 0.0;
    for (int n = ringSize - fftSize; n < ringSize; ++n)
    {
        const float s = monoAt(link, writeIndex + n);
        sum += static_cast<double>(s) * s;
    }
    return static_cast<float>(std::sqrt(sum / fftSize));
}

// A running timer is left alone because starting it again resets its countdown, and a stream of
// drag events could then keep putting off the tick.
void ZenHeroComponent::wake()
{
    if (isVisible() && !isTimerRunning())
        startTimerHz(timerHz);
}

// Uses the same threshold that lets the page sleep, on the raw level, because the smoothed one is
// not updated while the timer is stopped.
void ZenHeroComponent::wakeOnSound()
{
    if (isTimerRunning() || !isVisible())
        return;
    if (newestLevel(zenRingSlot(link.scopeWriteIndex())) >= restLevel)
        wake();
}

// Turns the newest samples into band levels from 0 to 1, smoothed across calls. A bufferSize that
// cannot hold one transform, or that exceeds the ring, falls back to the whole ring.
void ZenHeroComponent::updateFFT(int writeIndex, int bufferSize)
{
    std::fill(fftData.begin(), fftData.end(), 0.0f);
    if (bufferSize < fftSize || bufferSize > ringSize)
        bufferSize = ringSize;
    for (int n = 0; n < fftSize; ++n)
        fftData[static_cast<size_t>(n)] = monoAt(link, (writeIndex + bufferSize - fftSize + n) % bufferSize);
    // The window has to be applied before the transform, which overwrites the samples with
    // magnitudes.
    window.multiplyWithWindowingTable(fftData.data(), static_cast<size_t>(fftSize));
    fft.performFrequencyOnlyForwardTransform(fftData.data());

    // Bands spaced on a 2.2 power so the low end, where the bass splats listen, gets fine bands.
    for (int b = 0; b < numBands; ++b)
    {
        const int lo = static_cast<int>(255.0 * std::pow(b / 64.0, 2.2));
        int hi = static_cast<int>(255.0 * std::pow((b + 1) / 64.0, 2.2));
        // Low bands are narrower than one bin, so the upper end is raised to give them at least
        // one: band 0 computes 0 to 0 and becomes bin 0 alone. The cap keeps the read within the
        // lower half of the spectrum.
        hi = std::min(std::max(hi, lo + 1), fftSize / 2);
        float peak = 0.0f;
        for (int k = lo; k < hi; ++k)
            peak = std::max(peak, fftData[static_cast<size_t>(k)]);
        // Maps -72 dB to 0 and -4 dB to 1. A peak of 0.01 is -40 dB, giving 32 / 68, about 0.47. A
        // zero peak takes -8 directly, the same value the -80 dB floor yields, and so avoids the
        // logarithm of zero.
        const float db = peak > 0.0f ? std::max(20.0f * std::log10(peak), -80.0f) + 72.0f : -8.0f;
        const float n = juce::jlimit(0.0f, 1.0f, db / 68.0f);
        auto& level = bandLevels[static_cast<size_t>(b)];
        level = smoothTowards(level, n, 0.4f, 0.88f);
    }
}

void ZenHeroComponent::updateNeonFluid(float rms, float previousLevel)
{
    // The rise must beat both the smoothed level and the previous tick's raw level, so a loud note
    // that merely holds does not fire again while the smoothing catches up.
    const bool onset = rms > onsetFloor && rms > onsetRise * previousLevel && rms > onsetRise * lastRms;
    lastRms = rms;
    if (onset)
    {
        splatColourIndex = (splatColourIndex + 1) % coloursPerTheme;
        const auto c1 = getFluidColor(splatColourIndex);
        const auto c2 = getFluidColor((splatColourIndex + 2) % coloursPerTheme);
        const float theta = onsetAngle;
        onsetAngle += 0.42f;
        // Keep the angle small so its sine and cosine stay precise over a long session.
        if (onsetAngle > 2.0f * pi)
            onsetAngle -= 2.0f * pi;
        // Swings between -0.06 and 0.26. When it is negative the two splats swap sides but keep
        // their velocities, so the pair turns the other way.
        const float r = 0.1f + 0.16f * std::sin(2.0f * animationTime);
        const float speed = 95.0f * rms + 35.0f;
        const float c = std::cos(theta), s = std::sin(theta);
        // The two splats sit opposite each other with opposite velocities, which spins the fluid
        // about the centre. The factor 1.4 stretches their path sideways.
        fluid.splat(0.5f + 1.4f * r * c, 0.5f + r * s, -speed * s, speed * c, c1, 0.045f);
        fluid.splat(0.5f - 1.4f * r * c, 0.5f - r * s, speed * s, -speed * c, c2, 0.045f);
    }

    if (smoothedLevel > reactiveLevel)
    {
        float bass = 0.0f;
        for (int b = 0; b <= 5; ++b)
            bass = std::max(bass, bandLevels[static_cast<size_t>(b)]);
        if (bass > bassThreshold)
        {
            const auto colour = getFluidColor(bassToggle ? 0 : 1);
            bassToggle = !bassToggle;
            // Negative y velocity is upward: bass throws a jet up from below the centre, stronger
            // with the band level and swaying sideways with time.
            fluid.splat(0.5f, 0.72f, 15.0f * std::sin(4.0f * animationTime), -42.0f * bass, colour, 0.05f);
        }

        float mid = 0.0f;
        // On the 2.2 power spacing these bands span bins 6 to 40.
        for (int b = 12; b <= 27; ++b)
            mid = std::max(mid, bandLevels[static_cast<size_t>(b)]);
        if (mid > midThreshold)
        {
            const auto colour = getFluidColor(midToggle ? 2 : 3);
            midToggle = !midToggle;
            const float t = animationTime;
            // The source circles an ellipse about once in 94 ticks (2π / 2.8 / 0.024). Its push
            // turns slightly faster, at 3.0, so the direction drifts against the path.
            fluid.splat(0.5f + 0.28f * std::sin(2.8f * t), 0.45f + 0.18f * std::cos(2.8f * t),
                        35.0f * std::cos(3.0f * t), 35.0f * std::sin(3.0f * t), colour, 0.038f);
        }
    }

    // Comes after the splats so this tick's input moves at once, and runs in silence too so that
    // existing dye keeps flowing.
    fluid.step(stepSeconds);
}

juce::Rectangle<float> ZenHeroComponent::selectorPanelBounds() const
{
    return {static_cast<float>(getWidth()) - 147.0f, static_cast<float>(getHeight()) - 48.0f, 127.0f, 32.0f};
}

// Returns the swatch under p, or -1. The 20 pixel circles get a 4 pixel margin, making 28 pixel
// targets at a 29 pixel pitch, so they cannot overlap: at width 800 the first covers 659 up to 687
// and the next starts at 688. The offsets are repeated in paintColorThemeSelector and must change
// with it.
int ZenHeroComponent::themeSwatchAt(juce::Point<float> p) const
{
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    for (int k = 0; k < numThemes; ++k)
    {
        const float sx = w - 137.0f + 29.0f * static_cast<float>(k);
        const float sy = h - 42.0f;
        if (p.x >= sx - 4.0f && p.x < sx + 24.0f && p.y >= sy - 4.0f && p.y < sy + 24.0f)
            return k;
    }
    return -1;
}

// The panel's 127 x 32 area grown by 6 pixels on each side, so hovering does not repaint the whole
// page.
void ZenHeroComponent::repaintSelector()
{
    repaint(juce::roundToInt(static_cast<float>(getWidth()) - 147.0f) - 6,
            juce::roundToInt(static_cast<float>(getHeight()) - 48.0f) - 6, 139, 44);
}

void ZenHeroComponent::mouseMove(const juce::MouseEvent& e)
{
    wake();
    const int k = themeSwatchAt(e.position);
    if (k != hoveredThemeIndex)
    {
        hoveredThemeIndex = k;
        repaintSelector();
    }
}

void ZenHeroComponent::mouseExit(const juce::MouseEvent&)
{
    if (hoveredThemeIndex != -1)
    {
        hoveredThemeIndex = -1;
        repaintSelector();
    }
}

void ZenHeroComponent::mouseDown(const juce::MouseEvent& e)
{
    wake();
    // Remembered for the whole press, so a drag that begins on a swatch does not stir the fluid.
    pressOnThemeSelector = false;
    if (const int k = themeSwatchAt(e.position); k >= 0)
    {
        pressOnThemeSelector = true;
        selectTheme(k);
        return;
    }
    lastMousePosition = e.position;
    if (getWidth() <= 0 || getHeight() <= 0)
        return;
    // A press adds dye without velocity; only dragging pushes the fluid.
    splatColourIndex = (splatColourIndex + 1) % coloursPerTheme;
    fluid.splat(e.position.x / static_cast<float>(getWidth()), e.position.y / static_cast<float>(getHeight()), 0.0f,
                0.0f, getFluidColor(splatColourIndex), 0.05f);
}

void ZenHeroComponent::mouseDrag(const juce::MouseEvent& e)
{
    wake();
    if (pressOnThemeSelector || getWidth() <= 0 || getHeight() <= 0)
        return;
    const auto d = e.position - lastMousePosition;
    // The distance carries over between presses, so short strokes also add up to a colour change.
    dragDistance += d.getDistanceFromOrigin();
    if (dragDistance > colourStepPixels)
    {
        dragDistance = 0.0f;
        splatColourIndex = (splatColourIndex + 1) % coloursPerTheme;
    }
    // Velocity follows the movement since the last event: 10 pixels to the right gives 45.
    fluid.splat(e.position.x / static_cast<float>(getWidth()), e.position.y / static_cast<float>(getHeight()),
                4.5f * d.x, 4.5f * d.y, getFluidColor(splatColourIndex), 0.038f);
    // Updated after the splat, otherwise the next difference would not be measured from this
    // event.
    lastMousePosition = e.position;
}

void ZenHeroComponent::mouseUp(const juce::MouseEvent&)
{
    pressOnThemeSelector = false;
}

void ZenHeroComponent::paint(juce::Graphics& g)
{
    if (getWidth() < 10 || getHeight() < 10)
        return;
    const auto bounds = getLocalBounds().toFloat();
    // The fluid frame is opaque and covers the page, so the selector has to be drawn after it.
    paintNeonFluid(g, bounds);
    paintColorThemeSelector(g);
}

void ZenHeroComponent::resized()
{
    // Sized here so painting normally finds the picture's buffers ready; a paint at another
    // device scale than this guess resizes them once.
    if (getWidth() >= 10 && getHeight() >= 10)
        frame.prepare(getWidth(), getHeight(), static_cast<float>(getApproximateScaleFactorForComponent(this)),
                      FluidSimulation2D::W, FluidSimulation2D::H);
}

void ZenHeroComponent::paintNeonFluid(juce::Graphics& g, const juce::Rectangle<float>& b)
{
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (!frame.isPreparedFor(getWidth(), getHeight(), scale))
        frame.prepare(getWidth(), getHeight(), scale, FluidSimulation2D::W, FluidSimulation2D::H);

    // The fluid is upscaled straight to device pixels with the wash and vignette laid in, and
    // blitted one to one. The frame is opaque and covers the page, so neither the ground nor a
    // copy drawn beneath it could show; they are not painted.
    fluid.toneMap();
    ZenFrameRenderer::Wash wash;
    // The alpha grows with the level up to 0.187, reached near 0.69; a level of 0.5 gives 0.136.
    // At 0.03 or less the default alpha of 0 leaves the frame unchanged.
    if (smoothedLevel > 0.03f)
        wash = {std::min(0.32f * smoothedLevel, 0.22f) * 0.85f, getFluidColor(0), getFluidColor(2)};
    // Reads the buffer that toneMap() has just filled, so the two calls must stay in this order.
    frame.render(fluid.rgbBuffer.data(), wash, vignetteEdge);

    const auto& image = frame.image;
    g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
    // Shrinks the device-sized image to logical size, which cancels the context's own scale.
    // Dividing by the real image size also absorbs rounding: 801 logical pixels at 1.25 make an
    // image 1001 wide, not 1001.25.
    g.drawImageTransformed(image, juce::AffineTransform::scale(b.getWidth() / static_cast<float>(image.getWidth()),
                                                               b.getHeight() / static_cast<float>(image.getHeight()))
                                      .translated(b.getX(), b.getY()));
}

void ZenHeroComponent::paintColorThemeSelector(juce::Graphics& g)
{
    const auto panel = selectorPanelBounds();
    g.setColour(panelFill);
    g.fillRoundedRectangle(panel, 16.0f);
    g.setColour(panelOutline);
    g.drawRoundedRectangle(panel, 16.0f, 1.0f);

    const float w = static_cast<float>(getWidth());
    const float sy = static_cast<float>(getHeight()) - 42.0f;
    for (int k = 0; k < numThemes; ++k)
    {
        const float sx = w - 137.0f + 29.0f * static_cast<float>(k);
        const bool current = k == themeIndex;
        if (current)
        {
            g.setColour(juce::Colours::white);
            g.drawEllipse(sx - 3.0f, sy - 3.0f, 26.0f, 26.0f, 1.8f);
        }
        else if (k == hoveredThemeIndex)
        {
            g.setColour(hoverRing);
            g.drawEllipse(sx - 2.0f, sy - 2.0f, 24.0f, 24.0f, 1.2f);
        }
        const auto& dots = dotColors()[static_cast<size_t>(k)];
        g.setGradientFill(juce::ColourGradient(dots.first, sx, sy, dots.second, sx + 20.0f, sy + 20.0f, false));
        g.fillEllipse(sx, sy, 20.0f, 20.0f);
        g.setColour(swatchRim);
        g.drawEllipse(sx, sy, 20.0f, 20.0f, 0.8f);
        if (current)
        {
            g.setColour(juce::Colours::white.withAlpha(0.9f));
            g.fillEllipse(sx + 7.75f, sy + 7.75f, 4.5f, 4.5f);
        }
    }
}

} // namespace VynUI
