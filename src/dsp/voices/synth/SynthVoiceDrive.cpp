// The drive stage of the synthesizer voice: the anti-aliased drive shaper, then decimation to the
// host rate and the output declick; for one voice, or for many side by side in SIMD lanes
// (VoiceOutputLanes, which the per-sample lane entry points run for one sample).

#include "dsp/voices/synth/DriveShaper.h"
#include "dsp/voices/synth/SynthVoice.h"
#include "dsp/voices/synth/SynthVoiceSteps.h"
#include "dsp/voices/synth/VoiceOutputLanes.h"

#include "dsp/core/DspMath.h"
#include "dsp/simd/VoiceSimd.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include "dsp/simd/SimdPack.h"

#include <immintrin.h>
#endif

namespace VynDSP
{

namespace
{

// The shaper for N sub-samples at a time; their inputs and antiderivatives are independent.
template <int N> void shapeSubSamples(SynthVoice& v, int first) noexcept
{
    float x[N];
    float crossover[N];
    float asymmetry[N];
    for (int k = 0; k < N; ++k)
    {
        x[k] = v.inFlight.driveIn[first + k] * v.output.driveGain;
        crossover[k] = v.output.crossover;
        asymmetry[k] = v.output.asymmetry;
    }
    float u[N];
    float integral[N];
    drive::shaperInputsN<N>(x, crossover, asymmetry, v.output.crossover > drive::notchThreshold, u, integral);
    for (int k = 0; k < N; ++k)
    {
        float s = drive::shapeStep(u[k], integral[k], v.output.driveLastInput, v.output.driveLastIntegral);
        // A fresh shaper has no previous input to take a quotient with.
        if (!v.output.driveShaperPrimed)
        {
            s = drive::tanhOf(u[k]);
            v.output.driveShaperPrimed = true;
        }
        v.inFlight.driveOut[first + k] = s;
    }
}

} // namespace

void SynthVoiceSteps::shapeDrive(SynthVoice& v) noexcept
{
    const int n = v.inFlight.subSamples;
    if (n == 4)
        shapeSubSamples<4>(v, 0);
    else if (n == 2)
        shapeSubSamples<2>(v, 0);
    else
        for (int i = 0; i < n; ++i)
            shapeSubSamples<1>(v, i);
}

namespace
{

// The end of completeSample after decimation: the non-finite guard and the output declick.
inline float finishOutput(SynthVoice& v, float out) noexcept
{
    if (!std::isfinite(out))
    {
        v.output.decimator2x.reset();
        v.output.decimator4x.reset();
        out = 0.0f;
    }
    out = drive::declickStep(out, v.output.declickPending, v.output.declickPending, v.output.declickCoefficient,
                             SynthVoice::declickFloor, v.output.declickOffset, v.output.lastOutput);
    v.output.declickPending = false;
    return out;
}

#if defined(__SSE2__)

#define ORVELIN_LANES ORVELIN_SIMD_INLINE

// GCC notes that 32-byte vectors would be passed differently with and without AVX; none is ever
// passed between the two.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace sse2
{
using namespace simd;
constexpr int W = 4;
using V = Pack<float, W>;
using VD = Pack<double, W / 2>;
using VI = Pack<int32_t, W>;
using VM = MaskOf<float, W, 1>;
constexpr unsigned allLanes = 0xf;

template <class T, class Field> ORVELIN_LANES V gatherLanes(T* const* v, Field field) noexcept
{
    return V {{{field(*v[0]), field(*v[1]), field(*v[2]), field(*v[3])}}};
}
// The all-pass states of four decimators as twelve registers (state k of decimator l in lane l
// of register k), by 4x4 transposes.
ORVELIN_LANES void loadStates(HalfBandDecimator2x* const* d, V (&s)[12]) noexcept
{
    for (int q = 0; q < 12; q += 4)
    {
        __m128 r[4];
        for (int l = 0; l < 4; ++l)
            r[l] = _mm_loadu_ps(d[l]->allpassState + q);
        _MM_TRANSPOSE4_PS(r[0], r[1], r[2], r[3]);
        for (int l = 0; l < 4; ++l)
            s[q + l].r[0] = r[l];
    }
}
ORVELIN_LANES void storeStates(HalfBandDecimator2x* const* d, int real, const V (&s)[12]) noexcept
{
    for (int q = 0; q < 12; q += 4)
    {
        __m128 r[4] = {s[q].r[0], s[q + 1].r[0], s[q + 2].r[0], s[q + 3].r[0]};
        _MM_TRANSPOSE4_PS(r[0], r[1], r[2], r[3]);
        if (real == W)
            for (int l = 0; l < W; ++l)
                _mm_storeu_ps(d[l]->allpassState + q, r[l]);
        else
            for (int l = 0; l < real; ++l)
                _mm_storeu_ps(d[l]->allpassState + q, r[l]);
    }
}

#include "dsp/voices/synth/SynthVoiceDriveLanes.inc"
} // namespace sse2

// The same kernel eight lanes to a register. Nothing from a shared header is defined in this
// region, so no AVX2 code can stand in for a baseline function elsewhere.
#pragma GCC push_options
#pragma GCC target("avx2")
namespace avx2
{
using namespace simd;
constexpr int W = 8;
using V = Pack<float, W>;
using VD = Pack<double, W / 2>;
using VI = Pack<int32_t, W>;
using VM = MaskOf<float, W, 1>;
constexpr unsigned allLanes = 0xff;

template <class T, class Field> ORVELIN_LANES V gatherLanes(T* const* v, Field field) noexcept
{
    return V {{{field(*v[0]), field(*v[1]), field(*v[2]), field(*v[3]), field(*v[4]), field(*v[5]), field(*v[6]),
                field(*v[7])}}};
}
// _MM_TRANSPOSE4_PS within each 128-bit half.
ORVELIN_LANES void transposeHalves(__m256& a, __m256& b, __m256& c, __m256& d) noexcept
{
    const __m256 t0 = _mm256_unpacklo_ps(a, b);
    const __m256 t1 = _mm256_unpackhi_ps(a, b);
    const __m256 t2 = _mm256_unpacklo_ps(c, d);
    const __m256 t3 = _mm256_unpackhi_ps(c, d);
    a = _mm256_shuffle_ps(t0, t2, 0x44);
    b = _mm256_shuffle_ps(t0, t2, 0xee);
    c = _mm256_shuffle_ps(t1, t3, 0x44);
    d = _mm256_shuffle_ps(t1, t3, 0xee);
}
// The all-pass states of eight decimators as twelve registers: row l of a transpose holds
// decimator l's four states in its low half and decimator l + 4's in its high half.
ORVELIN_LANES void loadStates(HalfBandDecimator2x* const* d, V (&s)[12]) noexcept
{
    for (int q = 0; q < 12; q += 4)
    {
        __m256 r[4];
        for (int l = 0; l < 4; ++l)
            r[l] = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(d[l]->allpassState + q)),
                                        _mm_loadu_ps(d[l + 4]->allpassState + q), 1);
        transposeHalves(r[0], r[1], r[2], r[3]);
        for (int l = 0; l < 4; ++l)
            s[q + l].r[0] = r[l];
    }
}
ORVELIN_LANES void storeStates(HalfBandDecimator2x* const* d, int real, const V (&s)[12]) noexcept
{
    for (int q = 0; q < 12; q += 4)
    {
        __m256 r[4] = {s[q].r[0], s[q + 1].r[0], s[q + 2].r[0], s[q + 3].r[0]};
        transposeHalves(r[0], r[1], r[2], r[3]);
        const __m128 rows[8] = {_mm256_castps256_ps128(r[0]),   _mm256_castps256_ps128(r[1]),
                                _mm256_castps256_ps128(r[2]),   _mm256_castps256_ps128(r[3]),
                                _mm256_extractf128_ps(r[0], 1), _mm256_extractf128_ps(r[1], 1),
                                _mm256_extractf128_ps(r[2], 1), _mm256_extractf128_ps(r[3], 1)};
        if (real == W)
            for (int l = 0; l < W; ++l)
                _mm_storeu_ps(d[l]->allpassState + q, rows[l]);
        else
            for (int l = 0; l < real; ++l)
                _mm_storeu_ps(d[l]->allpassState + q, rows[l]);
    }
}

#include "dsp/voices/synth/SynthVoiceDriveLanes.inc"
} // namespace avx2
#pragma GCC pop_options

