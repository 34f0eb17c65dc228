#include "presets/PresetManager.h"
#include "presets/factory/FactoryCatalogue.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using VynDSP::PresetData;
using VynDSP::PresetManager;

namespace
{
// The factory list as the catalogue names it, without building the presets themselves.
std::vector<PresetData> catalogueNamedList()
{
    std::vector<PresetData> list(VynDSP::kFactoryMetadataRows);
    VynDSP::applyFactoryMetadata(list, {});
    return list;
}

void writeFavorites(std::initializer_list<const char*> names)
{
    juce::XmlElement doc("ORVELIN_FAVORITES");
    for (const char* n : names)
        doc.createNewChildElement("FAV")->setAttribute("name", n);
    const auto file = PresetManager::productFolder().getChildFile("favorites.xml");
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    ASSERT_TRUE(file.replaceWithText(doc.toString(), false, false, nullptr));
}
} // namespace

TEST(LegacyPresetNames, FavouritesUnderOldAndCurrentNamesMarkOnePresetAndOtherSpellingsNone)
{
    orvelin::test::ScopedTemporaryHome home;
    PresetManager manager;
    manager.presetList = catalogueNamedList();

    writeFavorites({
        "AST 22: Swim in the Cosmos", // old and current name of entry 347
        "AST 22: Cosmic Drift Swell",
        "PAD 01: CS-80 Majestic",     // old name of entry 86
        "BAS 31: Taurus Lead Bass",   // maps to itself: entry 146
        "pad 17: berlin dream",       // an old name in the wrong case is not translated
        "bas 01: moogish 16ft punch", // nor is a current one matched
        "SYN 19: Sagittarius A*",     // a shortened name marks nothing
    });
    manager.loadFavoritesFromDisk();

    EXPECT_EQ(manager.getFavoriteIndices(), (std::vector<int> {86, 146, 347}));
    EXPECT_EQ(manager.favoriteNames,
              (std::set<juce::String> {"AST 22: Cosmic Drift Swell", "BAS 31: Taurus Lead Bass",
                                       "PAD 01: Majestic CS-80 Analog Pad", "SYN 19: Sagittarius A*",
                                       "bas 01: moogish 16ft punch", "pad 17: berlin dream"}));
}
