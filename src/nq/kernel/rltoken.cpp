// Token readers of the engine's text parsers, over a handle or a string.
//
// Character classes (C locale, independent of the process locale):
//   blank        space \t \n \v \f \r
//   punctuation  printable ASCII that is neither a letter nor a digit
//   word         everything else, plus the punctuation - . / _
// A token is one punctuation character that is not a word character, or a
// run of word characters (without skipBlanks: of word characters and blanks,
// starting with one blank that is not read).

#include <cstring>

#include "nq/kernel/raylib.h"
#include "nq/kernel/raylib_int.h"

namespace {

bool IsBlank(int c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool IsPunctuation(int c)
{
    if (c < 0x21 || c > 0x7e)
        return false;
    return !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
}

bool IsWordPunctuation(int c)
{
    return c == '-' || c == '.' || c == '/' || c == '_';
}

bool IsWordChar(int c)
{
    return !IsBlank(c) && !(IsPunctuation(c) && !IsWordPunctuation(c));
}

// The two inputs of the token reader: -1 is the end of the data, and
// Unget steps back over the character Get returned last.
struct FileSource {
    RaylibFile* f;
    int Get() { return rlfgetc(f); }
    void Unget(int c) { rlfungetc(c, f); }
};

struct StringSource {
    const char* p;
    int Get() { return *p ? (unsigned char)*p++ : -1; }
    void Unget(int) { --p; }
};

template <typename Source>
int ReadToken(Source& in, char* buf, int skipBlanks, size_t bufSize, const char* who)
{
    if (!buf || bufSize == 0)
        return 0;
    int c = ' ';
    if (skipBlanks) {
        while (IsBlank(c) && (c = in.Get()) >= 0) {
        }
    }
    buf[0] = 0;
    if (c < 0)
        return 0;
    size_t len = 0;
    bool tooLong = false;
    if (IsPunctuation(c) && !IsWordPunctuation(c)) {
        if (bufSize < 2)
            tooLong = true;
        else
            buf[len++] = char(c);
        int next = in.Get();
        if (next >= 0)
            in.Unget(next);
    } else {
        for (;;) {
            if (len + 1 < bufSize)
                buf[len++] = char(c);
            else
                tooLong = true;
            c = in.Get();
            if (c < 0)
                break;
            if (!IsWordChar(c) && (skipBlanks || !IsBlank(c))) {
                in.Unget(c);
                break;
            }
        }
    }
    if (tooLong) {
        rlLog("%s: token longer than %zu characters skipped\n", who, bufSize - 1);
        buf[0] = 0;
        return 0;
    }
    buf[len] = 0;
    return int(len);
}

}  // namespace

int rlReadToken(RaylibFile* f, char* buf, int skipBlanks, size_t bufSize)
{
    FileSource in{f};
    return ReadToken(in, buf, skipBlanks, bufSize, "rlReadToken");
}

const char* ReadTokenFromString(const char* s, char* buf, int skipBlanks, size_t bufSize)
{
    if (!s) {
        if (buf && bufSize)
            buf[0] = 0;
        return s;
    }
    StringSource in{s};
    ReadToken(in, buf, skipBlanks, bufSize, "ReadTokenFromString");
    return in.p;
}

int IsTokenWord(const char* s)
{
    if (!s)
        return 0;
    for (; *s; ++s)
        if (!IsWordChar((unsigned char)*s))
            return 0;
    return 1;
}

int rlReadQuoted(RaylibFile* f, char* buf, size_t bufSize)
{
    if (!buf || bufSize == 0)
        return 0;
    size_t len = 0;
    bool tooLong = false;
    for (;;) {
        int c = rlfgetc(f);
        if (c <= 0) {
            buf[0] = 0;
            return 0;
        }
        if (c == '"')
            break;
        if (len + 1 < bufSize)
            buf[len++] = char(c);
        else
            tooLong = true;
    }
    if (tooLong) {
        rlLog("rlReadQuoted: string longer than %zu characters skipped\n", bufSize - 1);
        buf[0] = 0;
        return 0;
    }
    buf[len] = 0;
    return int(len);
}

int rlSkipLine(RaylibFile* f)
{
    bool pastBreak = false;
    for (;;) {
        int c = rlfgetc(f);
        if (c <= 0)
            return c;
        if (c == '\r' || c == '\n') {
            pastBreak = true;
        } else if (pastBreak) {
            rlfungetc(c, f);
            return c;
        }
    }
}
