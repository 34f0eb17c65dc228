/*
 * Runs each channel through three second-order filters in series and blends the result with the
 * dry input. process handles one stereo sample: updateSettings redesigns the coefficients when a
 * knob has moved, then runChannel passes the sample through the bands. Both channels share one set
 * of coefficients, but each band keeps two state values per channel, so left and right never mix.
 * prepare sets the rate the designs depend on and clears the states.
 */
#pragma once

#include "dsp/effects/rack/FXModule.h"
#include "dsp/effects/rack/modules/RackFilterTuning.h"

#include <cmath>

namespace VynDSP
{

// Three-band console equalizer: low shelf at 100 Hz, a sweepable peak (200 Hz to 6 kHz, Q 1.3)
// and a high shelf at 8 kHz, each +-12 dB, in series per channel. A band within 0.05 dB of flat
// is an exact wire, so the centre settings leave the signal bit for bit untouched.
class ParametricEQDSP
{
public:
    static constexpr FXModuleInfo info {FX_EQ,
                                        "eq",
                                        "STUDIO EQ",
                                        "CONSOLE EQ",
                                        "",
                                        {"LOW", "MID G", "MID F", "HIGH", "MIX"},
                                        0.001f,
                                        FXMeter::None,
                                        true,
                                        {"CONSOLE EQ", "3-BAND PARAMETRIC", 210.0f, FXFamily::Filters, 5, "Console EQ",
                                         "Studio Console EQ (3-Band Parametric)"}};

    struct Coefficients
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    };

    void prepare(double rate) noexcept
    {
        sampleRate = rate > 0.0 && std::isfinite(rate) ? rate : 44100.0;
        knobs[0] = -1.0f; // the coefficients depend on the rate
        reset();
    }

    void reset() noexcept
    {
        for (float* z : {lowShelfL, lowShelfR, peakL, peakR, highShelfL, highShelfR})
            z[0] = z[1] = 0.0f;
    }

    void process(float& l, float& r, float p1, float p2, float p3, float p4, float p5) noexcept
    {
        const float mix = p5 / 10.0f;
        // Below 0.01 on the MIX knob the filters stand still with their states kept, and carry on
        // from there when MIX rises.
        if (mix < info.bypassBelowMix)
            return;
        updateSettings(p1, p2, p3, p4);
        const float yL = runChannel(lowShelfL, peakL, highShelfL, l);
        const float yR = runChannel(lowShelfR, peakR, highShelfR, r);
        l = l * (1.0f - mix) + yL * mix;
        r = r * (1.0f - mix) + yR * mix;
    }

    // Band gain in decibels of a gain knob, -12 at 0 to +12 at 10.
    static float gainDb(float knob) noexcept { return 24.0f * knob / 10.0f - 12.0f; }
    // Centre of the peak band for its frequency knob, 200 Hz to 6 kHz.
    static float peakHz(float knob) noexcept { return 200.0f * std::pow(30.0f, knob / 10.0f); }

    double sampleRate = 44100.0;
    float lowShelfL[2] = {0.0f, 0.0f}; // z1, z2
    float lowShelfR[2] = {0.0f, 0.0f};
    float peakL[2] = {0.0f, 0.0f};
    float peakR[2] = {0.0f, 0.0f};
    float highShelfL[2] = {0.0f, 0.0f};
    float highShelfR[2] = {0.0f, 0.0f};

private:
    enum class Band
    {
        LowShelf,
        Peak,
        HighShelf
    };

    static float runBand(const Coefficients& c, float (&z)[2], float x) noexcept
    {
        // Transposed direct form II: z[0] and z[1] carry what past samples add to the next
        // outputs. When a band turns flat its coefficients become 1 and zeros, so the old states
        // drain out over the next two samples.
        const float y = c.b0 * x + z[0];
        z[0] = c.b1 * x - c.a1 * y + z[1];
        z[1] = c.b2 * x - c.a2 * y;
        return y;
    }

