// Console command lines, aliases and console scripts.
//
// Command line grammar (no escape characters; blank = isspace in the C locale):
//
//     line     := { blanks [ command ] ( ';' | end ) }
//     command  := word-of-command { blanks argument }
//     word-of-command := chars up to blank, ';' or end (quotes are ordinary)
//     argument := '"' chars up to next '"' or end      (may hold blanks, ';')
//               | '\'' chars up to next '\'' or end
//               | chars up to blank, ';' or end        (quotes ordinary)
//
//   A closing quote ends its word even when characters follow directly; they
//   start the next word. Words are cut in place in a private copy of the line.
//
// Running a line: at most 11 runs are active at once (aliases nest); deeper
// runs do nothing. For each command: restricted consoles run only "set";
// analog action names never run from a line; an unknown word is reported.
//
// Console scripts ("wgaf.cfg"): one command line per text line, read through
// the resource-file layer; a line whose first character is '#' is skipped.
// Lines of any length run whole, so a long quoted value can never be cut into
// a second line that would run as commands of its own.
#include "nq/kernel/console.h"

#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/kernel/raylib.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

BaseEvent* ConsoleEventList = nullptr;
CommandConsole* TheCommandConsole = nullptr;

namespace {

// Runs in progress; a run starts only while this is at most 10.
int g_execDepth = 0;
constexpr int kMaxExecDepth = 10;

// Chunk size handed to rlfgets; longer lines are joined again.
constexpr int kScriptChunk = 255;

// Driven by the input layer directly, never from a command line.
const char* const kAnalogActionNames[] = {
    "+TurnLeft", "+TurnRight", "+TurnUp",   "+TurnDown", "+StrafeLeft", "+StrafeRight", "+StrafeUp",
    "+StrafeDown", "+RotateCW", "+RotateCCW", "+Accelerate", "+Decelerate", "+Brakes", "+LookX",
    "+LookY",    "Turn",       "Pitch",     "Roll",      "Accel",       "StrafeLR",     "StrafeUD",
};
static_assert(sizeof kAnalogActionNames / sizeof kAnalogActionNames[0] == 21);

bool IsBlank(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }

// ASCII comparison ignoring case, independent of the locale.
bool SameNameIgnoringCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        int ca = tolower(static_cast<unsigned char>(*a));
        int cb = tolower(static_cast<unsigned char>(*b));
        if (ca != cb)
            return false;
        if (ca == 0)
            return true;
    }
}

bool IsAnalogActionName(const char* word)
{
    for (const char* name : kAnalogActionNames)
        if (SameNameIgnoringCase(name, word))
            return true;
    return false;
}

void ConsoleLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ConsoleLog(const char* format, ...)
{
    GameLog* log = GetGameLog();
    if (!log)
        return;
    va_list args;
    va_start(args, format);
    VLogPrintf(log, format, args);
    va_end(args);
}

BaseEvent* FindEvent(const char* name)
{
    if (!name)
        return nullptr;
    for (BaseEvent* e = ConsoleEventList; e; e = e->next)
        if (SameNameIgnoringCase(e->name, name))
            return e;
    return nullptr;
}

// The alias behind an event of the alias kind; null for any other event.
AliasEvent* AsAlias(BaseEvent* e)
{
    return e->kind == kEventAlias ? dynamic_cast<AliasEvent*>(e) : nullptr;
}

char AliasQuote(const char* text) { return strchr(text, '"') ? '\'' : '"'; }

void ListAliases()
{
    for (BaseEvent* e = ConsoleEventList; e; e = e->next) {
        AliasEvent* alias = AsAlias(e);
        if (!alias)
            continue;
        const char* text = alias->text;
        char q = AliasQuote(text);
        ConsoleLog("%s = %c%s%c", e->name, q, text, q);
    }
}

