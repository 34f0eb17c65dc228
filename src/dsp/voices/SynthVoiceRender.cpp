// The per-sample path of the synthesizer voice: modulation, pitch, filters at control rate, then
// the oversampled oscillator, filter, VCA and drive chain, decimation and the declick.

#include "dsp/voices/SynthVoice.h"

#include "dsp/DspMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace VynDSP
{

namespace
{
constexpr double kTwoPi = 6.283185307179586;
constexpr float kSignedToUnit = 4.656612873077393e-10f; // 2^-31
// Compared with the largest of the six envelope values once the key is up; it is about -90 dB
// below an envelope at 1.
constexpr float endOfNoteLevel = 3e-5f;
// An offset at or below this size, -100 dB against full scale 1, is dropped to exactly 0, which
// ends the exponential fade instead of letting it shrink forever.
constexpr float declickFloor = 1e-5f;

// A NaN fails the first comparison and comes back as lo, so a broken setting lands on its lower
// bound.
inline float clampf(float x, float lo, float hi) noexcept
{
    return x > lo ? (x < hi ? x : hi) : lo;
}

// A non-zero state runs through non-zero values only, but 0 maps to 0, so the state must be seeded
// with something else.
inline uint32_t xorshift32(uint32_t x) noexcept
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// Reads the bits as a signed integer, so 0x40000000 gives 0.5 and 0x80000000 gives -1.
inline float signedUnit(uint32_t s) noexcept
{
    return static_cast<float>(static_cast<int32_t>(s)) * kSignedToUnit;
}

// Antiderivative of fastTanh, for the drive shaper's anti-aliasing.
inline float fastTanhIntegral(float u) noexcept
{
    const float au = std::abs(u);
    if (au <= 3.0f)
    {
        const float u2 = u * u;
        return u2 * 0.055555556f + 1.3333334f * accurateLog1p(u2 * 0.33333334f);
    }
    // Beyond 3 the tanh curve is flat at 1, so its integral grows linearly. The constant is the
    // inner formula's value at 3, 0.5 + 4/3 ln 4, which makes the two pieces meet.
    return au - 3.0f + 2.3483925f;
}

// Carries a restarted note's step across one point of the oversampled chain: on `capture` the
// jump from the last value is taken as the offset, which then decays by `coefficient` a sub-sample.
inline float carryStep(float value, float& last, float& offset, bool capture, float coefficient) noexcept
{
    // With the offset set to last - value, the value returned below equals the previous one
    // exactly, so the step is spread over the following sub-samples.
    if (capture)
        offset = last - value;
    if (std::abs(offset) > declickFloor)
    {
        value += offset;
        offset *= coefficient;
    }
    else
    {
        offset = 0.0f;
    }
    // The stored value includes the offset, so a second capture during a fade starts from what was
    // really passed on.
    last = value;
    return value;
}

struct LfoTerms
{
    float pitch = 0.0f;  // semitones
    float filter = 0.0f; // octaves
    float amp = 1.0f;    // factor
};

// Turns an LFO value y into the one term its target selects and leaves the others neutral. At
// depth 5 and y = 1 this gives 1 semitone, 2 octaves or an amplitude factor of 0.5. Tremolo only
// attenuates while y stays within -1..1: y = -1 leaves the factor at 1.
LfoTerms lfoTerms(const LFOParams& p, float y) noexcept
{
    LfoTerms t;
    if (!p.on)
        return t;
    const float d = clampf(p.depth, 0.0f, 10.0f) / 10.0f;
    if (p.target == 0)
        t.pitch = 2.0f * d * y;
    else if (p.target == 1)
        t.filter = 4.0f * d * y;
    else if (p.target == 2)
        t.amp = 1.0f - d * (0.5f * y + 0.5f);
    return t;
}

// Which LFO a path listens to: an explicit route, or LFO 1 when only the path's switch is set.
int lfoRouteFor(int32_t route, bool switchOn) noexcept
{
    // Route 0 is an explicit choice of no LFO and overrides the switch; only values outside 0..2
    // fall through to it.
    if (route >= 0 && route <= 2)
        return route;
    return switchOn ? 1 : 0;
}

// Tracking pivots on key 60. Key 72 raises the cutoff by half an octave for track 1 and by a full
// octave for any higher setting.
float keyboardTrackOctaves(int32_t track, int key) noexcept
{
    if (track <= 0)
        return 0.0f;
    return static_cast<float>(key - 60) / 12.0f * (track == 1 ? 0.5f : 1.0f);
}

// Writes an oscillator's frequency only when it moved audibly, keeping it inside the band.
inline void setOscillatorFrequency(PolyBLEPOscillator& osc, double frequency, double rate) noexcept
{
    // A NaN or infinite target leaves the oscillator at its last frequency.
    if (!std::isfinite(frequency))
        return;
    const double f = std::clamp(frequency, 1.0, 0.49 * rate);
    if (std::abs(f - osc.frequency) >= 0.0005)
    {
        // Frequency and increment are written together and must stay a matched pair. A change of
        // rate alone, with the frequency unmoved, does not refresh the increment here.
        osc.frequency = f;
        osc.phaseIncrement = f / rate;
    }
}

// Shifts within 1e-5 semitone return exactly 1 and skip the exp2 call, the common case when
// nothing bends the note. 12 semitones give 2.
inline double exp2Semitones(double semitones) noexcept
{
    return std::abs(semitones) <= 1e-5 ? 1.0 : std::exp2(semitones / 12.0);
}
} // namespace

// Averages the tanh curve over the move from the last input to u, which softens the harmonics that
// would fold back as aliasing. Going from 0 to 1 gives about 0.439, the integral's rise, where the
// curve itself at 1 gives 0.778. The drive loop must call it once per sub-sample, in order.
float SynthVoice::shapeDrive(float u) noexcept
{
    float s;
    const float integral = fastTanhIntegral(u);
    if (!driveShaperPrimed)
    {
        // There is no previous input to form a difference with, so the first sample takes the
        // plain curve.
        s = fastTanh(u);
        driveShaperPrimed = true;
    }
    else if (std::abs(u - driveLastInput) > 1e-4f)
    {
        s = (integral - driveLastIntegral) / (u - driveLastInput);
    }
    else
    {
        // For nearly equal inputs the integral difference loses its digits; the curve at the
        // midpoint is the limit of the same average.
        s = fastTanh((u + driveLastInput) * 0.5f);
    }
    driveLastInput = u;
    driveLastIntegral = integral;
    return s;
}

// Renders one host-rate sample of a single voice in three stages that communicate through
// inFlight. When beginSample returns false, out already holds the finished sample and the later
// stages must not run, since inFlight was not filled for it.
float SynthVoice::process(const SynthParams& params, float pitchMultiplier, float pitchBend)
{
    float out = 0.0f;
    if (!beginSample(params, pitchMultiplier, pitchBend, out))
        return out;
    runFilters();
    return finishSample(params);
}

// Advances the modulation and fills inFlight with the filter inputs and the per-sample settings.
// It returns false with the final sample in out when the voice is inactive, plays the physical
// model, or has no running envelope.
bool SynthVoice::beginSample(const SynthParams& params, float pitchMultiplier, float pitchBend, float& out)
{
    out = 0.0f;
    if (!active)
        return false;
    if (keyEngine != 0)
    {
        out = keyModel.active ? processPhysical(params, pitchMultiplier, pitchBend) : 0.0f;
        return false;
    }

    if (!anyEnvelopeRunning())
        return false;

    // The envelope path has no side signal; clearing it lets a later physical note fade its side
    // channel in from 0.
    sideOutput = 0.0f;
    // The index is limited to 0..2, and a change takes effect at the start of a sample, before any
    // sub-sample is rendered at the new rate.
    const int requestedIndex = std::clamp(params.voiceOversampling, 0, 2);
    const bool rateSwitched = requestedIndex != oversamplingIndex;
    if (rateSwitched)
    {
        updateOversamplingRate(requestedIndex);
        // The high-pass stages were cleared for the new rate; rebuild them now rather than at
        // the next block so this block does not play with coefficients for the old rate.
        const float hpf[3] = {params.hpfCutoff, SynthParams::inherited(params.vco2HpfCutoff, params.hpfCutoff),
                              SynthParams::inherited(params.vco3HpfCutoff, params.hpfCutoff)};
        HighPassStage* stages[3] = {&highPass1, &highPass2, &highPass3};
        for (int k = 0; k < 3; ++k)
            if (hpf[k] > 16.0f)
                stages[k]->setCutoff(hpf[k]);
    }

    // Envelopes (host rate).
    const float e1 = pathEnvelope1.getNextSample();
    const float e2 = pathEnvelope2.getNextSample();
    const float e3 = pathEnvelope3.getNextSample();
    const float g1 = gateEnvelope1.getNextSample();
    const float g2 = gateEnvelope2.getNextSample();
    const float g3 = gateEnvelope3.getNextSample();

    const float loudest = std::max({e1, e2, e3, g1, g2, g3});
    // Every envelope finished in this sample, or the released note has decayed below hearing:
    // the note is over and the voice frees itself.
    if (!anyEnvelopeRunning() || (!keyHeld && loudest < endOfNoteLevel))
    {
        // out is still 0 here, so the sample that ends the note is silent.
        clearToSilence();
        return false;
    }

    // LFOs and their routing to the three paths. A switched-off LFO only reads as silence.
    if (params.lfo1.on)
        voiceLfo1.tick(params.lfo1, 120.0, -1.0, false);
    else
        voiceLfo1.output = 0.0f;
    if (params.lfo2.on)
        voiceLfo2.tick(params.lfo2, 120.0, -1.0, false);
    else
        voiceLfo2.output = 0.0f;
    // Entry 0 is the neutral set, so a path routed to no LFO reads pitch 0, filter 0 and amplitude
    // 1 without a branch of its own.
    const LfoTerms lfo[3] = {LfoTerms {}, lfoTerms(params.lfo1, voiceLfo1.output),
                             lfoTerms(params.lfo2, voiceLfo2.output)};
    const LfoTerms& mod1 = lfo[lfoRouteFor(params.vco1LfoRoute, params.vco1LfoOn)];
    const LfoTerms& mod2 = lfo[lfoRouteFor(params.vco2LfoRoute, params.vco2LfoOn)];
    const LfoTerms& mod3 = lfo[lfoRouteFor(params.vco3LfoRoute, params.vco3LfoOn)];

    const float drift = clampf(params.analogDrift, 0.0f, 10.0f) / 10.0f;

    // Pitch target and drift, every 32 samples.
    if (sampleCounter % 32 == 0)
    {
        driftNoiseState = xorshift32(driftNoiseState);
        const float w = signedUnit(driftNoiseState);
        // Two one-pole smoothers in series turn the white noise into a slow wander; driftNoise2
        // also moves the filter cutoffs below.
        driftNoise1 += (w - driftNoise1) * driftSmoothing;
        driftNoise2 += (driftNoise1 - driftNoise2) * driftSmoothing;
        // The drift setting scales both parts: calibration weighs 0.4 at drift 0 and 2.0 at full
        // drift, while the wander weighs 1.2 and 17.2 cents.
        const float cents =
            detuneCents + ageFactor * calibration[0] * (0.4f + 1.6f * drift) + driftNoise2 * (1.2f + 16.0f * drift);
        driftFactor = std::exp2(static_cast<double>(cents) / 1200.0);
        const double bend = std::isfinite(pitchBend) ? static_cast<double>(pitchBend) : 0.0;
        // Equal temperament around key 69 at 440 Hz: key 81 without bend or offset gives 880 Hz
        // times the drift factor. The host bend is read only here, so a change can take up to 32
        // samples to be heard.
        baseFrequency =
            440.0 *
            std::exp2((bend + static_cast<double>(temperamentOffset) + static_cast<double>(key) - 69.0) / 12.0) *
            driftFactor;
    }
    ++sampleCounter;
    if (sampleCounter < 0) // wrapped after years of sustain: keep the pacing phases intact
        sampleCounter = 1;

    // Glide.
    double f = baseFrequency;
    if (params.portaTime > 0.002f)
    {
        // A voice without an earlier frequency starts on its target. Otherwise each sample covers
        // a fixed share of the remaining distance: from 220 to 440 Hz with a coefficient of 0.01,
        // the first step lands on 222.2 Hz.
        const double previous = glideFrequency > 0.0 ? glideFrequency : f;
        f = previous + (f - previous) * static_cast<double>(glideCoefficient);
    }
    // Stored even with glide off, so switching it on later starts from the pitch now playing.
    glideFrequency = f;
    // The multiplier comes after the glide and acts at once instead of being smoothed.
    const double f0 = f * (std::isfinite(pitchMultiplier) ? static_cast<double>(pitchMultiplier) : 1.0);

    // Pressure vibrato and per-note bend.
    float vibrato = 0.0f;
    if (pressure > 0.001f && params.atVibrato > 0.001f)
    {
        // The phase counts cycles of a 5.5 Hz sine and stands still while either pressure or the
        // setting is at its threshold or below. Full pressure at setting 10 swings the pitch by
        // 1.5 semitones each way.
        vibratoPhase += static_cast<float>(5.5 / sampleRate);
        if (vibratoPhase >= 1.0f)
            vibratoPhase -= 1.0f;
        vibrato = static_cast<float>(std::sin(kTwoPi * vibratoPhase)) * params.atVibrato / 10.0f * 1.5f * pressure;
    }
    const double bendSemitones = static_cast<double>(mpeBend) + vibrato;

    // The shared pitch is bent once per path because each path may listen to a different LFO.
    // Bend, vibrato and LFO add in semitones before the conversion to a ratio.
    const double fPath[3] = {f0 * exp2Semitones(mod1.pitch + bendSemitones),
                             f0 * exp2Semitones(mod2.pitch + bendSemitones),
                             f0 * exp2Semitones(mod3.pitch + bendSemitones)};

    // Cross modulation amounts: VCO 2 -> 1, VCO 3 -> 2, VCO 1 -> 3.
    const float x1 = clampf(params.atCrossMod * pressure + params.crossMod, 0.0f, 10.0f);
    const float x2 = clampf(params.vco2CrossMod, 0.0f, 10.0f);
    const float x3 = clampf(params.vco3CrossMod, 0.0f, 10.0f);
    const bool subOn = params.subLevel > 0.01f;
    // An oscillator that is switched off must still run when something uses it as a modulator: VCO
    // 2 feeds the path 1 filter and VCO 1, and VCO 3 feeds the path 2 filter and VCO 2.
    const bool vco2Live = params.vco2On || params.filterFm > 0.001f || x1 > 0.001f;
    const bool vco3Live = params.vco3On || params.vco2FilterFm > 0.001f || x2 > 0.001f;
    // VCO 1 has further duties as sync master and as clock of the sub-oscillator, so it can run
    // without being mixed into the output.
    const bool vco1Renders =
        params.vco1On || (params.hardSync && vco2Live) || subOn || x3 > 0.001f || params.vco3FilterFm > 0.001f;

    // Cross modulation overwrites the oscillator's width inside the sub-sample loop, so it is set
    // again from the voice's own value for every sample.
    vco1.pulseWidth = clampf(pulseWidth[0], 0.02f, 0.98f);
    if (vco2Live)
        vco2.pulseWidth = clampf(pulseWidth[1], 0.02f, 0.98f);
    if (vco3Live)
        vco3.pulseWidth = clampf(pulseWidth[2], 0.02f, 0.98f);

    // Filter coefficients: every 8 samples, or every sample under audio-rate filter FM.
    const float thermal = clampf(params.vcfThermal / 10.0f, 0.0f, 1.0f);
    // The filters were cleared by a rate switch: give them coefficients for the new rate at once.
    const bool controlTick = sampleCounter % 8 == 1 || rateSwitched;
    // At full drift a wander of 1 moves the cutoffs by 0.22 octave, and all three filters move
    // together.
    const float driftOctaves = drift > 0.001f ? drift * 0.22f * driftNoise2 : 0.0f;
    const float cutoffScale = std::isfinite(params.cutoffScale) ? params.cutoffScale : 1.0f;
    // Exponents are in octaves: a base of 1000 Hz with exponent 2 gives 4000 Hz before tolerance
    // and scale. A non-finite exponent counts as 0.
    auto pathCutoff = [&](int path, float exponent)
    {
        if (!std::isfinite(exponent))
            exponent = 0.0f;
        const float shaped = std::abs(exponent) < 1e-4f ? 1.0f : std::exp2(exponent);
        return cutoffHz[static_cast<size_t>(path)] * shaped * cutoffTolerance * cutoffScale;
    };
    // At setting 10 and velocity 1 this opens the filter by 3.3 octaves.
    auto velocityOctaves = [&](float amount) { return amount > 0.001f ? amount / 10.0f * 3.3f * velocity : 0.0f; };
    auto resonanceFor = [&](float knob) { return clampf(knob / 10.0f * resonanceScale, 0.0f, 1.0f); };

    {
        // The modulator value is the last sub-sample of the previous host sample, since the
        // oscillators render further down. A source at exactly 0 adds nothing, so the slower
        // refresh suffices.
        const bool audioFm = params.filterFm > 0.001f && lastVco2Output != 0.0f;
        if (audioFm || controlTick)
        {
            float exponent = params.vcfEgInt * e1 + keyboardTrackOctaves(params.vcfKbdTrack, key) +
                             velocityOctaves(params.velToFilter) + mod1.filter + driftOctaves;
            if (pressure > 0.001f && params.atVcfCutoff > 0.001f)
                exponent += params.atVcfCutoff / 10.0f * 4.0f * pressure;
            if (timbre > 0.001f && params.mpeTimbreCutoff > 0.001f)
                exponent += params.mpeTimbreCutoff / 10.0f * 3.5f * timbre;
            if (audioFm)
                exponent += params.filterFm / 10.0f * 3.5f * lastVco2Output;
            // The last argument follows the refresh pace: 1 when coefficients are recomputed every
            // sample, 8 when they wait for the control tick.
            filter1.prepareCoefficients(pathCutoff(0, exponent), resonanceFor(params.vcfReso), thermal,
                                        audioFm ? 1 : 8);
        }
    }
    if (!singleFilter)
    {
        // Paths 2 and 3 with their own filters: path 2 is frequency-modulated by VCO 3 and
        // path 3 by VCO 1; a setting left at its sentinel takes path 1's.
        auto refreshPathFilter = [&](bool second)
        {
            // second selects path 2 and its source VCO 3; otherwise this is path 3 with VCO 1 as
            // source.
            const float fmAmount = second ? params.vco2FilterFm : params.vco3FilterFm;
            const float fmSource = second ? lastVco3Output : lastVco1Output;
            const bool audioFm = fmAmount > 0.001f && fmSource != 0.0f;
            // On a control tick a path is refreshed only if its oscillator runs; filter FM from
            // another oscillator refreshes it regardless.
            if (!(audioFm || ((second ? vco2Live : vco3Live) && controlTick)))
                return;
            float exponent =
                SynthParams::inheritedEgInt(second ? params.vco2VcfEgInt : params.vco3VcfEgInt, params.vcfEgInt) *
                    (second ? e2 : e3) +
                keyboardTrackOctaves(
                    SynthParams::inherited(second ? params.vco2VcfKbdTrack : params.vco3VcfKbdTrack, params.vcfKbdTrack),
                    key) +
                velocityOctaves(SynthParams::inherited(second ? params.vco2VelToFilter : params.vco3VelToFilter,
                                                       params.velToFilter)) +
                (second ? mod2.filter : mod3.filter) + driftOctaves;
            if (audioFm)
                exponent += fmAmount / 10.0f * 3.5f * fmSource;
            (second ? filter2 : filter3)
                .prepareCoefficients(pathCutoff(second ? 1 : 2, exponent),
                                     resonanceFor(SynthParams::inherited(
                                         second ? params.vco2VcfReso : params.vco3VcfReso, params.vcfReso)),
                                     thermal, audioFm ? 1 : 8);
        };
        refreshPathFilter(true);
        refreshPathFilter(false);
    }

    // VCA gains: the gate envelope in Gate mode, else the path envelope with a slight curve.
    auto vcaGain = [](int32_t mode, float env, float gate) { return mode == 1 ? gate : (0.72f * env + 0.28f) * env; };
    // The curve keeps both ends, 0 to 0 and 1 to 1, and sags between them: an envelope of 0.5
    // gives (0.36 + 0.28) * 0.5 = 0.32.
    const float gain1 = vcaGain(params.vcaEgMode, e1, g1);
    // Paths 2 and 3 have their own VCAs only when they have their own filters.
    const float gain2 =
        singleFilter ? 0.0f : vcaGain(SynthParams::inherited(params.vco2VcaEgMode, params.vcaEgMode), e2, g2);
    const float gain3 =
        singleFilter ? 0.0f : vcaGain(SynthParams::inherited(params.vco3VcaEgMode, params.vcaEgMode), e3, g3);

    // Read after a possible rate switch, so the increments written below belong to the rate the
    // sub-samples run at.
    const double rate = internalRate();
    const double target1 = fPath[0] * scaleMultiplier[0] * detuneMultiplier[0];
    const double target2 = fPath[1] * scaleMultiplier[1] * detuneMultiplier[1];
    const double target3 = fPath[2] * scaleMultiplier[2] * detuneMultiplier[2];
    // A cross-modulated oscillator gets its frequency inside the loop for each sub-sample, so the
    // writes below skip it.
    const bool crossMod1 = x1 > 0.001f;
    const bool crossMod2 = x2 > 0.001f && vco2Live;
    const bool crossMod3 = x3 > 0.001f && vco3Live;
    if (!crossMod1)
        setOscillatorFrequency(vco1, target1, rate);
    if (vco2Live && !crossMod2)
        setOscillatorFrequency(vco2, target2, rate);
    if (vco3Live && !crossMod3)
        setOscillatorFrequency(vco3, target3, rate);

    // Only waves 1 and 2 have a pulse width for cross modulation to move.
    const bool pulse1 = params.vco1Wave == 1 || params.vco1Wave == 2;
    const bool pulse2 = params.vco2Wave == 1 || params.vco2Wave == 2;
    const bool pulse3 = params.vco3Wave == 1 || params.vco3Wave == 2;
    const bool fold = params.vco1Wavefold > 0.001f;
    const auto warpMode = static_cast<WarpMode>(std::clamp(params.warpMode, 0, 2));
    // Dividing VCO 1 by 4 puts the sub two octaves below it, and by 2 one octave.
    const int subDivider = params.subOct == 1 ? 4 : 2;
    // Bark: velocity-driven overdrive of hard-played notes; its amount is fixed for the note.
    float barkAmount = 0.0f;
    if (params.tineBark > 0.01f)
    {
        // Velocities up to 0.22 give no bark, and the factor 1 / 0.78 stretches the rest to 0..1.
        // Velocity 0.61 gives b = 0.5 and, with the setting at 10, an amount of about 0.37.
        const float b = std::max(velocity - 0.22f, 0.0f) * 1.2820513f;
        if (b > 0.001f)
            barkAmount = std::pow(b, 1.45f) * std::min(params.tineBark, 10.0f) / 10.0f;
    }
    // Both are read only while bark is on.
    const float barkGain = 2.85f * barkAmount + 1.0f;
    // Takes back part of the added gain: at amount 1 the gain is 3.85 and the makeup about 0.48,
    // so bark still ends up louder.
    const float barkMakeup = barkAmount > 0.0f ? 1.0f / ((barkGain - 1.0f) * 0.38f + 1.0f) : 1.0f;
    const auto mode1 = static_cast<LadderFilter::FilterMode>(params.vcfMode);
    const auto mode2 =
        static_cast<LadderFilter::FilterMode>(SynthParams::inherited(params.vco2VcfMode, params.vcfMode));
    const auto mode3 =
        static_cast<LadderFilter::FilterMode>(SynthParams::inherited(params.vco3VcfMode, params.vcfMode));
    // The 16 Hz limit matches the one used when the stages are rebuilt after a rate switch; at or
    // below it the stage is bypassed.
    const bool hp1 = params.hpfCutoff > 16.0f;
    const bool hp2 = SynthParams::inherited(params.vco2HpfCutoff, params.hpfCutoff) > 16.0f;
    const bool hp3 = SynthParams::inherited(params.vco3HpfCutoff, params.hpfCutoff) > 16.0f;

    const int numSubSamples = oversamplingFactor();
    // The sub-oscillator shares path 1, so that path must be filtered even when VCO 1 itself is
    // switched off.
    const bool path1Filtered = params.vco1On || subOn;
    auto& filterIn = inFlight.filterIn;

    // A restarted note captures the steps it makes inside the chain on its first sub-sample.
    const bool startDeclick = innerDeclickPending;
    // The flag is taken once per restart, so a later sample does not capture a second jump.
    innerDeclickPending = false;
    // The n-th root makes n sub-sample steps decay as much as one host-rate step: 0.99 with four
    // sub-samples becomes about 0.9975.
    if (startDeclick)
        subSampleDeclickCoefficient = numSubSamples == 1
                                          ? declickCoefficient
                                          : std::pow(declickCoefficient, 1.0f / static_cast<float>(numSubSamples));
    auto carryAcross = [this](float value, float& last, float& offset, bool capture)
    { return carryStep(value, last, offset, capture, subSampleDeclickCoefficient); };
    for (int i = 0; i < numSubSamples; ++i)
    {
        // a. Cross modulation from each source's previous output.
        if (crossMod1)
        {
            // Each modulator is read from the previous sub-sample. The sources form a ring, 2 to
            // 1, 3 to 2 and 1 to 3, and this delay is what lets it be computed in order.
            const float s = lastVco2Output;
            // At amount 10 and a source value of 1 the shift is 3.5 octaves, a factor of about
            // 11.3; the setter then keeps the result inside the band.
            setOscillatorFrequency(vco1, target1 * std::exp2(static_cast<double>(s * x1 / 10.0f * 3.5f)), rate);
            // Full modulation moves the width by 0.35, held within 0.04..0.96 so the pulse keeps
            // both of its edges.
            if (pulse1)
                vco1.pulseWidth = clampf(s * x1 / 10.0f * 0.35f + pulseWidth[0], 0.04f, 0.96f);
        }
        if (crossMod2)
        {
            const float s = lastVco3Output;
            setOscillatorFrequency(vco2, target2 * std::exp2(static_cast<double>(s * x2 / 10.0f * 3.5f)), rate);
            if (pulse2)
                vco2.pulseWidth = clampf(s * x2 / 10.0f * 0.35f + pulseWidth[1], 0.04f, 0.96f);
        }
        if (crossMod3)
        {
            const float s = lastVco1Output;
            setOscillatorFrequency(vco3, target3 * std::exp2(static_cast<double>(s * x3 / 10.0f * 3.5f)), rate);
            if (pulse3)
                vco3.pulseWidth = clampf(s * x3 / 10.0f * 0.35f + pulseWidth[2], 0.04f, 0.96f);
        }

        // b-e. Oscillators; VCO 1 is the sync master and the sub-oscillator's clock.
        const double vco1StartPhase = vco1.phase;
        // If VCO 1 does not render, wrapped stays false, so neither sync nor the sub's cycle count
        // is triggered.
        bool wrapped = false;
        double wrapFraction = 0.0;
        float o = 0.0f;
        if (vco1Renders)
            o = vco1.render(false, 0.0, &wrapped, &wrapFraction);
        // Folding changes only the sound; the wrap information used for sync and the sub comes
        // from the unfolded oscillator.
        if (fold)
            o = wavefolder.process(o, params.vco1Wavefold, warpMode);

        float m = 0.0f;
        if (vco2Live)
        {
            // The wrap fraction carries the master's position within the sub-sample, so the slave
            // resets at that point rather than on the sample grid.
            const bool sync = params.hardSync && wrapped;
            m = vco2.render(sync, sync ? wrapFraction : 0.0, nullptr, nullptr);
        }
        const float a = vco3Live ? vco3.render(false, 0.0, nullptr, nullptr) : 0.0f;
        // Stored after all three have rendered, so the next sub-sample's modulation sees values
        // from one moment. VCO 1 is stored with its folding applied.
        lastVco1Output = o;
        lastVco2Output = m;
        lastVco3Output = a;

        // f. Sub-oscillator, phase-locked to VCO 1 through a cycle divider.
        float s = 0.0f;
        if (subOn)
        {
            // Brings the count back into range after the divider changes: a count of 3 with
            // divider 2 becomes 1. The double remainder also handles negative counts.
            if (subCycleCount >= subDivider || subCycleCount < 0)
                subCycleCount = ((subCycleCount % subDivider) + subDivider) % subDivider;
            // The sub's phase is derived from VCO 1's phase before rendering rather than
            // accumulated, so the two cannot drift apart. With divider 2, cycle 1 and phase 0.5 it
            // is 0.75.
            const double p = (vco1StartPhase + subCycleCount) / subDivider;
            sub.phase = p - std::floor(p);
            sub.phaseIncrement = std::max(vco1.phaseIncrement / subDivider, 0.0);
            s = sub.render(false, 0.0, nullptr, nullptr) * subGain * 1.35f;
            // The count moves on after the sub has rendered, so this sub-sample still belongs to
            // the cycle in which it began.
            if (wrapped)
                subCycleCount = (subCycleCount + 1) % subDivider;
        }

        // g. Filter inputs. The filters themselves run below over all the sub-samples of this
        // sample in one go: each sub-sample's saturating stages are a long chain of dependent
        // steps, and taking the sub-samples together lets the processor overlap those chains.
        const bool capture = startDeclick && i == 0;
        if (singleFilter)
        {
            // The sources share one filter here, so they are summed first, with VCO 2 and 3
            // slightly lower at 0.95.
            float x = s;
            if (params.vco1On)
                x += o;
            if (params.vco2On)
                x += 0.95f * m;
            if (params.vco3On)
                x += 0.95f * a;
            filterIn[0][i] = carryAcross(x, filterInputLast, filterInputOffset, capture);
        }
        else
        {
            if (path1Filtered)
            {
                filterIn[0][i] = carryAcross(params.vco1On ? s + o : s, filterInputLast, filterInputOffset, capture);
            }
            else
            {
                // With path 1 silent the memory is cleared; otherwise its next use could fade from
                // a value of an earlier time.
                filterInputLast = 0.0f;
                filterInputOffset = 0.0f;
            }
            // These two inputs are not carried across a restart here; their steps are caught after
            // the mix, ahead of the drive.
            filterIn[1][i] = 0.95f * m;
            filterIn[2][i] = 0.95f * a;
        }
    }

    // From here on the later stages take the rate, routes and gains from inFlight, so they see the
    // same settings that built the filter inputs.
    inFlight.subSamples = numSubSamples;
    inFlight.startDeclick = startDeclick;
    inFlight.thermal = thermal;
    inFlight.runPath[0] = singleFilter || path1Filtered;
    // The path runs only if its oscillator is to be heard; one rendering merely as a modulator is
    // not filtered.
    inFlight.runPath[1] = !singleFilter && params.vco2On;
    inFlight.runPath[2] = !singleFilter && params.vco3On;
    inFlight.highPass[0] = hp1;
    inFlight.highPass[1] = hp2;
    inFlight.highPass[2] = hp3;
    inFlight.modes[0] = mode1;
    inFlight.modes[1] = mode2;
    inFlight.modes[2] = mode3;
    inFlight.pathGain[0] = gain1;
    inFlight.pathGain[1] = gain2;
    inFlight.pathGain[2] = gain3;
    inFlight.pathAmp[0] = mod1.amp;
    inFlight.pathAmp[1] = mod2.amp;
    inFlight.pathAmp[2] = mod3.amp;
    inFlight.barkAmount = barkAmount;
    inFlight.barkGain = barkGain;
    inFlight.barkMakeup = barkMakeup;
    return true;
}

// Runs the active paths over all sub-samples at once. An inactive path leaves its filterOut
// entries untouched, so prepareDrive must check runPath before reading them.
void SynthVoice::runFilters() noexcept
{
    for (int path = 0; path < 3; ++path)
        if (inFlight.runPath[path])
            runFilter(path);
}

void SynthVoice::runFilter(int path) noexcept
{
    pathFilter(path).processSubSamples(inFlight.filterIn[path], inFlight.filterOut[path], inFlight.subSamples,
                                       inFlight.modes[path], inFlight.thermal);
}

// The order is fixed: prepareDrive writes driveIn, the shaper turns it into driveOut, and
// completeSample decimates that.
float SynthVoice::finishSample(const SynthParams& params) noexcept
{
    prepareDrive(params);
    shapeDriveInFlight();
    return completeSample();
}

// Mixes the filtered paths through high-pass and gain into one signal, then adds the hammer
// transient and bark. Its result is left in driveIn, so the shaping can also be done for several
// voices together.
void SynthVoice::prepareDrive(const SynthParams& params) noexcept
{
    const int numSubSamples = inFlight.subSamples;
    const bool startDeclick = inFlight.startDeclick;
    const auto& filterOut = inFlight.filterOut;
    const bool path1Filtered = inFlight.runPath[0];
    const bool hp1 = inFlight.highPass[0];
    const bool hp2 = inFlight.highPass[1];
    const bool hp3 = inFlight.highPass[2];
    const float gain1 = inFlight.pathGain[0];
    const float gain2 = inFlight.pathGain[1];
    const float gain3 = inFlight.pathGain[2];
    const float amp1 = inFlight.pathAmp[0];
    const float amp2 = inFlight.pathAmp[1];
    const float amp3 = inFlight.pathAmp[2];
    const float barkAmount = inFlight.barkAmount;
    const float barkGain = inFlight.barkGain;
    const float barkMakeup = inFlight.barkMakeup;
    const bool hammerOn = params.hammerStrike > 0.001f;
    for (int i = 0; i < numSubSamples; ++i)
    {
        // High-pass and VCA.
        const bool capture = startDeclick && i == 0;
        float h;
        if (singleFilter)
        {
            float y = filterOut[0][i];
            if (hp1)
                y = highPass1.process(y);
            // With a single filter the envelope, gate and tremolo of path 1 shape the whole mix.
            h = y * amp1 * gain1;
        }
        else
        {
            h = 0.0f;
            if (path1Filtered)
            {
                float y = filterOut[0][i];
                if (hp1)
                    y = highPass1.process(y);
                h += y * gain1 * amp1;
            }
            if (inFlight.runPath[1])
            {
                float y = filterOut[1][i];
                if (hp2)
                    y = highPass2.process(y);
                h += y * gain2 * amp2;
            }
            if (inFlight.runPath[2])
            {
                float y = filterOut[2][i];
                if (hp3)
                    y = highPass3.process(y);
                h += y * gain3 * amp3;
            }
        }

        // The restart step is absorbed after the gains but before the hammer is added, so the new
        // note's attack transient passes unsoftened.
        float x = carryStep(h * oscillatorNorm * velocity, preDriveLast, preDriveOffset, capture,
                            subSampleDeclickCoefficient);

        // i. Hammer transient.
        if (hammerOn && (hammerThumpLevel > 1e-5f || hammerBarkLevel > 1e-5f))
        {
            hammerBarkPhase += hammerBarkIncrement;
            if (hammerBarkPhase >= 1.0)
                hammerBarkPhase -= 1.0;
            hammerNoiseState = xorshift32(hammerNoiseState);
            const float noise = signedUnit(hammerNoiseState);
            // The damping term needs the cosine from before this step, so it is saved first.
            const float oldCosine = hammerThumpCosine;
            // A damped rotation replaces a sin call. The cosine is updated with the new sine, and
            // that order keeps the recursion stable for small omega, while 0.16 of the old cosine
            // is removed per sub-sample.
            hammerThumpSine += hammerThumpCosine * hammerThumpOmega;
            hammerThumpCosine = hammerThumpCosine - (hammerThumpOmega * hammerThumpSine + 0.16f * oldCosine);
            const float bark = 0.28f * noise + 0.72f * static_cast<float>(std::sin(kTwoPi * hammerBarkPhase));
            x += hammerThumpSine * hammerThumpLevel + bark * hammerBarkLevel;
            // Both levels shrink geometrically; once each is at 1e-5 or below the whole transient
            // is skipped.
            hammerThumpLevel *= hammerThumpDecay;
            hammerBarkLevel *= hammerBarkDecay;
        }

        // j. Bark.
        if (barkAmount > 0.0f)
        {
            // Gain, a term growing with the square of the level, saturation and makeup, in that
            // order. At amount 1, x = 0.1 becomes 0.385, then about 0.415, and leaves as about
            // 0.19.
            float y = barkGain * x;
            y = y + std::abs(y) * 0.2f * barkAmount * y;
            x = fastTanh(y) * barkMakeup;
        }

        inFlight.driveIn[i] = x;
    }
}

// The scalar form of the drive. shapeDriveFour repeats these steps in lanes, so a change here must
// be made there too, or voices would sound different depending on which one runs.
void SynthVoice::shapeDriveInFlight() noexcept
{
    for (int i = 0; i < inFlight.subSamples; ++i)
    {
        // k-l. Drive with a crossover notch and even-order asymmetry, anti-aliased shaper.
        float x = inFlight.driveIn[i];
        x *= driveGain;
        if (crossover > 1e-4f)
            x *= 1.0f - crossover * fastExpNonPositive(-280.0f * x * x);
        // The added term keeps the sign of x and grows with its square: with asymmetry 0.2, 0.5
        // becomes 0.55 and -0.5 becomes -0.55.
        x += asymmetry * x * std::abs(x);
        if (!std::isfinite(x))
            x = 0.0f;
        inFlight.driveOut[i] = shapeDrive(x);
    }
}

#if defined(__SSE2__)
namespace
{

inline __m128 selectPs(__m128 mask, __m128 a, __m128 b) noexcept
{
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

inline __m128d selectPd(__m128d mask, __m128d a, __m128d b) noexcept
{
    return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b));
}

// accurateLog1p's branch for 0..4.5 on two lanes, the same operations in the same order.
inline __m128d log1pPair(__m128d x) noexcept
{
    // Chooses the nearest of 1, 2 and 4, on a logarithmic scale, to divide 1 + x by. For x = 3 the
    // divisor is 4, sv is 0 and the result is 2 ln 2, the exact logarithm of 4.
    const __m128d aboveRoot2 = _mm_cmpge_pd(x, _mm_set1_pd(0.41421356237309515));
    const __m128d above2Root2 = _mm_cmpge_pd(x, _mm_set1_pd(1.8284271247461903));
    const __m128d a = selectPd(above2Root2, _mm_set1_pd(3.0), selectPd(aboveRoot2, _mm_set1_pd(1.0), _mm_set1_pd(0.0)));
    const __m128d b = selectPd(above2Root2, _mm_set1_pd(5.0), selectPd(aboveRoot2, _mm_set1_pd(3.0), _mm_set1_pd(2.0)));
    const __m128d e = selectPd(above2Root2, _mm_set1_pd(2.0), selectPd(aboveRoot2, _mm_set1_pd(1.0), _mm_set1_pd(0.0)));
    const __m128d sv = _mm_div_pd(_mm_sub_pd(x, a), _mm_add_pd(x, b));
    const __m128d s2 = _mm_mul_pd(sv, sv);
    __m128d series = _mm_set1_pd(1.0 / 13.0);
    series = _mm_add_pd(_mm_set1_pd(1.0 / 11.0), _mm_mul_pd(s2, series));
    series = _mm_add_pd(_mm_set1_pd(1.0 / 9.0), _mm_mul_pd(s2, series));
    series = _mm_add_pd(_mm_set1_pd(1.0 / 7.0), _mm_mul_pd(s2, series));
    series = _mm_add_pd(_mm_set1_pd(0.2), _mm_mul_pd(s2, series));
    series = _mm_add_pd(_mm_set1_pd(1.0 / 3.0), _mm_mul_pd(s2, series));
    series = _mm_add_pd(_mm_set1_pd(1.0), _mm_mul_pd(s2, series));
    return _mm_add_pd(_mm_mul_pd(e, _mm_set1_pd(0.69314718055994531)),
                      _mm_mul_pd(_mm_mul_pd(_mm_set1_pd(2.0), sv), series));
}

inline __m128 fastTanhPs(__m128 x) noexcept
{
    const __m128 x2 = _mm_mul_ps(x, x);
    const __m128 rational = _mm_div_ps(_mm_mul_ps(x, _mm_add_ps(x2, _mm_set1_ps(27.0f))),
                                       _mm_add_ps(_mm_mul_ps(_mm_set1_ps(9.0f), x2), _mm_set1_ps(27.0f)));
    // Lanes outside -3..3 are replaced after the division, because every lane computes the
    // rational form.
    return selectPs(_mm_cmplt_ps(x, _mm_set1_ps(-3.0f)), _mm_set1_ps(-1.0f),
                    selectPs(_mm_cmplt_ps(_mm_set1_ps(3.0f), x), _mm_set1_ps(1.0f), rational));
}

// fastExpNonPositive on four lanes, the same operations in the same order.
inline __m128 expNonPositivePs(__m128 x) noexcept
{
    x = selectPs(_mm_cmpge_ps(x, _mm_set1_ps(-87.0f)), x, _mm_set1_ps(-87.0f));
    x = selectPs(_mm_cmple_ps(x, _mm_set1_ps(0.0f)), x, _mm_set1_ps(0.0f));
    // For x = -1 the sum is about -1.943 and truncates to -1, leaving r near -0.307. The
    // polynomial gives about 0.736, and scaling by 2^-1 yields 0.368.
    const __m128i whole = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(x, _mm_set1_ps(1.44269504f)), _mm_set1_ps(-0.5f)));
    const __m128 n = _mm_cvtepi32_ps(whole);
    // ln 2 is subtracted in two parts: the first has few bits, so its product with n is exact, and
    // the second corrects the remainder.
    const __m128 r =
        _mm_add_ps(_mm_sub_ps(x, _mm_mul_ps(n, _mm_set1_ps(0.693359375f))), _mm_mul_ps(n, _mm_set1_ps(2.12194440e-4f)));
    __m128 p = _mm_set1_ps(1.984127e-4f);
    p = _mm_add_ps(_mm_set1_ps(0.0013888889f), _mm_mul_ps(r, p));
    p = _mm_add_ps(_mm_set1_ps(0.0083333338f), _mm_mul_ps(r, p));
    p = _mm_add_ps(_mm_set1_ps(0.041666668f), _mm_mul_ps(r, p));
    p = _mm_add_ps(_mm_set1_ps(0.16666667f), _mm_mul_ps(r, p));
    p = _mm_add_ps(_mm_set1_ps(0.5f), _mm_mul_ps(r, p));
    p = _mm_add_ps(_mm_set1_ps(1.0f), _mm_mul_ps(r, p));
    p = _mm_add_ps(_mm_set1_ps(1.0f), _mm_mul_ps(r, p));
    // At the lower clamp of -87 the integer is -126, which leaves an exponent field of 1, the
    // smallest normal float.
    const __m128 scale = _mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(whole, _mm_set1_epi32(127)), 23));
    return _mm_mul_ps(p, scale);
}

