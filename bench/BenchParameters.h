#pragma once

#include "processor/PluginProcessor.h"

namespace orvelin::bench
{

// Sets a parameter in its own units (a float's plain value, a choice's index, a bool's 0 or 1),
// as a host or the editor would.
inline void setPlain(VynAudioProcessor& processor, const juce::String& id, float value)
{
    if (auto* param = processor.getValueTreeState().getParameter(id))
        param->setValueNotifyingHost(param->convertTo0to1(value));
}

} // namespace orvelin::bench
