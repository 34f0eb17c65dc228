#pragma once

// The editor's test bench: a private X server for what needs a display, components painted
// offscreen into images, a graphics context that records what was drawn, and mouse events placed
// at a point.

#include "PrivateDisplay.h"
#include "TestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace orvelin::test::ui
{

// Paints `component` with its children into a fresh transparent image of its size.
inline juce::Image paintToImage(juce::Component& component)
{
    return component.createComponentSnapshot(component.getLocalBounds(), true, 1.0f);
}

// Runs `draw` on a graphics context over a fresh transparent image of the given size.
inline juce::Image drawToImage(int width, int height, const std::function<void(juce::Graphics&)>& draw)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    draw(g);
    return image;
}

// The colour of the pixel holding the point (x, y), unpremultiplied.
inline juce::Colour pixelAt(const juce::Image& image, float x, float y)
{
    return image.getPixelAt(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
}

inline bool isTransparent(const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getAlpha() != 0)
                return false;
    return true;
}

// Whether two pictures are the same size and the same pixel for pixel.
inline bool sameImage(const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

inline int countPixels(const juce::Image& image, const std::function<bool(juce::Colour)>& matches)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += matches(image.getPixelAt(x, y)) ? 1 : 0;
    return n;
}

// Largest difference of any channel, alpha included.
inline int colourDistance(juce::Colour a, juce::Colour b)
{
    return std::max({std::abs(a.getRed() - b.getRed()), std::abs(a.getGreen() - b.getGreen()),
                     std::abs(a.getBlue() - b.getBlue()), std::abs(a.getAlpha() - b.getAlpha())});
}

// The largest difference of any channel over all pixels; a different size counts as 255.
inline int largestDifference(const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return 255;
    int largest = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            largest = std::max(largest, colourDistance(a.getPixelAt(x, y), b.getPixelAt(x, y)));
    return largest;
}

// A software renderer that also notes each glyph it draws, with the font it draws it in.
class RecordingContext : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    struct Glyph
    {
        int number;
        juce::Font font;
    };

    explicit RecordingContext(const juce::Image& target) : juce::LowLevelGraphicsSoftwareRenderer(target) {}

    void drawGlyph(int glyphNumber, const juce::AffineTransform& t) override
    {
        glyphs.push_back({glyphNumber, getFont()});
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph(glyphNumber, t);
    }

    std::vector<Glyph> glyphs;
};

// Paints `component` through a recording context; the image is left in `image`.
inline std::vector<RecordingContext::Glyph> recordPaint(juce::Component& component, juce::Image& image)
{
    image = juce::Image(juce::Image::ARGB, std::max(1, component.getWidth()), std::max(1, component.getHeight()), true);
    RecordingContext context(image);
    {
        juce::Graphics g(context);
        component.paintEntireComponent(g, true);
    }
    return context.glyphs;
}

// A mouse event at `position` in `component`'s coordinates, from the main mouse source, made
// `when` (its own time and its press's).
inline juce::MouseEvent mouseEventAt(juce::Component& component, juce::Point<float> position,
                                     juce::ModifierKeys modifiers = {}, int clicks = 1,
                                     juce::Time when = juce::Time::getCurrentTime())
{
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                            juce::MouseInputSource::defaultTiltY, &component, &component, when, position, when, clicks,
                            false);
}

// Notes every area a component asks to repaint, its children's asks included, in its own
// coordinates: it stands in for the component's cached image, which JUCE tells of each repaint
// before the window would hear of it. The component must be visible for JUCE to ask at all.
class RepaintRecorder : public juce::CachedComponentImage
{
public:
    // Installed on `component`, which owns it from then on; the repaint installing asks is forgotten.
    static RepaintRecorder& install(juce::Component& component)
    {
        auto* recorder = new RepaintRecorder(component);
        component.setCachedComponentImage(recorder);
        recorder->areas.clear();
        return *recorder;
    }

    void paint(juce::Graphics& g) override { component.paintEntireComponent(g, false); }
    bool invalidateAll() override
    {
        areas.push_back(component.getLocalBounds());
        return true;
    }
    bool invalidate(const juce::Rectangle<int>& area) override
    {
        areas.push_back(area);
        return true;
    }
    void releaseResources() override {}

    // Paints into `image` (the component's last full picture) only the areas asked for since the
    // last call, as a window does, and forgets them.
    void paintAskedAreas(juce::Image& image)
    {
        for (const auto& area : areas)
        {
            image.clear(area);
            juce::Graphics g(image);
            g.reduceClipRegion(area);
            component.paintEntireComponent(g, true);
        }
        areas.clear();
    }

    std::vector<juce::Rectangle<int>> areas;

private:
    explicit RepaintRecorder(juce::Component& c) : component(c) {}
    juce::Component& component;
};

// A window's stand-in that counts how often it painted: a child that covers the area a frame
// repaints leaves it unpainted.
class PaintCounter : public juce::Component
{
public:
    void paint(juce::Graphics& g) override
    {
        ++paints;
        g.fillAll(juce::Colours::magenta);
    }

    // Paints the window as its peer does a frame that repaints only `area`.
    void paintFrame(juce::Rectangle<int> area)
    {
        juce::Image image(juce::Image::ARGB, getWidth(), getHeight(), true);
        juce::Graphics g(image);
        g.reduceClipRegion(area);
        paintEntireComponent(g, true);
    }

    int paints = 0;
};

// Base fixture of the UI tests: any JUCE assertion logged while a test ran fails it.
class UiTest : public ::testing::Test
{
protected:
    void SetUp() override { assertionsBefore = jassertCount(); }
    void TearDown() override
    {
        EXPECT_EQ(jassertCount(), assertionsBefore) << "JUCE Assertion failure logged during the test";
    }

private:
    int assertionsBefore = 0;
};

} // namespace orvelin::test::ui

namespace orvelin::test::ui
{
// Runs `draw` on a recording context over a fresh transparent image of the given size.
inline std::vector<RecordingContext::Glyph>
recordDraw(int width, int height, const std::function<void(juce::Graphics&)>& draw, juce::Image& image)
{
    image = juce::Image(juce::Image::ARGB, width, height, true);
    RecordingContext context(image);
    {
        juce::Graphics g(context);
        draw(g);
    }
    return context.glyphs;
}
} // namespace orvelin::test::ui
