// `orvelin-cli params`: prints the parameter catalogue as a JSON array, one object per
// parameter in the host's order, with the parameter-cache entry each ID occupies.

#include "processor/ParameterCatalogue.h"
#include "processor/PluginProcessor.h"

#include <juce_core/juce_core.h>

#include <iostream>
#include <memory>

void printParamsUsage(std::ostream& out)
{
    out << "usage: orvelin-cli params\n"
           "  prints the parameter catalogue as one JSON array in the host's order: for each parameter its\n"
           "  index, id, name, group, kind, min, max, interval, skew, default, choices (of a choice) and the\n"
           "  parameter-cache slot it occupies\n";
}

// The tool's files compile together: this file's names stay in a namespace of its own.
namespace params_command
{
namespace
{
using VynDSP::ParamKind;
using VynDSP::ParameterCatalogue;

const char* kindName(ParamKind kind)
{
    switch (kind)
    {
        case ParamKind::Float: return "float";
        case ParamKind::Choice: return "choice";
        case ParamKind::Bool: return "bool";
        case ParamKind::Int: return "int";
    }
    return "?";
}
} // namespace
} // namespace params_command

int runParamsCommand(const juce::StringArray& args)
{
    using namespace params_command;
    if (!args.isEmpty())
    {
        std::cerr << "orvelin-cli params: takes no arguments (got \"" << args[0] << "\")\n";
        return 2;
    }

    // The cache slots are read from a real processor, whose cache was filled in host order.
    std::unique_ptr<VynAudioProcessor> processor(new VynAudioProcessor());

    juce::Array<juce::var> list;
    for (int i = 0; i < ParameterCatalogue::numParams; ++i)
    {
        const auto& row = ParameterCatalogue::rows[i];
        auto* object = new juce::DynamicObject();
        object->setProperty("index", i);
        object->setProperty("id", row.id);
        object->setProperty("name", row.name);
        object->setProperty("group", ParameterCatalogue::groups[row.group].name);
        object->setProperty("kind", kindName(row.kind));
        // Choices and switches span their indices: 0..n-1 and 0..1.
        const bool ranged = row.kind == ParamKind::Float || row.kind == ParamKind::Int;
        const double lastChoice = row.kind == ParamKind::Choice ? row.choices->size - 1.0 : 1.0;
        object->setProperty("min", ranged ? static_cast<double>(row.min) : 0.0);
        object->setProperty("max", ranged ? static_cast<double>(row.max) : lastChoice);
        object->setProperty("interval", row.kind == ParamKind::Float ? static_cast<double>(row.interval) : 1.0);
        object->setProperty("skew", row.kind == ParamKind::Float ? static_cast<double>(row.skew) : 1.0);
        object->setProperty("default", static_cast<double>(row.defaultValue));
        if (row.kind == ParamKind::Choice)
        {
            juce::Array<juce::var> texts;
            for (int c = 0; c < row.choices->size; ++c)
                texts.add(juce::String::fromUTF8(row.choices->text(c)));
            object->setProperty("choices", texts);
        }
        object->setProperty("cacheSlot", processor->getParamCache().slotOf(row.id));
        list.add(juce::var(object));
    }

    std::cout << juce::JSON::toString(juce::var(list), false).toStdString() << "\n";
    return 0;
}
