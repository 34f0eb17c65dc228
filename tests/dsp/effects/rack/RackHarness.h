#pragma once

// Test harness for the effect rack: one real rack with chosen slots prepared at a rate, fed
// with arrays, so module tests see exactly what the processor's block loop would give them.

#include "dsp/effects/rack/FXRackEngine.h"

#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace orvelin::test
{

struct StereoBuffer
{
    std::vector<float> left, right;

    StereoBuffer() = default;
    StereoBuffer(std::vector<float> l, std::vector<float> r) : left(std::move(l)), right(std::move(r)) {}
    explicit StereoBuffer(const std::vector<float>& mono) : left(mono), right(mono) {}
    size_t size() const { return left.size(); }
};

class RackHarness
{
public:
    // A rack that is on, with unity output gain and the soft clip off, so a module's own output
    // reaches the test unchanged; every slot empty until `setSlot`.
    explicit RackHarness(double rate = 48000.0) : rack(std::make_unique<VynDSP::FXRackEngine>())
    {
        rack->sampleRate = rate;
        rack->rackOn = true;
        rack->softClipOn = false;
    }

    // Requests `type` in `slot` with the knobs and prepares it as the processor's preparation
    // routine does: prepare, reset, then mark it prepared.
    void setSlot(int slot, int type, std::array<float, 5> knobs = {5, 5, 5, 5, 10}, bool parallel = false,
                 bool prepare = true)
    {
        auto& s = rack->slots[slot];
        s.enabled = true;
        s.type = type;
        s.parallel = parallel;
        setKnobs(slot, knobs);
        if (prepare)
        {
            rack->prepareSlotDSP(static_cast<size_t>(slot), static_cast<VynDSP::FXType>(type), rack->sampleRate);
            rack->resetSlotDSP(static_cast<size_t>(slot), static_cast<VynDSP::FXType>(type));
            rack->preparedType[slot] = type;
        }
    }

    void setKnobs(int slot, std::array<float, 5> knobs)
    {
        for (int k = 0; k < 5; ++k)
            rack->slots[slot].params[k] = knobs[static_cast<size_t>(k)];
    }

    StereoBuffer run(StereoBuffer in)
    {
        rack->unpackAudioSlotOrder();
        for (size_t i = 0; i < in.size(); ++i)
            rack->process(in.left[i], in.right[i]);
        return in;
    }

    StereoBuffer run(const std::vector<float>& mono) { return run(StereoBuffer(mono)); }

    VynDSP::FXRackEngine& operator*() { return *rack; }
    VynDSP::FXRackEngine* operator->() { return rack.get(); }

    // Held on the heap: with every module instance by value the rack is too big for a stack.
    std::unique_ptr<VynDSP::FXRackEngine> rack;
};

inline std::vector<float> constant(size_t n, float value)
{
    return std::vector<float>(n, value);
}

inline std::vector<float> sineWave(size_t n, double hz, double rate, float amplitude)
{
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] =
            amplitude * static_cast<float>(std::sin(2.0 * 3.14159265358979323846 * hz * static_cast<double>(i) / rate));
    return v;
}

inline std::vector<float> whiteNoise(size_t n, unsigned seed, float amplitude = 1.0f)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> range(-amplitude, amplitude);
    std::vector<float> v(n);
    for (auto& x : v)
        x = range(random);
    return v;
}

} // namespace orvelin::test
