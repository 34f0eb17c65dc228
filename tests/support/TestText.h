#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace orvelin::test
{

// `piece` written `times` times over: deep or long hostile texts for the readers. Built as bytes,
// since appending to a juce::String measures the whole text every time.
inline juce::String repeatedText(const juce::String& piece, int times)
{
    const std::string one = piece.toStdString();
    std::string text;
    text.reserve(one.size() * static_cast<size_t>(times));
    for (int i = 0; i < times; ++i)
        text += one;
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

} // namespace orvelin::test
