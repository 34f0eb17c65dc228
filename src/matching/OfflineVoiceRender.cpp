#include "matching/AudioSampleMatcher.h"

#include "dsp/voices/brass/BrassLanes.h"
#include "dsp/voices/strings/StringsLanes.h"
#include "dsp/voices/synth/SynthVoiceScheduler.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace VynDSP
{
namespace
{
// Clamp that also takes a NaN to the low end, so no candidate value reaches a voice unbounded.
float bounded(float x, float lo, float hi)
{
    return std::isfinite(x) ? std::clamp(x, lo, hi) : (x > 0.0f ? hi : lo);
}

int bounded(int x, int lo, int hi)
{
    return std::clamp(x, lo, hi);
}

// The synthesizer's envelope knob curves: fine control over short times, seconds at the top.
float attackSecondsOf(float knob)
{
    return 0.001f + 4.5f * std::pow(bounded(knob / 10.0f, 0.0f, 1.0f), 2.5f);
}
float decaySecondsOf(float knob)
{
    return 0.01f + 6.0f * std::pow(bounded(knob / 10.0f, 0.0f, 1.0f), 2.5f);
}
float sustainLevelOf(float knob)
{
    return bounded(knob / 10.0f, 0.0f, 1.0f);
}
float releaseSecondsOf(float knob)
{
    return 0.015f + 6.0f * std::pow(bounded(knob / 10.0f, 0.0f, 1.0f), 2.5f);
}

constexpr float noteVelocity = 0.85f;
constexpr float centreGain = 0.7071f;

SynthParams synthBlockFor(const SampleAnalysisResult& c)
{
    SynthParams p;
    p.vco1On = true;
    p.vco1Scale = bounded(c.vco1Scale, 0, 2);
    p.vco1Wave = bounded(c.vco1Wave, 0, 47);
    p.vco1Pw = bounded(c.vco1PulseWidth / 10.0f, 0.05f, 0.95f);
    p.vco1Detune = bounded(c.vco1Detune / 5.0f, -1.0f, 1.0f);
    p.vco2On = c.vco2On;
    p.vco2Scale = bounded(c.vco2Scale, 0, 2);
    p.vco2Wave = bounded(c.vco2Wave, 0, 47);
    p.vco2Detune = bounded(c.vco2Detune / 5.0f, -1.0f, 1.0f);
    p.vco3On = false;
    p.subLevel = bounded(c.subLevel, 0.0f, 10.0f);
    p.subOct = c.subOctave > 0 ? 1 : 0;
    p.subWave = bounded(c.subWave, 0, 2);
    // Drift and unison would make two renderings of one candidate differ.
    p.analogDrift = 0.0f;
    p.unisonMode = 0;
    p.vcfCutoff = bounded(c.filterCutoff, 0.0f, 10.0f);
    p.vcfReso = bounded(c.filterResonance, 0.0f, 10.0f);
    p.vcfDrive = bounded(c.filterDrive, 0.0f, 10.0f);
    p.vcfMode = bounded(c.filterMode, 0, 3);
    p.vcfKbdTrack = bounded(c.keyboardTracking, 0, 2);
    p.vcfEgInt = bounded(c.filterEnvAmount, -5.0f, 5.0f);
    p.hpfCutoff = bounded(c.highPassCutoff, 15.0f, 1500.0f);
    p.vcaEgMode = 0;
    p.egAttack = attackSecondsOf(c.envAttack);
    p.egDecay = decaySecondsOf(c.envDecay);
    p.egSustain = sustainLevelOf(c.envSustain);
    p.egRelease = releaseSecondsOf(c.envRelease);
    p.hammerStrike = bounded(c.hammerStrike, 0.0f, 10.0f);
    p.tineBark = bounded(c.tineBark, 0.0f, 10.0f);
    // The search renders hundreds of candidates: no oversampling.
    p.voiceOversampling = 0;
    return p;
}

BrassParams brassBlockFor(const SampleAnalysisResult& c)
{
    BrassParams p;
    p.scale16 = c.brass16;
    p.scale8 = c.brass8;
    p.vcfCutoff = bounded(c.brassCutoff, 0.0f, 10.0f);
    p.vcfReso = bounded(c.brassResonance, 0.0f, 10.0f);
    p.vcfEgInt = bounded(c.brassEnvAmount, 0.0f, 10.0f);
    p.egAttack = attackSecondsOf(c.brassAttack);
    p.egDecay = decaySecondsOf(c.brassDecay);
    p.egSustain = sustainLevelOf(c.brassSustain);
    p.egRelease = releaseSecondsOf(c.brassRelease);
    p.multiTrigger = true;
    p.volume = bounded(c.brassVolume, 0.0f, 10.0f);
    return p;
}

StringsParams stringsBlockFor(const SampleAnalysisResult& c)
{
    StringsParams p;
    p.scale16 = c.strings16;
    p.scale8 = c.strings8;
    p.scale4 = c.strings4;
    p.attack = bounded(c.stringsAttack, 0.0f, 10.0f);
    p.decay = bounded(c.stringsDecay, 0.0f, 10.0f);
    p.sustain = bounded(c.stringsSustain, 0.0f, 10.0f);
    p.release = bounded(c.stringsRelease, 0.0f, 10.0f);
    p.ensembleOff = !c.stringsEnsemble;
    p.volume = bounded(c.stringsVolume, 0.0f, 10.0f);
    return p;
}

constexpr int maxBatch = AudioSampleMatcher::maxRenderBatch;
static_assert(maxBatch <= SynthVoiceScheduler::maxVoices);

// One candidate's settings and its string voice (its synthesizer voice renders in
// SynthCandidates, its brass voice in BrassCandidates).
struct CandidateVoices
{
    SynthParams synthParams;
    BrassParams brassParams;
    StringsParams stringsParams;
    bool brass = false;
    std::unique_ptr<StringVoice> strings;
    float brassGain = 0.0f;
    float stringsGain = 0.0f;
    float peak = 0.0f;
};

void startNote(CandidateVoices& v, const SampleAnalysisResult& candidate, double rate)
{
    const int note = bounded(candidate.midiNote, 0, 127);
    v.synthParams = synthBlockFor(candidate);
    v.brassParams = brassBlockFor(candidate);
    v.brass = candidate.brassOn;
    v.stringsParams = stringsBlockFor(candidate);
    if (candidate.stringsOn)
    {
        v.strings = std::make_unique<StringVoice>();
        v.strings->setSampleRate(rate);
        v.strings->start(0, note, noteVelocity, v.stringsParams, 1);
    }
    v.brassGain = v.brassParams.volume / 10.0f;
    v.stringsGain = v.stringsParams.volume / 10.0f;
}

// The candidate's strings over the next `count` samples (a run of the section's) into out; the
// key let go first where `release`.
void renderStrings(CandidateVoices& v, bool release, int count, float* out) noexcept
{
    std::fill(out, out + count, 0.0f);
    if (!v.strings)
        return;
    if (release)
        v.strings->releaseNote(0);
    constexpr int run = StringVoice::maxChunk;
    // The note as played: no pitch wheel, bend or vibrato.
    float pitch[run];
    std::fill(pitch, pitch + run, 1.0f);
    const float bend[run] = {};
    const double vibrato[run] = {};
    v.strings->render(v.stringsParams, pitch, bend, vibrato, count, out);
}

// The synthesizer voices of a batch's candidates, candidate c's in slot c, rendered by the
// engine's scheduler side by side, each with its candidate's settings. The voices do not hear each
// other, so each gives bit for bit what it gives alone and a candidate renders the same in any
// batch.
class SynthCandidates
{
public:
    static constexpr int maxChunk = SynthVoiceScheduler::maxChunk;

    void start(const CandidateVoices* candidateVoices, const SampleAnalysisResult* const* candidates, int count,
               double rate, KernelSet kernelSet)
    {
        size = count;
        set = kernelSet;
        for (int c = 0; c < count; ++c)
            params[c] = &candidateVoices[c].synthParams;
        // Lanes no voice has set yet stand still in the group's registers.
        lanes.vcos.holdStill();
        for (int v = 0; v < SynthVoiceScheduler::maxVoices; ++v)
            slots[static_cast<size_t>(v)].bind(lanes, v);
        for (int c = 0; c < count; ++c)
        {
            // Prepared as the engine prepares its voices but without the per-voice tolerances and
            // start phases, so a candidate always renders the same way.
            SynthVoice& voice = slots[static_cast<size_t>(c)];
            voice.sampleRate = rate;
            voice.updateOversamplingRate(voice.oversamplingIndex);
            voice.outputLanes().setDeclickCoefficient(voice.output.slot,
                                                      static_cast<float>(std::exp(-1.0 / (0.003 * rate))));
            voice.noteOn(bounded(candidates[c]->midiNote, 0, 127), noteVelocity, *params[c], 1, 0.0f, centreGain,
                         centreGain, 1.0f, 1);
        }
    }

    void release() noexcept
    {
        for (int c = 0; c < size; ++c)
            slots[static_cast<size_t>(c)].noteOff(true);
    }

    // n samples of each candidate c into out[c][0 .. n).
    template <int Run> void render(int n, float (*out)[Run]) noexcept
    {
        // The note as played: no pitch wheel or bend.
        float pitch[maxChunk];
        std::fill(std::begin(pitch), std::end(pitch), 1.0f);
        const float bend[maxChunk] = {};
        for (int from = 0; from < n; from += maxChunk)
        {
            const int m = std::min(maxChunk, n - from);
            scheduler.renderEach(set, slots, lanes, params, pitch, bend, m, voiceOut, sideOut, sounding);
            for (int c = 0; c < size; ++c)
                for (int i = 0; i < m; ++i)
                    out[c][from + i] = voiceOut[i][c];
        }
    }

private:
    const SynthParams* params[SynthVoiceScheduler::maxVoices] {}; // none for a slot of no candidate
    int size = 0;
    KernelSet set = KernelSet::baseline;
    SynthVoiceLanes lanes;
    std::array<SynthVoice, SynthVoiceScheduler::maxVoices> slots;
    SynthVoiceScheduler scheduler;
    alignas(64) float voiceOut[maxChunk][SynthVoiceScheduler::maxVoices];
    float sideOut[maxChunk][SynthVoiceScheduler::maxVoices];
    bool sounding[maxChunk][SynthVoiceScheduler::maxVoices];
};

// The brass voices of a batch's candidates. Those whose settings the section's kernel reads as it
// runs agree take its lanes together, eight at a time, as the section's voices; a candidate with no
// such companion renders alone, at width one. Either way each gives bit for bit what it gives
// alone, so a candidate renders the same in any batch.
class BrassCandidates
{
public:
    static constexpr int run = 64; // samples rendered at a time

    void start(const CandidateVoices* voices, const SampleAnalysisResult* const* candidates, int count, double rate)
    {
        groupCount = 0;
        for (int c = 0; c < count; ++c)
        {
            if (!voices[c].brass)
                continue;
            const BrassParams& params = voices[c].brassParams;
            Group* group = nullptr;
            for (int g = 0; g < groupCount && group == nullptr; ++g)
                if (groups[g].size < brassSectionVoices && BrassVoice::runAlike(groups[g].params, params))
                    group = &groups[g];
            if (group == nullptr)
            {
                group = &groups[groupCount++];
                group->params = params;
                group->size = 0;
            }
            group->member[group->size++] = c;
        }
        for (int g = 0; g < groupCount; ++g)
        {
            auto& group = groups[g];
            const auto startIn = [&](auto& lanes)
            {
                lanes.setSampleRate(rate);
                for (int v = 0; v < group.size; ++v)
                {
                    const int c = group.member[v];
                    lanes.startNote(v, bounded(candidates[c]->midiNote, 0, 127), noteVelocity, voices[c].brassParams, 1,
                                    1);
                }
            };
            if (group.size == 1)
                startIn(*(group.alone = std::make_unique<BrassVoice>()));
            else
                startIn(*(group.section = std::make_unique<BrassLanes<brassSectionVoices>>()));
        }
    }

    void release() noexcept
    {
        for (int g = 0; g < groupCount; ++g)
            for (int v = 0; v < groups[g].size; ++v)
            {
                if (groups[g].alone)
                    groups[g].alone->releaseNote(v);
                else
                    groups[g].section->releaseNote(v);
            }
    }

    // n (1..run) samples of each brass candidate c into out[c][0 .. n).
    void render(int n, float (*out)[run]) noexcept
    {
        float pitch[run], bend[run];
        std::fill(std::begin(pitch), std::end(pitch), 1.0f);
        std::fill(std::begin(bend), std::end(bend), 0.0f);
        for (int g = 0; g < groupCount; ++g)
        {
            auto& group = groups[g];
            float each[run * brassSectionVoices];
            const int width = group.size == 1 ? 1 : brassSectionVoices;
            if (group.size == 1)
                group.alone->render(group.params, pitch, bend, n, {.voices = each});
            else
                group.section->render(group.params, pitch, bend, n, {.voices = each});
            for (int v = 0; v < group.size; ++v)
                for (int i = 0; i < n; ++i)
                    out[group.member[v]][i] = each[i * width + v];
        }
    }

private:
    struct Group
    {
        BrassParams params; // the first member's: the others' agree where the kernel reads them
        int member[brassSectionVoices] = {};
        int size = 0;
        std::unique_ptr<BrassVoice> alone;                       // one member
        std::unique_ptr<BrassLanes<brassSectionVoices>> section; // several
    };
    Group groups[maxBatch];
    int groupCount = 0;
};

// The candidate's echo and the normalisation to a 0.95 peak, on a finished rendering whose peak
// so far is `peak`.
void finishRendering(const SampleAnalysisResult& candidate, double rate, float peak, std::vector<float>& out)
{
    const int numSamples = static_cast<int>(out.size());
    if (candidate.delayMix > 0.05f)
    {
        // A plain feedback echo: enough to let the loss hear a repeat, without the stereo delay.
        const double wanted = static_cast<double>(candidate.delayTime) * rate;
        const int delaySamples = std::isfinite(wanted) ? AudioSampleMatcher::roundHalfEven(wanted) : 0;
        const int length = std::max(1, delaySamples < 100 ? 100 : std::min(numSamples - 1, delaySamples));
        const float feedback = bounded(candidate.delayFeedback / 10.0f, 0.0f, 0.75f);
        const float wet = std::min(bounded(candidate.delayMix, 0.0f, 10.0f) / 10.0f, 0.7f);
        const float dry = 1.0f - 0.5f * wet;
        std::vector<float> line(static_cast<size_t>(length), 0.0f);
        size_t k = 0;
        for (auto& x : out)
        {
            const float w = line[k];
            line[k] = x + feedback * w;
            x = dry * x + wet * w;
            k = (k + 1) % line.size();
            peak = std::max(peak, std::abs(x));
        }
    }

    // Loudness is matched by the loss's envelope term on normalised signals; silence stays
    // silence rather than being blown up to full scale.
    if (peak > 0.0001f)
    {
        const float gain = 0.95f / peak;
        for (auto& x : out)
            x *= gain;
    }
}

void renderBatch(const SampleAnalysisResult* const* candidates, int count, int numSamples, int releaseSample,
                 double sampleRate, std::vector<float>* out)
{
    for (int c = 0; c < count; ++c)
        out[c].assign(static_cast<size_t>(std::max(numSamples, 0)), 0.0f);
    if (numSamples <= 0 || count <= 0)
        return;
    const double rate = sampleRate > 0.0 && std::isfinite(sampleRate) ? sampleRate : 44100.0;

    auto voices = std::make_unique<CandidateVoices[]>(static_cast<size_t>(count));
    for (int c = 0; c < count; ++c)
        startNote(voices[static_cast<size_t>(c)], *candidates[c], rate);
    auto synthVoices = std::make_unique<SynthCandidates>();
    // The instruction set of the whole batch, from how many candidates it renders.
    synthVoices->start(voices.get(), candidates, count, rate, kernelSetFor(count));
    auto brassVoices = std::make_unique<BrassCandidates>();
    brassVoices->start(voices.get(), candidates, count, rate);
    constexpr int run = BrassCandidates::run;
    static_assert(run <= StringVoice::maxChunk);
    float synth[maxBatch][run];
    float brass[maxBatch][run];
    float strings[maxBatch][run];

    // The layers run side by side in runs that end before the release.
    for (int from = 0; from < numSamples;)
    {
        const bool release = from == releaseSample;
        if (release)
        {
            synthVoices->release();
            brassVoices->release();
        }
        const int end = releaseSample > from ? std::min(releaseSample, numSamples) : numSamples;
        const int n = std::min(run, end - from);
        synthVoices->render(n, synth);
        brassVoices->render(n, brass);
        for (int c = 0; c < count; ++c)
        {
            auto& v = voices[static_cast<size_t>(c)];
            renderStrings(v, release, n, strings[c]);
            for (int i = 0; i < n; ++i)
            {
                float sample = synth[c][i];
                if (v.brass)
                    sample += brass[c][i] * v.brassGain;
                if (v.strings)
                    sample += strings[c][i] * v.stringsGain;
                if (!std::isfinite(sample))
                    sample = 0.0f;
                out[c][static_cast<size_t>(from + i)] = sample;
                v.peak = std::max(v.peak, std::abs(sample));
            }
        }
        from += n;
    }

    for (int c = 0; c < count; ++c)
        finishRendering(*candidates[c], rate, voices[static_cast<size_t>(c)].peak, out[c]);
}

} // namespace

void AudioSampleMatcher::renderOfflineVoices(const SampleAnalysisResult* const* candidates, int count, int numSamples,
                                             int releaseSample, double sampleRate, std::vector<float>* out)
{
    for (int first = 0; first < count; first += maxBatch)
        renderBatch(candidates + first, std::min(maxBatch, count - first), numSamples, releaseSample, sampleRate,
                    out + first);
}

std::vector<float> AudioSampleMatcher::renderOfflineVoice(const SampleAnalysisResult& candidate, int numSamples,
                                                          int releaseSample, double sampleRate)
{
    std::vector<float> out;
    const SampleAnalysisResult* one = &candidate;
    renderOfflineVoices(&one, 1, numSamples, releaseSample, sampleRate, &out);
    return out;
}

} // namespace VynDSP
