// The LED lexer. A file is a sequence of tokens:
//
//   ( ) , = ]            one character each
//   "text" or 'text'     a string; ends at the next quote of the same kind
//   [text]               an attribute block; ends at the next ] that is not
//                        inside double quotes (each " toggles being inside)
//   word                 an identifier: up to = [ ] ( ) , a blank or the end;
//                        an element keyword when it names a built-in type or
//                        a registered class (any letter case)
//   # or % ... newline   a comment
//   end of file or ^Z    the end token
//
// A backslash escapes the next character everywhere but in comments: \n is a
// line feed (between tokens a blank), any other \c is c, and an escaped
// character acts as the plain one would (an escaped quote still ends a
// string). Other control characters form tokens whose code is the character.
// Only raw line feeds count lines.
#include "iup/ilex.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "iup/icpi.h"
#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/kernel/raylib.h"

namespace {

constexpr int kEndOfFileChar = 26;
constexpr size_t kControlNameLength = 79;  // longest name a class can be registered under
constexpr size_t kDetailSize = 256;
constexpr size_t kMessageSize = 512;

struct Reader {
    std::string filename;
    RaylibFile* file = nullptr;
    int line = 0;
    int token = IUPLEX_TK_NONE;
    char text[IUPLEX_TOKEN_TEXT + 1] = {};
    size_t length = 0;
    IupTypeIndex type = IUP_TYPE_UNKNOWN;
    Iclass* iclass = nullptr;
    int error = IUPLEX_OK;
    char detail[kDetailSize] = {};
    char message[kMessageSize] = {};
    // One character read too far by an identifier, already unescaped.
    int pushed = 0;
    bool hasPushed = false;
    bool pushedRawLineFeed = false;
    bool lastRawLineFeed = false;  // the last character came from a raw line feed
};

Reader gReader;

const char* TokenName(int code)
{
    switch (code) {
    case IUPLEX_TK_END: return "end of file";
    case IUPLEX_TK_BEGP: return "(";
    case IUPLEX_TK_ENDP: return ")";
    case IUPLEX_TK_ATTR: return "[";
    case IUPLEX_TK_STR: return "string";
    case IUPLEX_TK_NAME: return "identifier";
    case IUPLEX_TK_NUMB: return "number";
    case IUPLEX_TK_SET: return "=";
    case IUPLEX_TK_COMMA: return ",";
    case IUPLEX_TK_FUNC: return "function name";
    case IUPLEX_TK_ENDATTR: return "]";
    default: return "";
    }
}

struct Keyword {
    const char* name;
    IupTypeIndex type;
};
const Keyword kKeywords[] = {
    {"user", IUP_TYPE_USER},         {"color", IUP_TYPE_COLOR},       {"image", IUP_TYPE_IMAGE},
    {"button", IUP_TYPE_BUTTON},     {"canvas", IUP_TYPE_CANVAS},     {"dialog", IUP_TYPE_DIALOG},
    {"fill", IUP_TYPE_FILL},         {"frame", IUP_TYPE_FRAME},       {"hbox", IUP_TYPE_HBOX},
    {"item", IUP_TYPE_ITEM},         {"hotkeys", IUP_TYPE_KEYACTION}, {"label", IUP_TYPE_LABEL},
    {"list", IUP_TYPE_LIST},         {"menu", IUP_TYPE_MENU},         {"radio", IUP_TYPE_RADIO},
    {"separator", IUP_TYPE_SEPARATOR}, {"submenu", IUP_TYPE_SUBMENU}, {"text", IUP_TYPE_TEXT},
    {"multiline", IUP_TYPE_MULTILINE}, {"toggle", IUP_TYPE_TOGGLE},   {"vbox", IUP_TYPE_VBOX},
    {"zbox", IUP_TYPE_ZBOX},
};

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (LowerAscii(*a) != LowerAscii(*b))
            return false;
    return *a == *b;
}

// ---- Characters -------------------------------------------------------------------

int RawGet()
{
    Reader& r = gReader;
    r.lastRawLineFeed = false;
    if (r.hasPushed) {
        r.hasPushed = false;
        if (r.pushedRawLineFeed) {
            ++r.line;
            r.lastRawLineFeed = true;
        }
        return r.pushed;
    }
    int c = r.file ? rlfgetc(r.file) : EOF;
    if (c == '\n') {
        ++r.line;
        r.lastRawLineFeed = true;
    }
    return c;
}

