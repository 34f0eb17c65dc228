#pragma once

#include "FactoryFieldMap.generated.h"
#include "presets/PresetManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace orvelin::test
{

// Record fields by the names the factory data files use, with values in record units.
using FieldValues = std::vector<std::pair<const char*, double>>;

inline const FactoryFieldMap::Row& factoryField(const char* name)
{
    for (const auto& row : FactoryFieldMap::rows)
        if (std::strcmp(row.name, name) == 0)
            return row;
    throw std::invalid_argument(std::string("no factory field named ") + name);
}

// `base` with each list's fields written in turn, later lists over earlier ones.
inline VynDSP::PresetData withFields(VynDSP::PresetData base, std::initializer_list<const FieldValues*> lists)
{
    for (const auto* list : lists)
        for (const auto& [name, value] : *list)
            factoryField(name).set(base, value);
    return base;
}

// Every field a factory preset can set, compared one by one in single precision so a failure
// names the field.
inline void expectSameFields(const VynDSP::PresetData& actual, const VynDSP::PresetData& expected)
{
    for (const auto& row : FactoryFieldMap::rows)
        EXPECT_EQ(float(row.get(actual)), float(row.get(expected))) << row.name << " of " << actual.name;
}

// The rack slot as a tuple of everything a finishing step writes into it.
inline void expectSlot(const VynDSP::PresetData& preset, int slotIndex, int32_t type, const std::vector<float>& knobs)
{
    const auto& slot = preset.fxSlots[slotIndex];
    EXPECT_EQ(slot.type, type) << preset.name << " slot " << slotIndex;
    EXPECT_TRUE(slot.on) << preset.name << " slot " << slotIndex;
    EXPECT_FALSE(slot.parallel) << preset.name << " slot " << slotIndex;
    EXPECT_EQ(std::vector<float>(std::begin(slot.params), std::end(slot.params)), knobs)
        << preset.name << " slot " << slotIndex;
    EXPECT_TRUE(preset.fxRackOn) << preset.name;
}

inline void expectSlotUntouched(const VynDSP::PresetData& preset, int slotIndex)
{
    const VynDSP::PresetFXSlot untouched;
    const auto& slot = preset.fxSlots[slotIndex];
    EXPECT_EQ(slot.type, untouched.type) << preset.name << " slot " << slotIndex;
    EXPECT_FALSE(slot.on) << preset.name << " slot " << slotIndex;
    EXPECT_EQ(std::vector<float>(std::begin(slot.params), std::end(slot.params)),
              std::vector<float>(std::begin(untouched.params), std::end(untouched.params)))
        << preset.name << " slot " << slotIndex;
}

// Field values by name, for blocks whose expectations are built by laying one set over another.
using FieldMap = std::map<std::string, double>;

// Every field of the record holds the listed value, or PresetData()'s where none is listed.
inline void expectExactly(const VynDSP::PresetData& p, const FieldMap& listed)
{
    SCOPED_TRACE(p.name.toStdString());
    for (const auto& row : FactoryFieldMap::rows)
    {
        const auto found = listed.find(row.name);
        const double expected = found != listed.end() ? found->second : row.tableDefault;
        EXPECT_EQ(float(row.get(p)), float(expected)) << row.name;
    }
    for (const auto& [name, value] : listed)
        EXPECT_TRUE(std::any_of(std::begin(FactoryFieldMap::rows), std::end(FactoryFieldMap::rows),
                                [&name = name](const auto& row) { return name == row.name; }))
            << name << " is no field";
}

// `base` with `more`'s fields written over it.
inline FieldMap with(FieldMap base, const FieldMap& more)
{
    for (const auto& [k, v] : more)
        base[k] = v;
    return base;
}

// A block's preset by its number, counted from 1 as the block's names count.
inline const VynDSP::PresetData& entry(const std::vector<VynDSP::PresetData>& block, int number)
{
    return block.at(size_t(number - 1));
}

// A record of default values with a code-stage name and the given fields.
inline VynDSP::PresetData named(const char* name, const FieldValues& fields = {})
{
    VynDSP::PresetData preset = withFields(VynDSP::PresetData(), {&fields});
    preset.name = name;
    return preset;
}

inline double field(const VynDSP::PresetData& preset, const char* name)
{
    return factoryField(name).get(preset);
}

// Every attribute of the saved element the same, as text, and no attribute more or less.
inline void expectSameRecord(const VynDSP::PresetData& actual, const VynDSP::PresetData& expected)
{
    const auto a = VynDSP::PresetManager::presetToXml(actual);
    const auto e = VynDSP::PresetManager::presetToXml(expected);
    for (int i = 0; i < e->getNumAttributes(); ++i)
    {
        const auto key = e->getAttributeName(i);
        EXPECT_EQ(a->getStringAttribute(key), e->getAttributeValue(i)) << expected.name << ": " << key;
    }
    EXPECT_EQ(a->getNumAttributes(), e->getNumAttributes()) << expected.name;
}

// A factory block as its append function lays it out.
template <typename Append> std::vector<VynDSP::PresetData> presetBlock(Append&& append)
{
    std::vector<VynDSP::PresetData> list;
    append(list);
    return list;
}

// `preset` through a block's finishing step, which must add exactly one record.
template <typename Finish, typename... Extra>
VynDSP::PresetData finishedBy(Finish&& finish, VynDSP::PresetData preset, Extra&&... extra)
{
    std::vector<VynDSP::PresetData> list;
    finish(list, std::move(preset), std::forward<Extra>(extra)...);
    EXPECT_EQ(list.size(), 1u);
    return list.empty() ? VynDSP::PresetData {} : list.back();
}

inline const VynDSP::PresetData& byName(const std::vector<VynDSP::PresetData>& list, const juce::String& name)
{
    for (const auto& p : list)
        if (p.name == name)
            return p;
    ADD_FAILURE() << "no preset \"" << name << "\"";
    static const VynDSP::PresetData none;
    return none;
}

} // namespace orvelin::test
