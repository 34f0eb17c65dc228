// orvelin-imagegen: draws the editor's bitmap images from fixed seeds and writes them as PNG.
//   orvelin-imagegen --out DIR
// Same binary, same bytes: the output is committed under src/resources/images and a test reruns
// the generator and compares.

#include "../cli/CliSupport.h"
#include "dsp/core/DspMath.h"
#include "ui/look/DerurodLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <iostream>
#include <vector>

namespace
{

// Uniform in [0, 1) from the shared generator, so the images never depend on the C library.
struct Random01
{
    std::uint32_t state;
    float next() { return static_cast<float>(VynDSP::lcgNext(state) >> 8) / 16777216.0f; }
};

// Smooth noise on a lattice that wraps every `period` cells, so it tiles when the image width and
// height are multiples of period * cell.
class LatticeNoise
{
public:
    LatticeNoise(int periodX, int periodY, std::uint32_t seed)
        : px(periodX), py(periodY), values(static_cast<size_t>(px * py))
    {
        Random01 r {seed};
        for (auto& v : values)
            v = r.next();
    }

    float at(float u, float v) const
    {
        const float fu = std::floor(u), fv = std::floor(v);
        const int x0 = wrap(static_cast<int>(fu), px), y0 = wrap(static_cast<int>(fv), py);
        const int x1 = wrap(x0 + 1, px), y1 = wrap(y0 + 1, py);
        const float tu = smooth(u - fu), tv = smooth(v - fv);
        const float a = cell(x0, y0) + (cell(x1, y0) - cell(x0, y0)) * tu;
        const float b = cell(x0, y1) + (cell(x1, y1) - cell(x0, y1)) * tu;
        return a + (b - a) * tv;
    }

private:
    static int wrap(int i, int n) { return ((i % n) + n) % n; }
    static float smooth(float t) { return t * t * (3.0f - 2.0f * t); }
    float cell(int x, int y) const { return values[static_cast<size_t>(y * px + x)]; }

    int px, py;
    std::vector<float> values;
};

juce::uint8 toByte(float v)
{
    return static_cast<juce::uint8>(juce::jlimit(0, 255, static_cast<int>(std::lround(v))));
}

// Dark, fine grain with soft mottling; every noise term wraps at 512 so the tile repeats seamlessly.
juce::Image blackTexture()
{
    constexpr int size = 512;
    juce::Image image(juce::Image::ARGB, size, size, true);
    const LatticeNoise coarse(8, 8, 0x51a7e001u), medium(32, 32, 0x51a7e002u);
    Random01 grain {0x51a7e003u};
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const float u = static_cast<float>(x), v = static_cast<float>(y);
            const float mottle = coarse.at(u / 64.0f, v / 64.0f) * 0.6f + medium.at(u / 16.0f, v / 16.0f) * 0.4f;
            const float level = 15.0f + 7.0f * mottle + 6.0f * (grain.next() - 0.5f);
            image.setPixelAt(x, y, juce::Colour(toByte(level), toByte(level + 0.6f), toByte(level + 2.0f)));
        }
    return image;
}

// Vertical wood grain for the cheeks: growth rings bent by slow noise, in the browns between the
// light and the dark end colours, with fine pores.
juce::Image woodPanel(std::uint32_t seed)
{
    constexpr int width = 179, height = 2880;
    const juce::Colour light(0xff6e3618), dark(0xff2c130a);
    juce::Image image(juce::Image::ARGB, width, height, true);
    const LatticeNoise bend(4, 16, seed), rings(32, 64, seed + 1u);
    Random01 pores {seed + 2u};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const float u = static_cast<float>(x), v = static_cast<float>(y);
            const float warp = 34.0f * bend.at(u / 60.0f, v / 420.0f) + 5.0f * rings.at(u / 12.0f, v / 260.0f);
            const float ring = 0.5f + 0.5f * std::sin((u + warp) * 0.42f);
            float t = 0.55f * std::pow(ring, 3.0f) + 0.3f * rings.at(u / 6.0f, v / 500.0f) + 0.15f * pores.next();
            t = juce::jlimit(0.0f, 1.0f, t);
            image.setPixelAt(x, y, light.interpolatedWith(dark, t));
        }
    return image;
}

// The name plate: "ORVELIN" in white on transparent, with a short red bar under its first letter.
juce::Image logo()
{
    constexpr int width = 1868, height = 427;
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    const VynUI::DerurodLookAndFeel look;
    auto font = look.getInterExtraBoldFont(330.0f);
    font.setExtraKerningFactor(0.04f);
    g.setFont(font);
    g.setColour(juce::Colours::white);
    g.drawText("ORVELIN", juce::Rectangle<int>(20, 10, width - 40, 360), juce::Justification::centred, false);

    const float textWidth = font.getStringWidthFloat("ORVELIN");
    const float left = (static_cast<float>(width) - textWidth) / 2.0f;
    g.setColour(juce::Colour(0xffd8262e));
    g.fillRoundedRectangle(left + 12.0f, 378.0f, 180.0f, 26.0f, 6.0f);
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    if (argc != 3 || juce::String(argv[1]) != "--out")
    {
        std::cerr << "usage: orvelin-imagegen --out DIR\n";
        return 2;
    }
    const auto dir = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(argv[2]));
    if (!dir.createDirectory())
    {
        std::cerr << "orvelin-imagegen: cannot create " << dir.getFullPathName() << "\n";
        return 1;
    }

    const std::pair<const char*, juce::Image> images[] = {
        {"BLACK_TEXTURE.png", blackTexture()},
        {"WOOD_LEFT_7.png", woodPanel(0x700d1ef7u)},
        {"WOOD_RIGHT_7.png", woodPanel(0x700d21a7u)},
        {"ORVELIN_3.png", logo()},
    };
    for (const auto& [name, image] : images)
        // A failed write keeps the image that was there.
        if (const auto written = orvelin::cli::writePng(image, dir.getChildFile(name)); written.failed())
        {
            std::cerr << "orvelin-imagegen: " << written.getErrorMessage() << "\n";
            return 1;
        }
    return 0;
}
