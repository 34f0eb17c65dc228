#include "presets/NestingGuard.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace VynDSP::NestingGuard
{
namespace
{
using Text = juce::String::CharPointerType;
using juce::CharPointer_ASCII;

// The parser's own test for a character of a tag or attribute name.
bool isNameChar(juce::juce_wchar c)
{
    if (c < 160)
    {
        static constexpr juce::uint32 legal[] = {0, 0x7ff6000, 0x87fffffe, 0x7fffffe, 0};
        return (legal[c >> 5] & (juce::uint32(1) << (c & 31))) != 0;
    }
    return juce::CharacterFunctions::isLetterOrDigit(c);
}

// Runs of plain ASCII are stepped over eight bytes at a time: a word is looked at byte by byte
// only when it holds one of the few characters the reading stops at (or a byte that starts or
// continues a multi-byte character). This keeps the pass a small part of the parse it guards.
using Word = std::uint64_t;
constexpr Word onesInEveryByte = 0x0101010101010101ull;
constexpr Word highBitOfEveryByte = 0x8080808080808080ull;
constexpr bool wordsReadLowByteFirst = std::endian::native == std::endian::little;

Word loadWord(const char* q) noexcept
{
    Word w;
    std::memcpy(&w, q, sizeof w);
    return w;
}

// The high bit of each zero byte of `w` set; a byte above a zero byte may be marked too, but
// never one below the lowest zero.
Word zeroBytes(Word w) noexcept
{
    return (w - onesInEveryByte) & ~w & highBitOfEveryByte;
}

// The first of [q, end) that is 0, `a`, `b` or not ASCII, or where fewer than eight bytes remain.
char* skipPlainBytes(char* q, const char* end, char a, char b) noexcept
{
    if constexpr (!wordsReadLowByteFirst)
        return q;
    const Word wa = onesInEveryByte * static_cast<unsigned char>(a);
    const Word wb = onesInEveryByte * static_cast<unsigned char>(b);
    while (end - q >= static_cast<std::ptrdiff_t>(sizeof(Word)))
    {
        const auto w = loadWord(q);
        if (const auto found = zeroBytes(w ^ wa) | zeroBytes(w ^ wb) | zeroBytes(w) | (w & highBitOfEveryByte))
            return q + (std::countr_zero(found) >> 3);
        q += sizeof(Word);
    }
    return q;
}

// What an ASCII byte is to the reading: whitespace (what iswspace takes below 128), a character
// of a name (the parser's own set), or neither; a byte of a multi-byte character is neither.
enum : unsigned char
{
    asciiSpace = 1,
    asciiName = 2
};
constexpr auto asciiClasses = []
{
    std::array<unsigned char, 256> classes {};
    for (int c = 0; c < 128; ++c)
    {
        if (c == ' ' || (c >= 9 && c <= 13))
            classes[static_cast<size_t>(c)] = asciiSpace;
        else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
                 c == '.' || c == ':')
            classes[static_cast<size_t>(c)] = asciiName;
    }
    return classes;
}();

bool isAscii(char c, unsigned char byteClass)
{
    return (asciiClasses[static_cast<unsigned char>(c)] & byteClass) != 0;
}

// Past ASCII whitespace, whole words of spaces (an indentation) at a time.
char* skipAsciiSpace(char* q, const char* end) noexcept
{
    constexpr Word spaces = onesInEveryByte * static_cast<unsigned char>(' ');
    while (isAscii(*q, asciiSpace))
    {
        ++q;
        while (end - q >= static_cast<std::ptrdiff_t>(sizeof(Word)) && loadWord(q) == spaces)
            q += sizeof(Word);
    }
    return q;
}

char* skipAsciiName(char* q) noexcept
{
    while (isAscii(*q, asciiName))
        ++q;
    return q;
}

// Steps `p` on to the next character that is 0, `a` or `b`, one character at a time as the
// parser's pointer steps. ASCII bytes are taken as they are; anything else is decoded as the
// parser decodes it.
void skipTo(Text& p, const char* end, char a, char b)
{
    auto* q = p.getAddress();
    for (;;)
    {
        q = skipPlainBytes(q, end, a, b);
        const char c = *q;
        if (static_cast<signed char>(c) >= 0)
        {
            if (c == 0 || c == a || c == b)
                break;
            ++q;
            continue;
        }
        Text t(q);
        if (const auto decoded = *t; decoded == 0 || decoded == juce::juce_wchar(a) || decoded == juce::juce_wchar(b))
            break;
        ++t;
        q = t.getAddress();
    }
    p = Text(q);
}

// Follows XmlDocument over the text. `stop` is set where the parser runs out of text or gives
// up; past that point it descends at most one more level, which `maxDepth` leaves room for.
class XmlScan
{
public:
    XmlScan(const juce::String& text, int depthLimit, int startDepth = 0)
        : p(text.getCharPointer()), end(p.getAddress() + std::strlen(p.getAddress())), limit(depthLimit),
          depth(startDepth), deepest(startDepth)
    {
    }

    // The document: one root element.
    int run()
    {
        skipSpace();
        if (stop)
            return 0;
        // Entity declarations are refused outright: no file of ours holds one.
        if (juce::CharacterFunctions::compareUpTo(p, CharPointer_ASCII("<!DOCTYPE"), 9) == 0)
            return limit + 1;
        readTree();
        return deepest;
    }

    // The parser reads the name of an unknown entity that starts with '<' as elements, one
    // after another, at the depth where the entity stands.
    int runFragment()
    {
        while (!stop && deepest <= limit)
            readTree();
        return deepest;
    }

private:
    void readTree()
    {
        const int base = depth;
        readElement(false);
        while (!stop && depth > base && deepest <= limit)
            readContent();
    }

    void skipName()
    {
        p = Text(skipAsciiName(p.getAddress()));
        while (isNameChar(*p))
            ++p;
    }

    // Whitespace, comments and processing instructions, as the parser skips them between tokens.
    void skipSpace()
    {
        for (;;)
        {
            // ASCII whitespace by its bytes, the rest decoded.
            auto* q = skipAsciiSpace(p.getAddress(), end);
            p = Text(q);
            if (static_cast<signed char>(*q) < 0)
                p.incrementToEndOfWhitespace();
            if (p.isEmpty())
            {
                stop = true;
                return;
            }
            if (*p != '<')
                return;
            if (p[1] == '!' && p[2] == '-' && p[3] == '-')
            {
                if (!skipPast(4, CharPointer_ASCII("-->"), 3))
                    return;
            }
            else if (p[1] == '?')
            {
                if (!skipPast(2, CharPointer_ASCII("?>"), 2))
                    return;
            }
            else
            {
                return;
            }
        }
    }

    // Steps `lead` characters, then past the next `marker`; false (and stopped) without one.
    bool skipPast(int lead, CharPointer_ASCII marker, int markerLength)
    {
        p += lead;
        const auto at = p.indexOf(marker);
        if (at < 0)
        {
            stop = true;
            return false;
        }
        p += at + markerLength;
        return true;
    }

    // A start tag with its attributes; a tag closed by '>' opens a level of content. A '<'
    // without a tag name ends the element whose content it stands in (`inContent`), and the
    // parser reads on in that element's parent, from past the '<'; at the top it ends the
    // document (or the entity's elements), and `stop` is set.
    void readElement(bool inContent)
    {
        skipSpace();
        if (stop || *p != '<')
        {
            stop = true;
            return;
        }
        ++p;
        if (!isNameChar(*p))
        {
            skipSpace();
            if (stop)
                return;
            if (!isNameChar(*p))
            {
                if (inContent)
                    --depth;
                else
                    stop = true;
                return;
            }
        }
        skipName();
        for (;;)
        {
            skipPlainAttributes();
            skipSpace();
            const auto c = *p;
            if (c == '/' && p[1] == '>')
            {
                p += 2;
                break;
            }
            if (c == '>')
            {
                ++p;
                deepest = std::max(deepest, ++depth);
                return;
            }
            if (!isNameChar(c))
                break;
            skipName();
            skipSpace();
            if (stop)
                return;
            if (*p++ != '=')
                break;
            skipSpace();
            if (stop || (*p != '"' && *p != '\''))
                break;
            readQuoted();
            if (stop)
                return;
        }
        // The element ends here, closed or cut short by an error; the parser carries on in its
        // parent's content.
    }

    // Attributes of the plain form name="value" (ASCII, no entity, nothing between the parts),
    // which is how nearly every attribute is written, stepped over by their bytes. The first
    // attribute of any other form is left to the full reading, from where it starts.
    void skipPlainAttributes()
    {
        auto* q = p.getAddress();
        for (;;)
        {
            auto* name = skipAsciiSpace(q, end);
            if (!isAscii(*name, asciiName))
                break;
            auto* equals = skipAsciiName(name + 1);
            if (equals[0] != '=' || (equals[1] != '"' && equals[1] != '\''))
                break;
            const char quote = equals[1];
            auto* close = skipPlainBytes(equals + 2, end, quote, '&');
            while (static_cast<signed char>(*close) > 0 && *close != quote && *close != '&')
                ++close;
            if (*close != quote)
                break;
            q = close + 1;
        }
        p = Text(q);
    }

    void readQuoted()
    {
        const auto quote = *p;
        ++p;
        for (;;)
        {
            skipTo(p, end, static_cast<char>(quote), '&');
            const auto c = *p;
            if (c == 0)
            {
                stop = true;
                return;
            }
            if (c == quote)
            {
                ++p;
                return;
            }
            if (c == '&')
            {
                readEntity();
                if (stop)
                {
                    // Out of text inside a value, the parser still opens the element the value
                    // belongs to (and reads nothing inside it).
                    deepest = std::max(deepest, depth + 1);
                    return;
                }
            }
            else
            {
                ++p;
            }
        }
    }

    // As XmlDocument::readEntity steps over it. The parser's step past a hexadecimal reference
    // cut off by the end of the text lands beyond the text: that is refused. In content, the
    // name of an unknown entity is read as elements when it starts with '<', and a name without
    // its ';' is refused (below).
    void readEntity(bool inContent = false)
    {
        ++p;
        if (p.compareIgnoreCaseUpTo(CharPointer_ASCII("amp;"), 4) == 0)
            p += 4;
        else if (p.compareIgnoreCaseUpTo(CharPointer_ASCII("quot;"), 5) == 0 ||
                 p.compareIgnoreCaseUpTo(CharPointer_ASCII("apos;"), 5) == 0)
            p += 5;
        else if (p.compareIgnoreCaseUpTo(CharPointer_ASCII("lt;"), 3) == 0 ||
                 p.compareIgnoreCaseUpTo(CharPointer_ASCII("gt;"), 3) == 0)
            p += 3;
        else if (*p == '#')
        {
            ++p;
            if (*p == 'x' || *p == 'X')
            {
                ++p;
                for (int digits = 0; *p != ';'; ++p)
                    if (juce::CharacterFunctions::getHexDigitValue(*p) < 0 || ++digits > 8)
                        break;
                if (*p == 0)
                {
                    stop = true;
                    deepest = limit + 1;
                    return;
                }
                ++p;
            }
            else if (*p >= '0' && *p <= '9')
            {
                for (int digits = 0;; ++p)
                {
                    if (*p == 0)
                        return;
                    if (*p == ';' || ++digits > 12)
                        break;
                }
                ++p;
            }
        }
        else
        {
            const auto semicolon = p.indexOf(static_cast<juce::juce_wchar>(';'));
            if (semicolon < 0)
            {
                stop = true; // the parser reads no further element
                // In content the parser then fails the document, but only after searching the
                // rest of the text once for every further '&' of the run: refused at once.
                if (inContent)
                    deepest = limit + 1;
                return;
            }
            if (inContent && semicolon > 1 && *p == '<')
                deepest = std::max(
                    deepest, XmlScan(juce::String(p, static_cast<size_t>(semicolon)), limit, depth).runFragment());
            p += semicolon + 1;
        }
    }

    // One step of an element's content: an end tag, CDATA, a child element or a run of text.
    void readContent()
    {
        skipSpace();
        if (stop)
            return;
        if (*p == '<')
        {
            if (p[1] == '/')
            {
                const auto end = p.indexOf(static_cast<juce::juce_wchar>('>'));
                if (end < 0)
                {
                    stop = true; // every open element ends here
                    return;
                }
                p += end + 1;
                --depth;
                return;
            }
            if (p[1] == '!' && juce::CharacterFunctions::compareUpTo(p + 2, CharPointer_ASCII("[CDATA["), 7) == 0)
            {
                skipPast(9, CharPointer_ASCII("]]>"), 3);
                return;
            }
            readElement(true);
            return;
        }
        for (;;)
        {
            const auto c = *p;
            if (c == 0)
            {
                stop = true;
                return;
            }
            if (c == '<')
            {
                if (p[1] == '!' && p[2] == '-' && p[3] == '-')
                {
                    if (!skipPast(4, CharPointer_ASCII("-->"), 3))
                        return;
                    continue;
                }
                return;
            }
            if (c == '&')
            {
                readEntity(true);
                if (stop)
                    return;
            }
            else
            {
                skipTo(p, end, '<', '&');
            }
        }
    }

    Text p;
    const char* const end; // the text's terminating 0
    const int limit;
    int depth, deepest;
    bool stop = false;
};
} // namespace

