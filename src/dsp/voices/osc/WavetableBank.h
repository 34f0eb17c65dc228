#pragma once

#include <cmath>
#include <cstdint>
#include <memory>

namespace VynDSP
{

// One row of the oscillator waveform table. The row index is the wave number used by the
// oscillators, the wave parameters' choice index and the bank's table index.
struct WaveInfo
{
    const char* id;
    const char* displayName;
    const char* shortName;
    const char* categoryName;
    int32_t category; // 0 Analog, 1 Digital, 2 Spectral, 3 Vowel
};

// The process-wide bank of single-cycle tables: every wave as eight band-limited levels,
// built additively from a harmonic recipe per wave. Level m holds harmonics 1 to 128 >> m,
// so an oscillator can pick the richest level whose top partial stays below Nyquist.
//
// The bank is immutable once built, so any thread may read it without locks. Building it
// takes about a tenth of a second: call getInstance() before audio starts.
class WavetableBank
{
public:
    static constexpr int numWaves = 48;
    static constexpr int numLevels = 8;
    static constexpr int tableSize = 2048;
    static constexpr int tableMask = tableSize - 1;
    static constexpr int maxHarmonics = 128;

    static const WaveInfo waveInfos[numWaves];

    // The one bank of the process. The first call, from any thread, builds it; concurrent
    // first callers block until it is complete; later calls return at once.
    static const WavetableBank& getInstance()
    {
        // A function-local static: the language guarantees one construction, and that every
        // concurrent first caller waits for it to finish. Inline, so that readers on the audio
        // path pay only the guard check.
        static const WavetableBank bank;
        return bank;
    }

    // Writes the recipe of `wave` into entries 1..count of both arrays (index 0 unused; each
    // array holds count + 1 floats). Phases are in radians. Unknown waves get a pure sine.
    static void computeHarmonics(int wave, float* amplitudes, float* phases, int count);

    // The 2048 samples of one level; the wave is clamped to 0..47 and the level to 0..7.
    const float* getTable(int wave, int level) const noexcept;

    // Linear read of a level at a phase in cycles; only the fractional part counts.
    float read(int wave, int level, double phase) const noexcept { return readTable(getTable(wave, level), phase); }

    static float readTable(const float* table, double phase) noexcept
    {
        double fraction = phase;
        if (!(fraction >= 0.0 && fraction < 1.0))
        {
            fraction = phase - std::floor(phase);
            // A non-finite phase has no meaningful position; rounding can also land exactly on 1.
            if (!(fraction >= 0.0 && fraction < 1.0))
                fraction = 0.0;
        }
        const double s = fraction * static_cast<double>(tableSize);
        const int base = static_cast<int>(s);
        const int i0 = base & tableMask;
        const int i1 = (i0 + 1) & tableMask;
        const float t = static_cast<float>(s - static_cast<double>(base));
        return table[i0] + (table[i1] - table[i0]) * t;
    }

    WavetableBank(const WavetableBank&) = delete;
    WavetableBank& operator=(const WavetableBank&) = delete;

private:
    WavetableBank();
    // Fills every level of every wave from the recipes (harmonic sums normalised to 0.92).
    void generateAllTables();

    // wave-major, then level, then sample: (wave * numLevels + level) * tableSize + i
    std::unique_ptr<float[]> tables;
};

} // namespace VynDSP
