#pragma once

#include "dsp/effects/master/BiquadCoeffs.h"
#include "ui/look/DevicePlacement.h"

#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

class EditorLink;

namespace VynUI
{
// Text colour and type the scope's views share.
namespace ScopeLook
{
inline const juce::Colour mutedText {0xff94a3b8};
// The accent of the equalizer view: its curve, handles and the 0 dB line.
inline const juce::Colour amber {0xfff59e0b};

inline juce::Font boldFont(float height)
{
    return juce::Font(height, juce::Font::bold);
}
} // namespace ScopeLook

// The scope page: an instrument screen over the synthesizer's final stereo output. Forty times a
// second while it is visible it copies the newest samples out of the processor's output ring,
// triggers on a rising zero crossing, measures pitch, peak, RMS and stereo correlation, runs the
// 64-band analyser in the views that show it, and repaints. Everything runs on the message thread.
class OscilloscopeComponent : public juce::Component, public juce::Timer
{
public:
    static constexpr int ringSize = 4096;
    static constexpr int maxCaptureLength = 2048;
    static constexpr int minCaptureLength = 64;
    // The window is copied this far behind the write position: the trigger search moves it at
    // most 255 samples forward, so the newest copied sample stays clear of the block being written.
    static constexpr int captureLag = 300;
    static constexpr int triggerSearch = 255;
    static constexpr int fftOrder = 9;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int numBands = 64;
    static constexpr int timerHz = 40;
    static constexpr int pitchUpdatesPerSecond = 10;
    // Below these peak levels the HUD shows no pitch and no stereo correlation.
    static constexpr float pitchGateDb = -45.0f;
    static constexpr float silenceDb = -80.0f;
    static constexpr float minPitchConfidence = 0.5f;

    enum ViewMode
    {
        waveformView = 0,
        eqView = 1,
        lissajousView = 2,
        spectrumView = 3
    };

    explicit OscilloscopeComponent(EditorLink& link);
    ~OscilloscopeComponent() override;

