/*
 * Simulates a rotating speaker by saturating the input, splitting it into two bands and reading
 * each band back through a moving delay with a moving level. prepare sizes four equal circular
 * buffers, and until it has run process leaves the input alone. Each sample is written at one
 * shared index before the delays are read relative to it, and the index advances last. Speeds,
 * phases and filter states carry over between calls, and even a mix of 0 keeps them running, so
 * raising the mix does not restart the rotors.
 */
#pragma once

#include "dsp/core/DspMath.h"
#include "dsp/effects/rack/FXModule.h"
#include "dsp/effects/rack/modules/SpatialDelayRead.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace VynDSP
{

// Two-rotor cabinet: an 800 Hz crossover splits horn and drum, each rotor's Doppler is a
// modulated delay and its beam an amplitude swing; the rotors glide to a new speed with the
// inertia of a horn (quicker) and a drum (slower).
class RotarySpeakerDSP
{
public:
    static constexpr FXModuleInfo info {FX_ROTARY,
                                        "rotary",
                                        "ROTARY SPEAKER",
                                        "ROTARY SPEAKER",
                                        "LESLIE CABINET",
                                        {"SPEED", "ROTOR", "DRIVE", "DEPTH", "MIX"},
                                        0.0f,
                                        FXMeter::None,
                                        true,
                                        {"ROTARY SPEAKER", "LESLIE CABINET", 245.0f, FXFamily::Modulation, 5,
                                         "Rotary Speaker", "Rotary Speaker (Leslie Cabinet)"}};

    void prepare(double rate)
    {
        sampleRate = rate > 1000.0 && std::isfinite(rate) ? rate : 44100.0;
        // The longest delay at full depth is 11.5 ms, well inside 35 ms. At 44.1 kHz 35 ms is only
        // 1543 samples, so the minimum of 2048 applies; at 96 kHz the length is 3360.
        bufferLength = std::max<std::uint64_t>(2048, static_cast<std::uint64_t>(std::floor(0.035 * sampleRate)));
        const size_t n = static_cast<size_t>(bufferLength);
        hornL.assign(n, 0.0f);
        hornR.assign(n, 0.0f);
        drumL.assign(n, 0.0f);
        drumR.assign(n, 0.0f);
        // One-pole step for 800 Hz, about 0.105 at 48 kHz; the upper clamp takes hold at rates
        // below roughly 11.2 kHz.
        crossover = std::clamp(static_cast<float>(2.0 * 3.14159265358979323846 * 800.0 / sampleRate), 0.01f, 0.45f);
        reset();
    }

    // The rotors start from their resting speeds after every reset and glide to the knob's rate.
    void reset() noexcept
    {
        for (auto* b : {&hornL, &hornR, &drumL, &drumR})
            std::fill(b->begin(), b->end(), 0.0f);
        // An index kept from a longer buffer could lie past the end of a newly sized one.
        write = 0;
        hornSpeed = 1.0f;
        drumSpeed = 0.8f;
        hornPhase = drumPhase = 0.0;
        lowL = lowR = 0.0f;
    }

    std::size_t tailSamples() const noexcept { return hornL.size(); }

    void process(float& l, float& r, float p1, float p2, float p3, float p4, float p5) noexcept
    {
        if (bufferLength == 0)
            return;
        constexpr double twoPi = 2.0 * 3.14159265358979323846;
        const float mix = std::clamp(p5 / 10.0f, 0.0f, 1.0f);
        const float rate = 0.8f + 0.6f * p1;
        // The targets differ as well as the glide: p1 = 10 gives a rate of 6.8, so the horn heads
        // for 7.82 Hz and the drum for 5.78 Hz. The horn's time constant is about 2860 samples,
        // the drum's about 5560.
        hornSpeed += 0.00035f * (1.15f * rate - hornSpeed);
        drumSpeed += 0.00018f * (0.85f * rate - drumSpeed);

        const float drive = 1.0f + 0.35f * p3;
        // Saturating before the split sends the added harmonics through the crossover too.
        const float xL = fastTanh(drive * l);
        const float xR = fastTanh(drive * r);
        lowL += crossover * (xL - lowL);
        lowR += crossover * (xR - lowR);
        // The horn band is the input minus the low-pass, so the two bands add up to the saturated
        // signal again.
        hornL[write] = xL - lowL;
        hornR[write] = xR - lowR;
        drumL[write] = lowL;
        drumR[write] = lowR;

        hornPhase += hornSpeed * twoPi / sampleRate;
        // One subtraction is enough because a step is a tiny part of a turn at the rates prepare
        // accepts.
        if (hornPhase >= twoPi)
            hornPhase -= twoPi;
        drumPhase += drumSpeed * twoPi / sampleRate;
        if (drumPhase >= twoPi)
            drumPhase -= twoPi;
        const double d = p4 / 10.0;

        const double sh = std::sin(hornPhase);
        const double ch = std::cos(hornPhase); // sin(horn + pi/2)
        const double sd = std::sin(drumPhase);
        const double w = static_cast<double>(write);
        const double sr = sampleRate;
        // At 48 kHz and full depth the horn delay swings 105.6 samples around 384. The right side
        // uses the cosine, a quarter turn away from the left.
        const float hL = readLinearWrapped(hornL, w - (0.008 * sr + 0.0022 * sr * d * sh));
        const float hR = readLinearWrapped(hornR, w - (0.008 * sr + 0.0022 * sr * d * ch));
        // The drum's two sides move in opposition: as one delay grows the other shrinks by the
        // same amount, at most 72 samples around 480 at 48 kHz.
        const float dL = readLinearWrapped(drumL, w - (0.01 * sr + 0.0015 * sr * d * sd));
        const float dR = readLinearWrapped(drumR, w - (0.01 * sr - 0.0015 * sr * d * sd));
        write = (write + 1) % bufferLength;

        const float q = std::clamp(p2 / 10.0f, 0.0f, 1.0f);
        // p2 trades the drum against the horn: 0 gives levels of 1 and 0.4, 10 gives 0.4 and 1.2,
        // and they meet near 4.3.
        const float drumLevel = 1.0f - 0.6f * q;
        const float hornLevel = 0.4f + 0.8f * q;
        const float df = static_cast<float>(d);
        // Each level peaks at 1 whatever the depth range does at full swing: with df and sh at 1
        // the left horn factor is 1 while the right one falls to 0.4.
        const float wetL = (0.75f + 0.25f * df * static_cast<float>(sd)) * dL * drumLevel +
                           (0.7f + 0.3f * df * static_cast<float>(sh)) * hL * hornLevel;
        const float wetR = (0.75f - 0.25f * df * static_cast<float>(sd)) * dR * drumLevel +
                           (0.7f - 0.3f * df * static_cast<float>(sh)) * hR * hornLevel;

        l = l * (1.0f - mix) + wetL * mix;
        r = r * (1.0f - mix) + wetR * mix;
    }

    double sampleRate = 44100.0;
    std::uint64_t bufferLength = 0;
    std::vector<float> hornL, hornR, drumL, drumR;
    std::uint64_t write = 0;
    float hornSpeed = 1.0f; // Hz
    float drumSpeed = 0.8f; // Hz
    double hornPhase = 0.0, drumPhase = 0.0;
    float lowL = 0.0f, lowR = 0.0f;

private:
    float crossover = 0.1f;
};

} // namespace VynDSP
