// Helpers for the tests of shader programs and effects: a supervisor whose
// render driver is a headless driver object made in-process, program files
// as memory entries of the archive layer, a "ShaderList", and the driver's
// trace.
#ifndef TESTS_NQ_SUPERVISOR_EFFECTTEST_H
#define TESTS_NQ_SUPERVISOR_EFFECTTEST_H

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "drivers/nqglheadless/nqglheadless_hooks.h"
#include "nq/kernel/raylib.h"
#include "nq/supervisor/effectbindings.h"
#include "nq/supervisor/nqdriverinfo.h"
#include "nq/supervisor/nqeffect.h"
#include "nq/supervisor/supervisor.h"
#include "nq/supervisor/supervisorhooks.h"
#include "supervisortest.h"
#include "testlog.h"

namespace effecttest {

// Program files of the archive layer's directory, removed with the holder.
class ProgramFiles {
public:
    ~ProgramFiles()
    {
        for (const std::string& name : names_)
            rlRemoveMemoryFile(name.c_str());
    }
    void Add(const std::string& name, const std::string& text)
    {
        rlAddMemoryFile(name.c_str(), text.data(), text.size());
        names_.push_back(name);
    }

private:
    std::vector<std::string> names_;
};

// A declared headless program file of a vertex and a fragment section, each
// given as its parameter lines.
inline std::string ProgramText(const std::string& vertex, const std::string& fragment)
{
    return "hlprogram 1\nvertex\n" + vertex + "fragment\n" + fragment + "end\n";
}

// An effect of class E of that kind and vertex format, compiled from the two
// sections on the supervisor's driver.
template <class E>
std::unique_ptr<E> CompiledEffect(NQSupervisor* sv, int kind, int vertexFormat, const std::string& vertex,
                                  const std::string& fragment)
{
    auto effect = std::make_unique<E>();
    effect->m_kind = kind;
    effect->m_vertexFormat = kind == NQEFFECT_VERTEX ? vertexFormat : 0;
    std::string text = ProgramText(vertex, fragment);
    sv->CompileEffect(effect.get(), text.c_str(), int(text.size()));
    EXPECT_NE(effect->m_program, nullptr);
    return effect;
}

// Hooks that answer "ShaderList" from a table and keep every other default.
class ShaderListHooks : public NQSupervisorHooks {
public:
    ShaderListHooks() { SetSupervisorHooks(this); }
    ~ShaderListHooks() override { SetSupervisorHooks(nullptr); }
    ShaderListHooks(const ShaderListHooks&) = delete;
    ShaderListHooks& operator=(const ShaderListHooks&) = delete;

    int FXListCount(const char* listName) override
    {
        return std::string(listName) == "ShaderList" ? static_cast<int>(list.size()) : -1;
    }
    const char* FXListWord(const char* listName, int item, int word) override
    {
        if (std::string(listName) != "ShaderList" || item < 0 || item >= static_cast<int>(list.size()))
            return nullptr;
        const std::vector<std::string>& words = list[size_t(item)];
        return word >= 0 && word < static_cast<int>(words.size()) ? words[size_t(word)].c_str() : nullptr;
    }

    std::vector<std::vector<std::string>> list;
};

// A supervisor started without plug-ins whose render driver is then a
// headless driver object of the linked-in driver, as if selected. The
// driver's trace starts empty.
class HeadlessSupervisor {
public:
    explicit HeadlessSupervisor(const std::string& settings = "")
    {
        NQGLHeadless_Reset();
        NQGLHeadless_SetTraceEnabled(1);
        box.WriteSettings(settings);
        testing::internal::CaptureStdout();
        sv = std::make_unique<NQSupervisor>();
        testing::internal::GetCapturedStdout();
        gl = static_cast<NQGL*>(NQGLHeadlessRecord()->instantiate(nullptr));
        sv->m_directvideodriver = gl;
        sv->m_renderer = gl;
        sv->m_currentvideodriverinfo = NQGLHeadlessRecord();
        NQGLHeadless_ClearTrace();
    }
    ~HeadlessSupervisor()
    {
        sv.reset();
        NQGLHeadless_Reset();
    }
    HeadlessSupervisor(const HeadlessSupervisor&) = delete;
    HeadlessSupervisor& operator=(const HeadlessSupervisor&) = delete;

    NQSupervisor* operator->() const { return sv.get(); }

    svtest::DriverSandbox box;
    std::unique_ptr<NQSupervisor> sv;
    NQGL* gl = nullptr;
};

inline std::vector<std::string> Trace() { return NQGLHeadlessTraceLines(NQGLHeadless_CopyTrace); }

// Trace lines that start with prefix.
inline std::vector<std::string> TraceStarting(const std::string& prefix)
{
    std::vector<std::string> picked;
    for (const std::string& line : Trace())
        if (line.rfind(prefix, 0) == 0)
            picked.push_back(line);
    return picked;
}

// The value setters and texture bindings the trace holds, in order.
inline std::vector<std::string> SetterTrace()
{
    std::vector<std::string> picked;
    for (const std::string& line : Trace())
        if (line.rfind("Set", 0) == 0 && line.rfind("SetState", 0) != 0 && line.rfind("SetFog", 0) != 0 &&
            line.rfind("SetCamera", 0) != 0 && line.rfind("SetAmbient", 0) != 0)
            picked.push_back(line);
    return picked;
}

} // namespace effecttest

#endif
