/*
 * Expands one ordered list of module classes into compile-time tables indexed by type number, so a
 * type known only at run time reaches code compiled for its exact class. A call enters with a slot
 * and a type, the table yields the static function made for that class, and that function picks
 * the class's array from the tuple and the slot's element in it. The entry functions test neither
 * index, so the rack checks both before calling. The instances live inside the set for its whole
 * life, and each keeps its own state from call to call. The static assertions hold list position
 * and type number together, which every look-up relies on.
 */
#pragma once

#include "dsp/effects/rack/FXModule.h"
#include "dsp/effects/rack/modules/AHGalaxyDSP.h"
#include "dsp/effects/rack/modules/AnalogPhaserDSP.h"
#include "dsp/effects/rack/modules/BefacoBF22DSP.h"
#include "dsp/effects/rack/modules/BogaudioPressorDSP.h"
#include "dsp/effects/rack/modules/ButterCompDSP.h"
#include "dsp/effects/rack/modules/CassetteLoFiDSP.h"
#include "dsp/effects/rack/modules/ChordEngineDSP.h"
#include "dsp/effects/rack/modules/ChowCentaurDSP.h"
#include "dsp/effects/rack/modules/CloudsGranularDSP.h"
#include "dsp/effects/rack/modules/CrushDelayDSP.h"
#include "dsp/effects/rack/modules/CrystalGrainsDSP.h"
#include "dsp/effects/rack/modules/DecimatorLoFiDSP.h"
#include "dsp/effects/rack/modules/DimensionChorusDSP.h"
#include "dsp/effects/rack/modules/EmptySlotModule.h"
#include "dsp/effects/rack/modules/FormantGrainsDSP.h"
#include "dsp/effects/rack/modules/FrequencyShifterDSP.h"
#include "dsp/effects/rack/modules/GranularStutterDSP.h"
#include "dsp/effects/rack/modules/InstruoAthruDSP.h"
#include "dsp/effects/rack/modules/InstruoLubadhDSP.h"
#include "dsp/effects/rack/modules/InstruoOchdDSP.h"
#include "dsp/effects/rack/modules/MIBeadsDSP.h"
#include "dsp/effects/rack/modules/MIElementsDSP.h"
#include "dsp/effects/rack/modules/MIMarblesDSP.h"
#include "dsp/effects/rack/modules/MidSideMatrixDSP.h"
#include "dsp/effects/rack/modules/MindMeldSpatDSP.h"
#include "dsp/effects/rack/modules/MultiFilterDSP.h"
#include "dsp/effects/rack/modules/OpticalCompressorDSP.h"
#include "dsp/effects/rack/modules/ParametricEQDSP.h"
#include "dsp/effects/rack/modules/PlateauReverbDSP.h"
#include "dsp/effects/rack/modules/ReverseWarpDSP.h"
#include "dsp/effects/rack/modules/RingsResonatorDSP.h"
#include "dsp/effects/rack/modules/RipplesFilterDSP.h"
#include "dsp/effects/rack/modules/RotarySpeakerDSP.h"
#include "dsp/effects/rack/modules/SpectralFreezeDSP.h"
#include "dsp/effects/rack/modules/SpringReverbDSP.h"
#include "dsp/effects/rack/modules/StereoFlangerDSP.h"
#include "dsp/effects/rack/modules/TapeDriveDSP.h"
#include "dsp/effects/rack/modules/TapeScrubDSP.h"
#include "dsp/effects/rack/modules/VintageDelayDSP.h"
#include "dsp/effects/rack/modules/VocoderFilterBankDSP.h"
#include "dsp/effects/rack/modules/VultDebriatusDSP.h"
#include "dsp/effects/rack/modules/VultFlameDSP.h"
#include "dsp/effects/rack/modules/VultRescombDSP.h"
#include "dsp/effects/rack/modules/VultSpankDSP.h"
#include "dsp/effects/rack/modules/WarpsModulatorDSP.h"

#include <array>
#include <cstddef>
#include <tuple>

