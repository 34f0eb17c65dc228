#include "presets/NestingGuard.h"
#include "TestText.h"

#include <gtest/gtest.h>

#include <string>

#include <algorithm>

using VynDSP::NestingGuard::jsonDepth;
using VynDSP::NestingGuard::maxDepth;
using VynDSP::NestingGuard::parseJson;
using VynDSP::NestingGuard::parseXml;
using VynDSP::NestingGuard::xmlDepth;

namespace
{
using orvelin::test::repeatedText;

// How deep the parser actually built the document (only ever called on shallow ones); text
// is held in child elements of its own that the parser makes without descending.
int treeDepth(const juce::XmlElement& e)
{
    int deepest = 0;
    for (auto* child : e.getChildIterator())
        if (!child->isTextElement())
            deepest = std::max(deepest, treeDepth(*child));
    return 1 + deepest;
}

int treeDepth(const juce::var& v)
{
    int deepest = 0;
    if (auto* array = v.getArray())
        for (const auto& item : *array)
            deepest = std::max(deepest, treeDepth(item));
    else if (auto* object = v.getDynamicObject())
        for (const auto& property : object->getProperties())
            deepest = std::max(deepest, treeDepth(property.value));
    else
        return 0;
    return 1 + deepest;
}
} // namespace

// Texts whose nesting the parser sees differently from a naive count of brackets: each is built
// 2,000 levels deep, where the parser would descend 2,000 calls, and must be refused; and 10 deep,
// where the count must be at least the depth the parser builds. The texts that hide their
// nesting from a bracket count (markers inside quotes, comments, CDATA, entity names) would slip
// past a guard that does not read as the parser reads.
TEST(NestingGuard, XmlCountNeverFallsBelowTheParsersDepth)
{
    struct Case
    {
        const char* what;
        juce::String open, close; // one level
    };
    const Case cases[] = {
        {"plain elements", "<a>", "</a>"},
        {"elements with attributes", "<ORVELIN_PRESET name=\"x\" s1=\"0.5\">", "</ORVELIN_PRESET>"},
        {"self-closing marker inside a quoted value", "<a v=\"/>\">", "</a>"},
        {"end tag inside a quoted value", "<a v='</a>'>", "</a>"},
        {"end tag inside a comment", "<a><!-- </a> -->", "</a>"},
        {"end tag inside CDATA", "<a><![CDATA[</a>]]>", "</a>"},
        {"end tag inside an entity name", "<a>&x</a>;", "</a>"},
        {"end tag inside an entity in a value", "<a v=\"&x</a>;\">", "</a>"},
        {"spaces before the tag name", "< a >", "</a>"},
        {"processing instruction between levels", "<a><?pi </a> ?>", "</a>"},
        // A '<' without a tag name ends only the element it stands in; the parser reads on.
        {"a '<' without a tag name", "<a><a><\xc3\xbf>", "</a>"},
    };
    for (const auto& c : cases)
    {
        const auto deep = repeatedText(c.open, 2000) + repeatedText(c.close, 2000);
        EXPECT_GT(xmlDepth(deep), maxDepth) << c.what;
        EXPECT_EQ(parseXml(deep), nullptr) << c.what;

        const auto shallow = repeatedText(c.open, 10) + repeatedText(c.close, 10);
        const int counted = xmlDepth(shallow);
        EXPECT_LE(counted, maxDepth) << c.what;
        if (const auto doc = juce::parseXML(shallow))
        {
            EXPECT_GE(counted, treeDepth(*doc)) << c.what;
        }
    }

    // The parser reads the name of an unknown entity as elements when it starts with '<'.
    const auto inEntity = "<r>&" + repeatedText("<a>", 2000) + ";</r>";
    EXPECT_GT(xmlDepth(inEntity), maxDepth);
    // Entity declarations expand into elements and into one another; no file of ours has one.
    EXPECT_EQ(parseXml("<!DOCTYPE r [<!ENTITY e \"<a/>\">]><r>&e;</r>"), nullptr);
    // A hexadecimal reference cut off by the end of the text would be read past the end.
    EXPECT_EQ(parseXml("<r>&#x"), nullptr);
    // A run of '&' in content with no ';' after it: the parser searches the rest of the text
    // once per '&' before it fails the document.
    const auto ampersands = "<r>" + repeatedText("&", 1 << 20) + "</r>";
    EXPECT_GT(xmlDepth(ampersands), maxDepth);
    // In a value, the same run is read in one step and the document stands.
    ASSERT_NE(parseXml("<r v=\"" + repeatedText("&", 1 << 20) + "\"/>"), nullptr);

    // What the program writes is read as before, up to the limit itself.
    const auto atLimit = repeatedText("<a>", maxDepth) + repeatedText("</a>", maxDepth);
    EXPECT_EQ(xmlDepth(atLimit), maxDepth);
    ASSERT_NE(parseXml(atLimit), nullptr);
    const auto bank = "<?xml version=\"1.0\"?>\n<ORVELIN_SOUND_BANK name=\"B\">" +
                      repeatedText("<ORVELIN_PRESET name=\"P &amp; Q\" s1=\"1\"/>", 500) + "</ORVELIN_SOUND_BANK>";
    EXPECT_EQ(xmlDepth(bank), 1);
    ASSERT_NE(parseXml(bank), nullptr);
}

