/*
 * Fills the engine's single service record from the process-wide service objects, and sets the
 * library layer's default password from the settings file, falling back to the current one.
 */
#include "nq/kernel/sysfuncs.h"

#include "nq/kernel/gamelog.h"
#include "nq/kernel/inifile.h"
#include "nq/kernel/raylib.h"
#include "nq/kernel/raylibfuncs.h"

#include <cstring>

NQSysFuncs* FillSysFuncs()
{
    static NQSysFuncs record{};
    record.ini = GetNQIniFuncs();
    record.log = GetNQLogFuncs();
    record.raylib = GetNQraylibFuncs();
    return &record;
}

void ApplyArchivePasswordSetting(const char* iniFile)
{
    char current[RL_PASSWORD_LENGTH + 1];
    rlGetDefaultPassword(current);
    char password[RL_PASSWORD_LENGTH + 1];
    GetNQIniFuncs()->GetString("Security", "archivepassword", current, password, sizeof password, iniFile);
    rlSetDefaultPassword(password);
    // Both stack copies of the password are wiped so they do not linger in memory.
    explicit_bzero(current, sizeof current);
    explicit_bzero(password, sizeof password);
}
