#pragma once

// `--chain N|FILE` of `orvelin-cli render` and `snapshot`: a factory effect chain by its number
// (1 first, as `orvelin-cli chains` lists them) or a ".vynfx" chain file, read as the rack page
// reads one.

#include "CliSupport.h"
#include "processor/EditorLink.h"
#include "processor/PluginProcessor.h"
#include "ui/rack/chains/FXChainFiles.h"

#include <juce_core/juce_core.h>

namespace orvelin::cli
{

// Returns an error message, empty on success.
inline juce::String resolveChainArgument(const juce::String& value, VynUI::FXChainPreset& chain)
{
    const auto& factory = VynUI::getFactoryFXChains();
    const auto text = value.trim();
    if (text.isNotEmpty() && text.containsOnly("0123456789"))
    {
        const int number = text.length() <= 6 ? text.getIntValue() : 0;
        if (number < 1 || number > static_cast<int>(factory.size()))
            return "--chain takes a factory chain from 1 to " + juce::String(static_cast<int>(factory.size())) +
                   " or a .vynfx file";
        chain = factory[static_cast<size_t>(number - 1)];
        return {};
    }
    const auto file = juce::File::isAbsolutePath(text) ? juce::File(text)
                                                       : juce::File::getCurrentWorkingDirectory().getChildFile(text);
    if (const auto problem = inputFileProblem(file, file.getFullPathName()); problem.isNotEmpty())
        return problem;
    return VynUI::readChainFile(file, chain);
}

// Applies a chain as the rack page does: its settings and its slot order (slot-number order for a
// chain that carries none).
inline void applyChain(VynAudioProcessor& processor, const VynUI::FXChainPreset& chain)
{
    processor.getEditorLink().setRackSlotOrder(chain.slotOrder);
    VynUI::applyFXChainToParameters(processor.getValueTreeState(), chain);
}

} // namespace orvelin::cli
