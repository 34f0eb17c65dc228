/*
 * Builds and tears down the synthesizer's processor, keeps its effect rack prepared, relays the
 * performance pads to their target parameters, and moves presets and sample matches into the
 * parameter tree. The constructor caches pointers to the live parameter values, and the later code
 * reads knobs through them. prepareToPlay resets the sound engines for a new sample rate and ends
 * by syncing the rack; a timer repeats that sync, so a new effect type or oversampling setting is
 * picked up outside the audio callback. While the processor runs, the slots' prepared types and
 * the oversamplers change only under rackLock.
 */
#include "processor/PluginProcessor.h"

#include "dsp/voices/osc/WavetableBank.h"
#include "matching/SampleMatchHandOff.h"
#include "presets/PerformXYConfig.h"
#include "presets/PresetApply.h"
#include "presets/PresetCapture.h"
#include "ui/editor/PluginEditor.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
// Columns of a row in fxSlotParams. Knob k sits at 1 + k, so P1 to P5 fill columns 2 to 6, between
// the type and the parallel switch.
constexpr int fxSlotParamOn = 0;
constexpr int fxSlotParamType = 1;
constexpr int fxSlotParamParallel = 7;

using VynDSP::paramFamily;
using VynDSP::pid;

// The effect slots' parameters, in the order of fxSlotParams' second index: on, type, the five
// knobs (P1..P5), parallel.
constexpr VynDSP::ParamFamily fxSlotOn = paramFamily("FX_SLOT_{n}_ON");
constexpr VynDSP::ParamFamily fxSlotType = paramFamily("FX_SLOT_{n}_TYPE");
constexpr VynDSP::ParamFamily fxSlotKnob = paramFamily("FX_SLOT_{n}_P{k}");
constexpr VynDSP::ParamFamily fxSlotParallel = paramFamily("FX_SLOT_{n}_PARALLEL");
// These checks tie the ID families to the loops below, which run from 0 to numSlots - 1 and over
// knobs 1 to 5. A changed slot count or ID range stops the build instead of leaving a loop asking
// for IDs that do not exist.
static_assert(fxSlotOn.firstN() == 0 && fxSlotOn.count() == VynDSP::FXRackEngine::numSlots);
static_assert(fxSlotType.firstN() == 0 && fxSlotType.count() == VynDSP::FXRackEngine::numSlots);
static_assert(fxSlotKnob.firstN() == 0 && fxSlotKnob.count() == VynDSP::FXRackEngine::numSlots);
static_assert(fxSlotKnob.firstK() == 1 && fxSlotKnob.countK() == 5);
static_assert(fxSlotParallel.firstN() == 0 && fxSlotParallel.count() == VynDSP::FXRackEngine::numSlots);

// The pads are numbered from 1.
constexpr VynDSP::ParamFamily padX = paramFamily("PERF_PAD{n}_X");
constexpr VynDSP::ParamFamily padY = paramFamily("PERF_PAD{n}_Y");
static_assert(padX.firstN() == 1 && padX.count() == VynAudioProcessor::numPads);
static_assert(padY.firstN() == 1 && padY.count() == VynAudioProcessor::numPads);

} // namespace

thread_local bool VynAudioProcessor::padRelayActive = false;

