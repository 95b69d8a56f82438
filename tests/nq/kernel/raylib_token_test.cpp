// Token readers over handles of every kind and over strings.

#include <cstring>
#include <filesystem>

#include "nq/kernel/nqmalloc.h"
#include "raylib_testutil.h"

namespace {

using namespace rltest;

// The same text served three ways: plain file, streamed library entry,
// decoded library entry.
struct TokenSource {
    const char* label;
    int packFlags;   // -1: plain disk file
};

// Each source is one instance of every RaylibTokens test; a flag of -1 leaves the text as a plain
// file.
const TokenSource kSources[] = {{"PlainFile", -1}, {"StoredEntry", 0}, {"LZHUFEntry", 2}};

class RaylibTokens : public ScratchDir, public testing::WithParamInterface<TokenSource> {
protected:
    // Opens a handle over text through the source of the parameter.
    RaylibFile* Serve(const Bytes& text)
    {
        // A serial number gives each call its own file and library. A test may serve several
        // texts, and opening a library path a second time is refused as already open.
        const std::string name = "t" + std::to_string(serial_++) + ".txt";
        WriteFile(name, text);
        if (GetParam().packFlags >= 0) {
            std::string lib = name + ".rlb";
            NewLibrary(lib);
            EXPECT_EQ(Pack(lib, {name}, GetParam().packFlags, -1), 1);
            // The text file is removed so the handle can only come from the library.
            std::filesystem::remove(name);
            EXPECT_EQ(rlOpenLibrary(lib.c_str()), RL_LIBRARY_OPENED);
        }
        return rlfopen(name.c_str(), nullptr, nullptr);
    }

    std::vector<std::string> Tokens(const Bytes& text, int skipBlanks)
    {
        RaylibFile* f = Serve(text);
        EXPECT_NE(f, nullptr);
        std::vector<std::string> out;
        char buf[RL_TOKEN_BUFFER];
        // The guard caps a run at 100 tokens. Reading stops at the first call that returns 0, the
        // empty token at the end.
        for (int guard = 0; guard < 100 && rlReadToken(f, buf, skipBlanks) > 0; ++guard)
            out.push_back(buf);
        rlfclose(f);
        return out;
    }

