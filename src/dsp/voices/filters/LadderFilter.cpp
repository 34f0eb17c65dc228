/*
 * Runs a saturating resonant filter over oversampled audio, one filter at a time through step or
 * many lanes at once through the SIMD kernel. Control values pass through computeCoefficients into
 * gains that the following sub-samples read; the audio in turn moves the stage states, the last
 * stage outputs and heat, and heat goes into the next coefficient update. Runs over some of a
 * bank's lanes work in place, with padding lanes, or packed into a temporary bank, and leave the
 * other lanes as they were. The order is rate, coefficients, audio, since setting a rate resets
 * the filter.
 */
#include "dsp/voices/filters/LadderFilter.h"

#include "dsp/voices/filters/LadderKernel.h"
#include "dsp/voices/filters/LadderTwoPole.h"

#include "dsp/core/DspMath.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace VynDSP
{

void LadderFilter::setSampleRate(double hostSampleRate, int oversamplingFactor) noexcept
{
    // NaN, infinite, zero and negative rates become 44100, which keeps the heat coefficient's
    // divisor positive. At 44100 and factor 2 the coefficient is about 1 / 396900, or 0.0000025
    // per sub-sample.
    sampleRate = (std::isfinite(hostSampleRate) && hostSampleRate > 0.0) ? hostSampleRate : 44100.0;
    oversampling = static_cast<float>(std::clamp(oversamplingFactor, 1, 4));
    // Heat follows the signal energy with a time constant of about 4.5 seconds.
    heatCoefficient = static_cast<float>(1.0 - std::exp(-1.0 / (static_cast<double>(oversampling) * sampleRate * 4.5)));
    reset();
}

void LadderFilter::reset() noexcept
{
    std::fill(std::begin(stageState), std::end(stageState), 0.0f);
    std::fill(std::begin(svfState), std::end(svfState), 0.0f);
    std::fill(std::begin(stageOutput), std::end(stageOutput), 0.0f);
    heat = 0.0f;
    heatCounter = 0;
    // Only the remembered cutoff and resonance are cleared to -1 here; the gains computed from
    // them keep their values until computeCoefficients next writes them.
    lastCutoff = -1.0f;
    lastResonance = -1.0f;
}

void LadderFilter::prepareCoefficients(float cutoffHz, float resonance, float thermal) noexcept
{
    computeCoefficients({sampleRate, oversampling, heat, lastCutoff, lastResonance, feedback, svfDamping, svfG, svfNorm,
                         stageGain, stateGain, gainCompensation},
                        cutoffHz, resonance, thermal);
}

// The fields of f are references, so the results land directly in a filter or in one lane of a
// bank. Returns false, with every field untouched, when effectiveCutoff reports that no update is
// needed. Heat enters that decision, so steady controls can still lead to new coefficients.
bool LadderFilter::computeCoefficients(const CoefficientFields& f, float cutoffHz, float resonance,
                                       float thermal) noexcept
{
    using namespace ladder;
    const double rate = usableRate(f.sampleRate);
    float fc;
    if (effectiveCutoff(cutoffHz, resonance, usableThermal(thermal), f.heat, f.lastCutoff, f.lastResonance, &rate, fc))
        return false;
    // What is remembered is the effective cutoff after heat and limits, not the cutoffHz asked
    // for.
    f.lastCutoff = fc;
    f.lastResonance = resonance;
    CoefficientValues<float> c;
    const double perHz = radiansPerHz(rate, f.oversampling);
    coefficientsFor(fc, resonance, &perHz, c);
    f.feedback = c.feedback;
    f.svfDamping = c.svfDamping;
    f.svfG = c.svfG;
    f.svfNorm = c.svfNorm;
    f.stageGain = c.stageGain;
    f.stateGain = c.stateGain;
    f.gainCompensation = c.gainCompensation;
    return true;
}

LADDER_INLINE float LadderFilter::step(float input, FilterMode mode, float thermal) noexcept
{
    using namespace ladder;
    // Written as a test for greater than zero so that NaN falls to 0 as negative values do; 1.7
    // becomes 1.
    thermal = thermal > 0.0f ? std::min(thermal, 1.0f) : 0.0f;
    // The two-pole modes leave before the ladder part, so the ladder states, heat and heatCounter
    // stand still while one of them is selected.
    if (twoPoleMode(mode))
        return ladder::twoPoleStep(input, mode == FilterMode::Notch, svfState[0], svfState[1], svfG, svfDamping,
                                   svfNorm, gainCompensation);
    const float x = inputStage(input);

    // Ladder path (24 dB, band-pass, high-pass, 18 dB and any unknown mode).
    const float G = stageGain;
    const float H = stateGain;
    const float k = feedback;
    float s[4];
    for (int i = 0; i < 4; ++i)
        s[i] = stateIn(stageState[i]);
    float o, m;
    scaling(heat, thermal, o, m);
    const StageForms<float> forms = stageForms(o, m, G);

    float u;
    // With almost no feedback the loop needs no solving and the drive is just the scaled input.
    // Otherwise the Newton step gets the stage outputs of the previous sub-sample, which is why
    // they are kept in stageOutput.
    if (k < 0.02f)
        u = 0.94f * x;
    else
        u = newtonDrive(x, s, H, stageOutput[0], stageOutput[1], stageOutput[2], stageOutput[3], forms, o * m, G, k);

    // Heat is paced every 16 sub-samples with 16 times the per-sample coefficient.
    const bool tick = (heatCounter++ & 15u) == 0;
    StageSignals<float> sig {};
    // The heat update reads the inputs of several stages, so a tick asks for them even in a mode
    // whose output does not need them. The first sub-sample after a reset ticks, then the 17th,
    // the 33rd and so on.
    runStages(u, s, H, forms, G, tick || readsEveryStage(mode), stageState, sig);
    // A non-finite output is stored as zero so that it cannot spoil the next sub-sample's Newton
    // step.
    for (int i = 0; i < 4; ++i)
        stageOutput[i] = finiteOrZero(sig.y[i]);
    if (tick)
        heat = nextHeat(heat, sig.in2, sig.in3, sig.in4, sig.lp4, k, heatCoefficient);

    return limitOutput(modeOutput(mode, sig.r, sig.in2, sig.in3, sig.in4, sig.lp4, gainCompensation));
}

void LadderFilter::processSubSamples(const float* input, float* output, int count, FilterMode mode,
                                     float thermal) noexcept
{
    // Each input is read before its output is written, so both pointers may name the same buffer.
    // State carries over, so a block may be split anywhere.
    for (int i = 0; i < count; ++i)
        output[i] = step(input[i], mode, thermal);
}

namespace
{

// The lanes a kernel runs for n filters: the narrowest register width that holds them.
constexpr int runWidthFor(int n) noexcept
{
    return n <= 4 ? 4 : (n <= 8 ? 8 : 16);
}

// Lane `from` of `source` into lane `to` of `packed`: what the kernel reads.
inline void packLane(LadderLanes& packed, int to, const LadderLanes& source, int from) noexcept
{
    // A new field that the kernel reads has to be added here, as both runPacked and copyLane rely
    // on this list.
    for (int k = 0; k < 4; ++k)
    {
        packed.stageState[k][to] = source.stageState[k][from];
        packed.stageOutput[k][to] = source.stageOutput[k][from];
    }
    packed.heat[to] = source.heat[from];
    packed.stageGain[to] = source.stageGain[from];
    packed.feedback[to] = source.feedback[from];
    packed.heatCounter[to] = source.heatCounter[from];
    packed.gainCompensation[to] = source.gainCompensation[from];
    packed.stateGain[to] = source.stateGain[from];
    packed.heatCoefficient[to] = source.heatCoefficient[from];
}

// The banks' own run (process, or processPair for two) over their held lanes.
template <int B>
void runBanks(KernelSet set, LadderLanes* const* bank, const float* const* in, float* const* out, int count,
              const LadderFilter::FilterMode* mode, float thermal) noexcept
{
    if constexpr (B == 2)
        LadderLanes::processPair(set, *bank[0], *bank[1], in[0], in[1], out[0], out[1], count, mode[0], mode[1],
                                 thermal);
    else
        bank[0]->process(set, in[0], out[0], count, mode[0], thermal);
}

// The banks over their first `width` lanes.
template <int B>
void runFirst(KernelSet set, LadderLanes* const* bank, int width, const float* const* in, float* const* out, int count,
              const LadderFilter::FilterMode* mode, float thermal) noexcept
{
    // The register width is passed to the kernel through laneCount, which may go above or below
    // the bank's own count for the run, so each bank's value is saved and restored separately.
    int laneCount[B];
    for (int b = 0; b < B; ++b)
    {
        laneCount[b] = bank[b]->laneCount;
        bank[b]->laneCount = width;
    }
    runBanks<B>(set, bank, in, out, count, mode, thermal);
    for (int b = 0; b < B; ++b)
        bank[b]->laneCount = laneCount[b];
}

// Lanes that run packed, lane[j] in lane j of a bank of their own, in the narrowest register that
// holds them (as a gather of their filters would run them); the lanes past them repeat the first.
template <int B>
[[gnu::noinline]] void runPacked(KernelSet set, LadderLanes* const* bank, const int* lane, int lanes,
                                 const float* const* in, float* const* out, int count,
                                 const LadderFilter::FilterMode* mode, float thermal) noexcept
{
    const int width = runWidthFor(lanes);
    LadderLanes packed[B];
    LadderLanes* run[B];
    for (int b = 0; b < B; ++b)
    {
        packed[b].laneCount = width;
        // Lanes 2, 5 and 9 give width 4 and packed lanes holding 2, 5, 9 and 2 again. The buffers
        // follow the packed order: slot j of in and out belongs to lane[j].
        for (int j = 0; j < width; ++j)
            packLane(packed[b], j, *bank[b], lane[j < lanes ? j : 0]);
        run[b] = &packed[b];
    }
    runBanks<B>(set, run, in, out, count, mode, thermal);
    for (int b = 0; b < B; ++b)
        for (int j = 0; j < lanes; ++j)
        {
            // Only what a run changes goes back; gains and coefficients are merely read. The
            // repeated padding lanes are dropped, otherwise the first lane would be written twice.
            const int l = lane[j];
            for (int k = 0; k < 4; ++k)
            {
                bank[b]->stageState[k][l] = packed[b].stageState[k][j];
                bank[b]->stageOutput[k][l] = packed[b].stageOutput[k][j];
            }
            bank[b]->heat[l] = packed[b].heat[j];
            bank[b]->heatCounter[l] = packed[b].heatCounter[j];
        }
}

// The first `lanes` lanes, in place in a register of `width`; the lanes past them are put back
// after.
template <int B>
[[gnu::noinline]] void runAround(KernelSet set, LadderLanes* const* bank, int lanes, int width, const float* const* in,
                                 float* const* out, int count, const LadderFilter::FilterMode* mode,
                                 float thermal) noexcept
{
    // With 5 lanes in a width of 8, lanes 5, 6 and 7 are saved, run along with the rest and are
    // then restored, so their filters do not advance.
    LadderLaneState kept[B][LadderLanes::maxLanes];
    for (int b = 0; b < B; ++b)
        for (int l = lanes; l < width; ++l)
            kept[b][l].take(*bank[b], l);
    runFirst<B>(set, bank, width, in, out, count, mode, thermal);
    for (int b = 0; b < B; ++b)
        for (int l = lanes; l < width; ++l)
            kept[b][l].giveBack(*bank[b], l);
}

// The lanes of B banks, in the narrowest register that holds them: in place where they are the
// first lanes (the chord of a full group, or voices in the first slots), else packed.
template <int B>
bool runAt(KernelSet set, LadderLanes* const* bank, const int* lane, int lanes, const float* const* in,
           float* const* out, int count, const LadderFilter::FilterMode* mode, float thermal) noexcept
{
    if (lanes < 1 || lanes > LadderLanes::maxLanes)
        return false;
    // Checking the last entry covers the whole list only because lane must be ascending, without
    // repeats or negatives. Every bank is checked before any runs, so false means that no state
    // has changed.
    for (int b = 0; b < B; ++b)
        if (LadderFilter::twoPoleMode(mode[b]) || lane[lanes - 1] >= bank[b]->laneCount)
            return false;
    if (count <= 0)
        return true;
    const int width = runWidthFor(lanes);
    // In an ascending list, a last entry of lanes - 1 means exactly lanes 0 to lanes - 1: {0, 1,
    // 2} runs in place, {0, 1, 3} is packed.
    if (lane[lanes - 1] != lanes - 1)
        runPacked<B>(set, bank, lane, lanes, in, out, count, mode, thermal);
    else if (lanes == width)
        runFirst<B>(set, bank, width, in, out, count, mode, thermal);
    else
        runAround<B>(set, bank, lanes, width, in, out, count, mode, thermal);
    return true;
}

} // namespace

bool LadderLanes::processSomeAt(KernelSet set, const int* lane, int lanes, const float* in, float* out, int count,
                                LadderFilter::FilterMode mode, float thermal) noexcept
{
    LadderLanes* const bank[1] = {this};
    return runAt<1>(set, bank, lane, lanes, &in, &out, count, &mode, thermal);
}

bool LadderLanes::processSomeAtPair(KernelSet set, LadderLanes& a, LadderLanes& b, const int* lane, int lanes,
                                    const float* inA, const float* inB, float* outA, float* outB, int count,
                                    LadderFilter::FilterMode modeA, LadderFilter::FilterMode modeB,
                                    float thermal) noexcept
{
    // a and b must be different banks: runFirst saves their lane counts in turn, and for one
    // shared bank the second save would already hold the temporary width.
    LadderLanes* const bank[2] = {&a, &b};
    const float* const x[2] = {inA, inB};
    float* const y[2] = {outA, outB};
    const LadderFilter::FilterMode modes[2] = {modeA, modeB};
    return runAt<2>(set, bank, lane, lanes, x, y, count, modes, thermal);
}

void LadderLanes::processLane(int lane, const float* in, float* out, int count, LadderFilter::FilterMode mode,
                              float thermal) noexcept
{
    // The filter's own step: the lane's values through a filter of its own and back.
    LadderFilter f;
    // The lane index is not checked here. Only ladder values are carried over, so mode has to be a
    // ladder mode; gains are not copied back because step leaves them alone.
    for (int k = 0; k < 4; ++k)
    {
        f.stageState[k] = stageState[k][lane];
        f.stageOutput[k] = stageOutput[k][lane];
    }
    f.heat = heat[lane];
    f.stageGain = stageGain[lane];
    f.feedback = feedback[lane];
    f.heatCounter = heatCounter[lane];
    f.gainCompensation = gainCompensation[lane];
    f.stateGain = stateGain[lane];
    f.heatCoefficient = heatCoefficient[lane];
    f.processSubSamples(in, out, count, mode, thermal);
    for (int k = 0; k < 4; ++k)
    {
        stageState[k][lane] = f.stageState[k];
        stageOutput[k][lane] = f.stageOutput[k];
    }
    heat[lane] = f.heat;
    heatCounter[lane] = f.heatCounter;
}

// As LadderFilter::prepareCoefficients, the arithmetic inlined: a voice's control calls it every control tick.
[[gnu::flatten]] void LadderLanes::prepareCoefficients(int lane, float cutoffHz, float resonance, float thermal,
                                                       float* twoPole) noexcept
{
    if (lane < 0 || lane >= laneCount)
        return;
    const auto l = static_cast<size_t>(lane);
    // The two-pole results go to the caller's array, which holds three runs of maxLanes values:
    // svfG first, then svfDamping, then svfNorm. The braces are positional and must keep the field
    // order used by LadderFilter::prepareCoefficients.
    LadderFilter::computeCoefficients({sampleRate[l], oversampling[l], heat[l], lastCutoff[l], lastResonance[l],
                                       feedback[l], twoPole[maxLanes + l], twoPole[l], twoPole[2 * maxLanes + l],
                                       stageGain[l], stateGain[l], gainCompensation[l]},
                                      cutoffHz, resonance, thermal);
}

void LadderLanes::setLaneRate(int lane, double hostSampleRate, int oversamplingFactor) noexcept
{
    if (lane < 0 || lane >= laneCount)
        return;
    LadderFilter f;
    // A temporary filter applies the same rate checks and heat formula as the single filter.
    // laneCount must already include this lane, or the call does nothing.
    f.setSampleRate(hostSampleRate, oversamplingFactor);
    sampleRate[lane] = ladder::usableRate(f.sampleRate);
    oversampling[lane] = f.oversampling;
    heatCoefficient[lane] = f.heatCoefficient;
    radiansPerHz[lane] = ladder::radiansPerHz(sampleRate[lane], oversampling[lane]);
    resetLane(lane);
}

void LadderLanes::copyLane(const LadderLanes& source, int from, int to) noexcept
{
    // What the kernel reads, then the settings behind it.
    packLane(*this, to, source, from);
    oversampling[to] = source.oversampling[from];
    lastCutoff[to] = source.lastCutoff[from];
    lastResonance[to] = source.lastResonance[from];
    sampleRate[to] = source.sampleRate[from];
    radiansPerHz[to] = source.radiansPerHz[from];
    // Moves one flag between bit positions: from 5 to 2, the source's bit 5 replaces bit 2 here
    // and the other bits stay. Two-pole coefficients live in the caller's array and are not
    // copied.
    const uint32_t bit = 1u << to;
    coefficientsSet = (coefficientsSet & ~bit) | (((source.coefficientsSet >> from) & 1u) << to);
}

} // namespace VynDSP