VynAudioProcessor::VynAudioProcessor()
    : juce::AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      parameters(*this, &undoManager, "Parameters", createParameterLayout())
{
    // The shared tables are built here, on the constructing thread, so the first note never
    // waits for them on the audio thread.
    VynDSP::WavetableBank::getInstance();

    formatManager.registerBasicFormats();
    // The cache has to be filled before the slot table below, which copies its pointers once and
    // is then read without looking up any ID.
    paramCache.build(parameters);

    for (int slot = 0; slot < VynDSP::FXRackEngine::numSlots; ++slot)
    {
        auto* row = fxSlotParams[slot];
        row[fxSlotParamOn] = paramCache.get(fxSlotOn.at(slot));
        row[fxSlotParamType] = paramCache.get(fxSlotType.at(slot));
        for (int k = 1; k <= 5; ++k)
            row[1 + k] = paramCache.get(fxSlotKnob.at(slot, k));
        row[fxSlotParamParallel] = paramCache.get(fxSlotParallel.at(slot));
    }

    for (int ch = 0; ch < 17; ++ch)
    {
        channelBendRange[ch] = 48.0f;
        // 127 in both bytes is MIDI's null RPN, meaning that no registered parameter is selected
        // on the channel yet.
        rpnMsb[ch] = 127;
        rpnLsb[ch] = 127;
    }

    std::fill(std::begin(heldKeys), std::end(heldKeys), false);
    std::fill(std::begin(latchedKeys), std::end(latchedKeys), false);
    std::fill(std::begin(sustainedKeys), std::end(sustainedKeys), false);
    heldKeyCount = 0;

    setCurrentProgram(0);
    // Nothing has sounded yet, so a flush requested while the first program loaded is dropped.
    flushRequested = false;
    fadeOutRemaining = 0;
    fadeInRemaining = 0;

    midiLearnManager.setParameterTree(&parameters);

    // Each tick runs syncFXRackPreparation, about every 67 ms. It returns at once until
    // prepareToPlay has finished.
    startTimerHz(15);

    // Pads count from 0 in the arrays and from 1 in the IDs, so row 0 holds PERF_PAD1_X and
    // PERF_PAD1_Y. The listeners are added after the first program is chosen, so its pad values
    // are not relayed over the values it set.
    for (int pad = 0; pad < numPads; ++pad)
    {
        padParamIDs[pad][0] = padX.at(pad + 1).text;
        padParamIDs[pad][1] = padY.at(pad + 1).text;
        parameters.addParameterListener(padParamIDs[pad][0], this);
        parameters.addParameterListener(padParamIDs[pad][1], this);
    }
    resolvePadTargets();
    addListener(this);
    // Choosing the first program set parameters; that is where the user starts, not a step the
    // user can undo. The tree takes parameter values in on a timer, so they are written into it
    // (and into the history) first.
    recordEdits();
    undoManager.clearUndoHistory();
}

VynAudioProcessor::~VynAudioProcessor()
{
    sampleMatchJobs.shutdown();
    // The listener goes before the pending update is cancelled; the other way round, a parameter
    // change between the two could queue another update.
    removeListener(this);
    cancelPendingUpdate();
    for (int pad = 0; pad < numPads; ++pad)
    {
        parameters.removeParameterListener(padParamIDs[pad][0], this);
        parameters.removeParameterListener(padParamIDs[pad][1], this);
    }
    // The timer's callback works on the oversamplers, so it has to stop before they are freed.
    // Here reset() is called on the owning pointer and deletes the object; elsewhere it is called
    // on the oversampler and only clears its state.
    stopTimer();
    for (int i = 2; i >= 0; --i)
        rackOversamplers[i].reset();
}