int xmlDepth(const juce::String& text, int limit)
{
    return XmlScan(text, limit).run();
}

int jsonDepth(const juce::String& text, int limit)
{
    int depth = 0, deepest = 0;
    for (auto p = text.getCharPointer(); deepest <= limit;)
    {
        const auto c = *p;
        if (c == 0)
            break;
        ++p;
        if (c == '"' || c == '\'')
        {
            // A string ends at its own quote; a backslash escapes the character after it.
            for (auto s = *p; s != c; s = *p)
            {
                if (s == 0)
                    return deepest;
                ++p;
                if (s == '\\')
                {
                    if (*p == 0)
                        return deepest;
                    ++p;
                }
            }
            ++p;
        }
        else if (c == '-')
        {
            // The parser takes the character after a sign as the number's first digit, whatever
            // it is, so that character opens nothing.
            p.incrementToEndOfWhitespace();
            if (*p == 0)
                break;
            ++p;
        }
        else if (c == '{' || c == '[')
        {
            deepest = std::max(deepest, ++depth);
        }
        else if ((c == '}' || c == ']') && depth > 0)
        {
            --depth;
        }
    }
    return deepest;
}

std::unique_ptr<juce::XmlElement> parseXml(const juce::String& text)
{
    juce::String ignored;
    return parseXml(text, ignored);
}

