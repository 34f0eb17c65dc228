#include "dsp/sequencing/ShaperStepEngine.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

// The favourites file, read and written under a temporary HOME: on Linux the per-user data
// folder is $HOME/.config.
namespace
{
class ShaperFavorites : public ::testing::Test
{
protected:
    juce::File config() const { return home.folder().getChildFile(".config"); }
    juce::File ours() const { return config().getChildFile("Orvelin/sequencer_favorites.xml"); }
    juce::File older() const { return config().getChildFile("VYN/sequencer_favorites.xml"); }

    static void write(const juce::File& file, const juce::String& text)
    {
        ASSERT_TRUE(file.getParentDirectory().createDirectory());
        ASSERT_TRUE(file.replaceWithText(text));
    }

    static std::set<std::string> namesIn(const juce::File& file)
    {
        std::set<std::string> out;
        const auto xml = juce::XmlDocument::parse(file);
        if (xml == nullptr || !xml->hasTagName("SEQUENCER_FAVORITES"))
            return {"<unreadable>"};
        for (auto* child : xml->getChildIterator())
        {
            EXPECT_TRUE(child->hasTagName("FAV"));
            out.insert(child->getStringAttribute("name").toStdString());
        }
        return out;
    }

    orvelin::test::ScopedTemporaryHome home;
};
} // namespace

TEST_F(ShaperFavorites, TogglesAreWrittenAndReadBack)
{
    {
        VynDSP::ShaperStepEngine e; // no file yet: no favourites
        EXPECT_TRUE(e.favoriteNames.empty());
        e.toggleFavorite(2);
        e.toggleFavorite(40);
        e.toggleFavorite(7);
        e.toggleFavorite(7); // twice: as before, the file rewritten each time
        EXPECT_TRUE(e.isPresetFavorite(2));
        EXPECT_FALSE(e.isPresetFavorite(7));
        EXPECT_FALSE(e.isPresetFavorite(-1));
        EXPECT_FALSE(e.isPresetFavorite(50));
    }
    ASSERT_TRUE(ours().existsAsFile());
    EXPECT_EQ(namesIn(ours()), (std::set<std::string> {"03: Offbeat Bounce", "41: Polyrhythm 3 over 4"}));

    VynDSP::ShaperStepEngine again;
    EXPECT_TRUE(again.isPresetFavorite(2));
    EXPECT_TRUE(again.isPresetFavorite(40));
    EXPECT_EQ(again.favoriteNames.size(), 2u);

    // An index with no pattern writes nothing.
    ASSERT_TRUE(ours().deleteFile());
    again.toggleFavorite(50);
    again.toggleFavorite(-1);
    EXPECT_FALSE(ours().exists());
}

TEST_F(ShaperFavorites, UnknownNamesAndOtherElementsAreKeptOrSkipped)
{
    write(ours(), "<SEQUENCER_FAVORITES><FAV name=\"99: Gone\"/><OTHER name=\"01: Classic 4/4 Duck\"/>"
                  "<FAV name=\"05: Slow Breath Pump\" extra=\"1\"/></SEQUENCER_FAVORITES>");
    VynDSP::ShaperStepEngine e;
    EXPECT_EQ(e.favoriteNames, (std::set<std::string> {"99: Gone", "05: Slow Breath Pump"}));
    EXPECT_TRUE(e.isPresetFavorite(4));
    EXPECT_FALSE(e.isPresetFavorite(0));
    e.toggleFavorite(9);
    EXPECT_EQ(namesIn(ours()),
              (std::set<std::string> {"99: Gone", "05: Slow Breath Pump", "10: Eurodance Snappy Pump"}));
}

TEST_F(ShaperFavorites, TheOlderFolderIsReadUntilOurFileExists)
{
    const juce::String olderText =
        "<?xml version=\"1.0\"?>\n<SEQUENCER_FAVORITES><FAV name=\"12: Uplifting Staccato\"/></SEQUENCER_FAVORITES>\n";
    write(older(), olderText);
    const auto olderBefore = older().loadFileAsString();
    VynDSP::ShaperStepEngine e;
    EXPECT_TRUE(e.isPresetFavorite(11));

    e.toggleFavorite(0);
    EXPECT_EQ(namesIn(ours()), (std::set<std::string> {"12: Uplifting Staccato", "01: Classic 4/4 Duck"}));
    EXPECT_EQ(older().loadFileAsString(), olderBefore); // left as it was

    // Once ours exists, it is the one read.
    e.toggleFavorite(11);
    VynDSP::ShaperStepEngine next;
    EXPECT_FALSE(next.isPresetFavorite(11));
    EXPECT_TRUE(next.isPresetFavorite(0));
}

