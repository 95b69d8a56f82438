// The LED resource reader's lexer: one reader per program (a load is not
// re-entrant), used by the parser in iparse.cpp. The reader keeps the file
// name, the open file, the line counter, the current token, the type and
// class of the last element keyword, and the error of the load.
//
// Files are read through the resource-file layer (rlfopen: the archives'
// entries, then the data directory on disk). Only relative names without a
// ".." component are opened, so a script cannot read outside the data.
#pragma once

#include "iup/iup.h"

// Token codes. A control character (code up to 32, not a blank) that forms
// a token of its own has its character code as token code.
enum {
    IUPLEX_TK_END = -1,    // end of the file, or the character 26
    IUPLEX_TK_NONE = 0,    // no token (after a missing ']')
    IUPLEX_TK_BEGP = 1,    // (
    IUPLEX_TK_ENDP = 2,    // )
    IUPLEX_TK_ATTR = 3,    // [ ... ]: the text between the brackets
    IUPLEX_TK_STR = 4,     // "..." or '...': the text between the quotes
    IUPLEX_TK_NAME = 5,    // identifier
    IUPLEX_TK_NUMB = 6,    // never produced; numbers are identifiers
    IUPLEX_TK_SET = 7,     // =
    IUPLEX_TK_COMMA = 8,   // ,
    IUPLEX_TK_FUNC = 9,    // element keyword (built-in type or class name)
    IUPLEX_TK_ENDATTR = 10 // ]
};

// Error codes of a load; 0 is no error.
enum {
    IUPLEX_OK = 0,
    IUPLEX_FILENOTOPENED = 1,  // "cannot open file %s"
    IUPLEX_NOTMATCH = 2,       // "expected %s but found %s"
    IUPLEX_NOTENDATTR = 3,     // "missing ']'"
    IUPLEX_PARSEERROR = 5,     // a detail given by the parser
};

// Token text: at most this many characters are kept; the rest of a longer
// token is read and dropped.
enum { IUPLEX_TOKEN_TEXT = 40960 };

// Remembers the name, opens the file, sets the line to 1 and reads the first
// token. A name that cannot be opened (or is refused) leaves the line at 0
// and is error 1.
int iupLexStart(const char* filename);
// Reads the next token; the error code (3 for a block cut by the end).
int iupLexAdvance();
int iupLexToken();
// Requires the current token to be `code`, then advances; error 2 otherwise.
int iupLexMatch(int code);
// Advances when the current token is `code`; 1 when it did.
int iupLexAccept(int code);
int iupLexIs(int code);
// The token text read as a decimal integer (0 when it holds none).
int iupLexInt();
// A new copy of the token text (NQStrDup; the caller frees it with NQFree).
char* iupLexName();
const char* iupLexText();
// The built-in type name of the last element keyword (iupTypeNames entry),
// its type index, and its class (null for a built-in type).
const char* iupLexTypeName();
IupTypeIndex iupLexType();
Iclass* iupLexClass();
// The line counter (0 when the file could not be opened).
int iupLexLine();
// Closes the file; the error and message stay.
void iupLexClose();
// Records error `code` and writes the message
// "led(<file>): bad input at line <n> - <detail>\n"; returns code.
//   1: no arguments (the file name is the reader's)
//   2: the expected token code (int); the current token is the one found
//   3: no arguments
//   5: a printf format and its arguments (at most 255 characters kept)
int iupLexError(int code, ...);
// The message of the last error (empty when none).
char* iupLexErrorMessage();
int iupLexErrorCode();
