#include "processor/PluginProcessor.h"

#include "dsp/simd/SimdMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

// The audio block loop: per block the parameter snapshot, key hold, the sleep test and the
// on-screen notes; per sample MIDI, the arpeggiator, the smoothers, vibrato, supply sag, the
// three engines and the built-in effects; after the loop the effect rack, the output stage,
// the master equalizer and the flush fades. Nothing here allocates, locks or touches files:
// the rack lock is only tried, and everything the loop uses was sized in prepareToPlay.

namespace
{
constexpr float transposeSemitones[5] = {-24.0f, -12.0f, 0.0f, 12.0f, 24.0f};

// Blocks in a row that count as silent before the processor goes to sleep.
constexpr int silentBlocksBeforeSleep = 16;

float finiteOr(float v, float fallback) noexcept
{
    return std::isfinite(v) ? v : fallback;
}

float valueOr(const std::atomic<float>* p, float fallback) noexcept
{
    return p != nullptr ? finiteOr(p->load(std::memory_order_relaxed), fallback) : fallback;
}

// The flush fade: 10 ms, at least 32 samples.
int flushFadeLength(double sampleRate) noexcept
{
    const double samples = 0.01 * sampleRate;
    if (!(samples > 32.0))
        return 32;
    return static_cast<int>(std::min(samples, 1.0e6));
}
} // namespace

// The values the block loop reads once a block, from the parameters, the host and the joystick.
struct VynAudioProcessor::BlockSettings
{
    double bpm = 120.0;
    double ppq = 0.0;
    bool playing = false;
    float tuneOffset = 0.0f;
    float volumeGain = 1.0f;
    float joyIntensity = 0.5f;
    bool delayedVibratoOn = false;
    float delayedVibratoDepth = 0.0f;
    // The vibratos' steps per sample.
    double vibratoStep = 0.0;
    double delayedVibratoStep = 0.0;
    double sampleSeconds = 0.0;
    double delayedVibratoDelay = 0.0;
    bool hold = false;
    bool latch = false;
    bool mpe = false;
    float bendRange = 2.0f;
    float trillCoefficient = 0.0f;
    double samplesPerBeat = 0.0;
    // The joystick, read once the block's notes are in.
    float jx = 0.0f;
    float jy = 0.0f;
};

// Which engines render in the block's runs: an engine whose output is on renders from the first
// note that reaches it; one whose output is off, while it holds a released note (unheardRuns).
struct VynAudioProcessor::EngineRuns
{
    bool synth = false;
    bool brass = false;
    bool strings = false;
};

void VynAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    buffer.clear();
    if (numSamples <= 0 || numChannels <= 0)
        return;

    // Learned-controller messages kept back while the editor held the learning table.
    midiLearnManager.applyDeferredControllers();
    if (!wakeForBlock(midi))
        return;

    BlockSettings block = readBlockSettings();
    // Before key hold and the block's first key, which the arpeggiator orders by these settings.
    arpeggiator.useSettings(arpParams);
    followKeyHold(block.hold, block.latch);
    const MidiContext context {block.hold, block.latch, block.mpe};
    const float decayedPressure = pressureDisplayLevel.load(std::memory_order_relaxed) * 0.9f;
    pressureDisplayLevel.store(decayedPressure < 0.001f ? 0.0f : decayedPressure, std::memory_order_relaxed);
    const bool uiNotesSeen = dispatchOnScreenNotes(context);

    prepareEnginesForBlock(block);
    const EngineRuns active = activeEngines();
    if (sleepIfSilent(block.hold, active, midi.isEmpty() && !uiNotesSeen, numSamples))
    {
        buffer.clear();
        return;
    }

    float* const outL = buffer.getWritePointer(0);
    float* const outR = numChannels > 1 ? buffer.getWritePointer(1) : nullptr;
    renderEnginesAndEffects(block, active, midi, context, outL, outR, numSamples);

    modulationDisplay[0].store(synthEngine.publishedModulation[0], std::memory_order_relaxed);
    modulationDisplay[1].store(synthEngine.publishedModulation[1], std::memory_order_relaxed);

    processRackStage(buffer);
    processOutputStage(outL, outR, numSamples, block.volumeGain);
    // A mono output hands the equalizer no right channel, so the left one is filtered once.
    masterEqualizer.processBlock(outL, outR, numSamples);
    applyFlushFades(outL, outR, numSamples);
    publishOutput(outL, outR, numSamples);
    sequencerLink.publishFrom(shaperStepEngine);
}

// Asleep, only something that can start a sound wakes the processor; a parameter change alone
// does not. A flush request starts the fade-out; one that arrives during a fade-out is dropped.
bool VynAudioProcessor::wakeForBlock(const juce::MidiBuffer& midi)
{
    if (sleeping)
    {
        const bool wake = !midi.isEmpty() || uiNoteFifo.getNumReady() > 0 || heldKeyCount > 0 || keyHoldOn.load() ||
                          sustainPedalDown || flushRequested.load();
        if (!wake)
            return false;
        sleeping = false;
        silentBlockCount = 0;
        quietSamples = 0;
    }
    if (flushRequested.exchange(false) && fadeOutRemaining == 0)
        fadeOutLength = fadeOutRemaining = flushFadeLength(currentSampleRate);
    return true;
}

