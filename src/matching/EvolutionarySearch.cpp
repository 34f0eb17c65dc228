#include "matching/AudioSampleMatcher.h"

#include "dsp/voices/osc/WavetableBank.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <random>
#include <system_error>
#include <thread>
#include <vector>

namespace VynDSP
{
namespace
{
constexpr int populationSize = 36;
constexpr int generations = 12;
constexpr int elite = 4;         // kept unchanged through every generation
constexpr int parentPoolA = 8;   // the first parent comes from the best eight
constexpr int parentPoolB = 12;  // the second from the best twelve
constexpr int finalRanked = 6;   // re-scored on the full excerpt before the refinement
constexpr int screenedWaves = 8; // waves taken from the harmonic screening
constexpr int lastAnalogWave = 11;

// A bass sample with a sub-octave of its own, loud enough to be heard an octave down, keeps a sub
// oscillator at least this loud: a short excerpt's loss undervalues the lowest octave. A sample without one gets no sub
// oscillator and no 16' layer footage at all, so that no candidate sounds below the note heard.
constexpr float bassSubFloor = 2.5f;

// Weight in the loss of a sub-octave share above the sample's. A few hundredths more than the
// sample has already double the period the ear hears, so each hundredth costs a tenth, about
// what a close match's whole log-mel difference comes to. A share below the sample's only thins
// the bass, which the log-mel term weighs.
constexpr float subOctaveWeight = 10.0f;

constexpr float lowestHeardPitchHz = 35.0f;
// A sample's sub-octave may come and go (an arpeggio's lower notes, a layer that swells) where a
// sub oscillator holds it throughout: the candidates keep theirs under where a steady one starts
// to double the period, however much the sample shows at the moment measured.
constexpr float steadySubShareLimit = 0.04f;
// Frames the sub-octave share is read in over an excerpt: enough to see a swell or a beat come
// and go, few enough to cost little beside the rendering itself.
constexpr int subShareFrames = 12;

// The q-quantile (0..1) of a non-empty list, by the nearest rank below.
float quantile(std::vector<float> values, float q)
{
    const auto k = static_cast<size_t>(q * static_cast<float>(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k), values.end());
    return values[k];
}

// Two pitches within half a semitone are the same note.
constexpr double sameNoteCents = 50.0;

bool sameNote(float hz, float referenceHz)
{
    return hz > 0.0f && referenceHz > 0.0f &&
           std::abs(1200.0 * std::log2(static_cast<double>(hz) / referenceHz)) <= sameNoteCents;
}

// A candidate with a sub oscillator or a 16' layer: the parts that sound below the note.
bool soundsBelowTheNote(const SampleAnalysisResult& c)
{
    return c.subLevel > 0.01f || (c.brassOn && c.brass16) || (c.stringsOn && c.strings16);
}

// Where a note has died away: the first 10 ms block after its loudest that is 40 dB under it
// (the end when none is).
int diedAway(const float* x, int n, double sampleRate)
{
    int block = 1;
    const auto level = AudioSampleMatcher::tenMillisecondEnergies(x, n, sampleRate, block);
    if (level.empty())
        return n;
    const auto loudest = std::max_element(level.begin(), level.end());
    const auto quiet = std::find_if(loudest, level.end(), [&](double e) { return e < 1.0e-4 * *loudest; });
    return quiet == level.end() ? n : static_cast<int>(quiet - level.begin()) * block;
}

// A rendering whose crest factor is within this of the sample's is as flat as the sample.
constexpr double tapeCrestMargin = 1.1;

// Excerpts: the first 2.2 s hold the attack, decay and the start of the sustain; the generations
// look at the first 0.85 s only, which keeps each scoring cheap.
constexpr double fullSeconds = 2.2;
constexpr double shortSeconds = 0.85;
constexpr int minExcerpt = 2048;

// A candidate's standing: whether it is heard at the sample's pitch, then its loss. A candidate
// heard an octave (or any other interval) off loses to every one heard at the pitch, however
// close its spectrum: a note played in the wrong octave is the wrong sound whatever its timbre.
struct Score
{
    float loss = 1.0e9f;
    bool atPitch = true;