// Reads one whole script line; rlfgets stops after kScriptChunk characters
// without consuming the rest, so full chunks are continued.
bool ReadScriptLine(RaylibFile* f, std::string& line)
{
    char chunk[kScriptChunk + 1];
    line.clear();
    if (!rlfgets(chunk, kScriptChunk, f))
        return false;
    line.append(chunk);
    while (strlen(chunk) == static_cast<size_t>(kScriptChunk) && rlfgets(chunk, kScriptChunk, f))
        line.append(chunk);
    return true;
}

// Ends a word at p (a blank, ';' or the end). Returns where parsing goes on
// and sets endsCommand when the word was ended by ';' or the end of the line.
char* EndWord(char* p, bool& endsCommand)
{
    endsCommand = *p == '\0' || *p == ';';
    if (*p == '\0')
        return p;
    *p = '\0';
    return p + 1;
}

char* SkipBlanks(char* p)
{
    while (*p && IsBlank(*p))
        ++p;
    return p;
}

} // namespace

int CountConsoleWords(ConsoleWords words)
{
    int n = 0;
    while (words && words[n])
        ++n;
    return n;
}

// ---- events ----

BaseEvent::BaseEvent(const char* eventName) : name(NQStrDup(eventName)), kind(kEventPlain), next(ConsoleEventList)
{
    ConsoleEventList = this;
}

BaseEvent::~BaseEvent() { NQFree(name); }

CommandFunc::CommandFunc(const char* eventName, ConsoleFunction func, void* arg)
    : BaseEvent(eventName), function(func), argument(arg)
{
}

void CommandFunc::Execute(int, ConsoleWords words)
{
    if (function)
        function(words, argument);
}

AliasEvent::AliasEvent(const char* eventName, const char* aliasText) : BaseEvent(eventName), text(NQStrDup(aliasText))
{
    kind = kEventAlias;
}

AliasEvent::~AliasEvent() { NQFree(text); }

void AliasEvent::Execute(int, ConsoleWords)
{
    // Exec works on its own copy, so the alias may redefine itself.
    if (TheCommandConsole)
        TheCommandConsole->Exec(text);
}

void AliasEvent::SetText(const char* aliasText)
{
    char* copy = NQStrDup(aliasText);
    NQFree(text);
    text = copy;
}

// ---- splitting ----

char* SplitCommandLine(char* line, ConsoleCommandList& list)
{
    char* p = SkipBlanks(line);
    if (*p == '\0')
        return nullptr;
    if (*p == ';')
        return p + 1;

    ConsoleCommand command;
    command.command = p;
    while (*p && !IsBlank(*p) && *p != ';')
        ++p;
    bool endsCommand = false;
    p = EndWord(p, endsCommand);

    while (!endsCommand) {
        p = SkipBlanks(p);
        if (*p == '\0')
            break;
        if (*p == ';') {
            ++p;
            break;
        }
        if (*p == '"' || *p == '\'') {
            char quote = *p++;
            command.words.push_back(p);
            while (*p && *p != quote)
                ++p;
            if (*p)
                *p++ = '\0';
            continue;
        }
        command.words.push_back(p);
        while (*p && !IsBlank(*p) && *p != ';')
            ++p;
        p = EndWord(p, endsCommand);
    }
    list.push_back(std::move(command));
    return *p ? p : nullptr;
}

// ---- the console ----

CommandConsole::CommandConsole() : restricted(0) {}

CommandConsole::~CommandConsole()
{
    if (TheCommandConsole)
        TheCommandConsole = nullptr;
    BaseEvent* e = ConsoleEventList;
    ConsoleEventList = nullptr;
    while (e) {
        BaseEvent* next = e->next;
        delete e;
        e = next;
    }
}

int CommandConsole::Register(BaseEvent*) { return 1; }

BaseEvent* CommandConsole::Find(const char* name) { return FindEvent(name); }

