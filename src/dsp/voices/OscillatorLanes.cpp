#include "dsp/voices/OscillatorLanes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace VynDSP
{

namespace
{

// The sawtooth oscillators the lane path renders: a plain sawtooth whose phase is in range, with
// no sync correction owed, and an increment small enough that one subtraction wraps the phase.
bool takesSawLanes(const PolyBLEPOscillator& o) noexcept
{
    return o.waveIndex < PolyBLEPOscillator::firstWavetableWave && o.shape == PolyBLEPOscillator::saw &&
           !o.syncedLastSample && o.phase >= 0.0 && o.phase < 1.0 && o.phaseIncrement > 0.0 &&
           o.phaseIncrement < 0.25;
}

} // namespace

struct OscillatorLanes
{
    static void renderSawQuad(PolyBLEPOscillator* const* osc, float* const* out, int lanes, int subSamples) noexcept;
};

#if defined(__SSE2__)
// Four sawtooth oscillators side by side; unused lanes repeat lane 0 and are never written
// back. The arithmetic is render's, operation for operation (phase and corrections in double,
// the wave in float), so every lane's samples equal its own render calls bit for bit.
void OscillatorLanes::renderSawQuad(PolyBLEPOscillator* const* osc, float* const* out, int lanes,
                                    int subSamples) noexcept
{
    PolyBLEPOscillator* lane[4];
    for (int l = 0; l < 4; ++l)
        lane[l] = osc[l < lanes ? l : 0];
    __m128d phaseLo = _mm_setr_pd(lane[0]->phase, lane[1]->phase);
    __m128d phaseHi = _mm_setr_pd(lane[2]->phase, lane[3]->phase);
    const __m128d dtLo = _mm_setr_pd(lane[0]->phaseIncrement, lane[1]->phaseIncrement);
    const __m128d dtHi = _mm_setr_pd(lane[2]->phaseIncrement, lane[3]->phaseIncrement);
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d two = _mm_set1_pd(2.0);
    const __m128d edgeLo = _mm_sub_pd(one, dtLo);
    const __m128d edgeHi = _mm_sub_pd(one, dtHi);
    __m128 pending = _mm_setr_ps(lane[0]->pendingResidual, lane[1]->pendingResidual, lane[2]->pendingResidual,
                                 lane[3]->pendingResidual);
    __m128 state =
        _mm_setr_ps(lane[0]->outputState, lane[1]->outputState, lane[2]->outputState, lane[3]->outputState);
    const __m128 coefficient = _mm_setr_ps(lane[0]->outputCoefficient, lane[1]->outputCoefficient,
                                           lane[2]->outputCoefficient, lane[3]->outputCoefficient);
    alignas(16) float drift[4] = {lane[0]->driftValue, lane[1]->driftValue, lane[2]->driftValue,
                                  lane[3]->driftValue};
    bool drifting[4];
    for (int l = 0; l < 4; ++l)
        drifting[l] = l < lanes && lane[l]->driftAmount > 0.001f;

    alignas(16) float samples[4][4];
    for (int i = 0; i < subSamples; ++i)
    {
        const __m128 u = _mm_movelh_ps(_mm_cvtpd_ps(_mm_sub_pd(_mm_mul_pd(two, phaseLo), one)),
                                       _mm_cvtpd_ps(_mm_sub_pd(_mm_mul_pd(two, phaseHi), one)));
        // The small parabola rounds the ramp a little, as a real integrator's does.
        const __m128 curve = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(u, u), _mm_set1_ps(0.3333f)), _mm_set1_ps(-0.08f));
        // The band-limiting corrections are non-zero only within one increment of the wrap.
        const int nearEdge = _mm_movemask_pd(_mm_or_pd(_mm_cmplt_pd(phaseLo, dtLo), _mm_cmpgt_pd(phaseLo, edgeLo))) |
                             _mm_movemask_pd(_mm_or_pd(_mm_cmplt_pd(phaseHi, dtHi), _mm_cmpgt_pd(phaseHi, edgeHi)));
        __m128 step = _mm_setzero_ps();
        __m128 ramp = _mm_setzero_ps();
        if (nearEdge != 0)
        {
            alignas(16) double p[4], d[4];
            _mm_store_pd(p, phaseLo);
            _mm_store_pd(p + 2, phaseHi);
            _mm_store_pd(d, dtLo);
            _mm_store_pd(d + 2, dtHi);
            alignas(16) float s[4], r[4];
            for (int l = 0; l < 4; ++l)
            {
                s[l] = PolyBLEPOscillator::stepResidual(p[l], d[l]);
                r[l] = PolyBLEPOscillator::rampResidual(p[l], d[l]);
            }
            step = _mm_load_ps(s);
            ramp = _mm_load_ps(r);
        }
        __m128 b = _mm_add_ps(_mm_add_ps(_mm_sub_ps(u, step), curve), _mm_mul_ps(_mm_set1_ps(0.64f), ramp));
        b = _mm_add_ps(b, pending);
        pending = _mm_setzero_ps();

        // The pitch drift moves every eighth sample of each oscillator.
        for (int l = 0; l < 4; ++l)
        {
            if (!drifting[l])
                continue;
            PolyBLEPOscillator& o = *lane[l];
            o.driftCounter = static_cast<int32_t>((static_cast<uint32_t>(o.driftCounter) + 1u) & 0x7fffffffu);
            if ((o.driftCounter & 7) == 0)
            {
                o.stepDrift();
                drift[l] = o.driftValue;
            }
        }
        const __m128 speed = _mm_add_ps(_mm_set1_ps(1.0f), _mm_load_ps(drift));
        const __m128d nextLo = _mm_add_pd(phaseLo, _mm_mul_pd(_mm_cvtps_pd(speed), dtLo));
        const __m128d nextHi = _mm_add_pd(phaseHi, _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(speed, speed)), dtHi));
        phaseLo = _mm_sub_pd(nextLo, _mm_and_pd(_mm_cmpge_pd(nextLo, one), one));
        phaseHi = _mm_sub_pd(nextHi, _mm_and_pd(_mm_cmpge_pd(nextHi, one), one));
        const __m128d zero = _mm_setzero_pd();
        const int inRange = _mm_movemask_pd(_mm_and_pd(_mm_cmpge_pd(phaseLo, zero), _mm_cmplt_pd(phaseLo, one))) |
                            (_mm_movemask_pd(_mm_and_pd(_mm_cmpge_pd(phaseHi, zero), _mm_cmplt_pd(phaseHi, one))) << 2);
        if (inRange != 0xf)
        {
            alignas(16) double n[4];
            _mm_store_pd(n, nextLo);
            _mm_store_pd(n + 2, nextHi);
            for (int l = 0; l < 4; ++l)
                n[l] = PolyBLEPOscillator::wrapToCycle(n[l]);
            phaseLo = _mm_load_pd(n);
            phaseHi = _mm_load_pd(n + 2);
        }

        state = _mm_add_ps(state, _mm_mul_ps(_mm_sub_ps(b, state), coefficient));
        _mm_store_ps(samples[i], state);
    }

    if (subSamples <= 0)
        return;
    alignas(16) double phase[4];
    _mm_store_pd(phase, phaseLo);
    _mm_store_pd(phase + 2, phaseHi);
    alignas(16) float last[4];
    _mm_store_ps(last, state);
    for (int l = 0; l < lanes; ++l)
    {
        PolyBLEPOscillator& o = *lane[l];
        for (int i = 0; i < subSamples; ++i)
            out[l][i] = samples[i][l];
        o.plainPulseWidth();
        o.phase = phase[l];
        o.pendingResidual = 0.0f;
        o.syncedLastSample = false;
        o.shaperPrimed = false;
        o.outputState = last[l];
    }
}
#else
void OscillatorLanes::renderSawQuad(PolyBLEPOscillator* const* osc, float* const* out, int lanes,
                                    int subSamples) noexcept
{
    for (int l = 0; l < lanes; ++l)
        for (int i = 0; i < subSamples; ++i)
            out[l][i] = osc[l]->render(false, 0.0, nullptr, nullptr);
}
#endif

void renderOscillatorsFree(PolyBLEPOscillator* const* osc, float* const* out, int count, int subSamples) noexcept
{
    PolyBLEPOscillator* group[4];
    float* groupOut[4];
    int members = 0;
    for (int k = 0; k < count; ++k)
    {
        if (!takesSawLanes(*osc[k]))
        {
            for (int i = 0; i < subSamples; ++i)
                out[k][i] = osc[k]->render(false, 0.0, nullptr, nullptr);
            continue;
        }
        group[members] = osc[k];
        groupOut[members] = out[k];
        if (++members == 4)
        {
            OscillatorLanes::renderSawQuad(group, groupOut, members, subSamples);
            members = 0;
        }
    }
    if (members > 0)
        OscillatorLanes::renderSawQuad(group, groupOut, members, subSamples);
}

} // namespace VynDSP
