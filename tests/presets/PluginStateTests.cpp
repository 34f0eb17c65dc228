/*
 * Checks how a VynAudioProcessor writes its state and reads it back: full round trips, older
 * document versions, damaged values and input that is no document. State is passed as the binary
 * blob a host would hold; unwrap() turns it into XML that a test can edit, and restore() wraps the
 * edited XML and hands it to a processor. Comparisons are mostly made on the text of what a
 * processor writes afterwards, so a lost, duplicated or altered field shows without being listed.
 * Where the document alone cannot prove the point, ProcessorProbe and plainValue look at the
 * values inside the processor. makeEverythingDiffer() supplies the non-default state that many of
 * the tests start from.
 */
#include "presets/PresetManager.h"
#include "presets/PresetXml.h"
#include "processor/PluginProcessor.h"

#include "ParameterAccess.h"
#include "PresetFixtures.h"
#include "ProcessorProbe.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>

using orvelin::test::plainValue;
using orvelin::test::setPlainValue;

namespace
{
juce::File fixture(const char* name)
{
    return juce::File(ORVELIN_TEST_SOURCE_DIR).getChildFile("presets/data").getChildFile(name);
}

// Asks for the state exactly as a host would, into an empty block. Two blobs can be compared with
// ==, which several tests use as the strictest form of "nothing changed".
juce::MemoryBlock stateOf(VynAudioProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation(blob);
    return blob;
}

// Puts a header with the text length in front of the XML text and a zero byte after it, the form
// getXmlFromBinary expects. Tests that need a malformed blob start from this or build the header
// themselves.
juce::MemoryBlock wrap(const juce::XmlElement& xml)
{
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary(xml, blob);
    return blob;
}

// Returns null when the blob does not hold parsable XML. Most callers dereference the result
// directly, because they pass a blob that a processor or wrap() has just produced.
std::unique_ptr<juce::XmlElement> unwrap(const juce::MemoryBlock& blob)
{
    return juce::AudioProcessor::getXmlFromBinary(blob.getData(), static_cast<int>(blob.getSize()));
}

void restore(VynAudioProcessor& p, const juce::MemoryBlock& blob)
{
    p.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
}

// Lets a test restore XML it has edited. The path still runs through the binary form, so the
// parser sees the edited text and not the element in memory.
void restore(VynAudioProcessor& p, const juce::XmlElement& xml)
{
    restore(p, wrap(xml));
}

// The pointer belongs to root and dies with it or with the removal of the child. Null means that
// no PARAM has the id, so an edit meant for a document that may lack the parameter has to test for
// it.
juce::XmlElement* paramChild(juce::XmlElement& root, const juce::String& id)
{
    for (auto* child : root.getChildWithTagNameIterator("PARAM"))
        if (child->getStringAttribute("id") == id)
            return child;
    return nullptr;
}

// One line and no header, so two elements compare equal exactly when names, attributes, their
// order and their children agree, and a failure prints as a single readable line.
juce::String xmlText(const juce::XmlElement& e)
{
    return e.toString(juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

// Every test gets a HOME of its own: the preset manager reads the user's files.
class PluginState : public ::testing::Test
{
protected:
    // A fixture member is built before the test body runs, so the temporary home is in place
    // before the first processor or preset manager is created, and it outlives all of them.
    orvelin::test::ScopedTemporaryHome home;
};

// A processor whose every part of the state differs from a fresh one.
void makeEverythingDiffer(VynAudioProcessor& p)
{
    // The fixed seed makes two processors passed through this function end up with the same
    // parameter values. Tests that need them to differ must make further changes afterwards.
    juce::Random random(1234);
    // Snapped to each parameter's steps, as a host or a control would set them (a switch keeps a
    // raw in-between value otherwise).
    for (auto* param : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(param))
            ranged->setValueNotifyingHost(ranged->convertTo0to1(ranged->convertFrom0to1(random.nextFloat())));

    // Two programs are stored, at bank 1 slot 2 (index 10) and at bank 0 slot 0 (index 0). The
    // changed sustain tells them apart, so a restore that swapped them would be noticed. Index 0
    // matters again later: it is the first program element, the one that the unreadable-value test
    // damages.
    auto program = orvelin::test::makeFullyPopulatedPreset();
    p.getPresetManager().saveUserProgram(1, 2, program);
    program.synth.egSustain = 1.25f;
    p.getPresetManager().saveUserProgram(0, 0, program);

    // Two mappings with different ranges and opposite inversion, so a mix-up between them shows in
    // the XML. The unreadable-value test later expects exactly one of the two to be dropped.
    p.getMidiLearn().assign(74, "SYNTH_VCF_CUTOFF", 0.2f, 0.9f, true);
    p.getMidiLearn().assign(1, "DELAY_MIX", 0.0f, 0.5f, false);
    p.getEditorLink().setEqualizerBand(2, VynDSP::FilterType::Bell, 3150.0f, -7.5f, 2.5f, false);
    p.getEditorLink().addEqualizerBand(VynDSP::FilterType::Bell, 90.0f, 4.0f, 0.8f);
    p.getEditorLink().moveRackSlot(0, 5);
    p.getEditorLink().moveRackSlot(3, 1);
    // Thirteen fields: a leading number, then four groups of two parameter ids and a number.
    p.getEditorLink().setPerformXYConfig(
        "0;SYNTH_EG_DECAY;SYNTH_VCF_RESO;1;LFO_SPEED;LFO_DEPTH;0;DELAY_MIX;REVERB_MIX;1;"
        "FLANGER_SPEED;ARP_GATE;0");
    // The round trip compares the pad targets as well as the text, so the targets are derived from
    // the text here too.
    p.parsePerfXYConfigToTargets(p.getEditorLink().performXYConfig());
    p.getEditorLink().setEditorSize(1800, 831);
    p.getEditorLink().setSeqLocked(true);
    p.getEditorLink().setFxRackLocked(true);
    p.getEditorLink().setBrowsingFavorites(true);
    // The last program of the list. A caller that wants an index other than zero must make sure
    // that the list has more than one entry before calling this.
    p.setCurrentProgramIndex(p.getNumPrograms() - 1);
}
} // namespace

TEST_F(PluginState, RoundTripAcrossInstancesRestoresEverything)
{
    VynAudioProcessor a;
    // Both processors get the same two extra presets. They give the source an index above zero to
    // save, and the target needs a list just as long, since an index outside its list is not taken
    // over.
    for (auto& p : {"Extra One", "Extra Two"})
        a.getPresetManager().presetList.emplace_back().name = p;
    makeEverythingDiffer(a);
    const auto saved = stateOf(a);

    VynAudioProcessor b;
    for (auto& p : {"Extra One", "Extra Two"})
        b.getPresetManager().presetList.emplace_back().name = p;
    restore(b, saved);

    for (auto* param : a.getParameters())
    {
        // The id needed to find the partner in the other processor comes from
        // RangedAudioParameter, so a parameter of another kind stops the test here instead of
        // being skipped.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(param);
        ASSERT_NE(ranged, nullptr);
        const auto id = ranged->getParameterID();
        EXPECT_EQ(b.getValueTreeState().getParameter(id)->getValue(), param->getValue()) << id;
        // What the audio thread reads follows too.
        EXPECT_EQ(plainValue(b, id), plainValue(a, id)) << id;
    }
    // Programs are compared through presetToXml, so every attribute that a preset writes takes
    // part without a list of fields to maintain here.
    for (int i = 0; i < VynDSP::PresetManager::numUserPrograms; ++i)
        EXPECT_EQ(xmlText(*VynDSP::PresetManager::presetToXml(b.getPresetManager().userPrograms[i])),
                  xmlText(*VynDSP::PresetManager::presetToXml(a.getPresetManager().userPrograms[i])))
            << "program " << i;
    EXPECT_EQ(xmlText(*b.getMidiLearn().saveToXml()), xmlText(*a.getMidiLearn().saveToXml()));
    EXPECT_EQ(xmlText(*ProcessorProbe::masterEqualizer(b).saveToXml()),
              xmlText(*ProcessorProbe::masterEqualizer(a).saveToXml()));
    for (int i = 0; i < VynDSP::FXRackEngine::numSlots; ++i)
        EXPECT_EQ(b.getEditorLink().rackSlotAt(i), a.getEditorLink().rackSlotAt(i));
    // The rack order is checked twice: slot by slot as the editor reports it, and as the packed
    // value in the rack engine. Agreement on one side alone would not show that the restored order
    // reached the engine.
    EXPECT_EQ(ProcessorProbe::fxRackEngine(b).packedSlotOrder.load(),
              ProcessorProbe::fxRackEngine(a).packedSlotOrder.load());
    EXPECT_EQ(b.getEditorLink().performXYConfig(), a.getEditorLink().performXYConfig());
    for (int pad = 0; pad < VynAudioProcessor::numPads; ++pad)
    {
        EXPECT_EQ(b.getPerfPadTarget(pad).xTarget, a.getPerfPadTarget(pad).xTarget);
        EXPECT_EQ(b.getPerfPadTarget(pad).yTarget, a.getPerfPadTarget(pad).yTarget);
    }
    EXPECT_EQ(b.getEditorLink().editorWidth(), 1800);
    EXPECT_EQ(b.getEditorLink().editorHeight(), 831);
    EXPECT_TRUE(b.getEditorLink().seqLocked());
    EXPECT_TRUE(b.getEditorLink().fxRackLocked());
    EXPECT_TRUE(b.getEditorLink().browsingFavorites());
    EXPECT_EQ(b.getCurrentProgram(), a.getCurrentProgram());

    // And the second instance writes the same document back.
    EXPECT_EQ(unwrap(stateOf(b))->toString(), unwrap(saved)->toString());
}

TEST_F(PluginState, DocumentHoldsEachOwnChildOnceAndTheProgramsAsPresetElements)
{
    // The sequence save, restore, assign, restore, assign makes sure that the tree already holds
    // children from an earlier document when the final state is written. Appending without
    // removing the old ones would give a count of 2 below.
    VynAudioProcessor p;
    // A restored document leaves its children in the parameter tree; they are written afresh.
    restore(p, stateOf(p));
    p.getMidiLearn().assign(20, "REVERB_MIX", 0.0f, 1.0f, false);
    restore(p, stateOf(p));
    p.getMidiLearn().assign(21, "DELAY_MIX", 0.0f, 1.0f, false);
    const auto xml = unwrap(stateOf(p));
    ASSERT_NE(xml, nullptr);

    for (const char* tag : {"UserPrograms", "MIDILearnState", "MasterEqualizer", "SequencerSteps"})
    {
        int count = 0;
        for (auto* child : xml->getChildWithTagNameIterator(tag))
            count += child != nullptr ? 1 : 0;
        EXPECT_EQ(count, 1) << tag;
    }
    // Controller 20 came back through the restore and controller 21 was assigned after it. Two
    // entries show that the element was written from the current mappings and not copied from the
    // restored tree, which knew only controller 20.
    EXPECT_EQ(xml->getChildByName("MIDILearnState")->getNumChildElements(), 2);
    // The version is expected as the very first attribute of the root, not merely as one of them.
    EXPECT_EQ(xml->getAttributeName(0), "stateVersion");

    const auto* programs = xml->getChildByName("UserPrograms");
    ASSERT_EQ(programs->getNumChildElements(), 16);
    const auto* last = programs->getChildElement(15);
    EXPECT_TRUE(last->hasTagName("P"));
    // Every preset attribute, then the index and the name.
    const int n = last->getNumAttributes();
    // The order is part of the check: the preset attributes come first, i is next to last and n is
    // last. For the sixteenth program i is 15 and the name is bank B, place 8.
    EXPECT_EQ(n, VynDSP::PresetXml::numAttributes + 2);
    EXPECT_EQ(last->getAttributeName(n - 2), "i");
    EXPECT_EQ(last->getIntAttribute("i"), 15);
    EXPECT_EQ(last->getAttributeName(n - 1), "n");
    EXPECT_EQ(last->getStringAttribute("n"), "Program B-8");
}

// Written by the code before the user programs carried their presets: every parameter set from
// the file, and each program (index and name only) filled from the defaults.
TEST_F(PluginState, StateWrittenBeforeProgramsHeldPresetsStillLoads)
{
    juce::MemoryBlock blob;
    ASSERT_TRUE(fixture("StateWithProgramNamesOnly.state").loadFileAsData(blob));

    VynAudioProcessor p;
    auto program = orvelin::test::makeFullyPopulatedPreset();
    // Slot 4 is filled beforehand so that the fallback is visible: if the load left the slot
    // alone, the populated preset would still be there and the comparison at the end would fail.
    p.getPresetManager().saveUserProgram(0, 4, program);
    restore(p, blob);

    EXPECT_NEAR(plainValue(p, "SYNTH_EG_SUSTAIN"), 3.5f, 1e-6f);
    EXPECT_NEAR(plainValue(p, "SYNTH_VCF_CUTOFF"), 6.25f, 1e-6f);
    EXPECT_NEAR(plainValue(p, "DELAY_TIME"), 0.8f, 1e-6f);
    EXPECT_EQ(plainValue(p, "FX_SLOT_1_TYPE"), 9.0f);
    EXPECT_EQ(plainValue(p, "STRINGS_VIBRATO_ON"), 0.0f);
    EXPECT_EQ(plainValue(p, "SYNTH_VOICE_OVERSAMPLING"), 2.0f);
    EXPECT_EQ(p.getEditorLink().editorWidth(), 1540);
    EXPECT_EQ(p.getEditorLink().editorHeight(), 720);
    // The expected content of slot 4 is a default preset, put through
    // resolveVcoFilterEnvDefaults() and carrying the name that belongs to index 4, bank A place 5.
    auto defaults = VynDSP::PresetData {};
    defaults.synth.resolveVcoFilterEnvDefaults();
    defaults.name = "Program A-5";
    EXPECT_EQ(xmlText(*VynDSP::PresetManager::presetToXml(p.getPresetManager().userPrograms[4])),
              xmlText(*VynDSP::PresetManager::presetToXml(defaults)));
}

TEST_F(PluginState, VersionOneDocumentMigrates)
{
    const auto xml = juce::parseXML(fixture("StateVersion1.xml"));
    ASSERT_NE(xml, nullptr);
    VynAudioProcessor p;
    // Both switches are set to the opposite of what the document should produce, so a value that
    // was simply left alone cannot pass.
    setPlainValue(p, "STRINGS_VIBRATO_ON", 1.0f);
    setPlainValue(p, "STRINGS_ENSEMBLE_ON", 0.0f);
    setPlainValue(p, "SYNTH_VCF_CUTOFF", 9.0f); // not in the document: back to its default
    p.getEditorLink().setEqualizerBand(1, VynDSP::FilterType::Bell, 222.0f, 3.0f, 1.0f, true);
    // Taken after the band was changed and before the restore. The last check compares with it:
    // this document must leave the equalizer as it was, unlike the cutoff, which goes back to its
    // default.
    const auto equalizerBefore = xmlText(*ProcessorProbe::masterEqualizer(p).saveToXml());
    restore(p, *xml);

    EXPECT_NEAR(plainValue(p, "SYNTH_EG_SUSTAIN"), 3.5f, 1e-6f);
    EXPECT_EQ(plainValue(p, "STRINGS_VIBRATO_ON"), 0.0f);  // "off" was 1
    EXPECT_EQ(plainValue(p, "STRINGS_ENSEMBLE_ON"), 1.0f); // "off" was 0
    EXPECT_EQ(plainValue(p, "SYNTH_VOICE_OVERSAMPLING"), 1.0f);
    EXPECT_EQ(plainValue(p, "SYNTH_VCF_CUTOFF"), 5.0f);
    EXPECT_EQ(p.getEditorLink().editorWidth(), 1260);
    EXPECT_EQ(p.getEditorLink().editorHeight(), 690);
    EXPECT_TRUE(p.getEditorLink().browsingFavorites());
    // The first rack position sits in the lowest four bits, so 0x012345 reads from the right as
    // the order 5,4,3,2,1,0.
    EXPECT_EQ(ProcessorProbe::fxRackEngine(p).packedSlotOrder.load(), 0x012345u);

    EXPECT_EQ(p.getPresetManager().userPrograms[3].name, "Program A-4");
    EXPECT_EQ(p.getPresetManager().userPrograms[3].synth.egSustain, 2.25f);
    const auto mapping = p.getMidiLearn().getMapping(74);
    EXPECT_EQ(mapping.paramID, "SYNTH_VCF_CUTOFF");
    EXPECT_EQ(mapping.minValue, 0.25f);
    EXPECT_TRUE(mapping.inverted);
    EXPECT_EQ(xmlText(*ProcessorProbe::masterEqualizer(p).saveToXml()), equalizerBefore);
}

TEST_F(PluginState, VoiceOversamplingIsRenumberedUpToVersionTwo)
{
    // One stored value and the plain value it must become. Up to version 2 the number moves down
    // by one and stops at zero: 2 and 2.4 both give 1, while 1.4 and 0 give 0. A document without
    // a version is treated the same way, and version 3 keeps 2 as 2.
    struct Case
    {
        const char* version; // nullptr: no version attribute
        const char* stored;  // nullptr: no value attribute
        float expected;
    };
    const Case cases[] = {
        {nullptr, "2", 1.0f}, {"2", "2", 1.0f},     {"2", "2.4", 1.0f}, {"2", "1.4", 0.0f},
        {"2", "0", 0.0f},     {"2", nullptr, 0.0f}, {"3", "2", 2.0f},   {"3", "0", 0.0f},
    };
    for (const auto& c : cases)
    {
        // The document is built by hand with a single parameter, because the version or the value
        // has to be absent altogether in some rows, which is different from being empty.
        juce::XmlElement xml("Parameters");
        if (c.version != nullptr)
            xml.setAttribute("stateVersion", c.version);
        auto* child = xml.createNewChildElement("PARAM");
        child->setAttribute("id", "SYNTH_VOICE_OVERSAMPLING");
        if (c.stored != nullptr)
            child->setAttribute("value", c.stored);

        VynAudioProcessor p;
        // Starting at 2 means that the rows expecting 0 or 1 pass only if the restore really wrote
        // a value, including the row whose PARAM has no value attribute.
        setPlainValue(p, "SYNTH_VOICE_OVERSAMPLING", 2.0f);
        restore(p, xml);
        EXPECT_EQ(plainValue(p, "SYNTH_VOICE_OVERSAMPLING"), c.expected)
            << "version " << (c.version ? c.version : "none") << ", value " << (c.stored ? c.stored : "none");
    }
}

TEST_F(PluginState, SlotOrderIsTakenOnlyAsAPermutation)
{
    struct Case
    {
        const char* text;
        // Four bits for each position, the first position lowest: "1, 0, 2, 3, 4, 5" packs to
        // 0x543201.
        uint64_t packed;
    };
    // 0x054321 is the order 1,2,3,4,5,0 that the processor holds before each restore.
    const Case cases[] = {
        {"5,4,3,2,1,0", 0x012345u},
        {"1, 0, 2, 3, 4, 5", 0x543201u},
        {"0,0,1,2,3,4", 0x054321u},
        {"1,2,3", 0x054321u},
        {"0,1,2,3,4,6", 0x054321u},
        {"a,1,2,3,4,5", 0x543210u},
        {"", 0x054321u},
    };
    for (const auto& c : cases)
    {
        VynAudioProcessor p;
        // Moving the first slot to the end gives an order that no accepted row produces, so "kept"
        // can be told from "replaced" and also from "reset to the plain order".
        p.getEditorLink().moveRackSlot(0, 5);
        ASSERT_EQ(ProcessorProbe::fxRackEngine(p).packedSlotOrder.load(), 0x054321u);
        auto xml = unwrap(stateOf(p));
        xml->setAttribute("fxOrder", c.text);
        xml->setAttribute("uiWidth", 1300); // the rest of the document is taken all the same
        restore(p, *xml);
        EXPECT_EQ(ProcessorProbe::fxRackEngine(p).packedSlotOrder.load(), c.packed) << c.text;
        EXPECT_EQ(p.getEditorLink().editorWidth(), 1300) << c.text;
    }
}

TEST_F(PluginState, RootFieldsTakeTheirDefaultsOrKeepTheirValues)
{
    VynAudioProcessor p;
    // The list needs a second entry for index 1 to be a program that can be selected and then
    // kept.
    p.getPresetManager().presetList.emplace_back().name = "Second";
    p.setCurrentProgramIndex(1);
    p.getEditorLink().setBrowsingFavorites(true);
    p.getEditorLink().setPerformXYConfig("1;A;B;0;C;D;0;E;F;0;G;H;0");
    p.getEditorLink().setSeqLocked(true);
    p.getEditorLink().setFxRackLocked(true);

    juce::XmlElement bare("Parameters");
    // Far outside the list, so the restore must ignore it and stay on program 1. Everything else
    // is absent from this document. Favorites and the pad text keep their values, while both locks
    // and the editor size go to their defaults.
    bare.setAttribute("currentPresetIndex", 9999);
    restore(p, bare);
    EXPECT_EQ(p.getCurrentProgram(), 1);
    EXPECT_TRUE(p.getEditorLink().browsingFavorites());
    EXPECT_EQ(p.getEditorLink().performXYConfig(), "1;A;B;0;C;D;0;E;F;0;G;H;0");
    EXPECT_FALSE(p.getEditorLink().seqLocked());
    EXPECT_FALSE(p.getEditorLink().fxRackLocked());
    EXPECT_EQ(p.getEditorLink().editorWidth(), 1260);
    EXPECT_EQ(p.getEditorLink().editorHeight(), 690);

    // An empty pad text is not written at all, not even the one an earlier restore left in the
    // parameter tree.
    auto withPads = unwrap(stateOf(p));
    ASSERT_EQ(withPads->getStringAttribute("performXYConfig"), "1;A;B;0;C;D;0;E;F;0;G;H;0");
    restore(p, *withPads);
    p.getEditorLink().setPerformXYConfig({});
    EXPECT_FALSE(unwrap(stateOf(p))->hasAttribute("performXYConfig"));
}

TEST_F(PluginState, ProgramsAreRestoredOnlyForIndicesZeroToFifteen)
{
    VynAudioProcessor p;
    juce::XmlElement xml("Parameters");
    auto* programs = xml.createNewChildElement("UserPrograms");
    // Only 3 is a valid index. The other two would both disturb slot 15 if they were forced into
    // range: 17 by clamping to 15, and -1 by keeping its low four bits.
    for (int index : {3, 17, -1})
    {
        auto preset = orvelin::test::makeFullyPopulatedPreset();
        // Gives each element its own mix value: 5 for index 3, 19 for 17 and 1 for -1. The 5 found
        // in slot 3 afterwards therefore identifies which element was loaded there.
        preset.delayMix = static_cast<float>(index + 2);
        auto element = VynDSP::PresetManager::presetToXml(preset);
        element->setTagName("P");
        // Only the index is set, not n, yet slot 3 must end up with the name Program A-4.
        element->setAttribute("i", index);
        // addChildElement takes ownership of the raw pointer, hence the release().
        programs->addChildElement(element.release());
    }
    const auto untouched = xmlText(*VynDSP::PresetManager::presetToXml(p.getPresetManager().userPrograms[15]));
    restore(p, xml);

    EXPECT_EQ(p.getPresetManager().userPrograms[3].name, "Program A-4");
    EXPECT_EQ(p.getPresetManager().userPrograms[3].delayMix, 5.0f);
    EXPECT_EQ(xmlText(*VynDSP::PresetManager::presetToXml(p.getPresetManager().userPrograms[15])), untouched);
}

// A state that is no document at all, or not ours, changes nothing.
TEST_F(PluginState, StateThatIsNoDocumentLeavesTheProcessorAsItWas)
{
    VynAudioProcessor source;
    makeEverythingDiffer(source);
    const auto good = stateOf(source);

    VynAudioProcessor p;
    // Both processors get the same content first, then p is moved away from it by several edits.
    // If any rejected blob were applied, even in part, the state of p would drift towards the good
    // one and differ from before.
    makeEverythingDiffer(p);
    setPlainValue(p, "SYNTH_VCF_CUTOFF", 2.0f);
    p.getEditorLink().removeEqualizerBand(0);
    p.getMidiLearn().assign(7, "TOTAL_VOLUME", 0.0f, 1.0f, false);
    p.getEditorLink().setEditorSize(1400, p.getEditorLink().editorHeight());
    // Leaves a mutation origin behind, which is checked separately below: a restore that cleared
    // it before finding out that the root is foreign would otherwise go unseen. It has to come
    // before the snapshot.
    p.mutateCurrentPreset(0.18f);
    const auto before = stateOf(p);

    // The content is complete and valid and only the root's tag name differs, so the name alone
    // must be enough to refuse the whole document.
    auto otherRoot = unwrap(good);
    otherRoot->setTagName("Settings");
    restore(p, *otherRoot);
    EXPECT_TRUE(stateOf(p) == before);
    EXPECT_TRUE(ProcessorProbe::mutationOriginValid(p));

    // Cut short anywhere, and blobs that are no wrapped document at all.
    for (size_t length : {good.getSize() - 2, good.getSize() - 20, good.getSize() / 2, size_t(100), size_t(9)})
    {
        p.setStateInformation(good.getData(), static_cast<int>(length));
        EXPECT_TRUE(stateOf(p) == before) << "cut to " << length << " bytes";
    }
    // Well-formed XML with the right root name but no binary header in front. It must not be taken
    // as a state, so the width of 1300 must not appear.
    const char text[] = "<Parameters uiWidth=\"1300\"/>";
    p.setStateInformation(text, sizeof(text));
    // Covers an empty state in both forms: no pointer at all, and a valid pointer with a length of
    // zero.
    p.setStateInformation(nullptr, 0);
    p.setStateInformation(good.getData(), 0);
    EXPECT_TRUE(stateOf(p) == before);

    // The good one is taken.
    restore(p, good);
    // Shows that the refusals above depended on the input: the same processor still takes the
    // complete blob, and then writes it back byte for byte.
    EXPECT_TRUE(stateOf(p) == good);
}

// A host's copy of the state may hold bytes that are not UTF-8 (a stray byte in a name, a lead
// byte whose continuation was cut off): it is read as text a file would be, never past its end.
TEST_F(PluginState, StateTextThatIsNotUtf8IsReadWithinItsBytes)
{
    VynAudioProcessor source;
    makeEverythingDiffer(source);
    const auto good = stateOf(source);

    // Bytes that are not UTF-8 in an attribute the state does not know (and keeps): a Latin-1
    // letter, and continuation bytes with no lead byte (JUCE's parser loops forever on those).
    // They read as Windows-1252 characters, and everything else restores.
    struct Stray
    {
        // Exactly four bytes each, to fit the placeholder below. The first row reads the same in
        // Latin-1 and Windows-1252. The second pins the choice down: 0x8a and 0x82 are control
        // codes in Latin-1 but a letter and a quotation mark in Windows-1252.
        const char* bytes;
        const char* expected;
    };
    for (const auto& stray :
         {Stray {"Caf\xe9", "Caf\xc3\xa9"}, Stray {"\xa6\x8a\xbb\x82", "\xc2\xa6\xc5\xa0\xc2\xbb\xe2\x80\x9a"}})
    {
        auto marked = unwrap(good);
        // The four placeholder characters survive XML writing unescaped and are overwritten in the
        // finished blob. The length stays the same, so the length in the header stays right.
        // Setting the bytes through a juce::String would not work, as it would store valid text.
        marked->setAttribute("note", "@@@@");
        auto blob = wrap(*marked);
        auto* bytes = static_cast<char*>(blob.getData());
        const auto at = std::string(bytes, blob.getSize()).find("@@@@");
        ASSERT_NE(at, std::string::npos);
        std::memcpy(bytes + at, stray.bytes, 4);

        VynAudioProcessor p;
        restore(p, blob);
        const auto restored = unwrap(stateOf(p));
        EXPECT_EQ(restored->getStringAttribute("note"), juce::String::fromUTF8(stray.expected));
        // With the extra attribute gone, the rest must equal the good document, which shows that
        // the stray bytes cost no other field.
        restored->removeAttribute("note");
        EXPECT_EQ(restored->toString(), unwrap(good)->toString());
    }

    // Lead bytes that promise more bytes than the text holds, at its very end.
    VynAudioProcessor q;
    const auto before = stateOf(q);
    // Each tail ends the text in the middle of a character: 0xf0 announces four bytes and has one,
    // 0xe2 0x82 has two of three. 0xff does not occur in valid UTF-8 at all.
    for (const char* tail : {"\xf0", "\xf4\x8f", "\xe2\x82", "\xc3", "\xff"})
    {
        // The document also breaks off inside an attribute. The width stands before the break, so
        // a reader that applied fields as it met them would change the editor size; the state must
        // stay as it was.
        const auto text = std::string("<Parameters uiWidth=\"1300\" note=\"") + tail;
        // The header is written by hand because wrap() would add a zero byte after the text. Here
        // the incomplete character is the last thing in the block, so reading on would leave the
        // block.
        juce::MemoryBlock blob;
        {
            // The inner scope matters: the stream trims the block to the bytes written when it is
            // destroyed, so the blob has its right size only after the closing brace.
            juce::MemoryOutputStream out(blob, false);
            out.writeInt(0x21324356);
            out.writeInt(static_cast<int>(text.size()));
            out.write(text.data(), text.size());
        }
        restore(q, blob);
        EXPECT_TRUE(stateOf(q) == before) << "text ending in byte " << int(static_cast<unsigned char>(tail[0]));
    }
}

TEST_F(PluginState, ChangedMappingSurvivesASecondRoundTrip)
{
    VynAudioProcessor p;
    // The first mapping goes through a save and restore so that it also sits in the parameter
    // tree. Then the same controller is given another target; the next save must carry the new one
    // and not the leftover.
    p.getMidiLearn().assign(11, "SYNTH_VCF_RESO", 0.0f, 1.0f, false);
    restore(p, stateOf(p));
    p.getMidiLearn().assign(11, "LFO_DEPTH", 0.1f, 0.6f, true);
    const auto saved = stateOf(p);

    VynAudioProcessor q;
    restore(q, saved);
    EXPECT_EQ(q.getMidiLearn().getMapping(11).paramID, "LFO_DEPTH");
    EXPECT_TRUE(q.getMidiLearn().getMapping(11).inverted);
    // Counting over all 128 controllers rules out that the old mapping came along under another
    // number; checking controller 11 alone would not.
    int mappings = 0;
    for (int cc = 0; cc < 128; ++cc)
        mappings += q.getMidiLearn().getMapping(cc).paramID.isNotEmpty() ? 1 : 0;
    EXPECT_EQ(mappings, 1);
}

namespace
{
// Steps as the sequencer page draws them, away from any pattern.
void drawSteps(VynAudioProcessor& p)
{
    auto& seq = p.getEditorLink().sequencer();
    // Starts from default-made steps, so nothing of an earlier pattern remains in what is drawn.
    seq.restore({});
    for (int i = 0; i < SequencerLink::maxSteps; ++i)
    {
        // Levels run through eleven different values from 0 to 1: step 1 gets 0.7, step 2 gets 0.3
        // (14 % 11 = 3) and step 3 gets 1.0. Shapes repeat every five steps and every third gate
        // is closed, so a shifted or swapped list shows up quickly.
        seq.setLevel(i, static_cast<float>((i * 7) % 11) / 10.0f);
        seq.setShape(i, i % 5);
        seq.setGate(i, i % 3 != 0);
    }
}

// Compares the engine that the processor runs with the steps captured from the editor's side. The
// pattern number is included, because drawn steps must not come back labelled as a pattern.
void expectSameSteps(const VynDSP::ShaperStepEngine& got, const VynDSP::PluginState::SequencerSteps& want)
{
    EXPECT_EQ(got.currentPatternIndex, want.pattern);
    for (int i = 0; i < VynDSP::ShaperStepEngine::maxSteps; ++i)
    {
        EXPECT_EQ(got.levels[i], want.levels[i]) << "step " << i;
        EXPECT_EQ(got.shapes[i], want.shapes[i]) << "step " << i;
        EXPECT_EQ(got.gates[i], want.gates[i]) << "step " << i;
    }
}
} // namespace

// Steps drawn on the sequencer page belong to no parameter; a restart must not trade them for
// the start-up preset's pattern, which is still waiting to be installed when the state arrives.
TEST_F(PluginState, DrawnSequencerStepsSurviveARestart)
{
    VynAudioProcessor a;
    drawSteps(a);
    a.getEditorLink().setSeqLocked(true);
    const auto saved = stateOf(a);

    VynAudioProcessor b;
    // Leaves a pattern request pending before the state arrives. The restored steps must win over
    // it, whichever of the two the processor gets to first.
    b.getEditorLink().sequencer().requestPattern(5);
    restore(b, saved);
    // Restore comes before prepareToPlay, and one block is then processed, because the pending
    // steps are to be looked at after the audio side has had its chance to install them.
    b.prepareToPlay(48000.0, 256);
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    b.processBlock(buffer, midi);

    EXPECT_TRUE(b.getEditorLink().seqLocked());
    expectSameSteps(ProcessorProbe::shaperStepEngine(b), a.getEditorLink().sequencer().capture());
}

TEST_F(PluginState, UnusableSequencerStepsKeepTheStepsTheSequencerHas)
{
    VynAudioProcessor source;
    drawSteps(source);
    const auto good = unwrap(stateOf(source));
    // Builds a comma-separated list whose first entry is given and whose other entries are all
    // alike: list("7", 32, "0") is a 7 followed by 31 zeros. With a count of 31 the list is one
    // entry short.
    const auto list = [](juce::String first, int count, const juce::String& rest)
    {
        for (int i = 1; i < count; ++i)
            first << "," << rest;
        return first;
    };
    struct Case
    {
        const char* attribute;
        juce::String text;
    };
    // Each row spoils one list: wrong length, not a number, or a value outside what a step can
    // hold. The other lists stay good, yet the whole element must be refused, since the comparison
    // below covers levels, shapes and gates together.
    const Case cases[] = {
        {"levels", list("0.5", 31, "0.5")}, {"levels", list("nan", 32, "0.5")}, {"levels", list("1.5", 32, "0.5")},
        {"shapes", list("7", 32, "0")},     {"shapes", list("x", 32, "0")},     {"gates", list("0.5", 32, "1")},
    };
    for (const auto& c : cases)
    {
        // A copy for each row, so that the damage of one row does not reach the next.
        auto xml = std::make_unique<juce::XmlElement>(*good);
        xml->getChildByName("SequencerSteps")->setAttribute(c.attribute, c.text);
        VynAudioProcessor p;
        const auto before = unwrap(stateOf(p));
        restore(p, *xml);
        const auto after = unwrap(stateOf(p));
        EXPECT_EQ(xmlText(*after->getChildByName("SequencerSteps")), xmlText(*before->getChildByName("SequencerSteps")))
            << c.attribute << " = " << c.text;
    }

    // A pattern number that is no number costs only itself: the steps are taken, from no pattern.
    auto xml = std::make_unique<juce::XmlElement>(*good);
    xml->getChildByName("SequencerSteps")->setAttribute("pattern", "two");
    VynAudioProcessor p;
    restore(p, *xml);
    auto expected = std::make_unique<juce::XmlElement>(*good->getChildByName("SequencerSteps"));
    // The number -1 is how the state writes steps that belong to no pattern. All other attributes
    // are expected exactly as the source wrote them.
    expected->setAttribute("pattern", -1);
    EXPECT_EQ(xmlText(*unwrap(stateOf(p))->getChildByName("SequencerSteps")), xmlText(*expected));
}

namespace
{
// The default is stored normalised between 0 and 1, so it is converted to the parameter's own
// units to be comparable with plainValue().
float defaultPlain(VynAudioProcessor& p, const char* id)
{
    auto* parameter = p.getValueTreeState().getParameter(id);
    return parameter->convertFrom0to1(parameter->getDefaultValue());
}

// The user's files in the data folder, by relative path, with their bytes.
std::map<juce::String, juce::String> userFiles()
{
    // The map sorts by path, so two snapshots compare equal whatever order the folder listing came
    // in. A file that was added, removed, renamed or rewritten makes them differ.
    std::map<juce::String, juce::String> files;
    const auto folder = VynDSP::PresetManager::productFolder();
    for (const auto& file : folder.findChildFiles(juce::File::findFiles, true))
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData(bytes);
        // Base64 keeps arbitrary bytes, zeros included, intact inside a juce::String.
        files[file.getRelativePathFrom(folder)] = bytes.toBase64Encoding();
    }
    return files;
}
} // namespace

// One value that cannot be read falls back on its own, to its default or to what the processor
// held, and everything else in the state is restored: each row restores a state with one bad
// value into a fresh processor, compares the state it then writes with the good one (the
// bad value's place left out) and checks the fallback. No user file changes on the way.
TEST_F(PluginState, OneUnreadableValueFallsBackAloneAndTheRestIsRestored)
{
    {
        // Adds a user preset before the snapshot, to give the file comparison something to work
        // on. The block ends the manager's life before any processor with a manager of its own is
        // created.
        VynDSP::PresetManager manager;
        VynDSP::PresetData kept;
        kept.name = "Kept Lead";
        manager.addCustomPreset(kept);
    }
    const auto filesBefore = userFiles();

    VynAudioProcessor source;
    makeEverythingDiffer(source);
    ProcessorProbe::presetGainTrim(source) = 1.5f;
    const auto good = stateOf(source);

    using Edit = std::function<void(juce::XmlElement&)>;
    using Check = std::function<bool(VynAudioProcessor&, const juce::XmlElement& good)>;
    // Expects the parameter to be present, as it is in the good state. The returned lambda copies
    // the pointers only, which is fine for the string literals used in the table.
    auto setParam = [](const char* id, const char* value) -> Edit
    { return [=](juce::XmlElement& root) { paramChild(root, id)->setAttribute("value", value); }; };
    auto forgetParam = [](const char* id) -> Edit
    {
        return [=](juce::XmlElement& root)
        {
            // The child can be missing: the removed parameter of one row exists only in the
            // damaged document, while this edit is also applied to the good one.
            if (auto* child = paramChild(root, id))
                root.removeChildElement(child, true);
        };
    };
    auto setRoot = [](const char* name, const char* value) -> Edit
    { return [=](juce::XmlElement& root) { root.setAttribute(name, value); }; };
    auto forgetRoot = [](const char* name) -> Edit
    { return [=](juce::XmlElement& root) { root.removeAttribute(name); }; };
    // Damages the first child of the named element: the first program, the first mapping or the
    // first equalizer band.
    auto setIn = [](const char* childTag, const char* name, const char* value) -> Edit
    {
        return [=](juce::XmlElement& root)
        { root.getChildByName(childTag)->getFirstChildElement()->setAttribute(name, value); };
    };
    auto forgetChild = [](const char* tag) -> Edit
    { return [=](juce::XmlElement& root) { root.deleteAllChildElementsWithTagName(tag); }; };
    // For a bad value that influences a second place as well, so that both can be left out of the
    // comparison.
    auto both = [](Edit a, Edit b) -> Edit
    {
        return [=](juce::XmlElement& root)
        {
            a(root);
            b(root);
        };
    };
    auto isDefault = [](const char* id) -> Check
    { return [=](VynAudioProcessor& p, const juce::XmlElement&) { return plainValue(p, id) == defaultPlain(p, id); }; };
    // Returns the number of children in the state p writes now, then the number in the saved
    // document, in that order.
    auto childCount = [](VynAudioProcessor& p, const juce::XmlElement& root, const char* tag)
    {
        const auto now = unwrap(stateOf(p));
        return std::pair {now->getChildByName(tag)->getNumChildElements(),
                          root.getChildByName(tag)->getNumChildElements()};
    };
    // An untouched processor provides the values that a fresh one holds, for the rows whose
    // fallback is "what the processor had" and not a parameter default.
    VynAudioProcessor fresh;
    const auto freshProgram0 = xmlText(*VynDSP::PresetManager::presetToXml(fresh.getPresetManager().userPrograms[0]));
    const float freshTrim = ProcessorProbe::presetGainTrim(fresh);
    // The text that a default preset writes for this attribute; a program with NaN there must fall
    // back to it and keep its other values.
    const auto defaultS19 = VynDSP::PresetManager::presetToXml(VynDSP::PresetData {})->getStringAttribute("s19");

    // bad makes the damage, forget removes the damaged place from both documents before they are
    // compared, and fellBack then looks at that place by itself. Without the last, a wrong
    // fallback would be hidden by the removal.
    struct Case
    {
        const char* what;
        Edit bad;    // the one unreadable value
        Edit forget; // its place, left out of the comparison
        Check fellBack;
    };
    const Case cases[] = {
        {"parameter value that is no number", setParam("REVERB_MIX", "loud"), forgetParam("REVERB_MIX"),
         isDefault("REVERB_MIX")},
        {"NaN parameter value", setParam("SYNTH_VCF_CUTOFF", "nan"), forgetParam("SYNTH_VCF_CUTOFF"),
         isDefault("SYNTH_VCF_CUTOFF")},
        {"infinite parameter value", setParam("SYNTH_EG_SUSTAIN", "-inf"), forgetParam("SYNTH_EG_SUSTAIN"),
         isDefault("SYNTH_EG_SUSTAIN")},
        {"parameter value beyond a float", setParam("DELAY_TIME", "1e999"), forgetParam("DELAY_TIME"),
         isDefault("DELAY_TIME")},
        {"hexadecimal parameter value", setParam("SYNTH_VCF_RESO", "0x10"), forgetParam("SYNTH_VCF_RESO"),
         isDefault("SYNTH_VCF_RESO")},
        {"NaN value of a parameter that is gone",
         [](juce::XmlElement& root)
         {
             // Nothing in the processor corresponds to this id, so there is no fallback to look
             // at. The row proves that the unusable value does not disturb the rest.
             auto* gone = root.createNewChildElement("PARAM");
             gone->setAttribute("id", "A_KNOB_THAT_WAS_REMOVED");
             gone->setAttribute("value", "nan");
         },
         forgetParam("A_KNOB_THAT_WAS_REMOVED"), [](VynAudioProcessor&, const juce::XmlElement&) { return true; }},
        {"width that is no number", setRoot("uiWidth", "wide"), forgetRoot("uiWidth"),
         [](VynAudioProcessor& p, const juce::XmlElement&) { return p.getEditorLink().editorWidth() == 1260; }},
        {"NaN current program", setRoot("currentPresetIndex", "nan"), forgetRoot("currentPresetIndex"),
         [](VynAudioProcessor& p, const juce::XmlElement&) { return p.getCurrentProgram() == 0; }},
        {"lock that is no flag", setRoot("seqLocked", "maybe"), forgetRoot("seqLocked"),
         [](VynAudioProcessor& p, const juce::XmlElement&) { return !p.getEditorLink().seqLocked(); }},
        // Read as version 1, whose only difference is the numbering of the oversampling choice.
        {"NaN version", setRoot("stateVersion", "NaN"),
         both(forgetRoot("stateVersion"), forgetParam("SYNTH_VOICE_OVERSAMPLING")),
         [](VynAudioProcessor&, const juce::XmlElement&) { return true; }},
        {"trim that is no number", setRoot("presetGainTrim", "loud"), forgetRoot("presetGainTrim"),
         [=](VynAudioProcessor& p, const juce::XmlElement&) { return ProcessorProbe::presetGainTrim(p) == freshTrim; }},
        {"trim beyond any preset's", setRoot("presetGainTrim", "1e30"), forgetRoot("presetGainTrim"),
         [=](VynAudioProcessor& p, const juce::XmlElement&) { return ProcessorProbe::presetGainTrim(p) == freshTrim; }},
        {"program index that is no number", setIn("UserPrograms", "i", "first"),
         [](juce::XmlElement& root)
         {
             // The element with the unreadable index is the one for program 0, so the first
             // program is taken out of both documents and slot 0 is checked on its own: it must
             // still hold what a fresh processor has.
             auto* programs = root.getChildByName("UserPrograms");
             programs->removeChildElement(programs->getFirstChildElement(), true);
         },
         [=](VynAudioProcessor& p, const juce::XmlElement&) {
             return xmlText(*VynDSP::PresetManager::presetToXml(p.getPresetManager().userPrograms[0])) == freshProgram0;
         }},
        {"NaN in a program", setIn("UserPrograms", "s19", "nan"),
         [](juce::XmlElement& root)
         { root.getChildByName("UserPrograms")->getFirstChildElement()->removeAttribute("s19"); },
         [=](VynAudioProcessor& p, const juce::XmlElement&)
         {
             return VynDSP::PresetManager::presetToXml(p.getPresetManager().userPrograms[0])
                        ->getStringAttribute("s19") == defaultS19;
         }},
        {"controller number that is no number", setIn("MIDILearnState", "cc", "x"), forgetChild("MIDILearnState"),
         [=](VynAudioProcessor& p, const juce::XmlElement& root)
         {
             // A mapping without a usable controller number has nowhere to go and is dropped
             // whole: two were saved, one must remain.
             const auto [now, saved] = childCount(p, root, "MIDILearnState");
             return now == saved - 1;
         }},
        {"band frequency that is no number", setIn("MasterEqualizer", "freq", "x"), forgetChild("MasterEqualizer"),
         [=](VynAudioProcessor& p, const juce::XmlElement& root)
         {
             // A band differs from a mapping here: one with an unreadable frequency is still a
             // band, so the number of bands must not change.
             const auto [now, saved] = childCount(p, root, "MasterEqualizer");
             return now == saved;
         }},
        {"sequencer level that is no number",
         [](juce::XmlElement& root) { root.getChildByName("SequencerSteps")->setAttribute("levels", "x"); },
         forgetChild("SequencerSteps"), [](VynAudioProcessor&, const juce::XmlElement&) { return true; }},
    };

    const auto goodXml = unwrap(good);
    for (const auto& c : cases)
    {
        // Every row gets its own damaged copy and its own new processor, so no fallback can be
        // satisfied by a value left over from the row before.
        auto bad = unwrap(good);
        c.bad(*bad);
        VynAudioProcessor p;
        restore(p, *bad);

        auto restored = unwrap(stateOf(p));
        auto expected = unwrap(good);
        c.forget(*restored);
        c.forget(*expected);
        EXPECT_EQ(xmlText(*restored), xmlText(*expected)) << c.what;
        // The fallback is checked against the undamaged document, since some checks need to know
        // how many children were saved.
        EXPECT_TRUE(c.fellBack(p, *goodXml)) << c.what;
        EXPECT_TRUE(userFiles() == filesBefore) << c.what;
    }
}

// The loaded preset's output trim travels with the state, so the restored session plays at the
// level it was saved at; a state written before the trim was carried keeps the trim the
// processor has, as such states always did.
TEST_F(PluginState, RestoredSessionPlaysAtTheSavedLevel)
{
    // Plays a chord and measures only the second half of the 24 blocks, samples 6144 to 12287,
    // about 0.13 seconds at 48 kHz, so the onset of the notes does not weigh on the result.
    // Silence is reported as -200 dB instead of minus infinity.
    const auto levelDb = [](VynAudioProcessor& p)
    {
        juce::MidiBuffer midi;
        for (int note : {48, 55, 60, 64})
            midi.addEvent(juce::MidiMessage::noteOn(1, note, 0.8f), 0);
        // A block first: selecting a program flushes the voices at the next block.
        orvelin::test::renderBlocks(p, 1, 512);
        const auto audio = orvelin::test::renderBlocks(p, 24, 512, midi);
        return juce::Decibels::gainToDecibels(orvelin::test::rms(audio.getReadPointer(0, 12 * 512), 12 * 512), -200.0f);
    };
    const auto filesBefore = userFiles();

    auto saved = orvelin::test::createPreparedProcessor(48000.0, 512);
    saved->setCurrentProgram(6);
    // A guard for the test itself: with a trim near 0 dB, the restores with and without it would
    // sound alike and the comparison below would prove nothing.
    ASSERT_GT(std::abs(juce::Decibels::gainToDecibels(ProcessorProbe::presetGainTrim(*saved).load())), 1.0f)
        << "program 6 carries a trim";
    // Saved before anything is played, so rendering for the level measurement cannot influence the
    // state.
    const auto state = stateOf(*saved);
    const float savedLevel = levelDb(*saved);

    for (const bool withTrim : {true, false})
    {
        auto xml = unwrap(state);
        if (!withTrim)
            xml->removeAttribute("presetGainTrim");
        auto restored = orvelin::test::createPreparedProcessor(48000.0, 512);
        // Read before the restore, because the run without the attribute must end with exactly
        // this value. It belongs to the new processor and not to the saved one.
        const float trimBefore = ProcessorProbe::presetGainTrim(*restored);
        restore(*restored, *xml);
        const float level = levelDb(*restored);
        if (withTrim)
        {
            EXPECT_EQ(ProcessorProbe::presetGainTrim(*restored).load(), ProcessorProbe::presetGainTrim(*saved).load());
            // The trim is compared exactly, the sound only within 0.05 dB, since the level is
            // measured from rendered audio.
            EXPECT_NEAR(level, savedLevel, 0.05f);
        }
        else
        {
            EXPECT_EQ(ProcessorProbe::presetGainTrim(*restored).load(), trimBefore);
            // Program 6 is trimmed up: without its trim the session plays quieter, as before.
            EXPECT_LT(level, savedLevel - 1.0f);
        }
    }
    EXPECT_TRUE(userFiles() == filesBefore);
}
