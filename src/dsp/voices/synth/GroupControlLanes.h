#pragma once

#include "dsp/simd/VoiceSimd.h"
#include "dsp/voices/ParameterBlocks.h"
#include "dsp/voices/mod/GlobalLFO.h"

#include <cstdint>

namespace VynDSP
{

class SynthVoice;

// The per-sample control of up to 16 synthesizer voices: each voice's control state (its LFOs,
// sample counter and pitch chain) lives here for good, voice slot s in lane s, and nowhere else.
// A voice alone steps its LFOs in its slot (stepLfo) with the steps a run takes at width one.
//
// A run (begin, then stepLfos and step every sample) steps any set of slots side by side: LFOs,
// pitch and glide, cutoff exponents, resonances and VCA gains, each slot with the operations of
// its voice's own control in the same order (the tests' scalar reference, SynthVoiceAlone).
// Drift steps, sample-and-hold draws and pitch targets go to their one voice. Other slots stand still.
//
// Plain storage: no allocation. Driven only from the thread that renders the voices.
class GroupControlLanes
{
public:
    static constexpr int maxLanes = 16;

    GroupControlLanes() noexcept;

    // --- One slot, for its voice. ---
    // Slot `from` of `source` (its lasting state and block terms) into slot `to`.
    void copySlot(const GroupControlLanes& source, int from, int to) noexcept;
    // Both LFOs' running state back to rest (GlobalLFO::reset).
    void reset(int slot) noexcept;
    // A note restarts LFO k: its time and fade from 0, and its phase where `retrigger`.
    void restartLfo(int slot, int k, bool retrigger) noexcept
    {
        s.elapsed[k][slot] = 0.0;
        s.fadeOut[k][slot] = 0.0f;
        if (retrigger)
            s.phase[k][slot] = 0.0;
    }
    // One sample of LFO k of the slot alone, as a run steps it (off: silent and still), its held
    // values drawn from `source`. Returns its output.
    float stepLfo(int slot, int k, const LFOParams& params, const LfoSource::Pace& pace, LfoSource& source) noexcept;
    // LFO k's pace and depth (lfoDepth) into the slot's rows.
    void setLfoPace(int slot, int k, const LfoSource::Pace& pace, float depth) noexcept
    {
        s.step[k][slot] = pace.step;
        s.delay[k][slot] = pace.delay;
        s.fadeTime[k][slot] = pace.fadeTime;
        s.increment[k][slot] = pace.increment;
        s.lfoDepth[k][slot] = depth;
    }
    // The slot's paths with no LFO term: the neutral terms until an LFO that is on steps.
    void clearLfoTerms(int slot) noexcept
    {
        for (int p = 0; p < 3; ++p)
        {
            s.pathPitch[p][slot] = 0.0f;
            s.pathFilter[p][slot] = 0.0f;
            s.pathAmp[p][slot] = 1.0f;
        }
    }
    int32_t& counter(int slot) noexcept { return s.counter[slot]; }
    double& glideFrequency(int slot) noexcept { return s.glideFrequency[slot]; }
    double glideFrequency(int slot) const noexcept { return s.glideFrequency[slot]; }

    // --- A run. ---
    // Sets up a run over the slots of the `count` voices, whose chunk terms beginGroupChunk wrote.
    // With `thirdPath` path 3 takes LFO terms whether some member's third filter runs or not.
    void begin(SynthVoice* const* voices, int count, bool thirdPath) noexcept;

    // One sample of the voice LFOs that are on, for every member but those in `skip` (bit s: slot
    // s takes no step this sample, its note ended or its control ran ahead).
    void stepLfos(KernelSet set, const SynthParams& params, unsigned skip) noexcept;

