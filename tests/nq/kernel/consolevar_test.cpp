/*
 * Tests the console variable table: typed parsing of text into int, float, double, string and
 * unsigned variables, formatting them back as text, lookup and removal by name, and saving as
 * "set" lines that the command console can run again. The fixture makes a fresh temporary
 * directory and registers five variables backed by its own fields, in the order i, f, d, s, u.
 * Change callbacks reach the fixture's recorder through a global pointer that is set in SetUp and
 * cleared in TearDown. A scoped game log captures any logged line. Saved files go to path inside
 * the directory, and Saved reads one back whole for exact comparison.
 */
#include "nq/kernel/consolevar.h"

#include "nq/kernel/console.h"
#include "nq/kernel/gamelog.h"
#include "testlog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// One "name/event" entry per change callback, in call order, so tests can check both which sets
// notified and how often.
struct Callbacks {
    std::vector<std::string> seen;
};
// OnChange receives only the variable and the event text, so this global is its only way to the
// running test's recorder. It is valid only between SetUp and TearDown, and callbacks must fire
// only in that window.
Callbacks* g_callbacks = nullptr;

// Registered for i, f, s and u. The event text is the pointer given at Add, and f's is null, so
// f's entries read "f/(none)". d has no callback, so its changes never appear in seen.
void OnChange(ConsoleVariable* v, const char* event)
{
    g_callbacks->seen.push_back(std::string(v->name) + "/" + (event ? event : "(none)"));
}

class CVarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before any Add so a callback fired during setup still lands in this test's recorder.
        g_callbacks = &callbacks;
        // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array and not a
        // literal.
        char pattern[] = "/tmp/nq_cvar_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        path = dir + "/wgaf.cfg";
        // The last argument 0 means no flags. kCVarNoSave, used in the save test, is the flag that
        // keeps a variable out of Save. Registration order is also the order of lines in a saved
        // file.
        table.Add("i", &i, kCVarInt, &OnChange, "iChanged", 0);
        table.Add("f", &f, kCVarFloat, &OnChange, nullptr, 0);
        table.Add("d", &d, kCVarDouble, nullptr, nullptr, 0);
        // s decays to a pointer to its kCVarStringSize buffer, while the numeric variables pass
        // their address.
        table.Add("s", s, kCVarString, &OnChange, "sChanged", 0);
        table.Add("u", &u, kCVarUnsigned, &OnChange, "uChanged", 0);
    }
    void TearDown() override
    {
        g_callbacks = nullptr;
        // Removes the directory with every saved file in it through the shell. A nonzero status
        // fails the test rather than leaving files behind silently.
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
    }
    // Binary mode keeps line ends exactly as written. A missing file reads as an empty string.
    std::string Saved()
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    int32_t i = 0;
    float f = 0.0f;
    double d = 0.0;
    // The string test shows 255 characters fit here with the terminator after them.
    char s[kCVarStringSize] = "";
    uint32_t u = 0;
    ConsoleVariableTable table;
    Callbacks callbacks;
    RecordingLog log;
    // Declared after log so log exists first. It makes log the game log for the test's lifetime,
    // so every logged line shows in log.lines.
    ScopedGameLog logScope{&log};
    std::string dir, path;
};

// Parsing takes the leading number and ignores the rest: "12abc" gives 12 and "2.5x" gives 2.5.
// Text with no number, "nope", gives 0 and still counts as a successful set that notifies. The
// largest unsigned value, 4294967295, is accepted.
TEST_F(CVarTest, SetsValuesFromTextByType)
{
    EXPECT_EQ(table.SetFromString("i", "12abc"), 1);
    EXPECT_EQ(i, 12);
    EXPECT_EQ(table.SetFromString("i", "nope"), 1);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(table.SetFromString("i", "-7"), 1);
    EXPECT_EQ(i, -7);
    EXPECT_EQ(table.SetFromString("f", "2.5x"), 1);
    EXPECT_EQ(f, 2.5f);
    EXPECT_EQ(table.SetFromString("d", "0.125"), 1);
    EXPECT_EQ(d, 0.125);
    EXPECT_EQ(table.SetFromString("s", "hello world"), 1);
    EXPECT_STREQ(s, "hello world");
    EXPECT_EQ(table.SetFromString("u", "42"), 1);
    EXPECT_EQ(u, 42u);
    EXPECT_EQ(table.SetFromString("u", "4294967295"), 1);
    EXPECT_EQ(u, 4294967295u);
    // Seven entries: three sets of i, one of f with its null event, one of s and two of u. d set
    // once but has no callback.
    EXPECT_EQ(callbacks.seen, (std::vector<std::string>{"i/iChanged", "i/iChanged", "i/iChanged", "f/(none)",
                                                         "s/sChanged", "u/uChanged", "u/uChanged"}));
}

