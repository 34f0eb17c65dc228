#include "ui/pages/scope/OscilloscopeComponent.h"

#include "matching/AudioSampleMatcher.h"
#include "processor/EditorLink.h"

#include <algorithm>
#include <cmath>

namespace VynUI
{

namespace
{
static_assert(OscilloscopeComponent::ringSize == EditorLink::scopeSize);
static_assert(std::atomic<float>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the scope ring must be readable without ever making the audio thread wait");

struct TraceColours
{
    juce::uint32 trace;
    juce::uint32 second;
};

constexpr TraceColours traceColours[4] = {
    {0xff10b981, 0xfffbbf24},
    {0xfff59e0b, 0xff38bdf8},
    {0xff00e5ff, 0xfff59e0b},
    {0xffec4899, 0xff00e5ff},
};

constexpr float timebaseSteps[] = {2.0f, 5.0f, 10.0f, 20.0f, 50.0f};
constexpr float gainSteps[] = {0.5f, 1.0f, 2.0f, 4.0f};

const juce::Colour pillFill {0xff181b22};
const juce::Colour pillOutline {0xff2d3340};
const juce::Colour stepperText {0xffcbd5e1};
using ScopeLook::boldFont;
using ScopeLook::mutedText;
const juce::Colour hudLabel {0xff64748b};
const juce::Colour alarmRed {0xffef4444};

inline int scopeRingSlot(int index) noexcept
{
    return ((index % OscilloscopeComponent::ringSize) + OscilloscopeComponent::ringSize) %
           OscilloscopeComponent::ringSize;
}

inline float ringSample(const std::atomic<float>* channel, int index) noexcept
{
    return channel[scopeRingSlot(index)].load(std::memory_order_relaxed);
}

// Levels as the HUD shows them: silence (or a window too quiet to matter) reads -96.
float levelToDb(double level) noexcept
{
    return level > 0.00001 ? std::max(static_cast<float>(20.0 * std::log10(level)), -100.0f) : -96.0f;
}

// Steps to the neighbour of the current step; a value on no step counts as `fallback`.
template <size_t N> float stepFrom(const float (&steps)[N], float current, float tolerance, int fallback, bool up)
{
    int position = fallback;
    for (int i = 0; i < static_cast<int>(N); ++i)
        if (std::abs(steps[i] - current) <= tolerance)
        {
            position = i;
            break;
        }
    position = juce::jlimit(0, static_cast<int>(N) - 1, position + (up ? 1 : -1));
    return steps[position];
}

void drawBoxText(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box, juce::Justification j)
{
    g.drawText(text, box, j, true);
}

void fillOutlinedPill(juce::Graphics& g, juce::Rectangle<float> box, juce::Colour fill, juce::Colour outline,
                      float outlineWidth)
{
    g.setColour(fill);
    g.fillRoundedRectangle(box, 4.0f);
    g.setColour(outline);
    g.drawRoundedRectangle(box.reduced(0.5f), 4.0f, outlineWidth);
}

juce::Rectangle<float> nonNegative(float x, float y, float w, float h)
{
    return {x, y, std::max(0.0f, w), std::max(0.0f, h)};
}
} // namespace

OscilloscopeComponent::OscilloscopeComponent(EditorLink& editorLink)
    : link(editorLink), fftData(2 * fftSize, 0.0f), spectrumLevels(numBands, 0.0f), spectrumPeaks(numBands, 0.0f),
      shownLevels(numBands, 0.0f), shownPeaks(numBands, 0.0f)
{
    captureLeft.reserve(maxCaptureLength);
    captureRight.reserve(maxCaptureLength);
    setOpaque(false);
    addAndMakeVisible(screen);
    setWantsKeyboardFocus(true);
    setMouseCursor(juce::MouseCursor::NormalCursor);
    if (isVisible())
        startTimerHz(timerHz);
}

OscilloscopeComponent::~OscilloscopeComponent()
{
    juce::PopupMenu::dismissAllActiveMenus();
    stopTimer();
}

void OscilloscopeComponent::visibilityChanged()
{
    if (isVisible())
        startTimerHz(timerHz);
    else
    {
        juce::PopupMenu::dismissAllActiveMenus();
        stopTimer();
    }
}

void OscilloscopeComponent::timerCallback()
{
    if (frozen)
        return;
    // Only what moved is drawn again: an asleep processor writes nothing and a steady one may
    // write the same window again, and a page that redrew its whole screen forty times a second
    // for that would keep a core busy.
    const int w = scopeRingSlot(link.scopeWriteIndex());
    const bool windowMoved = capture(w);
    bool screenMoved = windowMoved && viewMode == lissajousView;
    if (viewMode == eqView || viewMode == spectrumView)
    {
        updateFFT(w, ringSize);
        screenMoved = analyserMoved() || screenMoved;
    }
    if (viewMode == eqView)
    {
        // A preset or a restored state may change the bands while the page looks on.
        const auto bands = makeCurveKey({}, 0.0f);
        if (!(bands == shownBands))
        {
            shownBands = bands;
            screenMoved = true;
        }
    }

    const auto screen = screenArea();
    if (viewMode != waveformView)
        shownTraceArea = screen;
    if (screenMoved)
        repaint(screen);
    else if (viewMode == waveformView)
    {
        const auto area = traceArea();
        if (windowMoved || area != shownTraceArea)
            repaint(area.getUnion(shownTraceArea));
        shownTraceArea = area;
    }

    const auto readouts = currentReadouts();
    if (!(readouts == shownReadouts))
    {
        shownReadouts = readouts;
        // A pixel more than the HUD itself: an edge drawn on the clip's border blends a shade
        // differently from one drawn inside it.
        repaint(hudBounds().expanded(1.0f).getSmallestIntegerContainer());
    }
}

bool OscilloscopeComponent::analyserMoved()
{
    // A change this small moves no edge by a two-hundred-and-fifty-sixth of a pixel, the finest
    // step the renderer draws, even at the largest zoom: a settled analyser asks for no frames.
    constexpr float invisible = 1.0e-6f;
    bool moved = false;
    for (size_t b = 0; b < spectrumLevels.size(); ++b)
        moved = moved || std::abs(spectrumLevels[b] - shownLevels[b]) > invisible ||
                std::abs(spectrumPeaks[b] - shownPeaks[b]) > invisible;
    if (moved)
    {
        shownLevels = spectrumLevels;
        shownPeaks = spectrumPeaks;
    }
    return moved;
}

juce::Rectangle<float> OscilloscopeComponent::screenBounds() const
{
    return nonNegative(12.0f, 40.0f, static_cast<float>(getWidth()) - 24.0f, static_cast<float>(getHeight()) - 72.0f);
}

juce::Rectangle<float> OscilloscopeComponent::hudBounds() const
{
    return nonNegative(12.0f, static_cast<float>(getHeight()) - 30.0f, static_cast<float>(getWidth()) - 24.0f, 26.0f);
}

juce::Rectangle<int> OscilloscopeComponent::screenArea() const
{
    return screenBounds().getSmallestIntegerContainer();
}

juce::Rectangle<int> OscilloscopeComponent::traceArea() const
{
    const auto B = screenBounds();
    float low = 0.0f, high = 0.0f;
    for (const auto* samples : {&captureLeft, stereoView ? &captureRight : nullptr})
        if (samples != nullptr && !samples->empty())
        {
            const auto [lowest, highest] = std::minmax_element(samples->begin(), samples->end());
            low = std::min(low, *lowest);
            high = std::max(high, *highest);
        }
    // The traces' vertical span as the waveform view maps it, widened by the widest glow pass's
    // half width and a pixel of anti-aliasing.
    const float scale = B.getHeight() * 0.45f * displayGain;
    const float limit = 0.48f * B.getHeight();
    constexpr float reach = 5.0f;
    const float top = B.getCentreY() - juce::jlimit(-limit, limit, high * scale) - reach;
    const float bottom = B.getCentreY() - juce::jlimit(-limit, limit, low * scale) + reach;
    return juce::Rectangle<float>(B.getX(), top, B.getWidth(), bottom - top)
        .getSmallestIntegerContainer()
        .getIntersection(screenArea());
}

void OscilloscopeComponent::repaintView()
{
    // The traces may move anywhere on the screen with the new settings.
    shownTraceArea = screenArea();
    repaint();
}

void OscilloscopeComponent::resized()
{
    shownTraceArea = screenArea();
    plotBounds = screenBounds();
    screen.setBounds(shownTraceArea);
}

OscilloscopeComponent::Screen::Screen(OscilloscopeComponent& owner) : page(owner)
{
    // The screen's part of the page's backdrop is opaque everywhere: the body lies under it.
    setOpaque(true);
    setInterceptsMouseClicks(false, false);
}

void OscilloscopeComponent::Screen::paint(juce::Graphics& g)
{
    g.setOrigin(-getPosition());
    page.plotBounds = page.screenBounds();
    page.refreshLayers(DevicePlacement::of(page, g));
    // The waveform view's traces come with the backdrop under them.
    if (page.viewMode != waveformView)
        g.drawImageTransformed(page.backdropLayer, page.layerKey.placement.toPicture.inverted());
    page.paintScreen(g, page.plotBounds);
}

bool OscilloscopeComponent::capture(int w)
{
    const auto* left = link.scopeChannel(0);
    const auto* right = link.scopeChannel(1);
    const double rate = link.getSampleRate();
    const double sr = rate > 8000.0 && std::isfinite(rate) ? rate : 44100.0;

    const double wanted = static_cast<double>(timebaseMs) * 0.001 * sr;
    int n = std::isfinite(wanted) ? static_cast<int>(std::clamp(wanted, 0.0, 1.0e6)) : maxCaptureLength;
    if (n > maxCaptureLength)
        n = maxCaptureLength;
    if (n < minCaptureLength + 1)
        n = minCaptureLength;
    bool moved = static_cast<int>(captureLeft.size()) != n;
    if (moved)
    {
        captureLeft.resize(static_cast<size_t>(n));
        captureRight.resize(static_cast<size_t>(n));
    }

    const int start = scopeRingSlot(w - n - captureLag);
    int trigger = start;
    float prev = ringSample(left, start);
    for (int i = 1; i <= triggerSearch; ++i)
    {
        const float cur = ringSample(left, start + i);
        if (prev <= 0.0f && cur > 0.0f)
        {
            trigger = scopeRingSlot(start + i);
            break;
        }
        prev = cur;
    }

    float peak = 0.0f;
    double sumLL = 0.0, sumRR = 0.0, sumLR = 0.0, sumMean = 0.0;
    for (int k = 0; k < n; ++k)
    {
        float l = ringSample(left, trigger + k);
        float r = ringSample(right, trigger + k);
        // A value that is not a number would poison every readout; it shows as silence.
        if (!std::isfinite(l))
            l = 0.0f;
        if (!std::isfinite(r))
            r = 0.0f;
        auto& keptLeft = captureLeft[static_cast<size_t>(k)];
        auto& keptRight = captureRight[static_cast<size_t>(k)];
        moved = moved || keptLeft != l || keptRight != r;
        keptLeft = l;
        keptRight = r;
        peak = std::max({peak, std::abs(l), std::abs(r)});
        const double dl = l, dr = r;
        sumLL += dl * dl;
        sumRR += dr * dr;
        sumLR += dl * dr;
        sumMean += (dl * dl + dr * dr) * 0.5;
    }

    peakDb = levelToDb(peak);
    rmsDb = levelToDb(std::sqrt(sumMean / n));
    const double root = std::sqrt(sumLL * sumRR);
    // One silent channel has no correlation to show either.
    hasCorrelation = root > 0.00001 && peakDb > silenceDb;
    stereoCorrelation = hasCorrelation ? static_cast<float>(juce::jlimit(-1.0, 1.0, sumLR / root)) : 1.0f;
    // The same window again (a processor at rest, or a steady tone) gives the same pitch.
    if (!moved)
        return false;
    if (peakDb > pitchGateDb)
        estimatePitch(w, sr);
    else
        hasPitch = false;
    return true;
}

void OscilloscopeComponent::estimatePitch(int writeIndex, double sr)
{
    // The fundamental needs a few periods of the lowest note and costs about a millisecond, so it
    // is measured on the latest stretch of the ring at a few frames a second, not on the trace's
    // window (whose first rising crossing after the trigger is often a harmonic's).
    if (pitchCountdown-- > 0)
        return;
    pitchCountdown = timerHz / pitchUpdatesPerSecond - 1;
    const int n = ringSize - captureLag;
    pitchScratch.resize(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k)
    {
        const float x = ringSample(link.scopeChannel(0), writeIndex - n + k);
        pitchScratch[static_cast<size_t>(k)] = std::isfinite(x) ? x : 0.0f;
    }
    float confidence = 0.0f;
    const float f = VynDSP::AudioSampleMatcher::detectPitchYin(pitchScratch.data(), n, sr, confidence);
    // No clear period (a chord, noise): no pitch is shown rather than a stale one.
    hasPitch = f >= 20.0f && f <= 8000.0f && confidence >= minPitchConfidence;
    if (!hasPitch)
        return;
    // Small wobbles are smoothed; a new note is shown at once rather than glided to.
    const bool sameNote = std::abs(std::log2(f / detectedPitchHz)) < 1.0f / 24.0f;
    detectedPitchHz = sameNote ? 0.75f * detectedPitchHz + 0.25f * f : f;
}

void OscilloscopeComponent::cycleTimebase(bool up)
{
    timebaseMs = stepFrom(timebaseSteps, timebaseMs, 0.5f, 2, up);
    repaintView();
}

void OscilloscopeComponent::cycleGain(bool up)
{
    displayGain = stepFrom(gainSteps, displayGain, 0.1f, 1, up);
    repaintView();
}

void OscilloscopeComponent::mouseUp(const juce::MouseEvent& e)
{
    draggingNode = false;
    badgeDragMode = 0;
    // Only the release point counts: a press that slides off a control cancels it.
    const auto p = e.position;
    for (int k = 0; k < 4; ++k)
        if (modeTabBounds[static_cast<size_t>(k)].contains(p))
        {
            if (viewMode != k)
            {
                viewMode = k;
                repaintView();
            }
            return;
        }
    for (int k = 0; k < 4; ++k)
        if (colourSwatchBounds[static_cast<size_t>(k)].contains(p))
        {
            if (traceColourIndex != k)
            {
                traceColourIndex = k;
                repaintView();
            }
            return;
        }
    if (timebaseDownBounds.contains(p))
        cycleTimebase(false);
    else if (timebaseUpBounds.contains(p))
        cycleTimebase(true);
    else if (gainDownBounds.contains(p))
        cycleGain(false);
    else if (gainUpBounds.contains(p))
        cycleGain(true);
    else if (stereoButtonBounds.contains(p))
    {
        stereoView = !stereoView;
        repaintView();
    }
    else if (freezeButtonBounds.contains(p))
    {
        frozen = !frozen;
        repaintView();
    }
}

juce::String OscilloscopeComponent::getNoteNameFromHz(float hz)
{
    if (!(hz > 0.0f) || !std::isfinite(hz))
        return "--";
    static const char* const names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    const double m = 12.0 * std::log2(static_cast<double>(hz) / 440.0) + 69.0;
    const int note = static_cast<int>(std::clamp(std::round(m), 0.0, 127.0));
    return juce::String(names[note % 12]) + juce::String(note / 12 - 1);
}

juce::Colour OscilloscopeComponent::getTraceColour() const
{
    return juce::Colour(traceColours[juce::jlimit(0, 3, traceColourIndex)].trace);
}

juce::Colour OscilloscopeComponent::getSecondColour() const
{
    return juce::Colour(traceColours[juce::jlimit(0, 3, traceColourIndex)].second);
}

juce::String OscilloscopeComponent::getPitchText() const
{
    if (hasPitch && detectedPitchHz > 20.0f && peakDb > pitchGateDb)
        return juce::String(detectedPitchHz, 1) + " Hz (" + getNoteNameFromHz(detectedPitchHz) + ")";
    return "-- Hz";
}

juce::String OscilloscopeComponent::getPeakText() const
{
    return juce::String(peakDb, 1) + " dBFS";
}

juce::String OscilloscopeComponent::getRmsText() const
{
    return juce::String(rmsDb, 1) + " dBFS";
}

juce::String OscilloscopeComponent::getCorrelationText() const
{
    if (!hasCorrelation)
        return "--";
    // A correlation of 1 is the same signal on both sides: mono, not wide.
    const float c = stereoCorrelation;
    const char* verdict = c > 0.98f   ? "MONO"
                          : c > 0.85f ? "NARROW"
                          : c > 0.3f  ? "NATURAL"
                          : c > -0.2f ? "DIFFUSE"
                                      : "OUT OF PHASE!";
    return juce::String(c, 2) + " (" + verdict + ")";
}

juce::Colour OscilloscopeComponent::getCorrelationColour() const
{
    return stereoCorrelation < 0.0f ? alarmRed : juce::Colour(0xff38bdf8);
}

juce::String OscilloscopeComponent::getStereoToggleText() const
{
    if (viewMode == lissajousView)
        return stereoView ? "VECTOR M/S" : "DIRECT X-Y";
    return stereoView ? "STEREO" : "MONO";
}

juce::String OscilloscopeComponent::getFreezeText() const
{
    return frozen ? "FROZEN" : "FREEZE";
}

juce::String OscilloscopeComponent::getTimebaseText() const
{
    return juce::String(static_cast<int>(timebaseMs)) + " ms";
}

juce::String OscilloscopeComponent::getEqBandsText() const
{
    int active = 0;
    for (const auto& band : link.equalizerBands())
        active += band.active ? 1 : 0;
    return juce::String(active) + " BANDS ACTIVE (STEREO MASTER BUS)";
}

juce::String OscilloscopeComponent::getGainText() const
{
    return juce::String(displayGain, 1) + "x";
}

void OscilloscopeComponent::paint(juce::Graphics& g)
{
    const float W = static_cast<float>(getWidth());
    const float H = static_cast<float>(getHeight());
    plotBounds = screenBounds();

    // The body, the screen's backdrop with its graticule, and the scan lines with the vignette
    // change only with the size, the view and the trace colour; they are drawn once into images
    // at the display's pixel scale. The page is one image laid down each frame; the scan lines
    // and vignette are laid again over the traces only, where they darken what the view drew.
    refreshLayers(DevicePlacement::of(*this, g));
    g.drawImageTransformed(backdropLayer, layerKey.placement.toPicture.inverted());

    // Most frames repaint a trace or a readout only: the parts the clip leaves out are not laid
    // out at all. The header's hit areas depend on the width alone and stay from its last paint.
    // The screen draws itself.
    if (g.clipRegionIntersects(juce::Rectangle<float>(0.0f, 0.0f, W, plotBounds.getY()).getSmallestIntegerContainer()))
        paintHeader(g, {0.0f, 0.0f, W, H});
    const auto hud = hudBounds();
    if (g.clipRegionIntersects(hud.getSmallestIntegerContainer()))
        paintHUD(g, hud);
}

void OscilloscopeComponent::paintBody(juce::Graphics& g, float W, float H)
{
    g.setColour(juce::Colours::black.withAlpha(0.2f));
    g.fillRoundedRectangle(nonNegative(-1.0f, 1.5f, W + 2.0f, H + 2.0f), 6.5f);

    g.setGradientFill(
        juce::ColourGradient(juce::Colour(0xff16181d), 0.0f, 0.0f, juce::Colour(0xff0d0f14), 0.0f, H, false));
    g.fillRoundedRectangle(0.0f, 0.0f, W, H, 6.0f);

    g.setColour(juce::Colour(0xff2d3340));
    g.drawRoundedRectangle(nonNegative(0.5f, 0.5f, W - 1.0f, H - 1.0f), 6.0f, 1.0f);
    g.setColour(juce::Colour(0xff3a4252).withAlpha(0.4f));
    g.drawRoundedRectangle(nonNegative(1.2f, 1.2f, W - 2.4f, H - 2.4f), 5.5f, 0.7f);
}

void OscilloscopeComponent::paintScreenBackdrop(juce::Graphics& g, const juce::Rectangle<float>& B)
{
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff06070a), 0.0f, B.getY(), juce::Colour(0xff0c0f16), 0.0f,
                                           B.getBottom(), false));
    g.fillRoundedRectangle(B, 8.0f);
    g.setColour(juce::Colour(0xff1c212a));
    g.drawRoundedRectangle(B, 8.0f, 2.0f);
    juce::Graphics::ScopedSaveState saved(g);
    g.reduceClipRegion(B.toNearestInt());
    paintGraticule(g, B);
}

