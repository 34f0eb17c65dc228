#pragma once

#include "dsp/effects/rack/FXModule.h"

namespace VynDSP
{

// Mid/side matrix with a tilt around two low-passed paths. It is two filter states and a few
// multiplies, so the rack runs its steps inline in its slot processing; this class carries the
// row and the state only.
class MidSideMatrixDSP
{
public:
    static constexpr FXModuleInfo info {FX_MSMATRIX,
                                        "msmatrix",
                                        "BOGAUDIO M/S",
                                        "BOGAUDIO M/S",
                                        "STEREO EXPANDER",
                                        {"WIDTH", "MID GAIN", "SIDE GAIN", "EQ TILT", "MIX"},
                                        0.0f,
                                        FXMeter::None,
                                        true,
                                        {"BOGAUDIO M/S", "STEREO EXPANDER", 220.0f, FXFamily::Modulation, 11,
                                         "Bogaudio M/S Matrix", "Bogaudio M/S Matrix (Stereo Expander)"}};

    void prepare(double rate) noexcept
    {
        sampleRate = rate > 1000.0 && rate < 1.0e7 ? rate : 44100.0;
        reset();
    }
    void reset() noexcept { lowMid = lowSide = 0.0f; }

    double sampleRate = 44100.0;
    float lowMid = 0.0f;
    float lowSide = 0.0f;
};

} // namespace VynDSP
