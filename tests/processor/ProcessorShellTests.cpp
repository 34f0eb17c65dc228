/*
 * Tests the processor from the host's side: start-up state, programs, bus layouts, pad targets,
 * rack preparation and latency, saved state, sample matching and undo. Parameter changes go
 * through the host-notifying setter, so that reactions such as the pad relay run too, and
 * ProcessorProbe exposes the internal results. Rack work depends on call order:
 * syncFXRackPreparation takes effect only between prepareToPlay and releaseResources. The state
 * tests save a blob, edit its XML where needed and load it again, checking what is restored and
 * what a rejected field leaves behind.
 */
#include "processor/PluginProcessor.h"

#include "ProcessorProbe.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{
void setPlain(VynAudioProcessor& p, const char* id, float plain)
{
    auto* param = p.getValueTreeState().getParameter(id);
    ASSERT_NE(param, nullptr) << id;
    // setValueNotifyingHost expects the normalised 0 to 1 form, so a plain value such as slot type
    // 16 has to be converted first.
    param->setValueNotifyingHost(param->convertTo0to1(plain));
}

float plainValue(VynAudioProcessor& p, const char* id)
{
    return p.getValueTreeState().getRawParameterValue(id)->load();
}
} // namespace

TEST(ProcessorShell, NewProcessorStartsOnDefaultProgramWithoutFlush)
{
    VynAudioProcessor p;
    EXPECT_EQ(p.getName(), "Orvelin");
    EXPECT_EQ(p.getEditorLink().editorWidth(), 1560);
    EXPECT_EQ(p.getEditorLink().editorHeight(), 720);
    EXPECT_EQ(p.getCurrentProgram(), 0);
    EXPECT_EQ(p.getProgramName(0), "Default");
    // Loading the start-up program must not request a flush, unlike a later setCurrentProgram(0),
    // which does so even though that program is already current.
    EXPECT_FALSE(ProcessorProbe::flushRequested(p).load());
    EXPECT_EQ(ProcessorProbe::fadeOutRemaining(p), 0);
    EXPECT_EQ(p.getTailLengthSeconds(), 6.0);
    EXPECT_EQ(p.getTotalNumInputChannels(), 0);
    EXPECT_EQ(p.getTotalNumOutputChannels(), 2);
    EXPECT_EQ(p.getParamCache().size(), 279);
    for (int slot = 0; slot < VynDSP::FXRackEngine::numSlots; ++slot)
        for (int k = 0; k < 8; ++k)
            EXPECT_NE(ProcessorProbe::fxSlotParams(p)[slot][k], nullptr) << slot << "/" << k;
    // Both tables are indexed by MIDI channel number, 1 to 16, so index 16 must exist. 127 is the
    // MIDI null number: no registered parameter is selected yet.
    EXPECT_EQ(ProcessorProbe::channelBendRange(p)[1], 48.0f);
    EXPECT_EQ(ProcessorProbe::rpnMsb(p)[16], 127);
}

TEST(ProcessorShell, ProgramSelectionIgnoresIndicesOutsideTheList)
{
    VynAudioProcessor p;
    for (int bad : { -1, p.getNumPrograms() })
    {
        p.setCurrentProgram(bad);
        EXPECT_FALSE(ProcessorProbe::flushRequested(p).load()) << bad;
        EXPECT_EQ(p.getCurrentProgram(), 0);
        EXPECT_EQ(p.getProgramName(bad), "");
    }
    p.setCurrentProgram(0);
    EXPECT_TRUE(ProcessorProbe::flushRequested(p).load());
}

TEST(ProcessorShell, AcceptsOnlyMonoOrStereoOutputWithoutInput)
{
    VynAudioProcessor p;
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool accepted;
    };
    const Case cases[] = {
        { Set::disabled(), Set::stereo(), true },  { Set::disabled(), Set::mono(), true },
        { Set::mono(), Set::stereo(), false },     { Set::disabled(), Set::disabled(), false },
        { Set::disabled(), Set::quadraphonic(), false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        // No input is expressed by leaving the input bus list empty, while a disabled output is
        // still added as a bus, so the fourth case tests a rejected output set and not a missing
        // bus.
        if (!c.in.isDisabled())
            layout.inputBuses.add(c.in);
        layout.outputBuses.add(c.out);
        EXPECT_EQ(p.isBusesLayoutSupported(layout), c.accepted) << c.in.getDescription() << " -> "
                                                                    << c.out.getDescription();
    }
}