// The parameter snapshot, the sequencer's steps as the editor left them, the host's tempo and position and
// the per-block values of the loop.
VynAudioProcessor::BlockSettings VynAudioProcessor::readBlockSettings()
{
    const double rate = currentSampleRate > 0.0 && std::isfinite(currentSampleRate) ? currentSampleRate : 44100.0;
    updateDSPParameters();

    sequencerLink.pullInto(shaperStepEngine);
    sequencerLink.publishFrom(shaperStepEngine);

    BlockSettings b;
    if (auto* playHead = getPlayHead())
        if (const auto position = playHead->getPosition())
        {
            if (const auto hostBpm = position->getBpm(); hostBpm.hasValue() && std::isfinite(*hostBpm))
                b.bpm = *hostBpm;
            if (const auto hostPpq = position->getPpqPosition(); hostPpq.hasValue() && std::isfinite(*hostPpq))
                b.ppq = *hostPpq;
            b.playing = position->getIsPlaying();
        }

    const int transposeIndex = std::clamp(
        static_cast<int>(std::clamp(valueOr(paramCache.get(VynDSP::pid("MASTER_TRANSPOSE")), 2.0f), -1.0f, 5.0f)), 0,
        4);
    b.tuneOffset =
        valueOr(paramCache.get(VynDSP::pid("TOTAL_TUNE")), 0.0f) / 100.0f + transposeSemitones[transposeIndex];
    b.volumeGain = volumeLaw(valueOr(paramCache.get(VynDSP::pid("TOTAL_VOLUME")), 5.0f));
    b.joyIntensity = valueOr(paramCache.get(VynDSP::pid("JOYSTICK_INTENSITY")), 5.0f) / 10.0f;
    const float lfoRate = valueOr(paramCache.get(VynDSP::pid("JOYSTICK_SPEED")), 4.5f);
    b.delayedVibratoOn = valueOr(paramCache.get(VynDSP::pid("DELAY_VIBRATO_ON")), 0.0f) > 0.5f;
    b.delayedVibratoDepth = valueOr(paramCache.get(VynDSP::pid("DELAY_VIBRATO_INT")), 4.0f) / 10.0f;
    const float delayedVibratoSpeed = valueOr(paramCache.get(VynDSP::pid("DELAY_VIBRATO_SPEED")), 0.0f);
    const float delayedVibratoRate = delayedVibratoSpeed > 0.05f ? delayedVibratoSpeed : lfoRate;
    b.vibratoStep = lfoRate / rate;
    b.delayedVibratoStep = delayedVibratoRate / rate;
    b.sampleSeconds = 1.0 / rate;
    b.delayedVibratoDelay = valueOr(paramCache.get(VynDSP::pid("DELAY_VIBRATO_TIME")), 0.4f);
    b.hold = valueOr(paramCache.get(VynDSP::pid("KEY_HOLD")), 0.0f) > 0.5f;
    b.latch = valueOr(paramCache.get(VynDSP::pid("ARP_LATCH")), 0.0f) > 0.5f;
    b.mpe = valueOr(paramCache.get(VynDSP::pid("MPE_ENABLED")), 0.0f) > 0.5f;
    b.bendRange =
        std::trunc(std::clamp(valueOr(paramCache.get(VynDSP::pid("SYNTH_PITCH_BEND_RANGE")), 2.0f), -96.0f, 96.0f));
    b.trillCoefficient = static_cast<float>(1.0 - std::exp(-1.0 / (0.005 * rate)));
    b.samplesPerBeat = b.bpm > 0.0 ? rate * 60.0 / b.bpm : rate * 0.5;
    return b;
}

// Key hold switched off releases every key that is not physically down, so the latched ones
// stop; switched on, the keys now down stay on.
void VynAudioProcessor::followKeyHold(bool hold, bool latch)
{
    if (previousHold && !hold)
    {
        for (int k = 0; k < numKeys; ++k)
        {
            latchedKeys[k] = false;
            if (!heldKeys[k])
            {
                synthEngine.noteOff(k, synthParams, -1);
                brassEngine.noteOff(k, brassParams, -1);
                stringsEngine.noteOff(k, stringsParams, -1);
            }
        }
        shaperStepEngine.noteCount = 0;
        shaperStepEngine.notesHeld = false;
        shaperStepEngine.stepPosition = 0.0;
        shaperStepEngine.currentStep = 0;
        if (heldKeyCount == 0 && !latch && !sustainPedalDown)
            arpeggiator.allNotesOff();
    }
    else if (!previousHold && hold)
    {
        for (int k = 0; k < numKeys; ++k)
            if (heldKeys[k])
                latchedKeys[k] = true;
        arpeggiator.latchHeldNotes();
    }
    previousHold = hold;
    keyHoldOn.exchange(hold);
    shaperStepEngine.holdActive = hold;
    if (!hold && shaperStepEngine.noteCount == 0 && shaperStepEngine.triggerMode != VynDSP::FREE)
    {
        shaperStepEngine.notesHeld = false;
        shaperStepEngine.stepPosition = 0.0;
        shaperStepEngine.currentStep = 0;
    }
}

