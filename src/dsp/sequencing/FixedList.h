#pragma once

#include <array>
#include <cstddef>

namespace VynDSP
{

// A list with its room fixed when it is built, for the audio thread: appending never
// allocates, and an append to a full list is refused (the caller decides what that means).
template <typename T, int Capacity> class FixedList
{
public:
    static constexpr int capacity = Capacity;

    bool push_back(const T& item) noexcept
    {
        if (count >= Capacity)
            return false;
        items[static_cast<size_t>(count++)] = item;
        return true;
    }

    // Removes the entry at `index`, keeping the order of the others.
    void eraseAt(int index) noexcept
    {
        if (index < 0 || index >= count)
            return;
        for (int i = index; i + 1 < count; ++i)
            items[static_cast<size_t>(i)] = items[static_cast<size_t>(i + 1)];
        --count;
    }

    void clear() noexcept { count = 0; }
    bool empty() const noexcept { return count == 0; }
    bool full() const noexcept { return count >= Capacity; }
    int size() const noexcept { return count; }

    T& operator[](int i) noexcept { return items[static_cast<size_t>(i)]; }
    const T& operator[](int i) const noexcept { return items[static_cast<size_t>(i)]; }

    T* begin() noexcept { return items.data(); }
    T* end() noexcept { return items.data() + count; }
    const T* begin() const noexcept { return items.data(); }
    const T* end() const noexcept { return items.data() + count; }

private:
    std::array<T, Capacity> items {};
    int count = 0;
};

} // namespace VynDSP
