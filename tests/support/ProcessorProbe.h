/*
 * Hands tests live references to members of a VynAudioProcessor, so a test can inspect a value the
 * processor has left behind or put one in place before the next call. One constrained template per
 * member serves const and non-const processors. The probe keeps no state: a reference is good only
 * as long as its processor lives, and a write through it runs none of the processor's own
 * functions. Bodies are checked only when instantiated, so an accessor whose member was renamed
 * still compiles until a test calls it.
 */
#pragma once

#include "processor/PluginProcessor.h"

#include <concepts>
#include <type_traits>

// A processor, const or not: the probe's accessors return its members with the same constness.
template <typename P>
concept ProbedProcessor = std::same_as<std::remove_const_t<P>, VynAudioProcessor>;

// The tests' one door into the processor's private state, for what its public functions and
// EditorLink do not show: the engines and effects it runs, the key tables, the block loop's
// counters. Each accessor is named after the member it returns. Only tests use it; the
// processor names it as a friend for that alone.
struct ProcessorProbe
{
    // Named without a call, so this yields the member itself and does not invoke it. The auto&
    // return matters here and below: plain auto would return a copy, and a test's writes would
    // miss the processor.
    static auto& onSampleMatchComplete(ProbedProcessor auto& p) noexcept { return p.onSampleMatchComplete; }
    static auto& masterEqualizer(ProbedProcessor auto& p) noexcept { return p.masterEqualizer; }
    static auto& synthChunkLimit(ProbedProcessor auto& p) noexcept { return p.synthChunkLimit; }
    // P is deduced from the argument's static type and must be VynAudioProcessor itself, so an
    // object of a derived class would have to be passed as a VynAudioProcessor& to satisfy the
    // concept.
    static auto& synthEngine(ProbedProcessor auto& p) noexcept { return p.synthEngine; }
    static auto& brassEngine(ProbedProcessor auto& p) noexcept { return p.brassEngine; }
    static auto& stringsEngine(ProbedProcessor auto& p) noexcept { return p.stringsEngine; }
    static auto& flanger(ProbedProcessor auto& p) noexcept { return p.flanger; }
    static auto& arpeggiator(ProbedProcessor auto& p) noexcept { return p.arpeggiator; }
    static auto& stereoDelay(ProbedProcessor auto& p) noexcept { return p.stereoDelay; }
    static auto& stereoReverb(ProbedProcessor auto& p) noexcept { return p.stereoReverb; }
    static auto& fxRackEngine(ProbedProcessor auto& p) noexcept { return p.fxRackEngine; }
    static auto& shaperStepEngine(ProbedProcessor auto& p) noexcept { return p.shaperStepEngine; }
    static auto& consoleStage(ProbedProcessor auto& p) noexcept { return p.consoleStage; }
    // Bind the result with auto& to change the processor's parameters; a plain auto variable is a
    // separate copy, useful as a snapshot to compare with the live values after a block.
    static auto& synthParams(ProbedProcessor auto& p) noexcept { return p.synthParams; }
    static auto& brassParams(ProbedProcessor auto& p) noexcept { return p.brassParams; }
    static auto& stringsParams(ProbedProcessor auto& p) noexcept { return p.stringsParams; }
    static auto& arpParams(ProbedProcessor auto& p) noexcept { return p.arpParams; }
    static auto& currentPresetIndex(ProbedProcessor auto& p) noexcept { return p.currentPresetIndex; }
    static auto& joystickX(ProbedProcessor auto& p) noexcept { return p.joystickX; }
    static auto& joystickY(ProbedProcessor auto& p) noexcept { return p.joystickY; }
    static auto& presetGainTrim(ProbedProcessor auto& p) noexcept { return p.presetGainTrim; }
    static auto& delayedVibratoTime(ProbedProcessor auto& p) noexcept { return p.delayedVibratoTime; }
    static auto& blockPeak(ProbedProcessor auto& p) noexcept { return p.blockPeak; }
    static auto& pitchBend(ProbedProcessor auto& p) noexcept { return p.pitchBend; }
    static auto& modWheel(ProbedProcessor auto& p) noexcept { return p.modWheel; }
    static auto& sustainPedalDown(ProbedProcessor auto& p) noexcept { return p.sustainPedalDown; }
    static auto& keyHoldOn(ProbedProcessor auto& p) noexcept { return p.keyHoldOn; }
    static auto& flushRequested(ProbedProcessor auto& p) noexcept { return p.flushRequested; }
    static auto& mutationOrigin(ProbedProcessor auto& p) noexcept { return p.mutationOrigin; }
    // A separate member from mutationOrigin: writing the origin through the probe does not touch
    // this flag, so a test that plants an origin sets both itself.
    static auto& mutationOriginValid(ProbedProcessor auto& p) noexcept { return p.mutationOriginValid; }
    static auto& modulationDisplay(ProbedProcessor auto& p) noexcept { return p.modulationDisplay; }
    static auto& heldKeys(ProbedProcessor auto& p) noexcept { return p.heldKeys; }
    static auto& latchedKeys(ProbedProcessor auto& p) noexcept { return p.latchedKeys; }
    static auto& sustainedKeys(ProbedProcessor auto& p) noexcept { return p.sustainedKeys; }
    // Reads the stored count and does not derive it from heldKeys. A test that edits the key table
    // directly leaves this value as it was.
    static auto& heldKeyCount(ProbedProcessor auto& p) noexcept { return p.heldKeyCount; }
    static auto& dcBlocker(ProbedProcessor auto& p) noexcept { return p.dcBlocker; }
    static auto& midiVolumeGain(ProbedProcessor auto& p) noexcept { return p.midiVolumeGain; }
    static auto& expressionGain(ProbedProcessor auto& p) noexcept { return p.expressionGain; }
    static auto& silentBlockCount(ProbedProcessor auto& p) noexcept { return p.silentBlockCount; }
    static auto& sleeping(ProbedProcessor auto& p) noexcept { return p.sleeping; }
    static auto& uiNoteFifo(ProbedProcessor auto& p) noexcept { return p.uiNoteFifo; }
    static auto& uiNoteBuffer(ProbedProcessor auto& p) noexcept { return p.uiNoteBuffer; }
    static auto& fxSlotParams(ProbedProcessor auto& p) noexcept { return p.fxSlotParams; }
    static auto& vcfCutoffSmoother(ProbedProcessor auto& p) noexcept { return p.vcfCutoffSmoother; }
    static auto& synthVolumeSmoother(ProbedProcessor auto& p) noexcept { return p.synthVolumeSmoother; }
    static auto& brassVolumeSmoother(ProbedProcessor auto& p) noexcept { return p.brassVolumeSmoother; }
    static auto& stringsVolumeSmoother(ProbedProcessor auto& p) noexcept { return p.stringsVolumeSmoother; }
    static auto& fadeOutLength(ProbedProcessor auto& p) noexcept { return p.fadeOutLength; }
    // Independent of fadeOutLength here, as fadeInRemaining is of fadeInLength: a write to one
    // leaves the other unchanged, so a test that places the processor partway through a fade has
    // to choose both values.
    static auto& fadeOutRemaining(ProbedProcessor auto& p) noexcept { return p.fadeOutRemaining; }
    static auto& fadeInLength(ProbedProcessor auto& p) noexcept { return p.fadeInLength; }
    static auto& fadeInRemaining(ProbedProcessor auto& p) noexcept { return p.fadeInRemaining; }
    // Only binds a reference: nothing is acquired or released by the call, and the other accessors
    // do not take this lock either. A test that needs it held must do so around its own accesses.
    static auto& rackLock(ProbedProcessor auto& p) noexcept { return p.rackLock; }
    static auto& rackOversamplingIndex(ProbedProcessor auto& p) noexcept { return p.rackOversamplingIndex; }
    static auto& maxBlockSize(ProbedProcessor auto& p) noexcept { return p.maxBlockSize; }
    static auto& channelBendRange(ProbedProcessor auto& p) noexcept { return p.channelBendRange; }
    static auto& rpnMsb(ProbedProcessor auto& p) noexcept { return p.rpnMsb; }
    static auto& rpnLsb(ProbedProcessor auto& p) noexcept { return p.rpnLsb; }
    static auto& lastMatchResult(ProbedProcessor auto& p) noexcept { return p.lastMatchResult; }
};
