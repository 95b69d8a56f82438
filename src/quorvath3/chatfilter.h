// The chat filter: masks offensive words in chat text with asterisks.
//
// Two word lists are compiled into one character trie on first use and kept
// until the global teardown:
//
//   "dat/profanity.txt"     mark 1  words to mask
//   "dat/nonprofanity.txt"  mark 2  longer words holding a masked one, allowed
//
// List format: text lines (rlfgets: up to 255 characters, carriage returns
// dropped) taken in pairs; the first line of a pair is a word (blanks trimmed
// at both ends), the second is skipped. Words match as written against the
// lower-case form of the text, so lists are kept in lower case.
//
// At each position of the text the trie is walked as far as the text
// matches; the last marked node on the walk decides: a masked word is
// overwritten with '*' and the walk's length is skipped, an allowed word (or
// none) moves on by one character. The root's mark is the loaded flag.
//
// Game thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct RaylibFile;

class ChatFilter {
public:
    enum Mark : uint8_t { kNoWord = 0, kMasked = 1, kAllowed = 2 };

    // Compiles the list at path (archive or disk) with its words given mark;
    // a file that cannot be opened changes nothing.
    static void LoadList(const char* path, uint8_t mark);
    // The same for an open file, which stays open.
    static void LoadList(RaylibFile* file, uint8_t mark);
    // Inserts one word; an empty word does nothing. A word given again
    // takes the later mark.
    static void AddWord(const char* word, uint8_t mark);
    // The masked copy of text; "" for null. Loads both lists first while
    // none has been read.
    static std::string Filter(const char* text);
    // Masks size bytes in place (a zero byte is a character that no word
    // holds); loads the lists as Filter does.
    static void FilterInPlace(char* text, size_t size);
    // Deletes the trie.
    static void Release();
};
