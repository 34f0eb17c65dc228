// The drive stage of the synthesizer voices: the anti-aliased drive shaper, then decimation to the
// host rate and the output declick, for any set of voice slots side by side in SIMD lanes
// (VoiceOutputLanes), a voice alone being a run over its one slot.

#include "dsp/voices/synth/DriveShaper.h"
#include "dsp/voices/synth/SynthVoice.h"
#include "dsp/voices/synth/SynthVoiceSteps.h"
#include "dsp/voices/synth/VoiceOutputLanes.h"

#include "dsp/core/DspMath.h"
#include "dsp/simd/SimdPack.h"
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

#define ORVELIN_LANES static ORVELIN_SIMD_INLINE
#include "dsp/voices/synth/SynthVoiceDriveLanes.inc"
#undef ORVELIN_LANES

// Runs kernel(drivelanes::Kernels<Target>) for the width and instruction set the run was set up for.
template <typename Kernel> void runDriveKernel(const VoiceOutputLanes& d, Kernel&& kernel) noexcept
{
    runKernel(d.runSet, [&](auto target) { kernel(drivelanes::Kernels<decltype(target)> {}); });
}

bool isSet(float mask) noexcept
{
    return std::bit_cast<uint32_t>(mask) != 0u;
}

// A 1x output that was not finite resets its voice's decimators (the run itself does not use them).
void applyDecimatorResets(VoiceOutputLanes& d) noexcept
{
    for (uint32_t bits = d.decimatorResets; bits != 0u; bits &= bits - 1u)
    {
        const int s = std::countr_zero(bits);
        for (auto& stage : d.decimator)
            for (auto& row : stage)
                row[s] = 0.0f;
    }
    d.decimatorResets = 0;
}

} // namespace

VoiceOutputLanes::VoiceOutputLanes() noexcept
{
    for (int s = 0; s < maxLanes; ++s)
    {
        set(s, 0.65f, 1.0f, 0.012f, 0.0f);
        declickCoefficient[s] = 0.993f;
        reset(s);
        member[s] = 0.0f;
    }
    decimatorResets = 0;
}

void VoiceOutputLanes::prepare(int slot) noexcept
{
    slotsWritten = true;
    for (auto& stage : decimator)
        for (auto& row : stage)
            row[slot] = 0.0f;
    primed[slot] = lastInput[slot] = lastIntegral[slot] = 0.0f;
}

void VoiceOutputLanes::reset(int slot) noexcept
{
    prepare(slot);
    pending[slot] = lastOutput[slot] = declickOffset[slot] = 0.0f;
}

void VoiceOutputLanes::set(int slot, float driveGain, float driveMakeup, float vcaAsymmetry,
                           float vcaCrossover) noexcept
{
    slotsWritten = true;
    gain[slot] = driveGain;
    makeup[slot] = driveMakeup;
    asymmetry[slot] = vcaAsymmetry;
    crossover[slot] = vcaCrossover;
}

void VoiceOutputLanes::copySlot(const VoiceOutputLanes& source, int from, int to) noexcept
{
    using O = VoiceOutputLanes;
    slotsWritten = true;
    copyColumn(source, from, *this, to, &O::gain, &O::crossover, &O::asymmetry, &O::makeup, &O::declickCoefficient,
               &O::lastInput, &O::lastIntegral, &O::primed, &O::declickOffset, &O::lastOutput, &O::pending,
               &O::lastFilterInput, &O::lastDriveInput, &O::decimator, &O::lastVco);
}

void VoiceOutputLanes::begin(KernelSet set, uint32_t runMembers, int runSubSamples) noexcept
{
    flush();
    const uint32_t runSlots = runMembers & ((1u << maxLanes) - 1u);
    const int runCount = runSubSamples == 4 ? 4 : (runSubSamples == 2 ? 2 : 1);
    // A run leaves its members primed and no declick pending: the same run again over slots
    // nobody wrote since, on the same set, needs nothing worked out anew.
    if (!slotsWritten && runSlots == members && runCount == subSamples && set == runSet)
        return;
    slotsWritten = false;
    runSet = set;
    members = runSlots;
    subSamples = runCount;
    firstStage = subSamples == 4 ? 1 : 0;
    decimatorResets = 0;
    queued = 0;
    lanes = 0;
    registers = 0;
    if (members == 0)
        return;
    const int span = 32 - std::countl_zero(members);
    const int width = floatsPerRegister(set); // a power of 2
    lanes = (span + width - 1) & -width;
    registers = lanes / width;
    allMembers = members == (1u << lanes) - 1u;
    // The lane masks, which only the kernels of a run with slots outside it read.
    if (!allMembers)
        for (int s = 0; s < lanes; ++s)
            member[s] = ((members >> s) & 1u) != 0u ? std::bit_cast<float>(-1) : 0.0f;
    // What the kernels may skip: no member's crossover notch, every member's shaper primed, no
    // member's declick pending.
    bool notched = false;
    bool unprimed = false;
    bool restarted = false;
    for (uint32_t bits = members; bits != 0u; bits &= bits - 1u)
    {
        const int s = std::countr_zero(bits);
        notched |= crossover[s] > drive::notchThreshold;
        unprimed |= !isSet(primed[s]);
        restarted |= isSet(pending[s]);
    }
    anyNotched = notched;
    allPrimed = !unprimed;
    anyPending = restarted;
}

void VoiceOutputLanes::queue(const Vca& vca, float* out) noexcept
{
    if (members == 0)
        return;
    if (queued == maxQueued)
        flush();
    runDriveKernel(*this, [&](auto k) { k.vcaOf(*this, vca); });
    queue(vca.to, out);
}

void VoiceOutputLanes::queue(const float* in, float* out) noexcept
{
    if (members == 0)
        return;
    if (queued == maxQueued)
        flush();
    queuedIn[queued] = in;
    queuedOut[queued] = out;
    ++queued;
}

void VoiceOutputLanes::flush() noexcept
{
    if (queued == 0)
        return;
    runDriveKernel(*this, [&](auto k) { k.processRun(*this); });
    queued = 0;
    applyDecimatorResets(*this);
}

} // namespace VynDSP
