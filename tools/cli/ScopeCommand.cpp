// `orvelin-cli scope`: plays a held chord through the processor for a while, feeding its output
// ring as the audio thread does while the editor is open, ticks the scope page at its 40 Hz in
// step with the rendered time, and paints the page alone into a PNG file. The last line printed is
//   RESULT pitch_hz=<estimate> peak_db=<dBFS> rms_db=<dBFS> correlation=<-1..1>
//          trace_pixels=<bright pixels on the screen> paint_ms=<median of five paints>
// With --eq the master equalizer is edited through the page's own gestures before the chord plays;
// one line per active band follows: BAND <n> type=<name> freq=<Hz> gain=<dB> q=<Q> enabled=<0|1>

#include "CliSupport.h"
#include "OfflineRender.h"
#include "ScopeFeed.h"
#include "processor/PluginProcessor.h"
#include "ui/pages/scope/OscilloscopeComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <vector>

// Renders a test chord with no window and measures what the scope page makes of it.
// runScopeCommand turns the arguments into an Options, builds a processor through the factory
// declared here and gives the page that processor's editor link, so equalizer edits made on the
// page land on the processor that renders the chord. Order matters: the processor is prepared, the
// page gets its size and settings, the edits run on a page already painted in the EQ view, then
// the chord plays, and the last timed paint is both saved and measured. Refused arguments or edits
// exit with 2, a missing processor with 1.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

// The limits here are plain text, so a range changed in parseOptions or an edit added to
// applyEqualizerEdits has to be changed here by hand as well.
void printScopeUsage(std::ostream& out)
{
    out << "usage: orvelin-cli scope [--notes N] [--seconds S] [--view waveform|eq|lissajous|spectrum]\n"
           "                         [--timebase MS] [--gain G] [--mono 0|1] [--rate HZ]\n"
           "                         [--width W] [--height H] --out FILE.png\n"
           "  --notes N       notes of the held chord (1..32, default 1)\n"
           "  --seconds S     rendered time before the picture (0.05..60, default 0.5)\n"
           "  --view V        the scope view (default waveform)\n"
           "  --timebase MS   2, 5, 10, 20 or 50 (default 10)\n"
           "  --gain G        0.5, 1, 2 or 4 (default 1)\n"
           "  --mono 0|1      1 switches the stereo toggle off\n"
           "  --rate HZ       sample rate (8000..192000, default 48000)\n"
           "  --width/--height page size (default 1466 x 444, the editor's page area)\n"
           "  --out FILE.png  where the picture goes\n"
           "  --eq EDITS      master-equalizer edits, separated by \";\", done as the EQ view does them:\n"
           "                    add:HZ:DB            double click on empty plot space at HZ, DB\n"
           "                    node:N               double click on band N's node (flatten, then remove)\n"
           "                    drag:N:HZ:DB         drag band N's node to HZ, DB\n"
           "                    type:N:TYPE          curve-type menu: bell lowshelf lowcut highshelf highcut\n"
           "                                         notch bandpass tiltshelf flattilt\n"
           "                    wheel:N:DY           mouse wheel over band N's node\n"
           "                    power:N              the badge's enable button for band N\n"
           "                    select:N             select band N (its badge is drawn)\n"
           "                    delete:N             select band N and press Delete\n";
}

