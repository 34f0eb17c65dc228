/*
 * Converts the pad settings to and from their single line of text. Reading cuts the line into
 * tokens and lets their number decide where the pad triples begin; writing emits the flag and the
 * triples in the same order.
 */
#include "presets/PerformXYConfig.h"

namespace VynDSP
{

namespace
{
// "true", " 1" or an empty token are off: the writer only ever writes "1" or "0".
bool isOnFlag(const juce::String& token)
{
    return token == "1";
}

const char* flagText(bool on)
{
    return on ? "1" : "0";
}
} // namespace

juce::StringArray PerformXYConfig::split(const juce::String& text)
{
    juce::StringArray tokens;
    if (text.isEmpty())
        return tokens;
    int start = 0;
    for (;;)
    {
        // The index found counts from the beginning of the text, not from `start`, so it can serve
        // directly as the end of the cut.
        const int end = text.indexOfChar(start, ';');
        if (end < 0)
        {
            tokens.add(text.substring(start));
            return tokens;
        }
        tokens.add(text.substring(start, end));
        start = end + 1;
    }
}

std::optional<PerformXYConfig> PerformXYConfig::parse(const juce::String& text)
{
    const auto tokens = split(text);
    if (tokens.size() < olderTokenCount)
        return std::nullopt;

    PerformXYConfig config;
    int first = 0;
    // The flag shifts the triples by one: the third pad starts at token 7 here, but at 6 in the
    // older form, where `autoMap` stays unset.
    if (tokens.size() >= tokenCount)
    {
        config.autoMap = isOnFlag(tokens[0]);
        first = 1;
    }
    for (int k = 0; k < numPads; ++k)
    {
        auto& pad = config.pads[static_cast<size_t>(k)];
        const int at = first + tokensPerPad * k;
        pad.xParamID = tokens[at];
        pad.yParamID = tokens[at + 1];
        pad.springToCenter = isOnFlag(tokens[at + 2]);
    }
    return config;
}

juce::String PerformXYConfig::toText() const
{
    juce::StringArray tokens;
    tokens.add(flagText(autoMap.value_or(true)));
    for (const auto& pad : pads)
    {
        tokens.add(pad.xParamID);
        tokens.add(pad.yParamID);
        tokens.add(flagText(pad.springToCenter));
    }
    return tokens.joinIntoString(";");
}

} // namespace VynDSP
