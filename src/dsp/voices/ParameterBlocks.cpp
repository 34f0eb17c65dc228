#include "dsp/voices/ParameterBlocks.h"

namespace VynDSP
{

namespace
{
using S = SynthParams;
// Each path's settings that may hold a sentinel, path 1's first, in Path's order.
constexpr float S::*inheritedFloats[3][8] = {
    {&S::vcfCutoff, &S::vcfReso, &S::velToFilter, &S::hpfCutoff, &S::egAttack, &S::egDecay, &S::egSustain,
     &S::egRelease},
    {&S::vco2VcfCutoff, &S::vco2VcfReso, &S::vco2VelToFilter, &S::vco2HpfCutoff, &S::vco2EgAttack, &S::vco2EgDecay,
     &S::vco2EgSustain, &S::vco2EgRelease},
    {&S::vco3VcfCutoff, &S::vco3VcfReso, &S::vco3VelToFilter, &S::vco3HpfCutoff, &S::vco3EgAttack, &S::vco3EgDecay,
     &S::vco3EgSustain, &S::vco3EgRelease}};
constexpr int32_t S::*inheritedInts[3][3] = {{&S::vcfMode, &S::vcfKbdTrack, &S::vcaEgMode},
                                             {&S::vco2VcfMode, &S::vco2VcfKbdTrack, &S::vco2VcaEgMode},
                                             {&S::vco3VcfMode, &S::vco3VcfKbdTrack, &S::vco3VcaEgMode}};
constexpr float S::*egInts[3] = {&S::vcfEgInt, &S::vco2VcfEgInt, &S::vco3VcfEgInt};
// And those it holds as they are.
constexpr bool S::*soloReleases[3] = {&S::soloRelease, &S::vco2SoloRelease, &S::vco3SoloRelease};
constexpr bool S::*lfoOns[3] = {&S::vco1LfoOn, &S::vco2LfoOn, &S::vco3LfoOn};
constexpr int32_t S::*lfoRoutes[3] = {&S::vco1LfoRoute, &S::vco2LfoRoute, &S::vco3LfoRoute};
constexpr float S::*filterFms[3] = {&S::filterFm, &S::vco2FilterFm, &S::vco3FilterFm};
} // namespace

// Path 1's values come through inherited unchanged: a value is its own inheritance.
SynthParams::Path SynthParams::path(int k) const noexcept
{
    const auto f = [&](int i) { return inherited(this->*inheritedFloats[k][i], this->*inheritedFloats[0][i]); };
    const auto n = [&](int i) { return inherited(this->*inheritedInts[k][i], this->*inheritedInts[0][i]); };
    return {f(0), f(1), inheritedEgInt(this->*egInts[k], vcfEgInt), f(2), f(3), n(0), n(1), n(2), f(4), f(5), f(6),
            f(7), this->*soloReleases[k], this->*lfoOns[k], this->*lfoRoutes[k], this->*filterFms[k]};
}

void SynthParams::resolveVcoFilterEnvDefaults()
{
    for (int k = 1; k < 3; ++k)
    {
        for (int i = 0; i < 8; ++i)
            this->*inheritedFloats[k][i] = inherited(this->*inheritedFloats[k][i], this->*inheritedFloats[0][i]);
        for (int i = 0; i < 3; ++i)
            this->*inheritedInts[k][i] = inherited(this->*inheritedInts[k][i], this->*inheritedInts[0][i]);
        this->*egInts[k] = inheritedEgInt(this->*egInts[k], vcfEgInt);
    }
}

} // namespace VynDSP