// On-screen notes queued by the message thread, dispatched at the start of the block; whether
// there were any.
bool VynAudioProcessor::dispatchOnScreenNotes(const MidiContext& context)
{
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    uiNoteFifo.prepareToRead(uiNoteFifo.getNumReady(), start1, size1, start2, size2);
    for (int i = 0; i < size1 + size2; ++i)
    {
        const auto* bytes = uiNoteBuffer[i < size1 ? start1 + i : start2 + i - size1];
        handleMidiMessage(juce::MidiMessage(bytes[0], bytes[1], bytes[2], 0.0), context);
    }
    uiNoteFifo.finishedRead(size1 + size2);
    return size1 + size2 > 0;
}

// The joystick's vertical axis moves the cutoff before the glide targets are set; then every
// engine takes the block's settings.
void VynAudioProcessor::prepareEnginesForBlock(BlockSettings& block)
{
    block.jx = std::clamp(finiteOr(joystickX.load(), 0.0f), -1.0f, 1.0f);
    block.jy = std::clamp(finiteOr(joystickY.load(), 0.0f), -1.0f, 1.0f);
    if (std::abs(block.jy) > 0.01f || std::abs(block.jx) > 0.01f)
        synthParams.vcfCutoff = std::clamp(synthParams.vcfCutoff + block.joyIntensity * block.jy * 2.2f, 0.0f, 10.0f);
    setSmootherTargets();

    synthEngine.prepareBlock(synthParams);
    brassEngine.prepareBlock(brassParams);
    stringsEngine.prepareBlock(stringsParams);
}

VynAudioProcessor::EngineRuns VynAudioProcessor::activeEngines() const noexcept
{
    return {synthEngine.anyVoiceSounding(), brassEngine.anyVoiceActive(), stringsEngine.anyVoiceActive()};
}

// The silence test: nothing sounding, nothing held, nothing arriving, nothing fading and the
// previous block silent. After enough such blocks in a row, and once the quiet has lasted longer
// than any effect can still hold what it took in, the processor sleeps; true then.
bool VynAudioProcessor::sleepIfSilent(bool hold, const EngineRuns& active, bool nothingArrived, int numSamples)
{
    const bool arpQuiet =
        !arpParams.on || (arpeggiator.heldNotes.empty() && arpeggiator.latchedNotes.empty() && !arpeggiator.gateOpen);
    const bool silent = heldKeyCount <= 0 && !hold && !sustainPedalDown && arpQuiet && !active.synth &&
                        !active.brass && !active.strings && nothingArrived && fadeInRemaining <= 0 &&
                        fadeOutRemaining <= 0 && blockPeak < 0.0001f && outputLevel < 0.0001f;
    if (!silent)
    {
        silentBlockCount = 0;
        quietSamples = 0;
        return false;
    }
    const int count = silentBlockCount;
    silentBlockCount = count < std::numeric_limits<int>::max() ? count + 1 : count;
    // An echo still in a delay line comes out after a quiet gap as long as the delay, and a
    // later effect may hold it again: the quiet must outlast the tails of every effect on. Echoes
    // fed back go out on every pass, so a train keeps the quiet from lasting until it has died
    // below the threshold.
    if (count < silentBlocksBeforeSleep || quietSamples < pendingTailSamples())
    {
        quietSamples = std::min(quietSamples + numSamples, quietForever);
        return false;
    }
    outputLevel = blockPeak = 0.0f;
    snapSmoothers();
    sleeping = true;
    return true;
}

// The longest, in samples, that signal the effects took in can still take to come out: the
// effects run in series, so their tails add up.
int64_t VynAudioProcessor::pendingTailSamples() const noexcept
{
    return std::min(rackTailSamples, quietForever) + flanger.tailSamples() + stereoDelay.tailSamples() +
           stereoReverb.tailSamples();
}