    // What one sample's control hands the scheduler, slot by slot.
    struct Step
    {
        // Rows of maxLanes, aligned to 64 bytes, per path: the envelope outputs (path and gate
        // envelopes; path 3's read only with its own filter), and the last outputs of the VCOs
        // that move the cutoff at audio rate: VCO 2 path 1's, VCO 3 path 2's and VCO 1 path 3's
        // (the last two read only where their filter FM is on).
        const float* e[3] {};
        const float* g[3] {};
        const float* fmSource[3] {};
        // `dual`: path 2 has its own filter; `third`: so has path 3, taking coefficients even idle.
        bool dual = false, third = false;
        // The slots whose filters take new coefficients this sample whatever the control tick (a
        // rate switch).
        unsigned refreshed = 0;
        // Paths 2's and 3's audio-rate filter FM (own filter only): on, and octaves per unit.
        bool fm[3] {};
        float fmOctaves[3] {};
        // Paths 2 and 3 take the ticks' (and a rate switch's) coefficients only where their VCO renders.
        bool tick[3] {true, true, true};
        // Out: the VCA gains and LFO amplitude factors of the paths.
        alignas(64) float gain[3][maxLanes] {};
        alignas(64) float amp[3][maxLanes] {};
        // Out: bit s of coefficients[p] where slot s's path p takes new coefficients for
        // exponent[p][s] (octaves) and resonance[p][s]; bit s of pitchDue where slot s's pitch
        // targets must be worked out (pitch).
        unsigned coefficients[3] {};
        unsigned pitchDue = 0;
    };
    // The sample's control after stepLfos, for every member but those in `skip` (their gains and
    // amplitude factors are left to the caller).
    void step(KernelSet set, const SynthParams& params, float pitchMultiplier, float pitchBend, unsigned skip,
              Step& out) noexcept;
    // Slot s's pitch step, for a step found due: which VCOs take new frequencies (`retune`, the
    // targets in `target`; target[k] always where VCO k is cross-modulated, bit k of
    // `crossModulated`). `vco2Live`, `vco3Live`: VCO 2 and VCO 3 render.
    void pitch(int slot, unsigned crossModulated, bool vco2Live, bool vco3Live, bool* retune, double* target) noexcept;

    alignas(64) float exponent[3][maxLanes] {};
    alignas(64) float resonance[3][maxLanes] {};

    // The slots' rows: lasting state (LFOs, counter, pitch chain and targets), the note's detune,
    // the block's terms (SynthVoice::setControlTerms, setPitchFactors) and the chunk's
    // (SynthVoiceSteps::beginGroupChunk). The rest belongs to the run (begin).
    struct Lanes
    {
        // The voice LFOs.
        alignas(64) double elapsed[2][maxLanes] {};
        alignas(64) double phase[2][maxLanes] {};
        alignas(64) double holdPhase[2][maxLanes] {};
        alignas(64) double step[2][maxLanes] {};
        alignas(64) double delay[2][maxLanes] {};
        alignas(64) double fadeTime[2][maxLanes] {};
        alignas(64) double increment[2][maxLanes] {};
        alignas(64) double fade[maxLanes] {}; // one LFO's fade and wave of the sample, as doubles
        alignas(64) double shape[maxLanes] {};
        alignas(64) float heldValue[2][maxLanes] {};
        alignas(64) float fadeOut[2][maxLanes] {};
        alignas(64) float output[2][maxLanes] {};
        alignas(64) float lfoDepth[2][maxLanes] {};
        alignas(64) float sine[maxLanes] {}; // the sine wave of the sample, where it runs
        // All bits set where LFO k steps this sample (it is on and the slot takes a step), as
        // float-sized and double-sized lanes; worked out again only when the slots that step change.
        alignas(64) int32_t stepping[2][maxLanes] {};
        alignas(64) int64_t steppingWide[2][maxLanes] {};
        unsigned steppingBits[2] {};
        alignas(64) int32_t route[3][maxLanes] {}; // per path: 0 none, 1 LFO 1, 2 LFO 2
        bool on[2][maxLanes] {};
        unsigned onBits[2] {};
        // Each path's LFO terms (neutral where no LFO that is on is routed).
        alignas(64) float pathPitch[3][maxLanes] {};
        alignas(64) float pathFilter[3][maxLanes] {};
        alignas(64) float pathAmp[3][maxLanes] {};