TEST_F(ShaperFavorites, AFileThatDoesNotParseIsMovedAsideNotOverwritten)
{
    struct Case
    {
        const char* name;
        juce::String text;
    };
    const Case cases[] = {
        {"not XML", "<SEQUENCER_FAVORITES><FAV name=\"01: Classic"},
        {"another root", "<ORVELIN_FAVORITES><FAV name=\"02: Heavy Club Pumper\"/></ORVELIN_FAVORITES>"},
        {"empty", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        config().deleteRecursively();
        write(ours(), c.text);
        write(older(), "<SEQUENCER_FAVORITES><FAV name=\"12: Uplifting Staccato\"/></SEQUENCER_FAVORITES>");

        VynDSP::ShaperStepEngine e;
        EXPECT_TRUE(e.favoriteNames.empty()); // ignored, and no fallback while ours exists
        EXPECT_EQ(ours().loadFileAsString(), c.text);

        e.toggleFavorite(3);
        EXPECT_EQ(namesIn(ours()), (std::set<std::string> {"04: French Touch Pump"}));
        const auto aside = ours().getSiblingFile("sequencer_favorites.xml.bak");
        ASSERT_TRUE(aside.existsAsFile());
        EXPECT_EQ(aside.loadFileAsString(), c.text);

        // A second unreadable file later never replaces the first one set aside.
        write(ours(), "garbage");
        e.toggleFavorite(3);
        EXPECT_EQ(aside.loadFileAsString(), c.text);
        EXPECT_EQ(ours().getParentDirectory().findChildFiles(juce::File::findFiles, false, "*.bak").size(), 2);
        EXPECT_TRUE(namesIn(ours()).empty());
    }
}

TEST_F(ShaperFavorites, ANameThatIsNotUtf8IsSavedWithoutOverrunningItsString)
{
    // Had the file been parsed as it is, "\xf3" would take the next three bytes with it, so "\xc0" reaches the
    // name; saving the list once made a string of it sized by decoding (which ends at "\xc0")
    // and filled by copying every byte: 300 bytes past the end of the block.
    const auto bytes = "<SEQUENCER_FAVORITES><FAV name=\"\xf3\x7f\xc0N" + std::string(300, 'x') +
                       "\"/><FAV name=\"02: Heavy Club Pumper\"/></SEQUENCER_FAVORITES>";
    ASSERT_TRUE(ours().getParentDirectory().createDirectory());
    ASSERT_TRUE(ours().replaceWithData(bytes.data(), bytes.size()));

    VynDSP::ShaperStepEngine e;
    ASSERT_EQ(e.favoriteNames.size(), 2u);
    e.toggleFavorite(0);

    VynDSP::ShaperStepEngine next;
    EXPECT_TRUE(next.isPresetFavorite(0));
    EXPECT_TRUE(next.favoriteNames.count("02: Heavy Club Pumper") > 0);
    // The bytes that were not UTF-8 were replaced to read the list; the original is kept aside.
    juce::MemoryBlock aside;
    ASSERT_TRUE(ours().getSiblingFile("sequencer_favorites.xml.bak").loadFileAsData(aside));
    EXPECT_EQ(std::string(static_cast<const char*>(aside.getData()), aside.getSize()), bytes);
}

TEST_F(ShaperFavorites, AFileCutOffInsideANameThatIsNotUtf8IsSetAsideAtOnce)
{
    // The fuzzer's input: a name holding lead bytes whose continuation bytes are missing, and
    // the file ending inside that name. Loading and saving it once ran for minutes.
    const auto bytes = std::string("<SEQUENCER_FAVORITES><FAV name=\"\xf3\x7f\xc0N") + std::string(53, 'x') +
                       "\xf3w\xbe"
                       "F\xb2"
                       "2147483648\xbb\xa6" +
                       std::string(43, 'x');
    ASSERT_TRUE(ours().getParentDirectory().createDirectory());
    ASSERT_TRUE(ours().replaceWithData(bytes.data(), bytes.size()));

    VynDSP::ShaperStepEngine e;
    EXPECT_TRUE(e.favoriteNames.empty());
    e.toggleFavorite(1);
    EXPECT_EQ(namesIn(ours()), (std::set<std::string> {"02: Heavy Club Pumper"}));
    juce::MemoryBlock aside; // the bytes kept as they were, beside the new list
    ASSERT_TRUE(ours().getSiblingFile("sequencer_favorites.xml.bak").loadFileAsData(aside));
    EXPECT_EQ(std::string(static_cast<const char*>(aside.getData()), aside.getSize()), bytes);
}
