/*
 * Tests INI files through the NQIniFuncsIF service table, the one-pass IniSection reader, TrimLeft
 * and TrimRight, and the system functions record. Read tests fix the parsing rules case by case.
 * One test compares IniSection with the per-key reader for every name found in a set of awkward
 * files and at several buffer sizes. Write tests cover the normal form of a rewritten file,
 * refusal of text that would change the file's structure, replacement through a temporary file,
 * permissions, symbolic links, and keeping the old file when a write fails. The fixture gives each
 * test a fresh directory holding config.ini and records logged lines.
 */
#include "nq/kernel/inifile.h"

#include "nq/kernel/gamelog.h"
#include "nq/kernel/raylib.h"
#include "nq/kernel/raylibfuncs.h"
#include "nq/kernel/sysfuncs.h"
#include "testlog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Binary mode compares bytes exactly, carriage returns included. A missing file reads as empty.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Binary mode so '\r' and NUL bytes reach the file unchanged. Any existing file is truncated.
void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The names in a directory, sorted, without "." and "..".
std::vector<std::string> Entries(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, ".."))
                names.push_back(e->d_name);
        closedir(d);
    }
    // Sorted so results can be compared with a fixed list, whatever order readdir returns.
    std::sort(names.begin(), names.end());
    return names;
}

// lstat does not follow the link, so this tells whether the path itself is a link.
bool IsLink(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// stat follows links, so a link reports its target's permission bits. A missing file gives 0.
mode_t Permissions(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

class IniTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/nq_ini_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        file = dir + "/config.ini";
    }
    void TearDown() override
    {
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
    }

    // The buffer has one byte past size, all zeros, so the result is terminated even if GetString
    // fills all size bytes. The count GetString returns must equal the string's length. "DEF" as
    // the default marks a key that was not found.
    std::string Get(const char* section, const char* key, const char* def = "DEF", unsigned size = 4096)
    {
        std::vector<char> buf(size + 1, '\0');
        int n = ini->GetString(section, key, def, buf.data(), size, file.c_str());
        EXPECT_EQ(static_cast<size_t>(n), strlen(buf.data()));
        return buf.data();
    }

    NQIniFuncsIF* ini = GetNQIniFuncs();
    std::string dir, file;
    RecordingLog log;
    ScopedGameLog logScope{&log};
};

// ---- reading ----

struct ReadCase {
    const char* name;
    const char* text;
    const char* section;
    const char* key;
    const char* expected;
};

// The rules: spaces around key and value are dropped, but a tab is kept. An empty or blank value
// reads as the default, and the search does not go on to a later line with the same key. The first
// matching key wins. Only the first header with the section's name is searched. A header may have
// trailing blanks but must match exactly inside the brackets. ';' is part of a key, not a comment.
// Leading '=' characters are skipped before the key.
const ReadCase kReadCases[] = {
    {"plain", "[S]\nk=v\n", "S", "k", "v"},
    {"blanks around key and value", "[S]\n   key   =   value   \n", "S", "key", "value"},
    {"value keeps a leading tab", "[S]\nk=\tv\n", "S", "k", "\tv"},
    {"empty value reads default", "[S]\nk=\nk=later\n", "S", "k", "DEF"},
    {"blank value reads default", "[S]\nk=    \n", "S", "k", "DEF"},
    {"key without equals reads default", "[S]\nk\nk=later\n", "S", "k", "DEF"},
    {"header with trailing blanks", "[S]   \nk=v\n", "S", "k", "v"},
    {"header with inner blanks differs", "[ S ]\nk=v\n", "S", "k", "DEF"},
    {"second occurrence not searched", "[S]\na=1\n[T]\nx=1\n[S]\nk=v\n", "S", "k", "DEF"},
    {"next header ends the section", "[S]\na=1\n[T]\nk=v\n", "S", "k", "DEF"},
    {"names are case-sensitive", "[S]\nK=v\n", "S", "k", "DEF"},
    {"section case-sensitive", "[s]\nk=v\n", "S", "k", "DEF"},
    {"semicolon starts a key", "[S]\n;k=v\n", "S", ";k", "v"},
    {"first key wins", "[S]\nk=one\nk=two\n", "S", "k", "one"},
    {"crlf lines", "[S]\r\nk=v\r\n", "S", "k", "v"},
    {"equals inside value", "[S]\nk=a=b\n", "S", "k", "a=b"},
    {"line starting with equals skipped", "[S]\n=x\nk=v\n", "S", "k", "v"},
    {"leading equals pass over to the key", "[S]\n==k=v\n", "S", "k", "v"},
    {"line of equals has no key", "[S]\n===\nk=v\n", "S", "k", "v"},
    {"no trailing newline", "[S]\nk=v", "S", "k", "v"},
    {"missing section", "[A]\nk=v\n", "S", "k", "DEF"},
    {"key before any section", "k=v\n[S]\n", "S", "k", "DEF"},
};

