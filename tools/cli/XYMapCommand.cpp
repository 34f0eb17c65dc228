// `orvelin-cli xymap [--program N]`: the XY pads' auto-map as the Perform page applies it, for
// one program or, without --program, for every entry of the preset list. One line per program:
//   <index> "<name>" <class> <pad 1 X>/<pad 1 Y> <pad 2 X>/<pad 2 Y> ... <pad 4 X>/<pad 4 Y>

#include "CliSupport.h"
#include "presets/PresetManager.h"
#include "ui/pages/perform/XYAutoMap.h"

#include <iostream>

void printXYMapUsage(std::ostream& out)
{
    out << "usage: orvelin-cli xymap [--program N]\n"
           "  prints the XY pads' auto-map as the Perform page applies it, one line per program:\n"
           "    <index> \"<name>\" <class> <pad 1 X>/<pad 1 Y> ... <pad 4 X>/<pad 4 Y>\n"
           "  --program N  only program N of the preset list (default: every program)\n";
}

// The tool's files compile together: this file's names stay in a namespace of its own.
namespace xy_map_command
{
namespace
{
int fail(const juce::String& message)
{
    std::cerr << "orvelin-cli xymap: " << message << " (usage: orvelin-cli xymap [--program N])\n";
    return 2;
}

void printMapping(int index, const VynDSP::PresetData& preset)
{
    const auto& cls = VynUI::classifyForXYPads(preset);
    juce::String line;
    line << index << " \"" << preset.name << "\" " << cls.name;
    for (const auto& pair : cls.pads)
        line << " " << pair.xParamID << "/" << pair.yParamID;
    std::cout << line << "\n";
}
} // namespace
} // namespace xy_map_command

int runXYMapCommand(const juce::StringArray& args)
{
    using namespace xy_map_command;
    int program = -1;
    for (int i = 0; i < args.size(); ++i)
    {
        if (const auto problem = orvelin::cli::optionProblem(args, i, {"--program"}); problem.isNotEmpty())
            return fail(problem);
        if (!orvelin::cli::parseWhole(args[++i], 0, 1 << 20, program))
            return fail("--program takes a program number from 0");
    }

    const VynDSP::PresetManager manager;
    if (program >= manager.getNumPresets())
        return fail("--program takes 0 to " + juce::String(manager.getNumPresets() - 1));
    if (program >= 0)
        printMapping(program, *manager.getPreset(program));
    else
        for (int i = 0; i < manager.getNumPresets(); ++i)
            printMapping(i, *manager.getPreset(i));
    return 0;
}
