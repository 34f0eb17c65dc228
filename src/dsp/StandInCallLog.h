#pragma once

#include <array>

namespace VynDSP
{

// The latest calls a stand-in engine received, kept in a fixed ring (nothing allocated on the
// audio thread) so tests can see what the processor's dispatch sent it. Stand-ins only: the
// real engines are observed by their voices.
template <typename Kind, int Capacity = 64>
class StandInCallLog
{
public:
    using CallKind = Kind;

    struct Call
    {
        Kind kind {};
        int key = -1;
        float value = 0.0f;
        int channel = 0;
    };

    static constexpr int callCapacity = Capacity;

    // The i-th of the calls still kept (0 = the oldest kept); callCount counts every call.
    const Call& call(int i) const noexcept
    {
        const int first = callCount > callCapacity ? callCount - callCapacity : 0;
        return calls[static_cast<size_t>((first + i) % callCapacity)];
    }
    int keptCalls() const noexcept { return callCount < callCapacity ? callCount : callCapacity; }
    void clearCalls() noexcept { callCount = 0; }

    std::array<Call, Capacity> calls {};
    int callCount = 0;

protected:
    void record(Kind kind, int key, float value, int channel = 0) noexcept
    {
        calls[static_cast<size_t>(callCount % callCapacity)] = { kind, key, value, channel };
        ++callCount;
    }
};

} // namespace VynDSP
