#pragma once

#include "processor/ParameterCatalogue.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

namespace VynDSP
{

// Fixed open-addressing map from parameter ID to the parameter tree's live atomic value, so the
// audio thread reads any parameter without locking, allocating or converting strings. Filled
// once when the processor is constructed and only read afterwards. IDs checked at compile time
// (ParamId, from pid() or a family) skip the search: the catalogue index leads straight to the
// value.
class ParamCache
{
public:
    static constexpr int numSlots = 2048;
    static constexpr uint32_t slotMask = numSlots - 1;

    struct Entry
    {
        std::string key;
        std::atomic<float>* value = nullptr;
    };

    // FNV-1a, 32 bits. constexpr so that a literal ID's home entry is a compile-time constant.
    static constexpr uint32_t fnv1a(const char* text) noexcept
    {
        uint32_t h = 2166136261u;
        for (; *text != 0; ++text)
            h = (h ^ static_cast<uint8_t>(*text)) * 16777619u;
        return h;
    }
    static constexpr int homeSlot(const char* id) noexcept { return static_cast<int>(fnv1a(id) & slotMask); }

    void build(juce::AudioProcessorValueTreeState& tree);
    void insert(const std::string& key, std::atomic<float>* value);

    // Lookup of a catalogue parameter; null for an invalid ParamId or one the cache does not hold.
    std::atomic<float>* get(ParamId id) const noexcept
    {
        return id.index >= 0 && id.index < ParameterCatalogue::numParams ? byIndex[id.index] : nullptr;
    }

    // Lookup of an ID known only at run time, with its home entry already known or not.
    std::atomic<float>* getFrom(int home, const char* id) const noexcept;
    std::atomic<float>* get(const char* id) const noexcept { return getFrom(homeSlot(id), id); }

    // The entry an ID occupies, or -1; the number of entries in use.
    int slotOf(const char* id) const noexcept;
    int size() const noexcept;

private:
    std::array<Entry, numSlots> entries;
    std::array<std::atomic<float>*, ParameterCatalogue::numParams> byIndex {};
};

} // namespace VynDSP

// The older spelling of cache.get(pid(literalId)), checked the same way.
#define VYN_PARAM(cache, literalId) ((cache).get(::VynDSP::pid(literalId)))