    bool ranksBefore(const Score& other) const noexcept
    {
        return atPitch != other.atPitch ? atPitch : loss < other.loss;
    }
};

struct Individual
{
    SampleAnalysisResult settings;
    Score score;
};

// The search's only random source: a fixed seed, so one sample always gives the same settings.
class SearchRandom
{
public:
    uint32_t raw() { return static_cast<uint32_t>(engine()); }
    float uniform() { return static_cast<float>(raw()) * 2.3283064365386963e-10f; } // x 2^-32

    // Polar method; the second deviate of a pair is kept for the next call.
    float normal()
    {
        if (hasSpare)
        {
            hasSpare = false;
            return spare;
        }
        float x, y, s;
        do
        {
            x = 2.0f * uniform() - 1.0f;
            y = 2.0f * uniform() - 1.0f;
            s = x * x + y * y;
        } while (s > 1.0f || s == 0.0f);
        const float f = std::sqrt(-2.0f * std::log(s) / s);
        spare = y * f;
        hasSpare = true;
        return x * f;
    }

private:
    std::mt19937 engine {42u};
    float spare = 0.0f;
    bool hasSpare = false;
};

bool contains(const std::vector<int>& list, int wave)
{
    return std::find(list.begin(), list.end(), wave) != list.end();
}

void appendMissing(std::vector<int>& list, std::initializer_list<int> waves)
{
    for (int w : waves)
        if (!contains(list, w))
            list.push_back(w);
}

void sortByScore(std::vector<Individual>& population)
{
    std::sort(population.begin(), population.end(),
              [](const Individual& a, const Individual& b) { return a.score.ranksBefore(b.score); });
}

// Renders and scores candidates against one excerpt, counting every scoring.
struct Scorer
{
    std::vector<float> target;
    int length = 0;
    int releaseSample = 0;
    double sampleRate = 44100.0;
    int* counter = nullptr;
    const std::atomic<bool>* cancel = nullptr;
    int threads = 1;
    // The sample's pitch and its sub-octave share (negative: not measured, no such term).
    float pitchHz = 0.0f;
    float targetSubShare = -1.0f;
    // The pitch every candidate is to be heard at; 0 when the sample itself is not heard at a
    // clear pitch there, and no candidate is held to one.
    float heardHz = 0.0f;

    void measureSubOctave(float pitch)
    {
        pitchHz = pitch;
        // A sub-octave under the lowest pitch heard as a note (and measured as one) is felt
        // rather than heard as the note an octave down.
        if (0.5f * pitch < lowestHeardPitchHz)
            return;
        // The sample's share may swing with an arpeggio's notes or a layer that swells: what it
        // holds through the note is its median.
        const auto shares =
            AudioSampleMatcher::subOctaveShares(target.data(), length, sampleRate, pitch, subShareFrames);
        if (!shares.empty())
            targetSubShare = quantile(shares, 0.5f);
    }

    // Scores population[first .. last - 1].
    void scoreBatch(std::vector<Individual>& population, int first, int last) const
    {
        const int count = last - first;
        if (count <= 0)
            return;
        std::vector<SampleAnalysisResult> settings;
        settings.reserve(static_cast<size_t>(count));
        for (int i = first; i < last; ++i)
            settings.push_back(population[static_cast<size_t>(i)].settings);
        std::vector<Score> scores(static_cast<size_t>(count));
        scoreList(settings.data(), count, scores.data());
        for (int i = first; i < last; ++i)
            population[static_cast<size_t>(i)].score = scores[static_cast<size_t>(i - first)];
    }

