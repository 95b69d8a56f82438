/*
 * Tests for the console: cutting lines into commands and words, running them through
 * CommandConsole, and the alias, listing, script and alias-saving features built on that. The
 * fixture installs a fresh console as TheCommandConsole and registers recording commands whose
 * argument tags each call with the command name. It also adds the real alias command and makes a
 * temporary directory for script files. Log output goes through ScopedGameLog into a RecordingLog,
 * so tests can check what was reported as well as what ran. TearDown deletes the console, checks
 * that the global event list and console pointer are both null, and removes the directory.
 */
#include "nq/kernel/console.h"

#include "nq/kernel/gamelog.h"
#include "nq/kernel/raylib.h"
#include "testlog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using Words = std::vector<std::string>;

// ---- splitting ----

std::vector<Words> Split(const char* text)
{
    // SplitCommandLine takes a mutable buffer and the listed words point into it, so the copy must
    // live until the words are turned into strings below.
    std::string copy = text;
    ConsoleCommandList list;
    // Each call takes one command and returns where the next one starts, or null once only
    // separators or blanks remain.
    for (char* p = copy.data(); p;)
        p = SplitCommandLine(p, list);
    std::vector<Words> out;
    for (const ConsoleCommand& c : list) {
        // The command name comes first, then its words, which makes the expected tables easy to
        // read.
        Words w{c.command};
        for (char* word : c.words)
            w.emplace_back(word);
        out.push_back(w);
    }
    return out;
}

struct SplitCase {
    const char* line;
    std::vector<Words> expected;
};

// A quote opens a word only at its start, so a"b keeps the quote, while a closing quote ends the
// word even without a blank. An unclosed quote runs to the end of the line, swallowing semicolons.
const SplitCase kSplitCases[] = {
    {"set a 1;set b 2", {{"set", "a", "1"}, {"set", "b", "2"}}},
    {";;set a 1", {{"set", "a", "1"}}},
    {"", {}},
    {" \t \r\n\v\f ", {}},
    {"; ; ;", {}},
    {"say \"one two\";quit", {{"say", "one two"}, {"quit"}}},
    {"say 'x;y'", {{"say", "x;y"}}},
    {"say \"abc\"def", {{"say", "abc", "def"}}},
    {"say a\"b c", {{"say", "a\"b", "c"}}},
    {"say \"never closed; quit", {{"say", "never closed; quit"}}},
    {"say 'never closed", {{"say", "never closed"}}},
    {"\"cmd\" x", {{"\"cmd\"", "x"}}},
    {"a;b", {{"a"}, {"b"}}},
    {"a ;b", {{"a"}, {"b"}}},
    {"a b ;", {{"a", "b"}}},
    {"a \"\" b", {{"a", "", "b"}}},
    {"a 'it''s'", {{"a", "it", "s"}}},
    {"a \"x\";b", {{"a", "x"}, {"b"}}},
    {"a\tb\nc", {{"a", "b", "c"}}},
    {"bind \"x\" \"say \\\"hi\\\"\"", {{"bind", "x", "say \\", "hi\\\"\""}}},
};

// Backslashes are not escapes, and a quoted command name keeps its quotes, as the last two kinds
// of case show.
TEST(ConsoleSplit, CutsLinesIntoCommandsAndWords)
{
    for (const SplitCase& c : kSplitCases)
        EXPECT_EQ(Split(c.line), c.expected) << c.line;
}

TEST(ConsoleSplit, ReturnsWhereTheNextCommandStarts)
{
    // The first call stops at the semicolon and returns the rest, leading blank included. A
    // blank-only line returns null without adding a command.
    char line[] = "a 1; b 2";
    ConsoleCommandList list;
    char* next = SplitCommandLine(line, list);
    ASSERT_NE(next, nullptr);
    EXPECT_STREQ(next, " b 2");
    EXPECT_EQ(SplitCommandLine(next, list), nullptr);
    ASSERT_EQ(list.size(), 2u);
    char empty[] = "   ";
    EXPECT_EQ(SplitCommandLine(empty, list), nullptr);
    EXPECT_EQ(list.size(), 2u);
}