//==============================================================================
void VynAudioProcessor::prepareToPlay(double sampleRate, int maximumBlockSize)
{
    // Replaces a rate of zero or below wherever r is used, for example as the divisor in the
    // supply and smoother coefficients.
    const double r = sampleRate > 0.0 ? sampleRate : 44100.0;

    // Until this is set again near the end, syncFXRackPreparation returns without touching the
    // rack.
    prepared = false;
    currentSampleRate = sampleRate;

    synthEngine.setSampleRate(sampleRate);
    brassEngine.setSampleRate(sampleRate);
    stringsEngine.setSampleRate(sampleRate);
    flanger.setSampleRate(sampleRate);
    arpeggiator.setSampleRate(r);
    stereoDelay.prepare(r);
    stereoReverb.setSampleRate(sampleRate);
    shaperStepEngine.setSampleRate(sampleRate);

    synthEngine.reset();
    brassEngine.reset();
    stringsEngine.reset();
    flanger.reset();
    arpeggiator.allNotesOff();
    stereoDelay.reset();
    stereoReverb.reset();
    shaperStepEngine.reset();

    masterEqualizer.prepare(sampleRate, maximumBlockSize);

    supplySag.sampleRate = r;
    // The spring and ripple steps are per sample, so they shrink as the rate rises. At 48000 Hz
    // the stiffness is about 0.00288, the damping 0.00415 and the ripple increment 0.00208.
    supplySag.stiffness = static_cast<float>(2.0 * juce::MathConstants<double>::pi * 22.0 / r);
    supplySag.damping = 1.44f * supplySag.stiffness;
    supplySag.rippleIncrement = 100.0 / r;
    supplySag.sag = supplySag.position = supplySag.velocity = supplySag.ripple = 0.0f;
    supplySag.ripplePhase = 0.0;

    consoleStage.prepare(sampleRate > 1000.0 ? sampleRate : 44100.0);
    consoleStage.consoleMix = 1.0f;
    consoleStage.reset();
    outputLevel = 0.0f;
    blockPeak = 0.0f;

    {
        // The rack stage holds this lock while it works, so the oversamplers are not replaced in
        // the middle of a block.
        const juce::SpinLock::ScopedLockType lock(rackLock);
        fxRackEngine.sampleRate = r;
        // -1 matches no effect type, since the sync clamps types to 0 and above. Every slot
        // therefore counts as unprepared for the new rate.
        for (auto& t : fxRackEngine.preparedType)
            t = -1;

        maxBlockSize = std::max(64.0, static_cast<double>(maximumBlockSize));
        // Element i oversamples by 2 to the power i + 1, giving 2x, 4x and 8x. All three are
        // allocated here, so changing the setting later only selects another one.
        for (int i = 0; i < 3; ++i)
        {
            rackOversamplers[i] = std::make_unique<juce::dsp::Oversampling<float>>(
                2, static_cast<size_t>(i + 1), juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
            rackOversamplers[i]->initProcessing(static_cast<size_t>(maxBlockSize));
        }
        // No setting has index -1, so the sync at the end cannot take its unchanged path, even
        // with oversampling off.
        rackOversamplingIndex = -1;
        rackWasOn = false;
    }

    {
        // Second-order 5 Hz high-pass (Q = 1/sqrt 2) that keeps DC off the output.
        const double w = 2.0 * juce::MathConstants<double>::pi * 5.0 / sampleRate;
        // This is sin(w) / (2Q); with Q = 1/sqrt 2, the divisor 2Q is sqrt 2.
        const double alpha = std::sin(w) / std::sqrt(2.0);
        const double cw = std::cos(w);
        const double a0 = 1.0 + alpha;
        // The coefficients keep their float values: the filter is the one it always was, only
        // its states are held in double.
        dcBlocker.b0 = static_cast<float>((1.0 + cw) / 2.0 / a0);
        // b1 is minus twice b0 and b2 equals b0, so the three sum to zero and a constant input
        // settles to zero output.
        dcBlocker.b1 = static_cast<float>(-(1.0 + cw) / a0);
        dcBlocker.b2 = dcBlocker.b0;
        dcBlocker.a1 = static_cast<float>(-2.0 * cw / a0);
        dcBlocker.a2 = static_cast<float>((1.0 - alpha) / a0);
        for (int c = 0; c < 2; ++c)
            dcBlocker.z1[c] = dcBlocker.z2[c] = 0.0;
    }

    trillLevel = 0.0f;
    midiVolumeGain = expressionGain = 1.0f;
    pitchBend = modWheel = 0.0f;
    for (int ch = 0; ch < 17; ++ch)
    {
        channelBendRange[ch] = 48.0f;
        rpnMsb[ch] = rpnLsb[ch] = 127;
    }
    fadeOutRemaining = fadeInRemaining = 0;
    flushRequested = false;
    sagWriteCountdown = 0;

    synthEngine.allNotesOff();
    brassEngine.allNotesOff();
    stringsEngine.allNotesOff();
    arpeggiator.allNotesOff();
    std::fill(std::begin(heldKeys), std::end(heldKeys), false);
    std::fill(std::begin(latchedKeys), std::end(latchedKeys), false);
    std::fill(std::begin(sustainedKeys), std::end(sustainedKeys), false);
    heldKeyCount = 0;

    midiLearnManager.setParameterTree(&parameters);

    // The parameter blocks must hold the current knob values before the smoothers are snapped
    // below, or playback would start by gliding from old settings.
    updateDSPParameters();

    // A one-pole glide with a time constant of 20 ms. At 48000 Hz that is 960 samples and a
    // coefficient of about 0.00104, so a glide covers some 63 percent of its distance in 960
    // samples.
    const float coefficient = static_cast<float>(1.0 - std::exp(-1.0 / (0.02 * r)));
    for (auto* s : { &vcfCutoffSmoother, &cutoffFineSmoother, &vcfResoSmoother, &vcfDriveSmoother, &wavefoldSmoother,
                     &synthVolumeSmoother, &vco2CutoffSmoother, &vco3CutoffSmoother, &brassCutoffSmoother,
                     &brassResoSmoother, &brassVolumeSmoother, &stringsVolumeSmoother, &masterGainSmoother })
        s->coefficient = coefficient;

    snapSmoothers();
    const auto* volume = paramCache.get(pid("TOTAL_VOLUME"));
    // Target and current are set together, so the first block starts at the knob's gain without a
    // ramp. A missing parameter counts as 5, which volumeLaw turns into unity.
    masterGainSmoother.target = masterGainSmoother.current =
        volumeLaw(volume != nullptr ? volume->load() : 5.0f) * presetGainTrim.load();

    std::fill(std::begin(egKnobCache), std::end(egKnobCache), -1.0f);
    sleeping = false;
    quietSamples = quietForever;

    // Must come before the sync, which does nothing while this is false.
    prepared = true;
    syncFXRackPreparation();
}

void VynAudioProcessor::releaseResources()
{
    prepared = false;
    {
        // The oversamplers stay allocated and only lose their stored samples; prepareToPlay builds
        // new ones.
        const juce::SpinLock::ScopedLockType lock(rackLock);
        for (auto& os : rackOversamplers)
            if (os != nullptr)
                os->reset();
        fxRackEngine.reset();
    }
    for (int c = 0; c < 2; ++c)
        dcBlocker.z1[c] = dcBlocker.z2[c] = 0.0;
}

//==============================================================================
void VynAudioProcessor::syncFXRackPreparation()
{
    // Compares the wanted oversampling and slot types with what the rack was last prepared for,
    // and prepares only the slots that differ. Calling it again with nothing changed is cheap,
    // which lets the timer repeat it.
    if (!prepared)
        return;

    const auto* osParam = paramCache.get(pid("OVERSAMPLING"));
    const int osIndex = juce::jlimit(0, 3, osParam != nullptr ? juce::roundToInt(osParam->load()) : 0);

    int requested[VynDSP::FXRackEngine::numSlots];
    int types[VynDSP::FXRackEngine::numSlots];
    for (int n = 0; n < VynDSP::FXRackEngine::numSlots; ++n)
    {
        const auto* typeParam = fxSlotParams[n][fxSlotParamType];
        requested[n] = typeParam != nullptr ? juce::roundToInt(typeParam->load()) : VynDSP::FX_EMPTY;
        // The clamped type is what gets prepared and compared, so an out-of-range value cannot
        // select an effect that does not exist. The unclamped one is kept for the test for an
        // empty slot.
        types[n] = juce::jlimit(0, VynDSP::FX_NUM_TYPES - 1, requested[n]);
    }

    // Index 0 leaves the rate alone and each step doubles it: at 48000 Hz, index 2 runs the rack
    // at 192000 Hz.
    const double rackRate = currentSampleRate * std::pow(2.0, osIndex);

    // The half hertz of slack keeps rounding from looking like a new rate. After a real change all
    // slots are marked unprepared, because their DSP was set up for the old rate.
    if (std::abs(fxRackEngine.sampleRate - rackRate) > 0.5)
    {
        const juce::SpinLock::ScopedLockType lock(rackLock);
        fxRackEngine.sampleRate = rackRate > 0.0 ? rackRate : 44100.0;
        for (auto& t : fxRackEngine.preparedType)
            t = -1;
    }
    else
    {
        bool unchanged = osIndex == rackOversamplingIndex;
        for (int n = 0; n < VynDSP::FXRackEngine::numSlots && unchanged; ++n)
            unchanged = types[n] == fxRackEngine.preparedType[n];
        if (unchanged)
        {
            // The latency is checked even here, because the rack's on switch is not part of the
            // comparison above but decides whether the oversampler delays the signal.
            reportRackLatency();
            return;
        }
    }

    {
        // Held while slots are prepared, so the rack stage never runs a half-prepared one.
        // juce::SpinLock is not re-entrant, so the lock taken for the rate change has to be out of
        // scope by now.
        const juce::SpinLock::ScopedLockType lock(rackLock);
        for (int n = 0; n < VynDSP::FXRackEngine::numSlots; ++n)
        {
            if (types[n] == fxRackEngine.preparedType[n])
                continue;
            if (requested[n] != VynDSP::FX_EMPTY)
            {
                const auto type = static_cast<VynDSP::FXType>(types[n]);
                fxRackEngine.prepareSlotDSP(static_cast<size_t>(n), type, fxRackEngine.sampleRate);
                fxRackEngine.resetSlotDSP(static_cast<size_t>(n), type);
            }
            // An empty slot has nothing to prepare but is recorded too; otherwise it would look
            // changed on every tick.
            fxRackEngine.preparedType[n] = types[n];
        }

        if (osIndex != rackOversamplingIndex)
        {
            // The newly chosen oversampler may still hold samples from its last use, so it is
            // cleared before it becomes current. Index 0 means no oversampling and has no object,
            // hence the offset of one.
            if (osIndex > 0 && rackOversamplers[osIndex - 1] != nullptr)
                rackOversamplers[osIndex - 1]->reset();
            rackOversamplingIndex = osIndex;
        }
    }

    // Called after the lock is released, because setLatencySamples notifies listeners and the
    // audio thread should not wait for them.
    reportRackLatency();
}

void VynAudioProcessor::reportRackLatency()
{
    // The oversampler is in the signal path only while the rack is on.
    const auto* rackOn = paramCache.get(pid("FX_RACK_ON"));
    const bool inPath = rackOn != nullptr && rackOn->load() > 0.5f;
    const int latency = inPath ? getOversamplingLatency(rackOversamplingIndex) : 0;
    // The host is told only of a real change, as this runs on every timer tick.
    if (latency != getLatencySamples())
        setLatencySamples(latency);
}

int VynAudioProcessor::getOversamplingLatency(int index) const
{
    // Covers index 0 (oversampling off) and -1 (nothing chosen since prepareToPlay), both of which
    // add no latency.
    if (index < 1 || index > 3 || rackOversamplers[index - 1] == nullptr)
        return 0;
    return juce::roundToInt(rackOversamplers[index - 1]->getLatencyInSamples());
}

//==============================================================================
void VynAudioProcessor::parsePerfXYConfigToTargets(const juce::String& config)
{
    // The page reads the same text through the same reader, so the pairs and the pads agree.
    const auto parsed = VynDSP::PerformXYConfig::parse(config);
    // Text that cannot be parsed leaves the present targets as they are.
    if (!parsed)
        return;
    for (int k = 0; k < numPads; ++k)
    {
        perfPadTargets[k].xTarget = parsed->pads[static_cast<size_t>(k)].xParamID;
        perfPadTargets[k].yTarget = parsed->pads[static_cast<size_t>(k)].yParamID;
    }
    resolvePadTargets();
}

void VynAudioProcessor::setPerfPadTarget(int pad, bool isX, const juce::String& paramID)
{
    // The pad counts from 0 here, unlike in the parameter IDs; an index out of range is ignored.
    if (pad < 0 || pad >= numPads)
        return;
    (isX ? perfPadTargets[pad].xTarget : perfPadTargets[pad].yTarget) = paramID;
    resolvePadTargets();
}

void VynAudioProcessor::resolvePadTargets()
{
    for (int pad = 0; pad < numPads; ++pad)
    {
        const juce::String* ids[2] = { &perfPadTargets[pad].xTarget, &perfPadTargets[pad].yTarget };
        for (int axis = 0; axis < 2; ++axis)
        {
            // An empty or unknown ID is stored as null, and parameterChanged then relays nothing
            // for that axis.
            auto* param = ids[axis]->isEmpty() ? nullptr : parameters.getParameter(*ids[axis]);
            padTargetParams[pad][axis].store(param);
        }
    }
}

const VynAudioProcessor::PadTarget& VynAudioProcessor::getPerfPadTarget(int pad) const
{
    // The function returns a reference, so an invalid index needs an object that outlives the
    // call: one with two empty targets.
    static const PadTarget fallback;
    if (pad < 0 || pad >= numPads)
        return fallback;
    return perfPadTargets[pad];
}

void VynAudioProcessor::parameterChanged(const juce::String& paramID, float value)
{
    // A pad whose target is another pad parameter must not relay a second time.
    if (padRelayActive)
        return;

    // Compared against IDs built once at construction: this can run on the audio thread
    // when a learned controller moves a pad.
    juce::RangedAudioParameter* param = nullptr;
    bool matched = false;
    for (int pad = 0; pad < numPads && !matched; ++pad)
        for (int axis = 0; axis < 2 && !matched; ++axis)
            if (paramID == padParamIDs[pad][axis])
            {
                matched = true;
                param = padTargetParams[pad][axis].load();
            }
    if (param == nullptr)
        return;

    // setValueNotifyingHost calls the listeners before it returns, so a target that is itself a
    // pad parameter comes back into parameterChanged and stops at the guard. If pad 1 drives
    // PERF_PAD2_X, pad 2 moves but its own target does not.
    padRelayActive = true;
    // The value is passed on as the target's normalised position, so the pad parameters themselves
    // must range from 0 to 1.
    param->setValueNotifyingHost(value);
    padRelayActive = false;
}

//==============================================================================
bool VynAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    // An instrument takes no audio in, so any layout with a main input is refused.
    if (layouts.getMainInputChannelSet().size() > 0)
        return false;
    const auto out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
}

