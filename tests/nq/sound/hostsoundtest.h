// Test helpers for the sound-output plug-in: an ALSA configuration in a
// temporary HOME that defines a null device and a file device (which writes
// what it is given to a raw file), a temporary data directory with the
// plug-in's settings, and the loaded plug-in's record.
#ifndef TESTS_NQ_SOUND_HOSTSOUNDTEST_H
#define TESTS_NQ_SOUND_HOSTSOUNDTEST_H

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nq/kernel/sysfuncs.h"
#include "nq/supervisor/nqdriverinfo.h"

namespace hosttest {

// One per test program: ALSA reads its configuration once per process.
struct AlsaSandbox {
    AlsaSandbox()
    {
        char pattern[] = "/tmp/nqhostsound.XXXXXX";
        if (!mkdtemp(pattern))
            ADD_FAILURE() << "mkdtemp";
        root = pattern;
        raw = root + "/out.raw";
        std::ofstream(root + "/.asoundrc") << "pcm.nqnull { type null }\n"
                                              "pcm.nqfile {\n  type file\n  slave.pcm \"null\"\n  file \""
                                           << raw << "\"\n  format \"raw\"\n}\n";
        setenv("HOME", root.c_str(), 1);
        unsetenv("ALSA_CONFIG_PATH");
    }
    static AlsaSandbox& Get()
    {
        static AlsaSandbox sandbox;
        return sandbox;
    }
    // The plug-in's settings file in the data directory (the current one).
    void WriteSettings(const std::string& text) { std::ofstream(root + "/config.ini") << text; }
    std::string ReadRaw() const
    {
        std::ifstream in(raw, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string root;
    std::string raw;
};

// Works in the sandbox as the data directory for a scope.
struct InSandbox {
    InSandbox()
    {
        if (!getcwd(previous, sizeof previous))
            previous[0] = '\0';
        EXPECT_EQ(chdir(AlsaSandbox::Get().root.c_str()), 0);
    }
    ~InSandbox() { EXPECT_EQ(chdir(previous), 0); }
    char previous[4096];
};

struct HostSoundPlugin {
    HostSoundPlugin()
    {
        handle = dlopen(NQ_BINARY_DIR "/drivers/hostsound.so", RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(handle, nullptr) << dlerror();
        auto get = handle ? reinterpret_cast<NQGetDriversFunc>(dlsym(handle, NQ_GET_DRIVERS_SYMBOL)) : nullptr;
        records = get ? get() : nullptr;
        record = records ? records[0] : nullptr;
        if (record)
            record->setSysFuncs(FillSysFuncs());
    }
    void* handle = nullptr;
    NQDriverInfo** records = nullptr;
    NQDriverInfo* record = nullptr;
};

}  // namespace hosttest

#endif
