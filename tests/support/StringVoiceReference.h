#pragma once

#include "AnalogADSR.h"
#include "dsp/voices/SectionVoices.h"
#include "dsp/voices/mod/AdsrLanes.h"
#include "dsp/voices/osc/OscillatorLanes.h"
#include "dsp/voices/strings/StringVoice.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace VynTest
{

// One voice of the string section rendered on its own, sample by sample, each stage a kernel of
// the section taken over a plain float (the pitch stage and the finishing arithmetic) and the
// oscillators in saw lanes of its own, footage f in lane f. The section's lanes must give each of
// their voices bit for bit what this gives; the checks of the lanes hand it the section's vibrato.
//
// A voice is active exactly while its envelope's stage is not idle.
class StringVoiceReference : public VynDSP::StringVoiceControl
{
public:
    VynDSP::AdsrLanes<1> envelope;
    VynDSP::KeyBalance balance;
    float balanceLowPassState = 0.0f;
    float balanceHighPassState = 0.0f;

    StringVoiceReference()
    {
        for (int lane = 0; lane < VynDSP::SawLanes::maxLanes; ++lane)
            saws.prepare(lane);
    }

    void setSampleRate(double newSampleRate)
    {
        sampleRate = VynDSP::adsrShape::usableRate(newSampleRate);
        envelope.prepare(sampleRate);
        lanesAlone = VynDSP::rateSectionSaws(saws, 3, sampleRate);
    }

    void noteOn(int newKey, float newVelocity, const VynDSP::StringsParams& params, int newChannel)
    {
        StringVoiceControl::noteOn(newKey, newVelocity, params, newChannel);
        pitch.start(0, newKey, voiceIndex, params.temperament);
        envelope.start(0, envelopeTimes(params));
        balance = keyBalance(params);
    }

    void setPressure(float newPressure) noexcept
    {
        pitch.pressure[0] = newPressure > 0.0f ? std::min(newPressure, 1.0f) : 0.0f;
    }
    void setNoteBend(float semitones) noexcept { pitch.setNoteBend(0, std::isfinite(semitones) ? semitones : 0.0f); }

    void prepareBlock(const VynDSP::StringsParams& params)
    {
        if (!envelope.isActive(0))
            return;
        envelope.set(0, envelopeTimes(params));
        balance = keyBalance(params);
    }

    void reset() noexcept
    {
        for (int lane = 0; lane < 3; ++lane)
            saws.setPhase(lane, 0.0);
        envelope.reset(0);
        balance = VynDSP::KeyBalance {};
        balanceLowPassState = 0.0f;
        balanceHighPassState = 0.0f;
        pitch.vibratoElapsed[0] = 0.0f;
        StringVoiceControl::reset();
    }

    // One mono sample. vibratoValue is the section's shared vibrato wave (-1..1).
    float process(const VynDSP::StringsParams& params, float pitchMultiplier, float pitchBendSemitones,
                  double vibratoValue) noexcept
    {
        using namespace VynDSP;
        if (!envelope.isActive(0))
            return 0.0f;
        const float e = stepLaneAlone(envelope, 0);
        if (!envelope.isActive(0))
            return 0.0f;

        using Step = stringpitch::Step<float>;
        const StringPitchKnobs knobs(params, sampleRate);
        const float cents = Step::cents(knobs, knobs.vibratoCents(vibratoValue), true, pitch, 0);
        double frequency;
        Step::frequency(cents, static_cast<double>(stringvoice::pitchFactor(pitchBendSemitones, 12.0f)),
                        static_cast<double>(pitchMultiplier), pitch, 0, &frequency);
        const bool on[3] = {params.scale16, params.scale8, params.scale4};
        const int footages = int(on[0]) + int(on[1]) + int(on[2]);
        if (footages == 0)
            return 0.0f;

        constexpr double footageRatio[3] = {0.5, 1.0, 2.0};
        const bool moving = true;
        uint64_t sounding = 0;
        for (int f = 0; f < 3; ++f)
        {
            if (!on[f])
                continue;
            Step::retune(saws.tuning(), f, &frequency, footageRatio[f], &moving, sampleRate, lanesAlone);
            sounding |= uint64_t {1} << f;
        }
        // The footages that are off read 0, which leaves the sum 0 + 16' + 8' + 4' as it is.
        alignas(64) float out[SawLanes::maxLanes] = {};
        renderSectionSaws(kernelSetFor(1), saws, sectionSaws(sounding, lanesAlone, 0, 8), out, 1);
        const float sum = ((0.0f + out[0]) + out[1]) + out[2];
        return finishKernel(e, sum, footageDivisor(footages), balance.lowPassOn, balance.lowPassCoef,
                            balanceLowPassState, balance.highPassOn, balance.highPassCoef, balanceHighPassState,
                            velocity, balance.gain);
    }

private:
    VynDSP::StringPitchLanes<1> pitch;
    VynDSP::SawLanes saws;
    uint64_t lanesAlone = 0; // the footages' lanes past the lane kernels' range
};

} // namespace VynTest
