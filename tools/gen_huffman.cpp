// gen_huffman: builds the 31 Huffman code tables of the bit stream and writes
// them as the C++ source src/nq/encode/huffman_tables.cpp.
//
//   gen_huffman <out.cpp>        write the tables
//   gen_huffman --check <file>   exit 0 when <file> equals what would be written
//
// Each context has a model of its byte statistics: which bytes take the
// shortest code, how long the shortest and longest code words are, how long
// the code of byte 0 is, and an order of the remaining bytes from likely to
// unlikely with a Zipf-like fall-off. From the model the tool chooses, level by
// level, how many bytes get a code of each length (always keeping a complete
// prefix code with the required longest length reachable), hands the lengths
// out along the byte order and builds the decode tree bottom-up:
//
//   depth d nodes = leaves of length d (in byte order), then the internal
//                   nodes made from depth d + 1 (in creation order);
//   consecutive pairs (bit 0, bit 1) become a new internal node of depth d - 1,
//   numbered 256, 257, ... in creation order, so the root is 510.
//
// A code word is the path from the root. Everything is integer arithmetic
// apart from the model's ideal lengths, which only steer the choice; the
// output is the same on every run and machine.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kContexts = 31;
constexpr int kSymbols = 256;
constexpr int kRoot = 510;
constexpr int kTreeEntries = 2 * (kRoot + 1 - kSymbols);

struct ContextModel {
    const char* name;
    int minLen;
    int maxLen;
    int len0;                    // code length of byte 0
    std::vector<int> shortest;   // exactly these bytes get minLen (plus extra)
    int extraShortest;           // further bytes with minLen, taken in order
    std::vector<int> head;       // likely bytes after the shortest, in order
    int center;                  // rest ordered by distance from it; -1 ascending
    double zipf;                 // fall-off of the model probabilities
};

// Ascending-order helpers for the models.
std::vector<int> Range(int from, int to)
{
    std::vector<int> v;
    for (int i = from; i <= to; ++i)
        v.push_back(i);
    return v;
}

std::vector<int> Chars(const char* s)
{
    std::vector<int> v;
    for (; *s; ++s)
        v.push_back(static_cast<unsigned char>(*s));
    return v;
}

std::vector<ContextModel> Models()
{
    const std::vector<int> none;
    return {
        {"NONE", 1, 12, 1, {0}, 0, {1, 255, 2, 3, 4}, -1, 1.6},
        {"EVENT", 1, 13, 5, {3}, 0, {1, 2, 4, 5, 6, 7, 8}, -1, 1.8},
        {"GETYPE", 2, 22, 7, {17}, 0, {1, 2, 5, 16, 18, 3, 9, 12}, -1, 1.3},
        {"SNTYPE", 1, 15, 4, {8}, 0, {1, 2, 4}, -1, 1.8},
        {"SRTYPE", 1, 14, 14, {3}, 0, {1, 2, 4, 5, 6, 7, 8, 9, 10}, -1, 2.0},
        {"ASCII", 3, 23, 4, {32, 101}, 0,
         Chars("taoinsrhldcumfpgwybvk.,TAISOEMNHWBCDLPRGFY'!?0123456789xjqz-:;\"()/"
               "UVKJXQZ\n"),
         -1, 1.1},
        {"TEAM", 1, 13, 1, {0}, 0, {1, 2, 3, 4}, -1, 1.8},
        {"UID", 1, 20, 1, {0}, 0, none, -1, 1.4},
        {"OID", 5, 9, 5, {0, 1}, 0, none, -1, 0.25},
        {"SECTOR", 1, 13, 2, {255}, 0, none, -1, 1.8},
        {"OTYPE", 1, 22, 1, {0}, 0, none, -1, 1.2},
        {"SCOPE", 1, 18, 1, {0}, 0, {1, 2, 4, 8, 16, 32, 64, 128}, -1, 1.4},
        {"STATESIZE", 1, 21, 1, {0}, 0, none, -1, 1.3},
        {"GESIZE", 1, 21, 1, {0}, 0, none, -1, 1.3},
        {"SRSIZE", 1, 21, 1, {0}, 0, none, -1, 1.3},
        {"SNSIZE", 1, 20, 1, {0}, 0, none, -1, 1.3},
        {"TIMER", 3, 10, 3, {0}, 0, none, -1, 0.6},
        {"CHATSCOPE", 1, 11, 3, {3}, 0, {1, 2}, -1, 2.0},
        {"DIRECTION", 8, 8, 8, none, 0, none, -1, 0.0},
        {"ORIENTATION", 6, 22, 6, {0}, 3, Range(1, 127), -1, 0.45},
        {"FLOAT1_E", 3, 11, 4, {128, 132}, 0, none, 130, 1.2},
        {"FLOAT1_M", 1, 20, 1, {0}, 0, {128, 64, 192, 32, 160}, -1, 1.3},
        {"POSITION_E", 2, 22, 5, {136}, 0, none, 136, 1.1},
        {"POSITION_M", 6, 9, 6, {0}, 0, none, -1, 0.2},
        {"VELOCITY_E", 1, 21, 4, {132}, 0, none, 132, 1.4},
        {"VELOCITY_M", 3, 9, 3, {0}, 0, none, -1, 0.35},
        {"ANGVELOCITY_E", 2, 22, 7, {126, 127}, 0, none, 126, 1.0},
        {"ANGVELOCITY_M", 4, 11, 4, {0}, 0, none, -1, 0.45},
        {"SCORE", 1, 19, 1, {0}, 0, none, -1, 1.4},
        {"BOUNTY", 1, 20, 1, {0}, 0, none, -1, 1.4},
        {"SHIPFLAGS", 1, 13, 2, {1}, 0, {3, 2, 5, 4, 8, 9, 16, 17}, -1, 1.5},
    };
}

