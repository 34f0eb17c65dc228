/*
 * Turns an LFO's settings, the tempo and the sample rate into one output value per sample. The
 * settings first become a cached pace, so repeated calls with the same inputs skip the divisions.
 * Each sample then moves the elapsed time and fade, next the phase and the hold clock, and last
 * reads the wave at the new phase and scales it by the fade. With sync on and the host playing,
 * the phase is taken from the host position instead of being accumulated.
 */
#include "dsp/voices/mod/GlobalLFO.h"

#include "dsp/simd/SimdMath.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace VynDSP
{

namespace
{
struct SyncDivision
{
    double beats;
    const char* name;
};
// Longest first, indexed by the sync setting. D is one and a half times the plain length and T two
// thirds: 1/4D is 1.5 beats, 1/4T is 2/3.
constexpr SyncDivision syncDivisions[numLfoSyncDivisions] = {
    {16.0, "4/1"},    {8.0, "2/1"},        {4.0, "1/1"},   {3.0, "1/2D"},        {8.0 / 3.0, "1/1T"}, {2.0, "1/2"},
    {1.5, "1/4D"},    {4.0 / 3.0, "1/2T"}, {1.0, "1/4"},   {0.75, "1/8D"},       {2.0 / 3.0, "1/4T"}, {0.5, "1/8"},
    {0.375, "1/16D"}, {1.0 / 3.0, "1/8T"}, {0.25, "1/16"}, {1.0 / 6.0, "1/16T"}, {0.125, "1/32"},
};
} // namespace

double getLfoSyncBeats(int index)
{
    return index >= 0 && index < numLfoSyncDivisions ? syncDivisions[index].beats : 1.0;
}

const char* getLfoSyncDivisionName(int index)
{
    return index >= 0 && index < numLfoSyncDivisions ? syncDivisions[index].name : "1/4";
}

namespace
{
constexpr double fallbackLfoRate = 44100.0;
constexpr double minTempo = 20.0;
constexpr double maxTempo = 360.0;
constexpr double fallbackTempo = 120.0;
constexpr double minFadeSeconds = 0.01;
// No LFO setting comes near this; it only keeps a corrupt rate from stalling the phase wrap.
constexpr double maxIncrement = 0.5;

double usableLfoRate(double rate)
{
    return (std::isfinite(rate) && rate > 0.0) ? rate : fallbackLfoRate;
}
} // namespace

void LfoSource::setSampleRate(double newSampleRate)
{
    sampleRate = usableLfoRate(newSampleRate);
}

LfoSource::Pace LfoSource::paceFor(const LFOParams& params, double bpm) const noexcept
{
    // Comparing bit patterns lets a NaN setting match itself and hit the cache. The final true
    // never equals the default entry, so the first call always computes.
    const PaceInputs inputs {std::bit_cast<uint64_t>(sampleRate),
                             std::bit_cast<uint64_t>(bpm),
                             std::bit_cast<uint32_t>(params.speed),
                             std::bit_cast<uint32_t>(params.delay),
                             std::bit_cast<uint32_t>(params.fadeTime),
                             params.syncRate,
                             params.sync,
                             true};
    if (inputs == paceInputs)
        return lastPace;
    const double rate = usableLfoRate(sampleRate);
    Pace pace;
    pace.step = 1.0 / rate;
    pace.delay = std::isfinite(params.delay) ? params.delay : 0.0;
    // A NaN fails the comparison and also gets the minimum, so the fade never divides by zero.
    pace.fadeTime = params.fadeTime > minFadeSeconds ? params.fadeTime : minFadeSeconds;
    if (params.sync)
    {
        const double beats = getLfoSyncBeats(params.syncRate);
        const double tempo = std::isfinite(bpm) ? std::clamp(bpm, minTempo, maxTempo) : fallbackTempo;
        // Cycles per second over samples per second: 120 BPM at 1 beat and 44100 Hz gives 2 /
        // 44100, about 0.000045 cycles a sample.
        pace.increment = tempo / (60.0 * beats) / rate;
    }
    else
    {
        double increment = params.speed / rate;
        // Written as a negation so that NaN stops the phase just as a negative speed does.
        if (!(increment >= 0.0))
            increment = 0.0;
        pace.increment = std::min(increment, maxIncrement);
    }
    paceInputs = inputs;
    lastPace = pace;
    return pace;
}

void GlobalLFO::tick(const LFOParams& params, double bpm, double ppq, bool playing)
{
    // Off silences the output but keeps phase and elapsed time, so switching it back on
    // neither jumps the phase nor restarts the delay.
    if (!params.on)
    {
        output = 0.0f;
        return;
    }
    step(params, paceFor(params, bpm), hostPhaseOf(params, ppq, playing));
}

void GlobalLFO::tickRun(const LFOParams& params, double bpm, double ppq, bool playing, int count)
{
    if (count <= 0)
        return;
    if (!params.on)
    {
        output = 0.0f;
        return;
    }
    const Pace pace = paceFor(params, bpm);
    const double hostPhase = hostPhaseOf(params, ppq, playing);
    // Every tick but the last moves only what the next one reads: the time (the fade is worked
    // out from it alone), the phase and the hold clock with its draws.
    for (int i = 1; i < count; ++i)
    {
        // Added step by step, since count times step could round differently from single ticks.
        elapsed = elapsed + pace.step;
        advanceClocks(hostPhase, pace.increment);
    }
    step(params, pace, hostPhase);
}

double GlobalLFO::hostPhaseOf(const LFOParams& params, double ppq, bool playing)
{
    if (!(params.sync && playing && ppq >= 0.0 && std::isfinite(ppq)))
        return -1.0;
    const double beats = getLfoSyncBeats(params.syncRate);
    // With 4 beats a cycle, position 5.0 leaves 1.0, which is phase 0.25.
    double r = std::fmod(ppq, beats);
    if (r < 0.0)
        r += beats;
    return r / beats;
}

void GlobalLFO::advanceClocks(double hostPhase, double increment)
{
    if (hostPhase >= 0.0)
        phase = hostPhase;
    else
        lfoSteps::advancePhase(phase, increment);
    // The hold clock runs on the increment even while the host sets the phase.
    if (lfoSteps::advanceHold(holdPhase, increment))
    {
        // Removes several whole cycles at once if need be (2.3 becomes 0.3), with a single draw.
        holdPhase -= std::floor(holdPhase);
        heldValue = randomRange(random);
    }
}

void GlobalLFO::step(const LFOParams& params, const Pace& pace, double hostPhase)
{
    fade = static_cast<float>(lfoSteps::fade(elapsed, pace.step, pace.delay, pace.fadeTime));

    advanceClocks(hostPhase, pace.increment);

    float shape;
    switch (params.wave)
    {
    case 0:
        shape = static_cast<float>(simd::sineOfCycles(phase));
        break;
    case 3:
        shape = heldValue;
        break;
    default:
        shape = static_cast<float>(lfoSteps::wave(params.wave, phase));
        break;
    }

    output = shape * fade;
}

} // namespace VynDSP
