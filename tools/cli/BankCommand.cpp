// `orvelin-cli bank --in FILE [--out FILE]`: reads a preset or bank file of any kind (XML bank,
// single preset element, JSON preset or bank) as a dropped file is read, without touching the
// user's presets, and prints one line per preset and then
//   RESULT presets=<n> bank="<name>"
// With --out the presets are written as an XML sound bank. Exit code 0 when the file held
// presets (and the bank was written), 1 when it holds no preset, 2 for bad arguments or a
// failed write.

#include "presets/PresetManager.h"

#include "CliSupport.h"

#include <iostream>

void printBankUsage(std::ostream& out)
{
    out << "usage: orvelin-cli bank --in FILE [--out FILE.vynbank]\n"
           "  --in FILE   a preset or bank file of any kind (XML bank, preset element, JSON preset or bank),\n"
           "              read as a dropped file is, without touching the user's presets\n"
           "  --out FILE  write the presets read as an XML sound bank\n"
           "Prints one line per preset, then RESULT presets=<n> bank=\"<name>\". Exits 0 when the file held\n"
           "presets (and the bank was written), 1 when it holds none, 2 for bad arguments or a failed write.\n";
}

// The tool's files compile together: this file's names stay in a namespace of its own.
namespace bank_command
{
namespace
{
int fail(const juce::String& message)
{
    std::cerr << "orvelin-cli bank: " << message << " (usage: orvelin-cli bank --in FILE [--out FILE])\n";
    return 2;
}
} // namespace
} // namespace bank_command

int runBankCommand(const juce::StringArray& args)
{
    using namespace bank_command;
    juce::File input, output;
    for (int i = 0; i < args.size(); i += 2)
    {
        if (const auto problem = orvelin::cli::optionProblem(args, i, {"--in", "--out"}); problem.isNotEmpty())
            return fail(problem);
        (args[i] == "--in" ? input : output) = orvelin::cli::argumentFile(args[i + 1]);
    }
    if (input == juce::File())
        return fail("--in FILE is required");
    if (const auto problem = orvelin::cli::inputFileProblem(input, input.getFullPathName()); problem.isNotEmpty())
        return fail(problem);
    if (const auto problem = orvelin::cli::outputFileProblem(output); problem.isNotEmpty())
        return fail(problem);

    std::vector<VynDSP::PresetData> presets;
    juce::String bankName;
    if (!VynDSP::PresetManager::importBankFromOrvelinFile(input, presets, bankName))
    {
        // Not a bank: perhaps one preset in a form only the single-preset reader takes.
        VynDSP::PresetData preset;
        if (!VynDSP::PresetManager::importPresetFromFile(input, preset))
        {
            std::cout << "not a preset: " << input.getFullPathName() << "\nRESULT presets=0 bank=\"\"" << std::endl;
            return 1;
        }
        presets.push_back(preset);
        bankName = "Single Preset";
    }

    for (const auto& preset : presets)
        std::cout << preset.name << " [" << preset.category << "]\n";
    std::cout << "RESULT presets=" << presets.size() << " bank=\"" << bankName << "\"" << std::endl;

    if (output != juce::File())
        if (const auto written = VynDSP::PresetManager::exportBankToFile(output, presets, bankName); written.failed())
            return orvelin::cli::writeFailed("bank", orvelin::cli::cannotWrite(output, written.getErrorMessage()));
    return 0;
}
