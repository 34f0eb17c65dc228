// The drive stage of the synthesizer voice: the anti-aliased drive shaper, then decimation to the
// host rate and the output declick; for one voice, or for many side by side in SIMD lanes
// (VoiceOutputLanes, which the per-sample lane entry points run for one sample).

#include "dsp/voices/synth/DriveShaper.h"
#include "dsp/voices/synth/SynthVoice.h"
#include "dsp/voices/synth/SynthVoiceSteps.h"
#include "dsp/voices/synth/VoiceOutputLanes.h"

#include "dsp/core/DspMath.h"
#include "dsp/simd/SimdPack.h"
#include "dsp/simd/SimdTranspose.h"
#include "dsp/simd/VoiceSimd.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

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

#define ORVELIN_LANES static ORVELIN_SIMD_INLINE
#include "dsp/voices/synth/SynthVoiceDriveLanes.inc"
#undef ORVELIN_LANES

// Runs kernel(drivelanes::Kernels<W>) for the width and instruction set d was gathered for.
template <typename Kernel> void runDriveKernel(const VoiceOutputLanes& d, Kernel&& kernel) noexcept
{
    const KernelSet set = d.wide ? KernelSet::avx512 : (d.avx2 ? KernelSet::avx2 : KernelSet::baseline);
    runKernelFor(set, [&](auto target) { kernel(drivelanes::Kernels<target.floats> {}); });
}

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
    d.direct = d.subSamples != 1 && d.subSamples != 2 && d.subSamples != 4;
    if (d.direct || count == 0)
        return;
    // Sixteen lanes a register only where more than eight voices fill it.
    const KernelSet set = kernelSetForLanes(count);
    d.avx2 = set != KernelSet::baseline;
    d.wide = set == KernelSet::avx512;
    const int width = d.wide ? 16 : (d.avx2 ? 8 : 4); // a power of 2
    const int lanes = (count + width - 1) & -width;
    d.lanes = lanes;
    d.registers = lanes / width;
    for (int l = count; l < lanes; ++l)
        d.lane[l] = voices[0];
    // Only the last register can be part-filled; the kernels read padding there alone.
    for (int l = lanes - width; l < lanes; ++l)
        d.padding[l] = l < count ? 0.0f : std::bit_cast<float>(-1);
    runDriveKernel(d, [&](auto k) { k.gatherState(d, parts); });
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
    runDriveKernel(d,
                   [&](auto k)
                   {
                       k.gatherSubSamples(d, false);
                       k.shapeSample(d, d.input);
                       d.ran = true;
                       k.scatterState(d);
                   });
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
        runDriveKernel(d,
                       [&](auto k)
                       {
                           k.gatherSubSamples(d, true);
                           k.completeSampleOf(d);
                           d.ran = true;
                           k.scatterState(d);
                       });
        std::memcpy(out + first, d.result, sizeof(float) * static_cast<size_t>(real));
    }
}

void VoiceOutputLanes::gather(SynthVoice* const* voices, int count) noexcept
{
    beginLanes(*this, voices, count, kShaperPart | kOutputPart);
}

bool VoiceOutputLanes::resume(SynthVoice* const* voices, int count) noexcept
{
    // A run that reset some voice's decimators left that voice apart from its lanes.
    if (count <= 0 || count != this->count || direct || parts != (kShaperPart | kOutputPart) || decimatorResets != 0 ||
        voices[0]->inFlight.subSamples != subSamples)
        return false;
    const KernelSet set = kernelSetForLanes(count);
    if (avx2 != (set != KernelSet::baseline) || wide != (set == KernelSet::avx512))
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
}

void VoiceOutputLanes::scatter() noexcept
{
    flush();
    if (direct || count == 0)
        return;
    runDriveKernel(*this, [&](auto k) { k.scatterState(*this); });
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
    runDriveKernel(*this, [&](auto k) { k.processSample(*this, in); });
    ran = true;
    std::memcpy(out, result, sizeof(float) * static_cast<size_t>(count));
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
    flush();
    runDriveKernel(*this, [&](auto k) { k.processSampleAfterVca(*this, vca); });
    ran = true;
    std::memcpy(out, result, sizeof(float) * static_cast<size_t>(count));
}

void VoiceOutputLanes::queue(const Vca& vca, float* out) noexcept
{
    if (direct || count == 0)
    {
        process(vca, out);
        return;
    }
    if (queued == maxQueued)
        flush();
    runDriveKernel(*this, [&](auto k) { k.vcaOf(*this, vca); });
    queuedIn[queued] = vca.to;
    queuedOut[queued] = out;
    ++queued;
}

void VoiceOutputLanes::flush() noexcept
{
    if (queued == 0)
        return;
    runDriveKernel(*this, [&](auto k) { k.processRun(*this); });
    queued = 0;
    ran = true;
}

} // namespace VynDSP
