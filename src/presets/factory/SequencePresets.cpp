#include "presets/factory/SequencePresets.h"
#include "presets/factory/FactoryStepSupport.h"

#include "presets/factory/FactoryBlocks.h"
#include "presets/factory/generated/FactoryRecords.h"

#include <utility>

namespace VynDSP
{
namespace
{
using FactoryStep::nameHas;
using FactoryStep::setRackSlot;

// Below this the shaper's gating would pump a voice that is barely heard.
constexpr float volumeFloor = 6.0f;

void applyRackChain(PresetData& p)
{
    if (nameHas(p, {"Acid"}))
    {
        p.synth.vcfMode = 5;                                   // 18 dB low-pass: the squelch
        setRackSlot(p, 0, 20, {4.5f, 6.2f, 6.5f, 5.0f, 4.5f}); // CHOW CENTAUR
        return;
    }
    // Tape glues the gated notes, the compressor evens out the shaper's pumping.
    setRackSlot(p, 0, 0, {3.2f, 2.0f, 5.8f, 1.2f, 4.0f}); // CHOW TAPE
    setRackSlot(p, 1, 1, {4.2f, 6.5f, 3.5f, 6.0f, 6.5f}); // OPTICAL COMP
}
} // namespace

void finishSequencePreset(std::vector<PresetData>& list, PresetData p, int32_t pattern)
{
    auto& s = p.synth;

    p.category = "SEQ";
    p.seqOn = true;
    p.seqPattern = pattern;

    if (s.volume < volumeFloor)
        s.volume = 9.2f;
    if (!s.output && !p.brass.output && !p.strings.output)
        s.output = true; // a pattern needs something to shape

    applyRackChain(p);

    // The record's 15 Hz means "no high-pass chosen"; the shaper's pumping muddies the lows.
    if (s.hpfCutoff <= 16.0f)
        s.hpfCutoff = 110.0f;

    list.push_back(std::move(p));
}

// Records: tools/data/factory/blocks/sequence.txt.
void appendSequencePresets(std::vector<PresetData>& list)
{
    buildSequenceRecords([&list](PresetData&& record, const FactoryStepArgs& args)
                         { finishSequencePreset(list, std::move(record), args.pattern); });
}

} // namespace VynDSP
