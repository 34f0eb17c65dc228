/*
 * Keeps the order of the rack's slots and passes it on as one atomic word. moveSlot rearranges
 * slotOrder and publishes it packed; process unpacks that word into audioSlotOrder on each call,
 * then scales both channels by outputGain.
 */
#include "dsp/effects/FXRackEngine.h"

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
    // A single load brings the whole order, so a move is never seen half done.
    const uint64_t packed = packedSlotOrder.load(std::memory_order_relaxed);
    for (int i = 0; i < numSlots; ++i)
        audioSlotOrder[i] = static_cast<int>((packed >> (4 * i)) & 0xF);
    l *= outputGain;
    r *= outputGain;
}

uint64_t FXRackEngine::packOrder(const int order[numSlots]) noexcept
{
    uint64_t packed = 0;
    // Place i takes four bits from bit 4i, so an order starting 2, 0, 1 packs to 0x102 in the low
    // bits.
    for (int i = 0; i < numSlots; ++i)
        packed |= static_cast<uint64_t>(order[i] & 0xF) << (4 * i);
    return packed;
}

void FXRackEngine::moveSlot(int from, int to)
{
    if (from < 0 || from >= numSlots || to < 0 || to >= numSlots || from == to)
        return;
    const int moving = slotOrder[from];
    // The slots in between shift one place to close the gap: moving 0 to 2 turns 0, 1, 2, 3 into
    // 1, 2, 0, 3.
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
