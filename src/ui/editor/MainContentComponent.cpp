/*
 * Paints and lays out the front panel at its fixed canvas size. Painting goes in three steps: a
 * cached picture of the background and captions, then the lamp and header labels drawn live, then,
 * after the children, the knob readout. The readout and its repaints work out the popup from the
 * same knob, text and font, and remember where it was last drawn so that it can be erased. Layout
 * takes its positions from the panel tables and from literal canvas coordinates, then asks the
 * editor to settle which controls are visible.
 */
#include "ui/editor/MainContentComponent.h"

#include "ui/editor/KnobReadout.h"
#include "ui/editor/PluginEditor.h"

#include <cmath>

namespace art = VynUI::PanelArt;

void MainContentComponent::paint(juce::Graphics& g)
{
    const auto& look = editor.derurodLookAndFeel;
    // Tried again on each paint until a face exists, and before the static layer, because the logo
    // is baked into that picture.
    if (!editor.logoFace.isValid())
        editor.initEmbossedLogo();
    // A covering page hides the whole panel area; the Perform page's pads leave it showing.
    paintStaticLayer(g, !editor.isCoveringPageOpen());

    const double seconds = juce::Time::getMillisecondCounterHiRes() * 0.001;
    art::drawPowerLamp(g, look, static_cast<float>(getWidth() - 92), art::lampFlicker(seconds));
    art::drawHeaderLabels(g, look);
}

juce::Slider* MainContentComponent::getShownKnob() const
{
    auto* knob = activeKnob.getComponent();
    // A deleted knob reads as null through the safe pointer, and one that has been moved out of
    // the canvas is refused, since the walk below expects to meet the canvas on its way up.
    if (knob == nullptr || !isParentOf(knob))
        return nullptr;
    // Visible up to the canvas: whether the window itself is on screen is not the popup's concern.
    for (juce::Component* c = knob; c != nullptr; c = c->getParentComponent())
    {
        if (!c->isVisible())
            return nullptr;
        if (c == this)
            break;
    }
    return knob;
}

juce::Rectangle<float> MainContentComponent::getReadoutBounds() const
{
    auto* knob = getShownKnob();
    if (knob == nullptr)
        return {};
    const auto text = formatKnobValue(knob, editor.link.parameters());
    const auto font = editor.derurodLookAndFeel.getInterBoldFont(11.5f);
    return VynUI::knobReadoutBounds(getLocalArea(knob, knob->getLocalBounds()), font.getStringWidthFloat(text),
                                    getWidth(), getHeight());
}

void MainContentComponent::repaintReadout()
{
    // Two separate areas are marked: the old popup's, or its pixels would stay behind when the
    // knob or the text width changes, and the new one's.
    if (!readoutDrawnArea.isEmpty())
        repaint(readoutDrawnArea);
    // The shadow sits 1.5 px below the body, and the outline straddles the edge.
    const auto area = getReadoutBounds().expanded(1.0f, 3.0f).getSmallestIntegerContainer();
    if (!area.isEmpty())
        repaint(area);
}

void MainContentComponent::paintOverChildren(juce::Graphics& g)
{
    auto* knob = getShownKnob();
    if (knob == nullptr)
    {
        // Nothing is drawn this time, so there is nothing left to erase later.
        readoutDrawnArea = {};
        return;
    }
    const auto text = formatKnobValue(knob, editor.link.parameters());
    const auto font = editor.derurodLookAndFeel.getInterBoldFont(11.5f);
    const auto box = VynUI::knobReadoutBounds(getLocalArea(knob, knob->getLocalBounds()),
                                              font.getStringWidthFloat(text), getWidth(), getHeight());
    // Must grow the box exactly as repaintReadout() does, so that the area erased later covers the
    // shadow and outline drawn here.
    readoutDrawnArea = box.expanded(1.0f, 3.0f).getSmallestIntegerContainer();
    const float x = box.getX(), y = box.getY(), w = box.getWidth();

    g.setColour(juce::Colours::black.withAlpha(0.6f));
    g.fillRoundedRectangle(x, y + 1.5f, w, 18.0f, 4.0f);
    g.setGradientFill(
        juce::ColourGradient(juce::Colour(0xfa181b22), x, y, juce::Colour(0xfa0a0c10), x, y + 18.0f, false));
    g.fillRoundedRectangle(box, 4.0f);
    g.setColour(juce::Colour(0xfff59e0b).withAlpha(0.85f));
    g.drawRoundedRectangle(box, 4.0f, 1.0f);
    g.setColour(juce::Colours::white.withAlpha(0.3f));
    g.drawLine(x + 2.0f, y + 1.0f, x + w - 2.0f, y + 1.0f, 0.7f);
    g.setColour(juce::Colour(0xfffef3c7));
    g.setFont(font);
    g.drawText(text, box, juce::Justification::centred, false);
}

