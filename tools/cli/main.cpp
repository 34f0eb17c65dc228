// orvelin-cli: the instrument from the command line.
//   orvelin-cli params      prints the parameter catalogue as JSON
//   orvelin-cli render      renders a held chord or a MIDI file through the instrument
//   orvelin-cli fx          runs audio through one slot of the effect rack
//   orvelin-cli analyze     analyses an audio file as the sample matcher does
//   orvelin-cli match       matches an audio file and prints the settings it would set
//   orvelin-cli snapshot    paints the editor offscreen into a PNG file
//   orvelin-cli scope       plays a chord into the scope page and paints the page into a PNG file
//   orvelin-cli bank        reads a preset or bank file, optionally writing it as an XML bank
//   orvelin-cli presets     prints the whole preset list and the user programs
//   orvelin-cli state       builds a plug-in state and writes it as the application saves one
//   orvelin-cli faceplates  paints every rack module's faceplate into one PNG contact sheet
//   orvelin-cli xymap       prints the XY pads' auto-mapped targets of each program
//   orvelin-cli chains      prints the factory effect chains and the user chain files
//   orvelin-cli layout      prints where every showing editor control sits on the panel canvas
#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <iostream>

int runParamsCommand(const juce::StringArray& args);
int runRenderCommand(const juce::StringArray& args);
int runFxCommand(const juce::StringArray& args);
int runAnalyzeCommand(const juce::StringArray& args);
int runMatchCommand(const juce::StringArray& args);
int runSnapshotCommand(const juce::StringArray& args);
int runScopeCommand(const juce::StringArray& args);
int runBankCommand(const juce::StringArray& args);
int runPresetsCommand(const juce::StringArray& args);
int runStateCommand(const juce::StringArray& args);
int runFaceplatesCommand(const juce::StringArray& args);
int runXYMapCommand(const juce::StringArray& args);
int runChainsCommand(const juce::StringArray& args);
int runLayoutCommand(const juce::StringArray& args);

namespace
{
struct Command
{
    const char* name;
    int (*run)(const juce::StringArray&);
    const char* help;
};

// One row a command: the dispatch, the usage text and the unknown-command message all read it.
const Command commands[] = {
    {"params", runParamsCommand, "print the parameter catalogue as a JSON array"},
    {"render", runRenderCommand, "render a held chord or a MIDI file (render --help for options)"},
    {"fx", runFxCommand, "run audio through one effect rack slot (fx --help for options)"},
    {"analyze", runAnalyzeCommand, "analyse an audio file for sample matching (analyze --in FILE)"},
    {"match", runMatchCommand, "match an audio file and print the settings (match FILE [--json])"},
    {"snapshot", runSnapshotCommand, "paint the editor into a PNG file (snapshot --help for options)"},
    {"scope", runScopeCommand, "play a chord into the scope page and paint it (scope --help for options)"},
    {"bank", runBankCommand, "read a preset or bank file (bank --in FILE [--out FILE.vynbank])"},
    {"presets", runPresetsCommand, "print every preset and the user programs (presets [--json])"},
    {"state", runStateCommand, "build and save a plug-in state (state --help for options)"},
    {"faceplates", runFaceplatesCommand, "paint every rack module's faceplate into a PNG (faceplates --out FILE.png)"},
    {"xymap", runXYMapCommand, "print the XY pads' auto-mapped targets of each program (xymap [--program N])"},
    {"chains", runChainsCommand, "print the factory effect chains and the user chain files (chains [--json])"},
    {"layout", runLayoutCommand, "print every showing editor control's place on the panel (layout [--page P])"},
};

int usage()
{
    std::cerr << "usage: orvelin-cli <command> [options]\ncommands:\n";
    for (const auto& c : commands)
        std::cerr << "  " << juce::String(c.name).paddedRight(' ', 10) << " " << c.help << "\n";
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));
    if (args.isEmpty())
        return usage();

    const auto command = args[0];
    args.remove(0);
    for (const auto& c : commands)
        if (command == c.name)
            return c.run(args);
    if (command == "--help" || command == "-h")
    {
        usage();
        return 0;
    }
    juce::StringArray names;
    for (const auto& c : commands)
        names.add(c.name);
    std::cerr << "orvelin-cli: unknown command \"" << command << "\" (commands: " << names.joinIntoString(", ")
              << ")\n";
    return 2;
}
