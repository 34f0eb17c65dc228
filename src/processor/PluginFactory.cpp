/*
 * Gives the host a new processor, which the host then owns.
 */
#include "processor/PluginProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VynAudioProcessor();
}
