/*
 * Masks the words of one list in chat text, with a second list of allowed words able to override a
 * masked match. The lists are read once into a trie of byte nodes held in a global that is made on
 * first use. FilterInPlace walks the trie from each text position, lower-casing the text as it
 * goes, and overwrites a matched word with asterisks. Filter masks a copy of the text. Release
 * deletes the trie, so the next filter loads the lists again.
 */
#include "quorvath3/chatfilter.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "nq/kernel/raylib.h"

namespace {

constexpr const char* kMaskedList = "dat/profanity.txt";
constexpr const char* kAllowedList = "dat/nonprofanity.txt";
// rlfgets stores up to this many characters of a line.
constexpr int kLineCharacters = 255;

// Nodes live in one array; node 0 is the root. A node's children are kept
// sorted by character for a binary search.
struct TrieNode {
    struct Child {
        uint8_t character;
        uint32_t node;
    };
    // FindOrAdd inserts children at their sorted position, which keeps the binary search in
    // ChildAtOrAfter valid.
    std::vector<Child> children;
    uint8_t mark = ChatFilter::kNoWord;
};

// First child whose character is not below `character`.
std::vector<TrieNode::Child>::const_iterator ChildAtOrAfter(const std::vector<TrieNode::Child>& children,
                                                             uint8_t character)
{
    return std::lower_bound(children.begin(), children.end(), character,
                            [](const TrieNode::Child& c, uint8_t ch) { return c.character < ch; });
}

struct Trie {
    // The trie starts with the root alone, so node 0 exists even before any word is added.
    std::vector<TrieNode> nodes{1};

    // The child of node for character, 0 when there is none (the root is
    // never a child).
    uint32_t Find(uint32_t node, uint8_t character) const
    {
        const std::vector<TrieNode::Child>& children = nodes[node].children;
        auto it = ChildAtOrAfter(children, character);
        // Returning 0 cannot be mistaken for a real child, because no node points back at the
        // root.
        return it != children.end() && it->character == character ? it->node : 0;
    }

    uint32_t FindOrAdd(uint32_t node, uint8_t character)
    {
        std::vector<TrieNode::Child>& children = nodes[node].children;
        auto it = ChildAtOrAfter(children, character);
        if (it != children.end() && it->character == character)
            return it->node;
        uint32_t added = static_cast<uint32_t>(nodes.size());
        children.insert(it, {character, added});
        nodes.emplace_back();  // invalidates `children`, used no more
        return added;
    }
};

std::unique_ptr<Trie> gTrie;

Trie& RootTrie()
{
    if (!gTrie)
        gTrie = std::make_unique<Trie>();
    return *gTrie;
}

bool IsTrimmed(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

uint8_t LowerCase(uint8_t c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c - 'A' + 'a') : c;
}

// Length of the masked word that starts at text (0: none, or an allowed
// word decides); *walked receives the number of characters matched.
size_t MatchAt(const Trie& trie, const uint8_t* text, size_t left, size_t* walked)
{
    // The last mark on the walk decides. With masked "ab" and allowed "abc", the text "abcd" sets
    // length 2 at "b", resets it to 0 at "c", and stops at "d": it returns 0 with walked 3.
    uint32_t node = 0;
    size_t length = 0, w = 0;
    while (w < left) {
        // Only the text is lower-cased; trie characters are compared exactly as they were stored.
        node = trie.Find(node, LowerCase(text[w]));
        if (node == 0)
            break;
        ++w;
        uint8_t mark = trie.nodes[node].mark;
        if (mark == ChatFilter::kMasked)
            length = w;
        else if (mark == ChatFilter::kAllowed)
            length = 0;
    }
    *walked = w;
    return length;
}

}  // namespace

void ChatFilter::LoadList(const char* path, uint8_t mark)
{
    RaylibFile* file = rlfopen(path, "r", nullptr);
    if (!file)
        return;
    LoadList(file, mark);
    rlfclose(file);
}

void ChatFilter::LoadList(RaylibFile* file, uint8_t mark)
{
    Trie& trie = RootTrie();
    char line[kLineCharacters + 1];
    char skipped[kLineCharacters + 1];
    while (rlfgets(line, kLineCharacters, file)) {
        char* start = line;
        while (IsTrimmed(*start))
            ++start;
        char* end = start + strlen(start);
        while (end > start && IsTrimmed(end[-1]))
            *--end = '\0';
        AddWord(start, mark);
        // Each word line is followed by one line that is read and dropped.
        rlfgets(skipped, kLineCharacters, file);
    }
    // The root is marked after any list load, which marks the trie as loaded; MatchAt never reads
    // the root's mark.
    trie.nodes[0].mark = kMasked;
}

void ChatFilter::AddWord(const char* word, uint8_t mark)
{
    if (!word || !*word)
        return;
    Trie& trie = RootTrie();
    uint32_t node = 0;
    // Bytes are stored exactly as given, with no lower-casing.
    for (const char* c = word; *c; ++c)
        node = trie.FindOrAdd(node, static_cast<uint8_t>(*c));
    trie.nodes[node].mark = mark;
}

std::string ChatFilter::Filter(const char* text)
{
    if (!text)
        return std::string();
    std::string out(text);
    FilterInPlace(out.data(), out.size());
    return out;
}

void ChatFilter::FilterInPlace(char* text, size_t size)
{
    // A trie built only through AddWord still has an unmarked root, so the lists are loaded on top
    // of its words.
    if (!gTrie || gTrie->nodes[0].mark == kNoWord) {
        LoadList(kMaskedList, kMasked);
        LoadList(kAllowedList, kAllowed);
    }
    // When neither list could be opened, no trie exists and the text is left untouched.
    if (!gTrie)
        return;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
    size_t p = 0;
    while (p < size) {
        size_t walked = 0;
        size_t length = MatchAt(*gTrie, bytes + p, size - p, &walked);
        if (length == 0) {
            ++p;
            continue;
        }
        memset(text + p, '*', length);
        // The skip covers every character the walk matched, which can run past the masked word:
        // with masked "ab" and allowed "abcd", the text "abce" masks "ab" and resumes at "e".
        p += walked;
    }
}

void ChatFilter::Release()
{
    gTrie.reset();
}
