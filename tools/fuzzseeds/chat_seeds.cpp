// Seeds of the chat filter: the sample word lists with chat lines, and lists
// in the other forms the reader meets (carriage returns, blanks around
// words, a word on every line, a line longer than the reader's limit, no
// final line feed). Layout: masked list, NUL, allowed list, NUL, text.
#include "fuzzseeds/fuzzseeds.h"

namespace {

std::string Seed(const std::string& masked, const std::string& allowed, const std::string& text)
{
    return masked + std::string(1, '\0') + allowed + std::string(1, '\0') + text;
}

std::string SampleList(const FuzzSeedPlace& place, const char* name)
{
    const std::vector<uint8_t> bytes = ReadFileBytes(place.sampleDir + "/dat/" + name);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

std::vector<FuzzSeed> ChatFilterSeeds(const FuzzSeedPlace& place)
{
    const std::string masked = SampleList(place, "profanity.txt");
    const std::string allowed = SampleList(place, "nonprofanity.txt");
    return TextSeeds("chat-", {
                                  Seed(masked, allowed, "Darn, the assassin made an ASSault!"),
                                  Seed(masked, allowed, "heck heck HECK frakking smeg-head, bass assess"),
                                  Seed(masked, allowed, ""),
                                  Seed("ab\r\n-\r\n  cx\t\n-\n", "abcd\n\n", "abcx ABCD cxcx"),
                                  Seed("darn\nheck\nfrak\nsmeg\n", "", "darn heck frak smeg"),
                                  Seed(std::string(300, 'z') + "\nzz\nzzz\n", "zzzz", std::string(400, 'Z')),
                                  Seed("\xe4\xf6\n-\n*\n-", "**\n-", "\xc3\xa4\xf6 * ** *** \xe4\xf6"),
                              });
}
