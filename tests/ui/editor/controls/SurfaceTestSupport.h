#pragma once

// What the playing surfaces' tests share: a processor in a private home, and the notes the
// on-screen keyboard queued, read the way the block loop reads them.

#include "ControlTestSupport.h"
#include "ProcessorProbe.h"
#include "processor/PluginProcessor.h"

#include <ostream>
#include <vector>

namespace orvelin::test::ui
{

struct QueuedNote
{
    int status, note, velocity;
    bool operator==(const QueuedNote& o) const
    {
        return status == o.status && note == o.note && velocity == o.velocity;
    }
};

inline std::ostream& operator<<(std::ostream& os, const QueuedNote& n)
{
    return os << "{0x" << std::hex << n.status << std::dec << ", " << n.note << ", " << n.velocity << "}";
}

// Reads (and consumes) the processor's on-screen note queue.
inline std::vector<QueuedNote> drainUiQueue(VynAudioProcessor& p)
{
    std::vector<QueuedNote> out;
    const auto scope = ProcessorProbe::uiNoteFifo(p).read(ProcessorProbe::uiNoteFifo(p).getNumReady());
    const auto take = [&](int start, int size)
    {
        for (int i = start; i < start + size; ++i)
            out.push_back({ProcessorProbe::uiNoteBuffer(p)[i][0], ProcessorProbe::uiNoteBuffer(p)[i][1],
                           ProcessorProbe::uiNoteBuffer(p)[i][2]});
    };
    take(scope.startIndex1, scope.blockSize1);
    take(scope.startIndex2, scope.blockSize2);
    return out;
}

class SurfaceTest : public ControlTest
{
protected:
    ScopedTemporaryHome home;
    VynAudioProcessor processor;
};

} // namespace orvelin::test::ui