TEST_F(IniTest, ReadsValuesByTheFileRules)
{
    for (const ReadCase& c : kReadCases) {
        WriteFile(file, c.text);
        EXPECT_EQ(Get(c.section, c.key), c.expected) << c.name;
    }
}

// Files on which a section read in one pass could part from the per-key
// reader: repeated keys and sections, blanks, comments, case, line ends,
// NUL bytes and lines longer than the reader's chunk.
const struct {
    const char* name;
    std::string text;
} kSectionFiles[] = {
    {"repeated key, empty first", "[S]\nk=\nk=later\nj\nj=later\n"},
    {"repeated key, blank value first", "[S]\nk=   \nk=2\n"},
    {"repeated section", "[S]\na=1\n[T]\nk=t\n[S]\nk=second\na=2\n"},
    {"blanks and tabs", "  [S]  \n  k  =  v  \n\tt=1\nu\t=2\nw=\t3\n x y = z \n"},
    {"comment-like lines", "[S]\n;k=c\n#k=h\nk=v\n// k=x\n"},
    {"case", "[s]\nk=lower\n[S]\nK=upper\nk=v\n"},
    {"equals runs", "[S]\n=\n==k=v\n===\n=j = w\nn==x\n"},
    {"crlf and bare cr", "[S]\r\nk=v\r\n\rj\r=\rw\r\n"},
    {"nul ends a line", std::string("[S]\nk=v\0j=w\n", 13)},
    {"numbers", "[S]\nn=12abc\nm=-40\no= 7\np=abc\nq=99999999999999999999999999999999999999999\n"},
    {"section missing", "[A]\nk=v\n"},
    {"key before any section", "k=v\n[S]\n"},
    {"empty file", ""},
    {"header lookalikes", "[S]\n[k=v\nk]=w\n[x]=y\nk=v\n"},
    {"line at the chunk size", "[S]\nk=" + std::string(765, 'v') + "\nj=w\n"},
    {"long line", "[S]\nk=" + std::string(900, 'v') + "j=w\n" + std::string(767, 'j') + "=x\nj=y\n"},
    {"long header", "[" + std::string(800, 'S') + "]\nk=v\n[S]\nk=w\n"},
};

