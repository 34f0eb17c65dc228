// orvelin-cli: the instrument from the command line.
//   orvelin-cli params      prints the parameter catalogue
//   orvelin-cli render      plays a chord or a MIDI file through the instrument into a WAV file
#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <iostream>

int runParamsCommand(const juce::StringArray& args);
int runRenderCommand(const juce::StringArray& args);

namespace
{
int usage()
{
    std::cerr << "usage: orvelin-cli <command> [options]\n"
                 "commands:\n"
                 "  params    print every parameter: index, ID, name, kind, range, default, choices\n"
                 "  render    render a chord or a MIDI file to a WAV file (render --help for options)\n";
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
    return usage();
}
