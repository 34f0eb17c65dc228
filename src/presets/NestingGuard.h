#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace VynDSP::NestingGuard
{

// JUCE's XML and JSON parsers descend one call per nesting level, so a file nested tens of
// thousands of levels deep overflows the stack before the parser could report it as malformed.
// No file this program writes nests more than a handful of levels; every reader of outside text
// parses through these functions, which refuse text nested deeper than this before parsing it.
inline constexpr int maxDepth = 256;

// The deepest level the parser would descend to for `text`, counted in one pass that follows
// the parser's own reading (quoted values, comments, CDATA, entities), so the count is never
// below the parser's. Counting stops a level past `limit`. Text the parser cannot read safely
// counts as past `limit` too: text it would read past its end, text that declares entities
// (they expand into elements and into one another), and content with an entity that never ends
// (the parser fails such a document, but only after time that grows with the square of its size).
int xmlDepth(const juce::String& text, int limit = maxDepth);
int jsonDepth(const juce::String& text, int limit = maxDepth);

// The parsed document, or nothing when the text is no XML or nests deeper than `maxDepth`.
std::unique_ptr<juce::XmlElement> parseXml(const juce::String& text);
// The same; when there is no document, `error` says why in the parser's words.
std::unique_ptr<juce::XmlElement> parseXml(const juce::String& text, juce::String& error);
// The parsed value, or a void var when the text is no JSON or nests deeper than `maxDepth`.
juce::var parseJson(const juce::String& text);

// Moves `file` to a backup beside it ("NAME.bak", or a free variant of that name), replacing no
// other file. Succeeds when nothing is left at `file`; `backup`, when given, is where it went.
juce::Result moveAside(const juce::File& file, juce::File* backup = nullptr);

// For an XML file that code outside ours parses unguarded at start-up (the standalone wrapper's
// settings file, which also holds the saved session): when the parser could not read it safely,
// it is moved aside so the program starts with its defaults and the user's file is kept. True
// when the file was moved, to `backup` when that is given.
bool setAsideUnsafeXmlFile(const juce::File& file, juce::File* backup = nullptr);

} // namespace VynDSP::NestingGuard