// Every key and section name a file could be asked for: its pieces between
// line ends, brackets and '=', raw and trimmed, and a few that it lacks.
std::vector<std::string> NamesIn(const std::string& text)
{
    // The base list includes the empty name and an 800-character name, both of which the split
    // below might not produce.
    std::vector<std::string> names = {"", "k", "K", "j", "S", "s", "missing", std::string(800, 'S')};
    std::string piece;
    for (size_t i = 0; i <= text.size(); ++i) {
        // The end of the text counts as a line end, so the last piece is added.
        char c = i < text.size() ? text[i] : '\n';
        // Pieces break at line ends, brackets, '=' and NUL. Each piece is added raw and trimmed of
        // spaces at both ends: " x y " adds " x y " and "x y".
        if (!strchr("\n\r[]=", c) && c != '\0') {
            piece += c;
            continue;
        }
        names.push_back(piece);
        // b is npos for a piece of only spaces, and then only the raw form is added.
        size_t b = piece.find_first_not_of(' '), e = piece.find_last_not_of(' ');
        if (b != std::string::npos)
            names.push_back(piece.substr(b, e - b + 1));
        piece.clear();
    }
    std::sort(names.begin(), names.end());
    // Sorting and removing repeats gives each name once, so each combination is tried once.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// Every section and key from NamesIn is tried at sizes 1, 4, 32 and 4096. The return counts must
// match, and so must the whole buffers, which start filled with '#', so bytes past the string must
// be left alike too. GetInt must also agree.
TEST_F(IniTest, SectionReadInOnePassAnswersAsTheKeyReader)
{
    for (const auto& c : kSectionFiles) {
        WriteFile(file, c.text);
        std::vector<std::string> names = NamesIn(c.text);
        for (const std::string& section : names) {
            // One IniSection per section answers every key, so the reader's single read of the
            // file must serve all of them.
            IniSection one(section.c_str(), file.c_str());
            for (const std::string& key : names) {
                for (unsigned size : {1u, 4u, 32u, 4096u}) {
                    std::vector<char> expected(size + 1, '#'), got(size + 1, '#');
                    int n = ini->GetString(section.c_str(), key.c_str(), "DEF", expected.data(), size, file.c_str());
                    ASSERT_EQ(one.GetString(key.c_str(), "DEF", got.data(), size), n)
                        << c.name << " [" << section << "] " << key << " size " << size;
                    ASSERT_EQ(got, expected) << c.name << " [" << section << "] " << key << " size " << size;
                }
                ASSERT_EQ(one.GetInt(key.c_str(), -7), ini->GetInt(section.c_str(), key.c_str(), -7, file.c_str()))
                    << c.name << " [" << section << "] " << key;
            }
        }
    }
}

// A null section or file answers 0 and leaves buf alone, as does a null key, default or buffer, or
// a size of 0. A missing file gives the default to GetInt.
TEST_F(IniTest, SectionReadTakesNullsAndMissingFilesAsTheKeyReader)
{
    WriteFile(file, "[S]\nk=v\n");
    char buf[8] = "keep";
    const char* f = file.c_str();
    EXPECT_EQ(IniSection(nullptr, f).GetString("k", "d", buf, sizeof buf), 0);
    EXPECT_EQ(IniSection("S", nullptr).GetString("k", "d", buf, sizeof buf), 0);
    EXPECT_EQ(IniSection(nullptr, f).GetInt("k", 5), ini->GetInt(nullptr, "k", 5, f));
    IniSection section("S", f);
    EXPECT_EQ(section.GetString(nullptr, "d", buf, sizeof buf), 0);
    EXPECT_EQ(section.GetString("k", nullptr, buf, sizeof buf), 0);
    EXPECT_EQ(section.GetString("k", "d", nullptr, sizeof buf), 0);
    EXPECT_EQ(section.GetString("k", "d", buf, 0), 0);
    EXPECT_STREQ(buf, "keep");
    EXPECT_EQ(IniSection("S", (dir + "/absent.ini").c_str()).GetInt("k", -3), -3);
}

TEST_F(IniTest, SectionReadGoesThroughTheResourceLayer)
{
    std::string name = dir + "/entry.ini";
    WriteFile(name, "[S]\nk=from-disk\n");
    const char text[] = "[S]\nk=from-memory\n";
    // A file registered in memory under the same name is read instead of the one on disk.
    rlAddMemoryFile(name.c_str(), text, sizeof text - 1);
    char buf[32];
    IniSection("S", name.c_str()).GetString("k", "DEF", buf, sizeof buf);
    rlRemoveMemoryFile(name.c_str());
    EXPECT_STREQ(buf, "from-memory");
}

TEST_F(IniTest, MissingFileReadsDefault)
{
    EXPECT_EQ(Get("S", "k", "fallback"), "fallback");
    EXPECT_EQ(ini->GetInt("S", "k", -17, file.c_str()), -17);
}

// size counts the terminator, so size 4 keeps three characters and size 1 keeps none. A default is
// cut the same way: "longdefault" at 5 gives "long".
TEST_F(IniTest, CutsToTheBufferSize)
{
    WriteFile(file, "[S]\nk=abcdef\n");
    EXPECT_EQ(Get("S", "k", "DEF", 1), "");
    EXPECT_EQ(Get("S", "k", "DEF", 4), "abc");
    EXPECT_EQ(Get("S", "k", "DEF", 6), "abcde");
    EXPECT_EQ(Get("S", "k", "DEF", 7), "abcdef");
    EXPECT_EQ(Get("S", "missing", "longdefault", 5), "long");
}

// Any null argument or a size of 0 returns 0 and writes nothing to buf.
TEST_F(IniTest, NullArgumentsLeaveTheBufferAlone)
{
    WriteFile(file, "[S]\nk=v\n");
    char buf[8] = "keep";
    const char* f = file.c_str();
    EXPECT_EQ(ini->GetString(nullptr, "k", "d", buf, sizeof buf, f), 0);
    EXPECT_EQ(ini->GetString("S", nullptr, "d", buf, sizeof buf, f), 0);
    EXPECT_EQ(ini->GetString("S", "k", nullptr, buf, sizeof buf, f), 0);
    EXPECT_EQ(ini->GetString("S", "k", "d", nullptr, sizeof buf, f), 0);
    EXPECT_EQ(ini->GetString("S", "k", "d", buf, sizeof buf, nullptr), 0);
    EXPECT_EQ(ini->GetString("S", "k", "d", buf, 0, f), 0);
    EXPECT_STREQ(buf, "keep");
}

// atoi-style: leading digits after optional blanks and sign. "abc" gives 0, not the default. Only
// a missing key gives the default.
TEST_F(IniTest, ReadsIntegersLikeAtoi)
{
    WriteFile(file, "[S]\ndigits=12abc\nletters=abc\nneg=-40\nspaced= 7\n");
    const char* f = file.c_str();
    EXPECT_EQ(ini->GetInt("S", "digits", 5, f), 12);
    EXPECT_EQ(ini->GetInt("S", "letters", 5, f), 0);
    EXPECT_EQ(ini->GetInt("S", "neg", 5, f), -40);
    EXPECT_EQ(ini->GetInt("S", "spaced", 5, f), 7);
    EXPECT_EQ(ini->GetInt("S", "missing", 5, f), 5);
}

// The 2000-character value holds "evil=1" at offset 900. The reader must keep it in the long value
// and not start a key line there. A 3000-character line and an 800-character header must also be
// passed over intact.
TEST_F(IniTest, LongLinesAreReadWhole)
{
    // The tail of a long value must never be taken for a key line of its own.
    std::string value(2000, 'x');
    value.replace(900, 6, "evil=1");
    WriteFile(file, "[S]\nlong=" + value + "\n" + std::string(3000, 'y') + "\n[" + std::string(800, 's') +
                        "]\nk=v\n");
    EXPECT_EQ(Get("S", "long"), value);
    EXPECT_EQ(Get("S", "evil"), "DEF");
    EXPECT_EQ(Get(std::string(800, 's').c_str(), "k"), "v");
}

TEST_F(IniTest, ReadsThroughTheResourceLayerAndWritesToDisk)
{
    std::string name = dir + "/mem.ini";
    const char text[] = "[S]\nk=from-memory\n";
    rlAddMemoryFile(name.c_str(), text, sizeof text - 1);
    WriteFile(name, "[S]\nk=from-disk\n");
    char buf[64];
    // While the memory copy is registered, reads see it rather than the disk file.
    ini->GetString("S", "k", "d", buf, sizeof buf, name.c_str());
    EXPECT_STREQ(buf, "from-memory");

    // WriteString writes to the disk file. Once the memory copy is removed, reads see the written
    // value.
    EXPECT_EQ(ini->WriteString("S", "k", "written", name.c_str()), 1);
    EXPECT_EQ(ReadFile(name), "[S]\nk=written\n");
    rlRemoveMemoryFile(name.c_str());
    ini->GetString("S", "k", "d", buf, sizeof buf, name.c_str());
    EXPECT_STREQ(buf, "written");
}

// ---- writing ----

struct WriteCase {
    const char* name;
    const char* before; // null: no file
    const char* section;
    const char* key;
    const char* value;
    const char* after;
};

// In the written section, key lines become the trimmed key, '=' and the value with trailing blanks
// dropped: "  x   =  2" gives "x=  2". Elsewhere lines are only trimmed at both ends. Blank lines
// are dropped, and every header except one at the file's start gets one empty line before it. A
// missing key goes at the end of its section, and a missing section goes at the end of the file.
// With a repeated section, the first one, the one the reader searches, gets the key, and the old
// line in the later one is replaced too.
const WriteCase kWriteCases[] = {
    {"creates a missing file", nullptr, "S", "k", "v", "[S]\nk=v\n"},
    {"appends a missing section", "[A]\na=1\n", "S", "k", "v", "[A]\na=1\n\n[S]\nk=v\n"},
    {"appends to the last section", "[A]\na=1\n[S]\nx=1\n", "S", "k", "v", "[A]\na=1\n\n[S]\nx=1\nk=v\n"},
    {"inserts before the next header", "[S]\nx=1\n[B]\nb=2\n", "S", "k", "v", "[S]\nx=1\nk=v\n\n[B]\nb=2\n"},
    {"replaces in place", "[S]\na=1\nk=old\nz=3\n", "S", "k", "new", "[S]\na=1\nk=new\nz=3\n"},
    {"replaces in a repeated section", "[S]\na=1\n[T]\nt=1\n[S]\nk=old\n", "S", "k", "v",
     "[S]\na=1\nk=v\n\n[T]\nt=1\n\n[S]\nk=v\n"},
    {"normalises blanks and empty lines", "  [A]  \n\n\n   a  =  1  \r\n\n[S]\n  x   =  2\nk = old  \n", "S", "k",
     "v", "[A]\na  =  1\n\n[S]\nx=  2\nk=v\n"},
    {"keeps lines without a key", "[S]\n; just a remark\n=odd\nk=1\n", "S", "k", "2",
     "[S]\n; just a remark\n=odd\nk=2\n"},
    {"value with equals and quotes", "[S]\nk=1\n", "S", "k", "a=\"b\";c", "[S]\nk=a=\"b\";c\n"},
    {"empty value", "[S]\nk=1\n", "S", "k", "", "[S]\nk=\n"},
    {"key without equals is replaced", "[S]\nk\n", "S", "k", "v", "[S]\nk=v\n"},
    {"leading equals before a key", "[S]\n=a = 1\n==k=old\n", "S", "k", "v", "[S]\na= 1\nk=v\n"},
    {"text before any section kept", "top=1\n[S]\n", "S", "k", "v", "top=1\n\n[S]\nk=v\n"},
};

TEST_F(IniTest, RewritesBySectionAndKey)
{
    for (const WriteCase& c : kWriteCases) {
        // Removed first so the "creates a missing file" case starts with no file.
        remove(file.c_str());
        if (c.before)
            WriteFile(file, c.before);
        EXPECT_EQ(ini->WriteString(c.section, c.key, c.value, file.c_str()), 1) << c.name;
        EXPECT_EQ(ReadFile(file), c.after) << c.name;
    }
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(IniTest, WrittenValuesReadBack)
{
    WriteFile(file, "[Quorvath]\nxres = 800\n yres=600\n[Mouse]\nsens=1\n");
    const char* f = file.c_str();
    ASSERT_EQ(ini->WriteInt("Quorvath", "xres", 1920, f), 1);
    // Leading blanks of a value are dropped on reading, so "  padded" reads back as "padded".
    ASSERT_EQ(ini->WriteString("Quorvath", "name", "  padded", f), 1);
    ASSERT_EQ(ini->WriteInt("New", "n", -5, f), 1);
    EXPECT_EQ(ini->GetInt("Quorvath", "xres", 0, f), 1920);
    EXPECT_EQ(ini->GetInt("Quorvath", "yres", 0, f), 600);
    EXPECT_EQ(ini->GetInt("Mouse", "sens", 0, f), 1);
    EXPECT_EQ(ini->GetInt("New", "n", 0, f), -5);
    EXPECT_EQ(Get("Quorvath", "name"), "padded");
}

TEST_F(IniTest, LongLinesSurviveARewrite)
{
    std::string other(5000, 'o');
    std::string longSection(400, 'L');
    WriteFile(file, "[A]\nlong=" + other + "\n[" + longSection + "]\nk=1\n");
    std::string value(3000, 'v');
    ASSERT_EQ(ini->WriteString("S", "k", value.c_str(), file.c_str()), 1);
    ASSERT_EQ(ini->WriteString(longSection.c_str(), "k", "2", file.c_str()), 1);
    // The 5000-character line and the 400-character header come through whole. The new section is
    // appended after an empty line.
    EXPECT_EQ(ReadFile(file), "[A]\nlong=" + other + "\n\n[" + longSection + "]\nk=2\n\n[S]\nk=" + value + "\n");
    EXPECT_EQ(Get("S", "k"), value);
    EXPECT_EQ(Get("A", "long", "DEF", 8000), other);
}

TEST_F(IniTest, RewriteSeesLinesAsTheReaderDoes)
{
    // Stray carriage returns inside a line and NUL bytes: the reader drops the
    // former and ends a line at the latter, and the rewrite must agree.
    struct {
        std::string before;
        std::string after;
    } cases[] = {
        {std::string("[S\r]\nk=old\n"), "[S]\nk=new\n"},
        {std::string("[S]\0junk\nk=old\n", 15), "[S]\njunk\nk=new\n"},
        {std::string("[A]\n[S]\0\nk=old\n", 15), "[A]\n\n[S]\nk=new\n"},
    };
    for (const auto& c : cases) {
        WriteFile(file, c.before);
        ASSERT_EQ(Get("S", "k"), "old");
        ASSERT_EQ(ini->WriteString("S", "k", "new", file.c_str()), 1);
        EXPECT_EQ(ReadFile(file), c.after);
        EXPECT_EQ(Get("S", "k"), "new");
    }
}

// The file must stay byte for byte as before apart from the added "w=2" line.
TEST_F(IniTest, RewriteKeepsKeyLinesWhoseNormalFormReadsOtherwise)
{
    // Dropping the leading '=' of these lines would turn them into a header
    // or change their key, moving or renaming the keys that follow.
    const char* odd[] = {"=[x=]", "= [x=]", "= a=b", "=[x=y]"};
    for (const char* line : odd) {
        const std::string before = std::string("[S]\n") + line + "\nk=1\n";
        WriteFile(file, before);
        ASSERT_EQ(ini->WriteString("S", "w", "2", file.c_str()), 1) << line;
        EXPECT_EQ(ReadFile(file), before + "w=2\n") << line;
        EXPECT_EQ(Get("S", "k"), "1") << line;
        EXPECT_EQ(Get("S", "w"), "2") << line;
    }
}

// Refused are line breaks in any part, '=' or nothing in the key, a '[' key whose line would read
// as a header, and keys that are blank or have blanks at either end. Each refusal returns 0,
// leaves the file as it was and logs one line. Null arguments also return 0 and change nothing.
TEST_F(IniTest, RefusesTextThatWouldChangeTheFileStructure)
{
    const std::string before = "[S]\nk=1\n";
    struct {
        const char* section;
        const char* key;
        const char* value;
    } refused[] = {
        {"S", "k", "1\n[Other]\nx=2"},
        {"S", "k", "1\rx=2"},
        {"S\n[T]", "k", "1"},
        {"S", "a\nb", "1"},
        {"S", "a=b", "1"},
        {"S", "", "1"},
        {"S", "[x", "y]"},
        // Blanks only, or blanks at either end: the line would read as
        // another key ("k" here), or as none.
        {"S", " ", "=k=evil"},
        {"S", " ", "Name=evil"},
        {"S", "   ", "1"},
        {"S", " k", "evil"},
        {"S", "k ", "evil"},
    };
    for (const auto& r : refused) {
        WriteFile(file, before);
        log.lines.clear();
        EXPECT_EQ(ini->WriteString(r.section, r.key, r.value, file.c_str()), 0) << r.key;
        EXPECT_EQ(ReadFile(file), before) << r.key;
        EXPECT_EQ(log.lines.size(), 1u) << r.key;
    }
    EXPECT_EQ(ini->WriteString(nullptr, "k", "v", file.c_str()), 0);
    EXPECT_EQ(ini->WriteString("S", nullptr, "v", file.c_str()), 0);
    EXPECT_EQ(ini->WriteString("S", "k", nullptr, file.c_str()), 0);
    EXPECT_EQ(ini->WriteString("S", "k", "v", nullptr), 0);
    EXPECT_EQ(ReadFile(file), before);
}

TEST_F(IniTest, RewriteLeavesNoTemporaryFile)
{
    WriteFile(file, "[S]\nk=1\n");
    ASSERT_EQ(ini->WriteString("S", "k", "2", file.c_str()), 1);
    struct stat st;
    // The temporary name used is the file's name plus ".tmp", and nothing is left under it or
    // under any other name.
    EXPECT_NE(stat((file + ".tmp").c_str(), &st), 0);
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"config.ini"});
}