    // Scores settings[0 .. count - 1] into losses, counting each. Each loss depends on its own
    // candidate alone (a candidate renders the same in any batch), so sharing the list among
    // threads and rendering it in batches gives exactly the losses of scoring one at a time.
    void scoreList(const SampleAnalysisResult* settings, int count, Score* scores) const
    {
        *counter += count;
        scoreUncounted(settings, count, scores);
    }

    // scoreList without counting: for a caller that counts only the scorings it takes.
    void scoreUncounted(const SampleAnalysisResult* settings, int count, Score* scores) const
    {
        // Even batches, as few as the lanes allow but at least one per thread.
        const int maxBatch = AudioSampleMatcher::maxRenderBatch;
        const int batches = std::min(count, std::max(threads, (count + maxBatch - 1) / maxBatch));
        std::atomic<int> next {0};
        auto work = [&]
        {
            std::vector<const SampleAnalysisResult*> list;
            std::vector<std::vector<float>> renderings;
            for (int b = next++; b < batches; b = next++)
            {
                const int from = static_cast<int>(static_cast<int64_t>(count) * b / batches);
                const int to = static_cast<int>(static_cast<int64_t>(count) * (b + 1) / batches);
                scoresOf(settings + from, to - from, scores + from, list, renderings);
            }
        };
        std::vector<std::thread> helpers;
        for (int t = 1; t < std::min(threads, batches); ++t)
        {
            try
            {
                helpers.emplace_back(work);
            }
            catch (const std::system_error&)
            {
                break; // fewer helpers: the calling thread does the rest
            }
        }
        work();
        for (auto& helper : helpers)
            helper.join();
    }

private:
    void scoresOf(const SampleAnalysisResult* settings, int count, Score* scores,
                  std::vector<const SampleAnalysisResult*>& list, std::vector<std::vector<float>>& renderings) const
    {
        // A cancelled search runs out its loops without rendering; its result is discarded.
        if (cancel != nullptr && cancel->load(std::memory_order_relaxed))
        {
            std::fill(scores, scores + count, Score {});
            return;
        }
        list.resize(static_cast<size_t>(count));
        renderings.resize(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            list[static_cast<size_t>(i)] = settings + i;
        AudioSampleMatcher::renderOfflineVoices(list.data(), count, length, releaseSample, sampleRate,
                                                renderings.data());
        for (int i = 0; i < count; ++i)
        {
            const auto& rendering = renderings[static_cast<size_t>(i)];
            float loss = AudioSampleMatcher::evaluateMelSpectralLoss(target, rendering, sampleRate);
            // In the log-mel bands of a short frame a sub-octave fills a band or two: too little
            // to stop a sub oscillator or 16' layer louder than the sample's from winning, though
            // it makes the match heard an octave down. Its share is weighed on its own, by its
            // upper quartile over the frames: it swings where a detuned second oscillator beats
            // against the first, their harmonics cancelling for a moment under a steady sub
            // oscillator, and the octave below is heard each time, whichever moment one frame
            // happens to catch.
            if (targetSubShare >= 0.0f && soundsBelowTheNote(settings[i]))
            {
                const auto shares =
                    AudioSampleMatcher::subOctaveShares(rendering.data(), length, sampleRate, pitchHz, subShareFrames);
                const float allowed = std::min(targetSubShare, steadySubShareLimit);
                const float share = shares.empty() ? 0.0f : quantile(shares, 0.75f);
                if (share > allowed)
                    loss += subOctaveWeight * (share - allowed);
            }
            // An unscorable candidate ranks last rather than breaking the ordering of the population.
            scores[i].loss = std::isfinite(loss) ? loss : 1.0e9f;
            scores[i].atPitch =
                heardHz <= 0.0f ||
                sameNote(AudioSampleMatcher::heardPitchHz(rendering.data(), length, sampleRate, heardHz), heardHz);
        }
    }
};

// The candidate's starting points: individual i (1..35) of the first generation, spread over
// the waves, pulse widths, sub levels, layers, second oscillator and filter offsets.
SampleAnalysisResult seedIndividual(const SampleAnalysisResult& base, int i, const std::vector<int>& waves, bool bass,
                                    bool subOctave)
{
    SampleAnalysisResult c = base;
    const int k = static_cast<int>(waves.size());
    c.vco1Wave = waves[static_cast<size_t>((i - 1) % k)];

    static constexpr std::array<float, 5> pulseWidths {2.5f, 5.0f, 7.5f, 3.5f, 6.5f};
    if (c.vco1Wave == 1 || c.vco1Wave == 7 || c.vco1Wave == 19)
        c.vco1PulseWidth = pulseWidths[static_cast<size_t>((i - 1) % 5)];
    else if (c.vco1Wave == 13 || c.vco1Wave == 29)
    {
        // The two electric-piano waves want the struck, decaying keyed note.
        const bool tine = c.vco1Wave == 13;
        c.hammerStrike = tine ? 7.5f : 6.8f;
        c.tineBark = tine ? 7.0f : 1.2f;
        c.keyboardTracking = 2;
        c.envSustain = 0.0f;
    }

    static constexpr std::array<float, 6> bassSubLevels {3.5f, 4.5f, 5.5f, 6.5f, 4.0f, 5.0f};
    if (bass && subOctave)
    {
        c.subLevel = bassSubLevels[static_cast<size_t>((i - 1) % 6)];
        c.subWave = i % 2;
        c.subOctave = 0;
    }
    else if (i % 3 == 0 && base.subLevel > 0.5f)
    {
        c.subLevel = 4.2f;
        c.subWave = i % 2;
    }

    const bool brassLike =
        base.brassOn || (base.attackSeconds >= 0.015f && base.attackSeconds <= 0.28f && base.sustainLevel >= 0.25f);
    if (i % 3 == 1 && brassLike)
    {
        c.brassOn = true;
        c.brassVolume = 7.5f;
        c.brass16 = subOctave && c.midiNote < 60;
        c.brass8 = true;
        c.brassCutoff = std::clamp(c.filterCutoff, 2.5f, 7.5f);
        c.brassResonance = 2.0f;
        c.brassEnvAmount = 6.0f;
    }
    const bool stringsLike = base.stringsOn || (base.attackSeconds >= 0.03f && base.sustainLevel >= 0.45f);
    if (i % 3 == 2 && stringsLike)
    {
        c.stringsOn = true;
        c.stringsVolume = 7.5f;
        c.strings16 = subOctave && c.midiNote < 65;
        c.strings8 = true;
        c.strings4 = c.midiNote >= 55;
        c.stringsEnsemble = true;
    }
    if (i % 4 == 0)
    {
        c.vco2On = true;
        c.vco2Wave = c.vco1Wave == 0 ? 1 : 0;
        c.vco2Detune = 0.8f;
    }
    if (i % 2 == 0)
        c.filterCutoff = std::clamp(c.filterCutoff + (i % 4 == 0 ? 1.5f : -1.5f), 0.0f, 10.0f);
    if (i % 5 == 0)
        c.filterDrive = 3.8f;
    return c;
}

// Uniform crossover of the 26 searched genes: each comes from B when its draw is above one half.
SampleAnalysisResult crossover(const SampleAnalysisResult& a, const SampleAnalysisResult& b, SearchRandom& rng)
{
    SampleAnalysisResult c = a;
    auto take = [&rng](auto& gene, const auto& other)
    {
        if (rng.uniform() > 0.5f)
            gene = other;
    };
    take(c.vco1Wave, b.vco1Wave);
    take(c.vco1PulseWidth, b.vco1PulseWidth);
    take(c.vco1Scale, b.vco1Scale);
    take(c.filterCutoff, b.filterCutoff);
    take(c.filterResonance, b.filterResonance);
    take(c.filterEnvAmount, b.filterEnvAmount);
    take(c.filterDrive, b.filterDrive);
    take(c.filterMode, b.filterMode);
    take(c.subLevel, b.subLevel);
    take(c.subWave, b.subWave);
    take(c.subOctave, b.subOctave);
    take(c.envAttack, b.envAttack);
    take(c.envDecay, b.envDecay);
    take(c.envSustain, b.envSustain);
    take(c.envRelease, b.envRelease);
    take(c.vco2On, b.vco2On);
    take(c.vco2Wave, b.vco2Wave);
    take(c.vco2Detune, b.vco2Detune);
    take(c.hammerStrike, b.hammerStrike);
    take(c.tineBark, b.tineBark);
    take(c.keyboardTracking, b.keyboardTracking);
    take(c.brassOn, b.brassOn);
    take(c.brassCutoff, b.brassCutoff);
    take(c.brassVolume, b.brassVolume);
    take(c.stringsOn, b.stringsOn);
    take(c.stringsVolume, b.stringsVolume);
    return c;
}

// Mutation, its step sizes shrinking with `strength` as the generations go on.
void mutate(SampleAnalysisResult& c, const std::vector<int>& waves, bool bass, bool subOctave, float subFloor,
            float strength, SearchRandom& rng)
{
    auto gaussian = [&rng, strength](float& gene, float chance, float factor, float lo, float hi)
    {
        if (rng.uniform() < chance)
            gene = std::clamp(gene + rng.normal() * factor * strength, lo, hi);
    };

    if (rng.uniform() < 0.25f)
        c.vco1Wave = waves[rng.raw() % static_cast<uint32_t>(waves.size())];
    gaussian(c.vco1PulseWidth, 0.3f, 1.5f, 0.5f, 9.5f);
    gaussian(c.filterCutoff, 0.45f, 1.4f, 0.0f, 10.0f);
    gaussian(c.filterResonance, 0.35f, 1.1f, 0.0f, 8.5f);
    gaussian(c.filterEnvAmount, 0.35f, 1.2f, -5.0f, 5.0f);
    gaussian(c.filterDrive, 0.3f, 1.2f, 0.0f, 9.5f);
    gaussian(c.envAttack, 0.35f, 0.8f, 0.0f, 10.0f);
    gaussian(c.envDecay, 0.35f, 1.0f, 0.0f, 10.0f);
    gaussian(c.envSustain, 0.35f, 0.8f, 0.0f, 10.0f);
    gaussian(c.envRelease, 0.3f, 0.8f, 0.0f, 10.0f);
    if (!subOctave)
        c.subLevel = 0.0f;
    else if (bass)
        gaussian(c.subLevel, 0.3f, 1.0f, subFloor, 8.5f);
    else
        gaussian(c.subLevel, 0.3f, 1.5f, 0.0f, 9.0f);
    if (rng.uniform() < 0.2f)
        c.subWave = 1 - c.subWave;
    if (rng.uniform() < 0.25f)
    {
        c.vco2On = rng.uniform() > 0.4f;
        if (c.vco2On)
            c.vco2Detune = std::clamp(c.vco2Detune + rng.normal() * 0.8f * strength, -4.0f, 4.0f);
    }
    gaussian(c.hammerStrike, 0.25f, 1.5f, 0.0f, 10.0f);
    gaussian(c.tineBark, 0.25f, 1.5f, 0.0f, 10.0f);
    if (rng.uniform() < 0.15f)
        c.filterMode = c.filterMode == 0 ? 1 : 0;
}

// Peak over root mean square; 0 for silence.
double crestFactor(const std::vector<float>& x)
{
    double sum = 0.0, peak = 0.0;
    for (float v : x)
    {
        sum += static_cast<double>(v) * v;
        peak = std::max(peak, static_cast<double>(std::abs(v)));
    }
    return sum > 0.0 ? peak / std::sqrt(sum / static_cast<double>(x.size())) : 0.0;
}

// One coordinate of the local refinement: a gene, its steps from coarse to fine, its range.
struct RefinementPass
{
    float SampleAnalysisResult::*gene;
    std::vector<float> steps;
    float lo;
    float hi;
};

// Tries each step in turn from the best so far, keeping a trial that scores lower. The trials
// still to come are scored together from the current best, on the bet that none improves (the
// usual case); from the first that does, the rest are scored again from the new best. Only the
// trials the one-at-a-time walk would make are counted and taken, so the outcome is the same.
void refine(SampleAnalysisResult& best, Score& bestScore, const RefinementPass& pass, const Scorer& score)
{
    const int count = static_cast<int>(pass.steps.size());
    std::vector<SampleAnalysisResult> trials;
    std::vector<Score> scores;
    for (int next = 0; next < count;)
    {
        trials.clear();
        for (int k = next; k < count; ++k)
        {
            SampleAnalysisResult trial = best;
            trial.*pass.gene = std::clamp(trial.*pass.gene + pass.steps[static_cast<size_t>(k)], pass.lo, pass.hi);
            trials.push_back(trial);
        }
        scores.assign(trials.size(), Score {});
        const int scored = static_cast<int>(trials.size());
        score.scoreUncounted(trials.data(), scored, scores.data());
        int k = 0;
        for (; k < scored; ++k)
        {
            ++*score.counter;
            if (scores[static_cast<size_t>(k)].ranksBefore(bestScore))
            {
                best = trials[static_cast<size_t>(k)];
                bestScore = scores[static_cast<size_t>(k)];
                ++k;
                break;
            }
        }
        next += k;
    }
}
} // namespace

void AudioSampleMatcher::optimizeEvolutionary(const std::vector<float>& samples, double sampleRate,
                                              SampleAnalysisResult& result, const SearchOptions& options)
{
    const auto* cancel = options.cancel;
    const int threads = std::max(1, options.renderThreads);
    if (!(sampleRate > 0.0) || !std::isfinite(sampleRate))
        return;
    const int total = static_cast<int>(std::min<size_t>(samples.size(), static_cast<size_t>(1) << 30));
    const int n = std::min(total, roundHalfEven(fullSeconds * sampleRate));
    if (n < minExcerpt)
        return;
    const int m = std::min(std::max(minExcerpt, roundHalfEven(shortSeconds * sampleRate)), n);

    // Released where the sample's own note lets go, after attack, decay and some sustain. A sound
    // that dies away by itself (a pluck, a struck string) is held until it has died away, as a key
    // is held on it: its fall is then the decay's and its floor the sustain's, which is what a
    // player hears.
    const bool diesAway = result.sustainLevel < 0.15f;
    const double releaseSeconds = static_cast<double>(result.attackSeconds) + result.decaySeconds + 0.4;
    int noteLen = diesAway ? diedAway(samples.data(), n, sampleRate) : roundHalfEven(releaseSeconds * sampleRate);
    noteLen = noteLen < 512 ? 512 : std::min(noteLen, n - 256);
    const int shortNoteLen = std::min(noteLen, m - 256);

    const bool bass = result.detectedPitchHz <= 160.0f || result.subLevel >= 1.0f;
    const bool subOctave = result.subLevel > 0.0f;
    // The candidates are held to the pitch the sample is heard at, where it is heard at the one
    // detected: a sample whose own sub-octave doubles its period leaves them free to do the same.
    const float heardHz =
        result.pitchConfidence > 0.0f &&
                sameNote(heardPitchHz(samples.data(), n, sampleRate, result.detectedPitchHz), result.detectedPitchHz)
            ? result.detectedPitchHz
            : 0.0f;
    // A bass note's sub oscillator is kept loud only where that does not put it an octave down.
    const float subFloor = heardHz > 0.0f ? 0.0f : bassSubFloor;
    // A layer the analysis left off still carries its default footages; the candidates switch
    // it on by crossover too, so it plays the footages the seeds give it.
    if (!result.brassOn)
    {
        result.brass16 = subOctave && result.midiNote < 60;
        result.brass8 = true;
    }
    if (!result.stringsOn)
    {
        result.strings16 = subOctave && result.midiNote < 65;
        result.strings8 = true;
        result.strings4 = result.midiNote >= 55;
    }

    int testsRun = 0;
    Scorer full {
        std::vector<float>(samples.begin(), samples.begin() + n), n, noteLen, sampleRate, &testsRun, cancel, threads};
    Scorer shortScore {std::vector<float>(samples.begin(), samples.begin() + m),
                       m,
                       shortNoteLen,
                       sampleRate,
                       &testsRun,
                       cancel,
                       threads};
    if (result.pitchConfidence > 0.0f)
    {
        full.measureSubOctave(result.detectedPitchHz);
        shortScore.measureSubOctave(result.detectedPitchHz);
    }
    full.heardHz = shortScore.heardHz = heardHz;
    SearchRandom rng;

    // The analysed settings' own score, taken with the front runners' at the end.
    const SampleAnalysisResult analysed = result;

    std::vector<int> waves =
        screenCandidateWavetables(samples.data(), total, sampleRate, result.detectedPitchHz, screenedWaves);
    if (bass)
    {
        // A bass note wants the plain analog shapes; the others bring in too much upper spectrum.
        waves.erase(std::remove_if(waves.begin(), waves.end(), [](int w) { return w > lastAnalogWave; }), waves.end());
        appendMissing(waves, {1, 7, 0, 9, 4});
        if (subOctave && result.subLevel < subFloor)
        {
            result.subLevel = 4.5f;
            result.subOctave = 0;
            result.subWave = 0;
        }
    }
    else
    {
        if (result.vco1Wave >= 0 && result.vco1Wave < WavetableBank::numWaves)
            appendMissing(waves, {result.vco1Wave});
        appendMissing(waves, {0, 1, 4, 5, 6, 7, 9, 13, 29, 42});
    }

    std::vector<Individual> population(populationSize);
    population[0].settings = result;
    for (int i = 1; i < populationSize; ++i)
        population[static_cast<size_t>(i)].settings = seedIndividual(result, i, waves, bass, subOctave);
    shortScore.scoreBatch(population, 0, populationSize);
    sortByScore(population);

    for (int g = 0; g < generations; ++g)
    {
        const float strength = 0.3f + 0.7f * (1.0f - static_cast<float>(g) / static_cast<float>(generations));
        // Every child of the generation is bred before any is scored: breeding reads the
        // settings of the population as it stands (earlier children included) and never a loss
        // of this generation, so the children and their losses are those of breeding and
        // scoring them one at a time.
        for (int slot = elite; slot < populationSize; ++slot)
        {
            const uint32_t r1 = rng.raw();
            const uint32_t r2 = rng.raw();
            const auto& a = population[r1 % parentPoolA].settings;
            const auto& b = population[r2 % parentPoolB].settings;
            SampleAnalysisResult child = crossover(a, b, rng);
            if (bass && subOctave && child.subLevel < subFloor)
                child.subLevel = 4.0f;
            mutate(child, waves, bass, subOctave, subFloor, strength, rng);
            population[static_cast<size_t>(slot)].settings = std::move(child);
        }
        shortScore.scoreBatch(population, elite, populationSize);
        sortByScore(population);
    }

    // The short excerpt misses the release; the front runners are judged on the full one.
    std::vector<SampleAnalysisResult> finalists;
    for (int i = 0; i < finalRanked; ++i)
        finalists.push_back(population[static_cast<size_t>(i)].settings);
    finalists.push_back(analysed);
    std::vector<Score> finalScores(finalists.size());
    full.scoreList(finalists.data(), static_cast<int>(finalists.size()), finalScores.data());
    for (int i = 0; i < finalRanked; ++i)
        population[static_cast<size_t>(i)].score = finalScores[static_cast<size_t>(i)];
    const float baseline = finalScores.back().loss;
    sortByScore(population);
    SampleAnalysisResult best = population[0].settings;
    Score bestScore = population[0].score;

    refine(best, bestScore,
           {&SampleAnalysisResult::filterCutoff, {0.5f, -0.5f, 0.18f, -0.18f, 0.05f, -0.05f}, 0.0f, 10.0f}, full);
    refine(best, bestScore,
           {&SampleAnalysisResult::filterResonance, {0.35f, -0.35f, 0.12f, -0.12f, 0.03f, -0.03f}, 0.0f, 8.5f}, full);
    refine(best, bestScore,
           {&SampleAnalysisResult::filterEnvAmount, {0.5f, -0.5f, 0.15f, -0.15f, 0.04f, -0.04f}, -5.0f, 5.0f}, full);
    refine(best, bestScore, {&SampleAnalysisResult::filterDrive, {0.6f, -0.6f, 0.2f, -0.2f}, 0.0f, 9.5f}, full);
    if (subOctave && (bass || best.subLevel > 0.2f))
        refine(best, bestScore,
               {&SampleAnalysisResult::subLevel, {0.8f, -0.8f, 0.25f, -0.25f}, bass ? subFloor : 0.0f, 9.0f}, full);
    if (best.brassOn)
        refine(best, bestScore, {&SampleAnalysisResult::brassCutoff, {0.6f, -0.6f, 0.2f, -0.2f}, 0.0f, 10.0f}, full);
    // A sound that dies away is scored held, so its release is never heard by the search: letting
    // the key go goes on with the decay's fall, as a pluck sounds whenever its key is let go.
    if (diesAway)
        best.envRelease = best.envDecay;
    // The rack carries the tape module; echo and reverb are heard through it.
    if (best.reverbMix > 0.5f || best.delayMix > 0.5f || best.tapeOn)
        best.fxRackOn = true;
    refine(best, bestScore,
           {&SampleAnalysisResult::envAttack, {0.25f, -0.25f, 0.07f, -0.07f, 0.02f, -0.02f}, 0.0f, 10.0f}, full);
    refine(best, bestScore, {&SampleAnalysisResult::envDecay, {0.35f, -0.35f, 0.1f, -0.1f}, 0.0f, 10.0f}, full);
    if (best.hammerStrike > 0.5f)
        refine(best, bestScore, {&SampleAnalysisResult::hammerStrike, {1.2f, -1.2f, 0.35f, -0.35f}, 0.0f, 10.0f}, full);

    if (cancel != nullptr && cancel->load(std::memory_order_relaxed))
        return; // torn down: nobody reads the result
    const auto rendering = renderOfflineVoice(best, n, noteLen, sampleRate);
    // The tape module was chosen for a waveform flatter than a plain note's; the renderings never
    // hear it. When the matched oscillator is already as flat as the sample (a square is, with no
    // tape at all), the flatness is explained and the tape would only distort what was scored.
    if (best.tapeOn && crestFactor(rendering) <= tapeCrestMargin * crestFactor(full.target))
        best.tapeOn = false;
    best.accuracyPercent = computeFidelityAccuracy(full.target, rendering, sampleRate, best.centsOffset);
    best.improvementPercent = 0.0f;
    const float bestLoss = bestScore.loss;
    if (baseline > 1.0e-5f && baseline > bestLoss)
        best.improvementPercent = std::clamp((baseline - bestLoss) / baseline * 100.0f, 0.0f, 98.0f);
    best.baselineLoss = baseline;
    best.bestLoss = bestLoss;
    best.testsRun = testsRun;
    result = best;
}

} // namespace VynDSP
