// Fuzzes the chat filter with its word lists. Input: three NUL-separated
// texts: the masked word list, the allowed word list (both in the lists'
// file format, served as "dat/profanity.txt" and "dat/nonprofanity.txt"
// through the archive layer's memory entries) and the chat text. The filter
// is built anew from the lists for every input. The masked text keeps the
// text's length and changes bytes only into '*'; a filter built again from
// the same lists gives the same text.
#include <cstdint>
#include <string>

#include "nq/kernel/raylib.h"
#include "quorvath3/chatfilter.h"

#include "fuzztext.h"

namespace {

using fuzztext::Check;

std::string FilterWith(const std::string& masked, const std::string& allowed, const std::string& text)
{
    ChatFilter::Release();
    rlAddMemoryFile("dat/profanity.txt", masked.data(), masked.size());
    rlAddMemoryFile("dat/nonprofanity.txt", allowed.data(), allowed.size());
    std::string out = text;
    ChatFilter::FilterInPlace(out.data(), out.size());
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzztext::SilenceGameLog();
    const std::vector<std::string> parts = fuzztext::SplitOnNul(data, size, 3);
    const std::string out = FilterWith(parts[0], parts[1], parts[2]);
    Check(out.size() == parts[2].size(), "the masked text keeps its length");
    for (size_t i = 0; i < out.size(); ++i)
        Check(out[i] == parts[2][i] || out[i] == '*', "bytes change only into '*'");
    Check(FilterWith(parts[0], parts[1], parts[2]) == out, "the same lists mask the same way");
    Check(ChatFilter::Filter(nullptr).empty(), "a null text gives the empty string");
    return 0;
}