// Sixteen lanes to a register where the processor has AVX-512 (voiceSimdWide): the same kernel,
// the same operations lane by lane.
#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512dq")
namespace avx512
{
using namespace simd;
constexpr int W = 16;
using V = Pack<float, W>;
using VD = Pack<double, W / 2>;
using VI = Pack<int32_t, W>;
using VM = MaskOf<float, W, 1>;
constexpr unsigned allLanes = 0xffff;

template <class T, class Field> ORVELIN_LANES V gatherLanes(T* const* v, Field field) noexcept
{
    alignas(64) float lanes[W];
    for (int l = 0; l < W; ++l)
        lanes[l] = field(*v[l]);
    return load<V>(lanes);
}
// The all-pass states of sixteen decimators as twelve registers (state k of decimator l in lane l
// of register k); moved lane by lane, as they are only when the lanes are taken or given back.
ORVELIN_LANES void loadStates(HalfBandDecimator2x* const* d, V (&s)[12]) noexcept
{
    alignas(64) float states[12][W];
    for (int l = 0; l < W; ++l)
        for (int q = 0; q < 12; ++q)
            states[q][l] = d[l]->allpassState[q];
    for (int q = 0; q < 12; ++q)
        s[q] = load<V>(states[q]);
}
ORVELIN_LANES void storeStates(HalfBandDecimator2x* const* d, int real, const V (&s)[12]) noexcept
{
    alignas(64) float states[12][W];
    for (int q = 0; q < 12; ++q)
        store(states[q], s[q]);
    for (int l = 0; l < real; ++l)
        for (int q = 0; q < 12; ++q)
            d[l]->allpassState[q] = states[q][l];
}

#include "dsp/voices/synth/SynthVoiceDriveLanes.inc"
} // namespace avx512
#pragma GCC pop_options
#pragma GCC diagnostic pop

