// Fuzzes the client's console-variable "set" lines, as "wgaf.cfg" and the
// console give them. Input: [mode byte][lines]; every line runs as
// "set <line>" through a console holding the client's variables and
// commands, with the configuration's silence when mode bit 0 is set.
// Values of every type, quoted words, numbers out of range and the change
// callbacks (field of view, sound, levels of detail, the autoaim limit) must
// be taken or refused without harm; a string variable always keeps its
// terminator inside its storage.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "nq/kernel/clock.h"
#include "nq/kernel/console.h"
#include "nq/kernel/consolevar.h"
#include "nq/kernel/gamelog.h"
#include "quorvath2/common/clientcallouts.h"
#include "quorvath3/clientconsole.h"

#include "fuzztext.h"

namespace {

using fuzztext::Check;
using fuzztext::QuietLog;

std::filesystem::path g_home, g_workDir;

void LeaveWorkDir()
{
    std::error_code ignored;
    std::filesystem::current_path(g_home, ignored);
    std::filesystem::remove_all(g_workDir, ignored);
}

// A console with the client's tables, run in a directory of its own (removed
// at exit) so that a "dump" reached through a ';' writes nothing elsewhere.
CommandConsole* OpenConsole()
{
    static QuietLog log;
    SetGameLog(&log);
    g_home = std::filesystem::current_path();
    g_workDir = std::filesystem::temp_directory_path() / ("clientset_fuzz_" + std::to_string(getpid()));
    std::filesystem::create_directories(g_workDir);
    std::filesystem::current_path(g_workDir);
    std::atexit(LeaveWorkDir);
    SetCurrentGameClock(nullptr);
    SetClockOverrideMode(-1);
    SetClockOverrideTime(100000);
    auto* console = new CommandConsole;
    TheCommandConsole = console;
    RegisterClientVariables();
    RegisterClientCommands();
    return console;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CommandConsole* console = OpenConsole();
    if (size < 1)
        return 0;
    GetClientVariableStorage() = ClientVariables();
    GetClientLayerVariables() = ClientLayerVariables();
    console->restricted = data[0] & 1;
    const std::string rest = fuzztext::TextUpToNul(data + 1, size - 1);
    size_t at = 0;
    while (at <= rest.size()) {
        size_t end = rest.find('\n', at);
        if (end == std::string::npos)
            end = rest.size();
        const std::string line = "set " + rest.substr(at, end - at);
        console->Exec(line.c_str());
        Check(strnlen(GetClientVariableStorage().hailmsg, kCVarStringSize) < kCVarStringSize,
              "a string variable ends inside its storage");
        at = end + 1;
    }
    console->restricted = 0;
    return 0;
}
