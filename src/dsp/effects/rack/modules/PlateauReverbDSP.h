#pragma once

#include "dsp/effects/rack/FXModule.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace VynDSP
{

// Dual-mono reverb: four damped combs per channel into two allpass diffusers, with a shimmer
// section that re-reads the wet signal an octave up through two crossfaded, windowed taps and
// feeds it back into the combs.
class PlateauReverbDSP
{
public:
    static constexpr FXModuleInfo info {
        FX_PLATEAU,
        "plateau",
        "PLATEAU REVERB",
        "PLATEAU",
        "",
        {"DECAY", "SIZE", "DAMP", "SHIMMER", "MIX"},
        0.001f,
        FXMeter::None,
        true,
        {"PLATEAU", "VALLEY REVERB", 265.0f, FXFamily::Delays, 7, "Plateau Reverb", "Plateau Reverb (Valley Audio)"}};

    // Largest gain once round the shimmer loop, taken over the band: the shimmer taps, 0.6 into
    // the combs and the combs' gain averaged over frequency, 1/sqrt(1 - decay^2). Each trip moves
    // the sound an octave up, where the combs' peaks no longer line up with it and the damping
    // takes it, so this may exceed what a loop that kept its pitch could stand. What the octave
    // leaves in place, DC and the low beats of the taps' window rate, would ring on in the combs'
    // low resonances, so a high-pass keeps the lowest octaves out of the shimmer feedback. With
    // that, tails die away at every setting.
    static constexpr float maxShimmerLoopGain = 0.72f;
    static constexpr double shimmerHighPassHz = 80.0;

    void prepare(double rate)
    {
        sampleRate = rate > 0.0 && std::isfinite(rate) ? rate : 44100.0;
        for (auto& b : combBuffer)
            b.assign(static_cast<size_t>(0.25 * sampleRate), 0.0f);
        for (auto& b : allpassBuffer)
            b.assign(static_cast<size_t>(0.03 * sampleRate), 0.0f);
        shimmerSpan = std::max<size_t>(256, static_cast<size_t>(0.045 * sampleRate));
        shimmerHighPassPole =
            static_cast<float>(std::exp(-2.0 * 3.14159265358979323846 * shimmerHighPassHz / sampleRate));
        shimmerL.assign(2 * shimmerSpan, 0.0f);
        shimmerR.assign(2 * shimmerSpan, 0.0f);
        knobs[0] = knobs[1] = knobs[2] = knobs[3] = -1.0f;
        reset();
    }

    void reset() noexcept
    {
        for (auto& b : combBuffer)
            std::fill(b.begin(), b.end(), 0.0f);
        for (auto& b : allpassBuffer)
            std::fill(b.begin(), b.end(), 0.0f);
        std::fill(shimmerL.begin(), shimmerL.end(), 0.0f);
        std::fill(shimmerR.begin(), shimmerR.end(), 0.0f);
        for (int i = 0; i < 8; ++i)
        {
            combIndex[i] = 0;
            combDamp[i] = 0.0f;
        }
        for (int i = 0; i < 4; ++i)
            allpassIndex[i] = 0;
        shimmerWriteIndex = 0;
        shimmerPhase = 0.0f;
        shimmerFeedbackL = shimmerFeedbackR = 0.0f;
        for (int c = 0; c < 2; ++c)
            shimmerHighPassIn[c] = shimmerHighPassOut[c] = 0.0f;
    }

    // A comb, then the two diffusers of a side in series; the shimmer re-reads the wet signal.
    std::size_t tailSamples() const noexcept
    {
        return combBuffer[0].size() + allpassBuffer[0].size() + allpassBuffer[1].size() + shimmerL.size();
    }

    void process(float& l, float& r, float p1, float p2, float p3, float p4, float p5) noexcept
    {
        const float mix = p5 / 10.0f;
        if (mix < info.bypassBelowMix || combBuffer[0].empty())
            return;
        updateSettings(p1, p2, p3, p4);

        const float xL = l + 0.6f * shimmerFeedbackL;
        const float xR = r + 0.6f * shimmerFeedbackR;

        float sL = 0.0f, sR = 0.0f;
        for (int c = 0; c < 4; ++c)
        {
            sL += comb(c, xL);
            sR += comb(c + 4, xR);
        }
        sL *= 0.25f;
        sR *= 0.25f;

        const float wetL = diffuse(1, diffuse(0, sL));
        const float wetR = diffuse(3, diffuse(2, sR));

        if (shimmerAmount > 0.005f && shimmerSpan != 0 && !shimmerL.empty())
            runShimmer(wetL, wetR);
        else
            shimmerFeedbackL = shimmerFeedbackR = 0.0f;

        l = l * (1.0f - mix) + wetL * mix;
        r = r * (1.0f - mix) + wetR * mix;
    }

    double sampleRate = 44100.0;
    std::vector<float> combBuffer[8]; // left 1..4, right 1..4
    size_t combIndex[8] = {};
    float combDamp[8] = {};
    std::vector<float> allpassBuffer[4]; // left 1, left 2, right 1, right 2
    size_t allpassIndex[4] = {};
    size_t shimmerSpan = 2048;
    std::vector<float> shimmerL, shimmerR;
    size_t shimmerWriteIndex = 0;
    float shimmerPhase = 0.0f;
    float shimmerFeedbackL = 0.0f;
    float shimmerFeedbackR = 0.0f;
    float shimmerHighPassIn[2] = {};  // last tap sum, left and right
    float shimmerHighPassOut[2] = {}; // last high-passed feedback, left and right

    // The shimmer amount after the loop bound, for the current knobs.
    float effectiveShimmer() const noexcept { return shimmer; }

private:
    float comb(int c, float x) noexcept
    {
        auto& b = combBuffer[c];
        size_t& w = combIndex[c];
        const size_t n = b.size();
        const size_t d = combDelay[c];
        const float v = w >= d ? b[w - d] : b[w - d + n];
        combDamp[c] += (v - combDamp[c]) * dampCoefficient;
        b[w] = combDamp[c] * feedback + x;
        if (++w >= n)
            w = 0;
        return v;
    }

    float diffuse(int a, float u) noexcept
    {
        auto& b = allpassBuffer[a];
        size_t& w = allpassIndex[a];
        const size_t n = b.size();
        const size_t d = allpassDelay[a];
        const float v = w >= d ? b[w - d] : b[w - d + n];
        const float out = v - 0.65f * u;
        b[w] = u + 0.65f * out;
        if (++w >= n)
            w = 0;
        return out;
    }

    static float tap(const std::vector<float>& b, float pos) noexcept
    {
        const size_t s = b.size();
        const size_t i0 = static_cast<size_t>(pos) % s;
        const size_t i1 = i0 + 1 == s ? 0 : i0 + 1;
        const float f = pos - std::floor(pos);
        return (1.0f - f) * b[i0] + f * b[i1];
    }

    void runShimmer(float wetL, float wetR) noexcept
    {
        const float n = static_cast<float>(shimmerSpan);
        const float s = static_cast<float>(shimmerL.size());
        shimmerL[shimmerWriteIndex] = wetL;
        shimmerR[shimmerWriteIndex] = wetR;
        const float p = shimmerPhase;
        float q = p + 0.5f;
        if (q >= 1.0f)
            q -= 1.0f;
        const float w = static_cast<float>(shimmerWriteIndex);
        // The read delay shrinks by one sample per sample while the write position advances by
        // one: each tap plays the wet signal at twice its speed, an octave up, across its window.
        float posA = w - (1.0f - p) * n;
        float posB = w - (1.0f - q) * n;
        while (posA < 0.0f)
            posA += s;
        while (posB < 0.0f)
            posB += s;
        constexpr float twoPi = 6.28318530717958647692f;
        const float wa = (1.0f - std::cos(twoPi * p)) * 0.5f;
        const float wb = (1.0f - std::cos(twoPi * q)) * 0.5f;
        shimmerFeedbackL = highPass(0, shimmer * (wa * tap(shimmerL, posA) + wb * tap(shimmerL, posB)));
        shimmerFeedbackR = highPass(1, shimmer * (wa * tap(shimmerR, posA) + wb * tap(shimmerR, posB)));
        if (++shimmerWriteIndex >= shimmerL.size())
            shimmerWriteIndex = 0;
        float next = p + 1.0f / n;
        if (next >= 1.0f)
            next -= 1.0f;
        shimmerPhase = next;
    }

    // One-pole DC blocker of the shimmer feedback.
    float highPass(int c, float x) noexcept
    {
        const float y = x - shimmerHighPassIn[c] + shimmerHighPassPole * shimmerHighPassOut[c];
        shimmerHighPassIn[c] = x;
        shimmerHighPassOut[c] = y;
        return y;
    }

    static size_t lineDelay(double samples, size_t n) noexcept
    {
        const size_t d = samples > 0.0 ? static_cast<size_t>(samples) : 0;
        return n == 0 ? 0 : std::min(d, n - 1);
    }

    void updateSettings(float p1, float p2, float p3, float p4) noexcept
    {
        if (p1 == knobs[0] && p2 == knobs[1] && p3 == knobs[2] && p4 == knobs[3])
            return;
        if (p2 != knobs[1])
        {
            static constexpr double times[8] = {0.035, 0.047, 0.061, 0.079, 0.037, 0.049, 0.063, 0.083};
            const double z = static_cast<double>(0.6f + 0.8f * p2 / 10.0f);
            for (int c = 0; c < 8; ++c)
                combDelay[c] = lineDelay(times[c] * sampleRate * z, combBuffer[c].size());
            const double first[2] = {0.012 * sampleRate, 0.013 * sampleRate};
            for (int ch = 0; ch < 2; ++ch)
            {
                allpassDelay[2 * ch] = lineDelay(first[ch], allpassBuffer[2 * ch].size());
                allpassDelay[2 * ch + 1] = lineDelay(2.0 * first[ch], allpassBuffer[2 * ch + 1].size());
            }
        }
        knobs[0] = p1;
        knobs[1] = p2;
        knobs[2] = p3;
        knobs[3] = p4;
        feedback = 0.5f + 0.495f * p1 / 10.0f;
        dampCoefficient = 1.0f - (0.1f + 0.85f * p3 / 10.0f);
        // Bound the shimmer loop: 0.6 h / sqrt(1 - g^2) stays below the loop's limit, so the combs
        // cannot run away with the shimmer feeding them; up to DECAY 8.6 the amount is as set.
        const float h = 0.45f * p4 / 10.0f;
        shimmerAmount = h;
        const float bound = maxShimmerLoopGain * std::sqrt(1.0f - feedback * feedback) / 0.6f;
        shimmer = std::min(h, bound);
    }

    float knobs[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    size_t combDelay[8] = {};
    size_t allpassDelay[4] = {};
    float feedback = 0.5f;
    float dampCoefficient = 0.9f;
    float shimmerHighPassPole = 0.994f;
    float shimmerAmount = 0.0f; // as set; below 0.005 the shimmer section stands still
    float shimmer = 0.0f;       // as applied, after the loop bound
};

} // namespace VynDSP
