// Seeds of the archive reader (fuzz_raylib) and the compressor family
// (fuzz_compress).
//
//   fuzz_raylib    [mode][body]: 0 and 3 a whole library, 1 [U: u16 LE]
//                  [decoded directory, U bytes][entry data], 2 token text
//   fuzz_compress  [size: u16 LE][stream]: a stream of one kind that decodes
//                  to size bytes
//   fuzz_rlextract [mode][body]: bit 0 clear a whole library, set the parts
//                  of fuzz_raylib's mode 1; bit 1 the password "password"
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "fuzzseeds/fuzzseeds.h"
#include "nq/kernel/rlpack.h"
#include "nq/utils/compressor.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// Sample contents in the shapes the libraries hold: script text, fixed-size
// little-endian records, and runs.
Bytes ScriptText(size_t n)
{
    static const char words[] = "function OnIdle(dt) local ship = Game.GetShip() if ship then ship:Fire(\"laser\") end "
                                "end\n";
    Bytes b;
    while (b.size() < n)
        b.insert(b.end(), words, words + sizeof words - 1);
    b.resize(n);
    return b;
}

Bytes Records(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        const size_t record = i / 12, field = i % 12;
        b[i] = static_cast<uint8_t>(field < 4 ? record >> (8 * field) : field < 8 ? 0x3f : record * 7);
    }
    return b;
}

Bytes Runs(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>((i / 37) % 3);
    return b;
}

FuzzSeed Prefixed(std::string name, const Bytes& prefix, const Bytes& body)
{
    FuzzSeed seed{std::move(name), prefix};
    seed.bytes.insert(seed.bytes.end(), body.begin(), body.end());
    return seed;
}

Bytes ReadWhole(const fs::path& path)
{
    Bytes out;
    FILE* fp = std::fopen(path.c_str(), "rb");
    if (!fp)
        return out;
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0)
        out.insert(out.end(), buf, buf + n);
    std::fclose(fp);
    return out;
}

// Runs in dir and comes back: the packer names entries by the paths it is
// given, and relative paths keep the seeds the same wherever they are made.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const fs::path& dir) : previous(fs::current_path()) { fs::current_path(dir); }
    ~WorkingDirectory()
    {
        std::error_code ignored;
        fs::current_path(previous, ignored);
    }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    fs::path previous;
};

struct Entry {
    const char* name;
    Bytes contents;
    int flags;               // kind in bits 0-2, bit 3 scrambled
    const char* password;    // for scrambled entries; null: the default one
};

// A library holding the entries, each appended with its own flags; empty on
// failure.
Bytes PackLibrary(const fs::path& dir, const std::vector<Entry>& entries)
{
    WorkingDirectory here(dir);
    const char* library = "seed.rlb";
    if (rlCreateLibrary(library) != 0)
        return {};
    for (const Entry& e : entries) {
        if (const fs::path parent = fs::path(e.name).parent_path(); !parent.empty())
            fs::create_directories(parent);
        FILE* fp = nullptr;
        if (!WriteFileBytes(e.name, e.contents) || !(fp = std::fopen(library, "r+b")))
            return {};
        const char* paths[] = {e.name, nullptr};
        const int appended = rlAppendFiles(paths, fp, e.flags, 0, e.password);
        std::fclose(fp);
        if (appended != 1)
            return {};
    }
    return ReadWhole(library);
}

uint32_t ReadLE32(const uint8_t* p)
{
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// A library taken apart into the parts mode 1 builds a library around: the
// decoded directory and the entry data. Empty when it does not fit.
Bytes LibraryParts(const Bytes& library)
{
    if (library.size() < 4 + 16)
        return {};
    const uint8_t* trailer = library.data() + library.size() - 16;
    const uint32_t d = ReadLE32(trailer), p = ReadLE32(trailer + 4), u = ReadLE32(trailer + 8);
    if (d < 4 || uint64_t{d} + p + 16 != library.size() || u > 0xFFFF)
        return {};
    Bytes parts = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8)};
    parts.resize(2 + u);
    LZHUF lzhuf;
    if (u && lzhuf.Decompress(parts.data() + 2, u, library.data() + d, p) != static_cast<ptrdiff_t>(u))
        return {};
    parts.insert(parts.end(), library.begin() + 4, library.begin() + d);
    return parts;
}

// Text in the shape the engine's table readers parse: words, numbers,
// punctuation, quoted strings, comments and blank lines.
const char kTokenText[] =
    "// effects table\n"
    "effect \"laser_hit\" {\n"
    "    texture \"fx/spark_01.tga\" size 1.5 -0.25 life 0.8\n"
    "    color 255 128 64 blend add\n"
    "}\n"
    "\n"
    "ship_class = { name = \"Quorvath Interceptor\", mass = 1200.0, /* guns */ hardpoints = 4 }\n"
    "\"unterminated\n";

}  // namespace