    float runChannel(float (&low)[2], float (&peak)[2], float (&high)[2], float x) noexcept
    {
        // The innermost call runs first: low shelf, then peak, then high shelf.
        const float y = runBand(highShelf, high, runBand(peakBand, peak, runBand(lowShelf, low, x)));
        // A non-finite input would otherwise stay in the states for good.
        if (!std::isfinite(y + low[0] + low[1] + peak[0] + peak[1] + high[0] + high[1]))
        {
            // One non-finite term is enough to make the sum non-finite, so all three bands of this
            // channel restart from zero; the other channel keeps its states.
            low[0] = low[1] = peak[0] = peak[1] = high[0] = high[1] = 0.0f;
            return 0.0f;
        }
        return y;
    }

    // The audio-equalizer cookbook's shelves (slope 1) and peaking filter.
    static Coefficients design(Band band, float hz, float gain, float sr) noexcept
    {
        Coefficients c;
        // On a gain knob this covers about 4.98 to 5.02, and the default coefficients returned are
        // the wire.
        if (std::abs(gain) < 0.05f)
            return c;
        // A is the square root of the band's amplitude gain: +12 dB gives A of about 2.0, and the
        // full boost is A * A, about 3.98.
        const float A = std::pow(10.0f, gain / 40.0f);
        const float w = rackOmega(hz, sr);
        const float s = std::sin(w);
        const float cs = std::cos(w);
        float b0, b1, b2, a0, a1, a2;
        if (band == Band::Peak)
        {
            // Swapping A for 1 / A swaps the a and b coefficients, so a cut exactly undoes an
            // equal boost.
            const float alpha = s / 2.6f; // Q 1.3
            a0 = 1.0f + alpha / A;
            b0 = 1.0f + alpha * A;
            b1 = a1 = -2.0f * cs;
            b2 = 1.0f - alpha * A;
            a2 = 1.0f - alpha / A;
        }
        else
        {
            // At slope 1 the gain drops out of the root, which leaves sqrt(2) at every setting.
            const float alpha = s / 2.0f * std::sqrt(2.0f);
            const float beta = 2.0f * std::sqrt(A) * alpha;
            if (band == Band::LowShelf)
            {
                a0 = (A + 1.0f) + (A - 1.0f) * cs + beta;
                b0 = A * ((A + 1.0f) - (A - 1.0f) * cs + beta);
                b1 = 2.0f * A * ((A - 1.0f) - (A + 1.0f) * cs);
                b2 = A * ((A + 1.0f) - (A - 1.0f) * cs - beta);
                a1 = -2.0f * ((A - 1.0f) + (A + 1.0f) * cs);
                a2 = (A + 1.0f) + (A - 1.0f) * cs - beta;
            }
            else
            {
                // The low shelf with the sign of cs flipped, and b1 and a1 negated as well, which
                // mirrors the response from the bottom of the band to the top.
                a0 = (A + 1.0f) - (A - 1.0f) * cs + beta;
                b0 = A * ((A + 1.0f) + (A - 1.0f) * cs + beta);
                b1 = -2.0f * A * ((A - 1.0f) + (A + 1.0f) * cs);
                b2 = A * ((A + 1.0f) + (A - 1.0f) * cs - beta);
                a1 = 2.0f * ((A - 1.0f) - (A + 1.0f) * cs);
                a2 = (A + 1.0f) - (A - 1.0f) * cs - beta;
            }
        }
        if (std::abs(a0) <= 1e-6f)
            a0 = 1.0f;
        // runBand has no a0 term, so the other five are scaled to make it 1.
        c.b0 = b0 / a0;
        c.b1 = b1 / a0;
        c.b2 = b2 / a0;
        c.a1 = a1 / a0;
        c.a2 = a2 / a0;
        return c;
    }

    void updateSettings(float p1, float p2, float p3, float p4) noexcept
    {
        const float now[4] = {p1, p2, p3, p4};
        if (!knobsMoved(knobs, now))
            return;
        const auto sr = static_cast<float>(sampleRate);
        lowShelf = design(Band::LowShelf, 100.0f, gainDb(p1), sr);
        // The peak takes its frequency from the third knob and its gain from the second.
        peakBand = design(Band::Peak, peakHz(p3), gainDb(p2), sr);
        highShelf = design(Band::HighShelf, 8000.0f, gainDb(p4), sr);
    }

    float knobs[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    Coefficients lowShelf, peakBand, highShelf;
};

} // namespace VynDSP
