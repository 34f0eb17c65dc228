// `orvelin-cli snapshot`: builds the real editor offscreen on a processor set up as a host would
// (saved state, program, parameters), opens a page through the editor's own switch, paints the
// whole editor into a PNG file and times the paint. The last line printed is
//   RESULT width=<editor width> height=<editor height> paint_ms=<median of five full repaints>

#include "ChainOption.h"
#include "CliSupport.h"
#include "OfflineRender.h"
#include "ScopeFeed.h"
#include "presets/PluginState.h"
#include "processor/PluginProcessor.h"
#include "ui/editor/PluginEditor.h"
#include "ui/pages/zen/ZenHeroComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <vector>

// Paints the whole plug-in editor without a host, after putting the processor in a chosen state.
// Options collected by parseOptions go first to setUp, which changes the processor before an
// editor exists; the editor is then created, sized and switched to its page, and only after that
// may playBeforeSnapshot run audio, because it looks for pages that are already visible. The
// picture is written next, and the state last, while EditorHandle still holds the editor open.
// Helpers report trouble as text or a result, and runSnapshotCommand turns it into an exit code.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

// Page names, ranges and defaults are repeated here as text, so a change in parseOptions needs the
// same change in this string.
void printSnapshotUsage(std::ostream& out)
{
    out << "usage: orvelin-cli snapshot [--page main|seq|rack|scope|perform|zen|browser] [--zoom PERCENT]\n"
           "                            [--state FILE] [--program N] [--chain N|FILE] [--set ID=VALUE]...\n"
           "                            [--save-state FILE] [--notes N] [--seconds S]\n"
           "                            [--view waveform|eq|lissajous|spectrum]\n"
           "                            --out FILE.png\n"
           "  --page P       page to open through its page switch, the browser through the bar's\n"
           "                 browse toggle (default main: the front panel)\n"
           "  --zoom PERCENT editor size as a percentage of 1560 x 720 (75..200); default: its own size\n"
           "  --state FILE   restore a saved plug-in state first\n"
           "  --program N    then choose program N as a host does\n"
           "  --chain N|FILE then apply effect chain N (1..39) or a .vynfx file\n"
           "  --set ID=VALUE then set a parameter in its own range (float value, choice index, bool 0/1)\n"
           "  --notes N      play a held chord of N notes (1..32) before the picture\n"
           "  --seconds S    rendered time before the picture (0.05..60, default 0.5 with --notes);\n"
           "                 the editor's timer and the open page's run in step with it\n"
           "  --view V       with --page scope: the scope view to show (default waveform)\n"
           "  --save-state FILE  write the plug-in state as the application does on quit: with the\n"
           "                 editor open, before it closes (readable by --state)\n"
           "  --out FILE.png where the picture of the whole editor goes\n";
}

