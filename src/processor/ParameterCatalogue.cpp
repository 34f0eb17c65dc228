/*
 * Answers catalogue lookups by scanning the generated rows in order, and turns a choice index into
 * its display text.
 */
#include "processor/ParameterCatalogue.h"

#include "dsp/voices/osc/WavetableBank.h"

namespace VynDSP
{

const char* ParamChoiceList::text(int index) const
{
    if (index < 0 || index >= size)
        return "";
    // A list without its own texts indexes waveInfos directly, so its size must not exceed that
    // table.
    if (texts == nullptr)
        return WavetableBank::waveInfos[index].displayName;
    return texts[index];
}

int ParameterCatalogue::indexOf(std::string_view id)
{
    for (int i = 0; i < numParams; ++i)
        if (id == rows[i].id)
            return i;
    return -1;
}

const ParamRow* ParameterCatalogue::find(std::string_view id)
{
    const int index = indexOf(id);
    return index < 0 ? nullptr : &rows[index];
}

} // namespace VynDSP