// shapeDriveInFlight on four voices side by side.
void shapeDriveFour(SynthVoice* const* v, int lanes) noexcept
{
    // The history is loaded into registers once and stored back after the loop, so a voice must
    // not appear twice among the real lanes of a group.
    SynthVoice* lane[4];
    for (int l = 0; l < 4; ++l)
        lane[l] = v[l < lanes ? l : 0];
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    __m128 lastInput =
        _mm_setr_ps(lane[0]->driveLastInput, lane[1]->driveLastInput, lane[2]->driveLastInput, lane[3]->driveLastInput);
    __m128 lastIntegral = _mm_setr_ps(lane[0]->driveLastIntegral, lane[1]->driveLastIntegral,
                                      lane[2]->driveLastIntegral, lane[3]->driveLastIntegral);
    __m128 primed =
        _mm_castsi128_ps(_mm_setr_epi32(lane[0]->driveShaperPrimed ? -1 : 0, lane[1]->driveShaperPrimed ? -1 : 0,
                                        lane[2]->driveShaperPrimed ? -1 : 0, lane[3]->driveShaperPrimed ? -1 : 0));
    const __m128 driveGain =
        _mm_setr_ps(lane[0]->driveGain, lane[1]->driveGain, lane[2]->driveGain, lane[3]->driveGain);
    const __m128 crossover =
        _mm_setr_ps(lane[0]->crossover, lane[1]->crossover, lane[2]->crossover, lane[3]->crossover);
    // Lanes at or below the threshold keep x unchanged, matching the branch in the scalar loop.
    const __m128 notched = _mm_cmplt_ps(_mm_set1_ps(1e-4f), crossover);
    const __m128 asymmetry =
        _mm_setr_ps(lane[0]->asymmetry, lane[1]->asymmetry, lane[2]->asymmetry, lane[3]->asymmetry);
    bool allPrimed = _mm_movemask_ps(primed) == 0xf;
    const int count = lane[0]->inFlight.subSamples;
    alignas(16) float t[4];
    for (int i = 0; i < count; ++i)
    {
        __m128 x = _mm_setr_ps(lane[0]->inFlight.driveIn[i], lane[1]->inFlight.driveIn[i], lane[2]->inFlight.driveIn[i],
                               lane[3]->inFlight.driveIn[i]);
        x = _mm_mul_ps(x, driveGain);
        const __m128 notch =
            _mm_sub_ps(_mm_set1_ps(1.0f),
                       _mm_mul_ps(crossover, expNonPositivePs(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(-280.0f), x), x))));
        x = selectPs(notched, _mm_mul_ps(x, notch), x);
        x = _mm_add_ps(x, _mm_mul_ps(_mm_mul_ps(asymmetry, x), _mm_and_ps(x, absMask)));
        // Non-finite lanes become 0 one by one, without disturbing their neighbours.
        const __m128 u =
            _mm_and_ps(_mm_cmplt_ps(_mm_and_ps(x, absMask), _mm_set1_ps(std::numeric_limits<float>::infinity())), x);
        const __m128 au = _mm_and_ps(u, absMask);
        const __m128 u2 = _mm_mul_ps(u, u);
        const __m128 y = _mm_mul_ps(u2, _mm_set1_ps(0.33333334f));
        const __m128 logLow = _mm_cvtpd_ps(log1pPair(_mm_cvtps_pd(y)));
        const __m128 logHigh = _mm_cvtpd_ps(log1pPair(_mm_cvtps_pd(_mm_movehl_ps(y, y))));
        const __m128 logs = _mm_movelh_ps(logLow, logHigh);
        const __m128 inner =
            _mm_add_ps(_mm_mul_ps(u2, _mm_set1_ps(0.055555556f)), _mm_mul_ps(_mm_set1_ps(1.3333334f), logs));
        const __m128 outer = _mm_add_ps(_mm_sub_ps(au, _mm_set1_ps(3.0f)), _mm_set1_ps(2.3483925f));
        // At |u| = 3 both pieces are about 2.3484, so a lane crossing the limit sees no jump in
        // its integral.
        const __m128 integral = selectPs(_mm_cmple_ps(au, _mm_set1_ps(3.0f)), inner, outer);

        const __m128 step = _mm_sub_ps(u, lastInput);
        const __m128 quotient = _mm_div_ps(_mm_sub_ps(integral, lastIntegral), step);
        const __m128 moved = _mm_cmplt_ps(_mm_set1_ps(1e-4f), _mm_and_ps(step, absMask));
        // The two tanh fallbacks are rare (a held input, a fresh shaper): work them out only
        // when some lane takes them.
        __m128 s = quotient;
        if (_mm_movemask_ps(moved) != 0xf)
            s = selectPs(moved, quotient, fastTanhPs(_mm_mul_ps(_mm_add_ps(u, lastInput), _mm_set1_ps(0.5f))));
        if (!allPrimed)
        {
            // This selection comes last so that a fresh lane overrides both the quotient and the
            // midpoint value, which rest on a history it does not yet have.
            s = selectPs(primed, s, fastTanhPs(u));
            primed = _mm_castsi128_ps(_mm_set1_epi32(-1));
            allPrimed = true;
        }
        lastInput = u;
        lastIntegral = integral;
        _mm_store_ps(t, s);
        for (int l = 0; l < lanes; ++l)
            lane[l]->inFlight.driveOut[i] = t[l];
    }
    if (count <= 0)
        return;
    alignas(16) float in[4];
    _mm_store_ps(in, lastInput);
    _mm_store_ps(t, lastIntegral);
    for (int l = 0; l < lanes; ++l)
    {
        // Only the real lanes are stored; the padding slots point to the first voice and carry the
        // same values.
        lane[l]->driveShaperPrimed = true;
        lane[l]->driveLastInput = in[l];
        lane[l]->driveLastIntegral = t[l];
    }
}

} // namespace
#endif