// The tool's files compile together: this file's names stay in a namespace of its own.
namespace snapshot_command
{
namespace
{
using orvelin::cli::argumentFile;
using orvelin::cli::parseNumber;
using orvelin::cli::parseWhole;
using orvelin::cli::writePng;

// An odd count, so the sorted list has a true middle entry at index 2 and no averaging is needed.
constexpr int timedPaints = 5;

// One --set argument. The value stays in the parameter's own units, since its range is not known
// until setUp finds the parameter.
struct Setting
{
    juce::String id;
    double value = 0.0;
};

// Several fields use an impossible value to mean "not given": 0 for zoom, notes and seconds, -1
// for program and scopeView, and an empty path or text for the others.
struct Options
{
    juce::String page = "main";
    int zoom = 0;
    juce::File stateFile;
    int program = -1;
    juce::String chain;
    // Kept in command-line order and applied in that order, so when an id is given twice the later
    // value stands.
    std::vector<Setting> settings;
    juce::File outFile;
    juce::File saveStateFile;
    int notes = 0;
    // Left at 0 this skips playback entirely. Given without notes it plays silence, which still
    // lets the timers run and animations move on.
    double seconds = 0.0;
    int scopeView = -1;
};

// Returns an empty string on success, otherwise the first problem. Checks that need the processor,
// such as program count, chain and parameter ids, are left to setUp.
juce::String parseOptions(const juce::StringArray& args, Options& options)
{
    static const juce::StringArray pages {"main", "seq", "rack", "scope", "perform", "zen", "browser"};
    static const juce::StringArray known {"--page",  "--zoom",    "--state", "--program",    "--chain", "--set",
                                          "--notes", "--seconds", "--view",  "--save-state", "--out"};
    for (int i = 0; i < args.size(); ++i)
    {
        if (const auto problem = orvelin::cli::optionProblem(args, i, known); problem.isNotEmpty())
            return problem;
        const auto& name = args[i];
        const auto value = args[++i];
        if (name == "--page")
        {
            if (!pages.contains(value))
                return "--page takes one of " + pages.joinIntoString("|") + ", got \"" + value + "\"";
            options.page = value;
        }
        else if (name == "--zoom")
        {
            if (!parseWhole(value, 75, 200, options.zoom))
                return "--zoom takes a whole percentage from 75 to 200";
        }
        else if (name == "--state")
        {
            options.stateFile = argumentFile(value);
            if (const auto problem = orvelin::cli::inputFileProblem(options.stateFile, value, "state file");
                problem.isNotEmpty())
                return problem;
        }
        else if (name == "--program")
        {
            // The upper limit of 1048576 only bounds the parsing; the real number of programs is
            // compared in setUp.
            if (!parseWhole(value, 0, 1 << 20, options.program))
                return "--program takes a program number from 0";
        }
        else if (name == "--chain")
            options.chain = value;
        else if (name == "--set")
        {
            // Splits at the first equals sign, so "id=0.5" gives "id" and 0.5. The separate test
            // for the sign is needed because JUCE returns the whole text as the part before a sign
            // that is not there.
            Setting setting {value.upToFirstOccurrenceOf("=", false, false).trim(), 0.0};
            if (setting.id.isEmpty() || !value.containsChar('=') ||
                !parseNumber(value.fromFirstOccurrenceOf("=", false, false), -1.0e9, 1.0e9, setting.value))
                return "--set takes ID=VALUE with a number, got \"" + value + "\"";
            options.settings.push_back(setting);
        }
        else if (name == "--notes")
        {
            if (!parseWhole(value, 1, orvelin::cli::maxChordNotes, options.notes))
                return "--notes takes 1 to " + juce::String(orvelin::cli::maxChordNotes);
        }
        else if (name == "--seconds")
        {
            if (!parseNumber(value, 0.05, 60.0, options.seconds))
                return "--seconds takes 0.05 to 60";
        }
        else if (name == "--view")
        {
            static const juce::StringArray views {"waveform", "eq", "lissajous", "spectrum"};
            if (!views.contains(value))
                return "--view takes one of " + views.joinIntoString("|") + ", got \"" + value + "\"";
            options.scopeView = views.indexOf(value);
        }
        else if (name == "--save-state")
        {
            options.saveStateFile = argumentFile(value);
            if (const auto problem = orvelin::cli::outputFileProblem(options.saveStateFile); problem.isNotEmpty())
                return problem;
        }
        else if (name == "--out")
        {
            if (!value.endsWithIgnoreCase(".png"))
                return "--out takes a file name ending in .png";
            options.outFile = argumentFile(value);
            if (const auto problem = orvelin::cli::outputFileProblem(options.outFile); problem.isNotEmpty())
                return problem;
        }
        else
            return orvelin::cli::unknownOption(name);
    }
    if (options.outFile == juce::File())
        return "--out FILE.png is required";
    // Checked after the loop because --view may come before --page on the command line.
    if (options.scopeView >= 0 && options.page != "scope")
        return "--view needs --page scope";
    // A chord needs time to sound, so --notes alone gets half a second; an explicit --seconds is
    // at least 0.05 and is left as it is.
    if (options.notes > 0 && options.seconds <= 0.0)
        options.seconds = 0.5;
    return {};
}

// Applies state, program, chain and single parameters in that order, each on top of the one
// before, so a --set value has the last word. It stops at the first problem and leaves earlier
// steps applied, which is fine only because the caller then gives up the processor.
juce::String setUp(VynAudioProcessor& processor, const Options& options)
{
    if (options.stateFile != juce::File())
    {
        juce::MemoryBlock state;
        // setStateInformation returns nothing, so the data goes through PluginState::read first to
        // learn whether it is a state at all; an unreadable or empty file ends here too.
        if (!options.stateFile.loadFileAsData(state) || state.getSize() == 0 ||
            !VynDSP::PluginState::read(state.getData(), static_cast<int>(state.getSize()),
                                       processor.getValueTreeState()))
            return "not a saved plug-in state: " + options.stateFile.getFullPathName();
        processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    }
    if (options.program >= 0)
    {
        // Programs count from 0, so with 10 programs the highest accepted number is 9.
        if (options.program >= processor.getNumPrograms())
            return "--program takes 0 to " + juce::String(processor.getNumPrograms() - 1);
        processor.setCurrentProgram(options.program);
    }
    if (options.chain.isNotEmpty())
    {
        // The argument is resolved into a local chain first, so one that cannot be resolved never
        // reaches applyChain.
        VynUI::FXChainPreset chain;
        if (const auto error = orvelin::cli::resolveChainArgument(options.chain, chain); error.isNotEmpty())
            return error;
        orvelin::cli::applyChain(processor, chain);
    }
    for (const auto& setting : options.settings)
    {
        auto* param = processor.getValueTreeState().getParameter(setting.id);
        if (param == nullptr)
            return "unknown parameter " + setting.id;
        const auto range = param->getNormalisableRange();
        // Tested here because the JUCE conversion below would quietly pull an outside value to the
        // nearest end of the range instead of reporting it.
        if (setting.value < range.start || setting.value > range.end)
            return setting.id + " takes values from " + juce::String(range.start) + " to " + juce::String(range.end);
        // The setter takes a position from 0 to 1, not the plain value: on a linear range of 0 to
        // 10, a setting of 2.5 is passed as 0.25.
        param->setValueNotifyingHost(param->convertTo0to1(static_cast<float>(setting.value)));
    }
    return {};
}

// An empty state counts as a failure, so no file is written that --state would later refuse for
// having no data.
juce::Result writeState(juce::AudioProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock state;
    processor.getStateInformation(state);
    if (state.getSize() == 0)
        return orvelin::cli::cannotWrite(file, "the plug-in gave an empty state");
    return orvelin::cli::writeFileAtomically(file, state);
}

int badArguments(const juce::String& message)
{
    std::cerr << "orvelin-cli snapshot: " << message << "\n";
    return 2;
}

// Exit code 1 is for a plug-in that did not start properly; wrong arguments go through
// badArguments and give 2.
int failure(const juce::String& message)
{
    std::cerr << "orvelin-cli snapshot: " << message << "\n";
    return 1;
}

// Owns an editor and hands it back to its processor before deleting it, as a host does.
struct EditorHandle
{
    juce::AudioProcessor& processor;
    // Owned by this handle, so there must be just one handle for an editor: a copy would delete it
    // a second time. Null is allowed and makes the destructor do nothing.
    juce::AudioProcessorEditor* editor;
    ~EditorHandle()
    {
        if (editor != nullptr)
        {
            // Has to come before the delete, because the processor must forget its active editor
            // while the pointer is still valid.
            processor.editorBeingDeleted(editor);
            delete editor;
        }
    }
};

// Opens a page the way the user does: through its setter, or the browser through the bar's
// browse toggle. "main" opens nothing.
void openPage(VynAudioProcessorEditor& editor, const juce::String& page)
{
    // A name without a branch here silently leaves the front panel showing, so a new page needs
    // both an entry in the parseOptions list and a branch.
    if (page == "seq")
        editor.setSeqViewActive(true);
    else if (page == "rack")
        editor.setFxRackViewActive(true);
    else if (page == "scope")
        editor.setOscilloscopeViewActive(true);
    else if (page == "perform")
        editor.setPerformViewActive(true);
    else if (page == "zen")
        editor.setZenViewActive(true);
    else if (page == "browser")
        editor.toggleBrowser();
}
// Searches depth first and returns the first component of the wanted type, or null. Each child is
// tested before its own children, and the parent itself is not tested. The result still belongs to
// the component tree.
template <typename Page> Page* findPage(juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* page = dynamic_cast<Page*>(child))
            return page;
        if (auto* page = findPage<Page>(*child))
            return page;
    }
    return nullptr;
}

