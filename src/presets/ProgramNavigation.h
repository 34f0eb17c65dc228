#pragma once

#include <vector>

namespace VynDSP::ProgramNavigation
{

// The program that the next (forward) or previous arrow selects from `current` in a list of
// `count` entries: the neighbour with wrap-around, or, when `favorites` (ascending indices) is
// not empty, the neighbouring favourite. A current program that is not a favourite steps to
// the nearest favourite in the walking direction, wrapping around past the ends. -1 when the
// list is empty.
int step(int current, int count, const std::vector<int>& favorites, bool forward);

} // namespace VynDSP::ProgramNavigation
