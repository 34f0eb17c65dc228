// `orvelin-cli params`: prints the whole parameter catalogue, group by group in host order.

#include "processor/ParameterCatalogue.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

using VynDSP::ParamChoiceList;
using VynDSP::ParamKind;
using VynDSP::ParamRow;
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

std::string quotedTexts(const ParamChoiceList& list, bool withIndices)
{
    std::string out;
    for (int i = 0; i < list.size; ++i)
    {
        if (i > 0)
            out += ", ";
        if (withIndices)
            out += std::to_string(i) + " ";
        out += std::string("\"") + list.text(i) + "\"";
    }
    return out;
}

std::string describe(const ParamRow& row)
{
    char buffer[160];
    switch (row.kind)
    {
        case ParamKind::Float:
            std::snprintf(buffer, sizeof(buffer), "%g to %g, interval %g, skew %g, default %g", (double) row.min,
                          (double) row.max, (double) row.interval, (double) row.skew, (double) row.defaultValue);
            return buffer;
        case ParamKind::Int:
            std::snprintf(buffer, sizeof(buffer), "%g to %g, default %g", (double) row.min, (double) row.max,
                          (double) row.defaultValue);
            return buffer;
        case ParamKind::Bool:
            return row.defaultValue >= 0.5f ? "default on" : "default off";
        case ParamKind::Choice:
        {
            const auto& list = *row.choices;
            const int index = static_cast<int>(row.defaultValue);
            const std::string texts = list.name[0] != 0 ? std::string(list.name) : quotedTexts(list, false);
            return texts + ", default " + std::to_string(index) + " (\"" + list.text(index) + "\")";
        }
    }
    return {};
}

} // namespace

int runParamsCommand(const juce::StringArray& args)
{
    if (! args.isEmpty())
    {
        std::fprintf(stderr, "usage: orvelin-cli params\n  prints every parameter with its ID, name, kind, "
                             "range, default and choices\n");
        return args.contains("--help") || args.contains("-h") ? 0 : 2;
    }

    int counts[4] = {};
    for (const auto& row : ParameterCatalogue::rows)
        ++counts[static_cast<int>(row.kind)];

    std::printf("%d parameters in %d groups: %d float, %d choice, %d bool, %d int\n", ParameterCatalogue::numParams,
                ParameterCatalogue::numGroups, counts[0], counts[1], counts[2], counts[3]);

    std::vector<const ParamChoiceList*> sharedLists;
    for (const auto& group : ParameterCatalogue::groups)
    {
        std::printf("\n%s \"%s\": %d parameters, indices %d to %d\n", group.id, group.name, group.numRows,
                    group.firstRow, group.firstRow + group.numRows - 1);
        for (int i = group.firstRow; i < group.firstRow + group.numRows; ++i)
        {
            const auto& row = ParameterCatalogue::rows[i];
            const std::string quotedName = std::string(1, '"').append(row.name).append(1, '"');
            std::printf("  %3d  %-26s %-40s %-6s %s\n", i, row.id, quotedName.c_str(), kindName(row.kind),
                        describe(row).c_str());
            if (row.choices != nullptr && row.choices->name[0] != 0
                && std::find(sharedLists.begin(), sharedLists.end(), row.choices) == sharedLists.end())
                sharedLists.push_back(row.choices);
        }
    }

    std::printf("\nShared choice lists\n");
    for (const auto* list : sharedLists)
        std::printf("  %s (%d): %s\n", list->name, list->size, quotedTexts(*list, true).c_str());

    return 0;
}
