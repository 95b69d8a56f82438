// Fuzzes the input names of "bind" lines (as a bindings file holds them) and
// the bind list they build.
// Input: text; every line runs as "bind <line>" through a console with a
// live input manager, then as a key name on its own.
//  - A name that parses to a code must name that code again:
//    InputNameToCode(InputCodeToName(c)) == c.
//  - Every bind-list record keeps a live press event and a code that is not
//    a controller or axis-slot code.
#include "nq/input/inputmanager.h"
#include "nq/kernel/console.h"
#include "nq/kernel/gamelog.h"
#include "fuzztext.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using fuzztext::Check;
using fuzztext::QuietLog;

void CheckName(const std::string& name)
{
    InputCode code = InputNameToCode(name.c_str());
    if (code == 0)
        return;
    std::string back = InputCodeToName(code);
    Check(InputNameToCode(back.c_str()) == code, "a parsed name names its code again");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog log;
    SetGameLog(&log);
    auto* console = new CommandConsole;
    TheCommandConsole = console;
    auto* manager = new InputManager;
    manager->Init();
    manager->SetLoadingBindings(true);

    std::string text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    for (int lines = 0; start <= text.size() && lines < 64; ++lines) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (line.find('\0') == std::string::npos) {
            console->Exec(("bind " + line).c_str());
            CheckName(line);
        }
        start = end + 1;
    }
    for (const auto& b : manager->GetBinds()) {
        Check(b->press != nullptr, "a record keeps its press event");
        Check(!IsControllerCode(b->code), "controller codes stay out of the bind list");
    }
    delete manager;
    delete console;
    SetGameLog(nullptr);
    return 0;
}