    int serial_ = 0;
};

using Strings = std::vector<std::string>;

TEST_P(RaylibTokens, CutsWordsAndPunctuation)
{
    struct Case {
        Bytes text;
        Strings tokens;
    };
    // Slash, dot and underscore stay inside a word, and bytes such as 0x80 and 0x01 count as word
    // characters. '=', ';', ',' and braces are one-character tokens.
    const Case cases[] = {
        {"a=b;c", {"a", "=", "b", ";", "c"}},
        {"dat/x_1.tga {", {"dat/x_1.tga", "{"}},
        {"  word", {"word"}},          // a word ending exactly at the end
        {"word}", {"word", "}"}},      // a closing brace as the last byte
        {"name \t\r\n  ", {"name"}},   // blanks at the end give an empty token
        {"x\x80y \x01z", {"x\x80y", "\x01z"}},
        {"a,b", {"a", ",", "b"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Tokens(c.text, 1), c.tokens) << c.text;
}

// Without skipping blanks, "hello world;" yields " hello world": 12 characters with a blank in
// front, stopping before the ';'. At the end, a token of 0 leaves the buffer empty.
TEST_P(RaylibTokens, WithoutSkippingBlanksAWordKeepsThem)
{
    RaylibFile* f = Serve("hello world;");
    char buf[RL_TOKEN_BUFFER];
    EXPECT_EQ(rlReadToken(f, buf, 0), 12);
    EXPECT_STREQ(buf, " hello world");
    EXPECT_EQ(rlReadToken(f, buf, 1), 1);
    EXPECT_STREQ(buf, ";");
    EXPECT_EQ(rlReadToken(f, buf, 1), 0);
    EXPECT_STREQ(buf, "");
    rlfclose(f);
}

TEST_P(RaylibTokens, QuotedStringsAndSkippedLines)
{
    // rlReadQuoted takes the bytes up to the closing quote and consumes it. rlSkipLine then passes
    // the rest of that line and the empty line and returns 'n' without consuming it, so the next
    // token is "next". A quote read as a token is a single character.
    RaylibFile* f = Serve("abc\" rest\r\n\r\nnext \"q\"");
    char buf[RL_TOKEN_BUFFER];
    EXPECT_EQ(rlReadQuoted(f, buf), 3);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(rlSkipLine(f), 'n');
    EXPECT_EQ(rlReadToken(f, buf, 1), 4);
    EXPECT_STREQ(buf, "next");
    EXPECT_EQ(rlReadToken(f, buf, 1), 1);
    EXPECT_STREQ(buf, "\"");
    EXPECT_EQ(rlReadQuoted(f, buf), 1);
    EXPECT_STREQ(buf, "q");
    EXPECT_EQ(rlSkipLine(f), -1);
    rlfclose(f);
}

// A 300-character word is consumed and refused: the call returns 0, empties the buffer and logs,
// and the following token is read normally.
TEST_P(RaylibTokens, OverLongTokensAreRefusedAndSkipped)
{
    const Bytes longWord(300, 'w');
    RaylibFile* f = Serve(longWord + " next");
    char buf[RL_TOKEN_BUFFER];
    std::memset(buf, '#', sizeof buf);
    testing::internal::CaptureStdout();
    EXPECT_EQ(rlReadToken(f, buf, 1), 0);
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(log, "rlReadToken: token longer than 255 characters skipped\n");
    EXPECT_EQ(rlReadToken(f, buf, 1), 4);
    EXPECT_STREQ(buf, "next");
    rlfclose(f);

    // A token that just fits, and a small buffer with its own limit.
    f = Serve(Bytes(255, 'k') + " ab");
    EXPECT_EQ(rlReadToken(f, buf, 1), 255);
    char small[4];
    testing::internal::CaptureStdout();
    // The fourth argument is the buffer size including the terminator, so a limit of 2 allows one
    // character and "ab" is refused.
    EXPECT_EQ(rlReadToken(f, small, 1, 2), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "rlReadToken: token longer than 1 characters skipped\n");
    rlfclose(f);
}

INSTANTIATE_TEST_SUITE_P(AllSources, RaylibTokens, testing::ValuesIn(kSources),
                         [](const testing::TestParamInfo<TokenSource>& i) { return std::string(i.param.label); });

// Handles over memory for the line and quote readers.
RaylibFile* MemoryHandle(const Bytes& bytes)
{
    void* block = NQMalloc(bytes.size() + 1);
    std::memcpy(block, bytes.data(), bytes.size());
    return rlOpenMemory(block, bytes.size());
}

// Refused strings are logged, so each call's output is captured. An empty quoted string gives 0,
// and so does one with no closing quote, which consumes everything. A NUL ends the read just after
// it, and an over-long string is consumed through its quote.
TEST(RaylibQuoted, ReadsUpToTheClosingQuote)
{
    struct Case {
        Bytes text;
        int result;
        const char* value;
        int nextChar;
    };
    const Case cases[] = {
        {"abc\"x", 3, "abc", 'x'},
        {"\"", 0, "", -1},
        {"abc", 0, "", -1},                   // no closing quote
        {Bytes("ab\0c\"", 5), 0, "", 'c'},    // a NUL comes first
        {Bytes(300, 'q') + "\"z", 0, "", 'z'},   // too long: consumed, refused
    };
    for (const Case& c : cases) {
        RaylibFile* f = MemoryHandle(c.text);
        char buf[RL_TOKEN_BUFFER];
        testing::internal::CaptureStdout();
        EXPECT_EQ(rlReadQuoted(f, buf), c.result) << c.text;
        testing::internal::GetCapturedStdout();
        EXPECT_STREQ(buf, c.value);
        EXPECT_EQ(rlfgetc(f), c.nextChar) << c.text;
        rlfclose(f);
    }
}

// Empty lines are passed over, and the first character of the next line is returned and left
// unread. With no following character the result is -1. A NUL stops the skip with 0, leaving the
// byte after it next.
TEST(RaylibSkipLine, StopsAtTheNextLinesFirstCharacter)
{
    struct Case {
        Bytes text;
        int result;
        int nextChar;
    };
    const Case cases[] = {
        {"rest of line\r\n\r\nnext", 'n', 'n'},
        {"\nx", 'x', 'x'},
        {"no break", -1, -1},
        {"line\n", -1, -1},
        {Bytes("ab\0cd\nx", 7), 0, 'c'},
    };
    for (const Case& c : cases) {
        RaylibFile* f = MemoryHandle(c.text);
        EXPECT_EQ(rlSkipLine(f), c.result) << c.text;
        EXPECT_EQ(rlfgetc(f), c.nextChar) << c.text;
        rlfclose(f);
    }
}

TEST(RaylibTokenString, CutsAStringIntoAllItsTokens)
{
    struct Case {
        const char* text;
        int skipBlanks;
        Strings tokens;
    };
    const Case cases[] = {
        {"x=", 1, {"x", "="}},
        {" ", 1, {}},
        {"", 1, {}},
        {"a=b;c", 1, {"a", "=", "b", ";", "c"}},
        {"  path/to_x.y  {  }", 1, {"path/to_x.y", "{", "}"}},
    };
    for (const Case& c : cases) {
        Strings got;
        char buf[RL_TOKEN_BUFFER];
        const char* s = c.text;
        // Each call returns where the next token starts, and an empty buffer ends the loop, so
        // blank and empty strings yield no tokens.
        for (int guard = 0; guard < 100; ++guard) {
            s = ReadTokenFromString(s, buf, c.skipBlanks);
            if (!*buf)
                break;
            got.push_back(buf);
        }
        EXPECT_EQ(got, c.tokens) << c.text;
    }
}

TEST(RaylibTokenString, ReturnsWhereTheNextTokenStarts)
{
    char buf[RL_TOKEN_BUFFER];
    const char* text = "ab cd;";
    const char* next = ReadTokenFromString(text, buf, 1);
    EXPECT_STREQ(buf, "ab");
    EXPECT_EQ(next, text + 2);   // the blank that ended the word
    next = ReadTokenFromString(text + 5, buf, 1);
    EXPECT_STREQ(buf, ";");
    EXPECT_EQ(next, text + 6);   // after a single-character token
    next = ReadTokenFromString("hello world;", buf, 0);
    EXPECT_STREQ(buf, " hello world");
    EXPECT_EQ(*next, ';');

    // An over-long word is logged and refused with an empty buffer, and the returned pointer has
    // passed the whole word, resting on the blank after it.
    const std::string longText = std::string(400, 'z') + " tail";
    testing::internal::CaptureStdout();
    next = ReadTokenFromString(longText.c_str(), buf, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ReadTokenFromString: token longer than 255 characters skipped\n");
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(*next, ' ');
}

TEST(RaylibTokenString, WordTest)
{
    struct Case {
        const char* text;
        int word;
    };
    // The empty string counts as a word. A blank, a comma or a brace makes a string no word, while
    // hyphen, dot, slash, underscore and the bytes 0x80 and 0x01 keep it one.
    const Case cases[] = {{"", 1}, {"a-b.c/d_e", 1}, {"a b", 0}, {"a,b", 0}, {"\x80\x01", 1}, {"{", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(IsTokenWord(c.text), c.word) << c.text;
}

}  // namespace