std::vector<FuzzSeed> ArchiveSeeds(const FuzzSeedPlace& place)
{
    const fs::path dir = fs::path(place.scratchDir) / "archive";
    fs::create_directories(dir);
    const std::vector<std::pair<const char*, std::vector<Entry>>> libraries = {
        {"kinds", {{"scripts/ship.lua", ScriptText(700), 0, nullptr},
                   {"scripts/hud.lua", ScriptText(900), 1, nullptr},
                   {"dat/objects.dat", Records(1200), 2, nullptr},
                   {"dat/runs.bin", Runs(800), 3, nullptr},
                   {"dat/hc.bin", Records(600), 4, nullptr},
                   {"empty.txt", {}, 2, nullptr}}},
        {"scrambled", {{"secret/default.lua", ScriptText(300), 2 | 8, nullptr},
                       {"secret/password.lua", ScriptText(333), 3 | 8, "password"},
                       {"plain.txt", ScriptText(40), 0, nullptr}}},
        {"empty", {}},
    };
    std::vector<FuzzSeed> seeds;
    for (const auto& [name, entries] : libraries) {
        const Bytes library = PackLibrary(dir, entries);
        if (library.empty())
            continue;
        seeds.push_back(Prefixed(std::string("library-") + name, {0}, library));
        seeds.push_back(Prefixed(std::string("append-") + name, {3}, library));
        const Bytes parts = LibraryParts(library);
        if (!parts.empty())
            seeds.push_back(Prefixed(std::string("parts-") + name, {1}, parts));
    }
    seeds.push_back(Prefixed("tokens", {2}, Bytes(kTokenText, kTokenText + sizeof kTokenText - 1)));
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return seeds;
}

// Libraries to extract: nested names, every kind, scrambled entries, and
// (in parts form, where the directory is written as is) names rewritten to
// lead outside the working directory.
std::vector<FuzzSeed> ExtractSeeds(const FuzzSeedPlace& place)
{
    const fs::path dir = fs::path(place.scratchDir) / "extract";
    fs::create_directories(dir);
    const std::vector<Entry> entries = {
        {"dd/a.txt", ScriptText(300), 0, nullptr},        {"ee/b.txt", Records(400), 1, nullptr},
        {"ff/g/c.txt", Runs(500), 2, nullptr},            {"hh/d.txt", ScriptText(200), 3, nullptr},
        {"top.txt", Records(120), 4 | 8, "password"},     {"x/y/z/deep.bin", Runs(64), 2 | 8, nullptr},
    };
    // Same-length rewrites, so the directory records keep their lengths.
    const std::pair<std::string, std::string> rewrites[] = {
        {"dd/a.txt", "../a.txt"}, {"ee/b.txt", "/x/b.txt"}, {"ff/g/c.txt", "f/../../cc"}, {"hh/d.txt", "hh/../dd"},
    };
    std::vector<FuzzSeed> seeds;
    const Bytes library = PackLibrary(dir, entries);
    if (!library.empty()) {
        seeds.push_back(Prefixed("library", {0}, library));
        seeds.push_back(Prefixed("library-password", {2}, library));
        Bytes parts = LibraryParts(library);
        if (!parts.empty()) {
            seeds.push_back(Prefixed("parts", {1}, parts));
            for (const auto& [from, to] : rewrites) {
                const auto at = std::search(parts.begin(), parts.end(), from.begin(), from.end());
                if (at != parts.end())
                    std::copy(to.begin(), to.end(), at);
            }
            seeds.push_back(Prefixed("parts-outside", {3}, parts));
        }
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return seeds;
}

std::vector<FuzzSeed> CompressorSeeds(const FuzzSeedPlace&)
{
    const std::pair<const char*, Bytes> plains[] = {
        {"text", ScriptText(900)}, {"records", Records(640)}, {"runs", Runs(300)}, {"short", {'a', 'b', 'c'}}};
    const std::pair<const char*, unsigned> kinds[] = {{"none", 0}, {"lzss", 1}, {"lzhuf", 2}, {"lz4", 3}};
    std::vector<FuzzSeed> seeds;
    for (const auto& [shape, plain] : plains) {
        for (const auto& [kind, number] : kinds) {
            std::unique_ptr<Compressor> coder(MakeCompressor(number));
            Bytes stream(2 * plain.size() + 64);
            stream.resize(coder->Compress(stream.data(), stream.size(), plain.data(), plain.size()));
            if (stream.empty())
                continue;
            const Bytes size = {static_cast<uint8_t>(plain.size()), static_cast<uint8_t>(plain.size() >> 8)};
            seeds.push_back(Prefixed(std::string(kind) + "-" + shape, size, stream));
        }
    }
    return seeds;
}
