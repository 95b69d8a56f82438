// The console: named events in one process-wide list, command lines split into
// commands and words, aliases and console scripts.
#pragma once

#include <string>
#include <vector>

// Argument words of a command: a null-terminated array of the words after the
// command name. A null pointer is an empty list too.
using ConsoleWords = char**;

// Number of words in a list (0 for a null list).
int CountConsoleWords(ConsoleWords words);

// Value handed to events run from a command line: a pressed key.
constexpr int kConsolePressValue = 1001;

// Kind values of BaseEvent.
enum ConsoleEventKind { kEventPlain = 0, kEventInputAction = 1, kEventAlias = 2, kEventClientCommand = 3 };

// A named console event. Construction links it at the head of
// ConsoleEventList, which owns it from then on; events are only deleted all
// together by the console's destructor.
class BaseEvent {
public:
    explicit BaseEvent(const char* eventName);
    virtual ~BaseEvent();
    virtual void Execute(int value, ConsoleWords words) = 0;

    BaseEvent(const BaseEvent&) = delete;
    BaseEvent& operator=(const BaseEvent&) = delete;

    char* name;
    int kind;
    BaseEvent* next;
};

// Newest event first.
extern BaseEvent* ConsoleEventList;

using ConsoleFunction = void (*)(ConsoleWords words, void* argument);

// Calls function(words, argument); the value is ignored.
class CommandFunc : public BaseEvent {
public:
    CommandFunc(const char* eventName, ConsoleFunction func, void* arg);
    void Execute(int value, ConsoleWords words) override;

    ConsoleFunction function;
    void* argument;
};

// Runs its stored line through TheCommandConsole.
class AliasEvent : public BaseEvent {
public:
    AliasEvent(const char* eventName, const char* aliasText);
    ~AliasEvent() override;
    void Execute(int value, ConsoleWords words) override;
    // Replaces the stored line with a copy of text.
    void SetText(const char* aliasText);

    char* text;
};

class CommandConsole {
public:
    CommandConsole();
    // Deletes every event of ConsoleEventList and clears TheCommandConsole.
    ~CommandConsole();

    CommandConsole(const CommandConsole&) = delete;
    CommandConsole& operator=(const CommandConsole&) = delete;

    // Events join the list when constructed; this only reports success.
    int Register(BaseEvent* event);
    // Newest event whose name matches, ignoring case; null when none.
    BaseEvent* Find(const char* name);
    void Exec(const char* line);
    // Runs a console script read through the resource-file layer; 0 when it
    // cannot be opened, else 1.
    int ExecFile(const char* path);
    // 0 all names, 1 input actions, 2 aliases with their text.
    void ListEvents(int mode);
    // Writes every alias as an "alias" line; 0 for a null path or a file that
    // cannot be opened, else 1.
    int SaveAliases(const char* path);

    // While set, only "set" commands run and nothing is reported.
    unsigned char restricted;
};

extern CommandConsole* TheCommandConsole;

// One parsed command: its word and argument words, all pointing into the line
// being split.
struct ConsoleCommand {
    char* command = nullptr;
    std::vector<char*> words;
};
using ConsoleCommandList = std::vector<ConsoleCommand>;

// Parses one command from line in place and appends it to list (an empty
// command is not appended). Returns where the next command starts, or null at
// the end of the line.
char* SplitCommandLine(char* line, ConsoleCommandList& list);

// Defines or redefines an alias; 0 for null arguments or a name that belongs to
// another kind of event, else 1.
int DefineAlias(CommandConsole* console, const char* name, const char* text);

// Handler of the "alias" command.
void AliasCommand(ConsoleWords words, void* argument);

// Appends text to out as one console word that reads back as exactly text:
// plain when it needs no quotes, else between double quotes, else between
// single quotes. `alwaysQuote` forces quotes where they are possible. False
// when no form reads back the same (a line break, or both kinds of quote
// together with a blank or ';'); out is then unchanged.
bool AppendConsoleWord(std::string& out, const char* text, bool alwaysQuote);
