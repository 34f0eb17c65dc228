#include "dsp/voices/synth/EnvelopeLanes.h"

#include "dsp/simd/VoiceSimd.h"
#include "dsp/voices/synth/SynthVoiceSteps.h"

#include <algorithm>

namespace VynDSP
{

namespace
{
AnalogADSR* envelopeOf(SynthVoice& v, int row) noexcept
{
    auto& set = v.envelopes;
    AnalogADSR* all[EnvelopeLanes::rows] = {&set.pathEnvelope1, &set.pathEnvelope2, &set.pathEnvelope3,
                                            &set.gateEnvelope1, &set.gateEnvelope2, &set.gateEnvelope3};
    return all[row];
}

#if defined(__SSE2__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
// Rows of lanes 0..lanes - 1, rounded up to whole packs of F (the rows hold maxLanes).
template <typename F>
ORVELIN_SIMD_INLINE unsigned stepEnvelopeLanes(EnvelopeLanes::State& s, float (*out)[EnvelopeLanes::maxLanes]) noexcept
{
    using namespace simd;
    using S = Pack<int32_t, F::registerWidth, F::registers>;
    unsigned ended = 0;
    for (int l = 0; l < s.lanes; l += F::width)
    {
        for (int k = 0; k < EnvelopeLanes::rows; ++k)
        {
            if (!s.moves[k])
                continue;
            const int twin = s.twinOf[k];
            if (twin >= 0)
            {
                store(s.level[k] + l, load<F>(s.level[twin] + l));
                store(s.stage[k] + l, load<S>(s.stage[twin] + l));
                store(out[k] + l, load<F>(out[twin] + l));
                continue;
            }
            F level = load<F>(s.level[k] + l);
            S stage = load<S>(s.stage[k] + l);
            const F o = adsrShape::step(level, stage, load<S>(s.gateMode[k] + l), load<F>(s.attack[k] + l),
                                        load<F>(s.decay[k] + l), load<F>(s.sustain[k] + l),
                                        load<F>(s.attackCoefficient[k] + l), load<F>(s.decayCoefficient[k] + l),
                                        load<F>(s.releaseCoefficient[k] + l), load<F>(s.gateCoefficient[k] + l));
            store(s.level[k] + l, level);
            store(s.stage[k] + l, stage);
            store(out[k] + l, o);
        }
        // SynthVoiceSteps::noteEnds: every envelope finished, or the released note has decayed
        // below hearing (the outputs are never NaN, so the loudest is the same in any order).
        S running = broadcast<S>(0);
        F loudest = load<F>(out[0] + l);
        for (int k = 0; k < EnvelopeLanes::rows; ++k)
        {
            running = running | ~eq(load<S>(s.stage[k] + l), static_cast<int32_t>(AnalogADSR::idleStage));
            if (k > 0)
                loudest = max(loudest, load<F>(out[k] + l));
        }
        const auto quiet = andNot(load<S>(s.keyHeld + l), lt(loudest, SynthVoiceSteps::endOfNoteLevel));
        ended |= laneBits(~running | quiet) << l;
    }
    return ended & ((1u << s.lanes) - 1u);
}

unsigned stepEnvelopeLanesSse2(EnvelopeLanes::State& s, float (*out)[EnvelopeLanes::maxLanes]) noexcept
{
    return stepEnvelopeLanes<simd::Pack<float, 4>>(s, out);
}

// The same eight lanes to a register. Nothing from a shared header is defined in this region
// (what it uses is always inlined), so no AVX2 code can stand in for a baseline function.
#pragma GCC push_options
#pragma GCC target("avx2")
unsigned stepEnvelopeLanesAvx2(EnvelopeLanes::State& s, float (*out)[EnvelopeLanes::maxLanes]) noexcept
{
    return stepEnvelopeLanes<simd::Pack<float, 8>>(s, out);
}
#pragma GCC pop_options
#pragma GCC diagnostic pop
#endif
} // namespace

void EnvelopeLanes::gather(SynthVoice* const* voices, int count) noexcept
{
    State& s = state;
    s.lanes = count;
    for (int k = 0; k < rows; ++k)
    {
        bool moves = false;
        bool twins = k != 0 && k != 3;
        for (int l = 0; l < count; ++l)
        {
            SynthVoice& v = *voices[l];
            const AnalogADSR& e = *envelopeOf(v, k);
            s.level[k][l] = e.level;
            s.stage[k][l] = static_cast<int32_t>(e.stage);
            s.gateMode[k][l] = e.gateMode ? -1 : 0;
            s.attack[k][l] = e.attack;
            s.decay[k][l] = e.decay;
            s.sustain[k][l] = e.sustain;
            s.attackCoefficient[k][l] = e.attackCoefficient;
            s.decayCoefficient[k][l] = e.decayCoefficient;
            s.releaseCoefficient[k][l] = e.releaseCoefficient;
            s.gateCoefficient[k][l] = e.gateCoefficient;
            float rest = 0.0f;
            moves = !e.atRest(rest) || moves;
            out[k][l] = rest;
            // Path envelopes 2 and 3 twin path 1's, gate envelopes 2 and 3 gate 1's.
            twins = twins && v.envelopes.envelopeTwin[k < 3 ? k - 1 : k - 2];
        }
        s.moves[k] = moves;
        s.twinOf[k] = twins ? (k < 3 ? 0 : 3) : -1;
    }
    for (int l = 0; l < count; ++l)
        s.keyHeld[l] = voices[l]->note.keyHeld ? -1 : 0;
}

void EnvelopeLanes::scatter(SynthVoice* const* voices) const noexcept
{
    const State& s = state;
    for (int k = 0; k < rows; ++k)
    {
        if (!s.moves[k])
            continue;
        for (int l = 0; l < s.lanes; ++l)
        {
            AnalogADSR& e = *envelopeOf(*voices[l], k);
            e.level = s.level[k][l];
            e.stage = static_cast<uint32_t>(s.stage[k][l]);
        }
    }
}

unsigned EnvelopeLanes::step() noexcept
{
#if defined(__SSE2__)
    return (voiceSimd() == VoiceSimd::avx2 ? stepEnvelopeLanesAvx2 : stepEnvelopeLanesSse2)(state, out);
#else
    State& s = state;
    unsigned ended = 0;
    for (int l = 0; l < s.lanes; ++l)
    {
        bool running = false;
        float loudest = 0.0f;
        for (int k = 0; k < rows; ++k)
        {
            if (s.moves[k])
            {
                uint32_t stage = static_cast<uint32_t>(s.stage[k][l]);
                out[k][l] = adsrShape::step(s.level[k][l], stage, s.gateMode[k][l] != 0, s.attack[k][l], s.decay[k][l],
                                            s.sustain[k][l], s.attackCoefficient[k][l], s.decayCoefficient[k][l],
                                            s.releaseCoefficient[k][l], s.gateCoefficient[k][l]);
                s.stage[k][l] = static_cast<int32_t>(stage);
            }
            running = running || s.stage[k][l] != static_cast<int32_t>(AnalogADSR::idleStage);
            loudest = std::max(loudest, out[k][l]);
        }
        if (!running || (s.keyHeld[l] == 0 && loudest < SynthVoiceSteps::endOfNoteLevel))
            ended |= 1u << l;
    }
    return ended;
#endif
}

} // namespace VynDSP
