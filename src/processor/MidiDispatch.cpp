#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int anyChannel = -1;

bool isKey(int note) noexcept
{
    return note >= 0 && note < VynAudioProcessor::numKeys;
}

// The step shaper's clock follows the notes: the first note (or every note when retriggering)
// restarts the pattern; the last release stops it unless key hold keeps it running.
void shaperNoteOn(VynDSP::ShaperStepEngine& shaper) noexcept
{
    const int previous = shaper.noteCount;
    shaper.noteCount = previous + 1;
    shaper.notesHeld = true;
    if (previous == 0 || shaper.triggerMode == VynDSP::RETRIG)
    {
        shaper.stepPosition = 0.0;
        shaper.currentStep = 0;
    }
}

void shaperNoteOff(VynDSP::ShaperStepEngine& shaper) noexcept
{
    shaper.noteCount = std::max(shaper.noteCount, 1) - 1;
    if (shaper.noteCount == 0 && !shaper.holdActive)
    {
        shaper.notesHeld = false;
        if (shaper.triggerMode != VynDSP::FREE)
        {
            shaper.stepPosition = 0.0;
            shaper.currentStep = 0;
        }
    }
}

// Engines that a running arpeggiator drives get their notes from it, never from the keys.
struct DirectEngines
{
    bool synth, brass, strings;

    explicit DirectEngines(const VynDSP::ArpParams& arp) noexcept
        : synth(!(arp.on && arp.routeSynthe)), brass(!(arp.on && arp.routeBrass)),
          strings(!(arp.on && arp.routeStrings))
    {
    }
};

float unitValue(int value) noexcept
{
    return static_cast<float>(juce::jlimit(0, 127, value)) / 127.0f;
}
} // namespace

void VynAudioProcessor::clearKeyTables() noexcept
{
    std::fill(std::begin(heldKeys), std::end(heldKeys), false);
    std::fill(std::begin(latchedKeys), std::end(latchedKeys), false);
    std::fill(std::begin(sustainedKeys), std::end(sustainedKeys), false);
    heldKeyCount = 0;
}

// Pedal up: the keys it kept sounding are released, except keys that are down again or that
// key hold has latched (the latch rules own those). A key sustained from before hold came on is
// held by nothing else and is released too, or it would ring on with the pedal up.
void VynAudioProcessor::releaseSustainPedal()
{
    sustainPedalDown = false;
    for (int k = 0; k < numKeys; ++k)
    {
        if (!sustainedKeys[k])
            continue;
        sustainedKeys[k] = false;
        if (!heldKeys[k] && !latchedKeys[k])
            releaseNoteEverywhere(k, anyChannel);
    }
}

// Queues one three-byte message for the block loop; a full queue drops it.
void VynAudioProcessor::queueUiNote(uint8_t status, int note, uint8_t velocity)
{
    const auto scope = uiNoteFifo.write(1);
    const int index = scope.blockSize1 > 0 ? scope.startIndex1 : scope.blockSize2 > 0 ? scope.startIndex2 : -1;
    if (index < 0)
        return;
    auto* entry = uiNoteBuffer[index];
    entry[0] = status;
    entry[1] = static_cast<uint8_t>(note);
    entry[2] = velocity;
}

//==============================================================================
void VynAudioProcessor::handleMidiMessage(const juce::MidiMessage& message, const MidiContext& context)
{
    // A channel message cut short by its sender carries no usable data bytes.
    const int size = message.getRawDataSize();
    if (size < 1)
        return;
    const auto status = message.getRawData()[0];
    if (status >= 0x80 && status < 0xf0 && size < juce::MidiMessage::getMessageLengthFromFirstByte(status))
        return;

    const int channel = message.getChannel();
    const int engineChannel = juce::jlimit(1, 16, channel);
    const bool perNote = context.mpe && channel >= 2;

    if (message.isNoteOn())
        handleKeyDown(message.getNoteNumber(), unitValue(message.getVelocity()), context, engineChannel);
    else if (message.isNoteOff())
        handleKeyUp(message.getNoteNumber(), context, perNote ? engineChannel : anyChannel);
    else if (message.isAftertouch())
        handlePressure(message.getNoteNumber(), anyChannel, unitValue(message.getAfterTouchValue()));
    else if (message.isChannelPressure())
        handlePressure(-1, perNote ? engineChannel : anyChannel, unitValue(message.getChannelPressureValue()));
    else if (message.isPitchWheel())
        handlePitchWheel(message.getPitchWheelValue(), perNote ? engineChannel : anyChannel);
    else if (message.isController())
        handleController(message.getControllerNumber(), juce::jlimit(0, 127, message.getControllerValue()),
                         engineChannel);
}

void VynAudioProcessor::handleKeyDown(int note, float velocity, const MidiContext& context, int engineChannel)
{
    if (!isKey(note))
        return;

    if (context.hold)
    {
        // A new chord after every key was let go replaces the held one.
        if (heldKeyCount == 0)
        {
            for (int k = 0; k < numKeys; ++k)
            {
                if (!latchedKeys[k])
                    continue;
                latchedKeys[k] = false;
                synthEngine.noteOff(k, synthParams, anyChannel);
                brassEngine.noteOff(k, brassParams, anyChannel);
                stringsEngine.noteOff(k, stringsParams, anyChannel);
            }
        }
        latchedKeys[note] = true;
    }

    if (!heldKeys[note])
    {
        heldKeys[note] = true;
        ++heldKeyCount;
    }
    sustainedKeys[note] = false;

    arpeggiator.handleNoteOn(note, velocity);
    shaperNoteOn(shaperStepEngine);

    const DirectEngines direct(arpParams);
    if (direct.synth)
        synthEngine.noteOn(note, velocity, synthParams, engineChannel);
    if (direct.brass)
        brassEngine.noteOn(note, velocity, brassParams, engineChannel);
    if (direct.strings)
        stringsEngine.noteOn(note, velocity, stringsParams, engineChannel);

    delayedVibratoTime = 0.0;
}

