/*
 * Finds the index an arrow press moves to, by wrap-around arithmetic or by binary search in the
 * favourites.
 */
#include "presets/ProgramNavigation.h"

#include <algorithm>

namespace VynDSP::ProgramNavigation
{

int step(int current, int count, const std::vector<int>& favorites, bool forward)
{
    if (count <= 0)
        return -1;

    if (!favorites.empty())
    {
        const int n = static_cast<int>(favorites.size());
        // Needs ascending favourites; finds the first one not below current.
        const auto at = std::lower_bound(favorites.begin(), favorites.end(), current);
        if (at != favorites.end() && *at == current)
        {
            const int k = static_cast<int>(at - favorites.begin());
            // Adding n before subtracting keeps the operand non-negative: n = 3, k = 0 backwards
            // gives 2.
            return favorites[static_cast<size_t>(forward ? (k + 1) % n : (k + n - 1) % n)];
        }
        if (forward)
            return at != favorites.end() ? *at : favorites.front();
        // With favourites 2, 5, 9 and current 6, backwards gives 5; from 1 it wraps to 9.
        return at != favorites.begin() ? *(at - 1) : favorites.back();
    }

    // A current index outside the list (one that shrank) steps onto its first or last entry.
    if (current < 0 || current >= count)
        return forward ? 0 : count - 1;
    return forward ? (current + 1) % count : (current + count - 1) % count;
}

} // namespace VynDSP::ProgramNavigation
