#include "ui/rack/faceplates/ModuleFaceplatePainter.h"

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
    constexpr float limit = 1.0e7f;
    for (float v : {r.getX(), r.getY(), r.getWidth(), r.getHeight()})
        if (!std::isfinite(v) || std::abs(v) > limit)
            return false;
    return true;
}
} // namespace

bool ModuleFaceplatePainter::hasFace(int type) noexcept
{
    return faceplates::frameForType(type) != nullptr && faceplates::painterForType(type) != nullptr;
}

void ModuleFaceplatePainter::paintModuleFaceplate(juce::Graphics& g, int slot, VynDSP::FXType type,
                                                  juce::Rectangle<float> bounds, bool enabled,
                                                  const FaceplateLiveValues& live)
{
    if (type < 0 || type >= VynDSP::FX_NUM_TYPES || !isPaintable(bounds))
        return;
    const auto& def = ModularRackCanvas::getDefForType(type);

    const auto* frame = faceplates::frameForType(static_cast<int>(type));
    const auto painter = faceplates::painterForType(static_cast<int>(type));
    if (frame == nullptr || painter == nullptr)
        return; // the generator gives every type its face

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

void ModuleFaceplatePainter::drawModuleParamLabels(juce::Graphics& g, juce::Rectangle<float> bounds,
                                                   const char* const (&paramLabels)[5], juce::Colour labelColour,
                                                   juce::Colour shadowColour)
{
    const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth();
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
        const char* label = paramLabels[i] != nullptr ? paramLabels[i] : "";
        g.setColour(shadow);
        g.drawText(label, boxes[i].translated(0.0f, 1.0f), juce::Justification::centred, true);
        g.setColour(labelColour);
        g.drawText(label, boxes[i], juce::Justification::centred, true);
    }
}

} // namespace VynUI