bool OscilloscopeComponent::glassInBackdrop() const
{
    return viewMode == waveformView || viewMode == spectrumView;
}

void OscilloscopeComponent::refreshLayers(const DevicePlacement& placement)
{
    const LayerKey key {getWidth(), getHeight(), placement, viewMode, traceColourIndex};
    if (key == layerKey && backdropLayer.isValid())
        return;
    layerKey = key;
    backdropLayer = juce::Image(juce::Image::ARGB, placement.width, placement.height, true);
    overlayLayer = juce::Image(juce::Image::ARGB, placement.width, placement.height, true);
    traceLayer = {};
    traceRows = {};
    {
        juce::Graphics g(backdropLayer);
        g.addTransform(placement.toPicture);
        paintBody(g, static_cast<float>(getWidth()), static_cast<float>(getHeight()));
        paintScreenBackdrop(g, plotBounds);
        if (glassInBackdrop())
        {
            g.reduceClipRegion(plotBounds.toNearestInt());
            paintCRTScanlines(g, plotBounds);
        }
    }
    {
        juce::Graphics g(overlayLayer);
        g.addTransform(placement.toPicture);
        g.reduceClipRegion(plotBounds.toNearestInt());
        paintCRTScanlines(g, plotBounds);
    }
    if (viewMode == waveformView)
        traceLayer = backdropLayer.createCopy();
}

