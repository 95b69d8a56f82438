/*
 * Checks that FillSysFuncs returns one record whose ini, log and raylib pointers are the three
 * service tables. It also checks that ApplyArchivePasswordSetting keeps the built-in archive
 * password when the settings file is missing, and adopts the Security/archivepassword value once
 * that value is written.
 */
#include "nq/kernel/gamelog.h"
#include "nq/kernel/inifile.h"
#include "nq/kernel/raylib.h"
#include "nq/kernel/raylibfuncs.h"
#include "nq/kernel/sysfuncs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

TEST(SysFuncs, RecordHoldsTheThreeServicesInOrder)
{
    NQSysFuncs* record = FillSysFuncs();
    EXPECT_EQ(record->ini, GetNQIniFuncs());
    EXPECT_EQ(record->log, GetNQLogFuncs());
    EXPECT_EQ(record->raylib, GetNQraylibFuncs());
    // A second call yields the same pointer rather than a new record.
    EXPECT_EQ(FillSysFuncs(), record);
}

TEST(SysFuncs, ArchivePasswordComesFromTheSettingWithTheBuiltInDefault)
{
    char builtIn[RL_PASSWORD_LENGTH + 1];
    rlGetDefaultPassword(builtIn);
    std::string ini = testing::TempDir() + "pw_" + std::to_string(getpid()) + ".ini";
    // Removes any leftover file first, so the first call really sees no settings file.
    remove(ini.c_str());

    ApplyArchivePasswordSetting(ini.c_str()); // no file: the built-in value stays
    char now[RL_PASSWORD_LENGTH + 1];
    rlGetDefaultPassword(now);
    EXPECT_STREQ(now, builtIn);

    ASSERT_EQ(GetNQIniFuncs()->WriteString("Security", "archivepassword", "Zq81xYwv", ini.c_str()), 1);
    ApplyArchivePasswordSetting(ini.c_str());
    rlGetDefaultPassword(now);
    EXPECT_STREQ(now, "Zq81xYwv");

    // Puts the built-in password back so later tests in the same process see the default again.
    rlSetDefaultPassword(builtIn);
    remove(ini.c_str());
}
