// A temporary run directory for the client program with the OpenGL driver:
// the built drivers, optionally the sample archive, the settings and a main
// script of the test's own; the client runs in it as a child process.
#pragma once

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "clientprocess.h"

namespace openglrun {

namespace fs = std::filesystem;


inline std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

class RunDirectory {
public:
    RunDirectory()
    {
        std::string pattern = (fs::temp_directory_path() / "nqopengl.XXXXXX").string();
        if (mkdtemp(pattern.data()))
            root_ = pattern;
        fs::path built = fs::path(NQ_BINARY_DIR) / "drivers";
        fs::create_directories(root_ / "drivers");
        for (const char* driver : {"nqglopengl.so", "nqglheadless.so", "capturesound.so"})
            fs::copy_file(built / driver, root_ / "drivers" / driver);
    }
    ~RunDirectory()
    {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    RunDirectory(const RunDirectory&) = delete;
    RunDirectory& operator=(const RunDirectory&) = delete;

    void AddSampleArchive()
    {
        fs::copy_file(fs::path(NQ_BINARY_DIR) / "data" / "media.rlb", root_ / "media.rlb");
        fs::copy_file(fs::path(NQ_BINARY_DIR) / "data" / "quorvath.lfv", root_ / "quorvath.lfv");
    }
    // A small window: the software rasteriser's cost grows with its
    // pixels, and nothing checked depends on its size.
    void AddSettings(const std::string& driver, int multithreaded)
    {
        WriteFile(root_ / "config.ini", "[Quorvath]\nVideoDriver=" + driver + "\nfirsttime=0\nfixed_timestep=32\nmultithreaded=" +
                                            std::to_string(multithreaded) + "\nxres=640\nyres=480\nbpp=32\n");
    }
    void AddScript(const std::string& text) { WriteFile(root_ / "qd" / "qd.lua", text); }
    // Leaves a built driver out, as a player's run directory does.
    void RemoveDriver(const char* file) { fs::remove(root_ / "drivers" / file); }

    // Starts the client, without a display unless keepDisplay, with the
    // environment variable given ("NAME=value", or none); its process id.
    pid_t Start(const char* program, const char* environment = nullptr, bool keepDisplay = false) const
    {
        std::string path = std::string(NQ_BINARY_DIR) + "/bin/" + program;
        pid_t pid = fork();
        if (pid == 0) {
            if (!keepDisplay) {
                unsetenv("DISPLAY");
                unsetenv("WAYLAND_DISPLAY");
            }
            setenv("QUORVATH_RESOURCES", root_.c_str(), 1);
            if (environment)
                putenv(const_cast<char*>(environment));
            execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid;
    }

    // The started client's exit status, or -1000 when it did not exit in
    // time; between polls, poll() is called (when given).
    template <class Poll>
    static int Wait(pid_t pid, Poll poll)
    {
        return clientprocess::WaitForExit(pid, poll);
    }

    // Runs the client without a display to its end.
    int Run(const char* program, const char* environment = nullptr) const
    {
        return Wait(Start(program, environment), [] {});
    }

    std::string Log() const { return ReadFile(root_ / "errors.log"); }
    std::string Trace() const { return ReadFile(root_ / "headless.trace"); }

private:
    fs::path root_;
};

}  // namespace openglrun
