/*
 * Covers effect chains as XML, as files and as a list of favourites. Chains go out through
 * presetToXml() or saveChainToFile() and come back through xmlToPreset() or readChainFile(), with
 * missing or odd values replaced and foreign documents refused. The tests that touch the disk
 * create a ScopedTemporaryHome first, so the folders they build and look up belong to that test.
 * Refusals are tried on the chain from marker(), which shows whether the reader changed anything.
 */
#include "TestSupport.h"
#include "ui/rack/chains/FXChainFiles.h"

#include <gtest/gtest.h>

namespace
{
using orvelin::test::ScopedTemporaryHome;
using VynUI::FXChainPreset;
using VynUI::FXSlotSetting;

// Asked anew on each call, so it follows the home in force; call it after the ScopedTemporaryHome
// is set up.
juce::File configFolder()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);
}

// Callers dereference the result, so the text must be well formed. The check is an EXPECT because
// an ASSERT cannot be used in a function that returns a value.
std::unique_ptr<juce::XmlElement> parse(const juce::String& text)
{
    auto xml = juce::XmlDocument::parse(text);
    EXPECT_NE(xml, nullptr) << text;
    return xml;
}

// A record that shows whether a reader touched it.
FXChainPreset marker()
{
    // Name, volume and slot count all differ from the reader's defaults of "Untitled Chain", 7.0
    // and six slots.
    FXChainPreset chain;
    chain.name = "Untouched";
    chain.outVolume = 3.0f;
    chain.slots = {FXSlotSetting {1, false, true, {1, 1, 1, 1, 1}}};
    return chain;
}

juce::StringArray attributeNames(const juce::XmlElement& e)
{
    // In the element's own order, so the tests can pin the order in which the writer sets its
    // attributes.
    juce::StringArray names;
    for (int i = 0; i < e.getNumAttributes(); ++i)
        names.add(e.getAttributeName(i));
    return names;
}

TEST(FXChainFiles, WriterOrdersItsAttributesAndNamesTypesFromTheSlotTypeList)
{
    FXChainPreset chain;
    chain.name = "Mine";
    chain.category = "User";
    // The second slot has a type beyond the list, to see how the writer names it.
    chain.slots = {FXSlotSetting {5, true, true, {1.5f, 2, 3, 4, 9.25f}}, FXSlotSetting {99, true, false, {}}};
    const auto xml = VynUI::presetToXml(chain);
    EXPECT_EQ(xml->getTagName(), "ORVELIN_FX_CHAIN");
    EXPECT_EQ(attributeNames(*xml).joinIntoString(","), "name,category,masterOn,outVolume,softClip");
    ASSERT_EQ(xml->getNumChildElements(), 2);
    const auto* slot = xml->getChildElement(0);
    EXPECT_EQ(attributeNames(*slot).joinIntoString(","), "index,typeId,typeName,enabled,parallel,p0,p1,p2,p3,p4");
    EXPECT_EQ(slot->getStringAttribute("typeName"), "DIMENSION BBD");
    EXPECT_EQ(xml->getChildElement(1)->getStringAttribute("typeName"), "EMPTY");

    // The writer's own "EMPTY" 99 reads back as an empty slot, not as the last module switched on.
    FXChainPreset read;
    // Type 99 is written as it is but read as 16, the empty type, so this round trip is not exact
    // for types out of range.
    ASSERT_TRUE(VynUI::xmlToPreset(*xml, read));
    EXPECT_EQ(read.slots[0].typeId, 5);
    EXPECT_TRUE(read.slots[0].parallel);
    EXPECT_EQ(read.slots[0].p[4], 9.25f);
    EXPECT_EQ(read.slots[1].typeId, 16);
}

