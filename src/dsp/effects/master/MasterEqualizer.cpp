#include "dsp/effects/master/MasterEqualizer.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace VynDSP
{

namespace
{
// Written on the "MasterEqualizer" element; elements without it come from older states.
constexpr int bandsVersion = 2;

struct DefaultBand
{
    FilterType type;
    float freqHz, q;
    juce::uint32 colour;
};

constexpr DefaultBand defaultBands[5] = {
    {FilterType::Bell, 50.0f, 1.0f, 0xfffacc15},          {FilterType::LowShelf, 120.0f, 0.707f, 0xff38bdf8},
    {FilterType::Bell, 650.0f, 1.0f, 0xffc084fc},         {FilterType::Bell, 2500.0f, 1.0f, 0xff34d399},
    {FilterType::HighShelf, 8500.0f, 0.707f, 0xfff472b6},
};

const juce::Colour& paletteColour(int band)
{
    static const juce::Colour palette[MasterEqualizer::maxBands] = {
        juce::Colour(0xfffacc15), juce::Colour(0xff38bdf8), juce::Colour(0xffc084fc), juce::Colour(0xff34d399),
        juce::Colour(0xfff472b6), juce::Colour(0xfffb923c), juce::Colour(0xffa78bfa), juce::Colour(0xff2dd4bf),
        juce::Colour(0xfff43f5e), juce::Colour(0xff60a5fa)};
    return palette[band];
}

// The editor's and the saved state's ranges; a non-finite value keeps `fallback`.
float heldOr(float value, float low, float high, float fallback) noexcept
{
    return std::isfinite(value) ? std::clamp(value, low, high) : fallback;
}

float heldFrequency(float hz, float fallback) noexcept
{
    return heldOr(hz, 20.0f, 20000.0f, fallback);
}
float heldGain(float db, float fallback) noexcept
{
    return heldOr(db, -24.0f, 24.0f, fallback);
}
float heldQ(float q, float fallback) noexcept
{
    return heldOr(q, 0.1f, 18.0f, fallback);
}

bool isKnownType(int type) noexcept
{
    return type >= 0 && type < numFilterTypes;
}

bool isFiltering(const MasterEqualizer::BandData& b) noexcept
{
    if (!b.active || !b.enabled)
        return false;
    switch (b.type)
    {
    case FilterType::LowCut:
    case FilterType::HighCut:
    case FilterType::Notch:
    case FilterType::BandPass:
        return true;
    default:
        return std::abs(b.gainDb) > 0.05f;
    }
}
} // namespace

MasterEqualizer::MasterEqualizer()
{
    setupDefaultBands();
}

void MasterEqualizer::setupDefaultBands()
{
    {
        const std::lock_guard<std::mutex> lock(writerLock);
        for (int i = 0; i < maxBands; ++i)
        {
            auto& b = bands[static_cast<size_t>(i)];
            b.active = false;
            if (i < 5)
            {
                const auto& d = defaultBands[i];
                b = {true, true, d.type, d.freqHz, 0.0f, d.q, juce::Colour(d.colour)};
            }
            computeTarget(i);
            snapAndClear(i, false);
        }
    }
    publish();
}

void MasterEqualizer::prepare(double rate, int)
{
    {
        const std::lock_guard<std::mutex> lock(writerLock);
        sampleRate = rate > 1000.0 && std::isfinite(rate) ? rate : 44100.0;
        for (int i = 0; i < maxBands; ++i)
        {
            computeTarget(i);
            snapAndClear(i, true);
        }
    }
    publish();
}

void MasterEqualizer::updateAllCoefficients()
{
    {
        const std::lock_guard<std::mutex> lock(writerLock);
        for (int i = 0; i < maxBands; ++i)
            computeTarget(i);
    }
    publish();
}

void MasterEqualizer::setBandParameters(int band, FilterType type, float freqHz, float gainDb, float q, bool enabled)
{
    if (band < 0 || band >= maxBands)
        return;
    {
        const std::lock_guard<std::mutex> lock(writerLock);
        auto& b = bands[static_cast<size_t>(band)];
        if (!b.active)
            return;
        b.type = isKnownType(static_cast<int>(type)) ? type : b.type;
        b.freqHz = heldFrequency(freqHz, b.freqHz);
        b.gainDb = heldGain(gainDb, b.gainDb);
        b.q = heldQ(q, b.q);
        b.enabled = enabled;
        computeTarget(band);
    }
    publish();
}

int MasterEqualizer::addBand(FilterType type, float freqHz, float gainDb, float q)
{
    int index = -1;
    {
        const std::lock_guard<std::mutex> lock(writerLock);
        for (int i = 0; i < maxBands && index < 0; ++i)
            if (!bands[static_cast<size_t>(i)].active)
                index = i;
        if (index < 0)
            return -1;
        auto& b = bands[static_cast<size_t>(index)];
        b = {true,
             true,
             isKnownType(static_cast<int>(type)) ? type : FilterType::Bell,
             heldFrequency(freqHz, 1000.0f),
             heldGain(gainDb, 0.0f),
             heldQ(q, 1.0f),
             paletteColour(index)};
        computeTarget(index);
        snapAndClear(index, true);
    }
    publish();
    return index;
}

void MasterEqualizer::removeBand(int band)
{
    if (band < 0 || band >= maxBands)
        return;
    {
        const std::lock_guard<std::mutex> lock(writerLock);
        bands[static_cast<size_t>(band)].active = false;
        computeTarget(band);
        snapAndClear(band, true);
    }
    publish();
}

void MasterEqualizer::computeTarget(int band) noexcept
{
    const auto& b = bands[static_cast<size_t>(band)];
    auto& t = targetCoeffs[static_cast<size_t>(band)];
    t = {};
    if (b.active && b.enabled)
        t.calculate(b.type, b.freqHz, b.gainDb, b.q, sampleRate);
}

void MasterEqualizer::snapAndClear(int band, bool clear) noexcept
{
    ++snapCount[static_cast<size_t>(band)];
    if (clear)
        ++clearCount[static_cast<size_t>(band)];
}

void MasterEqualizer::publish()
{
    const std::lock_guard<std::mutex> lock(writerLock);
    auto& s = slots[static_cast<size_t>(writeSlot)];
    s.target = targetCoeffs;
    for (size_t i = 0; i < maxBands; ++i)
        s.active[i] = bands[i].active;
    s.snapCount = snapCount;
    s.clearCount = clearCount;
    s.filtering = hasActiveFiltering();
    writeSlot = middleSlot.exchange(writeSlot | freshBit, std::memory_order_acq_rel) & 3;
}

bool MasterEqualizer::hasActiveFiltering() const noexcept
{
    return std::any_of(bands.begin(), bands.end(), isFiltering);
}

float MasterEqualizer::getTotalMagnitudeDb(float freqHz) const noexcept
{
    double total = 0.0;
    for (const auto& b : bands)
    {
        if (!b.active || !b.enabled)
            continue;
        BiquadCoeffs c;
        c.calculate(b.type, b.freqHz, b.gainDb, b.q, sampleRate);
        total += c.magnitudeDb(freqHz, sampleRate);
    }
    return static_cast<float>(total);
}

std::unique_ptr<juce::XmlElement> MasterEqualizer::saveToXml() const
{
    auto xml = std::make_unique<juce::XmlElement>("MasterEqualizer");
    xml->setAttribute("version", bandsVersion);
    for (int i = 0; i < maxBands; ++i)
    {
        const auto& b = bands[static_cast<size_t>(i)];
        if (!b.active)
            continue;
        auto* e = xml->createNewChildElement("Band");
        e->setAttribute("index", i);
        e->setAttribute("enabled", b.enabled ? 1 : 0);
        e->setAttribute("type", static_cast<int>(b.type));
        e->setAttribute("freq", b.freqHz);
        e->setAttribute("gain", b.gainDb);
        e->setAttribute("q", b.q);
        e->setAttribute("color", b.colour.toString());
    }
    return xml;
}

void MasterEqualizer::loadFromXml(const juce::XmlElement* xml)
{
    if (xml == nullptr || !xml->hasTagName("MasterEqualizer"))
        return;
    {
        const std::lock_guard<std::mutex> lock(writerLock);
        for (auto& b : bands)
            b.active = false;
        for (const auto* e : xml->getChildWithTagNameIterator("Band"))
        {
            const int index = e->getIntAttribute("index", -1);
            if (index < 0 || index >= maxBands)
                continue;
            auto& b = bands[static_cast<size_t>(index)];
            const int type = e->getIntAttribute("type", 0);
            // Held as the editor holds them: a saved gain of 120 dB would otherwise reach the
            // device after the output clamp.
            b.active = true;
            b.enabled = e->getBoolAttribute("enabled", true);
            b.type = isKnownType(type) ? static_cast<FilterType>(type) : FilterType::Bell;
            b.freqHz = heldFrequency(static_cast<float>(e->getDoubleAttribute("freq", 1000.0)), 1000.0f);
            b.gainDb = heldGain(static_cast<float>(e->getDoubleAttribute("gain", 0.0)), 0.0f);
            b.q = heldQ(static_cast<float>(e->getDoubleAttribute("q", 1.0)), 1.0f);
            b.colour = juce::Colour::fromString(e->getStringAttribute("color", "0xfff59e0b"));
        }
        // States written before the element carried a version kept a flat low cut below 40 Hz in
        // band 0 where a flat bell at 50 Hz was meant. A newer state's low cut there is the user's
        // own and stays.
        auto& first = bands[0];
        if (!xml->hasAttribute("version") && first.active && first.type == FilterType::LowCut &&
            std::abs(first.gainDb) < 0.05f && first.freqHz < 40.0f)
        {
            first.type = FilterType::Bell;
            first.freqHz = 50.0f;
            first.gainDb = 0.0f;
            first.q = 1.0f;
        }
        for (int i = 0; i < maxBands; ++i)
        {
            computeTarget(i);
            snapAndClear(i, false);
        }
    }
    publish();
}

void MasterEqualizer::acquireSnapshot() noexcept
{
    if ((middleSlot.load(std::memory_order_relaxed) & freshBit) != 0)
        readSlot = middleSlot.exchange(readSlot, std::memory_order_acq_rel) & 3;
    const auto& s = slots[static_cast<size_t>(readSlot)];
    for (size_t i = 0; i < maxBands; ++i)
    {
        if (s.snapCount[i] != seenSnap[i])
        {
            seenSnap[i] = s.snapCount[i];
            currentCoeffs[i] = s.target[i];
        }
        if (s.clearCount[i] != seenClear[i])
        {
            seenClear[i] = s.clearCount[i];
            leftState1[i] = leftState2[i] = rightState1[i] = rightState2[i] = 0.0f;
        }
    }
}

namespace
{
// One band as a chunk runs it, the bands' filter states held here for the chunk.
struct EqualizerBand
{
    float b0, b1, b2, a1, a2;   // this chunk's starting shape
    float d0, d1, d2, da1, da2; // its step per sample towards the target
    size_t band;
    float sL1, sL2, sR1, sR2;
};

// The bands that take part in a chunk of n samples, into `run`, each gliding from its current
// shape to its target, which becomes the current one; gives how many there are and whether any
// of them glides.
int takeBands(MasterEqualizer& eq, const std::array<BiquadCoeffs, MasterEqualizer::maxBands>& targets,
              const std::array<bool, MasterEqualizer::maxBands>& active, int n,
              EqualizerBand (&run)[MasterEqualizer::maxBands], bool& gliding) noexcept
{
    const float steps = static_cast<float>(n);
    int count = 0;
    gliding = false;
    for (size_t band = 0; band < MasterEqualizer::maxBands; ++band)
    {
        auto& cur = eq.currentCoeffs[band];
        // A deleted band at rest costs nothing.
        if (!active[band] && cur.b0 == 1.0f && cur.b1 == 0.0f && cur.a1 == 0.0f)
            continue;
        const auto& target = targets[band];
        auto& r = run[count++];
        r = {cur.b0,
             cur.b1,
             cur.b2,
             cur.a1,
             cur.a2,
             (target.b0 - cur.b0) / steps,
             (target.b1 - cur.b1) / steps,
             (target.b2 - cur.b2) / steps,
             (target.a1 - cur.a1) / steps,
             (target.a2 - cur.a2) / steps,
             band,
             eq.leftState1[band],
             eq.leftState2[band],
             eq.rightState1[band],
             eq.rightState2[band]};
        gliding = gliding || !(r.d0 == 0.0f && r.d1 == 0.0f && r.d2 == 0.0f && r.da1 == 0.0f && r.da2 == 0.0f);
        cur = target;
    }
    return count;
}

// One sample through one band.
inline float biquadSection(float in, float b0, float b1, float b2, float a1, float a2, float& s1, float& s2) noexcept
{
    const float y = b0 * in + s1;
    s1 = s2 + b1 * in - a1 * y;
    s2 = b2 * in - a2 * y;
    // A band that blows up hands on its input and starts again from rest.
    return std::isfinite(y) ? y : in;
}

// The chunk's samples one by one, each through every band in turn: each band's recursion then
// overlaps with the others' instead of waiting on itself for a whole chunk. Sample j runs on
// start + (j + 1) step, so the chunk's last sample is on the target. `right` may be null.
template <bool glide> inline void runBands(EqualizerBand* run, int count, float* left, float* right, int n) noexcept
{
    for (int j = 0; j < n; ++j)
    {
        const float k = static_cast<float>(j + 1);
        float xl = left[j];
        float xr = right != nullptr ? right[j] : 0.0f;
        for (int b = 0; b < count; ++b)
        {
            auto& r = run[b];
            float b0 = r.b0, b1 = r.b1, b2 = r.b2, a1 = r.a1, a2 = r.a2;
            if constexpr (glide)
            {
                b0 = r.b0 + k * r.d0, b1 = r.b1 + k * r.d1, b2 = r.b2 + k * r.d2;
                a1 = r.a1 + k * r.da1, a2 = r.a2 + k * r.da2;
            }
            xl = biquadSection(xl, b0, b1, b2, a1, a2, r.sL1, r.sL2);
            if (right != nullptr)
                xr = biquadSection(xr, b0, b1, b2, a1, a2, r.sR1, r.sR2);
        }
        left[j] = xl;
        if (right != nullptr)
            right[j] = xr;
    }
}

// The bands' states back to the equalizer, a state that stopped being finite cleared.
void handBackBands(MasterEqualizer& eq, EqualizerBand* run, int count) noexcept
{
    for (int b = 0; b < count; ++b)
    {
        auto& r = run[b];
        if (!std::isfinite(r.sL1) || !std::isfinite(r.sL2))
            r.sL1 = r.sL2 = 0.0f;
        if (!std::isfinite(r.sR1) || !std::isfinite(r.sR2))
            r.sR1 = r.sR2 = 0.0f;
        eq.leftState1[r.band] = r.sL1;
        eq.leftState2[r.band] = r.sL2;
        eq.rightState1[r.band] = r.sR1;
        eq.rightState2[r.band] = r.sR2;
    }
}
} // namespace

void MasterEqualizer::processBlock(float* left, float* right, int numSamples) noexcept
{
    if (numSamples <= 0 || left == nullptr)
        return;
    acquireSnapshot();
    const auto& s = slots[static_cast<size_t>(readSlot)];

    if (!s.filtering)
    {
        // Nothing filters: the audio is left untouched and the glide state stays snapped.
        currentCoeffs = s.target;
        for (int i = 0; i < maxBands; ++i)
            leftState1[i] = leftState2[i] = rightState1[i] = rightState2[i] = 0.0f;
        return;
    }

    EqualizerBand run[maxBands];
    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const int n = std::min(chunkSize, numSamples - start);
        bool gliding = false;
        const int count = takeBands(*this, s.target, s.active, n, run, gliding);
        if (count == 0)
            continue;
        float* const l = left + start;
        float* const r = right != nullptr ? right + start : nullptr;
        if (gliding)
            runBands<true>(run, count, l, r, n);
        else
        {
            // At rest the step is 0 and the shape stays as it is (x + 0 is x but for the sign of 0).
            for (int b = 0; b < count; ++b)
            {
                auto& band = run[b];
                band.b0 += 0.0f, band.b1 += 0.0f, band.b2 += 0.0f, band.a1 += 0.0f, band.a2 += 0.0f;
            }
            runBands<false>(run, count, l, r, n);
        }
        handBackBands(*this, run, count);
    }
}

} // namespace VynDSP