juce::AudioProcessorEditor* VynAudioProcessor::createEditor()
{
    return new VynAudioProcessorEditor(*this);
}

//==============================================================================
void VynAudioProcessor::applyPresetDataToParameters(const VynDSP::PresetData& preset)
{
    // The defaults are filled into a copy because the caller's preset is const.
    auto copy = preset;
    copy.synth.resolveVcoFilterEnvDefaults();
    // The flush starts fading out before the first value changes.
    flushRequested = true;
    // The dice measure their distance from this origin, so the old sound's values must not carry
    // over to the new program.
    mutationOrigin.clear();
    mutationOriginValid = false;
    presetGainTrim = VynDSP::PresetApply::outputTrimGain(copy.outputTrimDb);
    VynDSP::PresetApply::applyToParameters(copy, parameters, shaperStepEngine, {fxRackLocked.load(), seqLocked.load()});
    // A locked rack keeps its settings, its order, and with them the chain it names.
    if (!fxRackLocked.load())
    {
        // The saved order is taken first, because rackSource records the resulting slotOrder along
        // with the program's name.
        fxRackEngine.takeSavedOrder(preset.fxOrder);
        rackSource.take(VynDSP::RackSource::Kind::program, preset.name, parameters, fxRackEngine.slotOrder);
    }
    // The preset's pattern: its steps reach the editor and the saved state now, and the engine
    // (with the pattern's own settings) at the next block.
    if (const int pattern = shaperStepEngine.pendingPatternIndex.exchange(-1); pattern >= 0)
        sequencerLink.requestPattern(pattern);
}

