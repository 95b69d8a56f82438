// Natural-order string compare: digit runs compare by value (item2 before
// item10), whitespace is skipped anywhere, everything else compares byte by
// byte as signed chars. A run with a leading zero compares as a fraction
// (1.05 before 1.5).
#pragma once

// -1, 0 or 1. Both strings must be non-null (fatal assertion otherwise).
int strnatcmp(const char* a, const char* b);
// The same with letters folded to upper case; digit runs are unaffected.
int strnatcasecmp(const char* a, const char* b);

// Convert each byte in place; return the same pointer (null stays null).
char* UppercaseInPlace(char* s);
char* LowercaseInPlace(char* s);
