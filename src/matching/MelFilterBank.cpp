#include "matching/MelFilterBank.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>

namespace VynDSP
{

void MelFilterBank::init(int fftSize, double sampleRate, float minHz, float maxHz)
{
    const int bins = std::max(0, fftSize / 2);
    weights.assign(numBands, std::vector<float>(static_cast<size_t>(bins), 0.0f));
    if (fftSize <= 3 || !(sampleRate > 0.0))
        return;

    const float rate = static_cast<float>(sampleRate);
    const float melMin = 2595.0f * std::log10(1.0f + minHz / 700.0f);
    const float hiHz = std::min(0.49f * rate, maxHz);
    const float melMax = 2595.0f * std::log10(1.0f + hiHz / 700.0f);
    const float binHz = rate / static_cast<float>(fftSize);

    float edge[numBands + 2];
    for (int p = 0; p < numBands + 2; ++p)
    {
        const float mel = melMin + static_cast<float>(p) * (melMax - melMin) / static_cast<float>(numBands + 1);
        edge[p] = 700.0f * (std::pow(10.0f, mel / 2595.0f) - 1.0f) / binHz;
    }

    const int lastBin = std::max(2, fftSize / 2) - 1;
    for (int b = 0; b < numBands; ++b)
    {
        const float left = edge[b], centre = edge[b + 1], right = edge[b + 2];
        auto& w = weights[static_cast<size_t>(b)];
        for (int j = 1; j <= lastBin && j < bins; ++j)
        {
            const float x = static_cast<float>(j);
            if (left < centre && x >= left && x <= centre)
                w[static_cast<size_t>(j)] = (x - left) / (centre - left);
            else if (centre < right && x >= centre && x <= right)
                w[static_cast<size_t>(j)] = (right - x) / (right - centre);
        }
    }
}

const MelFilterBank& MelFilterBank::forSampleRate(double sampleRate)
{
    // One bank per rate: band edges depend on the rate, and a bank kept from an earlier match at
    // another rate would put the bands on the wrong frequencies. Banks are never removed, so a
    // reference handed out stays valid; the lock covers the lookup and a first build.
    static std::mutex mutex;
    static std::map<double, std::unique_ptr<MelFilterBank>> banks;

    const double rate = std::isfinite(sampleRate) && sampleRate > 0.0 ? sampleRate : 44100.0;
    const std::lock_guard<std::mutex> lock(mutex);
    auto& bank = banks[rate];
    if (bank == nullptr)
    {
        bank = std::make_unique<MelFilterBank>();
        bank->init(1024, rate, 40.0f, 14000.0f);
    }
    return *bank;
}

} // namespace VynDSP