VynDSP::PresetData VynAudioProcessor::captureCurrentParametersToPresetData(const juce::String& name,
                                                                           const juce::String& category) const
{
    // The values come from the live parameter cache, so changes the tree has not yet taken in are
    // included.
    auto preset = VynDSP::PresetCapture::capture(paramCache, presetGainTrim.load(), name, category);
    // The order is what the user heard: a program saved from a reordered rack comes back in it.
    preset.fxOrder.emplace();
    std::copy(std::begin(fxRackEngine.slotOrder), std::end(fxRackEngine.slotOrder), preset.fxOrder->begin());
    return preset;
}

//==============================================================================
bool VynAudioProcessor::matchSampleFromFile(const juce::File& file)
{
    if (!file.existsAsFile())
        return false;

    // The job reads the file with a format manager of its own and touches nothing of the
    // processor; its result arrives here, on the message thread, only while the processor lives.
    return sampleMatchJobs.launch(file,
                                  [this](const VynDSP::SampleAnalysisResult& result)
                                  {
                                      lastMatchResult = result;
                                      // What a page changed before the match stays in its own step.
                                      recordEdits();
                                      // The page's callback runs after this, so it finds both
                                      // lastMatchResult and the parameters already updated.
                                      VynDSP::SampleMatchHandOff::apply(result, parameters);
                                      if (onSampleMatchComplete)
                                          onSampleMatchComplete(result);
                                  });
}