[[noreturn]] void Fail(const char* what, const char* ctx)
{
    fprintf(stderr, "gen_huffman: %s (context %s)\n", what, ctx);
    exit(1);
}

// Byte order from likely to unlikely; byte 0 is left out unless its code is one
// of the shortest (it is placed by its fixed length instead).
std::vector<int> RankOrder(const ContextModel& m)
{
    std::vector<bool> used(kSymbols, false);
    std::vector<int> order;
    auto add = [&](int b) {
        if (b >= 0 && b < kSymbols && !used[b]) {
            used[b] = true;
            order.push_back(b);
        }
    };
    if (m.len0 != m.minLen)
        used[0] = true;
    for (int b : m.shortest)
        add(b);
    for (int b : m.head)
        add(b);
    if (m.center < 0) {
        for (int b = 0; b < kSymbols; ++b)
            add(b);
    } else {
        for (int d = 0; d < kSymbols; ++d) {
            add(m.center - d);
            add(m.center + d);
        }
    }
    return order;
}

// Wanted number of bytes with a code of at most `len` bits, from the model.
std::vector<long> ModelTargets(const ContextModel& m, int ranked)
{
    std::vector<double> p(ranked);
    double sum = 0;
    for (int r = 0; r < ranked; ++r) {
        p[r] = std::pow(r + 1.0, -m.zipf) + 1e-7;
        sum += p[r];
    }
    std::vector<long> cumulative(32, 0);
    for (int r = 0; r < ranked; ++r) {
        double ideal = -std::log2(p[r] / sum);
        int len = static_cast<int>(std::lround(ideal));
        for (int l = (len < 0 ? 0 : len); l < 32; ++l)
            ++cumulative[l];
    }
    return cumulative;
}

