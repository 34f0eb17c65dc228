#include "processor/PluginProcessor.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

struct Measured
{
    std::string name;
    float peak;
};

// The loudest sample of a program on the phrase the factory peak table measures it with: the
// processor as the application starts it (on its "Default" program), the program selected as a
// host selects one before playing, the keys struck at velocity 100 and held, then two seconds
// of release.
Measured referencePeak(int program, const std::vector<int>& keys, double holdSeconds)
{
    orvelin::test::ScopedTemporaryHome home;
    std::unique_ptr<juce::AudioProcessor> processor(createPluginFilter());
    processor->setCurrentProgram(program);
    processor->setPlayConfigDetails(0, 2, rate, blockSize);
    processor->prepareToPlay(rate, blockSize);

    const int release = int(holdSeconds * rate);
    juce::MidiBuffer midi;
    for (int key : keys)
    {
        midi.addEvent(juce::MidiMessage::noteOn(1, key, uint8_t(100)), 0);
        midi.addEvent(juce::MidiMessage::noteOff(1, key), release);
    }
    const auto audio = orvelin::test::renderSamples(*processor, release + int(2.0 * rate), blockSize, midi);
    float loudest = 0.0f;
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        loudest = std::max(loudest, orvelin::test::peak(audio.getReadPointer(channel), audio.getNumSamples()));
    return {processor->getProgramName(program).toStdString(), loudest};
}
} // namespace

// The programs whose level trim drove them past full scale: their boost comes after the rack's
// soft clip, so nothing but the trim itself keeps them under. Each must stay 0.3 dB below full
// scale on its reference phrase.
TEST(FactoryPeaks, LoweredBoostsKeepTheirProgramsUnderThePeakBound)
{
    if constexpr (orvelin::test::sanitizerBuild)
        GTEST_SKIP() << "levels are judged in the plain build; the block sweeps play these programs";

    const std::vector<int> chord {48, 52, 55};
    struct Case
    {
        int program;
        const char* code;
        double holdSeconds; // arpeggiator and sequencer programs are held longer
    };
    const Case cases[] {{116, "BAS 01", 2.0}, {306, "ARC 21", 2.0}, {375, "SEQ 15", 4.0}, {459, "RIV 01", 2.0},
                        {464, "RIV 06", 2.0}, {467, "RIV 09", 2.0}, {469, "RIV 11", 2.0}};
    const float bound = std::pow(10.0f, -0.3f / 20.0f);

    for (const auto& c : cases)
    {
        const auto [name, loudest] = referencePeak(c.program, chord, c.holdSeconds);
        ASSERT_EQ(name.rfind(std::string(c.code) + ":", 0), 0u) << "program " << c.program << " is " << name;
        const float dbfs = 20.0f * std::log10(loudest);
        ::testing::Test::RecordProperty(name, std::to_string(dbfs) + " dBFS");
        EXPECT_LT(loudest, bound) << name << " peaks at " << dbfs << " dBFS";
    }
}
