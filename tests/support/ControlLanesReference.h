#pragma once

#include "dsp/simd/SimdMath.h"
#include "dsp/voices/mod/GlobalLFO.h"
#include "dsp/voices/synth/GroupControlLanes.h"

#include <cmath>

namespace VynTest
{

// One sample of LFO k of a control slot, written plainly for one voice (GlobalLFO::tick with no
// host position): the reference the control lanes' LFO steps are held to. Switched off it reads
// as silence and stands still; on, it steps at `pace` and draws its held values from `source`.
// Returns its output.
inline float referenceStepLfo(VynDSP::GroupControlLanes::Lanes& s, int slot, int k, const VynDSP::LFOParams& params,
                              const VynDSP::LfoSource::Pace& pace, VynDSP::LfoSource& source) noexcept
{
    using namespace VynDSP;
    if (!params.on)
    {
        s.output[k][slot] = 0.0f;
        return 0.0f;
    }
    const double fade = lfoSteps::fade(s.elapsed[k][slot], pace.step, pace.delay, pace.fadeTime);
    lfoSteps::advancePhase(s.phase[k][slot], pace.increment);
    if (lfoSteps::advanceHold(s.holdPhase[k][slot], pace.increment))
    {
        s.holdPhase[k][slot] -= std::floor(s.holdPhase[k][slot]);
        s.heldValue[k][slot] = source.randomRange(source.random);
    }
    const double phase = s.phase[k][slot];
    float shape;
    switch (params.wave)
    {
    case 0:
        shape = static_cast<float>(simd::sineOfCycles(phase));
        break;
    case 3:
        shape = s.heldValue[k][slot];
        break;
    default:
        shape = static_cast<float>(lfoSteps::wave(params.wave, phase));
        break;
    }
    s.fadeOut[k][slot] = static_cast<float>(fade);
    const float y = shape * static_cast<float>(fade);
    s.output[k][slot] = y;
    return y;
}

} // namespace VynTest