// The engines and the built-in effects over the block, in runs of samples. The synthesizer
// renders a run at a time where no note event (MIDI or arpeggiator) falls inside it and the
// supply sag moves at most at its start. Everything else keeps its order sample by sample: first
// the control of each sample of the run (the smoothed settings' values of each sample kept
// aside), then the engines' runs, then the rest of each sample with its own settings back in
// place.
void VynAudioProcessor::renderEnginesAndEffects(const BlockSettings& block, const EngineRuns& active,
                                                const juce::MidiBuffer& midi, const MidiContext& context, float* outL,
                                                float* outR, int numSamples)
{
    EngineRuns render = unheardRuns();
    render.synth = render.synth || (synthParams.output && active.synth);
    render.brass = render.brass || (brassParams.output && active.brass);
    render.strings = render.strings || (stringsParams.output && active.strings);
    // Several engines at once share the headroom.
    const int enabledOutputs =
        (synthParams.output ? 1 : 0) + (brassParams.output ? 1 : 0) + (stringsParams.output ? 1 : 0);
    const float headroom = enabledOutputs == 3 ? 0.62f : (enabledOutputs == 2 ? 0.74f : 1.0f);
    const bool flangerOn = flanger.routeSynth || flanger.routeBrass || flanger.routeStrings;
    run.lastSemitones = 0.0f;
    run.lastPitchFactor = 1.0f;
    auto midiIterator = midi.cbegin();
    const auto midiEnd = midi.cend();
    auto dispatch = [this, &context](const juce::MidiMessageMetadata& event)
    {
        // Only channel messages reach the dispatcher; system exclusive data is ignored here, so
        // no message ever needs heap storage.
        if (event.numBytes >= 1 && event.numBytes <= 3)
            handleMidiMessage(juce::MidiMessage(event.data, event.numBytes, event.samplePosition), context);
    };

    bool arpAhead = false; // arpEvents hold the notes of the sample a run stopped before
    for (int n = 0; n < numSamples;)
    {
        for (; midiIterator != midiEnd && (*midiIterator).samplePosition <= n; ++midiIterator)
        {
            dispatch(*midiIterator);
            render = unheardRuns();
            render.synth = render.synth || synthParams.output;
            render.brass = render.brass || brassParams.output;
            render.strings = render.strings || stringsParams.output;
        }

        // The run ahead below may already have stepped the arpeggiator to this sample.
        if (arpAhead)
        {
            arpAhead = false;
            dispatchArpEvents(render);
        }
        else if (arpRunning())
        {
            arpEvents.clear();
            arpeggiator.processSample(arpParams, block.bpm, arpEvents);
            dispatchArpEvents(render);
        }

        // The run ends before the next MIDI event and before the next sample on which the
        // arpeggiator, stepped ahead, plays a note; that sample's notes wait for it.
        int end = std::min({numSamples, n + std::clamp(synthChunkLimit, 1, runCapacity), (n / 16 + 1) * 16});
        if (midiIterator != midiEnd)
            end = std::min(end, std::max((*midiIterator).samplePosition, n + 1));
        for (int m = n + 1; m < end; ++m)
        {
            if (!arpRunning())
                continue;
            arpEvents.clear();
            arpeggiator.processSample(arpParams, block.bpm, arpEvents);
            if (!arpEvents.empty())
            {
                end = m;
                arpAhead = true;
            }
        }
        const int count = end - n;

        controlRun(block, n, count);
        renderEngineRun(block, render, count);
        float* const runL = outL + n;
        float* const runR = outR != nullptr ? outR + n : run.monoRight;
        mixRun(render, headroom, flangerOn, runL, runR, count);
        // Nothing in the loop reads the delay's or the reverb's output, so with both channels
        // written they go over the whole block after it (one call each instead of one a run);
        // a mono output's right channel lives only as long as its run.
        if (outR == nullptr)
        {
            stereoDelay.processBlock(runL, runR, count);
            stereoReverb.processBlock(runL, runR, count);
        }
        n += count;
    }
    if (outR != nullptr)
    {
        stereoDelay.processBlock(outL, outR, numSamples);
        stereoReverb.processBlock(outL, outR, numSamples);
    }

    for (; midiIterator != midiEnd; ++midiIterator)
        dispatch(*midiIterator);
}

// A section whose output is off still runs while it holds a released note, which ends there
// (the brass runs it out silently, the others end it at once), so that the silence test can hold
// once every key is up. Its held notes stand still.
VynAudioProcessor::EngineRuns VynAudioProcessor::unheardRuns() const noexcept
{
    return {!synthParams.output && synthEngine.anyNoteReleased(), !brassParams.output && brassEngine.anyNoteReleased(),
            !stringsParams.output && stringsEngine.anyNoteReleased()};
}

bool VynAudioProcessor::arpRunning() const noexcept
{
    return arpParams.on || arpeggiator.gateOpen;
}

// The notes the arpeggiator played on this sample, to the engines it is routed to; an engine
// that takes a note renders from then on.
void VynAudioProcessor::dispatchArpEvents(EngineRuns& render)
{
    for (const auto& event : arpEvents)
    {
        if (event.type == 1)
        {
            if (arpParams.routeSynthe)
                synthEngine.noteOff(event.note, synthParams, -1);
            if (arpParams.routeBrass)
                brassEngine.noteOff(event.note, brassParams, -1);
            if (arpParams.routeStrings)
                stringsEngine.noteOff(event.note, stringsParams, -1);
        }
        else if (event.type == 0)
        {
            if (arpParams.routeSynthe)
            {
                synthEngine.noteOn(event.note, event.velocity, synthParams, 1);
                render.synth = true;
            }
            if (arpParams.routeBrass)
            {
                brassEngine.noteOn(event.note, event.velocity, brassParams, 1);
                render.brass = true;
            }
            if (arpParams.routeStrings)
            {
                stringsEngine.noteOn(event.note, event.velocity, stringsParams, 1);
                render.strings = true;
            }
        }
    }
}

