#pragma once

#include "processor/ParameterIds.h"

#include <cstdint>
#include <string_view>

// The processor's parameter catalogue: one row per parameter, in the host's parameter order.
// The parameter layout, the command-line dump and the tests all read these rows; the rows are
// generated from tools/data/*.tsv by tools/gen_param_catalogue.py into
// ParameterCatalogue.generated.cpp, so a parameter is added or changed by editing one data row.
namespace VynDSP
{

enum class ParamKind : uint8_t
{
    Float,
    Choice,
    Bool,
    Int
};

// A choice parameter's texts, index 0 first. A list with no texts of its own takes the display
// names of the oscillator waveform table, so that those names exist only once.
struct ParamChoiceList
{
    const char* name;         // shared lists: their name; a row's own list: empty
    const char* const* texts; // null: the waveform table's display names
    int size;

    // The text at `index`, or an empty text when `index` is outside the list.
    const char* text(int index) const;
};

struct ParamGroup
{
    const char* id;
    const char* name;
    int firstRow; // index of the group's first row in ParameterCatalogue::rows
    int numRows;
};

struct ParamRow
{
    const char* id;
    const char* name;
    ParamKind kind;
    float min;      // float and int
    float max;      // float and int
    float interval; // float: step counted from min, 0 = continuous
    float skew;     // float: 1 = linear
    float defaultValue; // float or int value, choice index, bool 0 (off) or 1 (on)
    const ParamChoiceList* choices; // choice rows only, otherwise null
    int group;                      // index into ParameterCatalogue::groups
};

struct ParameterCatalogue
{
    static constexpr int numParams = generated::numParams;
    static constexpr int numGroups = generated::numGroups;

    static const ParamGroup groups[numGroups];
    static const ParamRow rows[numParams];

    // Lists shared by several rows; every other list belongs to its one row.
    static const ParamChoiceList footageNames;
    static const ParamChoiceList waveformNames;
    static const ParamChoiceList filterModeNames;
    static const ParamChoiceList kbdTrackNames;
    static const ParamChoiceList vcaEgModeNames;
    static const ParamChoiceList splitNames;
    static const ParamChoiceList chorusModeNames;
    static const ParamChoiceList lfoWaveNames;
    static const ParamChoiceList lfoTargetNames;
    static const ParamChoiceList syncDivisionNames;
    static const ParamChoiceList lfoRouteNames;
    static const ParamChoiceList fxTypeNames;

    // Linear searches for IDs known only at run time (set-up code and tools; not meant for the
    // audio thread). IDs written in the code go through pid(), checked when compiled.
    static int indexOf(std::string_view id); // -1 when absent
    static const ParamRow* find(std::string_view id);
};

} // namespace VynDSP
