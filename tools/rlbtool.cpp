// rlbtool: builds and inspects resource libraries (".rlb").
//
//   rlbtool create  <library>                 (a new file only)
//   rlbtool add     <library> [-k kind] [-s] [-m percent] [--password-file f] file...
//   rlbtool list    <library>
//   rlbtool extract <library> [-C dir] [--password-file f] [name...]
//
// kind: stored, lzss, lzhuf, lz4, lz4hc or a number 0-7 (default lzhuf).
// -s scrambles the added entries; -m keeps a file compressed only when that
// saves more than this many percent (default 0). The password for scrambled entries
// comes from the first line of --password-file, else from the environment
// variable RLBTOOL_PASSWORD, else the client's default; it is never taken
// from the command line, where other users of the machine could read it.
//
// Exit status: 0 done, 1 the operation failed, 2 bad usage.

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "nq/kernel/raylib.h"
#include "nq/kernel/rlpack.h"

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;

struct Options {
    std::string library;
    int kind = RL_KIND_LZHUF;
    bool scramble = false;
    int minSaving = 0;
    std::string directory;
    std::string password;
    bool hasPassword = false;
    std::vector<std::string> names;
};

int Usage()
{
    std::fprintf(stderr,
                 "usage: rlbtool create <library>\n"
                 "       rlbtool add <library> [-k kind] [-s] [-m percent] [--password-file f] file...\n"
                 "       rlbtool list <library>\n"
                 "       rlbtool extract <library> [-C dir] [--password-file f] [name...]\n"
                 "kind: stored, lzss, lzhuf, lz4, lz4hc or 0-7\n");
    return kUsage;
}

bool ParseKind(const char* text, int* kind)
{
    static const char* const names[] = {"stored", "lzss", "lzhuf", "lz4", "lz4hc"};
    for (int i = 0; i < 5; ++i) {
        if (std::strcmp(text, names[i]) == 0) {
            *kind = i;
            return true;
        }
    }
    if (text[0] >= '0' && text[0] <= '7' && text[1] == 0) {
        *kind = text[0] - '0';
        return true;
    }
    return false;
}

bool ParseInt(const char* text, int* value)
{
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < INT_MIN || v > INT_MAX)
        return false;
    *value = int(v);
    return true;
}

bool ReadPasswordFile(const char* path, std::string* password)
{
    FILE* fp = std::fopen(path, "rb");
    if (!fp)
        return false;
    char line[256] = {};
    bool ok = std::fgets(line, sizeof line, fp) != nullptr || std::feof(fp);
    std::fclose(fp);
    line[std::strcspn(line, "\r\n")] = 0;
    *password = line;
    return ok;
}

// Parses the options after the command and the library; false on bad usage.
bool ParseOptions(int argc, char** argv, Options* o)
{
    for (int i = 3; i < argc; ++i) {
        const char* a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(a, "-k") == 0 && hasValue) {
            if (!ParseKind(argv[++i], &o->kind))
                return false;
        } else if (std::strcmp(a, "-m") == 0 && hasValue) {
            if (!ParseInt(argv[++i], &o->minSaving))
                return false;
        } else if (std::strcmp(a, "-C") == 0 && hasValue) {
            o->directory = argv[++i];
        } else if (std::strcmp(a, "--password-file") == 0 && hasValue) {
            if (!ReadPasswordFile(argv[++i], &o->password)) {
                std::fprintf(stderr, "rlbtool: cannot read the password file '%s'\n", argv[i]);
                return false;
            }
            o->hasPassword = true;
        } else if (std::strcmp(a, "-s") == 0) {
            o->scramble = true;
        } else if (a[0] == '-' && a[1] != 0) {
            return false;
        } else {
            o->names.push_back(a);
        }
    }
    if (!o->hasPassword) {
        if (const char* env = std::getenv("RLBTOOL_PASSWORD")) {
            o->password = env;
            o->hasPassword = true;
        }
    }
    return true;
}

const char* PasswordOf(const Options& o)
{
    return o.hasPassword ? o.password.c_str() : nullptr;
}

int Add(const Options& o)
{
    if (o.names.empty())
        return Usage();
    FILE* fp = std::fopen(o.library.c_str(), "r+b");
    if (!fp) {
        std::fprintf(stderr, "rlbtool: cannot open '%s'\n", o.library.c_str());
        return kFailed;
    }
    std::vector<const char*> paths;
    for (const std::string& n : o.names)
        paths.push_back(n.c_str());
    paths.push_back(nullptr);
    int flags = o.kind | (o.scramble ? int(RL_FLAG_SCRAMBLED) : 0);
    int r = rlAppendFiles(paths.data(), fp, flags, o.minSaving, PasswordOf(o));
    if (std::fclose(fp) != 0)
        r = -1;
    return r == 1 ? 0 : kFailed;
}

int Extract(Options& o)
{
    // The library is named from where the tool was started.
    char resolved[PATH_MAX];
    if (!realpath(o.library.c_str(), resolved)) {
        std::fprintf(stderr, "rlbtool: cannot find '%s'\n", o.library.c_str());
        return kFailed;
    }
    if (!o.directory.empty() && chdir(o.directory.c_str()) != 0) {
        std::fprintf(stderr, "rlbtool: cannot enter '%s'\n", o.directory.c_str());
        return kFailed;
    }
    if (o.names.empty())
        return rlExtractLibrary(resolved, PasswordOf(o)) == 0 ? 0 : kFailed;
    int status = 0;
    for (const std::string& name : o.names)
        if (rlExtractFile(name.c_str(), resolved, PasswordOf(o)) != 0)
            status = kFailed;
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    Options o;
    o.library = argv[2];
    if (!ParseOptions(argc, argv, &o))
        return Usage();
    const std::string command = argv[1];
    if (command == "create") {
        if (access(o.library.c_str(), F_OK) == 0) {
            std::fprintf(stderr, "rlbtool: '%s' already exists\n", o.library.c_str());
            return kFailed;
        }
        return rlCreateLibrary(o.library.c_str()) == 0 ? 0 : kFailed;
    }
    if (command == "add")
        return Add(o);
    if (command == "list")
        return rlListLibrary(o.library.c_str()) == 0 ? 0 : kFailed;
    if (command == "extract")
        return Extract(o);
    return Usage();
}
