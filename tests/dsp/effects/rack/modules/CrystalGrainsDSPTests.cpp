#include "dsp/effects/rack/modules/CrystalGrainsDSP.h"

#include "../RackHarness.h"
#include "Spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace VynDSP;
using orvelin::test::RackHarness;

// A sine through the grains comes out at the interval of PITCH: the strongest partial of the
// settled output is measured. Long grains, no feedback, no detune.
TEST(CrystalGrainsDSP, PitchTransposesByItsIntervalPoints)
{
    struct Case
    {
        float pitch;
        double semitones;
    };
    const Case cases[] = {{0.0f, -12.0}, {5.0f, 7.0}, {10.0f, 24.0}, {2.5f, -3.5}};
    constexpr double rate = 48000.0;
    constexpr double inputHz = 330.0;
    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ(CrystalGrainsDSP::semitonesAt(c.pitch), static_cast<float>(c.semitones)) << c.pitch;

        RackHarness h(rate);
        h.setSlot(0, FX_CRYSTAL, {c.pitch, 10, 0, 0, 10});
        const auto out = h.run(orvelin::test::sineWave(65536 + 32768, inputHz, rate, 0.3f)).left;
        const std::vector<float> tail(out.end() - 65536, out.end());
        const auto power = orvelin::test::windowedPowerSpectrum(tail);
        const auto peak = std::max_element(power.begin() + 1, power.end()) - power.begin();
        const double measured = static_cast<double>(peak) * rate / 65536.0;
        const double expected = inputHz * std::pow(2.0, c.semitones / 12.0);
        EXPECT_NEAR(measured, expected, expected * 0.01) << "PITCH " << c.pitch;
    }
}

// A full pool skips the spawn but the counter starts a new interval all the same.
TEST(CrystalGrainsDSP, AFullPoolSpawnsNothingAndRestartsTheCounter)
{
    CrystalGrainsDSP m;
    m.prepare(48000.0);
    for (auto& g : m.grains)
    {
        g.active = true;
        g.length = 1.0e6f;
    }
    const auto state = m.randomState;
    float l = 0.0f, r = 0.0f;
    for (int i = 0; i < 300; ++i) // SIZE 0: 25 ms grains, a spawn every 300 samples
        m.process(l, r, 5, 0, 0, 0, 10);
    EXPECT_EQ(m.spawnCounter, 0);
    EXPECT_EQ(m.randomState, state); // no draw without a free grain
}