void CommandConsole::Exec(const char* line)
{
    if (!line || g_execDepth > kMaxExecDepth)
        return;
    ++g_execDepth;

    std::vector<char> copy(line, line + strlen(line) + 1);
    ConsoleCommandList commands;
    for (char* p = copy.data(); p;)
        p = SplitCommandLine(p, commands);

    for (ConsoleCommand& c : commands) {
        if (restricted && strcmp(c.command, "set") != 0)
            continue;
        BaseEvent* event = Find(c.command);
        if (IsAnalogActionName(c.command))
            continue;
        if (event) {
            c.words.push_back(nullptr);
            event->Execute(kConsolePressValue, c.words.data());
        } else if (!restricted) {
            ConsoleLog("Error: no such command '%s'", c.command);
        }
    }
    --g_execDepth;
}

int CommandConsole::ExecFile(const char* path)
{
    if (!path)
        return 0;
    RaylibFile* f = rlfopen(path, nullptr, nullptr);
    if (!f)
        return 0;
    std::string line;
    while (!rlfeof(f)) {
        if (!ReadScriptLine(f, line))
            break;
        if (line[0] != '#')
            Exec(line.c_str());
    }
    rlfclose(f);
    return 1;
}

void CommandConsole::ListEvents(int mode)
{
    if (mode == 2) {
        ListAliases();
        return;
    }
    if (mode != 0 && mode != 1)
        return;
    for (BaseEvent* e = ConsoleEventList; e; e = e->next)
        if (mode == 0 || e->kind == kEventInputAction)
            ConsoleLog("%s", e->name);
}

int CommandConsole::SaveAliases(const char* path)
{
    if (!path)
        return 0;
    FILE* f = fopen(path, "w");
    if (!f)
        return 0;
    for (BaseEvent* e = ConsoleEventList; e; e = e->next) {
        AliasEvent* alias = AsAlias(e);
        if (!alias)
            continue;
        std::string name, text;
        if (!AppendConsoleWord(name, e->name, false) || !AppendConsoleWord(text, alias->text, true)) {
            ConsoleLog("alias: '%s' not saved: it cannot be written as one console line\n", e->name);
            continue;
        }
        fprintf(f, "alias %s %s\n", name.c_str(), text.c_str());
    }
    fclose(f);
    return 1;
}

// ---- aliases ----

int DefineAlias(CommandConsole* console, const char* name, const char* text)
{
    if (!name || !text)
        return 0;
    BaseEvent* existing = FindEvent(name);
    AliasEvent* alias = existing ? AsAlias(existing) : nullptr;
    if (existing && !alias) {
        if (!console || !console->restricted)
            ConsoleLog("alias: '%s' is a reserved word", name);
        return 0;
    }
    if (alias)
        alias->SetText(text);
    else
        new AliasEvent(name, text);
    return 1;
}

void AliasCommand(ConsoleWords words, void*)
{
    int n = CountConsoleWords(words);
    if (n == 0)
        ListAliases();
    else if (n == 2)
        DefineAlias(TheCommandConsole, words[0], words[1]);
    else
        ConsoleLog("Usage: alias <newcommand> <command>");
}

// ---- writing words back ----

bool AppendConsoleWord(std::string& out, const char* text, bool alwaysQuote)
{
    bool hasDouble = strchr(text, '"') != nullptr;
    bool hasSingle = strchr(text, '\'') != nullptr;
    if (strpbrk(text, "\r\n"))
        return false;
    bool plainOk = text[0] != '\0' && text[0] != '"' && text[0] != '\'' && !strchr(text, ';');
    for (const char* p = text; plainOk && *p; ++p)
        plainOk = !IsBlank(*p);

    if (plainOk && (!alwaysQuote || (hasDouble && hasSingle))) {
        out += text;
        return true;
    }
    if (!hasDouble || !hasSingle) {
        char quote = hasDouble ? '\'' : '"';
        out += quote;
        out += text;
        out += quote;
        return true;
    }
    return false;
}