// The temporary file is made with 0600; the rewritten file must not keep that.
TEST_F(IniTest, RewriteKeepsThePermissionsOfTheFile)
{
    WriteFile(file, "[S]\nk=1\n");
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    ASSERT_EQ(ini->WriteString("S", "k", "2", file.c_str()), 1);
    // An existing file keeps its own mode after the rewrite. A file created by the write gets
    // 0600.
    EXPECT_EQ(Permissions(file), mode_t(0640));
    std::string fresh = dir + "/new.ini";
    ASSERT_EQ(ini->WriteString("S", "k", "1", fresh.c_str()), 1);
    EXPECT_EQ(Permissions(fresh), mode_t(0600));
}

// A "<file>.tmp" left behind, as a link to a file elsewhere or as a
// directory, is neither written through nor in the way of a write.
TEST_F(IniTest, StaleTemporaryNamesAreNotFollowedAndDoNotBlockWrites)
{
    const std::string outside = dir + "/elsewhere";
    ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
    const std::string victim = outside + "/victim.txt";
    const struct {
        const char* name;
        bool link;
    } cases[] = {{"link to a file elsewhere", true}, {"directory", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(victim, "untouched\n");
        WriteFile(file, "[S]\nk=1\n");
        const std::string stale = file + ".tmp";
        ASSERT_EQ(c.link ? symlink(victim.c_str(), stale.c_str()) : mkdir(stale.c_str(), 0700), 0);
        // The write succeeds anyway. The file outside is untouched, and the stale entry is left
        // where it was.
        EXPECT_EQ(ini->WriteString("S", "k", "2", file.c_str()), 1);
        EXPECT_EQ(ReadFile(file), "[S]\nk=2\n");
        EXPECT_EQ(ReadFile(victim), "untouched\n");
        EXPECT_EQ(Entries(dir), (std::vector<std::string>{"config.ini", "config.ini.tmp", "elsewhere"}));
        ASSERT_EQ(c.link ? unlink(stale.c_str()) : rmdir(stale.c_str()), 0);
    }
}

// A player keeping the settings elsewhere links config.ini there: a write
// goes to the link's target and the link stays a link.
TEST_F(IniTest, ALinkedSettingsFileIsWrittenThroughToItsTarget)
{
    const std::string home = dir + "/home";
    ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
    const std::string real = home + "/real.ini";
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links;  // (link, what it holds)
        bool targetExists;
    } cases[] = {
        {"absolute link", {{file, real}}, true},
        {"relative link", {{file, "home/real.ini"}}, true},
        {"chain of links", {{file, "home/middle.ini"}, {home + "/middle.ini", "real.ini"}}, true},
        {"link to a file not yet there", {{file, real}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A relative link is resolved from the link's own directory, and a chain is followed to
        // its end. A target that does not exist yet is created with 0600.
        unlink(real.c_str());
        if (c.targetExists) {
            WriteFile(real, "[S]\nk=1\n");
            ASSERT_EQ(chmod(real.c_str(), 0640), 0);
        }
        for (const auto& link : c.links)
            ASSERT_EQ(symlink(link.second.c_str(), link.first.c_str()), 0);
        EXPECT_EQ(ini->WriteString("S", "k", "2", file.c_str()), 1);
        EXPECT_TRUE(IsLink(file));
        EXPECT_EQ(ReadFile(real), "[S]\nk=2\n");
        EXPECT_EQ(Get("S", "k"), "2");
        EXPECT_EQ(Permissions(real), mode_t(c.targetExists ? 0640 : 0600));
        EXPECT_EQ(Entries(dir), (std::vector<std::string>{"config.ini", "home"}));
        for (const auto& link : c.links)
            ASSERT_EQ(unlink(link.first.c_str()), 0);
        // Any temporary file must be gone from the target's directory as well as from the link's.
        EXPECT_EQ(Entries(home), std::vector<std::string>{"real.ini"}) << "no temporary file beside the target";
    }
}

TEST_F(IniTest, ALoopOfLinksFailsWithALogLine)
{
    // A link to itself can never resolve. The write returns 0, logs, keeps the link and creates
    // nothing.
    ASSERT_EQ(symlink("config.ini", file.c_str()), 0);
    EXPECT_EQ(ini->WriteString("S", "k", "2", file.c_str()), 0);
    EXPECT_TRUE(IsLink(file));
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"config.ini"});
    EXPECT_FALSE(log.lines.empty());
}

