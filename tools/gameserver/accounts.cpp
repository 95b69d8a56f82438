// Accounts of the stand-in server: "name:password", given on the command
// line or one per line in a small file.
#include <cstdio>
#include <cstring>
#include <string>

#include "gameserver_int.h"
#include "nq/kernel/gamelog.h"

namespace {

// Limits ParseServerAccount enforces: a name of 1 to 32 characters and a password of 1 to 64,
// counted in bytes.
constexpr size_t kMaxName = 32;
constexpr size_t kMaxPassword = 64;

}  // namespace

bool ParseServerAccount(const char* text, ServerAccount* out)
{
    // Only the first colon splits, so "bob:a:b" gives the name "bob" and the password "a:b". A
    // null text or one without a colon is refused.
    const char* colon = text ? strchr(text, ':') : nullptr;
    if (!colon)
        return false;
    const size_t nameLength = size_t(colon - text);
    const size_t passwordLength = strlen(colon + 1);
    // Every check comes before any assignment, so out is left unchanged when the text is refused.
    if (nameLength == 0 || nameLength > kMaxName || passwordLength == 0 || passwordLength > kMaxPassword)
        return false;
    out->name.assign(text, nameLength);
    out->password.assign(colon + 1, passwordLength);
    return true;
}

bool LoadServerAccounts(const char* path, std::vector<ServerAccount>* out)
{
    FILE* file = fopen(path, "r");
    if (!file) {
        LogPrintf(ServerLog(), "gameserver: cannot read account file %s\n", path);
        return false;
    }
    char line[256];
    int number = 0;
    bool ok = true;
    while (ok && fgets(line, sizeof line, file)) {
        ++number;
        const size_t length = strlen(line);
        // A full buffer holds 255 characters. If its last one is not a newline, the line did not
        // fit. A final line of exactly 255 characters with no newline at end of file is refused
        // the same way.
        if (length == sizeof line - 1 && line[length - 1] != '\n') {
            LogPrintf(ServerLog(), "gameserver: %s:%d: line too long\n", path, number);
            ok = false;
            break;
        }
        // Cuts at the first CR or LF, so files with CRLF line endings parse too.
        line[strcspn(line, "\r\n")] = 0;
        if (line[0] == 0 || line[0] == '#')
            continue;
        ServerAccount account;
        if (!ParseServerAccount(line, &account)) {
            LogPrintf(ServerLog(), "gameserver: %s:%d: expected name:password\n", path, number);
            ok = false;
            break;
        }
        out->push_back(account);
    }
    // Wipes the last line read, which may hold a password, before the buffer goes out of scope.
    explicit_bzero(line, sizeof line);
    fclose(file);
    return ok;
}
