// Fuzzes the radar's blip commands ("radartoggle", "radarhide",
// "radarshow" and the target-cycling names) and the attributes of the radar
// element, its blip-type table among them ("BLIPCOLOR7", "BLIPSIZE3",
// "BLIPTEXTURE12", "BLIPSCALE", "TYPE", "UV", ...).
// Input: [flags][lines], cut at the first NUL. Each line is
//   @NAME=VALUE   stored as an attribute of the radar element
//   ?NAME         read as an attribute of the radar element
//   #LIST         set as an attribute list ("A=1, B=2") on the element
//   !             the widget drawn on the headless driver
//   anything else a console line
//   flags bit 0   the element is mapped in a dialog (else it stays alone)
//   flags bit 1   the blip table starts with every type hidden
// A blip command changes a type only when one of its words reads as that
// type's number (1..23, the whole number: "4294967299" is no type); type 0,
// the selection marker, never changes.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "drivers/nqglheadless/headlessgl.h"
#include "iup/iup.h"
#include "iup/iupdriver.h"
#include "iup/qd.h"
#include "nq/kernel/console.h"
#include "nq/kernel/gamelog.h"
#include "quorvath3/radarelement.h"

#include "fuzztext.h"

namespace {

using fuzztext::Check;
using fuzztext::QuietLog;

CommandConsole* Open()
{
    static QuietLog log;
    SetGameLog(&log);
    qdCreateRegistries();
    IupOpen();
    IupRadarOpen();
    auto* console = new CommandConsole;
    TheCommandConsole = console;
    RegisterRadarCommands();
    return console;
}

bool IsBlipCommand(const char* name)
{
    return !strcmp(name, "radartoggle") || !strcmp(name, "radarhide") || !strcmp(name, "radarshow");
}

// The type a word names, or -1.
int WordType(const char* word)
{
    errno = 0;
    const long long value = strtoll(word, nullptr, 10);
    return errno == 0 && value >= 1 && value <= 23 ? static_cast<int>(value) : -1;
}

// Runs a console line; when it holds only blip commands, checks that the
// types that changed are the ones its words name.
void RunConsoleLine(CommandConsole* console, const std::string& line)
{
    bool named[kBlipTypes] = {};
    bool onlyBlipCommands = true;
    {
        std::vector<char> copy(line.begin(), line.end());
        copy.push_back('\0');
        ConsoleCommandList commands;
        for (char* p = copy.data(); p;)
            p = SplitCommandLine(p, commands);
        for (const ConsoleCommand& c : commands) {
            if (!IsBlipCommand(c.command)) {
                onlyBlipCommands = false;
                continue;
            }
            for (char* word : c.words)
                if (int t = WordType(word); t > 0)
                    named[t] = true;
        }
    }
    int before[kBlipTypes];
    for (int t = 0; t < kBlipTypes; ++t)
        before[t] = GetBlipType(t)->enabled;
    console->Exec(line.c_str());
    Check(GetBlipType(0)->enabled == before[0], "the selection marker's type never changes");
    if (!onlyBlipCommands)
        return;
    for (int t = 1; t < kBlipTypes; ++t)
        if (GetBlipType(t)->enabled != before[t] && !named[t]) {
            fprintf(stderr, "blip type %d changed by \"%s\"\n", t, line.c_str());
            abort();
        }
}

void RunLine(CommandConsole* console, Ihandle* radar, NQGL* gl, const std::string& line)
{
    if (line.empty()) {
        return;
    } else if (line[0] == '@') {
        const size_t equals = line.find('=');
        const std::string name = line.substr(1, equals == std::string::npos ? std::string::npos : equals - 1);
        const std::string value = equals == std::string::npos ? std::string() : line.substr(equals + 1);
        IupStoreAttribute(radar, name.c_str(), equals == std::string::npos ? nullptr : value.c_str());
    } else if (line[0] == '?') {
        IupGetAttribute(radar, line.c_str() + 1);
    } else if (line[0] == '#') {
        IupSetAttributes(radar, line.c_str() + 1);
    } else if (line[0] == '!') {
        if (NQiupRadar* widget = qdRadarWidget(radar))
            widget->Draw(gl);
    } else {
        RunConsoleLine(console, line);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CommandConsole* console = Open();
    if (size < 1 || size > 4096)
        return 0;
    for (int t = 0; t < kBlipTypes; ++t)
        GetBlipType(t)->enabled = !(data[0] & 2);

    headless::HeadlessGL gl{headless::StartSettings{"Headless", {}, 64, 32, 32, 1}};
    Ihandle* radar = IupCreate("radar");
    Check(radar != nullptr, "a radar element is made");
    Ihandle* dialog = nullptr;
    if (data[0] & 1) {
        dialog = IupDialog(IupVbox(radar, nullptr));
        IupMap(dialog);
    }
    const std::string text = fuzztext::TextUpToNul(data + 1, size - 1);
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        RunLine(console, radar, &gl, text.substr(at, end - at));
        at = end + 1;
    }
    IupDestroy(dialog ? dialog : radar);
    return 0;
}