// The next character with its escape resolved. A character given back by
// Unget comes back as it was, without a second unescaping.
int Get()
{
    if (gReader.hasPushed)
        return RawGet();
    int c = RawGet();
    if (c != '\\')
        return c;
    c = RawGet();
    return c == 'n' ? '\n' : c;
}

void Unget(int c)
{
    Reader& r = gReader;
    if (c == EOF)
        return;
    r.pushed = c;
    r.hasPushed = true;
    r.pushedRawLineFeed = r.lastRawLineFeed;
    if (r.lastRawLineFeed)
        --r.line;
}

// ---- Token text --------------------------------------------------------------------

void ClearText()
{
    gReader.length = 0;
    gReader.text[0] = '\0';
}

// Keeps at most IUPLEX_TOKEN_TEXT characters; the rest is dropped.
void AppendText(int c)
{
    Reader& r = gReader;
    if (r.length < IUPLEX_TOKEN_TEXT) {
        r.text[r.length++] = static_cast<char>(c);
        r.text[r.length] = '\0';
    }
}

bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool EndsIdentifier(int c)
{
    return c == EOF || IsBlank(c) || c == '=' || c == '[' || c == ']' || c == '(' || c == ')' || c == ',';
}

void SkipComment()
{
    for (;;) {
        int c = RawGet();
        if (c == EOF || c == '\n' || c == '\r' || c == '\0')
            return;
    }
}

void ReadString(int quote)
{
    for (int c = Get(); c != EOF && c != quote; c = Get())
        AppendText(c);
}

// False when the file ends inside the block.
bool ReadBlock()
{
    bool quoted = false;
    for (int c = Get();; c = Get()) {
        if (c == EOF)
            return false;
        if (c == ']' && !quoted)
            return true;
        if (c == '"')
            quoted = !quoted;
        AppendText(c);
    }
}

void ReadIdentifier(int first)
{
    AppendText(first);
    int c = Get();
    while (!EndsIdentifier(c)) {
        AppendText(c);
        c = Get();
    }
    Unget(c);
}

// An identifier is an element keyword when it names a built-in type or a
// registered class. Longer names than a class can have are not looked up.
int Classify()
{
    Reader& r = gReader;
    for (const Keyword& k : kKeywords) {
        if (EqualNoCase(r.text, k.name)) {
            r.type = k.type;
            r.iclass = nullptr;
            return IUPLEX_TK_FUNC;
        }
    }
    size_t length = strlen(r.text);
    if (length == 0 || length > kControlNameLength)
        return IUPLEX_TK_NAME;
    char lower[kControlNameLength + 1];
    for (size_t i = 0; i <= length; ++i)
        lower[i] = LowerAscii(r.text[i]);
    if (Iclass* ic = iupLexGetControl(lower)) {
        r.type = IUP_TYPE_CONTROL;
        r.iclass = ic;
        return IUPLEX_TK_FUNC;
    }
    return IUPLEX_TK_NAME;
}

int SingleToken(int c)
{
    switch (c) {
    case '(': return IUPLEX_TK_BEGP;
    case ')': return IUPLEX_TK_ENDP;
    case ',': return IUPLEX_TK_COMMA;
    case '=': return IUPLEX_TK_SET;
    case ']': return IUPLEX_TK_ENDATTR;
    default: return 0;
    }
}

// The next token's code; its text is in the reader. -2 for a block cut by
// the end of the file.
int ReadToken()
{
    for (;;) {
        int c = Get();
        ClearText();
        if (c == EOF || c == kEndOfFileChar)
            return IUPLEX_TK_END;
        if (IsBlank(c))
            continue;
        if (c == '#' || c == '%') {
            SkipComment();
            continue;
        }
        if (int code = SingleToken(c)) {
            AppendText(c);
            return code;
        }
        if (c == '"' || c == '\'') {
            ReadString(c);
            return IUPLEX_TK_STR;
        }
        if (c == '[')
            return ReadBlock() ? IUPLEX_TK_ATTR : -2;
        if (c <= ' ')
            return c;
        ReadIdentifier(c);
        return Classify();
    }
}