#undef ORVELIN_LANES

#endif

constexpr int kShaperPart = 1;
constexpr int kOutputPart = 2;

// Sets d up for voices[0 .. count - 1] and gathers `parts` (kShaperPart, kOutputPart).
void beginLanes(VoiceOutputLanes& d, SynthVoice* const* voices, int count, int parts) noexcept
{
    count = std::clamp(count, 0, VoiceOutputLanes::maxLanes);
    d.count = count;
    d.parts = parts;
    d.lanes = 0;
    d.registers = 0;
    d.subSamples = count > 0 ? voices[0]->inFlight.subSamples : 1;
    d.decimatorResets = 0;
    d.avx2 = false;
    d.wide = false;
    d.ran = false;
    d.anyNotched = false;
    d.allPrimed = true;
    d.anyPending = false;
    d.queued = 0;
    for (int l = 0; l < count; ++l)
        d.lane[l] = voices[l];
#if defined(__SSE2__)
    d.direct = d.subSamples != 1 && d.subSamples != 2 && d.subSamples != 4;
#else
    d.direct = true;
#endif
    if (d.direct || count == 0)
        return;
#if defined(__SSE2__)
    d.avx2 = voiceSimd() == VoiceSimd::avx2;
    // Sixteen lanes a register only where more than eight voices fill it.
    d.wide = d.avx2 && count > avx2::W && voiceSimdWide();
    const int width = d.wide ? avx512::W : (d.avx2 ? avx2::W : sse2::W); // a power of 2
    const int lanes = (count + width - 1) & -width;
    d.lanes = lanes;
    d.registers = lanes / width;
    for (int l = count; l < lanes; ++l)
        d.lane[l] = voices[0];
    // Only the last register can be part-filled; the kernels read padding there alone.
    for (int l = lanes - width; l < lanes; ++l)
        d.padding[l] = l < count ? 0.0f : std::bit_cast<float>(-1);
    if (d.wide)
        avx512::gatherState(d, parts);
    else if (d.avx2)
        avx2::gatherState(d, parts);
    else
        sse2::gatherState(d, parts);
#endif
}