// The control of each sample of the run starting at block sample `start`: the smoothers (their
// values of each sample kept aside), the performance and delayed vibratos with the joystick's
// trill, the sequencer's step, the supply sag and the pitch factor the engines take.
void VynAudioProcessor::controlRun(const BlockSettings& block, int start, int count) noexcept
{
    const float vibratoFromJoystick = block.jy > 0.01f ? block.joyIntensity * block.jy * 1.5f : 0.0f;
    const float trillDepth = -block.jy * block.joyIntensity * 2.0f;
    const float bendFromJoystick = 2.0f * block.jx;
    for (int j = 0; j < count; ++j)
    {
        const int m = start + j;
        advanceSmoothers();
        run.synthGliding[j] = VynDSP::SynthGliding::of(synthParams);
        run.otherGliding[j] = {brassParams.vcfCutoff, brassParams.vcfReso, brassParams.volume, stringsParams.volume};

        // Performance vibrato from the wheel and the joystick, and the joystick's trill.
        vibratoPhase += block.vibratoStep;
        if (vibratoPhase >= 1.0)
            vibratoPhase -= 1.0;
        const float depth = modWheel * 0.6f + vibratoFromJoystick;
        float vibrato = depth > 0.0f ? depth * static_cast<float>(VynDSP::simd::sineOfCycles(vibratoPhase)) : 0.0f;
        if (block.jy < -0.01f)
        {
            trillLevel += ((vibratoPhase < 0.5 ? 0.0f : 1.0f) - trillLevel) * block.trillCoefficient;
            vibrato += trillLevel * trillDepth;
        }

        // Delayed vibrato: starts a set time after the last note-on, full depth 0.5 s later.
        float delayed = 0.0f;
        if (block.delayedVibratoOn)
        {
            delayedVibratoTime += block.sampleSeconds;
            if (delayedVibratoTime > block.delayedVibratoDelay)
            {
                const float amount =
                    static_cast<float>(std::min(2.0 * (delayedVibratoTime - block.delayedVibratoDelay), 1.0)) *
                    block.delayedVibratoDepth;
                delayedVibratoPhase += block.delayedVibratoStep;
                if (delayedVibratoPhase >= 1.0)
                    delayedVibratoPhase -= 1.0;
                delayed = amount * 0.8f * static_cast<float>(VynDSP::simd::sineOfCycles(delayedVibratoPhase));
            }
        }

        shaperStepEngine.advanceSample(block.bpm, m / block.samplesPerBeat + block.ppq, block.playing);
        run.enginePitches[j] = shaperStepEngine.pitchOffset + block.tuneOffset;

        if (m % 16 == 0)
            updateSupplySag();

        const float semitones = delayed + vibrato + pitchBend * block.bendRange + bendFromJoystick -
                                0.06f * supplySag.sag + 0.2f * supplySag.ripple;
        // The factor stands still for long stretches; the same semitones give the same factor.
        if (!(semitones == run.lastSemitones))
        {
            run.lastSemitones = semitones;
            run.lastPitchFactor = std::abs(semitones) > 0.0001f ? std::exp2(semitones / 12.0f) : 1.0f;
        }
        run.pitchFactors[j] = run.lastPitchFactor;
    }
}

// The three engines over one run, with the settings controlRun kept for each of its samples.
void VynAudioProcessor::renderEngineRun(const BlockSettings& block, const EngineRuns& render, int count) noexcept
{
    if (render.synth)
        synthEngine.processChunk(synthParams, run.synthGliding, run.pitchFactors, run.enginePitches, count, run.synthL,
                                 run.synthR, block.bpm, block.ppq, block.playing);
    else
    {
        std::fill(run.synthL, run.synthL + count, 0.0f);
        std::fill(run.synthR, run.synthR + count, 0.0f);
    }

    // The brass section reads none of the other engines' state, so its run can come first.
    // Its cutoff and resonance are read per run, its volume per sample.
    brassParams.vcfCutoff = run.otherGliding[count - 1].brassCutoff;
    brassParams.vcfReso = run.otherGliding[count - 1].brassResonance;
    if (render.brass)
    {
        for (int j = 0; j < count; ++j)
            run.brassVolumes[j] = run.otherGliding[j].brassVolume;
        brassEngine.processChunk(brassParams, run.brassVolumes, run.pitchFactors, run.enginePitches, count, run.brassL,
                                 run.brassR);
    }
    brassParams.volume = run.otherGliding[count - 1].brassVolume;

    // Nor does the string section: its volume is read per sample.
    if (render.strings)
    {
        for (int j = 0; j < count; ++j)
            run.stringsVolumes[j] = run.otherGliding[j].stringsVolume;
        stringsEngine.processChunk(stringsParams, run.stringsVolumes, run.pitchFactors, run.enginePitches, count,
                                   run.stringsL, run.stringsR);
    }
    stringsParams.volume = run.otherGliding[count - 1].stringsVolume;
}