// Plays the chord (or silence) through the processor for the given time, feeding its output
// ring as the audio thread does while an editor is open, and ticks the editor's timer and the
// open page's in step with the rendered time, so the same arguments always give the same picture.
void playBeforeSnapshot(VynAudioProcessor& processor, VynAudioProcessorEditor& editor, const Options& options)
{
    const double rate = orvelin::cli::renderDefaultRate;
    orvelin::cli::prepareForRender(processor, rate);
    std::vector<orvelin::cli::RenderedTimer> timers;
    // The interval is in milliseconds, so 25 ms becomes 1000 / 25 = 40 ticks per rendered second.
    // A stopped timer is left out, as it would not tick on screen either.
    if (editor.isTimerRunning())
        timers.push_back({1000.0 / editor.getTimerInterval(), [&editor] { editor.timerCallback(); }});
    // A page can exist in the tree while hidden, so being found is not enough; only a visible one
    // gets its ticks.
    if (auto* zen = findPage<VynUI::ZenHeroComponent>(editor); zen != nullptr && zen->isVisible())
        timers.push_back({VynUI::ZenHeroComponent::timerHz, [zen] { zen->timerCallback(); }});
    if (auto* scope = findPage<VynUI::OscilloscopeComponent>(editor); scope != nullptr && scope->isVisible())
        timers.push_back({VynUI::OscilloscopeComponent::timerHz, [scope] { scope->timerCallback(); }});
    // An empty buffer still renders the full time, so sound already set going by the processor
    // itself would be heard by the scope as well.
    const auto midi = options.notes > 0 ? orvelin::cli::chordMidi(options.notes, -1) : juce::MidiBuffer();
    orvelin::cli::playIntoScopeRing(processor, midi, options.seconds, rate, timers);
}
} // namespace
} // namespace snapshot_command

