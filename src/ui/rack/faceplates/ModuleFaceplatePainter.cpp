/*
 * Paints a module's face by looking up two things for its type, a frame of colours and texts and a
 * painter function, and handing both the geometry and the live values to the painter through one
 * FaceContext. When either lookup comes back null, the plain face is built from the module's
 * editor row instead. Knob labels are lettered last on both routes, over the finished artwork.
 * Nothing is kept between calls except one constant set of default live values.
 */
#include "ui/rack/faceplates/ModuleFaceplatePainter.h"

#include "dsp/effects/rack/FXModuleList.h"
#include "ui/rack/ModularRackCanvas.h"
#include "ui/rack/faceplates/FaceplateFaces.h"

#include <algorithm>
#include <cmath>

namespace VynUI
{
namespace
{
// Text boxes take whole-pixel positions; bounds beyond this (or not finite) are not a face.
bool isPaintable(juce::Rectangle<float> r) noexcept
{
    // Far below the range of int, so the later casts of text positions from float stay defined.
    // Negative sizes do pass this test, which is why the drawing code clamps its widths at zero.
    constexpr float limit = 1.0e7f;
    for (float v : {r.getX(), r.getY(), r.getWidth(), r.getHeight()})
        if (!std::isfinite(v) || std::abs(v) > limit)
            return false;
    return true;
}

// A dark panel lettered from the module's editor row, for a module whose artwork is not drawn yet.
faceplates::FaceplateFrame plainFrame(const ModularRackCanvas::ModuleDef& def) noexcept
{
    // Filled by position, so the order must follow the member order of FaceplateFrame; inserting a
    // member there shifts every value after it.
    return {def.name,    11.5f,       120,         def.subtitle, juce::Font::bold,
            120,         true,        0xff2a2e36u, 0xff15171cu,  true,
            0xff4a5060u, 1.0f,        1.2f,        0.0f,         4.0f,
            0xfff0f2f6u, 0xff9ea6b8u, true,        0xffe8ecf4u,  0xff000000u};
}

void paintPlainArtwork(const faceplates::FaceContext& face)
{
    faceplates::drawPanelAndBorder(face);
    faceplates::drawTitleAndSubtitle(face);
}
} // namespace

bool ModuleFaceplatePainter::hasFace(int type) noexcept
{
    // The same two conditions that paintModuleFaceplate tests, so this answer agrees with the face
    // that gets painted. Change them together.
    return faceplates::frameForType(type) != nullptr && faceplates::painterForType(type) != nullptr;
}

void ModuleFaceplatePainter::paintModuleFaceplate(juce::Graphics& g, int slot, VynDSP::FXType type,
                                                  juce::Rectangle<float> bounds, bool enabled,
                                                  const FaceplateLiveValues& live)
{
    // Comes before getDefForType, so only types inside the module list reach that lookup.
    if (type < 0 || type >= VynDSP::FX_NUM_TYPES || !isPaintable(bounds))
        return;
    const auto& def = ModularRackCanvas::getDefForType(type);

    const auto* frame = faceplates::frameForType(static_cast<int>(type));
    const auto painter = faceplates::painterForType(static_cast<int>(type));
    if (frame == nullptr || painter == nullptr)
    {
        paintPlainFace(g, type, bounds);
        return;
    }

    // Also filled by position. The sixth value is the horizontal centre most artwork is placed
    // from: x = 100 with width 140 gives 170.
    const faceplates::FaceContext face {g,
                                        bounds.getX(),
                                        bounds.getY(),
                                        bounds.getWidth(),
                                        bounds.getHeight(),
                                        bounds.getX() + bounds.getWidth() / 2.0f,
                                        enabled,
                                        slot,
                                        live,
                                        *frame};
    painter(face);
    if (frame->hasLabels)
        drawModuleParamLabels(g, bounds, def.paramLabels, juce::Colour(frame->labelColour),
                              juce::Colour(frame->shadowColour));
}

void ModuleFaceplatePainter::paintPlainFace(juce::Graphics& g, VynDSP::FXType type, juce::Rectangle<float> bounds)
{
    // Repeated here because this function is public and can be called without passing through
    // paintModuleFaceplate.
    if (type < 0 || type >= VynDSP::FX_NUM_TYPES || !isPaintable(bounds))
        return;
    const auto& def = ModularRackCanvas::getDefForType(type);
    const auto frame = plainFrame(def);
    // The plain artwork reads only the geometry and the frame, so default live values, slot 0 and
    // enabled = true are placeholders without effect on the picture.
    static const FaceplateLiveValues noLiveValues;
    const faceplates::FaceContext face {
        g, bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(), bounds.getCentreX(), true,
        0, noLiveValues,  frame};
    paintPlainArtwork(face);
    drawModuleParamLabels(g, bounds, def.paramLabels, juce::Colour(frame.labelColour),
                          juce::Colour(frame.shadowColour));
}

void ModuleFaceplatePainter::drawModuleParamLabels(juce::Graphics& g, juce::Rectangle<float> bounds,
                                                   const char* const (&paramLabels)[5], juce::Colour labelColour,
                                                   juce::Colour shadowColour)
{
    const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth();
    // Two halves of 48 percent leave a margin at the right: a width of 150 gives 72 px boxes at x
    // + 4 and x + 76, ending at x + 148.
    const float half = std::max(0.0f, 0.48f * w);
    // Under the knob rows: P1 alone, then P2 and P3, then P4 and P5.
    const juce::Rectangle<float> boxes[5] = {{x + 10.0f, y + 152.0f, std::max(0.0f, w - 20.0f), 12.0f},
                                             {x + 4.0f, y + 233.0f, half, 12.0f},
                                             {x + 4.0f + half, y + 233.0f, half, 12.0f},
                                             {x + 4.0f, y + 323.0f, half, 12.0f},
                                             {x + 4.0f + half, y + 323.0f, half, 12.0f}};
    const auto shadow = shadowColour.withAlpha(0.35f);
    g.setFont(juce::Font(8.5f, juce::Font::bold));
    for (int i = 0; i < 5; ++i)
    {
        // An unused knob may have a null label; it becomes empty text and draws nothing.
        const char* label = paramLabels[i] != nullptr ? paramLabels[i] : "";
        // Shadow first, so the label lies on top of it.
        g.setColour(shadow);
        g.drawText(label, boxes[i].translated(0.0f, 1.0f), juce::Justification::centred, true);
        g.setColour(labelColour);
        g.drawText(label, boxes[i], juce::Justification::centred, true);
    }
}

} // namespace VynUI
