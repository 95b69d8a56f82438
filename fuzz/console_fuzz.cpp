// Fuzzes the console line parser, command runs and saved console scripts.
// Input: up to three NUL-separated texts A, B, C.
//  - A runs as a command line (commands "say", "set", "quit"; no aliases, so
//    runs stay small) and is split on its own.
//  - Any text written with AppendConsoleWord must split back as that one word.
//  - Alias B with text C, and a string variable holding A, saved to a script
//    and run in a fresh console, must come back unchanged, and nothing in them
//    may run as a command.
#include "nq/kernel/console.h"
#include "nq/kernel/consolevar.h"
#include "nq/kernel/gamelog.h"
#include "fuzztext.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using fuzztext::Check;
using fuzztext::QuietLog;

int g_ran = 0;
void Count(ConsoleWords, void*) { ++g_ran; }

void SetCommand(ConsoleWords words, void* table)
{
    if (CountConsoleWords(words) == 2)
        static_cast<ConsoleVariableTable*>(table)->SetFromString(words[0], words[1]);
}

// A console with "say", "quit", "set" over table, and optionally "alias".
CommandConsole* MakeConsole(ConsoleVariableTable* table, bool withAlias)
{
    auto* console = new CommandConsole;
    TheCommandConsole = console;
    new CommandFunc("say", &Count, nullptr);
    new CommandFunc("quit", &Count, nullptr);
    new CommandFunc("set", &SetCommand, table);
    if (withAlias)
        new CommandFunc("alias", &AliasCommand, nullptr);
    return console;
}

void CheckWordRoundTrip(const std::string& text)
{
    for (bool quote : {false, true}) {
        std::string line = "cmd ";
        if (!AppendConsoleWord(line, text.c_str(), quote))
            return;
        ConsoleCommandList list;
        for (char* p = line.data(); p;)
            p = SplitCommandLine(p, list);
        Check(list.size() == 1 && list[0].words.size() == 1 && text == list[0].words[0], "word round trip");
    }
}

void CheckSavedScript(const std::string& name, const std::string& text, const std::string& value)
{
    static const std::string path = "/tmp/nq_console_fuzz_" + std::to_string(getpid()) + ".cfg";
    char s[kCVarStringSize] = "";
    ConsoleVariableTable table;
    table.Add("s", s, kCVarString, nullptr, nullptr, 0);
    snprintf(s, sizeof s, "%s", value.c_str());
    const std::string saved = s;

    CommandConsole* console = MakeConsole(&table, true);
    bool defined = DefineAlias(console, name.c_str(), text.c_str()) == 1;
    console->SaveAliases(path.c_str());
    table.Save(path.c_str(), 0);
    delete console;

    strcpy(s, "\x01");
    console = MakeConsole(&table, true);
    g_ran = 0;
    console->ExecFile(path.c_str());
    Check(g_ran == 0, "saved script ran a command");
    std::string scratch;
    if (AppendConsoleWord(scratch, saved.c_str(), true))
        Check(saved == s, "variable read back changed");
    else
        Check(strcmp(s, "\x01") == 0, "unsaveable variable changed");
    if (defined && AppendConsoleWord(scratch, name.c_str(), false) && AppendConsoleWord(scratch, text.c_str(), true)) {
        BaseEvent* e = console->Find(name.c_str());
        Check(e && e->kind == kEventAlias && static_cast<AliasEvent*>(e)->text == text, "alias read back changed");
    }
    delete console;
    unlink(path.c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog log;
    SetGameLog(&log);
    const std::vector<std::string> parts = fuzztext::SplitOnNul(data, size, 3);

    char text[kCVarStringSize] = "";
    ConsoleVariableTable table;
    table.Add("s", text, kCVarString, nullptr, nullptr, 0);
    CommandConsole* console = MakeConsole(&table, false);
    console->Exec(parts[0].c_str());
    console->restricted = 1;
    console->Exec(parts[0].c_str());
    delete console;

    for (const std::string& p : parts)
        CheckWordRoundTrip(p);
    CheckSavedScript(parts[1], parts[2], parts[0]);
    return 0;
}