TEST(ProcessorShell, PadConfigurationTextSetsTargetsInBothForms)
{
    VynAudioProcessor p;
    // Three fields for each of the four pads: X target, Y target and a flag. The empty field in
    // D1;;1 has to keep its place; dropping it would move the flag into pad 4's Y target.
    const juce::String padFields = "A1;A2;0;B1;B2;1;C1;C2;0;D1;;1";

    p.parsePerfXYConfigToTargets("1;" + padFields);
    const char* expected[4][2] = { { "A1", "A2" }, { "B1", "B2" }, { "C1", "C2" }, { "D1", "" } };
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(p.getPerfPadTarget(k).xTarget, expected[k][0]);
        EXPECT_EQ(p.getPerfPadTarget(k).yTarget, expected[k][1]);
    }

    p.setPerfPadTarget(0, true, "other");
    p.parsePerfXYConfigToTargets(padFields); // older form: no leading flag
    EXPECT_EQ(p.getPerfPadTarget(0).xTarget, "A1");

    // Three fields are too few for four pads; the text is ignored and the targets stay.
    p.parsePerfXYConfigToTargets("x;y;z");
    EXPECT_EQ(p.getPerfPadTarget(0).xTarget, "A1");

    // Pads are numbered 0 to 3. Outside that range the setter does nothing and the getter gives
    // empty targets.
    p.setPerfPadTarget(7, true, "ignored");
    EXPECT_TRUE(p.getPerfPadTarget(7).xTarget.isEmpty());
    EXPECT_TRUE(p.getPerfPadTarget(-1).yTarget.isEmpty());
}

TEST(ProcessorShell, PadRelayMovesTargetsButNeverRelaysTwice)
{
    VynAudioProcessor p;
    // Pad indices start at 0 and true selects the X axis, so (1, false) is the target of
    // PERF_PAD2_Y.
    p.setPerfPadTarget(1, false, "SYNTH_EG_SUSTAIN");
    p.getValueTreeState().getParameter("PERF_PAD2_Y")->setValueNotifyingHost(0.25f);
    EXPECT_NEAR(p.getValueTreeState().getParameter("SYNTH_EG_SUSTAIN")->getValue(), 0.25f, 0.01f);

    // Pad 2 Y drives pad 3 X, whose own target must stay where it was.
    p.setPerfPadTarget(1, false, "PERF_PAD3_X");
    p.setPerfPadTarget(2, true, "SYNTH_EG_DECAY");
    const float decayBefore = p.getValueTreeState().getParameter("SYNTH_EG_DECAY")->getValue();
    p.getValueTreeState().getParameter("PERF_PAD2_Y")->setValueNotifyingHost(0.8f);
    // The relay runs inside setValueNotifyingHost, so its result can be read at once. It stops
    // after one hop: pad 3 X takes 0.8 but does not pass it on, which also keeps two pads aimed at
    // each other from looping.
    EXPECT_NEAR(p.getValueTreeState().getParameter("PERF_PAD3_X")->getValue(), 0.8f, 1.0e-6f);
    EXPECT_EQ(p.getValueTreeState().getParameter("SYNTH_EG_DECAY")->getValue(), decayBefore);

    // An empty or unknown target does nothing.
    p.setPerfPadTarget(3, true, "NO_SUCH_PARAMETER");
    p.getValueTreeState().getParameter("PERF_PAD4_X")->setValueNotifyingHost(0.1f);
    p.setPerfPadTarget(3, true, "");
    p.getValueTreeState().getParameter("PERF_PAD4_X")->setValueNotifyingHost(0.9f);
}

