// The rack's tails belong to what was played before: switching the rack back on and a flush (a
// preset or program change) clear every prepared slot, so an echo held in a slot's buffer never
// comes back later.

#include "processor/PluginProcessor.h"

#include "ProcessorProbe.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr double rackResetRate = 48000.0;
constexpr int rackResetBlock = 512;

// A one-second tape echo, fully wet and without feedback, in slot 0: what is played comes out
// once, one second later, and nothing else does.
std::unique_ptr<VynAudioProcessor> echoRack()
{
    auto p = orvelin::test::createPreparedProcessor(rackResetRate, rackResetBlock);
    orvelin::test::setPlainValue(*p, "FX_RACK_ON", 1.0f);
    orvelin::test::setPlainValue(*p, "FX_SLOT_0_ON", 1.0f);
    orvelin::test::setPlainValue(*p, "FX_SLOT_0_TYPE", 6.0f); // TAPE DELAY
    orvelin::test::setPlainValue(*p, "FX_SLOT_0_PARALLEL", 0.0f);
    const float knobs[5] = {10.0f, 0.0f, 0.0f, 0.0f, 10.0f};
    const char* ids[5] = {"FX_SLOT_0_P1", "FX_SLOT_0_P2", "FX_SLOT_0_P3", "FX_SLOT_0_P4", "FX_SLOT_0_P5"};
    for (int k = 0; k < 5; ++k)
        orvelin::test::setPlainValue(*p, ids[k], knobs[k]);
    p->syncFXRackPreparation();
    return p;
}

// Renders about `seconds`, with a short note at the start when asked. Every block carries an
// unassigned controller message, so the processor stays awake through silent stretches.
std::vector<float> renderAwake(VynAudioProcessor& p, double seconds, bool note = false)
{
    std::vector<float> out;
    const int blocks = static_cast<int>(std::ceil(seconds * rackResetRate / rackResetBlock));
    for (int b = 0; b < blocks; ++b)
    {
        juce::AudioBuffer<float> buffer(2, rackResetBlock);
        buffer.clear();
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::controllerEvent(1, 3, 0), 0);
        if (note && b == 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, 60, 1.0f), 1);
        if (note && b == 9)
            midi.addEvent(juce::MidiMessage::noteOff(1, 60), 0);
        p.processBlock(buffer, midi);
        out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + rackResetBlock);
    }
    return out;
}

float peakBetween(const std::vector<float>& x, double from, double to)
{
    const auto a = static_cast<size_t>(from * rackResetRate);
    const auto b = std::min(x.size(), static_cast<size_t>(to * rackResetRate));
    float peak = 0.0f;
    for (size_t i = a; i < b; ++i)
        peak = std::max(peak, std::abs(x[i]));
    return peak;
}
} // namespace

// The rig itself: the note comes back one second later.
TEST(RackReset, TheEchoRigReturnsTheNoteASecondLater)
{
    auto p = echoRack();
    const auto out = renderAwake(*p, 1.5, true);
    EXPECT_LT(peakBetween(out, 0.0, 0.95), 1.0e-5f);
    EXPECT_GT(peakBetween(out, 1.0, 1.2), 0.01f);
}

// Switched off, the rack keeps its buffers as they are; switched on again, it starts cleared: the
// note held in the echo's buffer is not heard when the rack comes back.
TEST(RackReset, SwitchingTheRackBackOnClearsItsSlots)
{
    auto p = echoRack();
    renderAwake(*p, 0.5, true);
    orvelin::test::setPlainValue(*p, "FX_RACK_ON", 0.0f);
    renderAwake(*p, 2.0);
    orvelin::test::setPlainValue(*p, "FX_RACK_ON", 1.0f);
    // Kept, the note (peak about 0.08) would come out half a second after the rack is back; only
    // the last of the dry note's release, a few thousandths, enters the cleared echo.
    const auto on = renderAwake(*p, 1.5);
    EXPECT_LT(peakBetween(on, 0.0, 1.5), 0.01f);
}

// A flush clears the rack at the end of its fade-out: the echo of the note before it is gone.
TEST(RackReset, AFlushClearsTheRacksSlots)
{
    auto p = echoRack();
    renderAwake(*p, 0.5, true);
    ProcessorProbe::flushRequested(*p) = true;
    const auto after = renderAwake(*p, 1.5);
    EXPECT_LT(peakBetween(after, 0.0, 1.5), 1.0e-5f);
}
