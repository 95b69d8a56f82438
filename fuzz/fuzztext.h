// What the text-reading fuzz targets share: a log that writes nothing, the
// check that stops a run when a property fails, and the step from the input
// bytes to the texts a reader is given.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "nq/kernel/gamelog.h"

namespace fuzztext {

class QuietLog : public GameLog {
public:
    void Write(const char*) override {}
};

// Sends the game log nowhere: malformed input is the point, and its log
// lines would drown the fuzzer's own output.
inline void SilenceGameLog()
{
    static QuietLog quiet;
    SetGameLog(&quiet);
}

// Aborts (a crash to the fuzzer) with `what` when `ok` is false.
inline void Check(bool ok, const char* what)
{
    if (!ok) {
        fprintf(stderr, "check failed: %s\n", what);
        abort();
    }
}

// The input as one text, cut at its first NUL.
inline std::string TextUpToNul(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    text.resize(strnlen(text.c_str(), text.size()));
    return text;
}

// The input as `parts` NUL-separated texts: missing ones are empty, bytes
// after the last separator that counts are dropped.
inline std::vector<std::string> SplitOnNul(const uint8_t* data, size_t size, size_t parts)
{
    std::vector<std::string> out(1);
    for (size_t i = 0; i < size && out.size() <= parts; ++i) {
        if (data[i] == 0)
            out.emplace_back();
        else
            out.back().push_back(static_cast<char>(data[i]));
    }
    out.resize(parts);
    return out;
}

}  // namespace fuzztext
