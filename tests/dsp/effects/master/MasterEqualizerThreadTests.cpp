/*
 * Runs MasterEqualizer::processBlock on the test's own thread while a second thread keeps calling
 * its band-editing methods, with only the equalizer and a stop flag shared between them.
 */
#include "dsp/effects/master/MasterEqualizer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

using VynDSP::FilterType;
using VynDSP::MasterEqualizer;

// The editor's thread edits, adds, removes and reloads bands as fast as it can while the audio
// thread runs blocks. Under ThreadSanitizer this shows the hand-over free of data races; in any
// build the audio stays finite and every block sees whole bands.
TEST(MasterEqualizerThreads, BandsChangeWhileAudioRuns)
{
    MasterEqualizer eq;
    eq.prepare(48000.0, 256);
    std::atomic<bool> stop {false};

    std::thread editor(
        [&]
        {
            std::mt19937 random(21);
            std::uniform_real_distribution<float> unit(0.0f, 1.0f);
            // Saved before the first edit, so case 7 goes back to the bands as they stood at the
            // start.
            const auto saved = eq.saveToXml();
            for (int round = 0; !stop.load(); ++round)
            {
                const int band = static_cast<int>(unit(random) * 10.0f) % 10;
                switch (round % 8)
                {
                case 0:
                    // 8 and 9 share no factor, so the adds reach all nine types: rounds 0, 8 and
                    // 16 give 0, 8 and 7.
                    eq.addBand(static_cast<FilterType>(round % 9), 20.0f + 15000.0f * unit(random),
                               48.0f * unit(random) - 24.0f, 0.2f + 8.0f * unit(random));
                    break;
                case 1:
                    eq.removeBand(band);
                    break;
                case 7:
                    eq.loadFromXml(saved.get());
                    break;
                default:
                    eq.setBandParameters(band, static_cast<FilterType>(round % 9), 20.0f + 15000.0f * unit(random),
                                         48.0f * unit(random) - 24.0f, 0.2f + 8.0f * unit(random), unit(random) > 0.2f);
                    break;
                }
                (void)eq.getTotalMagnitudeDb(1000.0f);
            }
        });

    std::vector<float> left(256), right(256);
    double phase = 0.0;
    // Checked only after the join: an ASSERT leaving the loop early would destroy a joinable
    // thread, which calls std::terminate.
    bool finite = true;
    for (int block = 0; block < 3000; ++block)
    {
        for (size_t n = 0; n < left.size(); ++n)
        {
            // Counted in cycles and never wrapped: 768000 samples reach 7040, small enough for a
            // double to stay precise.
            phase += 440.0 / 48000.0;
            left[n] = right[n] = 0.1f * static_cast<float>(std::sin(6.283185307179586 * phase));
        }
        eq.processBlock(left.data(), right.data(), 256);
        for (size_t n = 0; n < left.size(); ++n)
            finite = finite && std::isfinite(left[n]) && std::isfinite(right[n]);
    }
    stop = true;
    // The lambda holds eq and stop by reference, so the thread must end before they do.
    editor.join();
    EXPECT_TRUE(finite);
}
