#include "dsp/voices/osc/WavetableBank.h"

namespace VynDSP
{

// Row n is wave number n. Categories come in blocks of twelve: Analog, Digital, Spectral, Vowel.
const WaveInfo WavetableBank::waveInfos[numWaves] = {
    // id, displayName, shortName, categoryName, category
    { "saw", "Sawtooth", "SAWTOOTH", "Analog", 0 },
    { "pulse", "Pulse", "PULSE", "Analog", 0 },
    { "pwm", "PWM", "PWM", "Analog", 0 },
    { "noise", "Analog Noise", "NOISE", "Analog", 0 },
    { "triangle", "Triangle", "TRIANGLE", "Analog", 0 },
    { "sine", "Pure Sine", "SINE", "Analog", 0 },
    { "supersaw", "SuperSaw", "SUPERSAW", "Analog", 0 },
    { "303sqr", "303 Square", "303 SQUARE", "Analog", 0 },
    { "alphajuno", "Alpha Juno Saw", "ALPHA JUNO", "Analog", 0 },
    { "moogwarm", "Moog Saturated", "MOOG WARM", "Analog", 0 },
    { "syncform", "Analog Hard Sync", "HARD SYNC", "Analog", 0 },
    { "transistor", "Transistor Organ", "TRANSISTOR", "Analog", 0 },
    { "fmbell", "FM Metal Bell", "FM BELL", "Digital", 1 },
    { "fmepiano", "FM Electric Piano", "FM E-PIANO", "Digital", 1 },
    { "fmwood", "FM Wood / Marimba", "FM WOOD", "Digital", 1 },
    { "digiwire", "Digital Wire", "DIGI WIRE", "Digital", 1 },
    { "digiglass", "Digital Glass", "DIGI GLASS", "Digital", 1 },
    { "8bitlofi", "8-Bit Lo-Fi", "8-BIT LOFI", "Digital", 1 },
    { "czresosaw", "CZ Reso Saw", "CZ RESO SAW", "Digital", 1 },
    { "czpulse", "CZ Reso Pulse", "CZ PULSE", "Digital", 1 },
    { "combclang", "Comb Clang", "COMB CLANG", "Digital", 1 },
    { "bitcrush", "Bitcrush Sine", "BITCRUSH", "Digital", 1 },
    { "glasschime", "Glass Chime", "GLASS CHIME", "Digital", 1 },
    { "resopeak", "Reso Peak", "RESO PEAK", "Digital", 1 },
    { "drawbar888", "Drawbar 888", "DRAWBAR 888", "Spectral", 2 },
    { "gospelorgan", "Gospel Organ", "GOSPEL ORGAN", "Spectral", 2 },
    { "reedoboe", "Reed / Oboe", "REED / OBOE", "Spectral", 2 },
    { "churchpipe", "Church Pipe", "CHURCH PIPE", "Spectral", 2 },
    { "bellspectrum", "Bell Spectrum", "BELL SPECTRUM", "Spectral", 2 },
    { "harmcascade", "Harmonic 1-8", "HARMONIC 1-8", "Spectral", 2 },
    { "oddharm", "Odd Harmonics", "ODD HARMONICS", "Spectral", 2 },
    { "inharmonic", "Inharmonic Gong", "INHARMONIC", "Spectral", 2 },
    { "metalstring", "Metallic String", "METAL STRING", "Spectral", 2 },
    { "specformant", "Spectral Formant", "SPECTRAL FORM", "Spectral", 2 },
    { "shimmer", "Shimmer Partials", "SHIMMER", "Spectral", 2 },
    { "warmoctaves", "Warm Octaves", "WARM OCTAVES", "Spectral", 2 },
    { "vocal_ah", "Vocal 'Ah'", "VOCAL 'AH'", "Vowel", 3 },
    { "vocal_ee", "Vocal 'Ee'", "VOCAL 'EE'", "Vowel", 3 },
    { "vocal_oo", "Vocal 'Oo'", "VOCAL 'OO'", "Vowel", 3 },
    { "vocal_oh", "Vocal 'Oh'", "VOCAL 'OH'", "Vowel", 3 },
    { "vocal_eh", "Vocal 'Eh'", "VOCAL 'EH'", "Vowel", 3 },
    { "talkbox", "Talk Box", "TALK BOX", "Vowel", 3 },
    { "choir", "Choir Ensemble", "CHOIR", "Vowel", 3 },
    { "bassvox", "Bass Vox", "BASS VOX", "Vowel", 3 },
    { "robotvox", "Robot Vox", "ROBOT VOX", "Vowel", 3 },
    { "vowelmorph", "Vowel Morph A-E", "VOWEL MORPH", "Vowel", 3 },
    { "soprano", "Soprano Voice", "SOPRANO", "Vowel", 3 },
    { "alienvox", "Alien Vocal", "ALIEN VOX", "Vowel", 3 },
};

} // namespace VynDSP
