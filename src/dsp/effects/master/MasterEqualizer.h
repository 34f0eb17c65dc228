#pragma once

#include "dsp/effects/master/BiquadCoeffs.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace VynDSP
{

// The last stage of the output path: up to ten biquad bands in series, edited on the message
// thread while the audio thread plays.
//
// Threads: the message thread owns `bands` and `targetCoeffs` and changes them only through the
// operations below, each of which ends in publish(). publish() copies what the audio thread needs
// into one of three snapshot slots and hands it over with a single atomic exchange (a triple
// buffer), so the audio thread picks up the newest complete set at the start of a block without
// waiting, locking or allocating, and never sees a half-written band. The audio thread owns
// `currentCoeffs` and the filter states and glides the coefficients to the new targets within
// 32 samples.
class MasterEqualizer
{
public:
    static constexpr int maxBands = 10;
    static constexpr int chunkSize = 32;

    struct BandData
    {
        bool active = false; // the band exists (shown, saved, counted against the ten)
        bool enabled = true; // the band's on/off switch
        FilterType type = FilterType::Bell;
        float freqHz = 1000.0f;
        float gainDb = 0.0f;
        float q = 1.0f;
        juce::Colour colour {0xfff59e0b};
    };

    MasterEqualizer();

    // --- Message thread ---------------------------------------------------------------------

    // Bands 0..4 as the default set (all at 0 dB), the rest inactive; snapped, no glide.
    void setupDefaultBands();

    // The rate for the coefficients (44.1 kHz at 1000 Hz or less); coefficients snapped to their
    // targets and every filter state cleared. Called while audio is stopped.
    void prepare(double sampleRate, int blockSize);

    // Recomputes every band's target from its stored values and publishes it (glided).
    void updateAllCoefficients();

    // Changes an active band (0..9): frequency held to 20..20000 Hz, gain to -24..24 dB, Q to
    // 0.1..18; a non-finite value keeps what the band had. The audio glides to the new shape.
    void setBandParameters(int band, FilterType type, float freqHz, float gainDb, float q, bool enabled);

    // Makes the lowest inactive slot a new enabled band with the values held as above (non-finite
    // ones take 1000 Hz, 0 dB, Q 1) and its palette colour; it starts at its shape, no glide, from
    // cleared states. Returns its index, or -1 when all ten are in use.
    int addBand(FilterType type, float freqHz, float gainDb, float q);

    // Deletes a band: inactive, its coefficients snapped to the identity and its states cleared.
    void removeBand(int band);

    // Hands the current bands and targets to the audio thread. Every operation above ends here;
    // after editing `bands` directly, call it once.
    void publish();

    // True when some active and enabled band is a cut, notch or band-pass, or has more than
    // 0.05 dB of gain; otherwise the audio passes untouched.
    bool hasActiveFiltering() const noexcept;

    // The summed response of the active and enabled bands at a frequency, in decibels.
    float getTotalMagnitudeDb(float freqHz) const noexcept;

    // The "MasterEqualizer" element: one "Band" child per active band.
    std::unique_ptr<juce::XmlElement> saveToXml() const;

    // Replaces the bands from a "MasterEqualizer" element; values are held to the ranges above
    // and non-finite ones take the read defaults. Anything else leaves the bands as they were.
    void loadFromXml(const juce::XmlElement* xml);

    double sampleRate = 44100.0;
    std::array<BandData, maxBands> bands;
    std::array<BiquadCoeffs, maxBands> targetCoeffs;

    // --- Audio thread -------------------------------------------------------------------------

    // Filters the block in place; `right` may be null (mono), then only the left channel runs.
    void processBlock(float* left, float* right, int numSamples) noexcept;

    std::array<BiquadCoeffs, maxBands> currentCoeffs;
    float leftState1[maxBands] {}, leftState2[maxBands] {};
    float rightState1[maxBands] {}, rightState2[maxBands] {};

private:
    // What the audio thread sees of the bands. The counters tell it to snap a band's coefficients
    // to the target or to clear its states; they only grow, so a skipped snapshot loses nothing.
    struct Snapshot
    {
        std::array<BiquadCoeffs, maxBands> target;
        std::array<bool, maxBands> active {};
        std::array<uint32_t, maxBands> snapCount {};
        std::array<uint32_t, maxBands> clearCount {};
        bool filtering = false;
    };

    static constexpr int freshBit = 4;

    void computeTarget(int band) noexcept;
    void snapAndClear(int band, bool clear) noexcept;
    void acquireSnapshot() noexcept;

    // Message thread (a writer lock keeps a stray second writer safe; the audio thread never takes it).
    std::mutex writerLock;
    std::array<uint32_t, maxBands> snapCount {};
    std::array<uint32_t, maxBands> clearCount {};
    int writeSlot = 0;

    // Shared: the slot handed over last, with freshBit set until the audio thread takes it.
    std::array<Snapshot, 3> slots;
    std::atomic<int> middleSlot {2};

    // Audio thread.
    int readSlot = 1;
    std::array<uint32_t, maxBands> seenSnap {};
    std::array<uint32_t, maxBands> seenClear {};
};

} // namespace VynDSP
