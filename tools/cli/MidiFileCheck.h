#pragma once

// A bounded walk over the structure of a standard MIDI file, done before the file is played: the
// header, each track's chunk and each event's length. JUCE's reader cuts an event that runs past
// the end of its track short without a word and takes a time division of 0 as "ticks are
// seconds", so a damaged file would play as silence or for hours; here it is refused, with the
// reason.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

namespace orvelin::cli
{

namespace midi_check
{
// A reading position that never passes the end it was given.
struct Cursor
{
    const uint8_t* at;
    const uint8_t* end;

    size_t left() const { return static_cast<size_t>(end - at); }

    bool skip(size_t bytes)
    {
        if (bytes > left())
            return false;
        at += bytes;
        return true;
    }

    bool bigEndian(int bytes, uint32_t& value)
    {
        if (left() < static_cast<size_t>(bytes))
            return false;
        value = 0;
        for (int i = 0; i < bytes; ++i)
            value = (value << 8) | *at++;
        return true;
    }

    // A variable-length quantity: at most four bytes, as the format allows.
    bool variableLength(uint32_t& value)
    {
        value = 0;
        for (int i = 0; i < 4 && at < end; ++i)
        {
            const uint8_t byte = *at++;
            value = (value << 7) | (byte & 0x7fu);
            if ((byte & 0x80u) == 0)
                return true;
        }
        return false;
    }
};

constexpr uint32_t chunkId(const char (&name)[5])
{
    return (static_cast<uint32_t>(static_cast<uint8_t>(name[0])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(name[1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(name[2])) << 8) |
           static_cast<uint32_t>(static_cast<uint8_t>(name[3]));
}

// Data bytes after a status byte; the system messages other than SysEx and meta events, which
// have no place in a file, as a player reading them would count them.
inline size_t dataBytes(uint8_t status)
{
    switch (status & 0xf0u)
    {
    case 0xc0:
    case 0xd0:
        return 1;
    case 0xf0:
        return status == 0xf2 ? 2 : (status == 0xf1 || status == 0xf3 ? 1 : 0);
    default:
        return 2;
    }
}

// The events of one track chunk, `number` counted from 1: empty when they are whole.
inline juce::String trackProblem(Cursor track, int number)
{
    const auto past = [number](const char* what)
    { return juce::String(what) + " runs past the end of track " + juce::String(number); };
    // A length that has not ended after four bytes, where the track goes on, is no length at all.
    const auto overLong = [number]() { return "track " + juce::String(number) + " holds a length of over four bytes"; };
    uint8_t runningStatus = 0;
    while (track.left() > 0)
    {
        uint32_t delta = 0;
        if (!track.variableLength(delta))
            return track.left() > 0 ? overLong() : past("an event");
        if (track.left() == 0)
            return past("an event");
        const uint8_t first = *track.at;
        if (first == 0xff || first == 0xf0 || first == 0xf7)
        {
            // Meta events carry a type byte before their length.
            const bool meta = first == 0xff;
            const char* what = meta ? "a meta event" : "a SysEx event";
            uint32_t length = 0;
            if (!track.skip(meta ? 2 : 1))
                return past(what);
            if (!track.variableLength(length))
                return track.left() > 0 ? overLong() : past(what);
            if (!track.skip(length))
                return past(what);
            continue;
        }
        size_t bytes = 0;
        if (first >= 0x80)
        {
            bytes = 1 + dataBytes(first);
            // As the player does: system messages leave the running status alone.
            if (first < 0xf0)
                runningStatus = first;
        }
        else
        {
            if (runningStatus == 0)
                return "an event of track " + juce::String(number) + " has no status byte";
            bytes = dataBytes(runningStatus);
        }
        if (!track.skip(bytes))
            return past("an event");
    }
    return {};
}
} // namespace midi_check

// Why the bytes of a standard MIDI file (or of one wrapped in a RIFF "RMID" file) cannot be played
// as they stand: empty when they can.
inline juce::String midiFileProblem(const void* data, size_t size)
{
    using namespace midi_check;
    Cursor file {static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size};
    uint32_t id = 0;
    if (!file.bigEndian(4, id))
        return "not a standard MIDI file";
    // A RIFF wrapper holds the MIDI file a few words in.
    if (id == chunkId("RIFF"))
        for (int word = 0; word < 8 && id != chunkId("MThd"); ++word)
            if (!file.bigEndian(4, id))
                break;
    if (id != chunkId("MThd"))
        return "not a standard MIDI file";

    uint32_t headerLength = 0, format = 0, tracks = 0, division = 0;
    if (!file.bigEndian(4, headerLength) || headerLength < 6 || headerLength > file.left() ||
        !file.bigEndian(2, format) || !file.bigEndian(2, tracks) || !file.bigEndian(2, division))
        return "its header is cut short";
    file.skip(headerLength - 6);
    // Ticks per quarter note, or with the top bit set SMPTE frames and ticks per frame: every
    // time in the file is divided by it.
    if ((division & 0x8000u) == 0 ? (division & 0x7fffu) == 0 : (division & 0xffu) == 0)
        return "its header's time division is 0";

    for (uint32_t t = 0; t < tracks; ++t)
    {
        const int number = static_cast<int>(t) + 1;
        uint32_t length = 0;
        if (!file.bigEndian(4, id) || !file.bigEndian(4, length) || length > file.left())
            return "track " + juce::String(number) + " runs past the end of the file";
        if (id == chunkId("MTrk"))
            if (const auto problem = trackProblem({file.at, file.at + length}, number); problem.isNotEmpty())
                return problem;
        file.skip(length);
    }
    return {};
}

} // namespace orvelin::cli