void OscilloscopeComponent::paintHeader(juce::Graphics& g, const juce::Rectangle<float>& bounds)
{
    const float W = bounds.getWidth();
    const float R = bounds.getRight();
    const auto trace = getTraceColour();

    juce::Path logo;
    logo.startNewSubPath(16.0f, 20.0f);
    logo.cubicTo(20.0f, 12.0f, 23.0f, 28.0f, 27.0f, 20.0f);
    logo.cubicTo(31.0f, 12.0f, 34.0f, 28.0f, 38.0f, 20.0f);
    g.setColour(trace);
    g.strokePath(logo, juce::PathStrokeType(1.8f));

    g.setColour(juce::Colour(0xfff3f4f6));
    g.setFont(boldFont(12.5f));
    drawBoxText(g, "OSCILLOSCOPE", {44.0f, 6.0f, 180.0f, 28.0f}, juce::Justification::centredLeft);

    static const char* const tabNames[] = {"WAVEFORM", "EQ", "LISSAJOUS", "SPECTRUM"};
    const float S = W / 2.0f - 181.0f;
    g.setFont(boldFont(10.0f));
    for (int k = 0; k < 4; ++k)
    {
        const juce::Rectangle<float> box {S + 92.0f * k, 9.0f, 86.0f, 22.0f};
        modeTabBounds[static_cast<size_t>(k)] = box;
        juce::Colour text;
        if (k == viewMode)
        {
            const auto c = k == eqView ? ScopeLook::amber : trace;
            fillOutlinedPill(g, box, c.withAlpha(0.22f), c, 1.2f);
            text = c;
        }
        else
        {
            fillOutlinedPill(g, box, pillFill, pillOutline, 1.0f);
            text = k == eqView ? juce::Colour(0xfffacc15) : mutedText;
        }
        g.setColour(text);
        drawBoxText(g, tabNames[k], box, juce::Justification::centred);
    }

    for (int k = 0; k < 4; ++k)
    {
        const juce::Rectangle<float> box {R - 469.0f + 25.0f * k, 9.0f, 22.0f, 22.0f};
        colourSwatchBounds[static_cast<size_t>(k)] = box;
        const juce::Colour c(traceColours[k].trace);
        const auto centre = box.getCentre();
        auto disc = [&](float diameter) { return juce::Rectangle<float>(diameter, diameter).withCentre(centre); };
        if (k == traceColourIndex)
        {
            g.setColour(c.withAlpha(0.35f));
            g.fillEllipse(disc(18.0f));
            g.setColour(c);
            g.fillEllipse(disc(12.0f));
            g.setColour(juce::Colours::white);
            g.drawEllipse(disc(12.0f), 1.2f);
        }
        else
        {
            g.setColour(c.withAlpha(0.6f));
            g.fillEllipse(disc(9.0f));
            g.setColour(pillOutline);
            g.drawEllipse(disc(9.0f), 0.8f);
        }
    }

    auto stepper = [&](float left, float width, const juce::String& value, juce::Rectangle<float>& down,
                       juce::Rectangle<float>& up)
    {
        const juce::Rectangle<float> pill {left, 9.0f, width, 22.0f};
        g.setColour(pillFill);
        g.fillRoundedRectangle(pill, 4.0f);
        g.setColour(pillOutline);
        g.drawRoundedRectangle(pill.reduced(0.5f), 4.0f, 1.0f);
        down = {left, 9.0f, 20.0f, 22.0f};
        up = {left + width - 20.0f, 9.0f, 20.0f, 22.0f};
        g.setColour(stepperText);
        g.setFont(boldFont(9.5f));
        drawBoxText(g, "-", down, juce::Justification::centred);
        drawBoxText(g, "+", up, juce::Justification::centred);
        drawBoxText(g, value, {left + 20.0f, 9.0f, width - 40.0f, 22.0f}, juce::Justification::centred);
    };
    stepper(R - 354.0f, 92.0f, getTimebaseText(), timebaseDownBounds, timebaseUpBounds);
    stepper(R - 258.0f, 86.0f, getGainText(), gainDownBounds, gainUpBounds);

    stereoButtonBounds = {R - 168.0f, 9.0f, 80.0f, 22.0f};
    fillOutlinedPill(g, stereoButtonBounds, pillFill, pillOutline, 1.0f);
    g.setColour(stereoView ? trace : mutedText);
    g.setFont(boldFont(9.0f));
    drawBoxText(g, getStereoToggleText(), stereoButtonBounds, juce::Justification::centred);

    freezeButtonBounds = {R - 84.0f, 9.0f, 64.0f, 22.0f};
    if (frozen)
        fillOutlinedPill(g, freezeButtonBounds, alarmRed.withAlpha(0.35f), alarmRed, 1.2f);
    else
        fillOutlinedPill(g, freezeButtonBounds, pillFill, pillOutline, 1.0f);
    g.setColour(frozen ? juce::Colours::white : mutedText);
    g.setFont(boldFont(10.0f));
    drawBoxText(g, getFreezeText(), freezeButtonBounds, juce::Justification::centred);
}