// Refused sets return 0, leave the variable unchanged and fire no callback. An unsigned refuses a
// minus sign and 4294967296, one past its range. Unknown, null and differently-cased names are
// refused the same way.
TEST_F(CVarTest, RefusesNegativeUnsignedAndUnknownNames)
{
    u = 9;
    EXPECT_EQ(table.SetFromString("u", "-1"), 0);
    EXPECT_EQ(table.SetFromString("u", "4294967296"), 0);
    EXPECT_EQ(u, 9u);
    EXPECT_EQ(table.SetFromString("missing", "1"), 0);
    EXPECT_EQ(table.SetFromString(nullptr, "1"), 0);
    EXPECT_EQ(table.SetFromString("I", "1"), 0); // exact names
    EXPECT_TRUE(callbacks.seen.empty());
}

// 300 characters go in, with 'z' at index 254, the last position that fits. Exactly the first 255
// must come back, so the 'z' is the final character kept.
TEST_F(CVarTest, StringsKeepAtMost255Characters)
{
    std::string text(300, 'a');
    text[254] = 'z';
    memset(s + 255, 'X', 1); // the last byte must come back as the terminator
    ASSERT_EQ(table.SetFromString("s", text.c_str()), 1);
    EXPECT_EQ(std::string(s), text.substr(0, 255));
}

// Numbers use printf-style defaults, so floats get six decimals. Strings come back wrapped in
// single quotes with inner quotes left as they are: "it's" gives "'it's'". Output is cut to the
// buffer size less one and still succeeds: 4000000000 in 4 bytes gives "400", and 1e300 fills 31
// of 32 bytes. An unknown or null name and a null buffer return 0.
TEST_F(CVarTest, FormatsValuesAsText)
{
    i = -3;
    f = 1.5f;
    d = 2.25;
    strcpy(s, "it's");
    u = 4000000000u;
    struct {
        const char* name;
        const char* text;
    } cases[] = {{"i", "-3"}, {"f", "1.500000"}, {"d", "2.250000"}, {"s", "'it's'"}, {"u", "4000000000"}};
    for (const auto& c : cases) {
        char buf[64] = "";
        EXPECT_EQ(table.GetAsString(c.name, buf, sizeof buf), 1);
        EXPECT_STREQ(buf, c.text) << c.name;
    }
    char small[4];
    EXPECT_EQ(table.GetAsString("u", small, sizeof small), 1);
    EXPECT_STREQ(small, "400");
    d = 1e300; // "%f" of this runs to hundreds of characters
    char buf[32];
    EXPECT_EQ(table.GetAsString("d", buf, sizeof buf), 1);
    EXPECT_EQ(strlen(buf), sizeof buf - 1);
    EXPECT_EQ(table.GetAsString("missing", buf, sizeof buf), 0);
    EXPECT_EQ(table.GetAsString(nullptr, buf, sizeof buf), 0);
    EXPECT_EQ(table.GetAsString("i", nullptr, 10), 0);
}

// Count goes from 5 to 6 after two Adds, so the null-named record is not added while the duplicate
// "i" is. Find and SetFromString act on the first registered "i", leaving second at 5.
TEST_F(CVarTest, FindAndRemoveUseTheFirstOfEqualNames)
{
    int32_t second = 5;
    table.Add("i", &second, kCVarInt, nullptr, nullptr, 0);
    table.Add(nullptr, &second, kCVarInt, nullptr, nullptr, 0);
    EXPECT_EQ(table.Count(), 6u);
    EXPECT_EQ(table.Find("i")->value, &i);
    ASSERT_EQ(table.SetFromString("i", "8"), 1);
    EXPECT_EQ(i, 8);
    EXPECT_EQ(second, 5);

    // Save writes every record, duplicates included, so both values appear.
    ASSERT_EQ(table.Save(path.c_str(), 1), 0);
    EXPECT_NE(Saved().find("set i \"8\"\n"), std::string::npos);
    EXPECT_NE(Saved().find("set i \"5\"\n"), std::string::npos);

    // Each Remove deletes the first match only. The second call removes the later "i", and the
    // third finds nothing and returns 0.
    EXPECT_EQ(table.Remove("i"), 1);
    EXPECT_EQ(table.Find("i")->value, &second);
    EXPECT_EQ(table.Remove("i"), 1);
    EXPECT_EQ(table.Remove("i"), 0);
    EXPECT_EQ(table.Find("i"), nullptr);
    EXPECT_EQ(table.Find(nullptr), nullptr);
    EXPECT_STREQ(table.Find("s")->name, "s"); // later records moved up intact
}