namespace VynDSP
{

// Every module type's instances, six of each (instance s belongs to slot s), and the tables that
// turn a slot's type number into a call on the right instance. Everything here is generated from
// the class list, so preparation, reset, processing, meters and the registry rows cannot drift
// apart.
template <class... Modules> class FXModuleSet
{
public:
    // Kept as int so that comparisons with a type number stay signed: against an unsigned count, a
    // type of -1 would turn into a huge value.
    static constexpr int numTypes = static_cast<int>(sizeof...(Modules));
    // Row k is a compile-time copy of the k-th class's info, so each class needs an info usable in
    // constant expressions.
    static constexpr std::array<FXModuleInfo, sizeof...(Modules)> rows {Modules::info...};
    // The slot type choice list: the type names in type order.
    static constexpr std::array<const char*, sizeof...(Modules)> typeNames {Modules::info.typeName...};

    // True when each class's own type number equals its position in the list. The fold runs left
    // to right and stops at the first mismatch: a class of type 2 placed second compares 2 with 1
    // and gives false.
    static constexpr bool inTypeOrder() noexcept
    {
        int expected = 0;
        return ((static_cast<int>(Modules::info.type) == expected++) && ...);
    }

    // Whether a type number names a built module. Any int may be passed, including the -1 that
    // marks an unprepared slot.
    static constexpr bool isRunnable(int type) noexcept
    {
        // The range tests must come before the look-up, since -1 cast to size_t would index far
        // outside the rows.
        return type >= 0 && type < numTypes && rows[static_cast<size_t>(type)].built;
    }

    // Callers check the slot and that the type is in range; these only pick the instance.
    void prepare(size_t slot, int type, double rate)
    {
        // Entry k is the function for the k-th class. PrepareFn, unlike the other pointer types,
        // is not noexcept, because preparing may allocate and so may throw.
        static constexpr PrepareFn table[] = {&prepareOne<Modules>...};
        table[type](*this, slot, rate);
    }
    void reset(size_t slot, int type) noexcept
    {
        static constexpr ResetFn table[] = {&resetOne<Modules>...};
        table[type](*this, slot);
    }
    // Runs one sample in place through l and r. p must point to at least five values, as p[0] to
    // p[4] are read.
    void process(size_t slot, int type, float& l, float& r, const float* p) noexcept
    {
        static constexpr ProcessFn table[] = {&processOne<Modules>...};
        table[type](*this, slot, l, r, p);
    }
    // process over n samples of l and r in turn, one look-up for them all.
    void processRun(size_t slot, int type, float* l, float* r, size_t n, const float* p) noexcept
    {
        static constexpr ProcessRunFn table[] = {&processRunOne<Modules>...};
        table[type](*this, slot, l, r, n, p);
    }
    // Gives the instance's reading, or 0 for a class whose info names no meter, so a caller need
    // not test for that first.
    float meter(size_t slot, int type) const noexcept
    {
        static constexpr MeterFn table[] = {&meterOne<Modules>...};
        return table[type](*this, slot);
    }

    // The module's tail in its own samples (FXModule.h); 0 for a module that keeps no signal.
    size_t tail(size_t slot, int type) const noexcept
    {
        static constexpr TailFn table[] = {&tailOne<Modules>...};
        return table[type](*this, slot);
    }

    // Gives the instance as its concrete class, for callers that know the type at compile time and
    // need the class's own members, as the rack does for the mid/side filter states. Type is a
    // tuple index and equals the type number only because the list is in type order; an index past
    // the list does not compile. The slot is not checked.
    template <int Type> auto& instance(size_t slot) noexcept
    {
        return std::get<static_cast<size_t>(Type)>(instances)[slot];
    }
    template <int Type> const auto& instance(size_t slot) const noexcept
    {
        return std::get<static_cast<size_t>(Type)>(instances)[slot];
    }

private:
    using PrepareFn = void (*)(FXModuleSet&, size_t, double);
    using ResetFn = void (*)(FXModuleSet&, size_t) noexcept;
    using ProcessFn = void (*)(FXModuleSet&, size_t, float&, float&, const float*) noexcept;
    using ProcessRunFn = void (*)(FXModuleSet&, size_t, float*, float*, size_t, const float*) noexcept;
    using MeterFn = float (*)(const FXModuleSet&, size_t) noexcept;
    using TailFn = size_t (*)(const FXModuleSet&, size_t) noexcept;

    // Finds the array by its element class rather than by number, so the function needs only M.
    // That look-up compiles only while M is listed exactly once.
    template <class M> static void prepareOne(FXModuleSet& set, size_t slot, double rate)
    {
        std::get<std::array<M, fxRackNumSlots>>(set.instances)[slot].prepare(rate);
    }
    template <class M> static void resetOne(FXModuleSet& set, size_t slot) noexcept
    {
        std::get<std::array<M, fxRackNumSlots>>(set.instances)[slot].reset();
    }
    // The requires test is settled at compile time and constructs no module. A class whose process
    // does not accept seven float variables compiles to an empty body, leaving l and r as they
    // came in.
    template <class M>
    static void processOne(FXModuleSet& set, size_t slot, float& l, float& r, const float* p) noexcept
    {
        // A type without a process of its own is run inline by the rack.
        if constexpr (requires(M m, float x) { m.process(x, x, x, x, x, x, x); })
            std::get<std::array<M, fxRackNumSlots>>(set.instances)[slot].process(l, r, p[0], p[1], p[2], p[3], p[4]);
    }
    // Chooses at compile time between the class's own run, a loop over its process, and nothing at
    // all. A run of 512 samples thus costs one call through the table instead of 512.
    template <class M>
    static void processRunOne(FXModuleSet& set, size_t slot, float* l, float* r, size_t n, const float* p) noexcept
    {
        // A module with a run of its own takes the samples at once; it gives what process gives.
        if constexpr (requires(M m, float* x, const float* k) { m.processRun(x, x, size_t {}, k); })
            std::get<std::array<M, fxRackNumSlots>>(set.instances)[slot].processRun(l, r, n, p);
        else if constexpr (requires(M m, float x) { m.process(x, x, x, x, x, x, x); })
        {
            auto& module = std::get<std::array<M, fxRackNumSlots>>(set.instances)[slot];
            // The samples go in ascending order because the module's state after sample j is what
            // sample j + 1 starts from.
            for (size_t j = 0; j < n; ++j)
                module.process(l[j], r[j], p[0], p[1], p[2], p[3], p[4]);
        }
    }
    template <class M> static float meterOne(const FXModuleSet& set, size_t slot) noexcept
    {
        // The untaken branch is discarded at compile time, so a class without a meter needs no
        // meterReading.
        if constexpr (M::info.meter != FXMeter::None)
            return std::get<std::array<M, fxRackNumSlots>>(set.instances)[slot].meterReading();
        else
            return 0.0f;
    }

    template <class M> static size_t tailOne(const FXModuleSet& set, size_t slot) noexcept
    {
        // Tested on a const module: a tailSamples not marked const would not be found, and the
        // tail would count as 0.
        if constexpr (requires(const M m) { m.tailSamples(); })
            return std::get<std::array<M, fxRackNumSlots>>(set.instances)[slot].tailSamples();
        else
            return 0;
    }

    // One array per class with one element per slot: 45 classes by six slots make 270 instances,
    // all built with the set. Two slots of the same type therefore never share state.
    std::tuple<std::array<Modules, fxRackNumSlots>...> instances;
};

// The module classes in FXType order, one entry per type number; the empty slot holds its place
// at 16. A new module type is one file and its entry here.
using FXModules = FXModuleSet<TapeDriveDSP,         //  0
                              OpticalCompressorDSP, //  1
                              MultiFilterDSP,       //  2
                              AnalogPhaserDSP,      //  3
                              StereoFlangerDSP,     //  4
                              DimensionChorusDSP,   //  5
                              VintageDelayDSP,      //  6
                              CloudsGranularDSP,    //  7
                              PlateauReverbDSP,     //  8
                              ParametricEQDSP,      //  9
                              RingsResonatorDSP,    // 10
                              SpringReverbDSP,      // 11
                              WarpsModulatorDSP,    // 12
                              CrushDelayDSP,        // 13
                              FrequencyShifterDSP,  // 14
                              DecimatorLoFiDSP,     // 15
                              EmptySlotModule,      // 16
                              RipplesFilterDSP,     // 17
                              BefacoBF22DSP,        // 18
                              VultFlameDSP,         // 19
                              ChowCentaurDSP,       // 20
                              VultDebriatusDSP,     // 21
                              InstruoLubadhDSP,     // 22
                              MIBeadsDSP,           // 23
                              MindMeldSpatDSP,      // 24
                              MidSideMatrixDSP,     // 25
                              InstruoOchdDSP,       // 26
                              MIMarblesDSP,         // 27
                              AHGalaxyDSP,          // 28
                              InstruoAthruDSP,      // 29
                              VultRescombDSP,       // 30
                              RotarySpeakerDSP,     // 31
                              CassetteLoFiDSP,      // 32
                              VultSpankDSP,         // 33
                              VocoderFilterBankDSP, // 34
                              ChordEngineDSP,       // 35
                              CrystalGrainsDSP,     // 36
                              ReverseWarpDSP,       // 37
                              GranularStutterDSP,   // 38
                              SpectralFreezeDSP,    // 39
                              TapeScrubDSP,         // 40
                              FormantGrainsDSP,     // 41
                              MIElementsDSP,        // 42
                              BogaudioPressorDSP,   // 43
                              ButterCompDSP>;       // 44

// The number of module types, the empty slot included: valid types are 0 .. FX_NUM_TYPES - 1.
inline constexpr int FX_NUM_TYPES = FXModules::numTypes;

// Without this, a class out of place would still compile, but its type number would select another
// class's row, functions and instance.
static_assert(FXModules::inTypeOrder(), "module classes listed in FXType order");
static_assert(!FXModules::rows[FX_EMPTY].built, "the empty slot never runs");

// The registry row of a type number, or null outside 0..44.
inline const FXModuleInfo* fxModuleInfo(int type) noexcept
{
    // The pointer leads into static storage and stays valid for the whole program. Callers use
    // null as the sign of an unknown type: -1 and 45 both give it, while 16 gives the empty slot's
    // row.
    return type >= 0 && type < FXModules::numTypes ? &FXModules::rows[static_cast<size_t>(type)] : nullptr;
}

} // namespace VynDSP
