// A temporary directory with an empty settings file and a "drivers"
// directory, which the supervisor uses while the sandbox lives. Benchmarks
// that start a supervisor on the headless driver make one first, then give
// the supervisor its driver with AttachHeadlessDriver.
#ifndef BENCH_BENCHSANDBOX_H
#define BENCH_BENCHSANDBOX_H

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "drivers/nqglheadless/nqglheadless_hooks.h"
#include "nq/supervisor/nqdriverinfo.h"
#include "nq/supervisor/supervisor.h"

// Makes a headless render driver object and gives it to the supervisor as
// its driver and renderer, as if selected; the driver object is returned.
inline NQGL* AttachHeadlessDriver(NQSupervisor* sv)
{
    NQGL* gl = static_cast<NQGL*>(NQGLHeadlessRecord()->instantiate(nullptr));
    sv->m_directvideodriver = gl;
    sv->m_renderer = gl;
    sv->m_currentvideodriverinfo = NQGLHeadlessRecord();
    return gl;
}

class BenchSandbox {
public:
    // `tag` names the directory ("/tmp/<tag>.XXXXXX") and the log lines.
    explicit BenchSandbox(const char* tag) : tag_(tag)
    {
        const char* tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/" + tag_ + ".XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()))
            root_ = buffer.data();
        drivers_ = root_ + "/drivers";
        settings_ = root_ + "/config.ini";
        std::string mk = "mkdir -p '" + drivers_ + "' && : > '" + settings_ + "'";
        if (root_.empty() || std::system(mk.c_str()) != 0)
            std::fprintf(stderr, "%s: cannot prepare %s\n", tag_.c_str(), root_.c_str());
        NQSupervisor::SetDriverDirectory(drivers_.c_str());
        NQSupervisor::SetSettingsFile(settings_.c_str());
    }
    ~BenchSandbox()
    {
        NQSupervisor::SetDriverDirectory(nullptr);
        NQSupervisor::SetSettingsFile(nullptr);
        if (!root_.empty() && std::system(("rm -rf '" + root_ + "'").c_str()) != 0)
            std::fprintf(stderr, "%s: cannot remove %s\n", tag_.c_str(), root_.c_str());
    }
    BenchSandbox(const BenchSandbox&) = delete;
    BenchSandbox& operator=(const BenchSandbox&) = delete;

    const std::string& Root() const { return root_; }

private:
    std::string tag_, root_, drivers_, settings_;
};

#endif