    void mouseMove(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void mouseDoubleClick(const juce::MouseEvent&) override;
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void visibilityChanged() override;
    void paint(juce::Graphics&) override;
    void resized() override;
    bool keyPressed(const juce::KeyPress&) override;
    void timerCallback() override;

    void cycleTimebase(bool up);
    void cycleGain(bool up);

    void paintHeader(juce::Graphics&, const juce::Rectangle<float>& bounds);
    void paintScreen(juce::Graphics&, const juce::Rectangle<float>& bounds);
    void paintHUD(juce::Graphics&, const juce::Rectangle<float>& bounds);
    void paintGraticule(juce::Graphics&, const juce::Rectangle<float>& bounds);
    void paintCRTScanlines(juce::Graphics&, const juce::Rectangle<float>& bounds);

    void paintWaveform(juce::Graphics&, const juce::Rectangle<float>& bounds);
    void paintEQ(juce::Graphics&, const juce::Rectangle<float>& bounds);
    void paintEQGrid(juce::Graphics&, const juce::Rectangle<float>& bounds);
    void paintEQSpectrum(juce::Graphics&, const juce::Rectangle<float>& bounds);
    void paintEQGainLabels(juce::Graphics&, const juce::Rectangle<float>& bounds);
    void paintFloatingBadge(juce::Graphics&, const juce::Rectangle<float>& bounds);
    void paintLissajous(juce::Graphics&, const juce::Rectangle<float>& bounds);
    void paintSpectrum(juce::Graphics&, const juce::Rectangle<float>& bounds);

    // Reads the newest analysis window before `writeIndex` out of the ring of `bufferSize`
    // samples and moves the smoothed band levels and their peak marks.
    void updateFFT(int writeIndex, int bufferSize);

    static juce::String getNoteNameFromHz(float hz);
    // The analyser bin band `band` (0..63) reads: bands crowd into the low bins, so the lowest
    // six all read bin 1.
    static int spectrumBandBin(int band);

    // The texts and colours the header and HUD draw from the current state.
    juce::String getPitchText() const;
    juce::String getPeakText() const;
    juce::String getRmsText() const;
    juce::String getCorrelationText() const;
    juce::Colour getCorrelationColour() const;
    juce::String getStereoToggleText() const;
    juce::String getFreezeText() const;
    juce::String getTimebaseText() const;
    juce::String getGainText() const;
    juce::String getEqBandsText() const;
    static constexpr const char* eqHintText =
        "Double-click curve to add node (max 10) | Drag for Freq/Gain | Scroll for Q";

    // --- Equalizer editor (EQ view) -----------------------------------------------------------
    // Every band change goes through the equalizer's own operations, which hand the whole band
    // set to the audio thread in one publish; the page never writes a band field itself.

    struct CurveTypeChoice
    {
        VynDSP::FilterType type;
        int menuId;
        const char* text;
    };
    static const std::array<CurveTypeChoice, VynDSP::numFilterTypes>& getCurveTypeChoices();

    // Mappings between the plot and band values, on the last painted `plotBounds`.
    float frequencyToX(float hz) const;
    float xToFrequency(float x) const;
    float gainToY(float db) const;
    float yToGain(float y) const;
    juce::Point<float> getNodePosition(int band) const;
    // The first active band, in index order, whose node lies within `radius` px of `p`, or -1.
    int findBandNear(juce::Point<float> p, float radius) const;
    // The active band nearest to `p` closer than `radius` px (ties to the lower index), or -1.
    int findNearestBand(juce::Point<float> p, float radius) const;
    bool isActiveBand(int band) const;

    // The gestures by position, as the mouse callbacks hand them on (and a headless caller can).
    void handleEqPress(juce::Point<float> position, int clicks, bool popup);
    void handleEqDrag(juce::Point<float> position);
    void handleEqWheel(juce::Point<float> position, float deltaY);
    void handleAddOrResetBandDoubleClick(const juce::Point<float>& position);
    void showCurveTypeMenu(int band, juce::Point<float> position);
    void showCurveTypeMenuForBadge(int band, const juce::Rectangle<float>& area);
    // The menu as data: nine items in the order of the choices, the band's own type highlighted.
    juce::PopupMenu buildCurveTypeMenu(int band) const;
    // Where a curve-type menu's result lands: 1..9 picks a type for `band`, anything else (0 is
    // a dismissed menu) does nothing.
    void handleCurveTypeMenuResult(int band, int result);

    static std::unique_ptr<juce::Drawable> createFilterTypeIcon(VynDSP::FilterType type, bool selected);
    static juce::Path getFilterIconPath(VynDSP::FilterType type, float x, float y, float w, float h);

    // "999 Hz" / "1.00k" under the grid, "999" / "1.00k" in the badge.
    static juce::String formatBandFrequency(float hz, bool withUnit);
    // "+0.0 dB", "-6.5 dB".
    static juce::String formatBandGain(float db);

    juce::Colour getTraceColour() const;
    juce::Colour getSecondColour() const;

    EditorLink& link;
    int viewMode = waveformView;
    int traceColourIndex = 0;
    float timebaseMs = 10.0f;
    float displayGain = 1.0f;
    bool stereoView = true;
    bool frozen = false;
    float detectedPitchHz = 440.0f;
    float peakDb = -96.0f;
    float rmsDb = -96.0f;
    float stereoCorrelation = 1.0f;
    // False while either side is silent: the HUD then shows no width at all.
    bool hasCorrelation = false;
    // Whether the latest measurement found a clear fundamental.
    bool hasPitch = false;
    int pitchCountdown = 0;
    std::vector<float> pitchScratch;
    std::vector<float> captureLeft;
    std::vector<float> captureRight;
    juce::dsp::FFT fft {fftOrder};
    juce::dsp::WindowingFunction<float> window {static_cast<size_t>(fftSize), juce::dsp::WindowingFunction<float>::hann,
                                                true};
    std::vector<float> fftData;
    std::vector<float> spectrumLevels;
    std::vector<float> spectrumPeaks;
    std::array<juce::Rectangle<float>, 4> modeTabBounds;
    std::array<juce::Rectangle<float>, 4> colourSwatchBounds;
    juce::Rectangle<float> timebaseDownBounds, timebaseUpBounds;
    juce::Rectangle<float> gainDownBounds, gainUpBounds;
    juce::Rectangle<float> stereoButtonBounds;
    juce::Rectangle<float> freezeButtonBounds;
    juce::Rectangle<float> plotBounds;

    int selectedBand = -1;
    int hoveredBand = -1;
    bool draggingNode = false;
    int badgeDragMode = 0; // 0 none, 1 frequency, 2 gain, 3 Q
    float dragStartValue = 0.0f;
    juce::Point<float> dragStartPosition;
    juce::uint32 lastDoubleClickMs = 0;
    juce::Rectangle<float> badgeBounds, badgePowerBounds, badgeTypeBounds, badgeFreqBounds, badgeGainBounds,
        badgeQBounds, badgeDeleteBounds;

private:
    // The screen is an opaque child over the screen's area: a frame that redraws only the traces
    // or the analyser then leaves the page around it, and the editor and window behind it,
    // unpainted. It draws in the page's coordinates from the page's layers; the page takes its
    // mouse and keys.
    class Screen : public juce::Component
    {
    public:
        explicit Screen(OscilloscopeComponent&);
        void paint(juce::Graphics&) override;

    private:
        OscilloscopeComponent& page;
    };

    struct LayerKey
    {
        int width = -1, height = -1;
        DevicePlacement placement;
        int view = -1, colour = -1;
        bool operator==(const LayerKey&) const = default;
    };

    // Copies the newest window before the write position `w` and measures it; true when the
    // window differs from the one it replaced.
    bool capture(int w);
    // Whether the analyser moved visibly since the screen last showed it.
    bool analyserMoved();
    juce::Rectangle<float> screenBounds() const;
    juce::Rectangle<float> hudBounds() const;
    juce::Rectangle<int> screenArea() const;
    // Where the waveform view's traces of the captured window reach on the screen.
    juce::Rectangle<int> traceArea() const;
    // A change of setting: the whole page is drawn again.
    void repaintView();

    // The HUD's texts and colours, kept as last asked to be shown so a tick repaints the HUD only
    // when one of them changed.
    struct Readouts
    {
        juce::String pitch, peak, rms, label, last;
        juce::Colour peakColour, lastColour;
        bool operator==(const Readouts&) const = default;
    };
    Readouts currentReadouts() const;
    // The fundamental of the latest stretch of the left channel, into detectedPitchHz.
    void estimatePitch(int writeIndex, double sampleRate);
    void paintBody(juce::Graphics&, float width, float height);
    void paintScreenBackdrop(juce::Graphics&, const juce::Rectangle<float>& bounds);
    void refreshLayers(const DevicePlacement&);
    // Whether the page layer holds the scan lines and vignette, laid again only over the traces.
    bool glassInBackdrop() const;

    // The band's values with the given changes, through the equalizer (ranges held there).
    void applyBand(int band, VynDSP::FilterType type, float hz, float db, float q, bool enabled);
    void removeBandAt(int band);
    float curveYAt(float x) const;
    void paintBandCurves(juce::Graphics&, const juce::Rectangle<float>& bounds);
    // Adds one channel's trace to the trace layer.
    void drawTrace(const std::vector<float>& samples, const juce::Rectangle<float>& bounds, juce::Colour colour);
    void paintNodes(juce::Graphics&);
    void paintMiniDial(juce::Graphics&, const juce::Rectangle<float>& box, float position, const juce::String& label,
                       const juce::String& value, juce::Colour colour);

    // The waveform trace reduced to pixel columns, and the band one glow pass fills.
    std::vector<float> columnLow, columnHigh, passTop, passBottom;
    // Where this frame's view drew on the screen: the scan lines and vignette go over it again.
    juce::Path litArea;

    LayerKey layerKey;
    juce::Image backdropLayer, overlayLayer;
    // The waveform view's traces over a copy of the backdrop, and the rows they were last
    // written to.
    juce::Image traceLayer;
    juce::Range<int> traceRows;
    Screen screen {*this};

    // The band and total curves change only when a band does, while the analyser under them moves
    // every frame: they are drawn into their own layer, redrawn when the bands, the rate, the plot
    // or the pixel scale differ from the last drawing.
    struct CurveKey
    {
        std::array<VynDSP::FilterType, 10> type {};
        std::array<float, 10 * 3> values {};
        std::array<juce::uint32, 10> colour {};
        std::array<bool, 10 * 2> flags {};
        double rate = 0.0;
        juce::Rectangle<float> plot;
        float scale = 0.0f;
        bool operator==(const CurveKey&) const = default;
    };
    CurveKey makeCurveKey(const juce::Rectangle<float>& bounds, float scale) const;
    void paintCurveLayer(juce::Graphics&, const juce::Rectangle<float>& bounds);
    CurveKey curveKey;
    juce::Image curveLayer;

    // What the page last asked to show, for the timer to compare with.
    Readouts shownReadouts;
    std::vector<float> shownLevels, shownPeaks;
    CurveKey shownBands;
    juce::Rectangle<int> shownTraceArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OscilloscopeComponent)
};

} // namespace VynUI