// The order a chain was saved in is one attribute after the rack's, written only when the chain
// has one; reading takes a permutation of the six slots and nothing else.
TEST(FXChainFiles, TheSlotOrderIsWrittenWhenThereIsOneAndReadOnlyWhenItIsAPermutation)
{
    FXChainPreset chain;
    chain.slotOrder = std::array<int, 6> {5, 2, 0, 1, 3, 4};
    const auto xml = VynUI::presetToXml(chain);
    EXPECT_EQ(attributeNames(*xml).joinIntoString(","), "name,category,masterOn,outVolume,softClip,slotOrder");
    EXPECT_EQ(xml->getStringAttribute("slotOrder"), "5,2,0,1,3,4");

    struct Row
    {
        const char* text; // nullptr: no attribute
        std::optional<std::array<int, 6>> read;
    };
    // Spaces around the numbers are accepted. A repeated slot, five entries, slot 6 and plain
    // words are refused as a whole, with no attempt to use part of the order.
    const Row rows[] = {
        {"5,2,0,1,3,4", std::array<int, 6> {5, 2, 0, 1, 3, 4}},
        {" 1, 0,2,3,4,5 ", std::array<int, 6> {1, 0, 2, 3, 4, 5}},
        {nullptr, std::nullopt},
        {"0,0,1,2,3,4", std::nullopt},
        {"0,1,2,3,4", std::nullopt},
        {"0,1,2,3,4,6", std::nullopt},
        {"reverb first", std::nullopt},
    };
    for (const auto& row : rows)
    {
        juce::XmlElement root("ORVELIN_FX_CHAIN");
        if (row.text != nullptr)
            root.setAttribute("slotOrder", row.text);
        FXChainPreset read;
        // Filled beforehand, so an empty result shows that the reader clears an old order and does
        // not just leave it.
        read.slotOrder = std::array<int, 6> {};
        // A bad order costs the chain its order, not the whole chain: reading still succeeds.
        ASSERT_TRUE(VynUI::xmlToPreset(root, read));
        EXPECT_EQ(read.slotOrder, row.read) << (row.text != nullptr ? row.text : "(none)");
    }
}

TEST(FXChainFiles, EveryFactoryChainSurvivesAFile)
{
    ScopedTemporaryHome home;
    const auto file = home.folder().getChildFile("chain.vynfx");
    for (const auto& chain : VynUI::getFactoryFXChains())
    {
        // The same file serves all chains, so saving must also replace what is there.
        ASSERT_TRUE(VynUI::saveChainToFile(file, chain));
        FXChainPreset read;
        // An empty string means success; otherwise the text is the reason.
        ASSERT_EQ(VynUI::readChainFile(file, read), "");
        EXPECT_EQ(read.name, chain.name);
        EXPECT_EQ(read.outVolume, chain.outVolume);
        ASSERT_EQ(read.slots.size(), chain.slots.size());
        for (size_t n = 0; n < read.slots.size(); ++n)
        {
            EXPECT_EQ(read.slots[n].typeId, chain.slots[n].typeId);
            EXPECT_EQ(read.slots[n].enabled, chain.slots[n].enabled);
            EXPECT_EQ(read.slots[n].parallel, chain.slots[n].parallel);
            // Compared exactly, so the written form must keep enough digits for each knob.
            for (int k = 0; k < 5; ++k)
                EXPECT_EQ(read.slots[n].p[k], chain.slots[n].p[k]) << chain.name << " slot " << n;
        }
    }
}

TEST(FXChainFiles, ReaderTakesBothRootTagsAndRejectsEveryOther)
{
    // Begins after the root's name and stops where the closing tag needs it again, so the tag is
    // added on both sides.
    const char* body = R"( name="Old" outVolume="6"><SLOT index="0" typeId="3"/></)";
    for (const juce::String tag : {"ORVELIN_FX_CHAIN", "VYN_FX_CHAIN"})
    {
        FXChainPreset chain;
        ASSERT_TRUE(VynUI::xmlToPreset(*parse("<" + tag + body + tag + ">"), chain)) << tag;
        EXPECT_EQ(chain.name, "Old");
        EXPECT_EQ(chain.outVolume, 6.0f);
        EXPECT_EQ(chain.slots[0].typeId, 3);
    }
    // The lower-case spelling is among these because tag names are compared with their case.
    for (const juce::String tag : {"ORVELIN_PRESET", "FX_FAVORITES", "orvelin_fx_chain"})
    {
        auto chain = marker();
        EXPECT_FALSE(VynUI::xmlToPreset(*parse("<" + tag + body + tag + ">"), chain)) << tag;
        EXPECT_EQ(chain.name, "Untouched");
        EXPECT_EQ(chain.slots.size(), 1u);
    }
}