TEST(ProcessorShell, RackSlotsArePreparedOnlyOncePrepared)
{
    VynAudioProcessor p;
    // From an empty rack that is off ("Default" itself loads a module and switches the rack on).
    setPlain(p, "FX_RACK_ON", 0.0f);
    setPlain(p, "FX_SLOT_0_TYPE", 16.0f);
    setPlain(p, "FX_SLOT_2_TYPE", 8.0f);
    p.syncFXRackPreparation();
    // -1 means that no module has been prepared for the slot: before prepareToPlay the sync has no
    // rate or block size to work with.
    EXPECT_EQ(ProcessorProbe::fxRackEngine(p).preparedType[2], -1);
    EXPECT_EQ(p.getLatencySamples(), 0);

    p.prepareToPlay(48000.0, 32);
    EXPECT_EQ(ProcessorProbe::maxBlockSize(p), 64.0);
    EXPECT_EQ(ProcessorProbe::fxRackEngine(p).preparedType[2], 8);
    EXPECT_EQ(ProcessorProbe::fxRackEngine(p).preparedType[0], 16); // empty slots count as prepared for "empty"
    EXPECT_DOUBLE_EQ(ProcessorProbe::fxRackEngine(p).sampleRate, 48000.0);
    EXPECT_EQ(ProcessorProbe::rackOversamplingIndex(p), 0);

    setPlain(p, "OVERSAMPLING", 2.0f); // 4x
    p.syncFXRackPreparation();
    // The rack runs at the oversampled rate, 48000 * 4 = 192000, and slot 2 must stand prepared
    // after the change of rate.
    EXPECT_DOUBLE_EQ(ProcessorProbe::fxRackEngine(p).sampleRate, 192000.0);
    EXPECT_EQ(ProcessorProbe::fxRackEngine(p).preparedType[2], 8);
    EXPECT_EQ(ProcessorProbe::rackOversamplingIndex(p), 2);
    EXPECT_GT(p.getOversamplingLatency(2), 0);
    EXPECT_EQ(p.getLatencySamples(), 0); // the rack is off: its oversampler is out of the path

    setPlain(p, "FX_RACK_ON", 1.0f);
    for (int os : { 1, 2, 3 })
    {
        setPlain(p, "OVERSAMPLING", static_cast<float>(os));
        p.syncFXRackPreparation();
        // The choice is an exponent: 1, 2 and 3 give 96, 192 and 384 kHz. With the rack on, the
        // processor reports exactly the latency of the chosen oversampler.
        EXPECT_DOUBLE_EQ(ProcessorProbe::fxRackEngine(p).sampleRate, 48000.0 * (1 << os)) << os;
        EXPECT_EQ(ProcessorProbe::fxRackEngine(p).preparedType[2], 8) << os;
        EXPECT_GT(p.getLatencySamples(), 0) << os;
        EXPECT_EQ(p.getLatencySamples(), p.getOversamplingLatency(os)) << os;
    }

    setPlain(p, "OVERSAMPLING", 0.0f);
    p.syncFXRackPreparation();
    EXPECT_DOUBLE_EQ(ProcessorProbe::fxRackEngine(p).sampleRate, 48000.0);
    EXPECT_EQ(p.getLatencySamples(), 0);
    EXPECT_EQ(p.getOversamplingLatency(0), 0);
    // Choice 0 runs no oversampler and 4 lies past the last one tested above, 3 (8x); both report
    // 0.
    EXPECT_EQ(p.getOversamplingLatency(4), 0);

    p.releaseResources();
    setPlain(p, "FX_SLOT_2_TYPE", 3.0f);
    p.syncFXRackPreparation();
    // After release the sync is inert again, so the slot keeps type 8 although its parameter now
    // asks for 3.
    EXPECT_EQ(ProcessorProbe::fxRackEngine(p).preparedType[2], 8);
}

