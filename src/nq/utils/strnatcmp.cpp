// Natural-order compare. Character classes are those of the "C" locale,
// written out so a locale set by the program does not change the order.
#include "nq/utils/strnatcmp.h"

#include "nq/kernel/nqmalloc.h"

#include <cctype>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char FoldUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// Runs with a leading zero: compared digit by digit from the left; the run
// that ends first sorts first.
int CompareLeft(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        bool da = IsDigit(*a), db = IsDigit(*b);
        if (!da && !db)
            return 0;
        if (!da)
            return -1;
        if (!db)
            return 1;
        if (*a != *b)
            return *a < *b ? -1 : 1;
    }
}

// Integer runs: the longer run is greater; at equal length the first
// differing digit decides.
int CompareRight(const char* a, const char* b)
{
    int bias = 0;
    for (;; ++a, ++b) {
        bool da = IsDigit(*a), db = IsDigit(*b);
        if (!da && !db)
            return bias;
        if (!da)
            return -1;
        if (!db)
            return 1;
        if (bias == 0 && *a != *b)
            bias = *a < *b ? -1 : 1;
    }
}

int NatCompare(const char* a, const char* b, bool fold)
{
    NQ_ASSERT(a && b, "nq/utils/strnatcmp");
    for (;;) {
        while (IsSpace(*a))
            ++a;
        while (IsSpace(*b))
            ++b;
        char ca = *a, cb = *b;
        if (IsDigit(ca) && IsDigit(cb)) {
            int r = (ca == '0' || cb == '0') ? CompareLeft(a, b) : CompareRight(a, b);
            if (r != 0)
                return r;
        }
        if (ca == 0 && cb == 0)
            return 0;
        if (fold) {
            ca = FoldUpper(ca);
            cb = FoldUpper(cb);
        }
        // Signed: bytes 0x80..0xff sort before ASCII. Unequal characters
        // return here, so neither pointer ever moves past its terminator.
        signed char sa = static_cast<signed char>(ca), sb = static_cast<signed char>(cb);
        if (sa != sb)
            return sa < sb ? -1 : 1;
        ++a;
        ++b;
    }
}

} // namespace

int strnatcmp(const char* a, const char* b)
{
    return NatCompare(a, b, false);
}

int strnatcasecmp(const char* a, const char* b)
{
    return NatCompare(a, b, true);
}

char* UppercaseInPlace(char* s)
{
    if (s)
        for (char* p = s; *p; ++p)
            *p = static_cast<char>(toupper(static_cast<unsigned char>(*p)));
    return s;
}

char* LowercaseInPlace(char* s)
{
    if (s)
        for (char* p = s; *p; ++p)
            *p = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
    return s;
}
