#pragma once

// The scope page in its EQ view over the processor's master equalizer, reset to its five default
// bands and painted once so the plot and badge areas are laid out as a user would find them.

#include "ScopeTestSupport.h"

#include "ProcessorProbe.h"
#include "dsp/effects/master/MasterEqualizer.h"

namespace orvelin::test::ui
{

class EqualizerPageTest : public ScopeTest
{
protected:
    using FilterType = VynDSP::FilterType;
    using Band = VynDSP::MasterEqualizer::BandData;

    void SetUp() override
    {
        ScopeTest::SetUp();
        eq().prepare(rate, 512);
        eq().setupDefaultBands();
        scope->viewMode = VynUI::OscilloscopeComponent::eqView;
        paint();
        ASSERT_EQ(scope->plotBounds, juce::Rectangle<float>(12.0f, 40.0f, 1442.0f, 372.0f));
    }

    static VynDSP::MasterEqualizer& eq() { return ProcessorProbe::masterEqualizer(*processor); }
    static const Band& band(int i) { return eq().bands[static_cast<size_t>(i)]; }
    static void setBand(int i, FilterType type, float hz, float db, float q, bool enabled = true)
    {
        eq().setBandParameters(i, type, hz, db, q, enabled);
    }
    static int activeBands()
    {
        int n = 0;
        for (const auto& b : eq().bands)
            n += b.active ? 1 : 0;
        return n;
    }
    static VynDSP::BiquadCoeffs coeffsOf(const Band& b)
    {
        VynDSP::BiquadCoeffs c;
        c.calculate(b.type, b.freqHz, b.gainDb, b.q, eq().sampleRate);
        return c;
    }

    juce::Image paint() { return paintToImage(*scope); }

    void press(juce::Point<float> p, int clicks = 1, juce::ModifierKeys mods = {})
    {
        scope->mouseDown(mouseEventAt(*scope, p, mods, clicks));
    }
    void dragTo(juce::Point<float> p) { scope->mouseDrag(mouseEventAt(*scope, p)); }
    void release(juce::Point<float> p) { scope->mouseUp(mouseEventAt(*scope, p)); }
    void doubleClick(juce::Point<float> p)
    {
        press(p, 1);
        release(p);
        const auto recorded = scope->lastDoubleClickMs;
        press(p, 2);
        release(p);
        asThoughAtOnce(recorded);
        scope->mouseDoubleClick(mouseEventAt(*scope, p, {}, 2));
    }
    // A double click's press and its callback come moments apart; on a slow or busy machine the
    // calls a test makes between them can take longer than the editor's pause between double
    // clicks. Where the editor recorded a double click since the time it held before (`recorded`),
    // the record moves to now, as though no time had passed; where it recorded none, the record
    // stays as it was, and a callback that should have been held back acts.
    void asThoughAtOnce(juce::uint32 recorded)
    {
        if (scope->lastDoubleClickMs != recorded)
            scope->lastDoubleClickMs = juce::Time::getMillisecondCounter();
    }
    // As though the last double click acted long ago.
    void waitPastDoubleClickPause() { scope->lastDoubleClickMs = juce::Time::getMillisecondCounter() - 1000; }

    juce::Point<float> node(int i) const { return scope->getNodePosition(i); }
    float centreY() const { return scope->plotBounds.getCentreY(); }
};

} // namespace orvelin::test::ui
