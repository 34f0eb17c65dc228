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

#include <algorithm>
#include <iostream>

int runParamsCommand(const juce::StringArray& args);
void printParamsUsage(std::ostream& out);
int runRenderCommand(const juce::StringArray& args);
void printRenderUsage(std::ostream& out);
int runFxCommand(const juce::StringArray& args);
void printFxUsage(std::ostream& out);
int runAnalyzeCommand(const juce::StringArray& args);
void printAnalyzeUsage(std::ostream& out);
int runMatchCommand(const juce::StringArray& args);
void printMatchUsage(std::ostream& out);
int runSnapshotCommand(const juce::StringArray& args);
void printSnapshotUsage(std::ostream& out);
int runScopeCommand(const juce::StringArray& args);
void printScopeUsage(std::ostream& out);
int runBankCommand(const juce::StringArray& args);
void printBankUsage(std::ostream& out);
int runPresetsCommand(const juce::StringArray& args);
void printPresetsUsage(std::ostream& out);
int runStateCommand(const juce::StringArray& args);
void printStateUsage(std::ostream& out);
int runFaceplatesCommand(const juce::StringArray& args);
void printFaceplatesUsage(std::ostream& out);
int runXYMapCommand(const juce::StringArray& args);
void printXYMapUsage(std::ostream& out);
int runChainsCommand(const juce::StringArray& args);
void printChainsUsage(std::ostream& out);
int runLayoutCommand(const juce::StringArray& args);
void printLayoutUsage(std::ostream& out);

namespace
{
struct Command
{
    const char* name;
    int (*run)(const juce::StringArray&);
    void (*printUsage)(std::ostream&);
    const char* summary;
};

// One row a command: the dispatch, its usage, the command list and the unknown-command message all read it.
const Command commands[] = {
    {"params", runParamsCommand, printParamsUsage, "print the parameter catalogue as a JSON array"},
    {"render", runRenderCommand, printRenderUsage, "render a held chord or a MIDI file into a WAV file"},
    {"fx", runFxCommand, printFxUsage, "run audio through one effect rack slot"},
    {"analyze", runAnalyzeCommand, printAnalyzeUsage, "analyse an audio file for sample matching"},
    {"match", runMatchCommand, printMatchUsage, "match an audio file and print the settings"},
    {"snapshot", runSnapshotCommand, printSnapshotUsage, "paint the editor into a PNG file"},
    {"scope", runScopeCommand, printScopeUsage, "play a chord into the scope page and paint it"},
    {"bank", runBankCommand, printBankUsage, "read a preset or bank file, optionally writing an XML bank"},
    {"presets", runPresetsCommand, printPresetsUsage, "print every preset and the user programs"},
    {"state", runStateCommand, printStateUsage, "build and save a plug-in state"},
    {"faceplates", runFaceplatesCommand, printFaceplatesUsage, "paint every rack module's faceplate into a PNG"},
    {"xymap", runXYMapCommand, printXYMapUsage, "print the XY pads' auto-mapped targets of each program"},
    {"chains", runChainsCommand, printChainsUsage, "print the factory effect chains and the user chain files"},
    {"layout", runLayoutCommand, printLayoutUsage, "print every showing editor control's place on the panel"},
};

void printCommandList(std::ostream& out)
{
    out << "usage: orvelin-cli <command> [options]\n"
           "       orvelin-cli <command> --help   (or -h, or orvelin-cli help <command>): the command's usage\n"
           "commands:\n";
    for (const auto& c : commands)
        out << "  " << juce::String(c.name).paddedRight(' ', 10) << " " << c.summary << "\n";
}

const Command* findCommand(const juce::String& name)
{
    for (const auto& c : commands)
        if (name == c.name)
            return &c;
    return nullptr;
}

int unknownCommand(const juce::String& name)
{
    juce::StringArray names;
    for (const auto& c : commands)
        names.add(c.name);
    std::cerr << "orvelin-cli: unknown command \"" << name << "\" (commands: " << names.joinIntoString(", ") << ")\n";
    return 2;
}

bool isHelpFlag(const juce::String& arg)
{
    return arg == "--help" || arg == "-h";
}
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));
    if (args.isEmpty())
    {
        printCommandList(std::cerr);
        return 2;
    }

    const auto name = args[0];
    args.remove(0);
    if (isHelpFlag(name) || name == "help")
    {
        if (args.isEmpty())
        {
            printCommandList(std::cout);
            return 0;
        }
        const auto* command = findCommand(args[0]);
        if (command == nullptr)
            return unknownCommand(args[0]);
        command->printUsage(std::cout);
        return 0;
    }
    const auto* command = findCommand(name);
    if (command == nullptr)
        return unknownCommand(name);
    // Asked for help anywhere on the line, a command only prints its usage: a user adding --help
    // to a half-typed command wants to read, not to run it.
    if (std::any_of(args.begin(), args.end(), isHelpFlag))
    {
        command->printUsage(std::cout);
        return 0;
    }
    return command->run(args);
}