// Up to VoiceOutputLanes::maxLanes voices that share one sub-sample count.
void shapeDriveBatch(SynthVoice* const* voices, int count) noexcept
{
    VoiceOutputLanes d;
    beginLanes(d, voices, count, kShaperPart);
    if (d.direct)
    {
        for (int v = 0; v < count; ++v)
            SynthVoiceSteps::shapeDrive(*voices[v]);
        return;
    }
#if defined(__SSE2__)
    if (d.wide)
    {
        avx512::gatherSubSamples(d, false);
        avx512::shapeSample(d, d.input);
        d.ran = true;
        avx512::scatterState(d);
    }
    else if (d.avx2)
    {
        avx2::gatherSubSamples(d, false);
        avx2::shapeSample(d, d.input);
        d.ran = true;
        avx2::scatterState(d);
    }
    else
    {
        sse2::gatherSubSamples(d, false);
        sse2::shapeSample(d, d.input);
        d.ran = true;
        sse2::scatterState(d);
    }
#endif
}

} // namespace

void shapeDriveLanes(SynthVoice* const* voices, int count) noexcept
{
    for (int first = 0; first < count; first += VoiceOutputLanes::maxLanes)
        shapeDriveBatch(voices + first, std::min(VoiceOutputLanes::maxLanes, count - first));
}

float SynthVoiceSteps::completeSample(SynthVoice& v) noexcept
{
    const int numSubSamples = v.inFlight.subSamples;
    float subSamples[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < numSubSamples; ++i)
        subSamples[i] = v.inFlight.driveOut[i] * drive::outputTrim * v.output.driveMakeup;

    float out;
    if (numSubSamples == 2)
        out = v.output.decimator2x.process(subSamples[0], subSamples[1]);
    else if (numSubSamples == 4)
        out = v.output.decimator4x.process(subSamples[0], subSamples[1], subSamples[2], subSamples[3]);
    else
        out = subSamples[0];
    return finishOutput(v, out);
}

void completeSampleLanes(SynthVoice* const* voices, int count, float* out) noexcept
{
    for (int first = 0; first < count; first += VoiceOutputLanes::maxLanes)
    {
        const int real = std::min(VoiceOutputLanes::maxLanes, count - first);
        VoiceOutputLanes d;
        beginLanes(d, voices + first, real, kOutputPart);
        if (d.direct)
        {
            for (int v = 0; v < real; ++v)
                out[first + v] = SynthVoiceSteps::completeSample(*voices[first + v]);
            continue;
        }
#if defined(__SSE2__)
        if (d.wide)
        {
            avx512::gatherSubSamples(d, true);
            avx512::completeSampleOf(d);
            d.ran = true;
            avx512::scatterState(d);
        }
        else if (d.avx2)
        {
            avx2::gatherSubSamples(d, true);
            avx2::completeSampleOf(d);
            d.ran = true;
            avx2::scatterState(d);
        }
        else
        {
            sse2::gatherSubSamples(d, true);
            sse2::completeSampleOf(d);
            d.ran = true;
            sse2::scatterState(d);
        }
        std::memcpy(out + first, d.result, sizeof(float) * static_cast<size_t>(real));
#endif
    }
}

void VoiceOutputLanes::gather(SynthVoice* const* voices, int count) noexcept
{
    beginLanes(*this, voices, count, kShaperPart | kOutputPart);
}

bool VoiceOutputLanes::resume(SynthVoice* const* voices, int count) noexcept
{
#if defined(__SSE2__)
    // A run that reset some voice's decimators left that voice apart from its lanes.
    if (count <= 0 || count != this->count || direct || parts != (kShaperPart | kOutputPart) || decimatorResets != 0 ||
        voices[0]->inFlight.subSamples != subSamples)
        return false;
    const bool nowAvx2 = voiceSimd() == VoiceSimd::avx2;
    if (avx2 != nowAvx2 || wide != (nowAvx2 && count > avx2::W && voiceSimdWide()))
        return false;
    for (int l = 0; l < count; ++l)
        if (lane[l] != voices[l])
            return false;
    // The lanes past count take lane 0's state and the flags what the state says, as gather
    // leaves them; the settings (gain, crossover, asymmetry, make-up, declick coefficient) and
    // what follows from them stand as they were gathered.
    const int stages = subSamples == 2 ? 1 : (subSamples == 4 ? 2 : 0);
    for (int l = count; l < lanes; ++l)
    {
        lastInput[l] = lastInput[0];
        lastIntegral[l] = lastIntegral[0];
        primed[l] = primed[0];
        declickOffset[l] = declickOffset[0];
        lastOutput[l] = lastOutput[0];
        pending[l] = pending[0];
        for (int stage = 0; stage < stages; ++stage)
            for (int j = 0; j < 13; ++j)
                decimator[stage][j][l] = decimator[stage][j][0];
    }
    allPrimed = true;
    anyPending = false;
    queued = 0;
    for (int l = 0; l < lanes; ++l)
    {
        allPrimed = allPrimed && std::bit_cast<uint32_t>(primed[l]) != 0u;
        anyPending = anyPending || std::bit_cast<uint32_t>(pending[l]) != 0u;
    }
    ran = false;
    return true;
#else
    (void)voices;
    (void)count;
    return false;
#endif
}