TEST(NestingGuard, JsonCountNeverFallsBelowTheParsersDepth)
{
    struct Case
    {
        const char* what;
        juce::String open, close;
    };
    const Case cases[] = {
        {"arrays", "[", "]"},
        {"objects", "{\"a\":", "}"},
        {"closing brackets inside strings", "[\"]]\",", "]"},
        {"escaped quote before a bracket", "[\"\\\"]\",", "]"},
        {"single-quoted strings", "['}]',", "]"},
        // The parser takes the character after a minus sign as a digit, quote or not.
        {"a quote taken as a digit", "[-\"1,", "]"},
    };
    for (const auto& c : cases)
    {
        const auto deep = repeatedText(c.open, 2000) + "1" + repeatedText(c.close, 2000);
        EXPECT_GT(jsonDepth(deep), maxDepth) << c.what;
        EXPECT_TRUE(parseJson(deep).isVoid()) << c.what;

        const auto shallow = repeatedText(c.open, 10) + "1" + repeatedText(c.close, 10);
        const int counted = jsonDepth(shallow);
        EXPECT_LE(counted, maxDepth) << c.what;
        EXPECT_GE(counted, treeDepth(juce::JSON::parse(shallow))) << c.what;
    }
    const auto atLimit = repeatedText("[", maxDepth) + repeatedText("]", maxDepth);
    EXPECT_TRUE(parseJson(atLimit).isArray());
}

// The standalone wrapper reads its settings file (which holds the last session) with no guard
// of ours: a damaged one is moved aside before it does, and a sound one is left where it is,
// byte for byte.
TEST(NestingGuard, AnUnsafeSettingsFileIsSetAsideBeforeStartUp)
{
    const juce::TemporaryFile folder;
    ASSERT_TRUE(folder.getFile().createDirectory());
    const auto settings = folder.getFile().getChildFile("Orvelin.settings");
    const juce::String sound = "<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"a\" val=\"1\"/></PROPERTIES>\n";
    const auto damaged = "<PROPERTIES>" + repeatedText("<a>", 50000) + "</PROPERTIES>";

    ASSERT_TRUE(settings.replaceWithText(sound));
    const auto written = settings.loadFileAsString();
    EXPECT_FALSE(VynDSP::NestingGuard::setAsideUnsafeXmlFile(settings));
    EXPECT_EQ(settings.loadFileAsString(), written);

    ASSERT_TRUE(settings.replaceWithText(damaged));
    EXPECT_TRUE(VynDSP::NestingGuard::setAsideUnsafeXmlFile(settings));
    EXPECT_FALSE(settings.exists());
    EXPECT_EQ(settings.getSiblingFile("Orvelin.settings.bak").loadFileAsString(), damaged);

    // A second damaged file keeps the first backup.
    ASSERT_TRUE(settings.replaceWithText(damaged + " "));
    EXPECT_TRUE(VynDSP::NestingGuard::setAsideUnsafeXmlFile(settings));
    EXPECT_EQ(settings.getSiblingFile("Orvelin.settings.bak").loadFileAsString(), damaged);
    EXPECT_FALSE(VynDSP::NestingGuard::setAsideUnsafeXmlFile(settings)); // nothing there now
}
