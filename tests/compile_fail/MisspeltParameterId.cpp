// Must not compile: a parameter ID the catalogue does not hold ("CUTOF" for "CUTOFF") stops the
// build. CTest builds this file on purpose (ParameterIds.MisspeltIdFailsTheBuild) and passes when
// the compiler names the failed lookup.
#include "processor/ParameterIds.h"

int misspeltParameterIndex()
{
    return VynDSP::pid("SYNTH_VCF_CUTOF").index;
}
