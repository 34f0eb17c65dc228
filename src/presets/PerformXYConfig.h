#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <optional>

namespace VynDSP
{

// The XY pads' settings as one line of text, kept by the processor in the plug-in state and
// read by both the Perform XY page and the processor. Tokens are joined by ";":
//   13-token form: auto-map flag, then per pad its X target ID, Y target ID and spring flag;
//   12-token form (older): the same pad triples without the auto-map flag.
// A flag is on only when its token is exactly "1". Both readers go through parsePerformXYConfig,
// so they always agree on which token is which.
struct PerformXYConfig
{
    static constexpr int numPads = 4;
    static constexpr int tokensPerPad = 3;
    static constexpr int olderTokenCount = numPads * tokensPerPad; // 12
    static constexpr int tokenCount = olderTokenCount + 1;         // 13

    struct Pad
    {
        juce::String xParamID;
        juce::String yParamID;
        bool springToCenter = false;
    };

    // Absent in the older form: a reader then keeps its own auto-map switch.
    std::optional<bool> autoMap;
    std::array<Pad, numPads> pads;

    // Cuts at every ";": empty tokens (between separators, first or last) count; an empty text
    // has no tokens.
    static juce::StringArray split(const juce::String& text);

    // Fewer than 12 tokens read as nothing; exactly 12 as the older form; 13 or more as the
    // 13-token form, ignoring the tokens after the 13th.
    static std::optional<PerformXYConfig> parse(const juce::String& text);

    // Always the 13-token form; an absent auto-map flag is written as on.
    juce::String toText() const;
};

} // namespace VynDSP