// The inode stays the same when the rewritten text equals the file as it stands. When only the
// layout differs (blanks, carriage returns, a missing final line feed or a missing empty line
// before a header), the file is replaced in normal form.
TEST_F(IniTest, WriteReplacesTheFileOnlyWhenItsTextChanges)
{
    const struct {
        const char* name;
        const char* before;
        const char* section;
        const char* value;
        const char* after;
    } cases[] = {
        {"same value", "[S]\nk=1\n", "S", "1", nullptr},
        {"same value, later section", "[S]\nk=1\n\n[T]\nk=1\n", "T", "1", nullptr},
        {"new value", "[S]\nk=1\n", "S", "2", "[S]\nk=2\n"},
        {"same value, file not in normal form", "[S]\n k=1 \n", "S", "1", "[S]\nk=1\n"},
        {"same value, no final line feed", "[S]\nk=1", "S", "1", "[S]\nk=1\n"},
        {"same value, carriage returns", "[S]\r\nk=1\r\n", "S", "1", "[S]\nk=1\n"},
        {"same value, no empty line before a header", "[S]\nk=1\n[T]\nk=1\n", "T", "1", "[S]\nk=1\n\n[T]\nk=1\n"},
        {"same value, other key spaced", "[S]\nk=1\nj =2\n", "S", "1", "[S]\nk=1\nj=2\n"},
    };
    for (const auto& c : cases) {
        WriteFile(file, c.before);
        struct stat before, after;
        ASSERT_EQ(stat(file.c_str(), &before), 0);
        EXPECT_EQ(ini->WriteString(c.section, "k", c.value, file.c_str()), 1) << c.name;
        ASSERT_EQ(stat(file.c_str(), &after), 0);
        EXPECT_EQ(ReadFile(file), c.after ? c.after : c.before) << c.name;
        EXPECT_EQ(after.st_ino == before.st_ino, c.after == nullptr) << c.name << ": replaced only when changed";
    }
}

