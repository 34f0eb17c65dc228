#pragma once

#include "processor/PluginProcessor.h"

#include <map>

namespace orvelin::test
{

// A parameter's plain value (knob units, seconds, choice index, 0/1) as the audio thread sees it.
inline float plainValue(VynAudioProcessor& p, const juce::String& id)
{
    auto* value = p.getValueTreeState().getRawParameterValue(id);
    return value != nullptr ? value->load() : -12345.0f;
}

inline void setPlainValue(VynAudioProcessor& p, const juce::String& id, float plain)
{
    if (auto* param = p.getValueTreeState().getParameter(id))
        param->setValueNotifyingHost(param->convertTo0to1(plain));
}

// Every parameter whose ID starts with one of `prefixes` (all of them when none is given).
inline std::map<juce::String, float> parameterValues(VynAudioProcessor& p, juce::StringArray prefixes = {})
{
    std::map<juce::String, float> values;
    for (auto* param : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(param))
        {
            const auto id = ranged->getParameterID();
            bool wanted = prefixes.isEmpty();
            for (const auto& prefix : prefixes)
                wanted = wanted || id.startsWith(prefix);
            if (wanted)
                values[id] = plainValue(p, id);
        }
    return values;
}

} // namespace orvelin::test