// The engines' sum of one run through the flanger and the sequencer's shaper, into the output.
void VynAudioProcessor::mixRun(const EngineRuns& render, float headroom, bool flangerOn, float* runL, float* runR,
                               int count) noexcept
{
    // A silent engine feeds its routed flanger lines silence, which still brings out the tail.
    const bool brassHeard = render.brass || flangerOn;
    const bool stringsHeard = render.strings || flangerOn;
    if (flangerOn)
    {
        if (!render.brass)
        {
            std::fill(run.brassL, run.brassL + count, 0.0f);
            std::fill(run.brassR, run.brassR + count, 0.0f);
        }
        if (!render.strings)
        {
            std::fill(run.stringsL, run.stringsL + count, 0.0f);
            std::fill(run.stringsR, run.stringsR + count, 0.0f);
        }
        flanger.processBlock(run.synthL, run.synthR, run.brassL, run.brassR, run.stringsL, run.stringsR, count);
    }

    for (int j = 0; j < count; ++j)
    {
        const float sL = run.synthL[j], sR = run.synthR[j];
        const float bL = brassHeard ? run.brassL[j] : 0.0f, bR = brassHeard ? run.brassR[j] : 0.0f;
        const float tL = stringsHeard ? run.stringsL[j] : 0.0f, tR = stringsHeard ? run.stringsR[j] : 0.0f;

        const float sumGain = headroom * (1.0f - 0.1f * supplySag.sag);
        float left = (sL + bL + tL) * sumGain;
        float right = (sR + bR + tR) * sumGain;
        outputLevel = finiteOr(std::abs(left) + std::abs(right), 0.0f);

        shaperStepEngine.processAudio(left, right);
        runL[j] = left;
        runR[j] = right;
    }
}

// The block's peak for the silence test, and the output ring the scope reads while an editor is
// open.
void VynAudioProcessor::publishOutput(const float* outL, const float* outR, int numSamples) noexcept
{
    float peak = 0.0f;
    for (int n = 0; n < numSamples; ++n)
    {
        peak = std::max(peak, std::abs(outL[n]));
        if (outR != nullptr)
            peak = std::max(peak, std::abs(outR[n]));
    }
    blockPeak = peak;

    if (getActiveEditor() != nullptr)
        feedScope(outL, outR, numSamples);
}

// A mono output (no right channel) shows on both.
void VynAudioProcessor::feedScope(const float* left, const float* right, int numSamples) noexcept
{
    int w = scopeWriteIndex.load(std::memory_order_relaxed);
    for (int n = 0; n < numSamples; ++n)
    {
        scopeBuffer[0][w].store(left[n], std::memory_order_relaxed);
        scopeBuffer[1][w].store(right != nullptr ? right[n] : left[n], std::memory_order_relaxed);
        w = (w + 1) % scopeSize;
    }
    // Published once per block: a reader that sees the new index also sees its samples.
    scopeWriteIndex.store(w, std::memory_order_release);
}

// The supply-sag spring, once per 16 samples: the summed level pushes it, its position lowers
// pitch and level, and every second update also the cutoff of the synthesizer and brass.
void VynAudioProcessor::updateSupplySag() noexcept
{
    auto& s = supplySag;
    const float input = std::clamp(outputLevel * 0.018f, 0.0f, 0.055f);
    s.velocity = s.velocity + s.stiffness * s.stiffness * (input - s.position) - s.damping * s.velocity;
    s.position += s.velocity;
    if (!std::isfinite(s.position) || !std::isfinite(s.velocity))
    {
        s.position = s.velocity = 0.0f;
        s.sag = 0.0f;
    }
    else
    {
        s.sag = std::clamp(s.position, 0.0f, 0.065f);
    }

    s.ripplePhase += s.rippleIncrement;
    if (s.ripplePhase >= 1.0)
        s.ripplePhase -= 1.0;
    s.ripple = s.sag > 0.0005f ? static_cast<float>(VynDSP::simd::sineOfCycles(s.ripplePhase) * 0.0035 +
                                                    VynDSP::simd::sineOfCycles(2.0 * s.ripplePhase) * 0.0012) *
                                     s.sag
                               : 0.0f;

    const int before = sagWriteCountdown;
    sagWriteCountdown -= 1;
    if (before <= 1)
    {
        sagWriteCountdown = 2;
        synthParams.cutoffScale = brassParams.cutoffScale = 1.0f - 0.18f * s.sag + s.ripple;
    }
}

