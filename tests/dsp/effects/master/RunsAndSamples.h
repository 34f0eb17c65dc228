#pragma once

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

namespace orvelin::test
{
// Plays a stereo block through `bySample` one sample at a time and through `byRun` in runs of
// random length (1 to 70 samples), as the block loop hands them out. `left` and `right` end as
// the runs' output; the one-at-a-time output is returned.
template <typename Effect>
std::pair<std::vector<float>, std::vector<float>> playBySampleAndByRuns(Effect& bySample, Effect& byRun,
                                                                        std::vector<float>& left,
                                                                        std::vector<float>& right, std::mt19937& random)
{
    std::uniform_int_distribution<int> runLength(1, 70);
    auto expectedL = left, expectedR = right;
    for (size_t i = 0; i < left.size(); ++i)
        bySample.process(expectedL[i], expectedR[i]);
    for (int start = 0; start < static_cast<int>(left.size());)
    {
        const int n = std::min(runLength(random), static_cast<int>(left.size()) - start);
        byRun.processBlock(left.data() + start, right.data() + start, n);
        start += n;
    }
    return {std::move(expectedL), std::move(expectedR)};
}
} // namespace orvelin::test