TEST_F(IniTest, FailedTemporaryFileKeepsTheOldFile)
{
    // A name that just fits the file system leaves no room for the temporary
    // file's longer name beside it.
    long nameMax = pathconf(dir.c_str(), _PC_NAME_MAX);
    ASSERT_GT(nameMax, 8);
    // The name is two below the limit, so adding ".tmp" goes two past it and the temporary file
    // cannot be created. The write returns 0, logs, and leaves the old file and no other entry.
    file = dir + "/" + std::string(static_cast<size_t>(nameMax) - 2, 'c');
    WriteFile(file, "[S]\nk=1\n");
    ASSERT_EQ(ReadFile(file), "[S]\nk=1\n");
    EXPECT_EQ(ini->WriteString("S", "k", "2", file.c_str()), 0);
    EXPECT_EQ(ReadFile(file), "[S]\nk=1\n");
    EXPECT_EQ(Entries(dir).size(), 1u);
    EXPECT_FALSE(log.lines.empty());
}

TEST_F(IniTest, WriteFailingMidwayKeepsTheOldFile)
{
    // A child process whose file writes fail after a few bytes stands in for a
    // crash in the middle of a rewrite.
    std::string before = "[S]\nk=1\n" + std::string("pad=") + std::string(200, 'p') + "\n";
    WriteFile(file, before);
    std::string big(5000, 'b');
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // SIGXFSZ is ignored so that passing the size limit makes the write fail with an error
        // instead of killing the child.
        signal(SIGXFSZ, SIG_IGN);
        // Writes past byte 64 of any file fail, and the 5000-byte value goes well past that.
        struct rlimit limit = {64, 64};
        setrlimit(RLIMIT_FSIZE, &limit);
        SetGameLog(nullptr);
        int r = GetNQIniFuncs()->WriteString("S", "k", big.c_str(), file.c_str());
        // The child exits 0 only when WriteString reported failure, so the parent's check of
        // status 0 is that report.
        _exit(r == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadFile(file), before);
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"config.ini"}) << "the temporary file is removed";
}

