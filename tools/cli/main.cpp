// orvelin-cli: the instrument from the command line.
//   orvelin-cli params      prints the parameter catalogue as JSON
//   orvelin-cli render      renders a held chord or a MIDI file through the instrument
//   orvelin-cli fx          runs audio through one slot of the effect rack
//   orvelin-cli analyze     analyses an audio file as the sample matcher does
//   orvelin-cli match       matches an audio file and prints the settings it would set
//   orvelin-cli snapshot    paints the editor offscreen into a PNG file
//   orvelin-cli scope       plays a chord into the scope page and paints the page into a PNG file
//   orvelin-cli bank        reads a preset or bank file, optionally writing it as an XML bank
//   orvelin-cli state       builds a plug-in state and writes it as the application saves one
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
int runStateCommand(const juce::StringArray& args);

namespace
{
int usage()
{
    std::cerr << "usage: orvelin-cli <command> [options]\n"
                 "commands:\n"
                 "  params    print the parameter catalogue as a JSON array\n"
                 "  render    render a held chord or a MIDI file (render --help for options)\n"
                 "  fx        run audio through one effect rack slot (fx --help for options)\n"
                 "  analyze   analyse an audio file for sample matching (analyze --in FILE)\n"
                 "  match     match an audio file and print the settings (match FILE [--json])\n"
                 "  snapshot  paint the editor into a PNG file (snapshot --help for options)\n"
                 "  scope     play a chord into the scope page and paint it (scope --help for options)\n"
                 "  bank      read a preset or bank file (bank --in FILE [--out FILE.vynbank])\n"
                 "  state     build and save a plug-in state (state --help for options)\n";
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
    if (command == "params")
        return runParamsCommand(args);
    if (command == "render")
        return runRenderCommand(args);
    if (command == "fx")
        return runFxCommand(args);
    if (command == "analyze")
        return runAnalyzeCommand(args);
    if (command == "match")
        return runMatchCommand(args);
    if (command == "snapshot")
        return runSnapshotCommand(args);
    if (command == "scope")
        return runScopeCommand(args);
    if (command == "bank")
        return runBankCommand(args);
    if (command == "state")
        return runStateCommand(args);
    if (command == "--help" || command == "-h")
    {
        usage();
        return 0;
    }
    std::cerr << "orvelin-cli: unknown command \"" << command
              << "\" (commands: params, render, fx, analyze, match, snapshot, scope, bank, state)\n";
    return 2;
}
