// The client's command line: the input split at zero bytes into arguments
// after a program name, parsed with the start-up settings of the working
// directory. Switches without values, values that look like switches and
// overlong password options must be taken or refused without harm.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "quorvath3/clientstate.h"
#include "quorvath3/commandline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> words(1, "quorvathclient");
    words.emplace_back();
    for (size_t i = 0; i < size && words.size() < 64; ++i) {
        if (data[i] == 0)
            words.emplace_back();
        else
            words.back().push_back(static_cast<char>(data[i]));
    }
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    ParseCommandLine(static_cast<int>(words.size()), argv.data());
    WipePasswordOption();
    return 0;
}