// ---- running ----

struct Recorder {
    std::vector<std::string> calls;
};

// Records "<name>:<word>|<word>|..." for every call.
void Record(ConsoleWords words, void* argument)
{
    // The argument is the pair owned by the fixture's tags: the shared recorder and the command's
    // name.
    auto* r = static_cast<std::pair<Recorder*, std::string>*>(argument);
    std::string s = r->second + ":";
    // The word array ends at a null entry, and a null array records just the name and colon.
    for (int i = 0; words && words[i]; ++i)
        s += (i ? "|" : "") + std::string(words[i]);
    r->first->calls.push_back(s);
}

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test never deletes the CommandFunc objects it creates; TearDown deletes only the
        // console and then expects the global event list to be empty.
        console = new CommandConsole;
        TheCommandConsole = console;
        for (const char* name : {"say", "set", "quit", "bind"})
            AddRecorded(name);
        new CommandFunc("alias", &AliasCommand, nullptr);
        // mkdtemp fills in the Xs in place, so pattern then holds the directory name.
        char pattern[] = "/tmp/nq_console_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        delete console;
        EXPECT_EQ(ConsoleEventList, nullptr);
        EXPECT_EQ(TheCommandConsole, nullptr);
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
    }

    CommandFunc* AddRecorded(const char* name)
    {
        // unique_ptr keeps each pair at a fixed address while the vector grows, so the raw pointer
        // given to CommandFunc stays valid until tags is cleared.
        tags.push_back(std::make_unique<std::pair<Recorder*, std::string>>(&rec, name));
        return new CommandFunc(name, &Record, tags.back().get());
    }

    std::string WriteScript(const std::string& text)
    {
        std::string path = dir + "/script.cfg";
        // Binary mode keeps "\r\n" exactly as written, which the script test depends on.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    RecordingLog log;
    // Declared after log so the log exists before the scope installs it and outlives it.
    ScopedGameLog logScope{&log};
    CommandConsole* console = nullptr;
    Recorder rec;
    std::vector<std::unique_ptr<std::pair<Recorder*, std::string>>> tags;
    std::string dir;
};

using Calls = std::vector<std::string>;