// The effect rack, skipped for the block while the message thread prepares it. With rack
// oversampling the block runs through the chosen oversampler in chunks it was sized for.
void VynAudioProcessor::processRackStage(juce::AudioBuffer<float>& buffer) noexcept
{
    const juce::SpinLock::ScopedTryLockType lock(rackLock);
    if (!lock.isLocked())
        return;

    fxRackEngine.unpackAudioSlotOrder();
    auto* oversampler = rackOversamplingIndex >= 1 && rackOversamplingIndex <= 3
                            ? rackOversamplers[rackOversamplingIndex - 1].get()
                            : nullptr;

    if (fxRackEngine.rackOn)
    {
        if (!rackWasOn)
        {
            fxRackEngine.reset();
            if (oversampler != nullptr)
                oversampler->reset();
        }

        const int numSamples = buffer.getNumSamples();
        const bool stereo = buffer.getNumChannels() > 1;
        auto runRack = [this, stereo](float* l, float* r, size_t count) noexcept
        { fxRackEngine.processRun(l, stereo ? r : nullptr, count); };

        if (oversampler != nullptr)
        {
            juce::dsp::AudioBlock<float> block(buffer.getArrayOfWritePointers(), static_cast<size_t>(stereo ? 2 : 1),
                                               static_cast<size_t>(numSamples));
            const int chunk = std::max(1, static_cast<int>(maxBlockSize));
            for (int start = 0; start < numSamples; start += chunk)
            {
                const int length = std::min(chunk, numSamples - start);
                auto part = block.getSubBlock(static_cast<size_t>(start), static_cast<size_t>(length));
                auto up = oversampler->processSamplesUp(part);
                if (up.getNumSamples() > 0)
                    runRack(up.getChannelPointer(0), stereo ? up.getChannelPointer(1) : nullptr, up.getNumSamples());
                oversampler->processSamplesDown(part);
            }
        }
        else
        {
            runRack(buffer.getWritePointer(0), stereo ? buffer.getWritePointer(1) : nullptr,
                    static_cast<size_t>(numSamples));
        }
    }
    rackWasOn = fxRackEngine.rackOn;
    noteRackTail(oversampler);
}

// The rack's tail in output samples, for the silence test: the slots' tails at the rack's rate,
// and what the oversampler's filters hold.
void VynAudioProcessor::noteRackTail(const juce::dsp::Oversampling<float>* oversampler) noexcept
{
    const size_t tail = fxRackEngine.tailSamples();
    if (tail == 0)
    {
        rackTailSamples = 0;
        return;
    }
    if (tail == VynDSP::fxTailForever)
    {
        rackTailSamples = std::numeric_limits<int64_t>::max();
        return;
    }
    const auto factor = oversampler != nullptr ? std::max<size_t>(1, oversampler->getOversamplingFactor()) : 1;
    const auto latency = oversampler != nullptr ? std::ceil(std::max(0.0f, oversampler->getLatencyInSamples())) : 0.0f;
    rackTailSamples = static_cast<int64_t>(std::min<size_t>((tail + factor - 1) / factor, size_t {1} << 40)) +
                      static_cast<int64_t>(latency);
}

// Master gain, the console blend, the 5 Hz DC blocker and the final guard: every written
// sample is finite and within +-2.
void VynAudioProcessor::processOutputStage(float* left, float* right, int numSamples, float volumeGain) noexcept
{
    masterGainSmoother.target =
        finiteOr(volumeGain * midiVolumeGain * expressionGain * presetGainTrim.load(std::memory_order_relaxed), 0.0f);
    const auto* consoleParam = paramCache.get(VynDSP::pid("MASTER_CONSOLE"));
    const bool consoleOn = consoleParam == nullptr || consoleParam->load(std::memory_order_relaxed) > 0.5f;

    // In runs: first each sample's gain, then the console and its blend, then the DC blocker.
    // The console works several of its own runs at once, so its runs here are long.
    constexpr int run = 512;
    for (int start = 0; start < numSamples; start += run)
    {
        const int count = std::min(run, numSamples - start);
        float dryL[run], dryR[run], gains[run];
        // A glide at rest (its step rounds away) stays where it is: its samples need no chain of
        // steps.
        auto& gain = masterGainSmoother;
        if (gain.current + (gain.target - gain.current) * gain.coefficient == gain.current)
            std::fill(gains, gains + count, gain.current);
        else
            for (int j = 0; j < count; ++j)
                gains[j] = gain.next();
        const float* const inR = right != nullptr ? right + start : left + start;
        for (int j = 0; j < count; ++j)
        {
            dryL[j] = left[start + j] * gains[j];
            dryR[j] = inR[j] * gains[j];
        }
        blendConsoleRun(dryL, dryR, count, consoleOn);
        blockDCRun(dryL, dryR, left + start, right != nullptr ? right + start : nullptr, count);
    }
}

// The console over a run, blended into dryL and dryR by its own glide in and out. Bypassed
// samples end the run: the blend stays where it is once it is bypassed.
void VynAudioProcessor::blendConsoleRun(float* dryL, float* dryR, int count, bool consoleOn) noexcept
{
    constexpr int run = 512;
    float mixes[run], yL[run], yR[run];
    auto& mix = consoleStage.consoleMix;
    int heard = 0;
    if (consoleOn && mix > 0.999f)
    {
        // Fully in, and it stays so.
        mix = 1.0f;
        std::fill(mixes, mixes + count, mix);
        heard = count;
    }
    else
        for (int j = 0; j < count; ++j)
        {
            bool bypass = false;
            if (consoleOn)
            {
                if (mix > 0.999f)
                    mix = 1.0f;
                else
                    mix += (1.0f - mix) * consoleStage.mixSmoothing;
            }
            else if (mix < 0.001f)
            {
                bypass = true;
            }
            else
            {
                mix += (0.0f - mix) * consoleStage.mixSmoothing;
            }
            mixes[j] = mix;
            if (!bypass)
                heard = j + 1;
        }
    consoleStage.processStereo(dryL, dryR, yL, yR, heard);

    for (int j = 0; j < heard; ++j)
    {
        const float cL = yL[j] - 0.00025f * yR[j];
        const float cR = yR[j] - 0.00025f * yL[j];
        dryL[j] = dryL[j] + mixes[j] * (cL - dryL[j]);
        dryR[j] = dryR[j] + mixes[j] * (cR - dryR[j]);
    }
}