// Each saved line is set, the name and the value in double quotes, in registration order. The
// NoSave variable is skipped. Mode 1 truncates and any other mode appends, so a second save
// doubles the size.
TEST_F(CVarTest, SavesPlainValuesInTheFixedFormat)
{
    i = 7;
    f = 0.5f;
    d = -2.0;
    strcpy(s, "some text; more");
    u = 3;
    int32_t hidden = 1;
    table.Add("hidden", &hidden, kCVarInt, nullptr, nullptr, kCVarNoSave);
    ASSERT_EQ(table.Save(path.c_str(), 1), 0);
    EXPECT_EQ(Saved(), "set i \"7\"\n"
                       "set f \"0.500000\"\n"
                       "set d \"-2.000000\"\n"
                       "set s \"some text; more\"\n"
                       "set u \"3\"\n");
    // Any other mode appends.
    ASSERT_EQ(table.Save(path.c_str(), 0), 0);
    EXPECT_EQ(Saved().size(), 2 * strlen("set i \"7\"\nset f \"0.500000\"\nset d \"-2.000000\"\n"
                                         "set s \"some text; more\"\nset u \"3\"\n"));
    // A directory or a null path still returns 0, so the return value does not tell whether
    // anything was written.
    EXPECT_EQ(table.Save(dir.c_str(), 1), 0);
    EXPECT_EQ(table.Save(nullptr, 1), 0);
}

// A "set" command over the table, as the client registers it.
void SetCommand(ConsoleWords words, void* argument)
{
    // Only a two-word command, name and value, is applied. words[0] is the variable name, and
    // anything else is ignored without a message.
    if (CountConsoleWords(words) == 2)
        static_cast<ConsoleVariableTable*>(argument)->SetFromString(words[0], words[1]);
}

struct RoundTrip {
    const char* name;
    std::string text;
};

// Each string is saved with one of three number sets chosen by k % 3. The variables are then
// overwritten, and the file is run through the console's own "set" command. Every value must come
// back equal with nothing logged. The strings embed quotes, semicolons and "set" or "quit" text,
// so the quits counter staying 0 shows saved text is never run as a separate command.
TEST_F(CVarTest, SavedVariablesReadBackTheSame)
{
    std::vector<std::string> strings = {
        "plain",
        "with \"double\" quotes",
        "with 'single' quotes",
        "semi; colons; set i \"666\"",
        "x\"; quit; \"",
        "both\"and'nothing-else",
        std::string(255, 'q'),
        "trailing space ",
        "",
        "#notacomment",
    };
    // Extremes per type: INT32_MIN, UINT32_MAX, a float near FLT_MAX, very small magnitudes and
    // negative zero. They must survive text and back unchanged.
    struct Numbers {
        int32_t i;
        float f;
        double d;
        uint32_t u;
    } numbers[] = {
        {-2147483647 - 1, 0.1f, 1e-12, 4294967295u},
        {123, 1e-7f, 123456.789, 3000000000u},
        {0, 3.4e38f, -0.0, 0},
    };

    CommandConsole console;
    // The console must be installed before the commands are created, so they register with this
    // instance.
    TheCommandConsole = &console;
    new CommandFunc("set", &SetCommand, &table);
    int quits = 0;
    // The capture-free lambda converts to the plain function pointer CommandFunc takes and counts
    // calls through its argument.
    new CommandFunc("quit", [](ConsoleWords, void* n) { ++*static_cast<int*>(n); }, &quits);

    for (size_t k = 0; k < strings.size(); ++k) {
        const Numbers& n = numbers[k % 3];
        i = n.i;
        f = n.f;
        d = n.d;
        u = n.u;
        strcpy(s, strings[k].c_str());
        ASSERT_EQ(table.Save(path.c_str(), 1), 0);

        i = 1;
        f = 1.0f;
        d = 1.0;
        u = 1;
        strcpy(s, "changed");
        log.lines.clear();
        // ExecFile returns 1 for a file it could run. An empty log afterwards shows no line failed
        // to parse or named an unknown command.
        ASSERT_EQ(console.ExecFile(path.c_str()), 1);
        EXPECT_TRUE(log.lines.empty()) << strings[k];
        EXPECT_EQ(i, n.i);
        EXPECT_EQ(f, n.f) << n.f;
        EXPECT_EQ(d, n.d) << n.d;
        EXPECT_EQ(u, n.u);
        EXPECT_EQ(std::string(s), strings[k]);
    }
    EXPECT_EQ(quits, 0);
}

// A value holding both quote characters cannot be wrapped in either, and one holding a line break
// cannot stay on one line. Such a variable is left out of the file with one log line, while the
// other variables are still saved.
TEST_F(CVarTest, ValueThatCannotBeQuotedIsNotSaved)
{
    strcpy(s, "a\"b' ; quit");
    i = 4;
    ASSERT_EQ(table.Save(path.c_str(), 1), 0);
    EXPECT_EQ(Saved().find("quit"), std::string::npos);
    EXPECT_NE(Saved().find("set i \"4\"\n"), std::string::npos);
    EXPECT_EQ(log.lines.size(), 1u);
    strcpy(s, "line\nbreak");
    log.lines.clear();
    ASSERT_EQ(table.Save(path.c_str(), 1), 0);
    EXPECT_EQ(Saved().find("break"), std::string::npos);
    EXPECT_EQ(log.lines.size(), 1u);
}

} // namespace
