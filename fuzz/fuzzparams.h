// The step from a fuzz input to a parameter table, shared by the targets
// that feed definition texts to the object and item readers.
#pragma once

#include <string>

#include "quorvath2/oe/paramtable.h"

namespace fuzztext {

// Sets the pairs of the input lines; a line without '=' is a key of its
// own with the value "1".
inline void FillParameters(ParameterTable& table, const std::string& text)
{
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            table.SetParameter(line.c_str(), "1");
        else
            table.SetParameter(line.substr(0, equals).c_str(), line.substr(equals + 1).c_str());
        at = end + 1;
    }
}

}  // namespace fuzztext
