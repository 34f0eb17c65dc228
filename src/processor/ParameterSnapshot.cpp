#include "processor/PluginProcessor.h"

void VynAudioProcessor::updateDSPParameters() {}

void VynAudioProcessor::snapSmoothers()
{
    std::fill(std::begin(egKnobCache), std::end(egKnobCache), -1.0f);
    sleeping = false;
    for (auto* s : { &vcfCutoffSmoother, &cutoffFineSmoother, &vcfResoSmoother, &vcfDriveSmoother, &wavefoldSmoother,
                     &synthVolumeSmoother, &vco2CutoffSmoother, &vco3CutoffSmoother, &brassCutoffSmoother,
                     &brassResoSmoother, &brassVolumeSmoother, &stringsVolumeSmoother, &masterGainSmoother })
        s->snap();
}