// Number of bytes per code length (index = length).
std::vector<int> LengthCounts(const ContextModel& m)
{
    std::vector<int> counts(m.maxLen + 1, 0);
    if (m.minLen == m.maxLen) {
        if ((1L << m.minLen) != kSymbols)
            Fail("a single length must cover 256 bytes", m.name);
        counts[m.minLen] = kSymbols;
        return counts;
    }
    std::vector<long> targets = ModelTargets(m, kSymbols);
    long slots = 1L << m.minLen;   // free code words at the current length
    long left = kSymbols;          // bytes without a length
    long placed = 0;
    for (int len = m.minLen; len <= m.maxLen; ++len) {
        long n;
        if (len == m.maxLen) {
            n = slots;
            if (n != left)
                Fail("last level does not close the code", m.name);
        } else {
            long k = m.maxLen - len;
            long span = 1L << k;
            long lo = 2 * slots + k - 1 - left;
            long hi = (slots * span - left) / (span - 1);
            if (lo < 0)
                lo = 0;
            if (hi > slots - 1)
                hi = slots - 1;
            if (hi > left)
                hi = left;
            if (len == m.len0 && lo < 1)
                lo = 1;
            if (len == m.minLen) {
                n = static_cast<long>(m.shortest.size()) + m.extraShortest;
            } else {
                n = targets[len] - placed;
                if (len < m.len0 && n > hi - 1)
                    n = hi - 1;  // keep room for byte 0 further down
            }
            if (n < lo)
                n = lo;
            if (n > hi)
                n = hi;
            if (lo > hi || (len == m.minLen && n != static_cast<long>(m.shortest.size()) + m.extraShortest))
                Fail("no feasible count of shortest codes", m.name);
        }
        counts[len] = static_cast<int>(n);
        placed += n;
        left -= n;
        slots = 2 * (slots - n);
    }
    return counts;
}

struct Table {
    uint16_t tree[kRoot + 1][2];  // children of internal nodes 256..510
    uint32_t codes[kSymbols];
    uint8_t lengths[kSymbols];
};

// The byte order with byte 0 opening the group of its fixed length.
std::vector<int> FullOrder(const ContextModel& m, const std::vector<int>& counts)
{
    std::vector<int> order = RankOrder(m);
    if (m.minLen != m.maxLen && m.len0 != m.minLen) {
        int at = 0;
        for (int len = m.minLen; len < m.len0; ++len)
            at += counts[len];
        order.insert(order.begin() + at, 0);
    }
    if (order.size() != static_cast<size_t>(kSymbols))
        Fail("byte order does not cover 256 bytes", m.name);
    return order;
}

void AssignLengths(const ContextModel& m, const std::vector<int>& counts, Table* t)
{
    std::vector<int> order = FullOrder(m, counts);
    size_t r = 0;
    for (int len = m.minLen; len <= m.maxLen; ++len)
        for (int i = 0; i < counts[len]; ++i)
            t->lengths[order[r++]] = static_cast<uint8_t>(len);
}

void BuildTree(const ContextModel& m, const std::vector<int>& counts, Table* t)
{
    std::vector<int> order = FullOrder(m, counts);
    std::vector<std::vector<int>> leaves(m.maxLen + 1);
    for (int b : order)
        leaves[t->lengths[b]].push_back(b);

    int next = kSymbols;
    std::vector<int> carried;  // internal nodes made from the level below
    for (int depth = m.maxLen; depth >= 1; --depth) {
        std::vector<int> level = leaves[depth];
        level.insert(level.end(), carried.begin(), carried.end());
        if (level.size() % 2 != 0)
            Fail("odd number of nodes on a level", m.name);
        carried.clear();
        for (size_t i = 0; i < level.size(); i += 2) {
            t->tree[next][0] = static_cast<uint16_t>(level[i]);
            t->tree[next][1] = static_cast<uint16_t>(level[i + 1]);
            carried.push_back(next++);
        }
    }
    if (next != kRoot + 1 || carried.size() != 1 || carried[0] != kRoot)
        Fail("tree does not end in root 510", m.name);
}

void DeriveCodes(int node, uint32_t path, int depth, Table* t)
{
    if (node < kSymbols) {
        t->codes[node] = depth ? path << (32 - depth) : 0;
        if (t->lengths[node] != depth)
            Fail("leaf depth differs from its length", "?");
        return;
    }
    DeriveCodes(t->tree[node][0], path << 1, depth + 1, t);
    DeriveCodes(t->tree[node][1], (path << 1) | 1, depth + 1, t);
}

void CheckModel(const ContextModel& m, const Table& t)
{
    int shortest = 99, longest = 0;
    for (int b = 0; b < kSymbols; ++b) {
        shortest = t.lengths[b] < shortest ? t.lengths[b] : shortest;
        longest = t.lengths[b] > longest ? t.lengths[b] : longest;
    }
    if (shortest != m.minLen || longest != m.maxLen || t.lengths[0] != m.len0)
        Fail("table misses its model", m.name);
    for (int b : m.shortest)
        if (t.lengths[b] != m.minLen)
            Fail("a listed byte misses the shortest code", m.name);
}