        // Pitch and drift.
        alignas(64) int32_t counter[maxLanes] {};
        alignas(64) double base[maxLanes] {};
        alignas(64) double glideFrequency[maxLanes] {};
        alignas(64) double glideCoefficient[maxLanes] {};
        alignas(64) int64_t glide[maxLanes] {}; // all bits set where the voice glides
        alignas(64) float driftOctaves[maxLanes] {};
        float drift[maxLanes] {}; // analog drift 0..1
        // From the note to the base frequency (SynthVoiceSteps::stepDrift): the drift noise, the
        // note's detune and tuning, and the last note exponent (octaves from A4; NaN before the
        // first step) with its 2^x, as the note and bend rarely move between drift steps.
        uint32_t driftNoiseState[maxLanes] {}; // seeded per voice by the engine
        float driftNoise1[maxLanes] {};
        float driftNoise2[maxLanes] {};
        float driftSmoothing[maxLanes] {};
        float detuneCents[maxLanes] {};
        float temperamentOffset[maxLanes] {};
        float vibratoPhase[maxLanes] {};
        double driftFactor[maxLanes] {};
        double noteOctaves[maxLanes] {};
        double noteRatio[maxLanes] {};
        // Each VCO's footage and detune factors (the block's).
        double scaleMultiplier[3][maxLanes] {};
        double detuneMultiplier[3][maxLanes] {};
        double bend[maxLanes] {}; // the chunk's per-note bend in semitones
        // All bits set where the slot steps this sample (a member not skipped), as float-sized
        // and double-sized lanes: only those take their new counter and glide.
        alignas(64) int32_t live[maxLanes] {};
        alignas(64) int64_t liveWide[maxLanes] {};
        unsigned liveBits = 0;
        // The last pitch step's VCO targets (SynthVoiceSteps::pitchTargets) and their inputs
        // (valid: worked out since the last block or rate change); known[k]: target[k] is worked
        // out; applied[k]: VCO k was set from it since. While the inputs stand no VCO is due.
        alignas(64) double pitchF0[maxLanes] {};
        alignas(64) float modPitch[3][maxLanes] {};
        double targetBend[maxLanes] {};
        double target[3][maxLanes] {};
        bool targetsValid[maxLanes] {};
        bool known[3][maxLanes] {};
        bool applied[3][maxLanes] {};
        alignas(64) double f0[maxLanes] {}; // the sample's
        unsigned settled = 0;               // the members whose targets were checked in this run
        unsigned driftDue = 0;              // the slots whose counter stands at a drift step (every 32 samples)
        int termPaths = 2; // the paths taking LFO filter and level terms (3: some path 3 has its own filter)
        bool anyGlide = false;

        // Cutoff and VCA terms.
        alignas(64) float keyOctaves[3][maxLanes] {};
        alignas(64) float velocityOctaves[3][maxLanes] {};
        alignas(64) float pressureOctaves[maxLanes] {};
        alignas(64) float timbreOctaves[maxLanes] {};
        alignas(64) int32_t pressureOn[maxLanes] {}; // all bits set where on
        alignas(64) int32_t timbreOn[maxLanes] {};
        alignas(64) int32_t filterFm[maxLanes] {};
        alignas(64) float fmOctaves[maxLanes] {};
        alignas(64) float egInt1[maxLanes] {};
        alignas(64) float egInt2[maxLanes] {};
        alignas(64) float egInt3[maxLanes] {};
        alignas(64) float resonance[3][maxLanes] {};
        alignas(64) float resonanceScale[maxLanes] {};
        alignas(64) int32_t vcaGate[3][maxLanes] {}; // all bits set where the VCA follows the gate
        float resonanceKnob = 0.0f;                  // the resonance knob the chunk's resonances were worked out for

        // The run: its members (bit s: slot s), the slots up to the last member, their voices.
        unsigned members = 0;
        int lanes = 0;
        SynthVoice* voice[maxLanes] {};
    };
    Lanes s;
};

} // namespace VynDSP
