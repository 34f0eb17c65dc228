// `orvelin-cli match FILE [--json]`: the sample match of a dropped file, headless: the same
// reading of the file's opening, analysis and search as the editor's drop, then the summary
// line and every parameter value the match would set, in the order it sets them:
//   <summary line>
//   SET <PARAMETER_ID> <value>          (on/off parameters as on or off)
// With --json one object: {"success", "summary", "error", "testsRun", "accuracyPercent",
// "baselineLoss", "bestLoss", "parameters": {ID: value, ...}}. The search is seeded, so the
// output is the same on every run.
// Exit code 0 for a match, 1 for a failed analysis (silent or too short), 2 for bad arguments
// or a file that cannot be read (with the job's message).

#include "CliSupport.h"
#include "matching/AudioSampleMatcher.h"
#include "matching/SampleMatchHandOff.h"
#include "matching/SampleMatchJobs.h"

#include <iostream>

void printMatchUsage(std::ostream& out)
{
    out << "usage: orvelin-cli match FILE [--json]\n"
           "  FILE    audio file to match as a file dropped on the editor is matched (seeded: the same output\n"
           "          on every run)\n"
           "  --json  one JSON object instead of the summary line and the SET lines\n"
           "Prints the summary line, then SET <PARAMETER_ID> <value> for every parameter the match sets, in\n"
           "the order it sets them. Exits 0 for a match, 1 for a failed analysis (silent or too short), 2 for\n"
           "bad arguments or a file that cannot be read.\n";
}

// The tool's files compile together: this file's names stay in a namespace of its own.
namespace match_command
{
namespace
{
int fail(const juce::String& message)
{
    std::cerr << "orvelin-cli match: " << message << "\n";
    return 2;
}

int usage(const juce::String& message)
{
    return fail(message + " (usage: orvelin-cli match FILE [--json])");
}
} // namespace
} // namespace match_command

int runMatchCommand(const juce::StringArray& args)
{
    using namespace match_command;
    juce::String path;
    bool json = false;
    for (const auto& arg : args)
    {
        if (arg == "--json")
            json = true;
        else if (arg.startsWith("--") || path.isNotEmpty())
            return usage("unexpected argument \"" + arg + "\"");
        else
            path = arg;
    }
    if (path.isEmpty())
        return usage("an audio FILE is required");
    const auto file = orvelin::cli::argumentFile(path);
    if (const auto problem = orvelin::cli::inputFileProblem(file, file.getFullPathName()); problem.isNotEmpty())
        return fail(problem);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto opening = VynDSP::SampleMatchJobs::readOpening(file, formats);
    if (opening.error.isNotEmpty())
        return fail(opening.error);
    const auto result = VynDSP::AudioSampleMatcher::analyze(opening.buffer, opening.sampleRate, true,
                                                            {nullptr, VynDSP::SampleMatchJobs::renderThreads()});
    const auto settings = result.success ? VynDSP::SampleMatchHandOff::settingsFor(result)
                                         : std::vector<VynDSP::SampleMatchHandOff::Setting> {};

    if (json)
    {
        auto* parameters = new juce::DynamicObject();
        for (const auto& s : settings)
            parameters->setProperty(s.id.text, s.isSwitch ? juce::var(s.value != 0.0f) : juce::var(s.value));
        auto* root = new juce::DynamicObject();
        root->setProperty("success", result.success);
        root->setProperty("summary", result.getSummary());
        root->setProperty("error", result.errorMessage);
        root->setProperty("testsRun", result.testsRun);
        root->setProperty("accuracyPercent", result.accuracyPercent);
        root->setProperty("baselineLoss", result.baselineLoss);
        root->setProperty("bestLoss", result.bestLoss);
        root->setProperty("parameters", juce::var(parameters));
        std::cout << juce::JSON::toString(juce::var(root), false) << std::endl;
    }
    else
    {
        std::cout << result.getSummary() << "\n";
        for (const auto& s : settings)
            std::cout << "SET " << s.id.text << " "
                      << (s.isSwitch ? juce::String(s.value != 0.0f ? "on" : "off") : juce::String(s.value)) << "\n";
        std::cout << std::flush;
    }
    return result.success ? 0 : 1;
}