// Leading spaces are removed within the first length characters, and the result is cut at length:
// "  abcdef" with length 5 gives "abc". Length 0 gives "". A length past the string stops at its
// end. A tab is not removed.
TEST(IniTrim, TrimLeftWithinLength)
{
    struct {
        const char* in;
        size_t length;
        const char* out;
    } cases[] = {
        {"   abc  ", 8, "abc  "}, {"abc", 3, "abc"},   {"     ", 5, ""}, {"  abc", 0, ""},
        {"  abcdef", 5, "abc"},   {"\tabc", 4, "\tabc"}, {"  ab", 100, "ab"},
    };
    for (const auto& c : cases) {
        char buf[32];
        strcpy(buf, c.in);
        TrimLeft(buf, c.length);
        EXPECT_STREQ(buf, c.out) << c.in;
    }
}

// Trailing spaces, '\r' and '\n' are removed in any mix. A tab ends the removal.
TEST(IniTrim, TrimRightRemovesBlanksAndLineEnds)
{
    struct {
        const char* in;
        const char* out;
    } cases[] = {{"abc \r\n \n", "abc"}, {"abc\t ", "abc\t"}, {"  ", ""}, {"", ""}, {" a b ", " a b"}};
    for (const auto& c : cases) {
        char buf[32];
        strcpy(buf, c.in);
        TrimRight(buf);
        EXPECT_STREQ(buf, c.out) << c.in;
    }
}

// FillSysFuncs returns the same record on every call, holding the same service tables the separate
// getters return.
TEST(SysFuncs, RecordHoldsTheProcessWideServices)
{
    NQSysFuncs* record = FillSysFuncs();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->ini, GetNQIniFuncs());
    EXPECT_EQ(record->log, GetNQLogFuncs());
    EXPECT_EQ(record->raylib, GetNQraylibFuncs());
    EXPECT_EQ(FillSysFuncs(), record);
    EXPECT_NE(record->ini, nullptr);
}

} // namespace