void OscilloscopeComponent::paintScreen(juce::Graphics& g, const juce::Rectangle<float>& B)
{
    // The screen's body and graticule below and its scan lines and vignette above come from the
    // layers; the view draws in between, clipped to the screen.
    juce::Graphics::ScopedSaveState saved(g);
    g.reduceClipRegion(B.toNearestInt());
    // The waveform's traces carry their glass; the spectrum says where it drew; the equalizer and
    // the Lissajous figure cover so much of the screen that their glass is laid over all of it.
    litArea.clear();
    switch (viewMode)
    {
    case waveformView:
        paintWaveform(g, B);
        break;
    case eqView:
        paintEQ(g, B);
        break;
    case lissajousView:
        paintLissajous(g, B);
        break;
    case spectrumView:
        paintSpectrum(g, B);
        break;
    default:
        break;
    }
    if (!glassInBackdrop())
        g.drawImageTransformed(overlayLayer, layerKey.placement.toPicture.inverted());
    else if (!litArea.isEmpty())
    {
        g.reduceClipRegion(litArea);
        g.drawImageTransformed(overlayLayer, layerKey.placement.toPicture.inverted());
    }
}

void OscilloscopeComponent::paintGraticule(juce::Graphics& g, const juce::Rectangle<float>& B)
{
    if (viewMode == eqView)
        return;
    const auto trace = getTraceColour();
    const float x = B.getX(), y = B.getY(), w = B.getWidth(), h = B.getHeight();
    const float cx = B.getCentreX(), cy = B.getCentreY();
    const float lineHalf = 0.4f;

    // Axis-aligned hairlines are filled as thin rectangles: the same picture as a stroked line
    // without building a stroke outline for each of the graticule's many marks.
    for (int i = 1; i <= 7; ++i)
    {
        const float yi = y + i * h / 8.0f;
        g.setColour(trace.withAlpha(std::abs(yi - cy) <= 1.0f ? 0.24f : 0.1f));
        g.fillRect(x, yi - lineHalf, w, 2.0f * lineHalf);
    }
    for (int i = 1; i <= 15; ++i)
    {
        const float xi = x + i * w / 16.0f;
        g.setColour(trace.withAlpha(std::abs(xi - cx) <= 1.0f ? 0.24f : 0.1f));
        g.fillRect(xi - lineHalf, y, 2.0f * lineHalf, h);
    }

    g.setColour(trace.withAlpha(0.24f));
    for (int i = 1; i <= 7; ++i)
    {
        const float yi = y + i * h / 8.0f;
        for (int k = -4; k <= 4; ++k)
        {
            const float ty = yi + k * (h / 8.0f) / 5.0f;
            if (ty > y && ty < y + h)
                g.fillRect(cx - 3.0f, ty - lineHalf, 6.0f, 2.0f * lineHalf);
        }
    }
    for (int i = 1; i <= 15; ++i)
    {
        const float xi = x + i * w / 16.0f;
        for (int k = -4; k <= 4; ++k)
        {
            const float tx = xi + k * (w / 16.0f) / 5.0f;
            if (tx > x && tx < x + w)
                g.fillRect(tx - lineHalf, cy - 3.0f, 2.0f * lineHalf, 6.0f);
        }
    }

    if (viewMode == lissajousView)
    {
        g.setColour(trace.withAlpha(0.08f));
        g.drawEllipse(juce::Rectangle<float>(0.88f * w, 0.88f * h).withCentre({cx, cy}), 0.8f);
        g.drawEllipse(juce::Rectangle<float>(0.44f * w, 0.44f * h).withCentre({cx, cy}), 0.6f);
        g.setColour(trace.withAlpha(0.12f));
        g.drawLine(cx - 0.44f * w, cy + 0.44f * h, cx + 0.44f * w, cy - 0.44f * h, 0.7f);
        g.drawLine(cx - 0.44f * w, cy - 0.44f * h, cx + 0.44f * w, cy + 0.44f * h, 0.7f);
    }
}

