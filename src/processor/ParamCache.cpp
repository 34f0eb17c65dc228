/*
 * Fills and searches a hash table that leads from parameter IDs to their live values. build
 * empties it and inserts the tree's ranged parameters, and the lookups then follow the same probe
 * path that insert took.
 */
#include "processor/ParamCache.h"

#include <cstring>

namespace VynDSP
{

void ParamCache::build(juce::AudioProcessorValueTreeState& tree)
{
    for (auto& e : entries)
    {
        // Swapping with a temporary also releases the key's storage, which clear() need not do.
        std::string().swap(e.key);
        e.value = nullptr;
    }
    byIndex.fill(nullptr);

    for (auto* p : tree.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p))
        {
            const auto id = ranged->getParameterID();
            insert(id.toStdString(), tree.getRawParameterValue(id));
        }
}

void ParamCache::insert(const std::string& key, std::atomic<float>* value)
{
    if (value == nullptr)
        return;

    uint32_t index = static_cast<uint32_t>(homeSlot(key.c_str()));
    for (int probe = 0; probe < numSlots; ++probe)
    {
        auto& e = entries[index];
        // A null value marks a free entry. A repeated key replaces its value instead of taking a
        // second entry.
        if (e.value == nullptr || e.key == key)
        {
            if (e.key != key)
                e.key = key;
            e.value = value;
            if (const int row = ParameterCatalogue::indexOf(key); row >= 0)
                byIndex[static_cast<size_t>(row)] = value;
            return;
        }
        // The mask wraps the walk: after entry 2047 comes 2048 & 2047 = 0.
        index = (index + 1) & slotMask;
    }
}

std::atomic<float>* ParamCache::getFrom(int home, const char* id) const noexcept
{
    // home must be homeSlot(id), or the walk may meet a free entry too early.
    uint32_t index = static_cast<uint32_t>(home) & slotMask;
    for (int probe = 0; probe < numSlots; ++probe)
    {
        const auto& e = entries[index];
        // Entries are never removed singly, so a free one ends the search.
        if (e.value == nullptr)
            return nullptr;
        if (std::strcmp(e.key.c_str(), id) == 0)
            return e.value;
        index = (index + 1) & slotMask;
    }
    return nullptr;
}

int ParamCache::slotOf(const char* id) const noexcept
{
    uint32_t index = static_cast<uint32_t>(homeSlot(id));
    for (int probe = 0; probe < numSlots; ++probe)
    {
        const auto& e = entries[index];
        if (e.value == nullptr)
            return -1;
        if (std::strcmp(e.key.c_str(), id) == 0)
            return static_cast<int>(index);
        index = (index + 1) & slotMask;
    }
    return -1;
}

int ParamCache::size() const noexcept
{
    int n = 0;
    for (const auto& e : entries)
        n += e.value != nullptr ? 1 : 0;
    return n;
}

} // namespace VynDSP
