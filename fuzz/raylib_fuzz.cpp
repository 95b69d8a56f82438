// libFuzzer target for the resource-library reader.
//
// Input: [mode][body...]
//   mode 0  the body is a whole library file
//   mode 1  the body is [dirLen: uint16 LE][directory dirLen bytes][entry data]:
//           a library with a valid trailer is built around them, so the
//           fuzzer reaches the directory records and the entry decoders
//   mode 2  the body is text for the token, line and quote readers
//   mode 3  the body is a library file the packer appends a small file to;
//           a refused append must leave it byte for byte as it was
// Every entry an opened library lists is opened and read whole, with and
// without a password; it must never yield more than its size.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "nq/kernel/nqmalloc.h"
#include "nq/kernel/raylib.h"
#include "nq/kernel/rlpack.h"

#include "fuzzlibrary.h"

namespace {

using fuzzlibrary::Bytes;

std::string g_library;
std::string g_input;

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

void WriteFile(const std::string& path, const unsigned char* data, size_t size)
{
    FILE* fp = std::fopen(path.c_str(), "wb");
    Check(fp != nullptr);
    if (size)
        Check(std::fwrite(data, 1, size, fp) == size);
    std::fclose(fp);
}

Bytes ReadFile(const std::string& path)
{
    Bytes out;
    FILE* fp = std::fopen(path.c_str(), "rb");
    if (!fp)
        return out;
    unsigned char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0)
        out.insert(out.end(), buf, buf + n);
    std::fclose(fp);
    return out;
}

void ReadEntry(const char* name, uint64_t size, const char* password)
{
    RaylibFile* f = rlfopen(name, nullptr, password);
    if (!f)
        return;
    unsigned char buf[512];
    uint64_t total = 0;
    size_t n;
    while ((n = rlread(buf, sizeof buf, f)) > 0)
        total += n;
    Check(total <= size);
    rlfseek(f, 0, SEEK_SET);
    char line[256];
    for (int i = 0; i < 8 && rlfgets(line, sizeof line - 1, f); ++i) {
    }
    rlfseek(f, -3, SEEK_END);
    rlReadInt32(f);
    rlfungetc('x', f);
    rlfgetc(f);
    rlfclose(f);
}

void ReadLibrary()
{
    rlCloseAll();
    if (rlOpenLibrary(g_library.c_str()) != RL_LIBRARY_OPENED)
        return;
    struct Entry {
        std::string name;
        uint64_t size;
    };
    std::vector<Entry> entries;
    rlForEachEntry([](const RaylibEntryInfo& e, void* ctx) {
        static_cast<std::vector<Entry>*>(ctx)->push_back({e.name, e.size});
    }, &entries);
    for (const Entry& e : entries) {
        ReadEntry(e.name.c_str(), e.size, nullptr);
        ReadEntry(e.name.c_str(), e.size, "password");
    }
    rlCloseAll();
}

// Writes the library built around the body; leaves the library file as it
// was when the body is too short for one.
void BuildLibrary(const unsigned char* body, size_t size)
{
    const Bytes file = fuzzlibrary::LibraryAround(body, size);
    if (!file.empty())
        WriteFile(g_library, file.data(), file.size());
}

void ReadText(const unsigned char* body, size_t size)
{
    void* block = NQMalloc(size ? size : 1);
    std::memcpy(block, body, size);
    RaylibFile* f = rlOpenMemory(block, size);
    char buf[RL_TOKEN_BUFFER];
    for (int i = 0; i < 4096 && !rlfeof(f); ++i) {
        switch (i % 5) {
        case 0: rlReadToken(f, buf, 1); break;
        case 1: rlReadToken(f, buf, 0); break;
        case 2: rlReadQuoted(f, buf); break;
        case 3: rlSkipLine(f); break;
        default: rlfgets(buf, sizeof buf - 1, f); break;
        }
    }
    rlfclose(f);
    std::string text(reinterpret_cast<const char*>(body), size);
    const char* s = text.c_str();
    for (int i = 0; i < 4096; ++i) {
        const char* next = ReadTokenFromString(s, buf, i & 1);
        Check(next >= text.c_str() && next <= text.c_str() + std::strlen(text.c_str()));
        if (!*buf && !*next)
            break;
        s = next;
    }
}

void AppendToLibrary()
{
    const Bytes before = ReadFile(g_library);
    FILE* fp = std::fopen(g_library.c_str(), "r+b");
    Check(fp != nullptr);
    const char* paths[] = {g_input.c_str(), nullptr};
    int r = rlAppendFiles(paths, fp, 2 | 8, 0, nullptr);
    std::fclose(fp);
    if (r != 1)
        Check(ReadFile(g_library) == before);
    else
        ReadLibrary();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The reader reports on standard output; keep the fuzzer's own output readable.
    Check(std::freopen("/dev/null", "w", stdout) != nullptr);
    std::string dir = "/tmp/raylib_fuzz_" + std::to_string(getpid());
    Check(mkdir(dir.c_str(), 0700) == 0 || access(dir.c_str(), W_OK) == 0);
    g_library = dir + "/fuzz.rlb";
    g_input = dir + "/input.txt";
    const char text[] = "ship laser ship laser ship dock dock dock sector sector\n";
    WriteFile(g_input, reinterpret_cast<const unsigned char*>(text), sizeof text - 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const unsigned char* body = data + 1;
    size_t bodySize = size - 1;
    switch (data[0] & 3) {
    case 0:
        WriteFile(g_library, body, bodySize);
        ReadLibrary();
        break;
    case 1:
        BuildLibrary(body, bodySize);
        ReadLibrary();
        break;
    case 2:
        ReadText(body, bodySize);
        break;
    default:
        WriteFile(g_library, body, bodySize);
        AppendToLibrary();
        break;
    }
    return 0;
}
