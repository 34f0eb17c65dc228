// `orvelin-cli chains [--json]`: the factory effect chains in menu order (the number is what
// `--chain N` takes), then the user chain files of the chain folder.

#include "ui/rack/chains/FXChainFiles.h"

#include <juce_core/juce_core.h>

#include <iostream>

// Gathers the factory list and the sorted user paths before it picks the form of output, so JSON
// and text show the same chains in the same order. In JSON each factory chain goes through
// chainToVar, which calls slotToVar for its slots; in text moduleList shortens the slots to a few
// words. User files are listed by path and not opened. The command returns 0, or 2 when it meets a
// word other than --json.
void printChainsUsage(std::ostream& out)
{
    out << "usage: orvelin-cli chains [--json]\n"
           "  prints the factory effect chains in menu order (the number is what render --chain N takes),\n"
           "  then the user chain files of the chain folder\n"
           "  --json  one JSON object instead of text lines\n";
}

// The tool's files compile together: this file's names stay in a namespace of its own.
namespace chains_command
{
namespace
{
juce::var slotToVar(const VynUI::FXSlotSetting& slot)
{
    // DynamicObject is reference counted: the juce::var made from the pointer on return takes hold
    // of it, so nothing is deleted here.
    auto* object = new juce::DynamicObject();
    object->setProperty("typeId", slot.typeId);
    object->setProperty("typeName", juce::String(VynUI::fxTypeNames.text(slot.typeId)));
    object->setProperty("enabled", slot.enabled);
    object->setProperty("parallel", slot.parallel);
    juce::Array<juce::var> knobs;
    for (const auto p : slot.p)
        knobs.add(static_cast<double>(p));
    object->setProperty("p", knobs);
    return object;
}

// The number comes from the caller, since it is the chain's place in the list. Empty slots are
// kept, so an index in "slots" is the slot's index in the chain; moduleList leaves them out.
juce::var chainToVar(int number, const VynUI::FXChainPreset& chain)
{
    auto* object = new juce::DynamicObject();
    object->setProperty("number", number);
    object->setProperty("name", chain.name);
    object->setProperty("category", chain.category);
    object->setProperty("masterOn", chain.masterOn);
    object->setProperty("outVolume", static_cast<double>(chain.outVolume));
    object->setProperty("softClip", chain.softClip);
    juce::Array<juce::var> slots;
    for (const auto& slot : chain.slots)
        slots.add(slotToVar(slot));
    object->setProperty("slots", slots);
    return object;
}

// One line in slot order: a slot of type A, an empty one and a parallel B give "A, B (par)".
juce::String moduleList(const VynUI::FXChainPreset& chain)
{
    juce::StringArray modules;
    for (const auto& slot : chain.slots)
        if (slot.typeId != VynUI::FXSlotSetting::emptyType)
            modules.add(juce::String(VynUI::fxTypeNames.text(slot.typeId)) + (slot.parallel ? " (par)" : ""));
    return modules.isEmpty() ? juce::String("(empty)") : modules.joinIntoString(", ");
}
} // namespace
} // namespace chains_command

int runChainsCommand(const juce::StringArray& args)
{
    using namespace chains_command;
    const bool json = args.contains("--json");
    // Each word is checked, so a repeated --json is accepted.
    for (const auto& arg : args)
        if (arg != "--json")
        {
            std::cerr << "usage: orvelin-cli chains [--json]\n";
            return 2;
        }

    const auto& factory = VynUI::getFactoryFXChains();
    juce::StringArray userFiles;
    const auto folder = VynUI::getFXChainsDirectory();
    for (const auto& file :
         folder.findChildFiles(juce::File::findFiles, false, juce::String("*") + VynUI::fxChainExtension))
        userFiles.add(file.getFullPathName());
    // The order of a folder search depends on the file system; sorting, with case ignored, keeps
    // the listing stable.
    userFiles.sort(true);

    if (json)
    {
        juce::Array<juce::var> factoryList;
        for (size_t i = 0; i < factory.size(); ++i)
            factoryList.add(chainToVar(static_cast<int>(i) + 1, factory[i]));
        juce::Array<juce::var> userList;
        for (const auto& path : userFiles)
            userList.add(path);
        auto* root = new juce::DynamicObject();
        root->setProperty("factory", factoryList);
        root->setProperty("user", userList);
        // False spreads the object over several lines.
        std::cout << juce::JSON::toString(juce::var(root), false) << "\n";
        return 0;
    }

    // Numbers are padded to two places, so 7 lines up under 12.
    for (size_t i = 0; i < factory.size(); ++i)
        std::cout << juce::String(static_cast<int>(i) + 1).paddedLeft(' ', 2) << "  " << factory[i].name << "  out "
                  << factory[i].outVolume << "  " << moduleList(factory[i]) << "\n";
    std::cout << "user chains in " << folder.getFullPathName() << ": " << userFiles.size() << "\n";
    for (const auto& path : userFiles)
        std::cout << "  " << path << "\n";
    return 0;
}