// The tool's files compile together: this file's names stay in a namespace of its own.
namespace scope_command
{
namespace
{
using orvelin::cli::argumentFile;
using orvelin::cli::parseNumber;
using orvelin::cli::parseWhole;
using orvelin::cli::writePng;

// Odd on purpose of the median: after sorting, index 5 / 2 = 2 is a paint that was really
// measured, with two faster and two slower or equal.
constexpr int timedPaints = 5;

// The initial values are what a run uses when an option is left out. Only the output file has no
// usable default; parseOptions refuses to finish without it.
struct Options
{
    int notes = 1;
    double seconds = 0.5;
    int view = VynUI::OscilloscopeComponent::waveformView;
    double timebase = 10.0;
    double gain = 1.0;
    bool mono = false;
    double rate = orvelin::cli::renderDefaultRate;
    int width = 1466;
    int height = 444;
    juce::File outFile;
    // Kept as raw text, since the edits can only be read against a laid-out page; a mistake in
    // them therefore shows up after the processor is built, not in parseOptions.
    juce::String eqEdits;
};

// Walks the arguments as name and value pairs and returns an empty string on success or the first
// problem as text. A repeated option overwrites its earlier value.
juce::String parseOptions(const juce::StringArray& args, Options& options)
{
    static const juce::StringArray views {"waveform", "eq", "lissajous", "spectrum"};
    static const juce::StringArray known {"--notes", "--seconds", "--view",   "--timebase", "--gain", "--mono",
                                          "--rate",  "--width",   "--height", "--eq",       "--out"};
    for (int i = 0; i < args.size(); ++i)
    {
        if (const auto problem = orvelin::cli::optionProblem(args, i, known); problem.isNotEmpty())
            return problem;
        const auto& name = args[i];
        // Stepping over the value here leaves i on it, so the loop's own increment lands on the
        // next option name.
        const auto value = args[++i];
        int whole = 0;
        if (name == "--notes")
        {
            if (!parseWhole(value, 1, orvelin::cli::maxChordNotes, options.notes))
                return "--notes takes 1 to 32";
        }
        else if (name == "--seconds")
        {
            if (!parseNumber(value, 0.05, 60.0, options.seconds))
                return "--seconds takes 0.05 to 60";
        }
        else if (name == "--view")
        {
            if (!views.contains(value))
                return "--view takes one of " + views.joinIntoString("|") + ", got \"" + value + "\"";
            // The index goes unchanged into the page's viewMode, so the order of the names in the
            // list must follow the page's view numbers.
            options.view = views.indexOf(value);
        }
        else if (name == "--timebase")
        {
            // The range test alone would let 7 through; the list then refuses it. Exact comparison
            // of doubles works because the allowed values are whole numbers.
            if (!parseNumber(value, 2.0, 50.0, options.timebase) ||
                !juce::Array<double> {2.0, 5.0, 10.0, 20.0, 50.0}.contains(options.timebase))
                return "--timebase takes 2, 5, 10, 20 or 50";
        }
        else if (name == "--gain")
        {
            if (!parseNumber(value, 0.5, 4.0, options.gain) ||
                !juce::Array<double> {0.5, 1.0, 2.0, 4.0}.contains(options.gain))
                return "--gain takes 0.5, 1, 2 or 4";
        }
        else if (name == "--mono")
        {
            if (!parseWhole(value, 0, 1, whole))
                return "--mono takes 0 or 1";
            options.mono = whole == 1;
        }
        else if (name == "--rate")
        {
            if (!parseNumber(value, 8000.0, 192000.0, options.rate))
                return "--rate takes 8000 to 192000";
        }
        else if (name == "--width")
        {
            if (!parseWhole(value, 200, 4000, options.width))
                return "--width takes 200 to 4000";
        }
        else if (name == "--height")
        {
            if (!parseWhole(value, 100, 2000, options.height))
                return "--height takes 100 to 2000";
        }
        else if (name == "--eq")
            options.eqEdits = value;
        else if (name == "--out")
        {
            if (!value.endsWithIgnoreCase(".png"))
                return "--out takes a file name ending in .png";
            // The path is checked while parsing, so a bad one ends the run before any audio is
            // rendered.
            options.outFile = argumentFile(value);
            if (const auto problem = orvelin::cli::outputFileProblem(options.outFile); problem.isNotEmpty())
                return problem;
        }
        else
            return orvelin::cli::unknownOption(name);
    }
    if (options.outFile == juce::File())
        return "--out FILE.png is required";
    return {};
}

// Pixels on the screen bright enough to be trace rather than the dim graticule and backdrop.
int tracePixels(const juce::Image& image, const juce::Rectangle<int>& area)
{
    int n = 0;
    // Clipping keeps the pixel reads inside the picture when the area reaches past its edge; an
    // area wholly outside gives a count of 0.
    const auto clipped = area.getIntersection(image.getBounds());
    for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
        for (int x = clipped.getX(); x < clipped.getRight(); ++x)
            n += image.getPixelAt(x, y).getBrightness() > 0.5f ? 1 : 0;
    return n;
}

// Matches the menu's own names without spaces or regard to case, so "lowshelf" finds a row called
// "Low Shelf". It only ever lowers ok, so the caller must set it to true first.
VynDSP::FilterType parseFilterType(const juce::String& text, bool& ok)
{
    for (const auto& row : VynUI::OscilloscopeComponent::getCurveTypeChoices())
        if (juce::String(row.text).removeCharacters(" ").equalsIgnoreCase(text))
            return row.type;
    ok = false;
    return VynDSP::FilterType::Bell;
}

// Plays the edits through the page the way the mouse and keys reach it; the page must have been
// painted once in the EQ view so its plot and badge areas are laid out.
juce::String applyEqualizerEdits(VynUI::OscilloscopeComponent& scope, const juce::String& edits)
{
    // The snapshot itself is thrown away; it is taken for the painting, which refreshes the
    // positions that the next edit aims at.
    const auto repaintPage = [&scope] { scope.createComponentSnapshot(scope.getLocalBounds(), true, 1.0f); };
    for (const auto& edit : juce::StringArray::fromTokens(edits, ";", ""))
    {
        const auto parts = juce::StringArray::fromTokens(edit.trim(), ":", "");
        // A blank piece, as between the semicolons of "power:0; ;power:1" or after a trailing one,
        // has no parts and is skipped rather than refused.
        if (parts.isEmpty())
            continue;
        const auto op = parts[0].toLowerCase();
        const auto number = [&](int i, double& out)
        {
            // getDoubleValue reads "12x" as 12, so the character test is what refuses such text.
            // An index past the end reads as an empty string in JUCE, and the size test then turns
            // it down.
            out = parts[i].getDoubleValue();
            return i < parts.size() && parts[i].trim().containsOnly("0123456789.-+eE") && std::isfinite(out);
        };
        double a = 0.0, b = 0.0, c = 0.0;
        // For "add:1000:6" the first number is a frequency; it fails the 0 to 9 test and leaves
        // the band at -1, which does no harm because the add branch does not use the band.
        const bool hasBand = parts.size() > 1 && number(1, a) && a >= 0.0 && a <= 9.0;
        const int band = hasBand ? static_cast<int>(a) : -1;
        // Long enough after the last double click that the next one counts as new.
        scope.lastDoubleClickMs = juce::Time::getMillisecondCounter() - 1000;

        // Stands before the band checks, since an add names no existing band. The frequency and
        // gain become plot coordinates, as the page's handler takes a position.
        if (op == "add" && parts.size() == 3 && number(1, a) && number(2, b))
            scope.handleAddOrResetBandDoubleClick(
                {scope.frequencyToX(static_cast<float>(a)), scope.gainToY(static_cast<float>(b))});
        else if (!hasBand)
            return "edit \"" + edit + "\" needs a band number 0..9";
        else if (!scope.isActiveBand(band))
            return "edit \"" + edit + "\": band " + juce::String(band) + " is not active";
        else if (op == "node" && parts.size() == 2)
            scope.handleAddOrResetBandDoubleClick(scope.getNodePosition(band));
        else if (op == "drag" && parts.size() == 4 && number(2, b) && number(3, c))
        {
            // As a press on the node would start it, without a lower-numbered node on top taking it.
            scope.selectedBand = band;
            // handleEqDrag is called with no press before it, so the flag is raised by hand and
            // lowered afterwards; otherwise the page would still count as dragging during the next
            // edit.
            scope.draggingNode = true;
            scope.handleEqDrag({scope.frequencyToX(static_cast<float>(b)), scope.gainToY(static_cast<float>(c))});
            scope.draggingNode = false;
        }
        else if (op == "type" && parts.size() == 3)
        {
            bool ok = true;
            const auto type = parseFilterType(parts[2], ok);
            if (!ok)
                return "edit \"" + edit + "\": unknown curve type";
            // Menu ids start at one because JUCE returns 0 for a menu closed without a choice, so
            // the type with enum value 0 is sent as 1.
            scope.handleCurveTypeMenuResult(band, static_cast<int>(type) + 1);
        }
        else if (op == "wheel" && parts.size() == 3 && number(2, b))
        {
            scope.handleEqWheel(scope.getNodePosition(band), static_cast<float>(b));
        }
        else if (op == "power" && parts.size() == 2)
        {
            // The badge belongs to the selected band and is laid out by painting, so the order is
            // select, paint, then press at the centre of its power button.
            scope.selectedBand = band;
            repaintPage();
            scope.handleEqPress(scope.badgePowerBounds.getCentre(), 1, false);
        }
        else if (op == "select" && parts.size() == 2)
            scope.selectedBand = band;
        else if (op == "delete" && parts.size() == 2)
        {
            scope.selectedBand = band;
            scope.keyPressed(juce::KeyPress(juce::KeyPress::deleteKey));
        }
        else
            return "cannot read the edit \"" + edit + "\" (scope --help lists them)";
        // Later edits look up node positions, which this edit may have moved, so the page is
        // painted again before the next one.
        repaintPage();
    }
    return {};
}

// Returns the exit code so that callers can report and leave in one statement; 2 sets wrong input
// apart from the 1 of a failed start.
int badArguments(const juce::String& message)
{
    std::cerr << "orvelin-cli scope: " << message << "\n";
    return 2;
}
} // namespace
} // namespace scope_command

