/*
 * Builds the factory preset list and checks its order, its templates, the sixteen user programs
 * and the field map that describes a record. Constructing a PresetManager does the whole build and
 * also reads the user preset file from the home folder, so the fixture sets up a temporary home
 * before a test body creates one. Other tests call the block and program builders directly on
 * small lists to see one step alone. Records are mostly compared through their XML element, which
 * covers only the fields the format carries; members outside it are checked by name.
 */
#include "presets/PresetManager.h"
#include "presets/banks/FrenchRivieraBank.h"
#include "presets/banks/SpaceSynthsBank.h"
#include "presets/factory/FactoryBlocks.h"
#include "presets/factory/FactoryUserPrograms.h"
#include "presets/factory/generated/FactoryRecords.h"

#include "FactoryFieldMap.generated.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using VynDSP::PresetData;
using VynDSP::PresetManager;

namespace
{
// One default at index 0, 558 block entries at 1 to 558 and 27 integrated presets at 559 to 585.
constexpr int kFactoryRecords = 586;

// The record as the preset element shows it, without its name: two records compare equal when
// every field the format carries matches.
juce::String elementWithoutName(const PresetData& preset)
{
    auto element = PresetManager::presetToXml(preset);
    // User programs are renamed copies, so with the name left in, a program would never equal its
    // source.
    element->removeAttribute("name");
    return element->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

// The home is a fixture member, so it exists before the test body runs and outlives each manager
// created there.
class FactoryList : public ::testing::Test
{
protected:
    orvelin::test::ScopedTemporaryHome home; // no user presets or favourites
};

// A block's name code, its place in the full list and the call that appends it. The append
// signature passes the templates to every block so that one loop can drive them all; blocks that
// don't start from a template ignore them.
struct Block
{
    const char* code;
    int first;
    int count;
    std::function<void(std::vector<PresetData>&, const PresetData (&)[3])> append;
};

// The blocks in build order with the list index of their first entry.
std::vector<Block> blocks()
{
    using List = std::vector<PresetData>;
    using Templates = const PresetData(&)[3];
    // Each first index is the previous one plus its count: SYN starts at 1 and holds 49, so KEY
    // starts at 50, and its 36 put PAD at 86. Changing one count therefore moves the start of
    // every later block.
    return {
        {"SYN", 1, 49, [](List& l, Templates) { VynDSP::initSpaceSynthsBank(l); }},
        {"KEY", 50, 36, [](List& l, Templates t) { VynDSP::appendKeysPresets(l, t); }},
        {"PAD", 86, 30, [](List& l, Templates) { VynDSP::appendPadPresets(l); }},
        {"BAS", 116, 52, [](List& l, Templates) { VynDSP::appendBassPresets(l); }},
        {"BRS", 168, 30, [](List& l, Templates) { VynDSP::appendBrassPresets(l); }},
        {"ARP", 198, 30, [](List& l, Templates) { VynDSP::appendArpeggioPresets(l); }},
        {"LED", 228, 28, [](List& l, Templates) { VynDSP::appendLeadPresets(l); }},
        {"EXP", 256, 30, [](List& l, Templates) { VynDSP::appendExperimentalPresets(l); }},
        {"ARC", 286, 40, [](List& l, Templates t) { VynDSP::appendClassicPresets(l, t); }},
        {"AST", 326, 35, [](List& l, Templates) { VynDSP::appendAstralPresets(l); }},
        {"SEQ", 361, 40, [](List& l, Templates) { VynDSP::appendSequencePresets(l); }},
        {"SPL", 401, 28, [](List& l, Templates) { VynDSP::appendSplitPresets(l); }},
        {"MOD", 429, 30, [](List& l, Templates) { VynDSP::appendModularPresets(l); }},
        {"RIV", 459, 100, [](List& l, Templates) { VynDSP::initFrenchRivieraBank(l); }},
    };
}
} // namespace

TEST_F(FactoryList, HoldsEveryFactoryEntryWithDefaultFirstAndTheIntegratedPresetsLast)
{
    PresetManager m;
    // An ASSERT, because the fixed indices below would run past the end of a shorter list.
    ASSERT_EQ(m.getNumPresets(), kFactoryRecords);
    // With an empty home there are no user presets, so the index where they would start equals the
    // list size.
    EXPECT_EQ(m.firstUserIndex, kFactoryRecords);
    EXPECT_EQ(m.presetList[0].name, "Default");
    EXPECT_EQ(m.presetList[0].category, "");
    EXPECT_EQ(m.presetList[559].name, "Abstractions");
    EXPECT_EQ(m.presetList[583].name, "Orvelin Grand Piano");
    EXPECT_EQ(m.presetList[585].name, "Revenge");
    EXPECT_EQ(m.presetList[585].category, "Arp/Seq");

    // Every block fills its own index range: names keep their block code through every pass.
    for (const auto& block : blocks())
        for (int i = block.first; i < block.first + block.count; ++i)
            EXPECT_TRUE(m.presetList[size_t(i)].name.startsWith(juce::String(block.code) + " "))
                << "entry " << i << " is \"" << m.presetList[size_t(i)].name << "\"";

    // No entry leaves the build with a path 2 or 3 inherit sentinel.
    for (const auto& p : m.presetList)
    {
        // The cutoff and release sentinels are negative, so zero is the limit for them. The
        // vco3VcfEgInt limit is -900 instead, which lets ordinary negative amounts pass.
        EXPECT_GE(p.synth.vco2VcfCutoff, 0.0f) << p.name;
        EXPECT_GT(p.synth.vco3VcfEgInt, -900.0f) << p.name;
        EXPECT_GE(p.synth.vco3EgRelease, 0.0f) << p.name;
    }
}

TEST(FactoryBlocks, EachBlockAppendsItsPresetsNumberedInBuildOrder)
{
    PresetManager m; // its templates are what the keys and classic blocks start from
    for (const auto& block : blocks())
    {
        // Three records come first, so preset n lands at index 2 + n: the first at 3, the last at
        // 2 + count.
        std::vector<PresetData> list(3); // a block only appends, whatever the list holds
        block.append(list, m.templatePresets);
        ASSERT_EQ(int(list.size()), 3 + block.count) << block.code;
        for (int n = 1; n <= block.count; ++n)
        {
            // Numbers are padded to at least two digits, giving "SYN 01: ", while the hundredth
            // RIV entry becomes "RIV 100: ".
            const auto prefix = juce::String(block.code) + " " + juce::String(n).paddedLeft('0', 2) + ": ";
            EXPECT_TRUE(list[size_t(2 + n)].name.startsWith(prefix))
                << "\"" << list[size_t(2 + n)].name << "\" where " << prefix << "was expected";
        }
    }
}

TEST_F(FactoryList, RebuildingKeepsEntryZeroWhereItWasAndTheListAsItWas)
{
    PresetManager m;
    // Remembers where entry 0 lives in memory. Pointers into the list survive a rebuild only if
    // the vector does not reallocate, and the capacity checked below leaves room for 64 entries
    // beyond the 586.
    const PresetData* entryZero = m.presetList.data();
    // A copy of the records, not a reference, because initPresets rewrites the list it was taken
    // from.
    const auto firstBuild = m.presetList;
    EXPECT_GE(m.presetList.capacity(), 650u);

    m.initPresets();
    EXPECT_EQ(m.presetList.data(), entryZero);
    ASSERT_EQ(m.presetList.size(), firstBuild.size());
    for (size_t i = 0; i < firstBuild.size(); ++i)
        ASSERT_EQ(PresetManager::presetToXml(m.presetList[i])->toString(),
                  PresetManager::presetToXml(firstBuild[i])->toString())
            << "entry " << i;
}

TEST_F(FactoryList, TemplatesHoldTheirPianosWithPathTwoAndThreeCompleted)
{
    PresetManager m;
    const char* names[] = {"KEY 03: Concert Grand", "KEY 01: Dyno-Tine EP", "KEY 04: Funky D6 Clavinet"};
    // These arrays run parallel to the names: index 0 is the concert grand, 1 the electric piano
    // and 2 the clavinet.
    const float cutoffs[] = {4.6f, 4.2f, 2.5f};
    const float hpfs[] = {45.0f, 90.0f, 110.0f};
    const int keyEngines[] = {2, 1, 0};
    for (int i = 0; i < 3; ++i)
    {
        const auto& t = m.templatePresets[i];
        const auto& s = t.synth;
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(t.name, names[i]);
        EXPECT_EQ(t.category, "Keys");
        EXPECT_EQ(t.tags, "Vintage");
        EXPECT_EQ(s.vcfCutoff, cutoffs[i]);
        EXPECT_EQ(s.hpfCutoff, hpfs[i]);
        EXPECT_EQ(s.keyEngine, keyEngines[i]);
        EXPECT_FALSE(t.brass.output);
        EXPECT_FALSE(t.strings.output);
        // Paths 2 and 3 must have taken over path 1's value, so template 0 reads 4.6 in all three
        // cutoffs. A sentinel left in place would show up here.
        for (const auto* path : {&s.vco2VcfCutoff, &s.vco3VcfCutoff})
            EXPECT_EQ(*path, s.vcfCutoff);
        for (const auto* path : {&s.vco2HpfCutoff, &s.vco3HpfCutoff})
            EXPECT_EQ(*path, s.hpfCutoff);
        // The remaining fields are sampled, each on path 2 or path 3 rather than on both.
        EXPECT_EQ(s.vco2VcfEgInt, s.vcfEgInt);
        EXPECT_EQ(s.vco3VcfKbdTrack, s.vcfKbdTrack);
        EXPECT_EQ(s.vco2VcfMode, s.vcfMode);
        EXPECT_EQ(s.vco3VelToFilter, s.velToFilter);
        EXPECT_EQ(s.vco2EgAttack, s.egAttack);
        EXPECT_EQ(s.vco3EgDecay, s.egDecay);
        EXPECT_EQ(s.vco2EgSustain, s.egSustain);
        EXPECT_EQ(s.vco3EgRelease, s.egRelease);
    }
    // The clavinet's spring reverb in rack slot 0 keeps its fourth knob at the default.
    const auto& clav = m.templatePresets[2];
    EXPECT_TRUE(clav.fxRackOn);
    EXPECT_EQ(clav.fxSlots[0].type, 11);
    EXPECT_TRUE(clav.fxSlots[0].on);
    EXPECT_FALSE(clav.fxSlots[0].parallel);
    EXPECT_EQ(clav.fxSlots[0].params[3], 5.0f);
    EXPECT_EQ(clav.fxSlots[0].params[4], 3.8f);
}

TEST_F(FactoryList, PianoPresetsStartFromCopiesOfTheCompletedTemplates)
{
    PresetManager m;
    std::vector<PresetData> records;
    // The builders hand over each record as an rvalue, but p has a name inside the lambda, so
    // push_back copies it. The step arguments are ignored, which leaves the records as built,
    // before any later step.
    const auto keep = [&records](PresetData&& p, const VynDSP::FactoryStepArgs&) { records.push_back(p); };
    // The order matters for the indices below: the 36 keys records fill 0 to 35, so ARC 01 is
    // record 36, and the 40 classic ones bring the total to 76.
    VynDSP::buildKeysRecords(m.templatePresets, keep);
    VynDSP::buildClassicRecords(m.templatePresets, keep);
    ASSERT_EQ(records.size(), 76u);

    // (record, template): KEY 01, KEY 03, KEY 04, then ARC 01 to ARC 03.
    const std::pair<size_t, int> starts[] = {{0, 1}, {2, 0}, {3, 2}, {36, 1}, {37, 0}, {38, 2}};
    for (const auto& [index, t] : starts)
    {
        const auto& p = records[index];
        const auto& from = m.templatePresets[t];
        SCOPED_TRACE(p.name.toStdString());
        EXPECT_EQ(p.synth.vco1Wave, from.synth.vco1Wave);
        // The record's path 2 is compared with the template's path 1. They agree only if the
        // template was completed before it was copied: KEY 01 must show template 1's cutoff of 4.2
        // here.
        EXPECT_EQ(p.synth.vco2VcfCutoff, from.synth.vcfCutoff);
        EXPECT_EQ(p.synth.vco3EgDecay, from.synth.egDecay);
        EXPECT_EQ(p.synth.vco2HpfCutoff, from.synth.hpfCutoff);
        EXPECT_EQ(p.synth.keyEngine, from.synth.keyEngine);
    }
    EXPECT_EQ(records[2].synth.temperament, 2); // KEY 03 sets Werckmeister over its template's equal
    // The template still holds 0, so the override went into a copy and did not leak back into the
    // shared template.
    EXPECT_EQ(m.templatePresets[0].synth.temperament, 0);
}

TEST_F(FactoryList, UserProgramsCopyTheirFactoryEntriesUnderProgramNames)
{
    PresetManager m;
    // List index of the factory entry behind each program. Program 10, for instance, copies entry
    // 118, the third BAS preset.
    const int sources[] = {0, 50, 52, 53, 56, 86, 87, 91, 116, 117, 118, 168, 169, 171, 198, 200};
    for (int i = 0; i < PresetManager::numUserPrograms; ++i)
    {
        const auto& program = m.userPrograms[i];
        const auto& source = m.presetList[size_t(sources[i])];
        EXPECT_EQ(program.name, PresetManager::userProgramName(i));
        EXPECT_EQ(elementWithoutName(program), elementWithoutName(source)) << program.name;
        EXPECT_EQ(program.isFavorite, source.isFavorite);
        // The element comparison above cannot see a member that the XML leaves out, so this one is
        // compared directly.
        EXPECT_EQ(program.synth.keyEngine, source.synth.keyEngine); // fields outside the element too
    }
    EXPECT_EQ(m.userPrograms[0].name, "Program A-1");
    EXPECT_EQ(m.userPrograms[0].category, "");
    // Programs are named in groups of eight: index 10 is one full group plus two, hence the third
    // program of group B.
    EXPECT_EQ(m.userPrograms[10].name, "Program B-3");
    EXPECT_EQ(m.userPrograms[15].name, "Program B-8");
}

TEST(FactoryUserPrograms, ShortListsFallBackToTheProgramNumberModuloTheListSize)
{
    struct Case
    {
        size_t listSize;
        int expectedSource[16];
    };
    // A program uses its fixed source if the list reaches that far, otherwise its own number
    // modulo the size. With 90 entries, program 7 wants entry 91 and falls back to 7. With 200
    // entries, program 15 wants entry 200, one past the end, and gets 15. With 3 entries, program
    // 4 gets 4 % 3 = 1.
    const Case cases[] = {
        {1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {3, {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0}},
        {90, {0, 50, 52, 53, 56, 86, 87, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {200, {0, 50, 52, 53, 56, 86, 87, 91, 116, 117, 118, 168, 169, 171, 198, 15}},
    };
    for (const auto& c : cases)
    {
        std::vector<PresetData> list(c.listSize);
        for (size_t i = 0; i < list.size(); ++i)
        {
            list[i].name = "entry " + juce::String(int(i));
            // The index is stored in delayMix as well, because the copy's name is replaced and can
            // no longer tell which entry it came from.
            list[i].delayMix = float(i);
        }
        PresetData programs[16];
        VynDSP::fillFactoryUserPrograms(list, programs);
        for (int i = 0; i < 16; ++i)
        {
            EXPECT_EQ(programs[i].delayMix, float(c.expectedSource[i]))
                << "list of " << c.listSize << ", program " << i;
            EXPECT_EQ(programs[i].name, PresetManager::userProgramName(i));
        }
    }

    // An empty list leaves the programs alone.
    PresetData programs[16];
    programs[3].name = "kept";
    // The fallback divides by the list size, so an empty list has to be handled before it.
    VynDSP::fillFactoryUserPrograms({}, programs);
    EXPECT_EQ(programs[3].name, "kept");
}

TEST_F(FactoryList, AUserDefaultReplacesEntryZeroButNotProgramAOne)
{
    // Taken while the home still has no user file, so this is the default as built. The lambda
    // returns a copy, as the temporary manager is gone after the call.
    const PresetData builtDefault = [] { return PresetManager().presetList[0]; }();

    PresetData user;
    user.name = "Default";
    user.category = "Bass";
    user.delayMix = 7.25f;
    juce::XmlElement doc("ORVELIN_USER_PRESETS");
    // addChildElement takes ownership of the raw pointer, so the unique_ptr must release it or the
    // element would be deleted twice.
    doc.addChildElement(PresetManager::presetToXml(user).release());
    const auto file = PresetManager::productFolder().getChildFile("user_presets.xml");
    // A fresh temporary home may lack the product folder, and writing the file needs it.
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    ASSERT_TRUE(file.replaceWithText(doc.toString()));

    // The file has to be in place by now, since the manager reads it while being constructed.
    PresetManager m;
    // The user preset takes over entry 0 instead of being appended: the count stays at 586 and no
    // user range opens behind it.
    EXPECT_EQ(m.getNumPresets(), kFactoryRecords);
    EXPECT_EQ(m.firstUserIndex, kFactoryRecords);
    EXPECT_EQ(m.presetList[0].name, "Default");
    // The sound comes from the file, but its "Bass" category does not: entry 0 keeps an empty one.
    EXPECT_EQ(m.presetList[0].category, "");
    EXPECT_EQ(m.presetList[0].delayMix, 7.25f);
    // Program A-1 copies entry 0 in the ordinary build, yet the user's 7.25 must not reach it.
    EXPECT_EQ(m.userPrograms[0].delayMix, builtDefault.delayMix);
    EXPECT_EQ(elementWithoutName(m.userPrograms[0]), elementWithoutName(builtDefault));
}

// The field map the factory data files are written against must name the record's members as
// the preset element does, and state PresetData()'s values.
TEST(FactoryFieldMap, NamesEveryElementAttributeAndTheRecordDefaults)
{
    const PresetData defaults;
    const auto element = PresetManager::presetToXml(defaults);
    std::set<juce::String> keys;
    for (const auto& row : FactoryFieldMap::rows)
    {
        SCOPED_TRACE(row.name);
        // Both sides are narrowed to float, since a decimal default held as a double can differ
        // from the same value stored in a float member.
        EXPECT_EQ(float(row.get(defaults)), float(row.tableDefault));
        // An empty key marks a member the element does not carry. Its default has been checked by
        // now, and there is no attribute to look up.
        if (*row.xmlKey == 0)
            continue;
        EXPECT_TRUE(keys.insert(row.xmlKey).second) << "key named twice";
        ASSERT_TRUE(element->hasAttribute(row.xmlKey));

        // A value written through the row's member shows in the row's attribute.
        PresetData p;
        // Picks a value that differs from the default, so a setter that does nothing is caught: a
        // bool flips, an integer gains 3 and other kinds gain 0.375. That fraction is exact in
        // binary, so a default of 5.0 gives exactly 5.375.
        const double value = row.kind == FactoryFieldMap::Kind::Bool  ? (row.tableDefault != 0.0 ? 0.0 : 1.0)
                             : row.kind == FactoryFieldMap::Kind::Int ? row.tableDefault + 3.0
                                                                      : row.tableDefault + 0.375;
        row.set(p, value);
        EXPECT_EQ(float(row.get(p)), float(value));
        // Reading the attribute back proves that the row's key and its member belong together. A
        // row with a neighbour's key would still show the default here.
        EXPECT_EQ(float(PresetManager::presetToXml(p)->getDoubleAttribute(row.xmlKey)), float(value));
    }
    // The loop proves that each key has an attribute. The equal counts prove the reverse, so an
    // attribute added to the format without a row in the map fails here.
    EXPECT_EQ(int(keys.size()), element->getNumAttributes() - 3); // all but name, category, tags
}