void VynAudioProcessor::handleKeyUp(int note, const MidiContext& context, int channel)
{
    if (!isKey(note))
        return;

    if (heldKeys[note])
    {
        heldKeys[note] = false;
        heldKeyCount = std::max(heldKeyCount, 1) - 1;
    }

    arpeggiator.handleNoteOff(note);
    shaperNoteOff(shaperStepEngine);

    if (context.hold)
        return;
    if (sustainPedalDown)
        sustainedKeys[note] = true;
    else
        releaseNoteEverywhere(note, channel);
}

void VynAudioProcessor::handlePressure(int note, int channel, float pressure)
{
    if (note >= 0)
    {
        // Polyphonic pressure: the one key, on any channel.
        synthEngine.pressVoices(note, anyChannel, pressure);
        brassEngine.handlePolyPressure(note, pressure);
        stringsEngine.handlePolyPressure(note, pressure);
    }
    else if (channel != anyChannel)
    {
        // Channel pressure on a per-note (MPE) channel: the notes of that channel.
        synthEngine.pressVoices(-1, channel, pressure);
        brassEngine.handleChannelPressureForChannel(channel, pressure);
        stringsEngine.handleChannelPressureForChannel(channel, pressure);
    }
    else
    {
        synthEngine.pressVoices(-1, anyChannel, pressure);
        brassEngine.handleChannelPressure(pressure);
        stringsEngine.handleChannelPressure(pressure);
    }
    pressureDisplayLevel.store(std::max(pressureDisplayLevel.load(std::memory_order_relaxed), pressure),
                               std::memory_order_relaxed);
}

void VynAudioProcessor::handlePitchWheel(int wheelValue, int channel)
{
    const int wheel = juce::jlimit(0, 16383, wheelValue);
    const float bend = static_cast<float>(wheel - 8192) / 8192.0f;
    if (channel == anyChannel)
    {
        pitchBend = bend;
        return;
    }
    // A per-note (MPE) channel bends its own notes, by that channel's range.
    const float semitones = bend * channelBendRange[channel];
    synthEngine.handleMPEPitchBendForChannel(channel, semitones);
    brassEngine.handleMPEPitchBendForChannel(channel, semitones);
    stringsEngine.handleMPEPitchBendForChannel(channel, semitones);
}

void VynAudioProcessor::handleController(int cc, int value, int engineChannel)
{
    if (cc == 120 || cc == 123)
    {
        synthEngine.allNotesOff();
        brassEngine.allNotesOff();
        stringsEngine.allNotesOff();
        arpeggiator.allNotesOff();
        clearKeyTables();
        return;
    }

    if (cc == 121)
    {
        expressionGain = 1.0f;
        pitchBend = 0.0f;
        modWheel = 0.0f;
        return;
    }

    // A learned controller drives its parameter instead of its own function. The table never
    // blocks this thread: while the editor holds it, the message is kept for later and still
    // reported as taken.
    if (midiLearnManager.processMidiController(cc, value))
    {
        // Once the pedal's controller drives a parameter, no pedal-up can arrive any more:
        // let the pedal go rather than sustain every later note for good.
        if (cc == 64 && sustainPedalDown)
            releaseSustainPedal();
        return;
    }

    switch (cc)
    {
    case 1:
        modWheel = unitValue(value);
        break;
    case 6:
        if (rpnMsb[engineChannel] == 0 && rpnLsb[engineChannel] == 0)
            channelBendRange[engineChannel] = static_cast<float>(juce::jlimit(1, 96, value));
        break;
    case 7:
        midiVolumeGain = unitValue(value);
        break;
    case 11:
        expressionGain = unitValue(value);
        break;
    case 64:
        if (value >= 64)
            sustainPedalDown = true;
        else
            releaseSustainPedal();
        break;
    case 74:
        synthEngine.handleMPETimbreForChannel(engineChannel, unitValue(value));
        break;
    case 100:
        rpnLsb[engineChannel] = value;
        break;
    case 101:
        rpnMsb[engineChannel] = value;
        break;
    default:
        break;
    }
}

void VynAudioProcessor::releaseNoteEverywhere(int note, int channel)
{
    const DirectEngines direct(arpParams);
    if (direct.synth)
        synthEngine.noteOff(note, synthParams, channel);
    if (direct.brass)
        brassEngine.noteOff(note, brassParams, channel);
    if (direct.strings)
        stringsEngine.noteOff(note, stringsParams, channel);
}

//==============================================================================
void VynAudioProcessor::triggerNoteOnFromUI(int note, float velocity)
{
    if (!isKey(note) || std::isnan(velocity))
        return;
    const float scaled = std::round(juce::jlimit(0.0f, 1.0f, velocity) * 127.0f);
    queueUiNote(0x90, note, static_cast<uint8_t>(juce::jlimit(1, 127, static_cast<int>(scaled))));
}

void VynAudioProcessor::triggerNoteOffFromUI(int note)
{
    if (!isKey(note))
        return;
    queueUiNote(0x80, note, 0);
}

bool VynAudioProcessor::isNoteHeld(int note) const
{
    return isKey(note) && (heldKeys[note] || latchedKeys[note]);
}

bool VynAudioProcessor::isHoldEnabled() const
{
    const auto* hold = paramCache.get(VynDSP::pid("KEY_HOLD"));
    return hold != nullptr && hold->load() > 0.5f;
}
