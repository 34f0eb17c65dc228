#pragma once

#include "matching/SampleAnalysisResult.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <vector>

namespace VynDSP
{

// The twelve pitch-class names, sharps only, from C.
extern const char* const kNoteNames[12];

// How the evolutionary search runs: whether it is cut short, and how many threads render its
// candidates (which never changes its result).
struct SampleSearchOptions
{
    // When given and set, cuts the search short; the result is then of no use to anyone
    // (the job that asked for it is being torn down).
    const std::atomic<bool>* cancel = nullptr;
    // Threads that render a batch of independent candidates (the first population, each
    // generation's children, the final ranking); 1 renders on the calling thread only.
    int renderThreads = 1;
};

// Turns a decoded audio file into synthesizer settings that imitate it. Static functions only:
// every call owns its buffers, so two analyses may run on two threads at once; the only shared
// tables are constant or built once with thread-safe initialisation (the mel filter banks and
// the wavetable bank).
class AudioSampleMatcher
{
public:
    AudioSampleMatcher() = delete;

    using SearchOptions = SampleSearchOptions;

    // The whole analysis of `buffer` (channels 0 and 1 are read), with the evolutionary search
    // when `optimise` is set. Never throws: a failure comes back with success false and its
    // errorMessage.
    static SampleAnalysisResult analyze(const juce::AudioBuffer<float>& buffer, double sampleRate, bool optimise,
                                        const SearchOptions& options = {});

    // Fundamental by the YIN method, 0 when none was found; confidence 0..1.
    static float detectPitchYin(const float* samples, int numSamples, double sampleRate, float& confidence);

    // The energy (sum of squares) of each whole 10 ms block of samples; `blockLength` receives
    // the block's length in samples.
    static std::vector<double> tenMillisecondEnergies(const float* samples, int numSamples, double sampleRate,
                                                      int& blockLength);
    // Where the first note has settled: 100 ms after its level first reaches half the loudest
    // 10 ms block, so that a pitch is read on the held note rather than on an attack's
    // transient, pitch envelope or filter sweep. 0 when the rest would be too short for the
    // lowest pitch measured.
    static int settledStart(const float* samples, int numSamples, double sampleRate);
    // The pitch a listener hears where the note has settled, looked for from an octave above
    // expectedHz to beyond two octaves below it: expectedHz itself for a note that plays there,
    // about half of it for a sound whose period is doubled (a partial at 1.5 times the
    // fundamental, a loud sub-octave). 0 for silence or a signal too short to tell.
    static float heardPitchHz(const float* samples, int numSamples, double sampleRate, float expectedHz);

    // The first partial's frequency where the partials of `samples` are stretched as a stiff
    // string's (a piano's), from a fit of the lowest partials around pitchHz, the pitch the
    // period gives; the period of such a sound lies between its partials and reads sharp.
    // pitchHz itself for a harmonic sound, or where the series cannot be read.
    static float partialSeriesFundamental(const float* samples, int numSamples, double sampleRate, float pitchHz);

    // Attack, decay and release in seconds and the sustain level (0..1 of the peak) of the
    // signal's frame-RMS envelope; the attack and decay are those of the first note. pitchHz,
    // when known, lets the attack's peak be read over whole periods of a low note.
    static void extractAdsr(const float* samples, int numSamples, double sampleRate, float& attackSeconds,
                            float& decaySeconds, float& sustainLevel, float& releaseSeconds, float pitchHz = 0.0f);

    // Measured values to the knob scales of the synthesizer's envelope and filter.
    static float secondsToAttackKnob(float seconds);
    static float secondsToDecayKnob(float seconds);
    static float sustainLevelToKnob(float level);
    static float secondsToReleaseKnob(float seconds);
    static float cutoffHzToKnob(float hz);

    // Oscillator wave, pulse width, filter settings and the second oscillator from the spectrum.
    static void analyzeSpectrum(const float* samples, int numSamples, double sampleRate, float pitchHz, int& wave,
                                float& pulseWidth, float& cutoffKnob, float& resonance, float& envAmount,
                                bool& secondOscOn, float& secondOscDetune);
    // Sub-oscillator level from the energy below the fundamental.
    static void detectSubBass(const float* samples, int numSamples, double sampleRate, float pitchHz,
                              SampleAnalysisResult& result);
    // Share of the harmonic power that lies on the series an octave below the fundamental (half
    // its frequency and the odd multiples of that), 0..1, in each of up to maxFrames frames spread
    // evenly over the signal, in time order; frames 20 dB under the loudest are left out. Empty
    // when the signal is too short to resolve that series, unpitched or silent. A share of some
    // eight percent already lets the period double: the note is heard, and its pitch read, an
    // octave down.
    static std::vector<float> subOctaveShares(const float* samples, int numSamples, double sampleRate, float pitchHz,
                                              int maxFrames);
    // Brass and string layers from the oscillator, pitch and envelope already found.
    static void detectBrassAndStrings(SampleAnalysisResult& result);
    // Reverb, echo and tape saturation, from the buffer as received.
    static void detectSpaceAndFX(const juce::AudioBuffer<float>& buffer, double sampleRate,
                                 SampleAnalysisResult& result);

    // One note of `candidate` through private synthesizer, brass and string voices, released at
    // `releaseSample` (never when negative), through the candidate's echo and normalised to a
    // 0.95 peak. Exactly numSamples mono samples.
    static std::vector<float> renderOfflineVoice(const SampleAnalysisResult& candidate, int numSamples,
                                                 int releaseSample, double sampleRate);
    // renderOfflineVoice of candidates[0 .. count - 1] into out[0 .. count - 1], their voices run
    // side by side (up to maxRenderBatch at a time) for speed. Each rendering is exactly what
    // renderOfflineVoice gives for that candidate alone.
    static void renderOfflineVoices(const SampleAnalysisResult* const* candidates, int count, int numSamples,
                                    int releaseSample, double sampleRate, std::vector<float>* out);
    static constexpr int maxRenderBatch = 16;

    // Distance of a rendering from the target (log-mel spectra, centroid and loudness envelope),
    // over the shorter length; 0 for identical signals, lower is better.
    static float evaluateMelSpectralLoss(const std::vector<float>& target, const std::vector<float>& rendering,
                                         double sampleRate);
    // Fidelity figure of a rendering, 0..100 percent: how close its third-octave spectrum,
    // loudness envelope and pitch are to the target's. 0 for signals too short to judge.
    static float computeFidelityAccuracy(const std::vector<float>& target, const std::vector<float>& rendering,
                                         double sampleRate, float pitchCents);

    // Improves the analysed settings in `result` by a seeded evolutionary search over offline
    // renderings scored against `samples` (the normalised mono signal), then a coordinate-wise
    // refinement; writes the winner with its losses, accuracy and number of scorings. Leaves
    // `result` as it is for a signal shorter than 2048 samples.
    static void optimizeEvolutionary(const std::vector<float>& samples, double sampleRate, SampleAnalysisResult& result,
                                     const SearchOptions& options = {});

    // Up to maxCandidates wave numbers whose harmonic profile is closest to the sample's, best
    // first; empty when the sample is too short, too low or silent.
    static std::vector<int> screenCandidateWavetables(const float* samples, int numSamples, double sampleRate,
                                                      float pitchHz, int maxCandidates);

    // Nearest integer with halves to even, in double precision.
    static int roundHalfEven(double x);
};

} // namespace VynDSP