std::vector<Table> BuildTables()
{
    std::vector<ContextModel> models = Models();
    if (models.size() != static_cast<size_t>(kContexts))
        Fail("wrong number of models", "-");
    std::vector<Table> tables(kContexts);
    for (int c = 0; c < kContexts; ++c) {
        const ContextModel& m = models[c];
        Table& t = tables[c];
        memset(&t, 0, sizeof t);
        std::vector<int> counts = LengthCounts(m);
        AssignLengths(m, counts, &t);
        BuildTree(m, counts, &t);
        DeriveCodes(kRoot, 0, 0, &t);
        CheckModel(m, t);
    }
    return tables;
}

void Append(std::string* out, const char* fmt, unsigned v)
{
    char buf[32];
    snprintf(buf, sizeof buf, fmt, v);
    *out += buf;
}

std::string Render(const std::vector<Table>& tables)
{
    std::vector<ContextModel> models = Models();
    std::string s =
        "// Generated by tools/gen_huffman. Do not edit: change the models there\n"
        "// and run it again (gen_huffman src/nq/encode/huffman_tables.cpp).\n"
        "//\n"
        "// Per context: the decode tree (children of internal nodes 256..510, node\n"
        "// k bit b at 2k + b - 512), the left-aligned code words and their lengths.\n"
        "#include \"nq/encode/huffman_tables.h\"\n\n";
    s += "const uint16_t HuffmanTrees[EncodeContext::kTableCount][kHuffmanTreeEntries] = {\n";
    for (int c = 0; c < kContexts; ++c) {
        s += std::string("    // ") + models[c].name + "\n    {";
        for (int i = 0; i < kTreeEntries; ++i) {
            s += (i % 16 == 0) ? "\n        " : " ";
            Append(&s, "%u,", tables[c].tree[kSymbols + i / 2][i % 2]);
        }
        s += "\n    },\n";
    }
    s += "};\n\nconst uint32_t HuffmanCodes[EncodeContext::kTableCount][256] = {\n";
    for (int c = 0; c < kContexts; ++c) {
        s += std::string("    // ") + models[c].name + "\n    {";
        for (int i = 0; i < kSymbols; ++i) {
            s += (i % 8 == 0) ? "\n        " : " ";
            Append(&s, "0x%08xu,", tables[c].codes[i]);
        }
        s += "\n    },\n";
    }
    s += "};\n\nconst uint8_t HuffmanLengths[EncodeContext::kTableCount][256] = {\n";
    for (int c = 0; c < kContexts; ++c) {
        s += std::string("    // ") + models[c].name + "\n    {";
        for (int i = 0; i < kSymbols; ++i) {
            s += (i % 16 == 0) ? "\n        " : " ";
            Append(&s, "%u,", tables[c].lengths[i]);
        }
        s += "\n    },\n";
    }
    s += "};\n\n"
         "void InstallHuffmanContextTables()\n"
         "{\n"
         "    EncodeBuffer::SetHuffmanTables(EncodeContext::kTableCount, HuffmanTrees, HuffmanCodes,\n"
         "                                   HuffmanLengths);\n"
         "}\n";
    return s;
}

}  // namespace

int main(int argc, char** argv)
{
    bool check = argc == 3 && strcmp(argv[1], "--check") == 0;
    if (!check && argc != 2) {
        fprintf(stderr, "usage: gen_huffman <out.cpp> | gen_huffman --check <file>\n");
        return 2;
    }
    const char* path = argv[argc - 1];
    std::string text = Render(BuildTables());
    if (check) {
        FILE* f = fopen(path, "rb");
        if (!f) {
            fprintf(stderr, "gen_huffman: cannot open %s\n", path);
            return 1;
        }
        std::string old;
        char buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            old.append(buf, n);
        fclose(f);
        if (old != text) {
            fprintf(stderr, "gen_huffman: %s differs from the generated tables\n", path);
            return 1;
        }
        return 0;
    }
    FILE* f = fopen(path, "wb");
    if (!f || fwrite(text.data(), 1, text.size(), f) != text.size() || fclose(f) != 0) {
        fprintf(stderr, "gen_huffman: cannot write %s\n", path);
        return 1;
    }
    return 0;
}
