#include "presets/PresetCapture.h"

#include "presets/PresetApplyTable.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace VynDSP::PresetCapture
{
namespace
{
using namespace PresetApplyTable;

// v rounded to the nearest integer, halves away from zero, within the 32-bit range.
int32_t nearest(float v)
{
    return static_cast<int32_t>(std::lround(std::clamp(v, -2.0e9f, 2.0e9f)));
}

// Reads each parameter once and writes its field by the inverse law. A parameter that is
// missing, or holds no finite number, leaves the field at the record's default.
struct ParameterReader
{
    const ParamCache& cache;

    std::optional<float> plain(ParamId id) const
    {
        const auto* value = cache.get(id);
        if (value == nullptr)
            return std::nullopt;
        const float v = value->load(std::memory_order_relaxed);
        return std::isfinite(v) ? std::optional<float>(v) : std::nullopt;
    }

    void operator()(ParamId id, float& field, Conversion c) const
    {
        if (const auto v = plain(id))
            field = fieldOf(*v, c);
    }
    void operator()(ParamId id, int32_t& field, Conversion c) const
    {
        if (const auto v = plain(id))
            field = codeOf(nearest(*v), c);
    }
    void operator()(ParamId id, bool& field, Conversion c) const
    {
        if (const auto v = plain(id))
            field = c.law == Law::FlagInverted ? !(*v > 0.5f) : *v > 0.5f;
    }

    static float fieldOf(float v, Conversion c)
    {
        switch (c.law)
        {
        case Law::Scaled:
            return v / c.a;
        case Law::EnvelopeTime:
            return c.a + c.b * std::pow(std::max(v, 0.0f) / 10.0f, 2.5f);
        case Law::DelayTime:
            return v * 1000.0f; // always milliseconds, which applying tells from seconds
        default:
            return v;
        }
    }

    static int32_t codeOf(int32_t choice, Conversion c)
    {
        switch (c.law)
        {
        case Law::Oversampling:
            return choice == 1 ? 2 : choice >= 2 ? 0 : 1;
        case Law::SilenceNote:
            return choice == 0 ? 2 : choice == 1 ? 4 : choice == 2 ? 6 : 8;
        default:
            return choice;
        }
    }
};
} // namespace

float outputTrimDb(float gain) noexcept
{
    if (!std::isfinite(gain))
        return 0.0f;
    return 20.0f * std::log10(std::max(gain, 0.0001f));
}

PresetData capture(const ParamCache& cache, float presetGainTrim, const juce::String& name,
                   const juce::String& category)
{
    PresetData p;
    p.name = name.isEmpty() ? juce::String("My Custom Patch") : name;
    p.category = category.isEmpty() ? juce::String("Keys") : category;
    p.isFavorite = true;

    const ParameterReader reader {cache};
    forEachParameterRow(p, reader);
    p.outputTrimDb = outputTrimDb(presetGainTrim);

    // The rack, whatever its lock and switch say, through the same guards.
    reader(pid("FX_RACK_ON"), p.fxRackOn, flag);
    reader(pid("FX_RACK_OUT_VOL"), p.fxRackOutVol, unchanged);
    reader(pid("FX_RACK_SOFTCLIP"), p.fxRackSoftClip, flag);
    for (int n = 0; n < PresetData::numFXSlots; ++n)
    {
        auto& slot = p.fxSlots[n];
        reader(slotOn.at(n), slot.on, flag);
        reader(slotType.at(n), slot.type, index);
        reader(slotParallel.at(n), slot.parallel, flag);
        for (int k = 0; k < PresetFXSlot::numKnobs; ++k)
            reader(slotKnob.at(n, k + 1), slot.params[k], unchanged);
    }

    reader(pid("SEQ_ON"), p.seqOn, flag);
    p.seqPattern = -1; // the steps are not part of a preset; applying loads the first pattern
    return p;
}

} // namespace VynDSP::PresetCapture
