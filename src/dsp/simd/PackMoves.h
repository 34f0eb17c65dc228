#pragma once

// Whether every lane of a comparison holds (allSet) and rows of four floats moved in and out of
// lanes (transposeFours), with the rest of the pack type.
#include "dsp/simd/SimdPack.h"