void OscilloscopeComponent::paintCRTScanlines(juce::Graphics& g, const juce::Rectangle<float>& B)
{
    if (viewMode != eqView)
    {
        g.setColour(juce::Colours::black.withAlpha(0.14f));
        for (float ly = B.getY(); ly < B.getBottom(); ly += 2.5f)
            g.fillRect(B.getX(), ly, B.getWidth(), 1.0f);
    }
    g.setGradientFill(juce::ColourGradient(juce::Colours::transparentBlack, B.getCentreX(), B.getCentreY(),
                                           juce::Colours::black.withAlpha(viewMode == eqView ? 0.2f : 0.4f), B.getX(),
                                           B.getY(), true));
    g.fillRoundedRectangle(B, 8.0f);
}

OscilloscopeComponent::Readouts OscilloscopeComponent::currentReadouts() const
{
    Readouts r;
    r.pitch = getPitchText();
    r.peak = getPeakText();
    r.peakColour = peakDb > -0.2f ? alarmRed : juce::Colour(0xffe2e8f0);
    r.rms = getRmsText();
    if (viewMode == eqView)
    {
        r.label = "MASTER EQ:";
        r.last = getEqBandsText();
        r.lastColour = ScopeLook::amber;
    }
    else
    {
        r.label = "STEREO CORR:";
        r.last = getCorrelationText();
        r.lastColour = getCorrelationColour();
    }
    return r;
}

