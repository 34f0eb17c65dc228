#include "dsp/effects/rack/FXRackEngine.h"

#include "dsp/core/DspMath.h"

#include <algorithm>
#include <cmath>

namespace VynDSP
{

FXRackEngine::FXRackEngine() = default;

void FXRackEngine::prepareSlotDSP(size_t slot, FXType type, double rate)
{
    if (slot >= static_cast<size_t>(numSlots) || type == FX_EMPTY || type < 0 || type >= FX_NUM_TYPES)
        return;
    sampleRate = rate > 0.0 ? rate : 44100.0;
}

void FXRackEngine::resetSlotDSP(size_t, FXType) {}

void FXRackEngine::reset()
{
    for (int s = 0; s < numSlots; ++s)
        if (preparedType[s] >= 0 && preparedType[s] != FX_EMPTY)
            resetSlotDSP(static_cast<size_t>(s), static_cast<FXType>(preparedType[s]));
}

void FXRackEngine::process(float& l, float& r)
{
    if (!rackOn)
        return;

    const float inL = l;
    const float inR = r;
    float sumL = 0.0f;
    float sumR = 0.0f;
    for (int i = 0; i < numSlots; ++i)
    {
        const int s = audioSlotOrder[i];
        if (s < 0 || s >= numSlots)
            continue;
        const auto& slot = slots[s];
        if (!slot.enabled || slot.type == FX_EMPTY || slot.type != preparedType[s])
            continue;
        const auto type = static_cast<FXType>(slot.type);
        if (slot.parallel)
        {
            float a = inL;
            float b = inR;
            processSlotDSP(static_cast<size_t>(s), type, a, b, slot.params[0], slot.params[1], slot.params[2],
                           slot.params[3], slot.params[4]);
            sumL += a;
            sumR += b;
        }
        else
        {
            processSlotDSP(static_cast<size_t>(s), type, l, r, slot.params[0], slot.params[1], slot.params[2],
                           slot.params[3], slot.params[4]);
        }
    }
    l += sumL;
    r += sumR;

    l *= outputGain;
    r *= outputGain;

    if (softClipOn)
    {
        constexpr float threshold = 0.95f;
        constexpr float k = 1.0f - threshold;
        auto clip = [](float& x) noexcept
        {
            const float a = std::abs(x);
            if (!(a > threshold))
                return 0.0f;
            const float e = a - threshold;
            x = std::copysign(threshold + k * fastTanh(1.5f * e), x);
            return std::clamp(e / k, 0.0f, 1.5f);
        };
        const float activity = std::max(clip(l), clip(r));
        clipLevel += 0.2f * (activity - clipLevel);
    }
    else
    {
        clipLevel *= 0.85f;
    }
    clipLevelDisplay = clipLevel;
}

// The module instances arrive with the rack modules; until then a prepared slot passes audio
// through.
void FXRackEngine::processSlotDSP(size_t, FXType, float&, float&, float, float, float, float, float) {}

void FXRackEngine::unpackAudioSlotOrder() noexcept
{
    const uint64_t packed = packedSlotOrder.load(std::memory_order_relaxed);
    for (int i = 0; i < numSlots; ++i)
        audioSlotOrder[i] = static_cast<int>((packed >> (4 * i)) & 0xF);
}

uint64_t FXRackEngine::packOrder(const int order[numSlots]) noexcept
{
    uint64_t packed = 0;
    for (int i = 0; i < numSlots; ++i)
        packed |= static_cast<uint64_t>(order[i] & 0xF) << (4 * i);
    return packed;
}

void FXRackEngine::moveSlot(int from, int to)
{
    if (from < 0 || from >= numSlots || to < 0 || to >= numSlots || from == to)
        return;
    const int moving = slotOrder[from];
    if (from < to)
        for (int i = from; i < to; ++i)
            slotOrder[i] = slotOrder[i + 1];
    else
        for (int i = from; i > to; --i)
            slotOrder[i] = slotOrder[i - 1];
    slotOrder[to] = moving;
    packedSlotOrder.store(packOrder(slotOrder), std::memory_order_relaxed);
}

} // namespace VynDSP
