#include "dsp/effects/rack/FXRackEngine.h"

#include "dsp/core/DspMath.h"

#include <algorithm>
#include <cmath>

namespace VynDSP
{

namespace
{
bool isModuleType(int type) noexcept
{
    return type >= 0 && type < FX_NUM_TYPES && type != FX_EMPTY;
}

// Above the threshold the level bends into a tanh knee that never passes threshold + k.
constexpr float clipThreshold = 0.95f;
constexpr float clipKnee = 1.0f - clipThreshold;

float softClip(float& x) noexcept
{
    const float a = std::abs(x);
    if (!(a > clipThreshold))
        return 0.0f;
    const float e = a - clipThreshold;
    x = std::copysign(clipThreshold + clipKnee * fastTanh(1.5f * e), x);
    return std::clamp(e / clipKnee, 0.0f, 1.5f);
}

// The mid/side matrix is two filter states and a few multiplies, so it runs here inline.
void runMidSide(MidSideMatrixDSP& m, float& l, float& r, const float* p) noexcept
{
    const float mix = std::clamp(p[4] / 10.0f, 0.0f, 1.0f);
    const float mid = 0.5f * (l + r);
    const float side = 0.5f * (l - r);
    const float tilt = 0.2f * (p[3] - 5.0f);
    m.lowMid += 0.05f * (mid - m.lowMid);
    const float midOut = fastTanh(1.15f * (mid + tilt * m.lowMid)) * (0.5f + 0.1f * p[1]);
    m.lowSide += 0.25f * (side - m.lowSide);
    const float sideOut = (side + tilt * (side - m.lowSide)) * (0.5f + 0.1f * p[2]) * 0.25f * p[0];
    l = l * (1.0f - mix) + (midOut + sideOut) * mix;
    r = r * (1.0f - mix) + (midOut - sideOut) * mix;
}

void runModule(FXModules& modules, size_t slot, int type, float& l, float& r, const float* p) noexcept
{
    if (type == FX_MSMATRIX)
        runMidSide(modules.instance<FX_MSMATRIX>(slot), l, r, p);
    else
        modules.process(slot, type, l, r, p);
}
// runModule over n samples of l and r in turn.
void runModuleOverRun(FXModules& modules, size_t slot, int type, float* l, float* r, size_t n, const float* p) noexcept
{
    if (type == FX_MSMATRIX)
    {
        auto& m = modules.instance<FX_MSMATRIX>(slot);
        for (size_t j = 0; j < n; ++j)
            runMidSide(m, l[j], r[j], p);
    }
    else
        modules.processRun(slot, type, l, r, n, p);
}
} // namespace

void FXRackEngine::prepareSlotDSP(size_t slot, FXType type, double rate)
{
    if (slot < static_cast<size_t>(numSlots) && isModuleType(type))
        modules.prepare(slot, type, rate);
}

void FXRackEngine::resetSlotDSP(size_t slot, FXType type) noexcept
{
    if (slot < static_cast<size_t>(numSlots) && isModuleType(type))
        modules.reset(slot, type);
}

void FXRackEngine::reset() noexcept
{
    for (int s = 0; s < numSlots; ++s)
        if (isModuleType(preparedType[s]))
            resetSlotDSP(static_cast<size_t>(s), static_cast<FXType>(preparedType[s]));
}

void FXRackEngine::processSlotDSP(size_t slot, FXType type, float& l, float& r, float p1, float p2, float p3, float p4,
                                  float p5) noexcept
{
    if (slot < static_cast<size_t>(numSlots) && isModuleType(type))
    {
        const float p[5] = {p1, p2, p3, p4, p5};
        runModule(modules, slot, type, l, r, p);
    }
}

bool FXRackEngine::slotRuns(int s) const noexcept
{
    if (s < 0 || s >= numSlots)
        return false;
    const auto& slot = slots[s];
    return slot.enabled && slot.type == preparedType[s] && slot.type != FX_EMPTY && FXModules::isRunnable(slot.type);
}

size_t FXRackEngine::tailSamples() const noexcept
{
    if (!rackOn)
        return 0;
    size_t total = 0;
    for (int s = 0; s < numSlots; ++s)
        if (slotRuns(s))
        {
            const size_t tail = modules.tail(static_cast<size_t>(s), slots[s].type);
            if (tail >= fxTailForever - total)
                return fxTailForever;
            total += tail;
        }
    return total;
}

void FXRackEngine::process(float& l, float& r) noexcept
{
    processRun(&l, &r, 1);
}

void FXRackEngine::processRun(float* left, float* right, size_t count) noexcept
{
    if (!rackOn)
        return;

    // The running slots in their order, looked up once rather than every sample.
    int runSlot[numSlots], runType[numSlots];
    bool runParallel[numSlots];
    int running = 0;
    for (int i = 0; i < numSlots; ++i)
    {
        const int s = audioSlotOrder[i];
        if (!slotRuns(s))
            continue;
        runSlot[running] = s;
        runType[running] = slots[s].type;
        runParallel[running] = slots[s].parallel;
        ++running;
    }

    // The settings and the clip level in locals: the samples' stores would otherwise make every
    // sample load them again.
    const float gain = outputGain;
    const bool clipOn = softClipOn;
    float clip = clipLevel;
    // In runs, each module over the run's samples before the next one: a module's state is its
    // own, so each sample meets the modules in the same order with the same values as one sample
    // after another would. A host block at a time where it can, so that a module with a run of
    // its own (the compressor's overlapping chunks) gets whole blocks.
    constexpr size_t run = 512;
    for (size_t start = 0; start < count; start += run)
    {
        const size_t n = std::min(run, count - start);
        float l[run], r[run], inL[run], inR[run], sumL[run], sumR[run];
        for (size_t j = 0; j < n; ++j)
        {
            l[j] = inL[j] = left[start + j];
            r[j] = inR[j] = right != nullptr ? right[start + j] : l[j];
            sumL[j] = sumR[j] = 0.0f;
        }
        for (int k = 0; k < running; ++k)
        {
            const int s = runSlot[k];
            if (runParallel[k])
            {
                float a[run], b[run];
                std::copy_n(inL, n, a);
                std::copy_n(inR, n, b);
                runModuleOverRun(modules, static_cast<size_t>(s), runType[k], a, b, n, slots[s].params);
                for (size_t j = 0; j < n; ++j)
                {
                    sumL[j] += a[j];
                    sumR[j] += b[j];
                }
            }
            else
            {
                runModuleOverRun(modules, static_cast<size_t>(s), runType[k], l, r, n, slots[s].params);
            }
        }

        // The soft clip sample by sample, then its activity's glide: where no sample clips and
        // the glide rests (its step rounds away), it stays where it is without the chain of
        // steps.
        float activity[run];
        bool clipping = false;
        for (size_t j = 0; j < n; ++j)
        {
            float x = (l[j] + sumL[j]) * gain;
            float y = (r[j] + sumR[j]) * gain;
            if (clipOn)
            {
                const float activityL = softClip(x);
                const float activityR = softClip(y);
                activity[j] = std::max(activityL, activityR);
                clipping = clipping || !(activity[j] == 0.0f);
            }
            left[start + j] = x;
            if (right != nullptr)
                right[start + j] = y;
        }
        if (!clipOn)
        {
            for (size_t j = 0; j < n; ++j)
                clip *= 0.85f;
        }
        else if (clipping || !(clip + 0.2f * (0.0f - clip) == clip))
        {
            for (size_t j = 0; j < n; ++j)
                clip += 0.2f * (activity[j] - clip);
        }
    }
    clipLevel = clip;
    clipLevelDisplay.store(clip, std::memory_order_relaxed);
}

void FXRackEngine::unpackAudioSlotOrder() noexcept
{
    const uint64_t packed = packedSlotOrder.load(std::memory_order_relaxed);
    for (int i = 0; i < numSlots; ++i)
        audioSlotOrder[i] = static_cast<int>((packed >> (4 * i)) & 0xF);
}

uint64_t FXRackEngine::packOrder(const int order[numSlots]) noexcept
{
    uint64_t packed = 0;
    for (int i = 0; i < numSlots; ++i)
        packed |= static_cast<uint64_t>(order[i] & 0xF) << (4 * i);
    return packed;
}

void FXRackEngine::moveSlot(int from, int to) noexcept
{
    if (from < 0 || from >= numSlots || to < 0 || to >= numSlots || from == to)
        return;
    int scratch[numSlots];
    std::copy(std::begin(slotOrder), std::end(slotOrder), scratch);
    const int moving = scratch[from];
    if (from < to)
        std::copy(scratch + from + 1, scratch + to + 1, scratch + from);
    else
        std::copy_backward(scratch + to, scratch + from, scratch + from + 1);
    scratch[to] = moving;
    setSlotOrder(scratch);
}

bool FXRackEngine::setSlotOrder(const int order[numSlots]) noexcept
{
    if (!isSlotOrder(order))
        return false;
    std::copy(order, order + numSlots, slotOrder);
    packedSlotOrder.store(packOrder(slotOrder), std::memory_order_relaxed);
    return true;
}

void FXRackEngine::takeSavedOrder(const std::optional<std::array<int, numSlots>>& order) noexcept
{
    static constexpr int slotNumbers[numSlots] = {0, 1, 2, 3, 4, 5};
    if (!order || !setSlotOrder(order->data()))
        setSlotOrder(slotNumbers);
}

bool FXRackEngine::isSlotOrder(const int order[numSlots]) noexcept
{
    bool seen[numSlots] = {};
    for (int i = 0; i < numSlots; ++i)
    {
        const int v = order[i];
        if (v < 0 || v >= numSlots || seen[v])
            return false;
        seen[v] = true;
    }
    return true;
}

float FXRackEngine::readMeter(int s, FXMeter kind) const noexcept
{
    if (s < 0 || s >= numSlots || !slots[s].enabled.load(std::memory_order_relaxed))
        return 0.0f;
    // One read of the type: the audio thread may change it between two.
    const int type = slots[s].type.load(std::memory_order_relaxed);
    const auto* info = fxModuleInfo(type);
    if (info == nullptr || info->meter != kind)
        return 0.0f;
    return modules.meter(static_cast<size_t>(s), type);
}

float FXRackEngine::getGainReductionDbForSlot(int slot) const noexcept
{
    return readMeter(slot, FXMeter::GainReduction);
}

float FXRackEngine::firstMeter(FXMeter kind) const noexcept
{
    for (int s = 0; s < numSlots; ++s)
    {
        const auto* info = slots[s].enabled.load(std::memory_order_relaxed)
                               ? fxModuleInfo(slots[s].type.load(std::memory_order_relaxed))
                               : nullptr;
        if (info != nullptr && info->meter == kind)
            return readMeter(s, kind);
    }
    return 0.0f;
}

float FXRackEngine::getCompressorGR() const noexcept
{
    return firstMeter(FXMeter::GainReduction);
}

float FXRackEngine::getDriveLevel() const noexcept
{
    return firstMeter(FXMeter::DriveLevel);
}

} // namespace VynDSP
