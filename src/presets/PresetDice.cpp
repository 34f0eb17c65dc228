#include "presets/PresetDice.h"

#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace VynDSP::PresetDice
{

float mutate(const Row& row, float origin, float amount, juce::Random& random)
{
    if (row.rule == Rule::modulationAmount)
    {
        if (origin < modulationOffBelow)
            return 0.0f;
        const float x = origin + (2.0f * random.nextFloat() - 1.0f) * amount * modulationSpread;
        return x < 0.0f ? 0.0f : std::min(x, modulationCeiling);
    }
    const float x = origin + (2.0f * random.nextFloat() - 1.0f) * amount * row.spread;
    return x < row.low ? row.low : std::min(x, row.high);
}

} // namespace VynDSP::PresetDice

void VynAudioProcessor::mutateCurrentPreset(float amount)
{
    // A throw that is no number would carry it into every parameter it touches.
    if (!std::isfinite(amount))
        return;

    // Every throw starts from the same origin, so repeated throws scatter around the sound the
    // user started from instead of drifting away from it.
    if (!mutationOriginValid)
    {
        mutationOrigin.clear();
        for (auto* p : getParameters())
            if (auto* withID = dynamic_cast<juce::AudioProcessorParameterWithID*>(p))
                mutationOrigin[withID->getParameterID()] = withID->getValue();
        mutationOriginValid = true;
    }

    auto& random = juce::Random::getSystemRandom();
    for (const auto& row : VynDSP::PresetDice::rows)
    {
        auto* param = parameters.getParameter(row.id.text);
        if (param == nullptr)
            continue;
        const auto stored = mutationOrigin.find(row.id.text);
        const float origin = stored != mutationOrigin.end() ? stored->second : param->getValue();
        param->setValueNotifyingHost(VynDSP::PresetDice::mutate(row, origin, amount, random));
    }
}
