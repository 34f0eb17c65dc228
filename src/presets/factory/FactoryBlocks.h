#pragma once

#include "presets/PresetData.h"

#include <vector>

namespace VynDSP
{

// The twelve category blocks of the factory list, in build order. Each builds its presets from
// PresetData() (keys and classic sounds also from copies of the template presets), passes each through the category's
// finishing step and appends exactly one entry per preset to the end of `list`.
void appendKeysPresets(std::vector<PresetData>& list, const PresetData (&templates)[3]);    // KEY, 36
void appendPadPresets(std::vector<PresetData>& list);                                       // PAD, 30
void appendBassPresets(std::vector<PresetData>& list);                                      // BAS, 52
void appendBrassPresets(std::vector<PresetData>& list);                                     // BRS, 30
void appendArpeggioPresets(std::vector<PresetData>& list);                                  // ARP, 30
void appendLeadPresets(std::vector<PresetData>& list);                                      // LED, 28
void appendExperimentalPresets(std::vector<PresetData>& list);                              // EXP, 30
void appendClassicPresets(std::vector<PresetData>& list, const PresetData (&templates)[3]); // ARC, 40
void appendAstralPresets(std::vector<PresetData>& list);                                    // AST, 35
void appendSequencePresets(std::vector<PresetData>& list);                                  // SEQ, 40
void appendSplitPresets(std::vector<PresetData>& list);                                     // SPL, 28
void appendModularPresets(std::vector<PresetData>& list);                                   // MOD, 30

} // namespace VynDSP
