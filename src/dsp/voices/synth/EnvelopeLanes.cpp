#include "dsp/voices/synth/EnvelopeLanes.h"

#include "dsp/simd/VoiceSimd.h"
#include "dsp/voices/synth/SynthVoiceSteps.h"

#include <algorithm>

namespace VynDSP
{

namespace
{
using Set = SynthVoice::EnvelopeSet;
constexpr AnalogADSR Set::*envelopeRows[EnvelopeLanes::rows] = {&Set::pathEnvelope1, &Set::pathEnvelope2,
                                                                &Set::pathEnvelope3, &Set::gateEnvelope1,
                                                                &Set::gateEnvelope2, &Set::gateEnvelope3};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
// Rows of lanes 0..lanes - 1, rounded up to whole packs of F (the rows hold maxLanes).
template <typename F>
ORVELIN_SIMD_INLINE unsigned stepEnvelopeLanes(EnvelopeLanes::State& s, float (*out)[EnvelopeLanes::maxLanes]) noexcept
{
    using namespace simd;
    using namespace simd::control;
    using S = Pack<int32_t, F::registerWidth, F::registers>;
    unsigned ended = 0;
    unsigned leaving[EnvelopeLanes::rows] {}; // bit l: lane l left the row's one stage
    for (int l = 0; l < s.lanes; l += F::width)
    {
        for (int k = 0; k < EnvelopeLanes::rows; ++k)
        {
            if (!s.moves[k])
                continue;
            // A twin's level and stage are its row's (scatter hands them back from there).
            const int twin = s.twinOf[k];
            if (twin >= 0)
            {
                store(out[k] + l, load<F>(out[twin] + l));
                continue;
            }
            F level = load<F>(s.level[k] + l);
            S stage = load<S>(s.stage[k] + l);
            F o;
            // Where every lane is in the decay (or every one in the release) and none in gate mode,
            // adsrShape::step takes that stage's branch alone: so does this, with no test of the
            // other stages.
            if (s.only[k] == static_cast<int32_t>(AnalogADSR::decayStage))
            {
                const F sustain = load<F>(s.sustain[k] + l);
                const F fall = adsrShape::decayed(level, load<F>(s.decay[k] + l), sustain,
                                                  load<F>(s.decayCoefficient[k] + l));
                const auto there = adsrShape::arrived(fall, level, sustain);
                const F next = select(there, sustain, fall);
                stage = pickStage(there, AnalogADSR::sustainStage, stage);
                leaving[k] |= laneBits(there) << l;
                level = keep(finite(next), next);
                o = adsrShape::output(level);
            }
            else if (s.only[k] == static_cast<int32_t>(AnalogADSR::releaseStage))
            {
                const F fall = adsrShape::released(level, load<F>(s.releaseCoefficient[k] + l));
                const auto over = le(fall, adsrShape::releaseEndLevel);
                const F next = clearWhere(over, fall);
                stage = pickStage(over, AnalogADSR::idleStage, stage);
                leaving[k] |= laneBits(over) << l;
                level = keep(finite(next), next);
                o = adsrShape::output(level);
            }
            else
            {
                o = adsrShape::step(level, stage, load<S>(s.gateMode[k] + l), load<F>(s.attack[k] + l),
                                    load<F>(s.decay[k] + l), load<F>(s.sustain[k] + l),
                                    load<F>(s.attackCoefficient[k] + l), load<F>(s.decayCoefficient[k] + l),
                                    load<F>(s.releaseCoefficient[k] + l), load<F>(s.gateCoefficient[k] + l));
            }
            store(s.level[k] + l, level);
            store(s.stage[k] + l, stage);
            store(out[k] + l, o);
        }
        // SynthVoiceSteps::noteEnds: every envelope finished, or the released note has decayed
        // below hearing (the outputs are never NaN, so the loudest is the same in any order);
        // the rows that stand still gave their part at the gather, and a twin gives what its
        // row gives.
        S running = load<S>(s.stillRunning + l);
        F loudest = load<F>(s.stillLoudest + l);
        for (int k = 0; k < EnvelopeLanes::rows; ++k)
        {
            if (!s.moves[k] || s.twinOf[k] >= 0)
                continue;
            running = running | ~eq(load<S>(s.stage[k] + l), static_cast<int32_t>(AnalogADSR::idleStage));
            loudest = max(loudest, load<F>(out[k] + l));
        }
        const auto quiet = andNot(load<S>(s.keyHeld + l), lt(loudest, SynthVoiceSteps::endOfNoteLevel));
        ended |= laneBits(~running | quiet) << l;
    }
    // A row some lane of which moved on to the next stage takes every test from now on.
    const unsigned inUse = (1u << s.lanes) - 1u;
    for (int k = 0; k < EnvelopeLanes::rows; ++k)
        if ((leaving[k] & inUse) != 0u)
            s.only[k] = -1;
    return ended & inUse;
}

#pragma GCC diagnostic pop
} // namespace

void EnvelopeLanes::gather(SynthVoice* const* voices, int count, bool fresh) noexcept
{
    State& s = state;
    s.lanes = count;
    bool twins[rows] = {false, true, true, false, true, true};
    unsigned moving = 0; // bit k: some envelope of row k moves
    for (int l = 0; l < count; ++l)
    {
        const SynthVoice& v = *voices[l];
        // Path envelopes 2 and 3 twin path 1's, gate envelopes 2 and 3 gate 1's.
        const bool* twin = v.envelopes.envelopeTwin;
        twins[1] = twins[1] && twin[0];
        twins[2] = twins[2] && twin[1];
        twins[4] = twins[4] && twin[2];
        twins[5] = twins[5] && twin[3];
        if (fresh)
        {
            // What beginGroupChunk found (AnalogADSR::atRest) still stands.
            const SynthVoice::Envelopes& found = v.group.envelopes;
            for (int k = 0; k < 3; ++k)
            {
                out[k][l] = found.e[k];
                out[k + 3][l] = found.g[k];
            }
            moving |= ~v.group.restingSlots & ((1u << rows) - 1u);
        }
        else
        {
            for (int k = 0; k < rows; ++k)
                moving |= (v.envelopes.*envelopeRows[k]).atRest(out[k][l]) ? 0u : 1u << k;
        }
        s.keyHeld[l] = v.note.keyHeld ? -1 : 0;
    }
    for (int k = 0; k < rows; ++k)
        s.moves[k] = ((moving >> k) & 1u) != 0u;
    for (int k = 0; k < rows; ++k)
        s.twinOf[k] = twins[k] ? (k < 3 ? 0 : 3) : -1;
    // The state and settings only of the rows that step on their own: a row that copies its
    // twin's step reads neither (it hands back its twin's level and stage), and one that stands
    // still gives its part of the note-end test below, every sample alike.
    alignas(64) int32_t running[maxLanes] {};
    alignas(64) float loudest[maxLanes] {};
    for (int k = 0; k < rows; ++k)
    {
        if (!s.moves[k])
        {
            for (int l = 0; l < count; ++l)
            {
                const AnalogADSR& e = voices[l]->envelopes.*envelopeRows[k];
                running[l] |= e.stage != AnalogADSR::idleStage ? -1 : 0;
                loudest[l] = std::max(loudest[l], out[k][l]);
            }
            continue;
        }
        if (s.twinOf[k] >= 0)
            continue;
        // The stage every envelope of the row is in (out of gate mode), else -1.
        int32_t only = count > 0 ? static_cast<int32_t>((voices[0]->envelopes.*envelopeRows[k]).stage) : -1;
        for (int l = 0; l < count; ++l)
        {
            const AnalogADSR& e = voices[l]->envelopes.*envelopeRows[k];
            if (e.gateMode || static_cast<int32_t>(e.stage) != only)
                only = -1;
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
        }
        s.only[k] = only;
    }
    for (int l = 0; l < count; ++l)
    {
        s.stillRunning[l] = running[l];
        s.stillLoudest[l] = loudest[l];
    }
}

void EnvelopeLanes::scatter(SynthVoice* const* voices) const noexcept
{
    const State& s = state;
    for (int k = 0; k < rows; ++k)
    {
        if (!s.moves[k])
            continue;
        const int from = s.twinOf[k] >= 0 ? s.twinOf[k] : k;
        for (int l = 0; l < s.lanes; ++l)
        {
            AnalogADSR& e = voices[l]->envelopes.*envelopeRows[k];
            e.level = s.level[from][l];
            e.stage = static_cast<uint32_t>(s.stage[from][l]);
        }
    }
}

unsigned EnvelopeLanes::step() noexcept
{
    unsigned ended = 0;
    runKernelFor(kernelSetForLanes(state.lanes),
                 [&](auto target) { ended = stepEnvelopeLanes<simd::Pack<float, target.floats>>(state, out); });
    return ended;
}

} // namespace VynDSP
