#include "presets/PresetXml.h"

#include "presets/PluginState.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace VynDSP::PresetXml
{
namespace
{
using detail::forEachNumberAttribute;
using detail::keep;
using detail::Missing;
using detail::readAheadAttributes;

const char* slotAttributeName(int slot, int field)
{
    static const auto names = []
    {
        static constexpr const char* suffixes[] = {"t", "on", "par", "p1", "p2", "p3", "p4", "p5"};
        std::array<std::array<std::string, 8>, PresetData::numFXSlots> table;
        for (int s = 0; s < PresetData::numFXSlots; ++s)
            for (int f = 0; f < 8; ++f)
                table[size_t(s)][size_t(f)] = "fx_" + std::to_string(s) + "_" + suffixes[f];
        return table;
    }();
    return names[size_t(slot)][size_t(field)].c_str();
}

// Every number attribute in the element's order: the catalogue's rows, then the rack slots'.
template <typename Record, typename Row> void forEachAttribute(Record& p, Row&& row)
{
    forEachNumberAttribute(p, row);
    for (int i = 0; i < PresetData::numFXSlots; ++i)
    {
        auto& slot = p.fxSlots[i];
        row(slotAttributeName(i, 0), slot.type, keep);
        row(slotAttributeName(i, 1), slot.on, keep);
        row(slotAttributeName(i, 2), slot.parallel, keep);
        for (int k = 0; k < PresetFXSlot::numKnobs; ++k)
            row(slotAttributeName(i, 3 + k), slot.params[k], keep);
    }
}

bool isReadAhead(const char* name)
{
    for (const char* n : readAheadAttributes)
        if (std::strcmp(n, name) == 0)
            return true;
    return false;
}

struct Writer
{
    juce::XmlElement& element;

    void operator()(const char* name, const int32_t& v, Missing) const { element.setAttribute(name, int(v)); }
    void operator()(const char* name, const bool& v, Missing) const { element.setAttribute(name, v ? 1 : 0); }
    // Widened to double, which the framework writes with enough digits to read back the same
    // float. A non-finite value (which no reader takes in) is written as its plain name, so the
    // reader falls back to the attribute's default.
    void operator()(const char* name, const float& v, Missing) const
    {
        if (std::isfinite(v))
            element.setAttribute(name, double(v));
        else
            element.setAttribute(name, std::isnan(v) ? "nan" : (v > 0.0f ? "inf" : "-inf"));
    }
};

struct Reader
{
    const juce::XmlElement& element;
    bool readAheadOnly = false;

    // The attribute's finite value, or the missing rule's.
    std::optional<double> valueOf(const char* name, Missing missing) const
    {
        if (auto v = parseFiniteNumber(element.getStringAttribute(name)))
            return v;
        return missing;
    }

    bool skips(const char* name) const { return readAheadOnly && !isReadAhead(name); }

    void operator()(const char* name, float& field, Missing missing) const
    {
        if (skips(name))
            return;
        // A finite double can still overflow a float; that is no number the record can hold.
        if (auto v = valueOf(name, missing); v && std::isfinite(float(*v)))
            field = float(*v);
    }

    // Integers are read as decimals and truncated toward zero, so "2.9" gives 2 and "-2.9" -2.
    void operator()(const char* name, int32_t& field, Missing missing) const
    {
        if (skips(name))
            return;
        if (auto v = valueOf(name, missing))
        {
            const double whole = std::trunc(*v);
            if (whole >= double(std::numeric_limits<int32_t>::min()) &&
                whole <= double(std::numeric_limits<int32_t>::max()))
                field = int32_t(whole);
        }
    }

    void operator()(const char* name, bool& field, Missing missing) const
    {
        if (skips(name))
            return;
        if (auto v = valueOf(name, missing))
            field = std::trunc(*v) != 0.0;
    }
};
} // namespace

std::optional<double> parseFiniteNumber(const juce::String& text)
{
    const auto trimmed = text.trim();
    const char* begin = trimmed.toRawUTF8();
    const char* end = begin + trimmed.getNumBytesAsUTF8();
    if (begin != end && *begin == '+')
        ++begin;
    if (begin == end)
        return std::nullopt;

    double value = 0.0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool isPresetElement(const juce::XmlElement& element)
{
    return element.hasTagName(presetTag) || element.hasTagName(legacyPresetTag);
}

std::unique_ptr<juce::XmlElement> toXml(const PresetData& preset)
{
    auto element = std::make_unique<juce::XmlElement>(presetTag);
    element->setAttribute("name", preset.name);
    element->setAttribute("category", preset.category);
    element->setAttribute("tags", preset.tags);
    forEachAttribute(preset, Writer {*element});
    if (preset.fxOrder)
        element->setAttribute(orderAttribute, PluginState::writeSlotOrder(preset.fxOrder->data()));
    return element;
}

void fromXml(const juce::XmlElement& element, PresetData& preset)
{
    if (element.hasAttribute("name"))
        preset.name = element.getStringAttribute("name");
    else if (element.hasAttribute("n")) // the user programs of the plug-in state
        preset.name = element.getStringAttribute("n");
    else
        preset.name = "Untitled";
    preset.category = element.getStringAttribute("category", "Keys");
    preset.tags = element.getStringAttribute("tags", "Vintage");

    forEachAttribute(preset, Reader {element, true});
    forEachAttribute(preset, Reader {element, false});
    preset.fxOrder = std::nullopt;
    if (element.hasAttribute(orderAttribute))
        preset.fxOrder = PluginState::readSlotOrder(element.getStringAttribute(orderAttribute));

    // Paths 2 and 3 that the element (or the record before it) left at an inherit sentinel
    // take the path 1 values, so the record reads as it plays.
    preset.synth.resolveVcoFilterEnvDefaults();
}

} // namespace VynDSP::PresetXml
