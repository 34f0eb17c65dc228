#include "dsp/voices/ParameterBlocks.h"

namespace VynDSP
{

void SynthParams::resolveVcoFilterEnvDefaults()
{
    vco2VcfCutoff = inherited(vco2VcfCutoff, vcfCutoff);
    vco2VcfReso = inherited(vco2VcfReso, vcfReso);
    vco2HpfCutoff = inherited(vco2HpfCutoff, hpfCutoff);
    vco2VcfMode = inherited(vco2VcfMode, vcfMode);
    vco2VcfKbdTrack = inherited(vco2VcfKbdTrack, vcfKbdTrack);
    vco2VcfEgInt = inheritedEgInt(vco2VcfEgInt, vcfEgInt);
    vco2VelToFilter = inherited(vco2VelToFilter, velToFilter);
    vco2VcaEgMode = inherited(vco2VcaEgMode, vcaEgMode);
    vco2EgAttack = inherited(vco2EgAttack, egAttack);
    vco2EgDecay = inherited(vco2EgDecay, egDecay);
    vco2EgSustain = inherited(vco2EgSustain, egSustain);
    vco2EgRelease = inherited(vco2EgRelease, egRelease);

    vco3VcfCutoff = inherited(vco3VcfCutoff, vcfCutoff);
    vco3VcfReso = inherited(vco3VcfReso, vcfReso);
    vco3HpfCutoff = inherited(vco3HpfCutoff, hpfCutoff);
    vco3VcfMode = inherited(vco3VcfMode, vcfMode);
    vco3VcfKbdTrack = inherited(vco3VcfKbdTrack, vcfKbdTrack);
    vco3VcfEgInt = inheritedEgInt(vco3VcfEgInt, vcfEgInt);
    vco3VelToFilter = inherited(vco3VelToFilter, velToFilter);
    vco3VcaEgMode = inherited(vco3VcaEgMode, vcaEgMode);
    vco3EgAttack = inherited(vco3EgAttack, egAttack);
    vco3EgDecay = inherited(vco3EgDecay, egDecay);
    vco3EgSustain = inherited(vco3EgSustain, egSustain);
    vco3EgRelease = inherited(vco3EgRelease, egRelease);
}

} // namespace VynDSP
