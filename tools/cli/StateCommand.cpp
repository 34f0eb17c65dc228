// `orvelin-cli state`: builds a plug-in state headless and writes it as the standalone
// application's "Save current state..." does, so a state can be made, inspected and played
// back with `orvelin-cli render --state FILE`. Steps run in this order: restore --load, select
// --program, set each --set, throw --dice, write --save. The last line printed is
//   RESULT program=<index> name="<program name>" bytes=<size of the written state, 0 when none>

#include "CliSupport.h"
#include "ProcessorOptions.h"
#include "processor/PluginProcessor.h"

#include <iostream>
#include <memory>

// Turns a command line into one run against a freshly created processor. Parsing fills a plain
// options record first, so a malformed line is refused before any processor exists. The run then
// takes the steps in a fixed order, whatever order the options were typed in, each building on the
// processor state the previous one left. The first problem ends the run with a message on stderr
// and no RESULT line.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

void printStateUsage(std::ostream& out)
{
    out << "usage: orvelin-cli state [--load FILE] [--program N] [--set ID=VALUE]...\n"
           "                         [--dice AMOUNT] [--save FILE]\n"
           "  --load FILE     restore a saved plug-in state first\n"
           "  --program N     then select program N (an index of the preset list)\n"
           "  --set ID=VALUE  set a parameter in its own range (float value, choice index, bool 0/1)\n"
           "  --dice AMOUNT   then throw the editor's dice once (the dice button throws 0.18)\n"
           "  --save FILE     write the resulting state\n";
}

// The tool's files compile together: this file's names stay in a namespace of its own.
namespace state_command
{
namespace
{

// Filled by parseOptions and read by runStateCommand. Each default marks its option as absent, so
// a step runs only when its field has changed.
struct Options
{
    juce::File loadFile;
    // -1 means no selection; 0 is a valid program index.
    int program = -1;
    juce::Array<orvelin::cli::ParameterSetting> settings;
    double dice = -1.0; // below 0: no throw
    juce::File saveFile;
};

// Returns an empty string on success, otherwise the message to print. A repeated option overwrites
// its earlier value, except --set, which accumulates.
juce::String parseOptions(const juce::StringArray& args, Options& options)
{
    static const juce::StringArray known {"--load", "--program", "--set", "--dice", "--save"};
    for (int i = 0; i < args.size(); ++i)
    {
        if (const auto problem = orvelin::cli::optionProblem(args, i, known); problem.isNotEmpty())
            return problem;
        const auto& name = args[i];
        // Steps onto the value, so the loop's own increment lands on the next option: in
        // "--program 3 --dice 0.18", i goes 0, 1, then 2.
        const auto value = args[++i];
        if (name == "--load")
        {
            options.loadFile = orvelin::cli::argumentFile(value);
            if (const auto problem = orvelin::cli::inputFileProblem(options.loadFile, value, "state file");
                problem.isNotEmpty())
                return problem;
        }
        else if (name == "--program")
        {
            // The upper bound here is only a coarse one, as the number of programs isn't known
            // until the processor exists; runStateCommand checks the real limit.
            if (!orvelin::cli::parseWhole(value, 0, 1.0e6, options.program))
                return "--program takes a whole number from 0";
        }
        else if (name == "--set")
        {
            orvelin::cli::ParameterSetting setting;
            if (!orvelin::cli::parseSetting(value, setting))
                return "--set takes ID=VALUE with a number, got \"" + value + "\"";
            // Kept in typed order, which is the order they are applied in.
            options.settings.add(setting);
        }
        else if (name == "--dice")
        {
            if (const auto error = orvelin::cli::parseDiceAmount(value, options.dice); error.isNotEmpty())
                return error;
        }
        else if (name == "--save")
        {
            options.saveFile = orvelin::cli::argumentFile(value);
            if (const auto problem = orvelin::cli::outputFileProblem(options.saveFile); problem.isNotEmpty())
                return problem;
        }
        else
        {
            return orvelin::cli::unknownOption(name);
        }
    }
    return {};
}

// Returns the exit code, so a caller can report and leave in one statement.
int fail(const juce::String& message)
{
    std::cerr << "orvelin-cli state: " << message << "\n";
    return 2;
}
} // namespace
} // namespace state_command

int runStateCommand(const juce::StringArray& args)
{
    using namespace state_command;
    Options options;
    if (const auto error = parseOptions(args, options); error.isNotEmpty())
        return fail(error);

    // Owns the processor until the function returns; the cast pointer below only borrows it.
    std::unique_ptr<juce::AudioProcessor> created(createPluginFilter());
    auto* processor = dynamic_cast<VynAudioProcessor*>(created.get());
    if (processor == nullptr)
        return fail("the plug-in did not create its processor");

    if (options.loadFile != juce::File())
        if (const auto error = orvelin::cli::restoreStateFile(*processor, options.loadFile); error.isNotEmpty())
            return fail(error);
    if (options.program >= 0)
    {
        // Indices start at 0: with 128 programs, 127 is the last one accepted.
        if (options.program >= processor->getNumPrograms())
            return fail("--program takes an index below " + juce::String(processor->getNumPrograms()));
        processor->setCurrentProgram(options.program);
    }
    for (const auto& setting : options.settings)
        if (const auto error = orvelin::cli::applySetting(*processor, setting); error.isNotEmpty())
            return fail(error);
    // An amount of 0 still makes the call; only the negative default skips it.
    if (options.dice >= 0.0)
        processor->mutateCurrentPreset(static_cast<float>(options.dice));

    // Stays empty without --save, which makes the final line report bytes=0.
    juce::MemoryBlock state;
    if (options.saveFile != juce::File())
    {
        processor->getStateInformation(state);
        // Checked before writing, so an empty state never reaches the file.
        if (state.getSize() == 0)
            return fail(
                orvelin::cli::cannotWrite(options.saveFile, "the plug-in gave an empty state").getErrorMessage());
        if (const auto written = orvelin::cli::writeFileAtomically(options.saveFile, state); written.failed())
            return fail(written.getErrorMessage());
    }

    // Read back from the processor, not from the options, so it also holds when --program was not
    // given.
    const int program = processor->getCurrentProgram();
    std::cout << "RESULT program=" << program << " name=\"" << processor->getProgramName(program)
              << "\" bytes=" << state.getSize() << "\n";
    return 0;
}
