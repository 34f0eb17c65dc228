// `orvelin-cli presets [--json]`: prints the preset list as the application builds it (the
// factory entries, then the user presets and favourites of the current HOME): for each entry its
// index, favourite flag and preset element (name, category, tags and every value attribute), then
// firstUserIndex and the 16 user programs. The output depends only on the program and the user's
// files, so two runs print the same.

#include "CliSupport.h"
#include "presets/PresetManager.h"

#include <iostream>

void printPresetsUsage(std::ostream& out)
{
    out << "usage: orvelin-cli presets [--json]\n"
           "  prints the preset list as the application builds it (the factory entries, then the user presets\n"
           "  and favourites of the current HOME): each entry's index, favourite flag and preset element, then\n"
           "  firstUserIndex and the user programs\n"
           "  --json  one JSON object instead of text lines\n";
}

// The tool's files compile together: this file's names stay in a namespace of its own.
namespace presets_command
{
namespace
{
int fail(const juce::String& message)
{
    std::cerr << "orvelin-cli presets: " << message << " (usage: orvelin-cli presets [--json])\n";
    return 2;
}

juce::String elementLine(const VynDSP::PresetData& preset)
{
    const auto format = juce::XmlElement::TextFormat().singleLine().withoutHeader();
    return VynDSP::PresetManager::presetToXml(preset)->toString(format).trim();
}

juce::var elementObject(const VynDSP::PresetData& preset)
{
    const auto element = VynDSP::PresetManager::presetToXml(preset);
    auto* attributes = new juce::DynamicObject();
    for (int i = 0; i < element->getNumAttributes(); ++i)
        attributes->setProperty(element->getAttributeName(i), element->getAttributeValue(i));
    return juce::var(attributes);
}

juce::var entryObject(const char* key, const juce::var& id, const VynDSP::PresetData& preset)
{
    auto* entry = new juce::DynamicObject();
    entry->setProperty(key, id);
    entry->setProperty("favorite", preset.isFavorite);
    entry->setProperty("attributes", elementObject(preset));
    return juce::var(entry);
}
} // namespace
} // namespace presets_command

int runPresetsCommand(const juce::StringArray& args)
{
    using namespace presets_command;
    bool json = false;
    for (const auto& arg : args)
    {
        if (arg == "--json")
            json = true;
        else
            return fail(orvelin::cli::unknownOption(arg));
    }

    const VynDSP::PresetManager manager;
    const auto& list = manager.presetList;
    // The list printed is what the user gets; how it had to be put together goes to stderr.
    if (manager.recoveryNotice().isNotEmpty())
        std::cerr << "orvelin-cli presets: " << manager.recoveryNotice() << "\n";

    if (json)
    {
        juce::Array<juce::var> presets, programs;
        for (size_t i = 0; i < list.size(); ++i)
            presets.add(entryObject("index", static_cast<int>(i), list[i]));
        for (int i = 0; i < VynDSP::PresetManager::numUserPrograms; ++i)
            programs.add(entryObject("program", i, manager.userPrograms[i]));
        auto* root = new juce::DynamicObject();
        root->setProperty("presets", presets);
        root->setProperty("firstUserIndex", manager.firstUserIndex);
        root->setProperty("userPrograms", programs);
        std::cout << juce::JSON::toString(juce::var(root)) << std::endl;
        return 0;
    }

    for (size_t i = 0; i < list.size(); ++i)
        std::cout << i << " favorite=" << (list[i].isFavorite ? 1 : 0) << " " << elementLine(list[i]) << "\n";
    std::cout << "firstUserIndex=" << manager.firstUserIndex << "\n";
    for (int i = 0; i < VynDSP::PresetManager::numUserPrograms; ++i)
        std::cout << "program " << i << " favorite=" << (manager.userPrograms[i].isFavorite ? 1 : 0) << " "
                  << elementLine(manager.userPrograms[i]) << "\n";
    std::cout << std::flush;
    return 0;
}