void VoiceOutputLanes::scatter() noexcept
{
    flush();
    if (direct || count == 0)
        return;
#if defined(__SSE2__)
    if (wide)
        avx512::scatterState(*this);
    else if (avx2)
        avx2::scatterState(*this);
    else
        sse2::scatterState(*this);
#endif
}

void VoiceOutputLanes::process(const float* in, float* out) noexcept
{
    flush();
    if (direct)
    {
        // No lane kernel for this sub-sample count: the state stays in the voices.
        const int subs = std::min(subSamples, 4);
        for (int l = 0; l < count; ++l)
        {
            SynthVoice& v = *lane[l];
            for (int i = 0; i < subs; ++i)
                v.inFlight.driveIn[i] = in[i * maxLanes + l];
            SynthVoiceSteps::shapeDrive(v);
            out[l] = SynthVoiceSteps::completeSample(v);
        }
        return;
    }
    if (count == 0)
        return;
#if defined(__SSE2__)
    if (wide)
        avx512::processSample(*this, in);
    else if (avx2)
        avx2::processSample(*this, in);
    else
        sse2::processSample(*this, in);
    ran = true;
    std::memcpy(out, result, sizeof(float) * static_cast<size_t>(count));
#endif
}

void VoiceOutputLanes::process(const Vca& vca, float* out) noexcept
{
    if (direct || count == 0)
    {
        const int subs = std::min(subSamples, 4);
        for (int i = 0; i < subs; ++i)
            for (int l = 0; l < count; ++l)
            {
                const int at = i * maxLanes + l;
                if (vca.y2 != nullptr)
                {
                    float h = 0.0f;
                    h += vca.y[at] * vca.gain[l] * vca.amp[l];
                    h += vca.y2[at] * vca.gain2[l] * vca.amp2[l];
                    vca.to[at] = h * vca.norm[l] * vca.velocity[l];
                }
                else
                {
                    vca.to[at] = vca.y[at] * vca.amp[l] * vca.gain[l] * vca.norm[l] * vca.velocity[l];
                }
            }
        process(vca.to, out);
        return;
    }
#if defined(__SSE2__)
    flush();
    if (wide)
        avx512::processSampleAfterVca(*this, vca);
    else if (avx2)
        avx2::processSampleAfterVca(*this, vca);
    else
        sse2::processSampleAfterVca(*this, vca);
    ran = true;
    std::memcpy(out, result, sizeof(float) * static_cast<size_t>(count));
#endif
}

void VoiceOutputLanes::queue(const Vca& vca, float* out) noexcept
{
    if (direct || count == 0)
    {
        process(vca, out);
        return;
    }
#if defined(__SSE2__)
    if (queued == maxQueued)
        flush();
    if (wide)
        avx512::vcaOf(*this, vca);
    else if (avx2)
        avx2::vcaOf(*this, vca);
    else
        sse2::vcaOf(*this, vca);
    queuedIn[queued] = vca.to;
    queuedOut[queued] = out;
    ++queued;
#endif
}

void VoiceOutputLanes::flush() noexcept
{
    if (queued == 0)
        return;
#if defined(__SSE2__)
    if (wide)
        avx512::processRun(*this);
    else if (avx2)
        avx2::processRun(*this);
    else
        sse2::processRun(*this);
#endif
    queued = 0;
    ran = true;
}

} // namespace VynDSP