void OscilloscopeComponent::paintHUD(juce::Graphics& g, const juce::Rectangle<float>& U)
{
    const juce::Colour separator {0xff222730};
    g.setColour(juce::Colour(0xff111318));
    g.fillRoundedRectangle(U, 4.0f);
    g.setColour(separator);
    g.drawRoundedRectangle(U.reduced(0.5f), 4.0f, 1.0f);

    const float uy = U.getY(), uh = U.getHeight();
    auto text = [&](const juce::String& s, float x, float width, juce::Colour c)
    {
        g.setColour(c);
        drawBoxText(g, s, {x, uy, width, uh}, juce::Justification::centredLeft);
    };
    auto rule = [&](float x)
    {
        g.setColour(separator);
        g.fillRect(x, uy + 4.0f, 1.0f, std::max(0.0f, uh - 8.0f));
    };

    const auto r = currentReadouts();
    g.setFont(boldFont(10.0f));
    const float x0 = U.getX() + 10.0f;
    text("PITCH:", x0, 42.0f, hudLabel);
    text(r.pitch, x0 + 44.0f, 110.0f, getTraceColour());
    const float S1 = x0 + 159.0f;
    rule(S1);
    text("PEAK:", S1 + 12.0f, 36.0f, hudLabel);
    text(r.peak, S1 + 50.0f, 75.0f, r.peakColour);
    const float S2 = S1 + 130.0f;
    rule(S2);
    text("RMS:", S2 + 12.0f, 32.0f, hudLabel);
    text(r.rms, S2 + 46.0f, 75.0f, stepperText);
    const float S3 = S2 + 126.0f;
    rule(S3);
    const bool eq = viewMode == eqView;
    text(r.label, S3 + 12.0f, eq ? 76.0f : 84.0f, hudLabel);
    text(r.last, S3 + (eq ? 90.0f : 98.0f), eq ? 240.0f : 160.0f, r.lastColour);
}

} // namespace VynUI
