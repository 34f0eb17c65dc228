/*
 * Fills the inherit sentinels of paths 2 and 3 from path 1; repeating the call changes nothing.
 */
#include "dsp/voices/ParameterBlocks.h"

namespace VynDSP
{

using namespace synthPaths;

void SynthParams::resolveVcoFilterEnvDefaults()
{
    // Row 0 is path 1, the source, and is not written.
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
