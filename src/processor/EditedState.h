#pragma once

#include "dsp/effects/rack/FXRackEngine.h"
#include "presets/PluginState.h"
#include "processor/RackSource.h"

#include <juce_core/juce_core.h>

#include <array>

// What an undo step holds beside the parameters, which the parameter tree records itself: the
// parts an edit named, each as it stood. Message thread only.
struct EditedState
{
    enum Part : unsigned
    {
        program = 1u << 0,   // the current program's index and output trim
        rack = 1u << 1,      // where the rack's settings came from, and its slot order
        pads = 1u << 2,      // the perform pads' targets
        sequencer = 1u << 3, // the sequencer's steps and the pattern they came from
        equalizer = 1u << 4  // the master equalizer's bands
    };
    static constexpr int numPads = 4;

    unsigned parts = 0;
    int programIndex = 0;
    float programTrim = 1.0f;
    VynDSP::RackSource rackSource;
    std::array<int, VynDSP::FXRackEngine::numSlots> slotOrder {};
    juce::String padConfig;
    std::array<std::array<juce::String, 2>, numPads> padTargets;
    VynDSP::PluginState::SequencerSteps steps;
    // The bands as the saved state writes them.
    juce::String equalizerXml;

    // Whether both hold the same parts with the same contents.
    bool operator==(const EditedState& other) const;
    // Takes `other`'s parts over, each part whole.
    void adopt(const EditedState& other);
};
