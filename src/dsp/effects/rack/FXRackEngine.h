#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace VynDSP
{

enum FXType : int
{
    FX_EMPTY = 16,
    FX_NUM_TYPES = 45
};

// Six-slot effect rack. The module instances arrive with the rack modules; until then a
// prepared slot passes audio through.
class FXRackEngine
{
public:
    static constexpr int numSlots = 6;

    struct Slot
    {
        bool enabled = false;
        int type = FX_EMPTY;
        float params[5] = { 5.0f, 5.0f, 5.0f, 5.0f, 5.0f };
        bool parallel = false;
    };

    FXRackEngine();

    void prepareSlotDSP(size_t slot, FXType type, double rate);
    void resetSlotDSP(size_t slot, FXType type);
    void reset();
    void process(float& l, float& r);
    void processSlotDSP(size_t slot, FXType type, float& l, float& r, float p1, float p2, float p3, float p4, float p5);
    void moveSlot(int from, int to);

    // Unpacks the order published by the message thread; the audio thread calls it once per block.
    void unpackAudioSlotOrder() noexcept;

    // Order as packed for the audio thread: position i in bits 4i..4i+3.
    static uint64_t packOrder(const int order[numSlots]) noexcept;

    bool rackOn = false;
    float outputGain = 1.0f;
    bool softClipOn = true;
    float clipLevel = 0.0f;
    float clipLevelDisplay = 0.0f;
    double sampleRate = 44100.0;
    int preparedType[numSlots] = { -1, -1, -1, -1, -1, -1 };
    Slot slots[numSlots];
    int slotOrder[numSlots] = { 0, 1, 2, 3, 4, 5 };
    int audioSlotOrder[numSlots] = { 0, 1, 2, 3, 4, 5 };
    std::atomic<uint64_t> packedSlotOrder { 0x543210 };
};

} // namespace VynDSP