TEST_F(ConsoleTest, RunsEveryCommandOfALine)
{
    console->Exec("set a 1;set b 2");
    console->Exec(";;say hi");
    console->Exec("say \"one two\";quit");
    console->Exec("");
    console->Exec("   ");
    // Empty and blank lines run nothing, and quit with no words is recorded as "quit:".
    EXPECT_EQ(rec.calls, (Calls{"set:a|1", "set:b|2", "say:hi", "say:one two", "quit:"}));
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(ConsoleTest, ReportsUnknownCommands)
{
    // An unknown command is logged by name, and the rest of the line still runs.
    console->Exec("frobnicate now; say ok");
    EXPECT_EQ(log.lines, (Calls{"Error: no such command 'frobnicate'"}));
    EXPECT_EQ(rec.calls, (Calls{"say:ok"}));
}

TEST_F(ConsoleTest, FindsTheNewestEventIgnoringCase)
{
    // Lookup ignores case and finds the newest match, so the later "SAY" hides "say".
    AddRecorded("SAY");
    console->Exec("say x");
    EXPECT_EQ(rec.calls, (Calls{"SAY:x"}));
    EXPECT_STREQ(console->Find("sAy")->name, "SAY");
    EXPECT_EQ(console->Find("nothing"), nullptr);
    EXPECT_EQ(console->Find(nullptr), nullptr);
    BaseEvent* e = AddRecorded("extra");
    EXPECT_EQ(console->Register(e), 1);
}

TEST_F(ConsoleTest, NeverRunsAnalogActionsFromALine)
{
    // Names like "+TurnLeft" and "Pitch" are never run from a line even when registered, whatever
    // their case, and nothing is logged for them or for the unregistered "+LookY" and "strafelr".
    AddRecorded("+TurnLeft");
    AddRecorded("Pitch");
    console->Exec("+turnleft; +TurnLeft 1; pitch 5; PITCH");
    console->Exec("+LookY; strafelr");
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(ConsoleTest, RestrictedConsoleRunsOnlySetQuietly)
{
    // In restricted mode only the lowercase "set" runs, "SET" is dropped too, nothing is logged
    // even for unknown commands, and alias definitions have no effect.
    console->restricted = 1;
    console->Exec("set a 1; SET b 2; bind x y; unknown; alias q quit");
    EXPECT_EQ(rec.calls, (Calls{"set:a|1"}));
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(console->Find("q"), nullptr);
}

TEST_F(ConsoleTest, AliasesRunTheirStoredLine)
{
    console->Exec("alias greet \"say hi; say there\"");
    console->Exec("greet; GREET");
    EXPECT_EQ(rec.calls, (Calls{"say:hi", "say:there", "say:hi", "say:there"}));
    BaseEvent* alias = console->Find("greet");
    ASSERT_NE(alias, nullptr);
    EXPECT_EQ(alias->kind, kEventAlias);

    console->Exec("alias greet 'say bye'");
    // Redefining an alias updates the existing event instead of adding a new one.
    EXPECT_EQ(console->Find("greet"), alias); // redefined in place
    rec.calls.clear();
    console->Exec("greet");
    EXPECT_EQ(rec.calls, (Calls{"say:bye"}));
}

TEST_F(ConsoleTest, AliasMayRedefineItselfWhileRunning)
{
    // The inner redefinition affects only the next run; the run in progress still says "first".
    console->Exec("alias a 'alias a \"say second\"; say first'");
    console->Exec("a; a");
    EXPECT_EQ(rec.calls, (Calls{"say:first", "say:second"}));
}

TEST_F(ConsoleTest, SelfRunningAliasStopsAfterElevenNestedRuns)
{
    // A self-calling alias runs until the nesting limit, records ten calls and logs nothing; the
    // next line then runs normally, so the depth count does not carry over.
    console->Exec("alias loop 'say x; loop'");
    console->Exec("loop");
    // The outer run plus ten nested runs of the alias text.
    EXPECT_EQ(rec.calls.size(), 10u);
    EXPECT_TRUE(log.lines.empty());
    rec.calls.clear();
    console->Exec("say after");
    EXPECT_EQ(rec.calls, (Calls{"say:after"}));
}

TEST_F(ConsoleTest, AliasCommandChecksItsWords)
{
    console->Exec("alias one 'say 1'; alias two 'say \"2\"'");
    log.lines.clear();
    // With no words, alias lists the aliases newest first, each text in whichever quote it does
    // not contain.
    console->Exec("alias");
    EXPECT_EQ(log.lines, (Calls{"two = 'say \"2\"'", "one = \"say 1\""}));
    log.lines.clear();
    // One word or three words both give the usage line.
    console->Exec("alias x; alias x y z");
    EXPECT_EQ(log.lines, (Calls{"Usage: alias <newcommand> <command>", "Usage: alias <newcommand> <command>"}));
    log.lines.clear();
    // A name already used by a non-alias command is refused and that command is left unchanged.
    console->Exec("alias set 'say no'");
    EXPECT_EQ(log.lines, (Calls{"alias: 'set' is a reserved word"}));
    EXPECT_NE(console->Find("set")->kind, kEventAlias);
    // DefineAlias returns 0 for a null name or text, and 1 once the alias is defined.
    EXPECT_EQ(DefineAlias(console, nullptr, "x"), 0);
    EXPECT_EQ(DefineAlias(console, "x", nullptr), 0);
    EXPECT_EQ(DefineAlias(console, "x", "say x"), 1);
}

TEST_F(ConsoleTest, ListsEventsByMode)
{
    // The kind is changed after creation so that this event counts as an input action for
    // ListEvents.
    BaseEvent* action = AddRecorded("+fire");
    action->kind = kEventInputAction;
    console->Exec("alias al 'say 1'");
    log.lines.clear();
    console->ListEvents(0);
    // Mode 0 lists every name newest first, mode 1 only input actions, and mode 2 only aliases
    // with their quoted text; any other mode lists nothing.
    EXPECT_EQ(log.lines, (Calls{"al", "+fire", "alias", "bind", "quit", "set", "say"}));
    log.lines.clear();
    console->ListEvents(1);
    EXPECT_EQ(log.lines, (Calls{"+fire"}));
    log.lines.clear();
    console->ListEvents(2);
    EXPECT_EQ(log.lines, (Calls{"al = \"say 1\""}));
    log.lines.clear();
    console->ListEvents(7);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(ConsoleTest, RunsScriptsSkippingCommentLines)
{
    // Only lines that start with '#' are skipped, so " #not" runs and is reported. "\r\n" endings,
    // empty lines and a last line with no newline all work.
    std::string path = WriteScript("# comment\nsay 1\r\n #not a comment\n\nsay 2; say 3\nsay last");
    EXPECT_EQ(console->ExecFile(path.c_str()), 1);
    EXPECT_EQ(rec.calls, (Calls{"say:1", "say:2", "say:3", "say:last"}));
    EXPECT_EQ(log.lines, (Calls{"Error: no such command '#not'"}));
    // A missing file and a null path both return 0.
    EXPECT_EQ(console->ExecFile((dir + "/missing.cfg").c_str()), 0);
    EXPECT_EQ(console->ExecFile(nullptr), 0);
}

TEST_F(ConsoleTest, RunsLongScriptLinesWhole)
{
    // The ";quit" sits at position 255 inside one quoted word, and the second line starts after
    // 255 blanks. If long lines were cut into pieces, "quit" would run or "say 2" would be lost.
    std::string value(600, 'v');
    value.replace(255, 5, ";quit");
    std::string path = WriteScript("say \"" + value + "\"\n" + std::string(255, ' ') + "say 2\n");
    EXPECT_EQ(console->ExecFile(path.c_str()), 1);
    EXPECT_EQ(rec.calls, (Calls{"say:" + value, "say:2"}));
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(ConsoleTest, RunsScriptsFromTheResourceLayer)
{
    const char text[] = "say from-memory\n";
    std::string name = dir + "/mem.cfg";
    // The script exists only as a memory file in the resource layer, with nothing on disk, so a
    // successful run shows ExecFile reads through that layer.
    rlAddMemoryFile(name.c_str(), text, sizeof text - 1);
    EXPECT_EQ(console->ExecFile(name.c_str()), 1);
    rlRemoveMemoryFile(name.c_str());
    EXPECT_EQ(rec.calls, (Calls{"say:from-memory"}));
}

TEST_F(ConsoleTest, SavesAliasesThatReadBackTheSame)
{
    // The expected lines show how quoting is chosen. Double quotes are used unless the text
    // contains one, then single quotes. Text with both kinds but no blank or semicolon is written
    // bare, and names holding a blank or semicolon are quoted too.
    struct {
        const char* name;
        std::string text;
        const char* line; // expected saved line, null when not checked
    } aliases[] = {
        {"plain", "say hi; say there", "alias plain \"say hi; say there\""},
        {"dq", "say \"quoted\"; quit", "alias dq 'say \"quoted\"; quit'"},
        {"sq", "say 'single'", "alias sq \"say 'single'\""},
        {"both", "say\"x'y", "alias both say\"x'y"},
        {"long", "say " + std::string(400, 'L'), nullptr},
        {"with blank", "say named", "alias \"with blank\" \"say named\""},
        {"semi;quit", "say odd", "alias \"semi;quit\" \"say odd\""},
    };
    for (const auto& a : aliases)
        ASSERT_EQ(DefineAlias(console, a.name, a.text.c_str()), 1);
    // Not writable as one console word: left out, and reported.
    ASSERT_EQ(DefineAlias(console, "unsafe", "say \"x'; quit"), 1);

    std::string path = dir + "/aliases.cfg";
    log.lines.clear();
    ASSERT_EQ(console->SaveAliases(path.c_str()), 1);
    // The one log line is the report for the left-out "unsafe" alias.
    EXPECT_EQ(log.lines.size(), 1u);
    std::ifstream in(path);
    std::stringstream saved;
    saved << in.rdbuf();
    for (const auto& a : aliases) {
        if (a.line) {
            EXPECT_NE(saved.str().find(std::string(a.line) + "\n"), std::string::npos) << a.line;
        }
    }
    EXPECT_EQ(saved.str().find("unsafe"), std::string::npos);

    // Read back into a fresh console.
    delete console;
    // The new console has only say, quit and alias. Reading the saved file back must define every
    // alias with its exact text without running any of them or logging anything.
    console = new CommandConsole;
    TheCommandConsole = console;
    tags.clear();
    AddRecorded("say");
    AddRecorded("quit");
    new CommandFunc("alias", &AliasCommand, nullptr);
    log.lines.clear();
    ASSERT_EQ(console->ExecFile(path.c_str()), 1);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_TRUE(rec.calls.empty());
    for (const auto& a : aliases) {
        BaseEvent* e = console->Find(a.name);
        ASSERT_NE(e, nullptr) << a.name;
        ASSERT_EQ(e->kind, kEventAlias);
        EXPECT_EQ(static_cast<AliasEvent*>(e)->text, a.text) << a.name;
    }
    EXPECT_EQ(console->Find("unsafe"), nullptr);
}

TEST_F(ConsoleTest, SaveAliasesNeedsAWritablePath)
{
    EXPECT_EQ(console->SaveAliases(nullptr), 0);
    // A directory cannot be opened as a file for writing, so saving there returns 0.
    EXPECT_EQ(console->SaveAliases(dir.c_str()), 0);
}

TEST(ConsoleWordsFormat, WritesWordsThatSplitBackUnchanged)
{
    // Each text is written both without and with quoting preferred, and must split back into
    // exactly the command and that one word.
    const char* texts[] = {"plain", "two words", "semi;colon", "\"starts", "'starts", "in\"side", "in'side",
                           "both\"and'", "", "tab\there", "#hash", "x\"; quit; \""};
    for (const char* text : texts) {
        for (bool quote : {false, true}) {
            std::string line = "cmd ";
            ASSERT_TRUE(AppendConsoleWord(line, text, quote)) << text;
            std::vector<Words> parsed = Split(line.c_str());
            ASSERT_EQ(parsed.size(), 1u) << line;
            EXPECT_EQ(parsed[0], (Words{"cmd", text})) << line;
        }
    }
    std::string out = "kept";
    // Texts with a line break, or needing both quote kinds along with a blank or semicolon, are
    // refused, and the output string is left as it was.
    for (const char* bad : {"line\nbreak", "cr\rhere", "both \" and '", "both;\"'"})
        EXPECT_FALSE(AppendConsoleWord(out, bad, true)) << bad;
    EXPECT_EQ(out, "kept");
}

TEST(ConsoleWordsFormat, CountsWords)
{
    char a[] = "a", b[] = "b";
    char* words[] = {a, b, nullptr};
    // Counts entries up to the null terminator; a null array counts as 0.
    EXPECT_EQ(CountConsoleWords(words), 2);
    EXPECT_EQ(CountConsoleWords(nullptr), 0);
}

} // namespace