TEST(ProcessorShell, StateRoundTripsIntoASecondInstance)
{
    VynAudioProcessor a;
    setPlain(a, "SYNTH_EG_SUSTAIN", 3.5f);
    setPlain(a, "FX_SLOT_1_TYPE", 9.0f);
    a.getEditorLink().setEditorSize(1800, 831);
    a.getEditorLink().setSeqLocked(true);
    a.getEditorLink().setPerformXYConfig("1;SYNTH_EG_DECAY;SYNTH_EG_ATTACK;0;A;B;0;C;D;0;E;F;1");
    // Moving a slot takes the order away from the default; without this the order comparison below
    // would pass even if nothing were restored.
    a.getEditorLink().moveRackSlot(0, 5);

    juce::MemoryBlock blob;
    a.getStateInformation(blob);

    VynAudioProcessor b;
    b.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
    EXPECT_NEAR(plainValue(b, "SYNTH_EG_SUSTAIN"), 3.5f, 0.01f);
    EXPECT_EQ(plainValue(b, "FX_SLOT_1_TYPE"), 9.0f);
    EXPECT_EQ(b.getEditorLink().editorWidth(), 1800);
    EXPECT_EQ(b.getEditorLink().editorHeight(), 831);
    EXPECT_TRUE(b.getEditorLink().seqLocked());
    // The pad text is not only stored: loading also parses it, so the first pad's target is in
    // place.
    EXPECT_EQ(b.getPerfPadTarget(0).xTarget, "SYNTH_EG_DECAY");
    EXPECT_EQ(ProcessorProbe::fxRackEngine(b).packedSlotOrder.load(),
              ProcessorProbe::fxRackEngine(a).packedSlotOrder.load());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(b.getEditorLink().rackSlotAt(i), a.getEditorLink().rackSlotAt(i));
}

TEST(ProcessorShell, MalformedStateChangesNothing)
{
    VynAudioProcessor p;
    setPlain(p, "SYNTH_EG_SUSTAIN", 2.0f);
    const char garbage[] = "not a state";
    p.setStateInformation(garbage, sizeof(garbage));
    EXPECT_NEAR(plainValue(p, "SYNTH_EG_SUSTAIN"), 2.0f, 0.01f);

    // This blob is well formed and decodes, so only its root tag can reveal that it is not a saved
    // state.
    juce::XmlElement other("SomethingElse");
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary(other, blob);
    p.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
    EXPECT_NEAR(plainValue(p, "SYNTH_EG_SUSTAIN"), 2.0f, 0.01f);
}

TEST(ProcessorShell, StateFieldsOutsideTheirRangeAreRejected)
{
    VynAudioProcessor p;
    juce::MemoryBlock blob;
    p.getStateInformation(blob);
    auto xml = juce::AudioProcessor::getXmlFromBinary(blob.getData(), static_cast<int>(blob.getSize()));
    ASSERT_NE(xml, nullptr);
    // With the size missing, loading falls back to 1260 x 690. That differs from the 1560 x 720 of
    // a new processor, so the check shows that the fallback was really applied.
    xml->removeAttribute("uiWidth");
    xml->removeAttribute("uiHeight");
    // Slot 0 appears twice and slot 5 not at all, so this is no permutation; using it would name
    // one slot twice and drop another. The default order stands instead.
    xml->setAttribute("fxOrder", "0,0,1,2,3,4");
    xml->setAttribute("currentPresetIndex", 9999);

    juce::MemoryBlock edited;
    juce::AudioProcessor::copyXmlToBinary(*xml, edited);
    p.setStateInformation(edited.getData(), static_cast<int>(edited.getSize()));

    EXPECT_EQ(p.getEditorLink().editorWidth(), 1260);
    EXPECT_EQ(p.getEditorLink().editorHeight(), 690);
    // Each hex digit is one slot, the lowest digit being the first position: 0x543210 means 0, 1,
    // 2, 3, 4, 5.
    EXPECT_EQ(ProcessorProbe::fxRackEngine(p).packedSlotOrder.load(), 0x543210u);
    EXPECT_EQ(p.getCurrentProgram(), 0);
}

TEST(ProcessorShell, FxOrderRestoresAPermutation)
{
    VynAudioProcessor p;
    juce::MemoryBlock blob;
    p.getStateInformation(blob);
    auto xml = juce::AudioProcessor::getXmlFromBinary(blob.getData(), static_cast<int>(blob.getSize()));
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getStringAttribute("fxOrder"), "0,1,2,3,4,5");
    EXPECT_EQ(xml->getIntAttribute("stateVersion"), 3);
    EXPECT_FALSE(xml->hasAttribute("performXYConfig"));
    EXPECT_NE(xml->getChildByName("MIDILearnState"), nullptr);
    EXPECT_NE(xml->getChildByName("MasterEqualizer"), nullptr);

    xml->setAttribute("fxOrder", "5,4,3,2,1,0");
    juce::MemoryBlock edited;
    juce::AudioProcessor::copyXmlToBinary(*xml, edited);
    p.setStateInformation(edited.getData(), static_cast<int>(edited.getSize()));
    // The first position, slot 5, goes into the lowest digit, so the reversed order packs as
    // 0x012345.
    EXPECT_EQ(ProcessorProbe::fxRackEngine(p).packedSlotOrder.load(), 0x012345u);
}