TEST(FXChainFiles, MissingValuesTakeTheirDefaults)
{
    // Starts from filled values, so each default must really be written over them, and the single
    // old slot must give way to six.
    FXChainPreset chain = marker();
    ASSERT_TRUE(VynUI::xmlToPreset(*parse("<ORVELIN_FX_CHAIN/>"), chain));
    EXPECT_EQ(chain.name, "Untitled Chain");
    EXPECT_EQ(chain.category, "User");
    EXPECT_FALSE(chain.masterOn);
    EXPECT_EQ(chain.outVolume, 7.0f);
    EXPECT_TRUE(chain.softClip);
    ASSERT_EQ(chain.slots.size(), 6u);
    for (const auto& slot : chain.slots)
    {
        EXPECT_EQ(slot.typeId, 16);
        EXPECT_TRUE(slot.enabled);
        EXPECT_FALSE(slot.parallel);
    }
}

TEST(FXChainFiles, SlotElementsAreTakenByTheirIndex)
{
    FXChainPreset chain;
    // Indexes 6 and -1, a missing index and the OTHER element are skipped. Index 2 comes twice:
    // the later type 8 wins, and the earlier p0 of 1 falls back to 5.0, since the two are not
    // merged.
    ASSERT_TRUE(VynUI::xmlToPreset(*parse(R"(<ORVELIN_FX_CHAIN>
        <SLOT index="6" typeId="1"/><SLOT index="-1" typeId="2"/><SLOT typeId="3"/>
        <SLOT index="2" typeId="4" p0="1"/><SLOT index="2" typeId="8"/><OTHER index="3" typeId="9"/>
        <SLOT index="5" typeId="10"/></ORVELIN_FX_CHAIN>)"),
                                   chain));
    const int types[] = {16, 16, 8, 16, 16, 10};
    for (int n = 0; n < 6; ++n)
        EXPECT_EQ(chain.slots[static_cast<size_t>(n)].typeId, types[n]) << n;
    EXPECT_EQ(chain.slots[2].p[0], 5.0f) << "the later element replaces the whole slot";
}

TEST(FXChainFiles, ValuesAreReadSafely)
{
    struct Row
    {
        const char* attributes;
        int typeId;
        float p0;
        float outVolume;
        bool enabled;
        bool masterOn;
    };
    // Types out of range become 16, with 44 the highest tried that is kept. A knob that is not
    // finite, such as 1e999 after overflow, takes the default 5.0, while finite ones are held to
    // 0..10, so 12 gives 10. Flags are read as numbers: 2 is on, and "yes" counts as 0 and is off.
    const Row rows[] = {
        {R"(typeId="57")", 16, 5.0f, 7.0f, true, false},
        {R"(typeId="99")", 16, 5.0f, 7.0f, true, false},
        {R"(typeId="-3")", 16, 5.0f, 7.0f, true, false},
        {R"(typeId="44" p0="nan")", 44, 5.0f, 7.0f, true, false},
        {R"(typeId="0" p0="inf")", 0, 5.0f, 7.0f, true, false},
        {R"(p0="-inf")", 16, 5.0f, 7.0f, true, false},
        {R"(p0="1e999")", 16, 5.0f, 7.0f, true, false},
        {R"(p0="12")", 16, 10.0f, 7.0f, true, false},
        {R"(p0="-3")", 16, 0.0f, 7.0f, true, false},
        {R"(p0="2.5abc")", 16, 2.5f, 7.0f, true, false},
        {R"(enabled="2")", 16, 5.0f, 7.0f, true, false},
        {R"(enabled="0")", 16, 5.0f, 7.0f, false, false},
        {R"(enabled="yes")", 16, 5.0f, 7.0f, false, false},
    };
    const char* const roots[] = {R"(outVolume="nan")", R"(outVolume="inf")", R"(outVolume="12" masterOn="true")",
                                 R"(outVolume="-3" masterOn="2")"};
    // Matched to `roots` by index, like `masters`. The volume follows the knobs' rule with a
    // default of 7.0, and masterOn="true" is off, being no number.
    const float outs[] = {7.0f, 7.0f, 10.0f, 0.0f};
    const bool masters[] = {false, false, false, true};
    // Each of the 4 roots meets each of the 13 slots, so a bad value in one place must not disturb
    // the other.
    for (int r = 0; r < 4; ++r)
        for (const auto& row : rows)
        {
            FXChainPreset chain;
            const auto text = juce::String("<ORVELIN_FX_CHAIN ") + roots[r] + "><SLOT index=\"0\" " + row.attributes +
                              "/></ORVELIN_FX_CHAIN>";
            ASSERT_TRUE(VynUI::xmlToPreset(*parse(text), chain));
            // Names the XML on failure, as 52 combinations share the checks below.
            SCOPED_TRACE(text);
            EXPECT_EQ(chain.slots[0].typeId, row.typeId);
            EXPECT_EQ(chain.slots[0].p[0], row.p0);
            EXPECT_EQ(chain.slots[0].enabled, row.enabled);
            EXPECT_EQ(chain.outVolume, outs[r]);
            EXPECT_EQ(chain.masterOn, masters[r]);
        }
}