void MainContentComponent::paintStaticLayer(juce::Graphics& g, bool withPanelArt)
{
    const int W = getWidth(), H = getHeight();
    if (W <= 0 || H <= 0)
        return;
    // The context gives one scale, the root of the two axes' product; the editor stretches the
    // canvas by its own transform, whose axes may differ a little, so each axis is recovered.
    const auto transform = getTransform();
    const float ownX = std::abs(transform.mat00), ownY = std::abs(transform.mat11);
    // Dividing the canvas's own stretch out of the combined scale leaves the scale outside it. A
    // 1170 x 540 editor on a display of scale 2 reports 1.5; its own stretch is 0.75, so outer is
    // 2, each axis is 1.5 and the image is 2340 x 1080. A zero axis skips the division.
    const float outer = ownX > 0.0f && ownY > 0.0f
                            ? g.getInternalContext().getPhysicalPixelScaleFactor() / std::sqrt(ownX * ownY)
                            : g.getInternalContext().getPhysicalPixelScaleFactor();
    const float scaleX = ownX > 0.0f && ownY > 0.0f ? outer * ownX : outer;
    const float scaleY = ownX > 0.0f && ownY > 0.0f ? outer * ownY : outer;
    const int imageW = juce::jmax(1, juce::roundToInt(static_cast<float>(W) * scaleX));
    const int imageH = juce::jmax(1, juce::roundToInt(static_cast<float>(H) * scaleY));
    const auto& images = editor.panelImages;
    // juce::Image compares by the pixel data it shares, so a swapped or emptied image redraws.
    const std::array<juce::Image, 7> sources {images.texture,  images.woodLeft,      images.woodRight,     images.logo,
                                              editor.logoFace, editor.logoHighlight, editor.logoDropShadow};
    // A changed source makes both pictures stale, so both are dropped; each is drawn again when it
    // is next asked for.
    if (sources != staticSources)
    {
        staticLayers = {};
        staticSources = sources;
    }
    auto& layer = staticLayers[withPanelArt ? 1 : 0];
    if (!layer.isValid() || layer.getWidth() != imageW || layer.getHeight() != imageH)
    {
        layer = juce::Image(juce::Image::RGB, imageW, imageH, true);
        juce::Graphics cg(layer);
        // Scaled by the rounded image size, not by scaleX and scaleY, so the art ends exactly at
        // the image's last pixel.
        cg.addTransform(juce::AffineTransform::scale(static_cast<float>(imageW) / static_cast<float>(W),
                                                     static_cast<float>(imageH) / static_cast<float>(H)));
        art::drawBackground(cg, images, W, H);
        art::drawLogo(cg, {editor.logoFace, editor.logoHighlight, editor.logoDropShadow});
        if (withPanelArt)
        {
            const auto& look = editor.derurodLookAndFeel;
            art::drawFrames(cg, look);
            art::drawOscillatorPanel(cg);
            art::drawSubHeaders(cg, look);
            art::drawCaptions(cg, look);
        }
    }
    if (imageW == W && imageH == H)
        g.drawImageAt(layer, 0, 0);
    else
        g.drawImageTransformed(layer, juce::AffineTransform::scale(static_cast<float>(W) / static_cast<float>(imageW),
                                                                   static_cast<float>(H) / static_cast<float>(imageH)));
}

// The canvas keeps one size, so this runs at the editor's first layout and not at later window
// resizes. A child created after that gets no bounds from here.
void MainContentComponent::resized()
{
    auto& e = editor;
    const int W = getWidth(), H = getHeight();

    // The children bound to no parameter, each from the control or frame its table row names.
    const auto place = [](juce::Component* component, const juce::String& name)
    {
        // A name missing from the table trips the assertion in debug builds and leaves the child
        // where it was; a row without bounds gives it an empty rectangle, which hides it.
        const int index = VynUI::findPanelChild(name);
        jassert(index >= 0);
        if (component != nullptr && index >= 0)
            component->setBounds(VynUI::childBounds(static_cast<size_t>(index)).value_or(juce::Rectangle<int> {}));
    };

    place(&e.presetBar, "presetBar");
    e.mutateButton.setBounds(651, 28, 66, 28);
    e.seqPageButton.setBounds(725, 12, 80, 28);
    e.fxPageButton.setBounds(811, 12, 88, 28);
    e.menuPageButton.setBounds(905, 12, 78, 28);
    e.performPageButton.setBounds(725, 45, 80, 28);
    e.scopePageButton.setBounds(811, 45, 88, 28);
    e.zenPageButton.setBounds(905, 45, 78, 28);
    if (e.mpeDrawer != nullptr)
        e.mpeDrawer->setBounds(685, 48, 490, 130);

    // At 1560 wide this is 1466 x 444, ending at y 526, eight pixels above the keyboard. All pages
    // and the browser share it, so whichever is in front covers the others.
    const juce::Rectangle<int> pageArea(47, 82, W - 94, 444);
    for (juce::Component* page :
         {static_cast<juce::Component*>(e.zenView.get()), static_cast<juce::Component*>(e.seqView.get()),
          static_cast<juce::Component*>(e.fxRackView.get()), static_cast<juce::Component*>(e.oscilloscopeView.get()),
          static_cast<juce::Component*>(e.performView.get()), static_cast<juce::Component*>(e.presetBrowser.get())})
        if (page != nullptr)
            page->setBounds(pageArea);

    place(e.joystick.get(), "joystick");
    for (size_t i = 0; i < e.lfoTabs.size(); ++i)
        place(&e.lfoTabs[i], "lfoTab" + juce::String(i + 1));
    for (size_t i = 0; i < e.oscTabs.size(); ++i)
    {
        place(&e.oscTabs[i], "oscTab" + juce::String(i + 1));
        place(&e.waveformDisplays[i], "waveformDisplay" + juce::String(i + 1));
    }

    for (size_t i = 0; i < VynUI::panelControls.size(); ++i)
    {
        const auto& row = VynUI::panelControls[i];
        if (row.placed && e.panelComponents[i] != nullptr)
            e.panelComponents[i]->setBounds(row.bounds);
    }
    e.updateLfoStripVisibility();
    e.updateOscStripVisibility();

    // With the 720 px canvas the keyboard is 178 px high and ends at y 712.
    if (e.keyboard != nullptr)
        e.keyboard->setBounds(47, 534, W - 94, H - 542);
}
