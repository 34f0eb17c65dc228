#pragma once

#include "processor/ParameterIds.generated.h"

#include <string_view>

// Parameter IDs checked when the code is compiled. Code names a parameter as pid("SYNTH_VCF_CUTOFF")
// and a family of parameters as paramFamily("FX_SLOT_{n}_TYPE"); both look the text up in the
// generated tables at compile time, so an ID or pattern the catalogue does not hold stops the build
// instead of reading nothing at run time. The build error names parameterIdNotInCatalogue or
// parameterFamilyNotInCatalogue and, in the lines before it, the misspelt text.
//
// tests/compile_fail/MisspeltParameterId.cpp shows it: CTest's ParameterIds.MisspeltIdFailsTheBuild
// compiles that file (`cmake --build build --target orvelin_misspelt_parameter_id` by hand) and
// passes only when the build fails on the misspelt ID.
namespace VynDSP
{

// A parameter known to the catalogue: its row (the host's parameter index) and its ID.
struct ParamId
{
    int index = -1;             // index into ParameterCatalogue::rows
    const char* text = nullptr; // the ID, null-terminated

    constexpr bool valid() const noexcept { return index >= 0; }
};

namespace detail
{
// Never defined and not constexpr on purpose: pid() and paramFamily() call these only for a text
// the catalogue does not hold, which makes the call no constant expression and fails the build.
void parameterIdNotInCatalogue();
void parameterFamilyNotInCatalogue();
} // namespace detail

consteval ParamId pid(std::string_view id)
{
    for (int i = 0; i < generated::numParams; ++i)
        if (generated::paramIds[i] == id)
            return {i, generated::paramIds[i].data()};
    detail::parameterIdNotInCatalogue();
    return {};
}

// A generated family of parameters ("PERF_PAD{n}_X", "FX_SLOT_{n}_P{k}"): the IDs are built from
// the counters at run time (e.g. one per effect slot, resolved once at construction), and every
// instance is a real catalogue row.
struct ParamFamily
{
    generated::ParamFamilyLayout layout;

    constexpr int firstN() const noexcept { return layout.nFirst; }
    constexpr int count() const noexcept { return layout.nCount; }
    constexpr int firstK() const noexcept { return layout.kFirst; }
    constexpr int countK() const noexcept { return layout.kCount; }

    // Instance n (and k, for a family with a k counter); an invalid ParamId outside the family.
    constexpr ParamId at(int n, int k = 0) const noexcept
    {
        const int i = n - layout.nFirst;
        const int j = layout.kCount > 0 ? k - layout.kFirst : 0;
        if (i < 0 || i >= layout.nCount || j < 0 || j >= (layout.kCount > 0 ? layout.kCount : 1))
            return {};
        const int index = layout.first + i * layout.stride + j;
        return {index, generated::paramIds[index].data()};
    }
};

consteval ParamFamily paramFamily(std::string_view pattern)
{
    for (const auto& layout : generated::paramFamilies)
        if (layout.pattern == pattern)
            return {layout};
    detail::parameterFamilyNotInCatalogue();
    return {};
}

} // namespace VynDSP
