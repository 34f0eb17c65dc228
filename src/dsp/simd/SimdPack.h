#pragma once

// The one pack type of the DSP kernels that run many voices (or many values) side by side.
//
// A Pack<T, W, N> is N registers of W lanes of T (float, double or int32_t): lanes W i .. W i +
// W - 1 sit in register i, and every operation runs over all registers in turn, so the
// independent chains of the registers interleave in the instruction stream. W is 4 floats (two
// doubles) for the baseline instruction set and 8 floats (four doubles) for AVX2; which one runs
// is chosen at run time in one place (VoiceSimd.h). A kernel whose lanes fill a 512-bit register
// may also take 16 floats (8 doubles) a register, compiled with target("avx512f,avx512dq") (see
// VoiceSimd.h).
//
// Everything here is always inlined, and built on the compiler's generic vectors and the x86
// builtins (never on the intrinsic functions, which carry their own instruction-set attribute):
// a kernel compiled inside a function with target("avx2") therefore gets AVX2 code from the
// same source, and the baseline build gets baseline code.
//
// A kernel written once as a template over its sample type can also be instantiated for a
// plain float: the scalar overloads (select, keep, min, max, ...) give a float the same
// operations, with the same result for every input, NaN included.
//
// The operations are in four headers, each building on the one before: PackCore.h (the type,
// moves, arithmetic), PackCompare.h (comparisons and masks), PackFloat.h (floating-point helpers
// and conversions) and PackScalar.h (the plain-float forms). Kernels include this one.

#include "dsp/simd/PackCompare.h"
#include "dsp/simd/PackCore.h"
#include "dsp/simd/PackFloat.h"
#include "dsp/simd/PackScalar.h"
