/*
 * Turns the catalogue's rows into the JUCE parameter objects handed to the value tree state.
 * createParameterLayout walks the groups and the row range of each, fetches or builds the row's
 * choice texts, and lets makeParameter create the object for the row's kind. Ownership moves from
 * parameter to group to layout, and groups and rows keep their catalogue order.
 */
#include "processor/PluginProcessor.h"

#include "processor/ParameterCatalogue.h"

#include <map>

namespace
{

// Every parameter carries version hint 1, so hosts that store automation by ID keep it.
constexpr int parameterVersionHint = 1;

// Goes through list.text rather than the array, so a list with null texts yields the waveform
// names.
juce::StringArray choiceTexts(const VynDSP::ParamChoiceList& list)
{
    juce::StringArray texts;
    for (int i = 0; i < list.size; ++i)
        texts.add(list.text(i));
    return texts;
}

std::unique_ptr<juce::RangedAudioParameter> makeParameter(const VynDSP::ParamRow& row,
                                                          const juce::StringArray& choices)
{
    const juce::ParameterID id { row.id, parameterVersionHint };

    // Defaults are stored as floats for every kind: 2.0 becomes choice index 2, and a bool is on
    // from 0.5 up.
    switch (row.kind)
    {
        case VynDSP::ParamKind::Float:
            return std::make_unique<juce::AudioParameterFloat>(
                id, row.name, juce::NormalisableRange<float>(row.min, row.max, row.interval, row.skew),
                row.defaultValue);
        case VynDSP::ParamKind::Choice:
            return std::make_unique<juce::AudioParameterChoice>(id, row.name, choices,
                                                                juce::roundToInt(row.defaultValue));
        case VynDSP::ParamKind::Bool:
            return std::make_unique<juce::AudioParameterBool>(id, row.name, row.defaultValue >= 0.5f);
        case VynDSP::ParamKind::Int:
            return std::make_unique<juce::AudioParameterInt>(id, row.name, juce::roundToInt(row.min),
                                                             juce::roundToInt(row.max),
                                                             juce::roundToInt(row.defaultValue));
    }
    // Reached only for a kind outside the enum; the caller skips the null result, so no parameter
    // is added.
    jassertfalse;
    return nullptr;
}

} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout VynAudioProcessor::createParameterLayout()
{
    using Catalogue = VynDSP::ParameterCatalogue;

    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // A shared list is turned into texts once and copied into each parameter that uses it.
    std::map<const VynDSP::ParamChoiceList*, juce::StringArray> builtLists;
    const juce::StringArray noChoices;

    for (const auto& groupInfo : Catalogue::groups)
    {
        auto group = std::make_unique<juce::AudioProcessorParameterGroup>(groupInfo.id, groupInfo.name, "/");

        for (int i = groupInfo.firstRow; i < groupInfo.firstRow + groupInfo.numRows; ++i)
        {
            const auto& row = Catalogue::rows[i];
            const juce::StringArray* choices = &noChoices;
            if (row.choices != nullptr)
            {
                // The key is the list's address, so rows share texts only when they point to the
                // same object.
                auto found = builtLists.find(row.choices);
                if (found == builtLists.end())
                    found = builtLists.emplace(row.choices, choiceTexts(*row.choices)).first;
                // A std::map never moves its elements on insertion, so this pointer stays valid.
                choices = &found->second;
            }

            if (auto parameter = makeParameter(row, *choices))
                group->addChild(std::move(parameter));
        }

        layout.add(std::move(group));
    }

    return layout;
}
