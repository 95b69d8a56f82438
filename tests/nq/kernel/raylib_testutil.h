// Helpers of the resource-file layer tests: a scratch directory that is the
// current directory for the test, file I/O, packing and raw library building.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "nq/kernel/raylib.h"
#include "nq/kernel/rlpack.h"
#include "nq/utils/compressor.h"

namespace rltest {

using Bytes = std::string;   // byte strings; may hold NULs

inline void WriteFile(const std::string& path, const Bytes& bytes)
{
    std::filesystem::path p(path);
    if (p.has_parent_path())
        std::filesystem::create_directories(p.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

inline Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Everything an open handle still yields, read in odd-sized pieces.
inline Bytes ReadAll(RaylibFile* f)
{
    Bytes out;
    char buf[37];
    size_t n;
    while ((n = rlread(buf, sizeof buf, f)) > 0)
        out.append(buf, n);
    return out;
}

// The bytes of a name through rlfopen; "<null>" when it does not open.
inline Bytes ReadName(const char* name, const char* password = nullptr)
{
    RaylibFile* f = rlfopen(name, "r", password);
    if (!f)
        return "<null>";
    Bytes b = ReadAll(f);
    rlfclose(f);
    return b;
}

// Compressible text of about n bytes, varied by seed.
inline Bytes Text(size_t n, unsigned seed)
{
    static const char* const words[] = {"ship ", "laser ", "sector ", "dock ", "missile ", "\n", "beam ", "guild "};
    Bytes s;
    uint32_t x = seed * 2654435761u + 1;
    while (s.size() < n) {
        x = x * 1103515245u + 12345u;
        s += words[(x >> 16) & 7];
    }
    s.resize(n);
    return s;
}

// Bytes that do not compress.
inline Bytes Noise(size_t n, unsigned seed)
{
    Bytes s(n, 0);
    uint64_t x = seed * 0x9E3779B97F4A7C15ull + 7;
    for (char& c : s) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        c = char(x >> 24);
    }
    return s;
}

// Appends files to a library with the packer; its standard output is
// returned in *log when asked for.
inline int Pack(const std::string& library, std::initializer_list<std::string> paths, int flags,
                int minSaving = 0, const char* password = nullptr, std::string* log = nullptr)
{
    std::vector<const char*> list;
    for (const std::string& p : paths)
        list.push_back(p.c_str());
    list.push_back(nullptr);
    FILE* fp = std::fopen(library.c_str(), "r+b");
    if (!fp)
        return -100;
    testing::internal::CaptureStdout();
    int r = rlAppendFiles(list.data(), fp, flags, minSaving, password);
    std::string out = testing::internal::GetCapturedStdout();
    std::fclose(fp);
    if (log)
        *log = out;
    return r;
}

inline void PutLE32(Bytes& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += char((v >> (8 * i)) & 0xFF);
}

inline uint32_t GetLE32(const Bytes& b, size_t at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(uint8_t(b[at + i])) << (8 * i);
    return v;
}

// One directory record as the library format lays it out.
inline Bytes Record(const Bytes& name, uint32_t size, uint32_t stored, uint32_t flags, int nameLen = -1)
{
    Bytes r;
    PutLE32(r, nameLen < 0 ? uint32_t(name.size() + 1) : uint32_t(nameLen));
    PutLE32(r, size);
    PutLE32(r, stored);
    PutLE32(r, flags);
    r += name;
    r += '\0';
    return r;
}

// A library file made by hand: magic, entry data, LZHUF directory, trailer.
inline Bytes RawLibrary(const Bytes& data, const Bytes& directory)
{
    Bytes packed(2 * directory.size() + 64, '\0');
    size_t P = 0;
    if (!directory.empty()) {
        LZHUF lzhuf;
        P = lzhuf.Compress(packed.data(), packed.size(), directory.data(), directory.size());
    }
    Bytes file = "RLB " + data + packed.substr(0, P);
    PutLE32(file, uint32_t(4 + data.size()));
    PutLE32(file, uint32_t(P));
    PutLE32(file, uint32_t(directory.size()));
    PutLE32(file, 0xDEADBEEF);
    return file;
}

// The decoded directory of a library file.
inline Bytes DecodedDirectory(const Bytes& file)
{
    size_t n = file.size();
    uint32_t D = GetLE32(file, n - 16), P = GetLE32(file, n - 12), U = GetLE32(file, n - 8);
    Bytes dir(U, '\0');
    LZHUF lzhuf;
    lzhuf.Decompress(dir.data(), U, file.data() + D, P);
    return dir;
}

struct DirRecord {
    std::string name;
    uint32_t size, stored, flags;
};

inline std::vector<DirRecord> Records(const Bytes& file)
{
    Bytes dir = DecodedDirectory(file);
    std::vector<DirRecord> out;
    for (size_t pos = 0; pos + 16 < dir.size();) {
        uint32_t L = GetLE32(dir, pos);
        out.push_back({dir.substr(pos + 16, L - 1), GetLE32(dir, pos + 4), GetLE32(dir, pos + 8), GetLE32(dir, pos + 12)});
        pos += 16 + L;
    }
    return out;
}

// A fresh scratch directory as the current directory; every test starts
// and ends with an empty resource directory and the default password.
class ScratchDir : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/nq_raylib_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(root_);
        rlCloseAll();
        rlSetDefaultPassword(nullptr);
    }

    void TearDown() override
    {
        rlCloseAll();
        rlSetDefaultPassword(nullptr);
        std::filesystem::current_path(old_);
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    // A new empty library in the scratch directory.
    static std::string NewLibrary(const std::string& path)
    {
        EXPECT_EQ(rlCreateLibrary(path.c_str()), 0);
        return path;
    }

    std::filesystem::path root_;
    std::filesystem::path old_;
};

}  // namespace rltest