// Any count works, including 0. Voices in the same group of four must hold the same number of
// sub-samples, because the group follows its first voice.
void SynthVoice::shapeDriveLanes(SynthVoice* const* voices, int count) noexcept
{
#if defined(__SSE2__)
    for (int first = 0; first < count; first += 4)
        shapeDriveFour(voices + first, std::min(4, count - first));
#else
    for (int v = 0; v < count; ++v)
        voices[v]->shapeDriveInFlight();
#endif
}

// Applies the makeup gain, brings the sub-samples down to one host sample and fades out a restart
// step. It must run once per sample, since the decimators and the offset move on with each call.
float SynthVoice::completeSample() noexcept
{
    const int numSubSamples = inFlight.subSamples;
    float subSamples[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < numSubSamples; ++i)
        subSamples[i] = inFlight.driveOut[i] * 1.15f * driveMakeup;

    float out;
    if (numSubSamples == 2)
        out = decimator2x.process(subSamples[0], subSamples[1]);
    else if (numSubSamples == 4)
        out = decimator4x.process(subSamples[0], subSamples[1], subSamples[2], subSamples[3]);
    else
        out = subSamples[0];
    if (!std::isfinite(out))
    {
        decimator2x.reset();
        decimator4x.reset();
        out = 0.0f;
    }

    // Declick: a restarted voice begins where its previous output stood and glides away from it.
    float offset = declickOffset;
    if (declickPending)
    {
        declickPending = false;
        // If the last output was 0.3 and the new note starts at 0.1, the offset is 0.2: this
        // sample leaves as 0.3 and the difference then shrinks by the coefficient.
        offset = lastOutput - out;
    }
    if (std::abs(offset) > declickFloor)
    {
        out += offset;
        offset *= declickCoefficient;
    }
    else
    {
        offset = 0.0f;
    }
    declickOffset = offset;
    lastOutput = out;
    return out;
}

