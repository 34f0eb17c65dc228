#include "dsp/voices/synth/SynthVoice.h"
#include "dsp/voices/synth/SynthVoiceMath.h"

#include "dsp/core/CircuitAge.h"
#include "dsp/voices/MicroTuning.h"
#include "dsp/voices/osc/WavetableBank.h"

#include <algorithm>
#include <cmath>

namespace VynDSP
{

namespace
{
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = SynthVoiceMath::kRadiansPerCycle;
constexpr double fallbackRate = 44100.0;
// Clamp that also sends a NaN to the low end, so a corrupt setting never reaches the sound path.
constexpr auto clampf = SynthVoiceMath::clampToRange;

inline double usableRate(double rate) noexcept
{
    return (std::isfinite(rate) && rate > 0.0) ? rate : fallbackRate;
}

double footageMultiplier(int32_t scale) noexcept
{
    return scale == 0 ? 0.5 : (scale == 2 ? 2.0 : 1.0);
}

// Knob values at or below this threshold mean "no velocity to cutoff"; the block's default is
// -1, so compare effective amounts rather than raw values.
float effectiveVelToFilter(float v) noexcept
{
    return v > 0.001f ? v : 0.0f;
}

using PathSettings = SynthParams::Path;

// A path whose filter, high-pass, envelope and LFO routing all match path 1 can share path 1's
// filter, which saves two ladder filters per sub-sample.
bool pathDiffersFromFirst(const PathSettings& path, const PathSettings& first) noexcept
{
    const bool highPassDiffers = !(path.hpf <= 16.0f && first.hpf <= 16.0f) && path.hpf != first.hpf;
    return path.cutoff != first.cutoff || path.reso != first.reso || path.mode != first.mode ||
           path.kbdTrack != first.kbdTrack || path.egInt != first.egInt ||
           effectiveVelToFilter(path.velToFilter) != effectiveVelToFilter(first.velToFilter) || highPassDiffers ||
           path.filterFm > 0.001f || path.vcaEgMode != first.vcaEgMode || path.attack != first.attack ||
           path.decay != first.decay || path.sustain != first.sustain || path.release != first.release ||
           path.soloRelease || path.lfoRoute != first.lfoRoute || path.lfoOn != first.lfoOn;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// High-pass stage

void SynthVoice::HighPassStage::setCutoff(float cutoffHz) noexcept
{
    if (!(std::abs(cutoffHz - lastCutoff) >= 0.1f))
        return;
    lastCutoff = cutoffHz;
    const double r = usableRate(rate);
    const double f = std::min(static_cast<double>(cutoffHz), 0.45 * r);
    const double w = kTwoPi * f / r;
    const double cosW = std::cos(w);
    const double alpha = std::sin(w) * 0.70710677;
    const double a0 = 1.0 + alpha;
    b0 = static_cast<float>((1.0 + cosW) * 0.5 / a0);
    b1 = static_cast<float>(-(1.0 + cosW) / a0);
    b2 = b0;
    a1 = static_cast<float>(-2.0 * cosW / a0);
    a2 = static_cast<float>((1.0 - alpha) / a0);
}

float SynthVoice::HighPassStage::process(float x) noexcept
{
    const float y = b0 * x + s1;
    s1 = b1 * x - a1 * y + s2;
    s2 = b2 * x - a2 * y;
    if (!std::isfinite(y) || !std::isfinite(s1) || !std::isfinite(s2))
    {
        s1 = 0.0f;
        s2 = 0.0f;
        return 0.0f;
    }
    return y;
}

// ---------------------------------------------------------------------------------------------
// Construction and rate

SynthVoice::SynthVoice() : ownLanes(std::make_unique<SynthVoiceLanes>())
{
    vcoSlot.lanes = &ownLanes->vcos;
    for (int k = 0; k < 3; ++k)
        vcoSlot.lanes->prepare(vcoLane(k));
    subSlot.lanes = &ownLanes->subs;
    subSlot.lanes->prepare(subSlot.slot);
    output.lanes = &ownLanes->outputs;
    control.lanes = &ownLanes->control;
    // The store starts every slot as a voice's fresh envelopes, the gates in gate mode.
    envelopes.lanes = &ownLanes->envelopes;
    filters.lanes = &ownLanes->filters;
    // Both process-wide tables are built on first use; building them here keeps that work (and
    // its allocation) off the audio thread for every voice, the engine's and any private ones.
    WavetableBank::getInstance();
    Wavefolder::tables();
}

void SynthVoice::bind(SynthVoiceLanes& lanes, int slot) noexcept
{
    bind(lanes.outputs, slot);
    bind(lanes.envelopes, slot);
    bind(lanes.control, slot);
    bind(lanes.filters, slot);
    bind(lanes.vcos, slot);
    bind(lanes.subs, slot);
    if (&lanes != ownLanes.get())
        ownLanes.reset();
}

void SynthVoice::bind(SawLanes& lanes, int slot) noexcept
{
    moveSlot(vcoSlot, lanes, slot, vcoRowStride,
             [&](int to)
             {
                 for (int k = 0; k < 3; ++k)
                     vcoSlot.lanes->copyLane(vcoLane(k), lanes, k * vcoRowStride + to);
             });
}

void SynthVoice::bind(StepwiseOscillatorLanes& lanes, int slot) noexcept
{
    moveSlot(subSlot, lanes, slot, StepwiseOscillatorLanes::maxLanes,
             [&](int to) { subSlot.lanes->copySlot(subSlot.slot, lanes, to); });
}

void SynthVoice::updateOversamplingRate(int index)
{
    control.lanes->s.targetsValid[control.slot] = false;
    oversamplingIndex = std::clamp(index, 0, 2);
    const int factor = oversamplingFactor();
    const double rate = internalRate();
    const double hostRate = usableRate(sampleRate);

    // Every oscillator runs at the internal rate: their PWM sine, band limit, drift and noise
    // colour are all scaled by it.
    const float outputCoefficient =
        clampf(static_cast<float>(1.0 - std::exp(-226194.67 / rate)), 0.05f, 1.0f); // 36 kHz smoother
    SawLanes& vcos = *vcoSlot.lanes;
    for (int k = 0; k < 3; ++k)
    {
        const int l = vcoLane(k);
        vcos.wave(l).sampleRate = rate;
        vcos.setFrequency(l, vcos.frequency(l), vcos.frequency(l) / rate);
        vcos.setOutputCoefficient(l, outputCoefficient);
    }
    subSlot.lanes->setRate(subSlot.slot, rate, outputCoefficient);
    // The noise colour's coefficient depends on the rate: force its rebuild at the next block.
    vcoWave(0).noiseColour = -1.0f;

    filters.lanes->prepare(filters.slot, hostRate, factor);

    for (HighPassStage& hp : filters.highPass)
    {
        hp.rate = rate;
        hp.reset();
    }

    envelopes.lanes->prepare(envelopes.slot, hostRate);
    lfos.voiceLfo1.setSampleRate(hostRate);
    lfos.voiceLfo2.setSampleRate(hostRate);

    output.lanes->prepare(output.slot);
}

// ---------------------------------------------------------------------------------------------
// Notes

// Envelope `row` takes the times (restarting where `restart`); live times that did not move
// leave it as it is.
void SynthVoice::setEnvelope(int row, bool gate, float a, float d, float s, float r, bool restart)
{
    const EnvelopeLanes& lanes = *envelopes.lanes;
    const int slot = envelopes.slot;
    if (!restart && (lanes.gateMode[row][slot] != 0) == gate && lanes.attack[row][slot] == a &&
        lanes.decay[row][slot] == d && lanes.sustain[row][slot] == s && lanes.release[row][slot] == r)
        return;
    if (restart)
        envelopes.lanes->restart(slot, row, gate, a, d, s, r);
    else
        envelopes.lanes->setTimes(slot, row, gate, a, d, s, r);
}

// Path k's envelope (row k) with the voice's time scales, and its gate envelope.
void SynthVoice::startEnvelope(int k, const PathSettings& p, bool restart)
{
    const int gateRow = EnvelopeLanes::gateRow + k;
    if (restart || envelopes.lanes->stage[k][envelopes.slot] != static_cast<int32_t>(adsrShape::idleStage))
        setEnvelope(k, false, std::max(p.attack * envelopes.attackScale, 0.0002f),
                    std::max(p.decay * envelopes.releaseScale, 0.002f), clampf(p.sustain, 0.0f, 1.0f),
                    std::max(p.release * envelopes.releaseScale, 0.002f), restart);
    if (restart || envelopes.lanes->stage[gateRow][envelopes.slot] != static_cast<int32_t>(adsrShape::idleStage))
        setEnvelope(gateRow, true, 0.0012f, 0.01f, 1.0f, p.release, restart);
}

float SynthVoice::curvedVelocity(float velocity, int curve) noexcept
{
    const float v = clampf(velocity, 0.0f, 1.0f);
    return curve == 0 ? std::pow(v, 1.45f) : (curve == 2 ? std::pow(v, 0.65f) : v);
}

// The note and its per-note controls: a new note starts with no pressure, bend or timbre.
void SynthVoice::takeNote(int newKey, float newVelocity, const SynthParams& params, uint64_t newNoteOrder,
                          float newDetuneCents, float newLevel, int newMidiChannel) noexcept
{
    // A voice stolen while it sounds carries its signal across the restart inside the chain.
    output.innerDeclickPending = note.active && keyEngine == 0 && anyEnvelopeRunning();
    output.lanes->startDeclick(output.slot);
    note = {.key = newKey,
            .midiChannel = newMidiChannel,
            .velocity = curvedVelocity(newVelocity, params.velCurve),
            .noteOrder = newNoteOrder,
            .keyHeld = true,
            .level = std::isfinite(newLevel) ? newLevel : 1.0f,
            .ageFactor = note.ageFactor,
            .active = true};
    GroupControlLanes::Lanes& c = control.lanes->s;
    c.vibratoPhase[control.slot] = static_cast<float>(((newKey % 8) + 8) % 8) * 0.125f;
    c.detuneCents[control.slot] = std::isfinite(newDetuneCents) ? newDetuneCents : 0.0f;
}

// Pan: a unison voice takes the engine's spread; a single voice sits where its tolerance row
// puts it, except low notes, which stay centred so the bass does not wander.
void SynthVoice::placeInStereo(const SynthParams& params, float newPanLeft, float newPanRight) noexcept
{
    if (detuneCents() != 0.0f || note.level != 1.0f)
    {
        note.panLeft = std::isfinite(newPanLeft) ? newPanLeft : centrePan;
        note.panRight = std::isfinite(newPanRight) ? newPanRight : centrePan;
    }
    else if (note.key < 53 || !(params.unisonSpread > 0.001f))
    {
        note.panLeft = centrePan;
        note.panRight = centrePan;
    }
    else
    {
        const float g = clampf(std::min(params.unisonSpread / 10.0f, 1.0f) * 0.5f * calibration[6], -0.65f, 0.65f);
        const double angle = (static_cast<double>(g) + 1.0) * 0.25 * kPi;
        note.panLeft = static_cast<float>(std::cos(angle));
        note.panRight = static_cast<float>(std::sin(angle));
    }
}

// The envelopes' time scales from the part tolerances, then all six envelopes restarted.
void SynthVoice::startEnvelopes(const SynthParams& params, float ageFactor)
{
    const float sA = std::max(1.0f + ageFactor * (calibration[3] - 1.0f), 0.1f);
    const float sR = std::max(1.0f + ageFactor * (calibration[4] - 1.0f), 0.1f);
    envelopes.attackScale = sA * (1.0f + (sA - 1.0f) * params.analogDrift / 10.0f * 0.12f);
    if (!std::isfinite(envelopes.attackScale))
        envelopes.attackScale = sA;
    envelopes.releaseScale = sR;

    for (int k = 0; k < 3; ++k)
        startEnvelope(k, params.path(k), true);
}

// Hammer transient: a decaying resonator "thump" plus a band-limited "bark" of sine and noise,
// set up for the internal rate the note plays at.
void SynthVoice::strikeHammer(const SynthParams& params) noexcept
{
    if (!(params.hammerStrike > 0.001f))
        return;
    const float v = note.velocity;
    const double hostRate = static_cast<double>(oversamplingFactor()) * sampleRate;
    const double rk = hostRate > 1000.0 ? hostRate : fallbackRate;
    const double f = 440.0 * std::pow(2.0, (note.key - 69) / 12.0);
    if (params.hammerStrike <= 0.01f || v <= 0.01f)
    {
        hammer.thumpLevel = 0.0f;
        hammer.barkLevel = 0.0f;
        return;
    }
    const bool bright = params.vco1Wave == 12 || params.vco1Wave == 13 || params.tineBark > 2.0f;
    hammer.thumpOmega = static_cast<float>(std::clamp(0.12 * f + 180.0, 140.0, 480.0) / rk * kTwoPi);
    hammer.thumpSine = 0.0f;
    hammer.thumpCosine = 1.0f;
    const double t1 = bright ? 0.016 : 0.022;
    const double t2 = bright ? 0.024 : 0.012;
    hammer.thumpDecay = static_cast<float>(std::exp(-1.0 / (rk * t1)));
    hammer.barkDecay = static_cast<float>(std::exp(-1.0 / (rk * t2)));
    const float amount = std::min(params.hammerStrike, 10.0f) / 10.0f * std::pow(v, 1.45f);
    hammer.thumpLevel = 0.38f * amount;
    hammer.barkLevel = (bright ? 0.42f : 0.2f) * amount;
    hammer.barkIncrement =
        bright ? std::clamp(f * 4.25, 2200.0, 5500.0) / rk : std::clamp(f * 2.6, 1400.0, 3800.0) / rk;
    hammer.barkPhase = 0.0;
}

// The key model: silenced for an analog note, else laid out for the note's tuned pitch.
void SynthVoice::startKeyModel(const SynthParams& params) noexcept
{
    keyEngine = std::clamp(params.keyEngine, 0, 2);
    if (keyEngine == 0)
    {
        keyModel.silence();
        return;
    }
    const int key = note.key;
    const float offset = MicroTuning::getOffsetSemitones(key, static_cast<Temperament>(params.temperament));
    const double fk = 440.0 * std::pow(2.0, (static_cast<double>(offset) + key - 69) / 12.0);
    keyModel.strike(
        keyEngine, key, note.velocity, sampleRate > 1000.0 ? sampleRate : fallbackRate, fk,
        {keyEngine, params.hammerStrike, params.tineBark, params.keyTone, params.keyDecay, params.keyUnison});
}

void SynthVoice::noteOn(int newKey, float newVelocity, const SynthParams& params, uint64_t newNoteOrder,
                        float newDetuneCents, float newPanLeft, float newPanRight, float newLevel, int newMidiChannel)
{
    takeNote(newKey, newVelocity, params, newNoteOrder, newDetuneCents, newLevel, newMidiChannel);
    placeInStereo(params, newPanLeft, newPanRight);

    if (!(params.portaTime >= 0.002f))
        glideFrequency() = -1.0;

    // Low notes, retrigger mode and an audible sub-oscillator restart VCO 1 so every attack has
    // the same waveform onset; VCO 2 and 3 keep running for their free-phase beating.
    if (newKey < 53 || params.assignMode == 1 || params.subLevel > 0.01f)
    {
        vcoSlot.lanes->setPhase(vcoLane(0), 0.0);
        subSlot.lanes->setCycle(subSlot.slot, 0);
    }

    startEnvelopes(params, ageFactorFor(params.circuitAge));
    control.lanes->restartLfo(control.slot, 0, params.lfo1.retrigger);
    control.lanes->restartLfo(control.slot, 1, params.lfo2.retrigger);
    sampleCounter() = 0;

    // The note is set up for the rate it will play at (the transient's times depend on it).
    if (std::clamp(params.voiceOversampling, 0, 2) != oversamplingIndex)
        updateOversamplingRate(params.voiceOversampling);

    strikeHammer(params);
    startKeyModel(params);
    prepareBlock(params);
}

// ---------------------------------------------------------------------------------------------
// Per-block refresh

// Footage, detune, glide and tuning: the factors between the note and each VCO's frequency.
void SynthVoice::setPitchFactors(const SynthParams& params) noexcept
{
    GroupControlLanes::Lanes& c = control.lanes->s;
    const int l = control.slot;
    const int32_t scales[3] = {params.vco1Scale, params.vco2Scale, params.vco3Scale};
    const float detunes[3] = {params.vco1Detune, params.vco2Detune, params.vco3Detune};
    for (int k = 0; k < 3; ++k)
    {
        c.scaleMultiplier[k][l] = footageMultiplier(scales[k]);
        const double d = std::isfinite(detunes[k]) ? std::clamp(static_cast<double>(detunes[k]), -1.0, 1.0) : 0.0;
        c.detuneMultiplier[k][l] = std::pow(2.0, d * 50.0 / 1200.0);
    }

    // A coefficient of 1 takes the target at once.
    const float glide =
        params.portaTime > 0.002f
            ? static_cast<float>(1.0 -
                                 std::exp(-1.0 / (static_cast<double>(params.portaTime) * usableRate(sampleRate))))
            : 1.0f;
    c.glideCoefficient[l] = static_cast<double>(glide);

    c.temperamentOffset[l] =
        note.key >= 0 ? MicroTuning::getOffsetSemitones(note.key, static_cast<Temperament>(params.temperament)) : 0.0f;
}

// The part tolerances of the voice's row, scaled by the circuit's age `ageFactor`.
void SynthVoice::applyTolerances(const SynthParams& params, float ageFactor) noexcept
{
    const float pws[3] = {params.vco1Pw, params.vco2Pw, params.vco3Pw};
    for (int k = 0; k < 3; ++k)
        oscillators.pulseWidth[static_cast<size_t>(k)] =
            clampf(0.5f - 0.45f * pws[k] + ageFactor * calibration[5], 0.05f, 0.95f);
    filters.cutoffTolerance = std::max(1.0f + ageFactor * (calibration[1] - 1.0f), 0.1f);
    filters.resonanceScale = std::max(1.0f + ageFactor * (calibration[2] - 1.0f), 0.2f);

    const float driftRate = calibration[7] / 0.05f * 0.00012f;
    control.lanes->s.driftSmoothing[control.slot] = clampf(32.0f * driftRate, 0.0f, 1.0f);
}

// The levels into and out of the drive: drive gain and make-up, sub-oscillator level, the
// oscillators' mix norm, and the VCA's asymmetry and crossover.
void SynthVoice::setLevels(const SynthParams& params) noexcept
{
    const float drive = clampf(params.vcfDrive, 0.0f, 10.0f) / 10.0f;
    subSlot.lanes->setGain(subSlot.slot, clampf(params.subLevel, 0.0f, 10.0f) / 10.0f);

    const int oscillatorsOn = (params.vco1On ? 1 : 0) + (params.vco2On ? 1 : 0) + (params.vco3On ? 1 : 0);
    oscillators.oscillatorNorm = 1.0f / std::sqrt(static_cast<float>(std::max(oscillatorsOn, 1)));

    const float x = clampf(params.vcaCrossover, 0.0f, 10.0f) / 10.0f;
    output.lanes->set(output.slot, 1.85f * drive + 0.65f, 1.0f / std::sqrt(drive * 0.85f + 1.0f),
                      params.driveMode == 1 ? 0.03f * x + 0.04f : 0.01f * x + 0.012f, 0.045f * x);
}

// Each path's cutoff knob in Hz (path 1's with its fine tune), and whether one filter serves all
// three paths.
void SynthVoice::setCutoffKnobs(const SynthParams& params, const Paths& paths) noexcept
{
    const float c[3] = {(paths[0].cutoff + params.cutoffFine) * 0.1f, paths[1].cutoff * 0.1f, paths[2].cutoff * 0.1f};
    for (int k = 0; k < 3; ++k)
        filters.cutoffHz[static_cast<size_t>(k)] = 20.0f * std::exp2(9.965784f * clampf(c[k], 0.0f, 1.2f));

    filters.singleFilter = params.filterFm <= 0.001f && !(params.vco2On && pathDiffersFromFirst(paths[1], paths[0])) &&
                           !(params.vco3On && pathDiffersFromFirst(paths[2], paths[0]));
}

// The VCOs' waves and PWM, VCO 1's noise colour and the sub-oscillator's wave.
void SynthVoice::setWaves(const SynthParams& params) noexcept
{
    const double rate = internalRate();
    const int32_t waves[3] = {params.vco1Wave, params.vco2Wave, params.vco3Wave};
    const float pwmSpeeds[3] = {params.vco1PwmSpeed, params.vco2PwmSpeed, params.vco3PwmSpeed};
    const float pws[3] = {params.vco1Pw, params.vco2Pw, params.vco3Pw};
    for (int k = 0; k < 3; ++k)
    {
        OscillatorWave& w = vcoWave(k);
        const auto wave = static_cast<uint32_t>(std::clamp(waves[k], 0, WavetableBank::numWaves - 1));
        w.waveIndex = wave;
        w.shape = std::min(wave, 5u);
        w.pwmRate = clampf(pwmSpeeds[k], 0.05f, 20.0f);
        w.pwmDepth = clampf(pws[k], 0.0f, 1.0f);
    }
    float colour = params.vco1NoiseColor;
    if (colour > 1.0f)
        colour /= 10.0f;
    if (!std::isfinite(colour))
        colour = 0.0f;
    OscillatorWave& first = vcoWave(0);
    if (std::abs(colour - first.noiseColour) >= 0.001f)
    {
        first.noiseColour = colour;
        // 20 kHz for colour 0 falling to 200 Hz for colour 1.
        const double cornerHz = 20000.0 * std::exp2(-6.643856 * std::clamp(static_cast<double>(colour), 0.0, 1.0));
        first.noiseCoefficient = clampf(static_cast<float>(1.0 - std::exp(-kTwoPi * cornerHz / rate)), 0.001f, 1.0f);
    }

    if (params.subLevel > 0.01f)
    {
        OscillatorWave& sub = subSlot.lanes->wave(subSlot.slot);
        // A sub-oscillator leaving the sine meets its shaper afresh: the sine's samples never fed it.
        if (params.subWave != 1 && subSlot.lanes->sine(subSlot.slot))
            sub.shaperPrimed = false;
        sub.shape = params.subWave == 1 ? osc::sine : osc::pulse;
        sub.waveIndex = sub.shape;
        if (params.subWave != 1)
            sub.pulseWidth = params.subWave == 2 ? 0.25f : 0.5f;
    }
}

void SynthVoice::prepareBlock(const SynthParams& params)
{
    const float a = ageFactorFor(params.circuitAge);
    note.ageFactor = a;
    setPitchFactors(params);
    applyTolerances(params, a);
    setLevels(params);

    const Paths paths = {params.path<0>(), params.path<1>(), params.path<2>()};
    setCutoffKnobs(params, paths);
    makePlan(params, paths);
    setControlTerms(params, paths);
    control.lanes->s.targetsValid[control.slot] = false; // footage and detune may have moved

    setWaves(params);
    for (int k = 0; k < 3; ++k)
        if (paths[k].hpf > 16.0f)
            filters.highPass[k].setCutoff(paths[k].hpf);
    // Live envelope times: knob moves reach a sounding note without restarting it. Then the twins.
    for (int k = 0; k < 3; ++k)
        startEnvelope(k, paths[k], false);
    envelopes.lanes->checkTwins(envelopes.slot);
}

// What the control reads of the block's settings, into the voice's control slot.
void SynthVoice::setControlTerms(const SynthParams& params, const Paths& paths) noexcept
{
    GroupControlLanes::Lanes& c = control.lanes->s;
    const int l = control.slot;
    c.on[0][l] = params.lfo1.on;
    c.on[1][l] = params.lfo2.on;
    for (int k = 0; k < 3; ++k)
    {
        c.route[k][l] = lfoRouteFor(paths[k].lfoRoute, paths[k].lfoOn);
        c.vcaGate[k][l] = paths[k].vcaEgMode == 1 ? -1 : 0;
    }
    c.glide[l] = params.portaTime > 0.002f ? -1 : 0;
    c.drift[l] = clampf(params.analogDrift, 0.0f, 10.0f) / 10.0f;
    c.filterFm[l] = params.filterFm > 0.001f ? -1 : 0;
    c.resonanceScale[l] = filters.resonanceScale;
}

void SynthVoice::makePlan(const SynthParams& params, const Paths& paths) noexcept
{
    BlockPlan& b = plan;
    b.oversamplingIndex = std::clamp(params.voiceOversampling, 0, 2);
    b.pressureVibrato = params.atVibrato > 0.001f;
    b.crossMod2 = clampf(params.vco2CrossMod, 0.0f, 10.0f);
    b.crossMod3 = clampf(params.vco3CrossMod, 0.0f, 10.0f);
    b.subOn = params.subLevel > 0.01f;
    b.vco2Sounds = params.vco2On || params.filterFm > 0.001f;
    b.vco3Live = params.vco3On || params.vco2FilterFm > 0.001f || b.crossMod2 > 0.001f;
    b.vco1Renders = params.vco1On || b.subOn || b.crossMod3 > 0.001f || params.vco3FilterFm > 0.001f;
    b.crossModulate3 = b.crossMod3 > 0.001f && b.vco3Live;
    b.thermal = clampf(params.vcfThermal / 10.0f, 0.0f, 1.0f);
    const int32_t waves[3] = {params.vco1Wave, params.vco2Wave, params.vco3Wave};
    for (int k = 0; k < 3; ++k)
        b.pulse[k] = waves[k] == 1 || waves[k] == 2;
    b.warpMode = static_cast<WarpMode>(std::clamp(params.warpMode, 0, 2));
    b.subDivider = params.subOct == 1 ? 4 : 2;
    for (int k = 0; k < 3; ++k)
    {
        inFlight.modes[k] = static_cast<FilterMode>(paths[k].mode);
        inFlight.highPass[k] = paths[k].hpf > 16.0f;
    }
    b.hammerOn = params.hammerStrike > 0.001f;

    // Bark: velocity-driven overdrive of hard-played notes; its amount is fixed for the note.
    b.barkAmount = 0.0f;
    if (params.tineBark > 0.01f)
    {
        const float amount = std::max(note.velocity - 0.22f, 0.0f) * 1.2820513f;
        if (amount > 0.001f)
            b.barkAmount = std::pow(amount, 1.45f) * std::min(params.tineBark, 10.0f) / 10.0f;
    }
    // Both are read only while bark is on.
    b.barkGain = 2.85f * b.barkAmount + 1.0f;
    b.barkMakeup = b.barkAmount > 0.0f ? 1.0f / ((b.barkGain - 1.0f) * 0.38f + 1.0f) : 1.0f;

    const bool path1Filtered = params.vco1On || b.subOn;
    inFlight.runPath[0] = filters.singleFilter || path1Filtered;
    inFlight.runPath[1] = !filters.singleFilter && params.vco2On;
    inFlight.runPath[2] = !filters.singleFilter && params.vco3On;
    inFlight.pathMask =
        (inFlight.runPath[0] ? 1u : 0u) | (inFlight.runPath[1] ? 2u : 0u) | (inFlight.runPath[2] ? 4u : 0u);
    inFlight.thermal = b.thermal;
}

// ---------------------------------------------------------------------------------------------
// Release, reset

void SynthVoice::noteOff(bool normalRelease)
{
    note.keyHeld = false;
    if (keyEngine != 0)
        keyModel.noteOff();

    for (int k = 0; k < EnvelopeLanes::rows; ++k)
        envelopes.lanes->startRelease(envelopes.slot, k, !normalRelease);
}

// The signal state both a panic stop and a reset clear: envelopes, filters, shapers,
// decimators, the hammer and every declick.
void SynthVoice::clearSignalState() noexcept
{
    envelopes.lanes->reset(envelopes.slot);
    filters.lanes->reset(filters.slot);
    for (HighPassStage& hp : filters.highPass)
        hp.reset();
    oscillators.wavefolder.reset();
    output.lanes->reset(output.slot);
    hammer = {};
    output.sideOutput = 0.0f;
    output.sideDeclickOffset = 0.0f;
    output.innerDeclickPending = false;
    filterInputLast() = 0.0f;
    output.filterInputOffset = 0.0f;
    preDriveLast() = 0.0f;
    output.preDriveOffset = 0.0f;
}

void SynthVoice::clearToSilence() noexcept
{
    clearSignalState();
    keyModel.silence();
    sampleCounter() = 0;
    subSlot.lanes->setCycle(subSlot.slot, 0);
    note.active = false;
}

void SynthVoice::reset()
{
    SawLanes& vcos = *vcoSlot.lanes;
    for (int k = 0; k < 3; ++k)
        vcos.reset(vcoLane(k));
    subSlot.lanes->reset(subSlot.slot);
    clearSignalState();
    control.lanes->reset(control.slot);
    for (int k = 0; k < 3; ++k)
        lastVco(k) = 0.0f;
    GroupControlLanes::Lanes& c = control.lanes->s;
    c.driftNoise1[control.slot] = 0.0f;
    c.driftNoise2[control.slot] = 0.0f;
    c.detuneCents[control.slot] = 0.0f;
    glideFrequency() = -1.0;
    note.key = -1;
    note.velocity = 0.0f;
    note.panLeft = centrePan;
    note.panRight = centrePan;
    note.level = 1.0f;
}

} // namespace VynDSP