int runScopeCommand(const juce::StringArray& args)
{
    using namespace scope_command;
    Options options;
    if (const auto error = parseOptions(args, options); error.isNotEmpty())
        return badArguments(error);

    std::unique_ptr<juce::AudioProcessor> created(createPluginFilter());
    // Only a borrowed pointer: created keeps ownership, and the cast gives null both for no
    // processor and for one of another type.
    auto* processor = dynamic_cast<VynAudioProcessor*>(created.get());
    if (processor == nullptr)
    {
        std::cerr << "orvelin-cli scope: the plug-in did not create its processor\n";
        return 1;
    }
    orvelin::cli::prepareForRender(*processor, options.rate);

    // Declared after the processor's owner, so it is destroyed first and its link never outlives
    // the processor it came from.
    VynUI::OscilloscopeComponent scope(processor->getEditorLink());
    scope.setSize(options.width, options.height);
    scope.viewMode = options.view;
    scope.timebaseMs = static_cast<float>(options.timebase);
    scope.displayGain = static_cast<float>(options.gain);
    scope.stereoView = !options.mono;
    if (options.eqEdits.isNotEmpty())
    {
        // The edits need the EQ layout whatever view was asked for, so the page switches to it, is
        // painted once to lay it out, and gets the requested view back afterwards.
        scope.viewMode = VynUI::OscilloscopeComponent::eqView;
        scope.createComponentSnapshot(scope.getLocalBounds(), true, 1.0f);
        if (const auto error = applyEqualizerEdits(scope, options.eqEdits); error.isNotEmpty())
            return badArguments(error);
        scope.viewMode = options.view;
    }

    // The page's timer, in step with the rendered time.
    orvelin::cli::playIntoScopeRing(*processor, orvelin::cli::chordMidi(options.notes, -1), options.seconds,
                                    options.rate,
                                    {{VynUI::OscilloscopeComponent::timerHz, [&scope] { scope.timerCallback(); }}});
    // Timed ticks come only at whole periods. At 40 Hz and 48000 Hz a period is 1200 samples, so
    // 0.0625 s, or 3000 samples, ticks at 1200 and 2400; this extra call lets the page take in the
    // last 600.
    scope.timerCallback();

    juce::Image picture;
    std::vector<double> millis;
    for (int i = 0; i < timedPaints; ++i)
    {
        const auto started = std::chrono::steady_clock::now();
        // Scale 1.0 makes one picture pixel equal one page unit, which is why tracePixels can use
        // the page's plot bounds directly.
        picture = scope.createComponentSnapshot(scope.getLocalBounds(), true, 1.0f);
        millis.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    }
    std::sort(millis.begin(), millis.end());
    if (const auto written = writePng(picture, options.outFile); written.failed())
        return orvelin::cli::writeFailed("scope", written);
    // Printed before the result so that RESULT stays the last line. A band switched off by a power
    // edit is still listed while it is active, with enabled=0.
    if (options.eqEdits.isNotEmpty())
        for (int i = 0; i < VynDSP::MasterEqualizer::maxBands; ++i)
            if (const auto& b = processor->getEditorLink().equalizerBands()[static_cast<size_t>(i)]; b.active)
                std::printf("BAND %d type=%s freq=%.2f gain=%.2f q=%.3f enabled=%d\n", i,
                            VynDSP::filterTypeName(b.type), b.freqHz, b.gainDb, b.q, b.enabled ? 1 : 0);
    // The readings are those the page held after its last tick. The plot area is shrunk by 4
    // pixels a side so that its border is not counted as trace.
    std::printf("RESULT pitch_hz=%.1f peak_db=%.1f rms_db=%.1f correlation=%.2f trace_pixels=%d paint_ms=%.3f\n",
                scope.detectedPitchHz, scope.peakDb, scope.rmsDb, scope.stereoCorrelation,
                tracePixels(picture, scope.plotBounds.toNearestInt().reduced(4)), millis[millis.size() / 2]);
    return 0;
}
