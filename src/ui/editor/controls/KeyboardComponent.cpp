#include "ui/editor/controls/KeyboardComponent.h"

#include <cmath>

namespace VynUI
{

bool KeyboardComponent::isBlackKey(int note)
{
    switch (note % 12)
    {
    case 1:
    case 3:
    case 6:
    case 8:
    case 10:
        return true;
    default:
        return false;
    }
}

KeyboardComponent::KeyboardComponent(EditorLink& editorLink) : link(editorLink), holdShown(editorLink.isHoldEnabled())
{
    if (isVisible())
        startTimerHz(pollHz);
}

KeyboardComponent::~KeyboardComponent()
{
    stopTimer();
    releaseCurrentNote();
}

int KeyboardComponent::getNoteAtPosition(juce::Point<float> p) const
{
    const auto bounds = getLocalBounds().toFloat();
    const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    if (!(p.x >= x && p.x < x + w && p.y >= y && p.y < y + h))
        return -1;

    const float ww = w / static_cast<float>(numWhiteKeys);
    const float bw = blackKeyScale * ww;
    if (p.y < y + blackKeyScale * h)
    {
        float b = x;
        for (int note = lowestNote; note <= highestNote; ++note)
        {
            if (!isBlackKey(note))
                b += ww;
            else if (b - bw / 2.0f <= p.x && p.x < b + bw / 2.0f)
                return note;
        }
    }

    float edge = x;
    for (int note = lowestNote; note <= highestNote; ++note)
    {
        if (isBlackKey(note))
            continue;
        // The top key reaches the right edge whatever the rounding of the column widths.
        const float right = note == highestNote ? x + w : edge + ww;
        if (edge <= p.x && p.x < right)
            return note;
        edge += ww;
    }
    return -1;
}

void KeyboardComponent::playNote(int note)
{
    currentNote = note;
    link.triggerNoteOnFromUI(note, velocity);
    repaint();
}

void KeyboardComponent::releaseCurrentNote()
{
    if (currentNote < 0)
        return;
    link.triggerNoteOffFromUI(currentNote);
    currentNote = -1;
    repaint();
}

void KeyboardComponent::mouseDown(const juce::MouseEvent& e)
{
    const int note = getNoteAtPosition(e.position);
    if (note >= 0)
        playNote(note);
}

void KeyboardComponent::mouseDrag(const juce::MouseEvent& e)
{
    // Off the keys, or still on the same key, the sounding note goes on.
    const int note = getNoteAtPosition(e.position);
    if (note < 0 || note == currentNote)
        return;
    // The previous note ends before the next starts: the mouse sounds one note at a time.
    releaseCurrentNote();
    playNote(note);
}

void KeyboardComponent::mouseUp(const juce::MouseEvent&)
{
    releaseCurrentNote();
}

void KeyboardComponent::visibilityChanged()
{
    if (isVisible())
    {
        startTimerHz(pollHz);
        return;
    }
    stopTimer();
    // A hidden keyboard gets no release from the mouse: end the note now rather than leave it
    // hanging until the user finds it.
    releaseCurrentNote();
}

void KeyboardComponent::timerCallback()
{
    bool changed = false;
    for (int i = 0; i < numKeys; ++i)
    {
        const bool held = link.isNoteHeld(lowestNote + i);
        if (held != heldShown[static_cast<size_t>(i)])
        {
            heldShown[static_cast<size_t>(i)] = held;
            changed = true;
        }
    }
    if (changed)
        repaint();
    // Key hold is switched elsewhere (the HOLD switch, a MIDI mapping, a preset), so the badge
    // follows it here like the keys do.
    const bool hold = link.isHoldEnabled();
    if (hold != holdShown)
    {
        holdShown = hold;
        repaint(holdBadgeArea().expanded(1.0f).getSmallestIntegerContainer());
    }
}

juce::Rectangle<float> KeyboardComponent::holdBadgeArea()
{
    return {6.0f, 4.0f, 64.0f, 16.0f};
}

void KeyboardComponent::paintKeys(juce::Graphics& g, const KeyStates& lit) const
{
    const auto bounds = getLocalBounds().toFloat();
    const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    const float ww = w / static_cast<float>(numWhiteKeys);
    const float bw = blackKeyScale * ww;
    const float bh = blackKeyScale * h;
    const auto nonNegative = [](float v) { return std::max(v, 0.0f); };

    g.setColour(juce::Colour(0xff111216));
    g.fillRect(bounds);

    float e = x;
    for (int note = lowestNote; note <= highestNote; ++note)
    {
        if (isBlackKey(note))
            continue;
        const bool held = lit[static_cast<size_t>(note - lowestNote)];
        g.setGradientFill(juce::ColourGradient(juce::Colour(held ? 0xffffa64d : 0xfff8f6f0), e, y,
                                               juce::Colour(held ? 0xffff851a : 0xffe2ded2), e, y + h, false));
        g.fillRect(juce::Rectangle<float>(e + 0.5f, y, nonNegative(ww - 1.0f), h));

        if (note == 60)
        {
            const juce::Rectangle<float> badge(e + 2.0f, y + h - 14.0f, nonNegative(ww - 4.0f), 10.0f);
            g.setColour(juce::Colour(0xff16181d).withAlpha(0.92f));
            g.fillRoundedRectangle(badge, 2.0f);
            g.setColour(juce::Colour(0xff252932));
            g.drawRoundedRectangle(badge, 2.0f, 0.7f);
            g.setColour(juce::Colours::white);
            g.setFont(juce::Font(8.0f, juce::Font::bold));
            g.drawText("SPLIT",
                       juce::Rectangle<int>(static_cast<int>(e), static_cast<int>(y + h - 14.0f),
                                            std::max(static_cast<int>(ww), 0), 10),
                       juce::Justification::centred, true);
        }

        g.setColour(juce::Colour(0xff252932));
        g.drawRect(juce::Rectangle<float>(e, y, ww, h), 0.5f);
        e += ww;
    }

    float b = x;
    for (int note = lowestNote; note <= highestNote; ++note)
    {
        if (!isBlackKey(note))
        {
            b += ww;
            continue;
        }
        const float k = b - bw / 2.0f;
        const bool held = lit[static_cast<size_t>(note - lowestNote)];
        g.setColour(juce::Colours::black.withAlpha(0.5f));
        g.fillRect(juce::Rectangle<float>(k + 1.5f, y + 2.0f, bw, bh));
        g.setGradientFill(juce::ColourGradient(juce::Colour(held ? 0xffff6600 : 0xff16181d), k, y,
                                               juce::Colour(held ? 0xffcc4400 : 0xff111216), k, y + bh, false));
        g.fillRoundedRectangle(juce::Rectangle<float>(k, y, bw, bh), 1.5f);
        g.setColour(held ? juce::Colours::white.withAlpha(0.5f) : juce::Colour(0xff252932));
        g.drawRoundedRectangle(
            juce::Rectangle<float>(k + 0.5f, y + 0.5f, nonNegative(bw - 1.0f), nonNegative(bh - 1.0f)), 1.5f, 0.8f);
    }
}

juce::Rectangle<int> KeyboardComponent::keyFootprint(int note) const
{
    const auto bounds = getLocalBounds().toFloat();
    const float ww = bounds.getWidth() / static_cast<float>(numWhiteKeys);
    float e = bounds.getX();
    for (int n = lowestNote; n < note; ++n)
        if (!isBlackKey(n))
            e += ww;
    const auto key = isBlackKey(note)
                         ? juce::Rectangle<float>(e - blackKeyScale * ww / 2.0f, bounds.getY(),
                                                  blackKeyScale * ww + 1.5f, blackKeyScale * bounds.getHeight() + 2.0f)
                         : juce::Rectangle<float>(e, bounds.getY(), ww, bounds.getHeight());
    return key.expanded(2.0f).getSmallestIntegerContainer();
}

void KeyboardComponent::paint(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    if (w <= 0 || h <= 0)
        return;
    // Where the keys land in device pixels: the top-level component is drawn from a whole pixel,
    // and the keyboard's place in it, scaled, gives the fraction of a pixel its edges start at.
    // The picture is drawn at that same fraction and laid on whole pixels, so it matches a
    // direct paint instead of being resampled half a pixel off at zooms such as 75 %.
    const auto local = getLocalBounds().toFloat();
    const auto onTop = getTopLevelComponent()->getLocalArea(this, local);
    const float spanX = onTop.getWidth() / local.getWidth(), spanY = onTop.getHeight() / local.getHeight();
    const float outer = spanX > 0.0f && spanY > 0.0f
                            ? g.getInternalContext().getPhysicalPixelScaleFactor() / std::sqrt(spanX * spanY)
                            : 1.0f;
    const auto device = onTop * outer;
    const float phaseX = device.getX() - std::floor(device.getX());
    const float phaseY = device.getY() - std::floor(device.getY());
    const int imageW = juce::jmax(1, static_cast<int>(std::ceil(phaseX + device.getWidth())));
    const int imageH = juce::jmax(1, static_cast<int>(std::ceil(phaseY + device.getHeight())));
    const auto toImage =
        juce::AffineTransform::scale(device.getWidth() / local.getWidth(), device.getHeight() / local.getHeight())
            .translated(phaseX, phaseY);
    if (!unlitKeys.isValid() || unlitKeys.getWidth() != imageW || unlitKeys.getHeight() != imageH ||
        unlitPhase != juce::Point<float>(phaseX, phaseY))
    {
        // On whole pixels the background fill covers the picture, which is then copied rather
        // than blended; edges that fall inside pixels keep their coverage for what lies beneath.
        const bool wholePixels = phaseX == 0.0f && phaseY == 0.0f && static_cast<float>(imageW) == device.getWidth() &&
                                 static_cast<float>(imageH) == device.getHeight();
        unlitKeys = juce::Image(wholePixels ? juce::Image::RGB : juce::Image::ARGB, imageW, imageH, true);
        unlitPhase = {phaseX, phaseY};
        juce::Graphics cg(unlitKeys);
        cg.addTransform(toImage);
        cg.reduceClipRegion(getLocalBounds());
        paintKeys(cg, {});
    }
    g.drawImageTransformed(unlitKeys, toImage.inverted());

    // Lit keys: everything their drawing reaches is drawn again in full, in the usual order, so
    // the edges they share with unlit neighbours come out as a fresh paint would draw them.
    KeyStates lit {};
    juce::RectangleList<int> changed;
    for (int note = lowestNote; note <= highestNote; ++note)
        if (link.isNoteHeld(note))
        {
            lit[static_cast<size_t>(note - lowestNote)] = true;
            changed.add(keyFootprint(note));
        }
    if (!changed.isEmpty())
    {
        juce::Graphics::ScopedSaveState save(g);
        if (g.reduceClipRegion(changed))
            paintKeys(g, lit);
    }

    if (link.isHoldEnabled())
    {
        const auto badge = holdBadgeArea();
        g.setColour(juce::Colours::black.withAlpha(0.75f));
        g.fillRoundedRectangle(badge, 3.0f);
        g.setColour(juce::Colour(0xffff2211));
        g.drawRoundedRectangle(badge, 3.0f, 1.0f);
        g.setFont(juce::Font(8.5f, juce::Font::bold));
        g.drawText("HOLD ON", badge, juce::Justification::centred, true);
    }
}

} // namespace VynUI