// The "%d" reading of a token: optional blanks and sign, then digits;
// saturates instead of overflowing.
int ReadDecimal(const char* text)
{
    while (IsBlank(static_cast<unsigned char>(*text)))
        ++text;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        ++text;
    long long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        value = INT_MAX;
    return static_cast<int>(value);
}

}  // namespace

int iupLexStart(const char* filename)
{
    Reader& r = gReader;
    iupLexClose();
    r.filename = filename ? filename : "";
    r.line = 0;
    r.token = IUPLEX_TK_NONE;
    r.error = IUPLEX_OK;
    r.detail[0] = r.message[0] = '\0';
    r.hasPushed = r.pushedRawLineFeed = r.lastRawLineFeed = false;
    r.type = IUP_TYPE_UNKNOWN;
    r.iclass = nullptr;
    ClearText();
    // Only names below the data directory: no absolute paths, no "..".
    if (!rlIsSafeRelativeName(r.filename.c_str())) {
        LogOrPrintf("led: refusing to read \"%s\": only relative names inside the data directory are read\n",
                    r.filename.c_str());
        return iupLexError(IUPLEX_FILENOTOPENED);
    }
    r.file = rlfopen(r.filename.c_str(), "r", nullptr);
    if (!r.file)
        return iupLexError(IUPLEX_FILENOTOPENED);
    r.line = 1;
    return iupLexAdvance();
}

int iupLexAdvance()
{
    Reader& r = gReader;
    int code = ReadToken();
    if (code == -2) {
        r.token = IUPLEX_TK_NONE;
        return iupLexError(IUPLEX_NOTENDATTR);
    }
    r.token = code;
    return IUPLEX_OK;
}

int iupLexToken() { return gReader.token; }

int iupLexMatch(int code)
{
    if (gReader.token != code)
        return iupLexError(IUPLEX_NOTMATCH, code);
    return iupLexAdvance();
}

int iupLexAccept(int code)
{
    if (gReader.token != code)
        return 0;
    iupLexAdvance();
    return 1;
}

int iupLexIs(int code) { return gReader.token == code; }
int iupLexInt() { return ReadDecimal(gReader.text); }
char* iupLexName() { return NQStrDup(gReader.text); }
const char* iupLexText() { return gReader.text; }
const char* iupLexTypeName() { return iupTypeNames[gReader.type]; }
IupTypeIndex iupLexType() { return gReader.type; }
Iclass* iupLexClass() { return gReader.iclass; }
int iupLexLine() { return gReader.line; }

void iupLexClose()
{
    Reader& r = gReader;
    if (r.file) {
        rlfclose(r.file);
        r.file = nullptr;
    }
    r.hasPushed = false;
}

// The first error of a load is the one reported; later ones only return
// their code.
int iupLexError(int code, ...)
{
    Reader& r = gReader;
    if (r.error != IUPLEX_OK)
        return code;
    va_list args;
    va_start(args, code);
    switch (code) {
    case IUPLEX_FILENOTOPENED:
        snprintf(r.detail, sizeof r.detail, "cannot open file %s", r.filename.c_str());
        break;
    case IUPLEX_NOTMATCH: {
        int expected = va_arg(args, int);
        snprintf(r.detail, sizeof r.detail, "expected %s but found %s", TokenName(expected), TokenName(r.token));
        break;
    }
    case IUPLEX_NOTENDATTR:
        snprintf(r.detail, sizeof r.detail, "missing ']'");
        break;
    case IUPLEX_PARSEERROR: {
        const char* format = va_arg(args, const char*);
        vsnprintf(r.detail, sizeof r.detail, format, args);
        break;
    }
    default:
        r.detail[0] = '\0';
        break;
    }
    va_end(args);
    r.error = code;
    int length = snprintf(r.message, sizeof r.message, "led(%s): bad input at line %d - %s\n",
                          r.filename.c_str(), r.line, r.detail);
    if (length >= static_cast<int>(sizeof r.message))  // cut short: the message still ends its line
        r.message[sizeof r.message - 2] = '\n';
    return code;
}

char* iupLexErrorMessage() { return gReader.message; }
int iupLexErrorCode() { return gReader.error; }