TEST(FXChainFiles, AFileThatIsNotAChainIsRefusedWithAReason)
{
    ScopedTemporaryHome home;
    const auto folder = home.folder();
    struct Row
    {
        const char* name;
        // Raw bytes, since one case is deliberately no valid UTF-8 and must reach the file
        // unchanged.
        juce::MemoryBlock bytes;
        const char* reason;
    };
    // Copies without the closing zero byte, which would otherwise become part of the file.
    const auto text = [](const char* s) { return juce::MemoryBlock(s, std::strlen(s)); };
    // Each kind of content stops at a different stage: the encoding, then the XML, then the root
    // tag. The lone byte 0xe9 opens a longer UTF-8 sequence that never follows; an empty file is
    // refused at this first stage too.
    const Row rows[] = {
        {"empty.vynfx", {}, "not UTF-8 text"},
        {"latin1.vynfx", text("<ORVELIN_FX_CHAIN name=\"Caf\xe9\"/>"), "not UTF-8 text"},
        {"truncated.vynfx", text("<ORVELIN_FX_CHAIN name=\"x\"><SLOT"), "not an XML file"},
        {"preset.vynfx", text("<ORVELIN_PRESET name=\"x\"/>"), "not an effect chain file"},
    };
    for (const auto& row : rows)
    {
        const auto file = folder.getChildFile(row.name);
        // (replaceWithData deletes the file for no bytes)
        ASSERT_TRUE(row.bytes.isEmpty() ? file.create().wasOk()
                                        : file.replaceWithData(row.bytes.getData(), row.bytes.getSize()));
        auto chain = marker();
        // Just the beginning is fixed, so a message may go on with details.
        EXPECT_TRUE(VynUI::readChainFile(file, chain).startsWith(row.reason)) << row.name;
        EXPECT_EQ(chain.name, "Untouched") << row.name;
    }
    auto chain = marker();
    EXPECT_TRUE(VynUI::readChainFile(folder.getChildFile("missing.vynfx"), chain).startsWith("no such file"));
}

TEST(FXChainFiles, TypedNamesBecomeFileNamesInsideTheFolder)
{
    // Path separators and other reserved marks are dropped while inner spaces stay, and dots and
    // spaces go from both ends: "../../x" leaves "x", so the name cannot lead out of the folder.
    // When nothing remains the result is empty.
    const std::pair<const char*, const char*> rows[] = {
        {"  Foo  ", "Foo"}, {"Warm Tape & Opto Glue", "Warm Tape & Opto Glue"},
        {"../../x", "x"},   {"/etc/passwd", "etcpasswd"},
        {"a\\b/c", "abc"},  {".hidden", "hidden"},
        {"Pad...", "Pad"},  {"What? <Now>: \"yes\"|*", "What Now yes"},
        {"..", ""},         {"/", ""},
        {"   ", ""},        {"", ""},
    };
    for (const auto& [typed, expected] : rows)
        EXPECT_EQ(VynUI::chainFileBaseName(typed), expected) << typed;
}

