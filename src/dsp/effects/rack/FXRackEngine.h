#pragma once

#include "dsp/effects/rack/FXModule.h"
#include "dsp/effects/rack/FXModuleList.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace VynDSP
{

// The six-slot effect rack at the end of the effect chain. Each slot runs one module type (or
// nothing), in series on the running signal or on a parallel bus fed with the rack input; then
// an output gain and an optional soft clip. Every slot owns one instance of every module type,
// so choosing a type only selects which instance runs: nothing is constructed or destroyed after
// construction, and an instance is allocated only when its slot is prepared for its type.
//
// Threads: the message thread prepares and resets slots (prepareSlotDSP, resetSlotDSP, reset
// from releaseResources) and writes `sampleRate` and `preparedType`, always under the owner's
// rack lock; the audio thread runs process, reset and unpackAudioSlotOrder only while it holds
// that lock through a try. The slot order crosses threads only as `packedSlotOrder`. The audio
// thread's parameter snapshot writes each slot's `enabled` and `type` once per block while the
// editor's meter readouts read them, so those two are atomics (relaxed: a meter needs no order).
class FXRackEngine
{
public:
    static constexpr int numSlots = fxRackNumSlots;

    struct Slot
    {
        std::atomic<bool> enabled {false};
        std::atomic<int> type {FX_EMPTY}; // requested type
        float params[5] = {5.0f, 5.0f, 5.0f, 5.0f, 5.0f};
        bool parallel = false;
    };

    FXRackEngine() = default;
    FXRackEngine(const FXRackEngine&) = delete;
    FXRackEngine& operator=(const FXRackEngine&) = delete;

    // Message thread, rack lock held; may allocate. Leaves `preparedType` to the caller. Type 16
    // and types outside 0..44 do nothing, as does a slot outside 0..5.
    void prepareSlotDSP(size_t slot, FXType type, double rate);
    // Clears the instance's state and buffer contents, keeping its allocation.
    void resetSlotDSP(size_t slot, FXType type) noexcept;
    // Resets every slot's prepared instance.
    void reset() noexcept;

    // One stereo sample through the rack, in place.
    void process(float& l, float& r) noexcept;
    // count samples through the rack in place, exactly as count calls of process; which slots
    // run is settled once for the run. With right null the input is mono (each sample's right
    // is its left) and only left is written.
    void processRun(float* left, float* right, size_t count) noexcept;
    void processSlotDSP(size_t slot, FXType type, float& l, float& r, float p1, float p2, float p3, float p4,
                        float p5) noexcept;

    // The longest, in the rack's samples, that a sample taken in now can stay in the running
    // slots before it has come out (their tails added, as a slot's output may feed the next);
    // fxTailForever while one of them holds what it has; 0 with the rack off.
    size_t tailSamples() const noexcept;

    // Message thread: moves the slot at display position `from` to position `to`.
    void moveSlot(int from, int to) noexcept;
    // Message thread: the whole display order at once (slot numbers, first processed first);
    // anything but a permutation of the slots is ignored, so only an order reaches the audio
    // thread. Returns whether it was taken.
    bool setSlotOrder(const int order[numSlots]) noexcept;
    // Whether `order` holds each slot number exactly once.
    static bool isSlotOrder(const int order[numSlots]) noexcept;
    // Message thread: the order a program or chain was saved with. One saved without an order, or
    // with something that is no order, runs in slot-number order, so it sounds the same whatever
    // the rack ran before it.
    void takeSavedOrder(const std::optional<std::array<int, numSlots>>& order) noexcept;

    // Audio thread, once per block: takes over the order published by the message thread.
    void unpackAudioSlotOrder() noexcept;

    // Order packed for the audio thread: position i in bits 4i..4i+3.
    static uint64_t packOrder(const int order[numSlots]) noexcept;

    // Editor readouts. A slot's gain reduction (decibels) when it is enabled and its requested
    // type is a compressor; the first such slot by slot number; the first enabled tape slot's
    // drive level. 0 when there is none.
    float getGainReductionDbForSlot(int slot) const noexcept;
    float getCompressorGR() const noexcept;
    float getDriveLevel() const noexcept;

    // A slot runs only while its requested type is a built module prepared for that slot.
    bool slotRuns(int slot) const noexcept;

    bool rackOn = false;
    float outputGain = 1.0f;
    bool softClipOn = true;
    float clipLevel = 0.0f;                     // smoothed soft-clip activity, 0..1.5
    std::atomic<float> clipLevelDisplay {0.0f}; // for the editor's soft-clip lamp
    double sampleRate = 44100.0;                // rate the slots were last prepared for
    int preparedType[numSlots] = {-1, -1, -1, -1, -1, -1};
    Slot slots[numSlots];
    int slotOrder[numSlots] = {0, 1, 2, 3, 4, 5};      // message thread
    int audioSlotOrder[numSlots] = {0, 1, 2, 3, 4, 5}; // audio thread
    std::atomic<uint64_t> packedSlotOrder {0x543210};

    FXModules modules;

private:
    float readMeter(int slot, FXMeter kind) const noexcept;
    // The meter of the first enabled slot, by slot number, whose requested type drives it.
    float firstMeter(FXMeter kind) const noexcept;
};

} // namespace VynDSP