// The DC blocker over a run, into left and right (right null: mono, left alone). Both channels
// run side by side, their states in registers for the run and in double: at 5 Hz the poles sit
// so close to 1 that float rounding in them comes back amplified by some 90 dB as a wandering
// sub-audio offset. A state that stops being finite is cleared on a branch, off the chain from
// sample to sample; the output is kept finite and within +-2.
void VynAudioProcessor::blockDCRun(const float* inL, const float* inR, float* left, float* right, int count) noexcept
{
    using Pair = VynDSP::simd::Pack<double, 2>;
    const auto pair = [](double l, double r) noexcept
    {
        Pair p;
        p.r[0] = VynDSP::simd::Register<double, 2> {l, r};
        return p;
    };
    const auto guarded = [](double y) noexcept
    {
        const auto f = static_cast<float>(y);
        return std::isfinite(f) ? std::clamp(f, -2.0f, 2.0f) : 0.0f;
    };
    auto& d = dcBlocker;
    Pair z1 = pair(d.z1[0], d.z1[1]), z2 = pair(d.z2[0], d.z2[1]);
    for (int j = 0; j < count; ++j)
    {
        const Pair in = pair(inL[j], inR[j]);
        const Pair out = d.b0 * in + z1;
        z1 = d.b1 * in - d.a1 * out + z2;
        z2 = d.b2 * in - d.a2 * out;
        const auto settled = VynDSP::simd::finite(z1) & VynDSP::simd::finite(z2);
        if (VynDSP::simd::laneBits(settled) != 3u) [[unlikely]]
        {
            z1 = VynDSP::simd::keep(settled, z1);
            z2 = VynDSP::simd::keep(settled, z2);
        }
        left[j] = guarded(out.r[0][0]);
        if (right != nullptr)
            right[j] = guarded(out.r[0][1]);
    }
    d.z1[0] = z1.r[0][0];
    d.z1[1] = z1.r[0][1];
    d.z2[0] = z2.r[0][0];
    d.z2[1] = z2.r[0][1];
}

// The flush fades: the fade-out runs to zero and then clears every voice and tail; the
// fade-in of the same length starts with the next block.
void VynAudioProcessor::applyFlushFades(float* left, float* right, int numSamples)
{
    if (fadeOutRemaining > 0)
    {
        int n = 0;
        for (; n < numSamples && fadeOutRemaining > 0; ++n)
        {
            const float g = static_cast<float>(fadeOutRemaining) / static_cast<float>(fadeOutLength);
            left[n] *= g;
            if (right != nullptr)
                right[n] *= g;
            --fadeOutRemaining;
        }
        if (fadeOutRemaining == 0)
        {
            for (; n < numSamples; ++n)
            {
                left[n] = 0.0f;
                if (right != nullptr)
                    right[n] = 0.0f;
            }
            performAudioFlush();
            fadeInLength = fadeInRemaining = flushFadeLength(currentSampleRate);
        }
    }
    else if (fadeInRemaining > 0)
    {
        for (int n = 0; n < numSamples; ++n)
        {
            const float g = 1.0f - static_cast<float>(fadeInRemaining) / static_cast<float>(fadeInLength);
            left[n] *= g;
            if (right != nullptr)
                right[n] *= g;
            if (fadeInRemaining == 0)
                break;
            --fadeInRemaining;
        }
    }
}

void VynAudioProcessor::performAudioFlush()
{
    synthEngine.allNotesOff();
    brassEngine.allNotesOff();
    stringsEngine.allNotesOff();
    arpeggiator.allNotesOff();

    stereoDelay.reset();
    stereoReverb.reset();
    flanger.reset();
    shaperStepEngine.reset();

    supplySag.sag = supplySag.position = supplySag.velocity = supplySag.ripple = 0.0f;
    supplySag.ripplePhase = 0.0;

    consoleStage.reset();
    for (int c = 0; c < 2; ++c)
        dcBlocker.z1[c] = dcBlocker.z2[c] = 0.0;
    consoleStage.consoleMix = 1.0f;
    outputLevel = blockPeak = 0.0f;

    std::fill(std::begin(heldKeys), std::end(heldKeys), false);
    std::fill(std::begin(latchedKeys), std::end(latchedKeys), false);
    std::fill(std::begin(sustainedKeys), std::end(sustainedKeys), false);
    heldKeyCount = 0;

    // The rack is reset only when the message thread is not preparing it.
    const juce::SpinLock::ScopedTryLockType lock(rackLock);
    if (lock.isLocked())
    {
        fxRackEngine.reset();
        for (auto& os : rackOversamplers)
            if (os != nullptr)
                os->reset();
    }

    snapSmoothers();
}