TEST(FXChainFiles, TheChainFolderFallsBackToTheLegacyOneWhileOnlyThatExists)
{
    ScopedTemporaryHome home;
    const auto legacy = configFolder().getChildFile("VYN/FXChains");
    // Only the legacy folder exists at this point, so it is chosen; once ours exists as well, ours
    // is preferred, although the old one is still there.
    ASSERT_TRUE(legacy.createDirectory());
    EXPECT_EQ(VynUI::getFXChainsDirectory(), legacy);
    EXPECT_FALSE(configFolder().getChildFile("Orvelin").exists()) << "finding the folder creates nothing";

    const auto ours = configFolder().getChildFile("Orvelin/FXChains");
    ASSERT_TRUE(ours.createDirectory());
    EXPECT_EQ(VynUI::getFXChainsDirectory(), ours);
}

TEST(FXChainFiles, WithNeitherFolderOursIsCreated)
{
    ScopedTemporaryHome home;
    // Unlike the lookup that finds a legacy folder, this call creates the folder it returns.
    const auto folder = VynUI::getFXChainsDirectory();
    EXPECT_EQ(folder, configFolder().getChildFile("Orvelin/FXChains"));
    EXPECT_TRUE(folder.isDirectory());
}

TEST(FXChainFavorites, AreReadFromTheLegacyFolderAndWrittenOnlyToOurs)
{
    ScopedTemporaryHome home;
    const auto legacyFile = configFolder().getChildFile("VYN/fx_favorites.xml");
    ASSERT_TRUE(legacyFile.getParentDirectory().createDirectory());
    const juce::String legacyText = R"(<FX_FAVORITES><FAV name="Robot Vocoder"/><FAV name="Alpha"/></FX_FAVORITES>)";
    ASSERT_TRUE(legacyFile.replaceWithText(legacyText));

    std::set<std::string> names;
    ASSERT_TRUE(VynUI::readChainFavorites(names));
    EXPECT_EQ(names, (std::set<std::string> {"Alpha", "Robot Vocoder"}));

    // Added out of order on purpose; the set sorts them, and the file must list them in that
    // order.
    names.insert("Zed");
    names.insert("Beta");
    ASSERT_TRUE(VynUI::writeChainFavorites(names));
    const auto written = juce::XmlDocument::parse(configFolder().getChildFile("Orvelin/fx_favorites.xml"));
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written->getTagName(), "FX_FAVORITES");
    juce::StringArray order;
    for (auto* fav : written->getChildWithTagNameIterator("FAV"))
        order.add(fav->getStringAttribute("name"));
    EXPECT_EQ(order.joinIntoString("|"), "Alpha|Beta|Robot Vocoder|Zed");
    // Reading from the old place and writing to the new one must leave the old text exactly as it
    // was.
    EXPECT_EQ(legacyFile.loadFileAsString(), legacyText);
}

TEST(FXChainFavorites, AFileThatIsNotAFavouritesListChangesNothingAndIsKeptAside)
{
    ScopedTemporaryHome home;
    const auto file = configFolder().getChildFile("Orvelin/fx_favorites.xml");
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    // First sound XML with another root tag, then text cut off in the middle. The second stays on
    // disk after the loop and is what the write below finds.
    for (const char* text : {"<SEQUENCER_FAVORITES><FAV name=\"x\"/></SEQUENCER_FAVORITES>", "<FX_FAVORITES><FAV"})
    {
        ASSERT_TRUE(file.replaceWithText(text));
        // Holds a name beforehand, to show that a failed read neither clears the set nor adds to
        // it.
        std::set<std::string> names {"Kept"};
        EXPECT_FALSE(VynUI::readChainFavorites(names)) << text;
        EXPECT_EQ(names, std::set<std::string> {"Kept"}) << text;
    }
    ASSERT_TRUE(VynUI::writeChainFavorites({"Kept"}));
    // Writing succeeds over the unreadable file, but its old content must survive in the copy
    // beside it.
    EXPECT_EQ(file.getSiblingFile("fx_favorites.xml.bak").loadFileAsString(), "<FX_FAVORITES><FAV");
    std::set<std::string> names;
    ASSERT_TRUE(VynUI::readChainFavorites(names));
    EXPECT_EQ(names, std::set<std::string> {"Kept"});
}

} // namespace