TEST(ProcessorShell, HostFacingPropertiesThroughThePluginFactory)
{
    auto p = orvelin::test::createPreparedProcessor(48000.0, 512);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getName(), "Orvelin");
    EXPECT_EQ(p->getTailLengthSeconds(), 6.0);
    EXPECT_TRUE(p->acceptsMidi());
    EXPECT_FALSE(p->producesMidi());
    EXPECT_FALSE(p->isMidiEffect());
    EXPECT_EQ(p->getBusCount(true), 0);
    ASSERT_EQ(p->getBusCount(false), 1);
    EXPECT_EQ(p->getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(p->getBus(false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
}

TEST(ProcessorShell, FirstBlockOfAFreshProcessorIsNotFaded)
{
    auto p = orvelin::test::createPreparedProcessor(48000.0, 512);
    ASSERT_NE(p, nullptr);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, 1.0f), 0);

    const auto first = orvelin::test::renderSamples(*p, 512, 512, midi);
    EXPECT_EQ(ProcessorProbe::fadeOutRemaining(*p), 0);
    EXPECT_EQ(ProcessorProbe::fadeInRemaining(*p), 0);

    // The same note on a processor that has already played a block sounds the same.
    auto warm = orvelin::test::createPreparedProcessor(48000.0, 512);
    orvelin::test::renderSamples(*warm, 512, 512);
    const auto later = orvelin::test::renderSamples(*warm, 512, 512, midi);
    // Guards against a false pass: two silent renders would match as well.
    EXPECT_GT(orvelin::test::peak(first.getReadPointer(0), 512), 0.0f);
    for (int i = 0; i < 512; ++i)
        ASSERT_NEAR(first.getSample(0, i), later.getSample(0, i), 1.0e-3f) << i;
}

TEST(ProcessorShell, SampleMatchStartsOnlyForAnExistingFileAndSurvivesTheProcessor)
{
    auto p = std::make_unique<VynAudioProcessor>();
    EXPECT_FALSE(p->matchSampleFromFile(juce::File("/no/such/file.wav")));

    const auto file = juce::File::createTempFile(".wav");
    file.replaceWithText("not audio");
    bool called = false;
    p->getEditorLink().onSampleMatchComplete(
        [&called](const VynDSP::SampleAnalysisResult& result)
        {
            called = true;
            EXPECT_FALSE(result.success);
        });
    // The return value says only that the file exists and a job was started; that it holds no
    // audio is reported later, through the callback.
    EXPECT_TRUE(p->matchSampleFromFile(file));
    orvelin::test::runMessagesUntil([&called] { return called; }); // an unreadable file still ends with a result
    called = false;
    EXPECT_TRUE(p->matchSampleFromFile(file));

    // Deleting the processor while jobs run must not let their results reach it.
    p.reset();
    // Pumping messages for half a second gives a late result the chance to arrive; the callback
    // refers to the local flag, which is still alive to record it.
    orvelin::test::runMessageLoopFor(500);
    EXPECT_FALSE(called);
    file.deleteFile();
}

TEST(ProcessorShell, UndoHasNothingToTakeBackAfterStartOrARestoredState)
{
    VynAudioProcessor a;
    EXPECT_FALSE(a.getUndoManager().canUndo()) << "the start-up program is not an undoable step";

    setPlain(a, "SYNTH_EG_SUSTAIN", 3.5f);
    a.getValueTreeState().copyState(); // the tree takes the value in (and records it) as its timer would
    EXPECT_TRUE(a.getUndoManager().canUndo());
    juce::MemoryBlock blob;
    a.getStateInformation(blob);

    VynAudioProcessor b;
    setPlain(b, "SYNTH_EG_DECAY", 2.0f);
    b.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
    // Loading must leave no history, or an undo would mix values from before and after the
    // restore.
    EXPECT_FALSE(b.getUndoManager().canUndo());
    EXPECT_FALSE(b.getUndoManager().undo());
    EXPECT_NEAR(plainValue(b, "SYNTH_EG_SUSTAIN"), 3.5f, 0.01f);
}