// Renders a voice driven by keyModel, bypassing the oscillators, filters and drive. Only path 1's
// LFO route applies, and of its terms pitch and amplitude; the filter term is unused.
float SynthVoice::processPhysical(const SynthParams& params, float pitchMultiplier, float pitchBend)
{
    // Both LFOs advance even when switched off, but lfoTerms returns neutral values for one that
    // is off.
    voiceLfo1.tick(params.lfo1, 120.0, -1.0, false);
    voiceLfo2.tick(params.lfo2, 120.0, -1.0, false);
    const int route = lfoRouteFor(params.vco1LfoRoute, params.vco1LfoOn);
    LfoTerms terms;
    if (route == 1)
        terms = lfoTerms(params.lfo1, voiceLfo1.output);
    else if (route == 2)
        terms = lfoTerms(params.lfo2, voiceLfo2.output);

    const double bend = std::isfinite(pitchBend) ? static_cast<double>(pitchBend) : 0.0;
    const double multiplier = std::isfinite(pitchMultiplier) ? static_cast<double>(pitchMultiplier) : 1.0;
    // The model gets a pitch ratio instead of a frequency: 100 cents count as one semitone, and a
    // total of 12 semitones with multiplier 1 gives 2.
    const double ratio =
        std::exp2((static_cast<double>(detuneCents) * 0.01 + bend + mpeBend + terms.pitch) / 12.0) * multiplier;
    const float m = keyModel.process(ratio);
    ++sampleCounter;
    if (sampleCounter < 0)
        sampleCounter = 1;

    float l = m * terms.amp;
    float side = terms.amp * keyModel.weightedOutput;
    // Replaced before the declick, since a non-finite value stored in lastOutput would spoil the
    // next restart.
    if (!std::isfinite(l))
        l = 0.0f;
    if (!std::isfinite(side))
        side = 0.0f;

    float offset = declickOffset;
    if (declickPending)
    {
        declickPending = false;
        // One flag captures both jumps. sideOutput still holds the previous sample here because it
        // is not overwritten until the end.
        offset = lastOutput - l;
        sideDeclickOffset = sideOutput - side;
    }
    if (std::abs(offset) > declickFloor)
    {
        l += offset;
        offset *= declickCoefficient;
    }
    else
    {
        offset = 0.0f;
    }
    // The side channel fades on its own offset, so one channel may finish before the other.
    if (std::abs(sideDeclickOffset) > declickFloor)
    {
        side += sideDeclickOffset;
        sideDeclickOffset *= declickCoefficient;
    }
    else
    {
        sideDeclickOffset = 0.0f;
    }
    declickOffset = offset;
    lastOutput = l;
    sideOutput = side;
    return l;
}

} // namespace VynDSP
