#include "dsp/voices/synth/EnvelopeLanes.h"

#include "dsp/simd/VoiceSimd.h"
#include "dsp/voices/synth/SynthVoice.h"
#include "dsp/voices/synth/SynthVoiceSteps.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace VynDSP
{

namespace
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
// Rows of lanes 0..lanes - 1, rounded up to whole packs of F (the rows hold maxLanes).
// Every lane of the registers is stepped: step() puts back the slots beside the members.
template <typename F> ORVELIN_SIMD_INLINE unsigned stepEnvelopeLanes(EnvelopeLanes& s) noexcept
{
    using namespace simd;
    using namespace simd::control;
    using S = Pack<int32_t, F::registerWidth, F::registers>;
    unsigned ended = 0;
    unsigned leaving[EnvelopeLanes::rows] {}; // bit l: lane l left the row's one stage
    auto& out = s.out;
    for (int l = 0; l < s.lanes; l += F::width)
    {
        for (int k = 0; k < EnvelopeLanes::rows; ++k)
        {
            if (!s.moves[k])
                continue;
            // A twin's level and stage are its row's (end writes them across).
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
            if (s.only[k] == static_cast<int32_t>(adsrShape::decayStage))
            {
                const F sustain = load<F>(s.sustain[k] + l);
                const F fall =
                    adsrShape::decayed(level, load<F>(s.decay[k] + l), sustain, load<F>(s.decayCoefficient[k] + l));
                const auto there = adsrShape::arrived(fall, level, sustain);
                const F next = select(there, sustain, fall);
                stage = pickStage(there, adsrShape::sustainStage, stage);
                leaving[k] |= laneBits(there) << l;
                level = keep(finite(next), next);
                o = adsrShape::output(level);
            }
            else if (s.only[k] == static_cast<int32_t>(adsrShape::releaseStage))
            {
                const F fall = adsrShape::released(level, load<F>(s.releaseCoefficient[k] + l));
                const auto over = le(fall, adsrShape::releaseEndLevel);
                const F next = clearWhere(over, fall);
                stage = pickStage(over, adsrShape::idleStage, stage);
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
        // The note is over where every envelope finished, or the released note has decayed
        // below hearing (the outputs are never NaN, so the loudest is the same in any order);
        // the rows that stand still gave their part at the gather, and a twin gives what its
        // row gives.
        S running = load<S>(s.stillRunning + l);
        F loudest = load<F>(s.stillLoudest + l);
        for (int k = 0; k < EnvelopeLanes::rows; ++k)
        {
            if (!s.moves[k] || s.twinOf[k] >= 0)
                continue;
            running = running | ~eq(load<S>(s.stage[k] + l), static_cast<int32_t>(adsrShape::idleStage));
            loudest = max(loudest, load<F>(out[k] + l));
        }
        const auto quiet = andNot(load<S>(s.keyHeld + l), lt(loudest, SynthVoiceSteps::endOfNoteLevel));
        ended |= laneBits(~running | quiet) << l;
    }
    // A row some member of which moved on to the next stage takes every test from now on.
    for (int k = 0; k < EnvelopeLanes::rows; ++k)
        if ((leaving[k] & s.members) != 0u)
            s.only[k] = -1;
    return ended & s.members;
}

// Bit s of a slot mask, in lane s.
alignas(64) constexpr int32_t laneBit[EnvelopeLanes::maxLanes] = {1 << 0,  1 << 1,  1 << 2,  1 << 3, 1 << 4,  1 << 5,
                                                                  1 << 6,  1 << 7,  1 << 8,  1 << 9, 1 << 10, 1 << 11,
                                                                  1 << 12, 1 << 13, 1 << 14, 1 << 15};

// The run's member rows; its rows that move (bit k of the result: some member's envelope of
// row k is not adsrShape::atRest), each member's output of a row that stands still to out; and
// the part of the note-end test those rows give, every sample alike: whether one of a slot's
// envelopes in them runs and the loudest of their outputs (whole rows, members picked by mask);
// and the slots beside the members in the registers of F that the steps run.
template <typename F> ORVELIN_SIMD_INLINE unsigned beginLanes(EnvelopeLanes& s) noexcept
{
    using namespace simd;
    using namespace simd::control;
    using S = Pack<int32_t, F::registerWidth, F::registers>;
    constexpr int all = EnvelopeLanes::maxLanes;
    const int touched = (s.lanes + F::width - 1) & -F::width; // whole registers up to the last member
    s.beside = ((1u << touched) - 1u) & ~s.members;
    const S members = broadcast<S>(static_cast<int32_t>(s.members));
    for (int l = 0; l < all; l += F::width)
        store(s.member + l, eq(members & load<S>(laneBit + l), load<S>(laneBit + l)));
    unsigned moving = 0;
    for (int k = 0; k < EnvelopeLanes::rows; ++k)
        for (int l = 0; l < s.lanes; l += F::width)
        {
            const F level = load<F>(s.level[k] + l);
            const S member = load<S>(s.member + l);
            const auto still = adsrShape::atRest(level, load<S>(s.stage[k] + l), load<S>(s.gateMode[k] + l),
                                                 load<F>(s.sustain[k] + l), load<F>(s.gateCoefficient[k] + l));
            store(s.out[k] + l, select(member, adsrShape::output(level), load<F>(s.out[k] + l)));
            moving |= laneBits(andNot(still, member)) != 0u ? 1u << k : 0u;
        }
    for (int l = 0; l < all; l += F::width)
    {
        const S member = load<S>(s.member + l);
        S running = broadcast<S>(0);
        F loudest = broadcast<F>(0.0f);
        for (int k = 0; k < EnvelopeLanes::rows; ++k)
        {
            if (((moving >> k) & 1u) != 0u)
                continue;
            running = running | (member & ~eq(load<S>(s.stage[k] + l), static_cast<int32_t>(adsrShape::idleStage)));
            const F o = keep(member, load<F>(s.out[k] + l));
            loudest = select(lt(loudest, o), o, loudest);
        }
        store(s.stillRunning + l, running);
        store(s.stillLoudest + l, loudest);
    }
    return moving;
}
#pragma GCC diagnostic pop
} // namespace

EnvelopeLanes::EnvelopeLanes() noexcept
{
    // Every slot as a voice's fresh envelopes, all at rest and unset (adsrShape::Unset), the
    // gates in gate mode with their coefficients worked out.
    using U = adsrShape::Unset;
    for (int s = 0; s < maxLanes; ++s)
    {
        for (int k = 0; k < rows; ++k)
        {
            sampleRate[k][s] = U::rate;
            attack[k][s] = U::attack;
            decay[k][s] = U::decay;
            sustain[k][s] = U::sustain;
            release[k][s] = U::release;
            attackCoefficient[k][s] = decayCoefficient[k][s] = releaseCoefficient[k][s] = U::coefficient;
            gateCoefficient[k][s] = U::gateCoefficient;
            fastRelease[k][s] = false;
            gateMode[k][s] = k >= gateRow ? -1 : 0;
            if (k >= gateRow)
                updateCoefficients(s, k);
        }
        reset(s);
        for (bool& t : twin[s])
            t = false;
    }
}

void EnvelopeLanes::updateCoefficients(int slot, int row) noexcept
{
    const adsrShape::Coefficients c = adsrShape::coefficientsFor(
        attack[row][slot], decay[row][slot], release[row][slot], fastRelease[row][slot], sampleRate[row][slot]);
    attackCoefficient[row][slot] = c.attack;
    decayCoefficient[row][slot] = c.decay;
    releaseCoefficient[row][slot] = c.release;
    gateCoefficient[row][slot] = c.gate;
}

void EnvelopeLanes::prepare(int slot, double rate) noexcept
{
    for (int k = 0; k < rows; ++k)
    {
        if (k >= gateRow)
            gateMode[k][slot] = -1;
        sampleRate[k][slot] = adsrShape::usableRate(rate);
        updateCoefficients(slot, k);
    }
}

void EnvelopeLanes::reset(int slot) noexcept
{
    for (int k = 0; k < rows; ++k)
    {
        level[k][slot] = 0.0f;
        stage[k][slot] = static_cast<int32_t>(adsrShape::idleStage);
    }
}

void EnvelopeLanes::setTimes(int slot, int row, bool gate, float attackSeconds, float decaySeconds, float sustainLevel,
                             float releaseSeconds) noexcept
{
    gateMode[row][slot] = gate ? -1 : 0;
    if (attack[row][slot] != attackSeconds || decay[row][slot] != decaySeconds || sustain[row][slot] != sustainLevel ||
        release[row][slot] != releaseSeconds)
        writeTimes(slot, row, attackSeconds, decaySeconds, sustainLevel, releaseSeconds);
}

void EnvelopeLanes::restart(int slot, int row, bool gate, float attackSeconds, float decaySeconds, float sustainLevel,
                            float releaseSeconds) noexcept
{
    gateMode[row][slot] = gate ? -1 : 0;
    fastRelease[row][slot] = false;
    writeTimes(slot, row, attackSeconds, decaySeconds, sustainLevel, releaseSeconds);
    stage[row][slot] = static_cast<int32_t>(gate ? adsrShape::sustainStage : adsrShape::attackStage);
}

void EnvelopeLanes::writeTimes(int slot, int row, float attackSeconds, float decaySeconds, float sustainLevel,
                               float releaseSeconds) noexcept
{
    attack[row][slot] = attackSeconds;
    decay[row][slot] = decaySeconds;
    sustain[row][slot] = sustainLevel;
    release[row][slot] = releaseSeconds;
    updateCoefficients(slot, row);
}

void EnvelopeLanes::startRelease(int slot, int row, bool fast) noexcept
{
    if (stage[row][slot] == static_cast<int32_t>(adsrShape::idleStage))
        return;
    stage[row][slot] = static_cast<int32_t>(adsrShape::releaseStage);
    if (fast)
    {
        fastRelease[row][slot] = true;
        updateCoefficients(slot, row);
    }
}

// Calls f with every per-row member: the settings and the state.
template <typename F> void EnvelopeLanes::eachRow(F&& f)
{
    using E = EnvelopeLanes;
    f(&E::sampleRate);
    for (auto row : {&E::attack, &E::decay, &E::sustain, &E::release, &E::attackCoefficient, &E::decayCoefficient,
                     &E::releaseCoefficient, &E::gateCoefficient, &E::level})
        f(row);
    for (auto row : {&E::gateMode, &E::stage})
        f(row);
    f(&E::fastRelease);
}

void EnvelopeLanes::copySlot(const EnvelopeLanes& source, int from, int to) noexcept
{
    eachRow([&](auto row) { copyLaneOf(source.*row, from, this->*row, to); });
    for (int t = 0; t < 4; ++t)
        twin[to][t] = source.twin[from][t];
}

// The row whose twin each entry of twin[slot] tells of.
constexpr int twinRows[4] = {1, 2, EnvelopeLanes::gateRow + 1, EnvelopeLanes::gateRow + 2};

void EnvelopeLanes::checkTwins(int slot) noexcept
{
    // Whether row t holds the same settings and state as the row it may twin, bit for bit (their
    // next samples agree).
    for (int t = 0; t < 4; ++t)
    {
        const int a = twinRows[t];
        const int b = a < gateRow ? 0 : gateRow;
        bool same = true;
        eachRow(
            [&](auto row) {
                same = same &&
                       std::memcmp(&(this->*row)[a][slot], &(this->*row)[b][slot], sizeof((this->*row)[a][slot])) == 0;
            });
        twin[slot][t] = same;
    }
}

void EnvelopeLanes::begin(KernelSet set, SynthVoice* const* voices, int count) noexcept
{
    members = 0;
    lanes = 0;
    bool twins[rows] = {false, true, true, false, true, true};
    for (int l = 0; l < count; ++l)
    {
        const SynthVoice& v = *voices[l];
        const int s = v.envelopes.slot;
        members |= 1u << s;
        lanes = std::max(lanes, s + 1);
        // Path envelopes 2 and 3 twin path 1's, gate envelopes 2 and 3 gate 1's.
        for (int t = 0; t < 4; ++t)
            twins[twinRows[t]] = twins[twinRows[t]] && twin[s][t];
        keyHeld[s] = v.note.keyHeld ? -1 : 0;
    }
    unsigned moving = 0; // bit k: some envelope of row k moves
    runKernel(set, [&](auto target) { moving = beginLanes<simd::Pack<float, target.floats>>(*this); });

    steppedRows = 0;
    for (int k = 0; k < rows; ++k)
    {
        moves[k] = ((moving >> k) & 1u) != 0u;
        twinOf[k] = twins[k] ? (k < gateRow ? 0 : gateRow) : -1;
        if (!moves[k] || twinOf[k] >= 0)
            continue;
        steppedRows |= 1u << k;
        // The stage every member's envelope of a row that steps on its own is in (out of gate
        // mode), else -1.
        const int32_t one = count > 0 ? stage[k][voices[0]->envelopes.slot] : -1;
        int32_t differ = 0;
        for (int s = 0; s < maxLanes; ++s)
            differ |= member[s] & (gateMode[k][s] | (stage[k][s] != one ? -1 : 0));
        only[k] = differ != 0 ? -1 : one;
    }
}

void EnvelopeLanes::end() noexcept
{
    constexpr uint32_t allSlots = (1u << maxLanes) - 1u;
    for (int k = 0; k < rows; ++k)
    {
        const int from = twinOf[k];
        if (!moves[k] || from < 0)
            continue;
        if (members == allSlots)
        {
            // Every slot a member (a full chord): whole rows.
            std::memcpy(level[k], level[from], sizeof(level[k]));
            std::memcpy(stage[k], stage[from], sizeof(stage[k]));
            continue;
        }
        for (uint32_t bits = members; bits != 0u; bits &= bits - 1u)
        {
            const int s = __builtin_ctz(bits);
            level[k][s] = level[from][s];
            stage[k][s] = stage[from][s];
        }
    }
    members = 0;
}

namespace
{
// The kernel on the set chosen, built once per set (one lambda for both callers below).
inline unsigned runEnvelopeKernel(EnvelopeLanes& e, KernelSet set) noexcept
{
    unsigned ended = 0;
    runKernel(set, [&](auto target) { ended = stepEnvelopeLanes<simd::Pack<float, target.floats>>(e); });
    return ended;
}

// A step with the slots beside the members (in the registers the kernel steps) kept as they
// stand: the level and stage of the rows it writes put back after it. Out of line: a run of
// every slot it touches needs none of it.
__attribute__((noinline)) unsigned stepKeeping(EnvelopeLanes& e, KernelSet set) noexcept
{
    constexpr int rows = EnvelopeLanes::rows;
    float keptLevel[rows][EnvelopeLanes::maxLanes];
    int32_t keptStage[rows][EnvelopeLanes::maxLanes];
    const auto beside = [&](auto&& move)
    {
        for (unsigned rowBits = e.steppedRows; rowBits != 0u; rowBits &= rowBits - 1u)
            for (uint32_t bits = e.beside; bits != 0u; bits &= bits - 1u)
                move(__builtin_ctz(rowBits), __builtin_ctz(bits));
    };
    beside(
        [&](int k, int s)
        {
            keptLevel[k][s] = e.level[k][s];
            keptStage[k][s] = e.stage[k][s];
        });
    const unsigned ended = runEnvelopeKernel(e, set);
    beside(
        [&](int k, int s)
        {
            e.level[k][s] = keptLevel[k][s];
            e.stage[k][s] = keptStage[k][s];
        });
    return ended;
}
} // namespace

unsigned EnvelopeLanes::step(KernelSet set) noexcept
{
    if (beside != 0u)
        return stepKeeping(*this, set);
    return runEnvelopeKernel(*this, set);
}

} // namespace VynDSP
