#pragma once

// The string section's pitch stage: each voice's frequency for a sample from the shared vibrato,
// its pressure vibrato, the bends and its circuit-age detune, and its sawtooth lanes retuned to
// it. Written once over the sample type: a plain float for a voice on its own, or a register of
// voices side by side in the section's lanes (its doubles then come in DoubleParts).

#include "dsp/core/CircuitAge.h"
#include "dsp/core/DspMath.h"
#include "dsp/simd/LaneCompare.h"
#include "dsp/simd/SimdPack.h"
#include "dsp/voices/MicroTuning.h"
#include "dsp/voices/ParameterBlocks.h"
#include "dsp/voices/osc/OscillatorLanes.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <type_traits>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace VynDSP
{

namespace stringvoice
{
constexpr float twoPiF = 6.2831853f;

// Each voice's tuning sits a little off, spread evenly over +-1.35 cents across the sixteen.
constexpr float pitchDeviationCents(int v) noexcept
{
    return 0.18f * static_cast<float>(v) - 1.35f;
}

// Vibrato depths in cents per knob step: 70 at full intensity, 45 at full pressure.
constexpr float vibratoCentsPerKnob = 7.0f;
constexpr float pressureVibratoCentsPerKnob = 4.5f;
constexpr float pressureVibratoHz = 5.2f;
constexpr float vibratoDelayPerKnob = 0.18f; // seconds, so the knob spans 0..1.8 s
constexpr float vibratoFadeSeconds = 0.35f;

// The pitch factor 2^(value/stepsPerOctave); exactly 1 when the value is negligible, so an
// untouched wheel or a zero offset changes nothing.
inline float pitchFactor(float value, float stepsPerOctave) noexcept
{
    return std::abs(value) > 0.0001f ? fastExp(value * (0.69314718f / stepsPerOctave)) : 1.0f;
}
} // namespace stringvoice

// What the pitch stage takes from the knobs and the rate, the same for every voice of a run.
struct StringPitchKnobs
{
    bool vibratoOn = false;  // the shared vibrato reaches the voices
    bool delayed = false;    // and waits for each voice's delay clock
    float delay = 0.0f;      // seconds
    float clockStep = 0.0f;  // the delay clock's step a sample
    float vibInt = 0.0f;     // the vibrato intensity knob
    bool pressureOn = false; // pressure moves the pitch
    float atVibrato = 0.0f;
    float pressureStep = 0.0f; // the pressure vibrato's phase step a sample, cycles
    bool aged = false;         // the circuit age detunes each voice
    float age = 0.0f;
    double rate = 44100.0;

    StringPitchKnobs(const StringsParams& params, double sampleRate) noexcept
        : vibratoOn(!params.vibratoOff && params.vibInt > 0.001f), delayed(params.vibDelay > 0.05f),
          delay(stringvoice::vibratoDelayPerKnob * params.vibDelay), clockStep(static_cast<float>(1.0 / sampleRate)),
          vibInt(params.vibInt), pressureOn(params.atVibrato > 0.001f), atVibrato(params.atVibrato),
          pressureStep(static_cast<float>(stringvoice::pressureVibratoHz / sampleRate)),
          aged(ageFactorFor(params.circuitAge) > 0.001f), age(ageFactorFor(params.circuitAge)), rate(sampleRate)
    {
    }

    // The shared vibrato's depth in cents before each voice's fade, for a sample of its wave.
    float vibratoCents(double vibratoValue) const noexcept
    {
        return static_cast<float>(vibratoValue) * stringvoice::vibratoCentsPerKnob * vibInt;
    }
};

// The pitch state of N voices, voice v in lane v: what a note sets and the clocks its pitch
// stage moves on.
template <int N> struct StringPitchLanes
{
    alignas(64) float vibratoElapsed[N] = {}; // seconds since note-on, for the vibrato delay
    alignas(64) float pressurePhase[N] = {};  // the pressure vibrato's phase, cycles
    alignas(64) float pressure[N] = {};       // 0..1
    alignas(64) float noteBend[N];            // the note's own bend as a factor
    alignas(64) float deviation[N] = {};      // the voice's detune in cents at circuit age 1
    alignas(64) double baseFrequency[N];      // the note's frequency after temperament
    float noteBendSemitones[N] = {};

    StringPitchLanes() noexcept
    {
        for (int v = 0; v < N; ++v)
        {
            noteBend[v] = 1.0f;
            baseFrequency[v] = 440.0;
        }
    }

    // A note on voice `voiceIndex` in lane v: no pressure or bend of its own yet, the delay clock
    // from 0.
    void start(int v, int key, int voiceIndex, int32_t temperament) noexcept
    {
        pressure[v] = 0.0f;
        setNoteBend(v, 0.0f);
        // Each key starts its pressure vibrato at its own phase, so a chord does not wobble as one.
        pressurePhase[v] = static_cast<float>(((key % 7) + 7) % 7) * 0.14f;
        deviation[v] = stringvoice::pitchDeviationCents(voiceIndex);
        const float offset = MicroTuning::getOffsetSemitones(key, static_cast<Temperament>(temperament));
        baseFrequency[v] = 440.0 * std::exp2((static_cast<double>(offset) + key - 69) / 12.0);
        vibratoElapsed[v] = 0.0f;
    }

    void setNoteBend(int v, float semitones) noexcept
    {
        noteBendSemitones[v] = semitones;
        noteBend[v] = stringvoice::pitchFactor(semitones, 12.0f);
    }
};

namespace stringpitch
{
// A float or double lane type's broadcast, a plain value taken as one lane.
template <typename P, typename T> ORVELIN_SIMD_INLINE P splat(T x) noexcept
{
    if constexpr (std::is_arithmetic_v<P>)
        return static_cast<P>(x);
    else
        return simd::broadcast<P>(static_cast<typename P::Element>(x));
}

// lanes[0 .. count) through f, out of line.
[[gnu::noinline]] inline void applyToLanes(float* lanes, int count, float (*f)(float)) noexcept
{
    for (int l = 0; l < count; ++l)
        lanes[l] = f(lanes[l]);
}
inline float librarySine(float x) noexcept
{
    return std::sin(x);
}

// The pitch stage over V: a float for one voice, or a register of W voices side by side.
template <typename V> struct Step
{
    static constexpr bool plain = std::is_arithmetic_v<V>;
    static constexpr int width = []
    {
        if constexpr (plain)
            return 1;
        else
            return V::width;
    }();
    using D = typename simd::DoubleParts<V>::type;
    static constexpr int parts = simd::DoubleParts<V>::count;
    static constexpr int partWidth = width / parts;
    using M = decltype(simd::lt(V {}, V {}));
    using DM = decltype(simd::lt(D {}, D {}));

    // fastExp lane by lane.
    static ORVELIN_SIMD_INLINE V exp(V x) noexcept
    {
        if constexpr (plain)
            return fastExp(x);
        else
        {
            // Within +-0.3 fastExp's rounding of x / ln2 gives 0 whichever way it rounds, so one
            // expCore serves both signs; wider arguments (never met by a pitch offset) take
            // fastExp lane by lane.
            const M near = simd::gt(x, -0.3f) & simd::lt(x, 0.3f);
            if (simd::laneBits(near) != (1u << width) - 1u) [[unlikely]]
                return lanesThrough(x, fastExp);
            return detail::expCore(x, 0.5f);
        }
    }

    // f of each lane of x, one by one. Only the loop over the lanes stays out of the kernels (it is
    // the rare way): a pack crosses no call, since a function built for another set than its
    // caller's would take it in other registers.
    static ORVELIN_SIMD_INLINE V lanesThrough(V x, float (*f)(float)) noexcept
    {
        alignas(64) float lanes[width];
        simd::store(lanes, x);
        applyToLanes(lanes, width, f);
        return simd::load<V>(lanes);
    }

    static ORVELIN_SIMD_INLINE D negated(D a) noexcept
    {
        if constexpr (plain)
            return -a;
        else
            return simd::negate(a);
    }

    // sin(x) of a double x within [-pi/4, pi/4] as the C library's sinf works it out before its
    // final rounding: odd powers to x^7, or (cos) even ones to x^8, with its own coefficients.
    static ORVELIN_SIMD_INLINE D sinPolynomial(D x, D x2) noexcept
    {
        const D x3 = x * x2;
        const D s1 = 0x1.1107605230bc4p-7 + x2 * -0x1.994eb3774cf24p-13;
        const D x7 = x3 * x2;
        const D s = x + x3 * -0x1.555545995a603p-3;
        return s + x7 * s1;
    }
    static ORVELIN_SIMD_INLINE D cosPolynomial(D x2) noexcept
    {
        const D x4 = x2 * x2;
        const D c2 = -0x1.6c087e89a359dp-10 + x2 * 0x1.99343027bf8c3p-16;
        const D c1 = 1.0 + x2 * -0x1.ffffffd0c621cp-2;
        const D x6 = x4 * x2;
        const D c = c1 + x4 * 0x1.55553e1068f19p-5;
        return c + x6 * c2;
    }

    // sin(x) lane by lane, bit for bit as std::sin gives it for a float: for x within
    // [0, 6.2831855) (every float there was compared) by the library's own steps (x less the
    // nearest quarter turn, in double, then one of the polynomials above, its sign by the
    // quadrant), any other lane by the library itself.
    static ORVELIN_SIMD_INLINE V sine(V x) noexcept
    {
        constexpr float top = 6.2831855f;
        const M inRange = simd::ge(x, 0.0f) & simd::lt(x, top);
        D halves[parts];
        simd::toDoubleParts(x, halves);
        for (D& d : halves)
        {
            // The quadrant n rounded as the library rounds it (from x 2/pi in 2^-24 steps); every
            // step exact.
            const D steps = simd::floorOfPositive(d * 0x1.45F306DC9C883p+23);
            const D n = simd::floorOfPositive((steps + 8388608.0) * 0x1p-24);
            const D r = d - n * 0x1.921FB54442D18p0;
            const D r2 = r * r;
            const DM odd = simd::eq(n, 1.0) | simd::eq(n, 3.0);
            const DM negative = simd::eq(n, 2.0) | simd::eq(n, 3.0);
            const D value = simd::select(odd, cosPolynomial(r2), sinPolynomial(r, r2));
            d = simd::select(negative, negated(value), value);
        }
        V out = simd::fromDoubleParts(halves);
        // Below 2^-12 the library gives x itself.
        out = simd::select(simd::lt(x, 0x1p-12f), x, out);
        if (simd::laneBits(inRange) != (1u << width) - 1u) [[unlikely]]
        {
            if constexpr (plain)
                return std::sin(x);
            else
                out = simd::select(inRange, out, lanesThrough(x, librarySine));
        }
        return out;
    }

    // The pitch offset in cents of the voices in lanes first .. first + width, for a sample whose
    // shared vibrato stands at `vibratoCents` (StringPitchKnobs::vibratoCents): the vibrato
    // through each voice's delay and fade, its pressure vibrato and its detune. The delay clocks
    // and pressure phases of the voices in `moving` move on by the sample.
    template <int N>
    static ORVELIN_SIMD_INLINE V cents(const StringPitchKnobs& k, float vibratoCents, M moving,
                                       StringPitchLanes<N>& lanes, int first) noexcept
    {
        V c = splat<V>(0.0f);
        if (k.vibratoOn)
        {
            V fade = splat<V>(1.0f);
            if (k.delayed)
            {
                V elapsed = simd::load<V>(lanes.vibratoElapsed + first);
                elapsed = simd::select(moving, elapsed + k.clockStep, elapsed);
                simd::store(lanes.vibratoElapsed + first, elapsed);
                const V faded = (elapsed - k.delay) / stringvoice::vibratoFadeSeconds;
                fade = simd::select(simd::lt(elapsed, k.delay), splat<V>(0.0f),
                                    simd::select(simd::lt(1.0f, faded), splat<V>(1.0f), faded));
            }
            c = c + vibratoCents * fade;
        }
        if (k.pressureOn)
        {
            const V pressure = simd::load<V>(lanes.pressure + first);
            const M pressed = moving & simd::gt(pressure, 0.001f);
            if (simd::laneBits(pressed) != 0)
            {
                V phase = simd::load<V>(lanes.pressurePhase + first);
                V next = phase + k.pressureStep;
                next = simd::select(simd::ge(next, 1.0f), next - 1.0f, next);
                phase = simd::select(pressed, next, phase);
                simd::store(lanes.pressurePhase + first, phase);
                const V depth = pressure * stringvoice::pressureVibratoCentsPerKnob * k.atVibrato;
                c = c + simd::keep(pressed, depth * sine(stringvoice::twoPiF * phase));
            }
        }
        if (k.aged)
            c = c + k.age * simd::load<V>(lanes.deviation + first);
        return c;
    }

    // The voices' frequency at 8' (in parts) from their cents: the bend and the pitch multiplier
    // of the sample and each voice's note bend and detune on its base frequency.
    template <int N>
    static ORVELIN_SIMD_INLINE void frequency(V cents, double bend, double pitchMultiplier,
                                              const StringPitchLanes<N>& lanes, int first, D* out) noexcept
    {
        const V detune =
            simd::select(simd::gt(simd::abs(cents), 0.0001f), exp(cents * (0.69314718f / 1200.0f)), splat<V>(1.0f));
        D noteBend[parts], detuneParts[parts];
        simd::toDoubleParts(simd::load<V>(lanes.noteBend + first), noteBend);
        simd::toDoubleParts(detune, detuneParts);
        for (int p = 0; p < parts; ++p)
            out[p] = bend * simd::load<D>(lanes.baseFrequency + first + p * partWidth) * pitchMultiplier * noteBend[p] *
                     detuneParts[p];
    }

    // A float mask as masks over the parts' doubles.
    static ORVELIN_SIMD_INLINE void partMasks(M m, DM* out) noexcept
    {
        D flags[parts];
        simd::toDoubleParts(simd::select(m, splat<V>(1.0f), splat<V>(0.0f)), flags);
        for (int p = 0; p < parts; ++p)
            out[p] = simd::gt(flags[p], 0.5);
    }

    // The saw lanes from `lane` on (one a voice) retuned to ratio x frequency where `moving` is
    // set, as a section retunes an oscillator (SectionRetune.h): a move under half a millihertz
    // leaves a lane as it is, and the target is held to 1 Hz .. 0.49 x rate. A retuned lane's bit
    // in `alone` is set where the lane kernels cannot take its new increment.
    static ORVELIN_SIMD_INLINE void retune(SawLanes::Tuning saws, int lane, const D* frequency, double ratio,
                                           const DM* moving, double rate, uint64_t& alone) noexcept
    {
        D speed[parts];
        simd::toDoubleParts(1.0f + simd::load<V>(saws.drift + lane), speed);
        for (int p = 0; p < parts; ++p)
        {
            const int at = lane + p * partWidth;
            const D target = ratio * frequency[p];
            const D current = simd::load<D>(saws.frequency + at);
            const DM moved = moving[p] & (simd::ge(target - current, 0.0005) | simd::ge(current - target, 0.0005));
            const unsigned movedBits = simd::laneBits(moved);
            if (movedBits == 0)
                continue;
            const D limit = splat<D>(0.49 * rate);
            const D held = simd::select(simd::lt(target, 1.0), splat<D>(1.0),
                                        simd::select(simd::lt(limit, target), limit, target));
            const D increment = held / rate;
            simd::store(saws.frequency + at, simd::select(moved, held, current));
            simd::store(saws.increment + at, simd::select(moved, increment, simd::load<D>(saws.increment + at)));
            simd::store(saws.step + at, simd::select(moved, speed[p] * increment, simd::load<D>(saws.step + at)));
            const unsigned taken = simd::laneBits(DM(simd::gt(increment, 0.0) & simd::lt(increment, 0.25)));
            alone = (alone & ~(uint64_t {movedBits} << at)) | (uint64_t {movedBits & ~taken} << at);
        }
    }
};
} // namespace stringpitch

} // namespace VynDSP

#pragma GCC diagnostic pop
