#include "matching/SampleMatchHandOff.h"

#include "matching/SampleMatchHandOff.generated.h"

#include <cmath>

namespace VynDSP::SampleMatchHandOff
{
namespace detail::when
{
// Below these the detectors found nothing: the key model and the keyboard tracking keep the
// user's settings, and a mix at the detectors' floor leaves the rest of its effect alone.
constexpr float keyModelThreshold = 0.001f;
constexpr float effectMixThreshold = 0.05f;

bool vco2On(const SampleAnalysisResult& r)
{
    return r.vco2On;
}
bool brassOn(const SampleAnalysisResult& r)
{
    return r.brassOn;
}
bool stringsOn(const SampleAnalysisResult& r)
{
    return r.stringsOn;
}
bool trackingFound(const SampleAnalysisResult& r)
{
    return r.keyboardTracking >= 0;
}
bool hammerFound(const SampleAnalysisResult& r)
{
    return r.hammerStrike > keyModelThreshold;
}
bool barkFound(const SampleAnalysisResult& r)
{
    return r.tineBark > keyModelThreshold;
}
bool delayHeard(const SampleAnalysisResult& r)
{
    return r.delayMix > effectMixThreshold;
}
bool reverbHeard(const SampleAnalysisResult& r)
{
    return r.reverbMix > effectMixThreshold;
}
} // namespace detail::when

namespace
{
// Rack slot 0 takes the tape module, slot 1 the Dimension D chorus for a wide sample.
constexpr int tapeModuleType = 0;
constexpr int dimensionChorusType = 5;
constexpr float dimensionRate = 2.5f;
constexpr float dimensionDepth = 5.0f;
// Below this the sample's side energy is room or noise, not a chorus worth recreating.
constexpr float chorusWidthThreshold = 0.22f;
constexpr int rackSlots = 6;

class Builder
{
public:
    std::vector<Setting> list;

    void value(ParamId id, float v) { list.push_back({id, v, false}); }
    void value(ParamId id, int v) { list.push_back({id, static_cast<float>(v), false}); }
    void flag(ParamId id, bool on) { list.push_back({id, on ? 1.0f : 0.0f, true}); }
};

// The rack's slots, after the rack switch: the modules the detectors found.
void rackSlotSettings(Builder& b, const SampleAnalysisResult& r)
{
    if (!r.fxRackOn)
        return;
    b.flag(pid("FX_SLOT_0_ON"), r.tapeOn);
    if (r.tapeOn)
    {
        b.value(pid("FX_SLOT_0_TYPE"), tapeModuleType);
        b.value(pid("FX_SLOT_0_P1"), r.tapeDrive);
    }
    const bool wide = r.stereoWidth > chorusWidthThreshold;
    b.flag(pid("FX_SLOT_1_ON"), wide);
    if (wide)
    {
        b.value(pid("FX_SLOT_1_TYPE"), dimensionChorusType);
        b.value(pid("FX_SLOT_1_P1"), dimensionRate);
        b.value(pid("FX_SLOT_1_P2"), dimensionDepth);
    }
    // The rack was switched on for the two slots above; the previous sound's modules in the
    // others would play through it too.
    for (int n = 2; n < rackSlots; ++n)
        b.flag(paramFamily("FX_SLOT_{n}_ON").at(n), false);
}
} // namespace

// The parameters come from the catalogue's data: what the match found, and the rest of the
// synthesizer as the search's renderings played it (one note through the first two oscillator
// paths, with nothing that moves, detunes, modulates or re-triggers it), so that what the user
// hears after the hand-off is the sound that was scored, whatever the previous sound had on.
std::vector<Setting> settingsFor(const SampleAnalysisResult& r)
{
    Builder b;
    detail::addParameterSettings(b, r);
    rackSlotSettings(b, r);
    return std::move(b.list);
}

void apply(const SampleAnalysisResult& result, juce::AudioProcessorValueTreeState& parameters)
{
    if (!result.success)
        return;
    // The match is one undo step of its own. The tree records parameter changes when it takes
    // them in (its timer, or a copy of the state), so the changes pending before the match are
    // taken in first, and the match's own are taken in before its step is closed.
    auto* undo = parameters.undoManager;
    if (undo != nullptr)
    {
        parameters.copyState();
        undo->beginNewTransaction("Sample match");
    }
    for (const auto& setting : settingsFor(result))
    {
        auto* parameter = parameters.getParameter(setting.id.text);
        if (parameter == nullptr || !std::isfinite(setting.value))
            continue;
        const float normalised =
            setting.isSwitch ? (setting.value != 0.0f ? 1.0f : 0.0f) : parameter->convertTo0to1(setting.value);
        parameter->setValueNotifyingHost(normalised);
    }
    if (undo != nullptr)
    {
        parameters.copyState();
        undo->beginNewTransaction();
    }
}

} // namespace VynDSP::SampleMatchHandOff
