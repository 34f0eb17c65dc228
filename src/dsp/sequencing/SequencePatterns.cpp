/*
 * Turns a table of pattern rows into SequencePreset values and appends them to the caller's vector
 * in table order. A row stores one shape for the whole pattern, sixteen levels and a gate string,
 * and build expands these to the 32 steps that a preset holds. appendFactoryPatterns passes each
 * row's position along with the row, because the category is derived from that position and not
 * written in the table. The rate is written as text and turned into an index of sequencerRateNames
 * on the way. Nothing is remembered between calls, so each call appends the same fifty entries
 * again.
 */
#include "dsp/sequencing/SequencePreset.h"

#include <cstring>

namespace VynDSP
{

namespace
{
// A pattern as it is written down: the settings, one shape, the levels and gates of steps 1 to
// 16 (x = on). Steps 17 to 32 are level 1, the same shape, gate on, so they are ready when the
// user lengthens a pattern.
enum RowShape : int
{
    // These values equal those of StepShape, so build can store a row's shape directly in the
    // preset's int array without translating it. A shape added to StepShape needs an entry here
    // before a row can use it.
    FLAT = SHAPE_FLAT,
    DECAY = SHAPE_DECAY,
    RISE = SHAPE_RISE,
    TRIANGLE = SHAPE_TRIANGLE,
    COSINE = SHAPE_COSINE,
    // A negative value cannot collide with a real shape. It is a marker for build alone, which
    // replaces it step by step; if it reached a preset, the engine's shapeFactor would not know it
    // and the step's value would be 0.
    MORPH = -1 // steps 1 to 4 flat, decay, triangle, raised cosine; the rest raised cosine
};

// The table fills these members by position, so their order is part of the table's format:
// swapping two of the floats would still compile and would exchange those settings in every row.
// The pointers refer to string literals, which live as long as the program, so a preset can keep
// them without copying the text.
struct PatternRow
{
    // The text is also what isPresetFavorite looks up, so a pattern whose name is edited loses the
    // mark that a user saved for it.
    const char* name;
    // The number of steps played before the pattern wraps: 12 in pattern 17 and 14 in pattern 43.
    // The levels and gates after that point are still copied, and they sound once the user
    // lengthens the pattern.
    int steps;
    // Must match an entry of sequencerRateNames character for character, so a whole bar is "1/1
    // Bar" and not "1/1". Other text would end up as a sixteenth without an error.
    const char* rate;
    // Rows that leave the filter alone use a cutoff of 19500 Hz with zero depth and resonance. The
    // engine's processAudio then skips the filter, which it runs for a cutoff below 19200 Hz, a
    // depth beyond 0.005 either way or a resonance above 0.05. A volume depth of 0 likewise leaves
    // the loudness alone, as in the filter and pitch patterns.
    float swing, smooth, volDepth, filterDepth, filterCutoffHz, filterReso, pitchDepth, panDepth;
    RowShape shape;
    // Levels lie in 0..1, the range the engine clamps its step value to. One level drives volume,
    // filter, pitch and pan together, each scaled by its own depth. With a flat shape and a pitch
    // depth of 12, 7/12 gives 7 semitones; with a depth of 24 the same interval has to be written
    // 7/24. With pan, 0 leans left and 1 leans right. A list with fewer than sixteen values
    // compiles and leaves the others at 0.
    float levels[16];
    // Needs at least sixteen characters, because build reads positions 0 to 15 without looking at
    // the length. Only a lowercase x opens a step; the dash is just the table's way of writing a
    // closed one.
    const char* gates;
};

// Fractions a/b in the levels encode semitone intervals: the level times the pitch depth gives
// the interval.
// clang-format off
constexpr PatternRow rows[numFactoryPatterns] = {
// name, steps, rate, swing, smooth, volume depth, filter depth, cutoff Hz, resonance, pitch depth, pan depth, shape,
// levels of steps 1 to 16, gates of steps 1 to 16
    {"01: Classic 4/4 Duck", 16, "1/4", 0.0f, 0.06f, 1.0f, 0.0f, 19500.0f, 0.0f, 0.0f, 0.0f, DECAY,
     {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
     "xxxxxxxxxxxxxxxx"},
    {"02: Heavy Club Pumper", 16, "1/4", 0.0f, 0.04f, 1.0f, 0.35f, 450.0f, 0.3f, 0.0f, 0.0f, DECAY,
     {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
     "xxxxxxxxxxxxxxxx"},
    {"03: Offbeat Bounce", 16, "1/8", 0.0f, 0.05f, 0.95f, 0.0f, 19500.0f, 0.0f, 0.0f, 0.0f, DECAY,
     {0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f},
     "xxxxxxxxxxxxxxxx"},
    {"04: French Touch Pump", 16, "1/4", 0.0f, 0.12f, 0.85f, 0.45f, 850.0f, 0.25f, 0.0f, 0.0f, COSINE,
     {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
     "xxxxxxxxxxxxxxxx"},
    {"05: Slow Breath Pump", 16, "1/2", 0.0f, 0.1f, 0.8f, 0.0f, 19500.0f, 0.0f, 0.0f, 0.0f, COSINE,
     {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
     "xxxxxxxxxxxxxxxx"},
    {"06: Double Kick Duck", 16, "1/8", 0.0f, 0.05f, 1.0f, 0.0f, 19500.0f, 0.0f, 0.0f, 0.0f, DECAY,
     {0.0f, 0.2f, 1.0f, 0.85f, 0.0f, 0.2f, 1.0f, 0.85f, 0.0f, 0.2f, 1.0f, 0.85f, 0.0f, 0.2f, 1.0f, 0.85f},
     "xxxxxxxxxxxxxxxx"},
    {"07: Ghost Accent Sidechain", 16, "1/16", 0.2f, 0.05f, 0.9f, 0.0f, 19500.0f, 0.0f, 0.0f, 0.0f, DECAY,
     {0.0f, 0.4f, 0.8f, 0.2f, 0.0f, 0.5f, 1.0f, 0.3f, 0.0f, 0.4f, 0.8f, 0.2f, 0.0f, 0.5f, 1.0f, 0.3f},
     "xxxxxxxxxxxxxxxx"},
    {"08: Reverse Swell Pump", 16, "1/4", 0.0f, 0.06f, 1.0f, 0.0f, 19500.0f, 0.0f, 0.0f, 0.0f, RISE,
     {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
     "xxxxxxxxxxxxxxxx"},
    {"09: Downtempo 1-Bar Swell", 16, "1/1 Bar", 0.0f, 0.15f, 0.75f, 0.5f, 600.0f, 0.2f, 0.0f, 0.0f, COSINE,
     {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
     "xxxxxxxxxxxxxxxx"},
    {"10: Eurodance Snappy Pump", 16, "1/8", 0.0f, 0.02f, 1.0f, 0.0f, 19500.0f, 0.0f, 0.0f, 0.0f, DECAY,
     {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
     "xxxxxxxxxxxxxxxx"},
    {"11: Classic Trance Gate", 16, "1/16", 0.0f, 0.03f, 1.0f, 0.0f, 19500.0f, 0.0f, 0.0f, 0.0f, FLAT,
     {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
     "x-x-xx-x-xx-x-xx"},
    {"12: Uplifting Staccato", 16, "1/16", 0.0f, 0.02f, 1.0f, 0.0f, 19500.0f, 0.0f, 0.0f, 0.0f, FLAT,
     {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
     "x-x-x-x-x-x-x-x-"},
    {"13: Progressive 16th Chop", 16, "1/16", 0.0f, 0.04f, 1.0f, 0.0f, 19500.0f, 0.0f, 0.0f, 0.0f, FLAT,
     {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
     "xx-x-xx-x--xx-x-"},
    {"14: Dotted 3/16 Pulse", 16, "1/16", 0.0f, 0.04f, 1.0f, 0.0f, 19500.0f, 0.0f, 0.0f, 0.0f, FLAT,
     {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
     "x--x--x--x--x--x"},
    {"15: Psytrance 16th Roll", 16, "1/16", 0.0f, 0.04f, 0.85f, 0.35f, 1200.0f, 0.3f, 0.0f, 0.0f, FLAT,
     {1.0f, 0.6f, 0.85f, 0.65f, 1.0f, 0.6f, 0.85f, 0.65f, 1.0f, 0.6f, 0.85f, 0.65f, 1.0f, 0.6f, 0.85f, 0.65f},
     "xxxxxxxxxxxxxxxx"},
    {"16: 32nd Stutter Gate", 16, "1/32", 0.0f, 0.02f, 1.0f, 0.0f, 19500.0f, 0.0f, 0.0f, 0.0f, FLAT,
     {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
     "x-xx-x-xx-xx-x-x"},
    {"17: Triplet Euphoria Gate", 12, "1/8T", 0.0f, 0.05f, 1.0f, 0.0f, 19500.0f, 0.0f, 0.0f, 0.0f, DECAY,
     {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
     "x-xx-xx-xx-xxxxx"},
    {"18: Ambient Pointillism", 16, "1/8", 0.0f, 0.08f, 1.0f, 0.4f, 900.0f, 0.3f, 0.0f, 0.4f, COSINE,
     {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
     "x----x--x-----x-"},
    {"19: UK Garage Syncopate", 16, "1/16", 0.35f, 0.04f, 1.0f, 0.0f, 19500.0f, 0.0f, 0.0f, 0.0f, FLAT,
     {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
     "x--x-x--x-x--x-x"},
    {"20: Cinematic Flutter", 16, "1/16", 0.1f, 0.08f, 0.65f, 0.25f, 2400.0f, 0.2f, 0.0f, 0.65f, COSINE,
     {1.0f, 0.5f, 0.9f, 0.4f, 1.0f, 0.6f, 0.8f, 0.3f, 1.0f, 0.5f, 0.9f, 0.4f, 1.0f, 0.6f, 0.8f, 0.3f},
     "xxxxxxxxxxxxxxxx"},
    {"21: Acid 303 Saw Reso", 16, "1/16", 0.08f, 0.04f, 0.0f, 0.85f, 350.0f, 0.72f, 0.0f, 0.0f, DECAY,
     {1.0f, 0.4f, 0.8f, 0.3f, 1.0f, 0.5f, 0.9f, 0.6f, 0.3f, 0.8f, 1.0f, 0.4f, 0.7f, 0.9f, 0.5f, 0.2f},
     "xxxxxxxxxxxxxxxx"},
    {"22: Deep House 16-Step Sweep", 16, "1/16", 0.0f, 0.1f, 0.0f, 0.8f, 220.0f, 0.45f, 0.0f, 0.0f, COSINE,
     {0.1f, 0.15f, 0.22f, 0.3f, 0.38f, 0.45f, 0.53f, 0.6f, 0.68f, 0.75f, 0.82f, 0.9f, 0.95f, 1.0f, 0.7f, 0.4f},
     "xxxxxxxxxxxxxxxx"},
    {"23: 1/8 Bass Wobble", 16, "1/8", 0.0f, 0.06f, 0.0f, 0.75f, 320.0f, 0.55f, 0.0f, 0.0f, TRIANGLE,
     {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
     "xxxxxxxxxxxxxxxx"},
    {"24: Cyberpunk Acid Spike", 16, "1/16", 0.0f, 0.03f, 0.0f, 0.9f, 280.0f, 0.78f, 0.0f, 0.0f, DECAY,
     {1.0f, 0.2f, 0.9f, 0.1f, 0.8f, 0.3f, 1.0f, 0.4f, 0.2f, 0.7f, 1.0f, 0.3f, 0.9f, 0.5f, 0.8f, 0.2f},
     "xxxxxxxxxxxxxxxx"},
    {"25: Talking Filter Mod", 16, "1/8", 0.0f, 0.08f, 0.0f, 0.65f, 480.0f, 0.68f, 0.0f, 0.0f, FLAT,
     {0.2f, 0.8f, 0.4f, 0.9f, 0.3f, 0.7f, 0.5f, 1.0f, 0.2f, 0.8f, 0.4f, 0.9f, 0.3f, 0.7f, 0.5f, 1.0f},
     "xxxxxxxxxxxxxxxx"},
    {"26: Sub Bass Pluck Filter", 16, "1/16", 0.0f, 0.03f, 0.0f, 0.7f, 160.0f, 0.35f, 0.0f, 0.0f, DECAY,
     {1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f},
     "xxxxxxxxxxxxxxxx"},
    {"27: Liquid DnB Roll", 16, "1/8", 0.15f, 0.12f, 0.0f, 0.6f, 380.0f, 0.5f, 0.0f, 0.0f, COSINE,
     {0.4f, 0.7f, 1.0f, 0.6f, 0.3f, 0.8f, 0.5f, 0.9f, 0.4f, 0.7f, 1.0f, 0.6f, 0.3f, 0.8f, 0.5f, 0.9f},
     "xxxxxxxxxxxxxxxx"},
    {"28: Techno Dark Rumble", 16, "1/4", 0.0f, 0.08f, 0.0f, 0.7f, 95.0f, 0.45f, 0.0f, 0.0f, DECAY,
     {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
     "xxxxxxxxxxxxxxxx"},
    {"29: Resonant Bandpass Climb", 16, "1/16", 0.0f, 0.05f, 0.0f, 0.85f, 180.0f, 0.75f, 0.0f, 0.0f, TRIANGLE,
     {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f, 0.8f, 0.6f, 0.4f, 0.3f, 0.2f, 0.1f},
     "xxxxxxxxxxxxxxxx"},
    {"30: Modular S&H Filter", 16, "1/16", 0.0f, 0.02f, 0.0f, 0.75f, 400.0f, 0.65f, 0.0f, 0.0f, FLAT,
     {0.7f, 0.2f, 0.9f, 0.4f, 0.1f, 0.8f, 0.5f, 0.3f, 1.0f, 0.6f, 0.2f, 0.7f, 0.4f, 0.9f, 0.1f, 0.8f},
     "xxxxxxxxxxxxxxxx"},
    {"31: Octave Jumper Bass", 16, "1/16", 0.0f, 0.02f, 0.0f, 0.0f, 19500.0f, 0.0f, 12.0f, 0.0f, FLAT,
     {0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f},
     "xxxxxxxxxxxxxxxx"},
    {"32: Minor 7th Arpeggio", 16, "1/16", 0.0f, 0.02f, 0.0f, 0.0f, 19500.0f, 0.0f, 12.0f, 0.0f, FLAT,
     {0.0f, 3.0f / 12.0f, 7.0f / 12.0f, 10.0f / 12.0f, 1.0f, 10.0f / 12.0f, 7.0f / 12.0f, 3.0f / 12.0f, 0.0f, 3.0f / 12.0f, 7.0f / 12.0f, 10.0f / 12.0f, 1.0f, 10.0f / 12.0f, 7.0f / 12.0f, 3.0f / 12.0f},
     "xxxxxxxxxxxxxxxx"},
    {"33: Pentatonic Energy", 16, "1/16", 0.0f, 0.02f, 0.0f, 0.0f, 19500.0f, 0.0f, 12.0f, 0.0f, FLAT,
     {0.0f, 2.0f / 12.0f, 4.0f / 12.0f, 7.0f / 12.0f, 9.0f / 12.0f, 1.0f, 9.0f / 12.0f, 7.0f / 12.0f, 0.0f, 2.0f / 12.0f, 4.0f / 12.0f, 7.0f / 12.0f, 9.0f / 12.0f, 1.0f, 9.0f / 12.0f, 7.0f / 12.0f},
     "xxxxxxxxxxxxxxxx"},
    {"34: Fifth & Octave Driver", 16, "1/16", 0.0f, 0.02f, 0.0f, 0.0f, 19500.0f, 0.0f, 12.0f, 0.0f, FLAT,
     {0.0f, 7.0f / 12.0f, 1.0f, 7.0f / 12.0f, 0.0f, 7.0f / 12.0f, 1.0f, 7.0f / 12.0f, 0.0f, 7.0f / 12.0f, 1.0f, 7.0f / 12.0f, 0.0f, 7.0f / 12.0f, 1.0f, 7.0f / 12.0f},
     "xxxxxxxxxxxxxxxx"},
    {"35: Acid Pitch Chirp", 16, "1/16", 0.0f, 0.03f, 0.0f, 0.45f, 900.0f, 0.5f, 24.0f, 0.0f, DECAY,
     {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
     "xxxxxxxxxxxxxxxx"},
    {"36: Retro Synthwave Arp", 16, "1/16", 0.05f, 0.02f, 0.0f, 0.0f, 19500.0f, 0.0f, 12.0f, 0.0f, FLAT,
     {0.0f, 0.0f, 7.0f / 12.0f, 7.0f / 12.0f, 10.0f / 12.0f, 10.0f / 12.0f, 1.0f, 1.0f, 10.0f / 12.0f, 10.0f / 12.0f, 7.0f / 12.0f, 7.0f / 12.0f, 3.0f / 12.0f, 3.0f / 12.0f, 0.0f, 0.0f},
     "xxxxxxxxxxxxxxxx"},
    {"37: Pitch Drop Down", 16, "1/4", 0.0f, 0.04f, 0.0f, 0.0f, 19500.0f, 0.0f, 12.0f, 0.0f, DECAY,
     {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
     "xxxxxxxxxxxxxxxx"},
    {"38: Analog Drift Detune", 16, "1/4", 0.0f, 0.25f, 0.0f, 0.0f, 19500.0f, 0.0f, 2.0f, 0.0f, COSINE,
     {0.2f, 0.8f, 0.3f, 0.9f, 0.1f, 0.7f, 0.4f, 1.0f, 0.2f, 0.8f, 0.3f, 0.9f, 0.1f, 0.7f, 0.4f, 1.0f},
     "xxxxxxxxxxxxxxxx"},
    {"39: 8-Bit Chiptune Arp", 16, "1/32", 0.0f, 0.0f, 0.0f, 0.0f, 19500.0f, 0.0f, 12.0f, 0.0f, FLAT,
     {0.0f, 4.0f / 12.0f, 7.0f / 12.0f, 1.0f, 0.0f, 4.0f / 12.0f, 7.0f / 12.0f, 1.0f, 0.0f, 4.0f / 12.0f, 7.0f / 12.0f, 1.0f, 0.0f, 4.0f / 12.0f, 7.0f / 12.0f, 1.0f},
     "xxxxxxxxxxxxxxxx"},
    {"40: Cyber Transpose 24", 16, "1/8", 0.0f, 0.03f, 0.0f, 0.0f, 19500.0f, 0.0f, 24.0f, 0.0f, FLAT,
     {0.0f, 7.0f / 24.0f, 12.0f / 24.0f, 19.0f / 24.0f, 1.0f, 19.0f / 24.0f, 12.0f / 24.0f, 7.0f / 24.0f, 0.0f, 7.0f / 24.0f, 12.0f / 24.0f, 19.0f / 24.0f, 1.0f, 19.0f / 24.0f, 12.0f / 24.0f, 7.0f / 24.0f},
     "xxxxxxxxxxxxxxxx"},
    {"41: Polyrhythm 3 over 4", 12, "1/16", 0.0f, 0.04f, 0.9f, 0.4f, 1200.0f, 0.3f, 0.0f, 0.0f, FLAT,
     {1.0f, 0.3f, 0.3f, 1.0f, 0.3f, 0.3f, 1.0f, 0.3f, 0.3f, 1.0f, 0.3f, 0.3f, 1.0f, 1.0f, 1.0f, 1.0f},
     "xxxxxxxxxxxxxxxx"},
    {"42: Polyrhythm 5 over 4", 16, "1/16", 0.0f, 0.04f, 0.9f, 0.4f, 1000.0f, 0.3f, 0.0f, 0.0f, FLAT,
     {1.0f, 0.2f, 0.2f, 0.2f, 0.2f, 1.0f, 0.2f, 0.2f, 0.2f, 0.2f, 1.0f, 0.2f, 0.2f, 0.2f, 0.2f, 1.0f},
     "xxxxxxxxxxxxxxxx"},
    {"43: 7/8 Odd Time Groove", 14, "1/16", 0.0f, 0.04f, 0.9f, 0.0f, 19500.0f, 0.0f, 0.0f, 0.0f, FLAT,
     {1.0f, 0.3f, 1.0f, 0.3f, 1.0f, 0.4f, 0.3f, 1.0f, 0.3f, 1.0f, 0.3f, 1.0f, 0.4f, 0.3f, 1.0f, 1.0f},
     "xxxxxxxxxxxxxxxx"},
    {"44: Euclidean 5 of 16", 16, "1/16", 0.0f, 0.03f, 1.0f, 0.0f, 19500.0f, 0.0f, 0.0f, 0.0f, FLAT,
     {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
     "x--x--x---x--x--"},
    {"45: Euclidean 7 of 16", 16, "1/16", 0.0f, 0.03f, 1.0f, 0.0f, 19500.0f, 0.0f, 0.0f, 0.0f, FLAT,
     {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
     "x-x--x-x-x--x-x-"},
    {"46: Ping-Pong Stereo Chaos", 16, "1/16", 0.0f, 0.05f, 0.0f, 0.0f, 19500.0f, 0.0f, 0.0f, 1.0f, FLAT,
     {0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f},
     "xxxxxxxxxxxxxxxx"},
    {"47: Granular Stutter Cloud", 16, "1/32", 0.0f, 0.01f, 1.0f, 0.5f, 1500.0f, 0.4f, 0.0f, 0.5f, FLAT,
     {1.0f, 0.2f, 0.8f, 0.0f, 1.0f, 0.4f, 0.0f, 0.9f, 0.3f, 1.0f, 0.0f, 0.7f, 1.0f, 0.0f, 0.5f, 0.9f},
     "xxxxxxxxxxxxxxxx"},
    {"48: Shape Morph Glitch", 16, "1/16", 0.1f, 0.04f, 0.8f, 0.6f, 700.0f, 0.4f, 7.0f, 0.5f, MORPH,
     {1.0f, 0.6f, 0.9f, 0.3f, 0.8f, 0.2f, 1.0f, 0.5f, 0.7f, 0.4f, 0.9f, 0.2f, 1.0f, 0.7f, 0.5f, 0.3f},
     "xxxxxxxxxxxxxxxx"},
    {"49: Ghost Velocity Groove", 16, "1/16", 0.25f, 0.05f, 0.7f, 0.0f, 19500.0f, 0.0f, 0.0f, 0.0f, DECAY,
     {1.0f, 0.3f, 0.6f, 0.4f, 0.9f, 0.35f, 0.7f, 0.45f, 1.0f, 0.3f, 0.6f, 0.4f, 0.9f, 0.35f, 0.7f, 0.45f},
     "xxxxxxxxxxxxxxxx"},
    {"50: Genesis Evolving Matrix", 16, "1/16", 0.05f, 0.08f, 0.85f, 0.75f, 500.0f, 0.5f, 12.0f, 0.4f, COSINE,
     {1.0f, 0.4f, 0.8f, 0.6f, 1.0f, 0.3f, 0.9f, 0.5f, 0.7f, 0.4f, 1.0f, 0.3f, 0.8f, 0.6f, 0.9f, 0.2f},
     "xxxxxxxxxxxxxxxx"},
};
// clang-format on

constexpr const char* categories[5] = {"Sidechain & Ducking", "Trance & Rhythmic Gates", "Filter Sweeps & Acid",
                                       "Pitch & Arp Sequences", "Complex & Polyrhythms"};

// Searches the list from the front and returns the position, which the engine later uses as the
// index into sequencerBeatsPerStep. For example "1/8T" is found at 5, where a step lasts a third
// of a beat. The two lists must therefore stay in the same order.
int rateIndexOf(const char* text)
{
    // The whole text is compared, so "1/8" does not stop at "1/8T" or "1/8D". Comparing the
    // pointers would not do, since equal literals need not share an address.
    for (int i = 0; i < numSequencerRates; ++i)
        if (std::strcmp(sequencerRateNames[i], text) == 0)
            return i;
    return 7; // "1/16"; every row names a rate of the list, which the pattern tests check
}

// Has entries for the first four steps alone, so build tests the step number before it reads from
// here.
constexpr int morphShapes[4] = {SHAPE_FLAT, SHAPE_DECAY, SHAPE_TRIANGLE, SHAPE_COSINE};

// Expands one row into a complete preset. The index is the row's position counted from 0 and must
// stay below 50, because it also selects one of the five categories. The row is only read, and the
// result shares its name text.
SequencePreset build(const PatternRow& row, int index)
{
    // Each field is assigned below, so the defaults in SequencePreset do not show in a factory
    // pattern. A field added to that struct keeps its default here until it is copied too.
    SequencePreset p;
    p.name = row.name;
    // Whole-number division puts ten patterns in each category: positions 0 to 9 give 0, position
    // 10 (pattern 11) gives 1 and position 49 gives 4. A row inserted in the middle would push the
    // last pattern of each later group into the next category, and a position of 50 would read
    // past the array.
    p.category = categories[index / 10];
    p.steps = row.steps;
    // Looked up once while the list is built, so the audio code handles only an integer and
    // compares no text.
    p.rateIndex = rateIndexOf(row.rate);
    p.swing = row.swing;
    p.smooth = row.smooth;
    p.volDepth = row.volDepth;
    p.filterDepth = row.filterDepth;
    p.filterCutoffHz = row.filterCutoffHz;
    p.filterReso = row.filterReso;
    p.pitchDepth = row.pitchDepth;
    p.panDepth = row.panDepth;
    // The table has no column for the mix: factory patterns are fully wet, and their strength
    // comes from the depths alone.
    p.mix = 1.0f;
    // Runs over all 32 steps of the preset whatever the row's step count is. The row's arrays
    // cover sixteen, hence the test of i before each read from them.
    for (int i = 0; i < 32; ++i)
    {
        // In pattern 32, i = 2 takes 7/12, while i = 20 takes 1. At its pitch depth of 12 the
        // steps added by lengthening that pattern therefore sound an octave up.
        p.levels[i] = i < 16 ? row.levels[i] : 1.0f;
        // The comparison binds tighter than the conditional, so the gate is the result of the test
        // for x. In pattern 44 ("x--x--x---x--x--") i = 3 is open and i = 4 is closed.
        p.gates[i] = i < 16 ? row.gates[i] == 'x' : true;
        // Ordinary rows repeat their one shape on all 32 steps, so lengthening a pattern keeps its
        // character. In a MORPH row i = 3 is the last step read from morphShapes, and i = 4
        // onwards, steps 17 to 32 included, is the raised cosine.
        if (row.shape != MORPH)
            p.shapes[i] = row.shape;
        else
            p.shapes[i] = i < 4 ? morphShapes[i] : SHAPE_COSINE;
    }
    return p;
}
} // namespace

// Adds to whatever the vector already holds and does not clear it. The engine finds patterns by
// their position, so initPresets empties the vector first and position 0 is pattern 01. Growing
// the vector can allocate memory, which makes this unfit for the audio thread.
void appendFactoryPatterns(std::vector<SequencePreset>& out)
{
    // The array is sized by numFactoryPatterns and not by the rows written. With too few rows the
    // remainder would be zeroed, and their null rate would reach strcmp, so the constant and the
    // table have to change together.
    for (int i = 0; i < numFactoryPatterns; ++i)
        out.push_back(build(rows[i], i));
}

} // namespace VynDSP
