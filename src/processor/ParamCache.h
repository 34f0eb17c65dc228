#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

namespace VynDSP
{

// Fixed open-addressing map from parameter ID to the parameter tree's live atomic value, so the
// audio thread reads any parameter without locking, allocating or converting strings. Filled
// once when the processor is constructed and only read afterwards.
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

    // Lookup with a home entry already known (literal IDs pass a constant).
    std::atomic<float>* getFrom(int home, const char* id) const noexcept;
    std::atomic<float>* get(const char* id) const noexcept { return getFrom(homeSlot(id), id); }

    // The entry an ID occupies, or -1; the number of entries in use.
    int slotOf(const char* id) const noexcept;
    int size() const noexcept;

private:
    std::array<Entry, numSlots> entries;
};

} // namespace VynDSP

// Looks a literal parameter ID up with its home entry folded at compile time.
#define VYN_PARAM(cache, literalId) \
    ((cache).getFrom(std::integral_constant<int, ::VynDSP::ParamCache::homeSlot(literalId)>::value, literalId))