// Each step relies on the one before it, and an early return is possible at most of them; the
// local owners then clean up the editor and the processor.
int runSnapshotCommand(const juce::StringArray& args)
{
    using namespace snapshot_command;
    Options options;
    if (const auto error = parseOptions(args, options); error.isNotEmpty())
        return badArguments(error);

    std::unique_ptr<juce::AudioProcessor> created(createPluginFilter());
    auto* processor = dynamic_cast<VynAudioProcessor*>(created.get());
    if (processor == nullptr)
        return failure("the plug-in did not create its processor");
    if (const auto error = setUp(*processor, options); error.isNotEmpty())
        return badArguments(error);

    // Declared after the processor's owner, so on every return the editor is closed first, while
    // the processor it refers to still exists.
    EditorHandle handle {*processor, processor->createEditor()};
    auto* editorPtr = dynamic_cast<VynAudioProcessorEditor*>(handle.editor);
    if (editorPtr == nullptr)
        return failure("the plug-in did not create its editor");
    auto& editor = *editorPtr;
    // One percent of 1560 x 720 is 15.6 x 7.2, so a zoom of 75 gives 1170 x 540 and 200 gives 3120
    // x 1440.
    if (options.zoom > 0)
        editor.setSize(juce::roundToInt(15.6 * options.zoom), juce::roundToInt(7.2 * options.zoom));
    openPage(editor, options.page);
    // Set after the page is opened and before any audio plays, so the page's ticks already run in
    // the requested view.
    if (options.scopeView >= 0)
        if (auto* scope = findPage<VynUI::OscilloscopeComponent>(editor))
            scope->viewMode = options.scopeView;
    if (options.seconds > 0.0)
        playBeforeSnapshot(*processor, editor, options);

    juce::Image picture;
    std::vector<double> millis;
    // Only the last of the five pictures is kept; the earlier paints serve the timing.
    for (int i = 0; i < timedPaints; ++i)
    {
        const auto started = std::chrono::steady_clock::now();
        picture = editor.createComponentSnapshot(editor.getLocalBounds(), true, 1.0f);
        millis.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    }
    std::sort(millis.begin(), millis.end());

    // The picture is written before the state, so a failed picture leaves the --save-state file
    // untouched.
    if (const auto written = writePng(picture, options.outFile); written.failed())
        return orvelin::cli::writeFailed("snapshot", written);
    // As the application quits: the state is stored while the editor is still open.
    if (options.saveStateFile != juce::File())
        if (const auto written = writeState(*processor, options.saveStateFile); written.failed())
            return orvelin::cli::writeFailed("snapshot", written);
    // Reports the editor's actual size, which without --zoom is the one it chose itself, and the
    // median paint, which one slow first paint does not shift much.
    std::printf("RESULT width=%d height=%d paint_ms=%.3f\n", editor.getWidth(), editor.getHeight(),
                millis[millis.size() / 2]);
    return 0;
}