std::unique_ptr<juce::XmlElement> parseXml(const juce::String& text, juce::String& error)
{
    if (xmlDepth(text) > maxDepth)
    {
        error = "nested too deeply to read safely";
        return nullptr;
    }
    juce::XmlDocument document(text);
    auto element = document.getDocumentElement();
    if (element == nullptr)
    {
        error = document.getLastParseError();
        if (error.isEmpty())
            error = "no XML element";
    }
    return element;
}

juce::var parseJson(const juce::String& text)
{
    if (jsonDepth(text) > maxDepth)
        return {};
    return juce::JSON::parse(text);
}

juce::Result moveAside(const juce::File& file, juce::File* backup)
{
    if (!file.exists())
        return juce::Result::ok();
    auto aside = file.getSiblingFile(file.getFileName() + ".bak");
    if (aside.exists())
        aside = aside.getNonexistentSibling();
    if (!file.moveFileTo(aside))
        return juce::Result::fail("the unreadable " + file.getFileName() + " could not be moved aside");
    if (backup != nullptr)
        *backup = aside;
    return juce::Result::ok();
}

bool setAsideUnsafeXmlFile(const juce::File& file, juce::File* backup)
{
    if (!file.existsAsFile() || xmlDepth(file.loadFileAsString()) <= maxDepth)
        return false;
    return moveAside(file, backup).wasOk();
}

} // namespace VynDSP::NestingGuard
