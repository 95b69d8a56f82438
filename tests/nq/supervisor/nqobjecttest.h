// Helpers for the scene tests: objects that record what the frame asks of
// them, and a fixture with a supervisor, with or without the headless render
// driver behind it.
#ifndef TESTS_NQ_SUPERVISOR_NQOBJECTTEST_H
#define TESTS_NQ_SUPERVISOR_NQOBJECTTEST_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nq/kernel/clock.h"
#include "nq/kernel/gamelog.h"
#include "nq/supervisor/nqobject.h"
#include "nq/supervisor/superlists.h"
#include "nq/supervisor/supervisor.h"
#include "supervisortest.h"
#include "testlog.h"

namespace scenetest {

// Stands for a loaded mesh; the list code only asks whether there is one.
// Objects drop it from their levels before they go, as it holds no
// reference to give back.
inline NQMesh* FakeMesh()
{
    static char mesh;
    return reinterpret_cast<NQMesh*>(&mesh);
}

// Calls seen by probe objects, as "<name> <call>".
using CallLog = std::vector<std::string>;

class ProbeObject : public NQObject {
public:
    ProbeObject(CallLog* log, std::string name) : log_(log), name_(std::move(name)) {}
    NQObject* Clone() override { return new ProbeObject(log_, name_ + "'"); }
    void Update(float) override { Visit("Update"); }
    void Animate(float) override { Visit("Animate"); }
    void Draw(NQGL*) override { Record("Draw"); }

    const std::string& name() const { return name_; }
    // Runs during the next Update or Animate of this object.
    std::function<void()> onVisit;

private:
    void Record(const char* call)
    {
        if (log_)
            log_->push_back(name_ + " " + call);
    }
    void Visit(const char* call)
    {
        Record(call);
        if (onVisit)
            onVisit();
    }

    CallLog* log_;
    std::string name_;
};

class Probe3D : public NQ3DObject {
public:
    Probe3D(CallLog* log, std::string name) : log_(log), name_(std::move(name)) {}
    Probe3D(const Probe3D& source) : NQ3DObject(source), log_(source.log_), name_(source.name_ + "'") {}
    NQObject* Clone() override { return new Probe3D(*this); }
    void Update(float dt) override
    {
        Record("Update " + std::to_string(dt));
        NQ3DObject::Update(dt);
    }
    void Animate(float dt) override
    {
        Record("Animate");
        NQ3DObject::Animate(dt);
    }
    void Draw(NQGL*) override { Record("Draw"); }
    void Detached() override { Record("Detached"); }

    const std::string& name() const { return name_; }

private:
    void Record(const std::string& call)
    {
        if (log_)
            log_->push_back(name_ + " " + call);
    }

    CallLog* log_;
    std::string name_;
};

// A supervisor in a sandbox of its own: no render driver, or the headless
// one. Objects made by a test are destroyed before the supervisor unless
// the test says otherwise.
class SceneTest : public ::testing::Test {
protected:
    void SetUp() override { SetLogVerbosity(5); }

    void StartWithoutDriver() { sv = std::make_unique<NQSupervisor>(); }
    void StartWithDriver()
    {
        gl = std::make_unique<svtest::HeadlessCopy>(box, "gl.so", "Headless", 10);
        sv = std::make_unique<NQSupervisor>();
        ASSERT_NE(sv->m_renderer, nullptr);
        gl->hooks.ClearTrace();
    }
    // The trace lines of these operations since the last ClearTrace.
    std::vector<std::string> TraceOf(const std::vector<std::string>& operations) const
    {
        return gl->TraceOf(operations);
    }

    // Names of the objects of a list in walk order.
    template <class Probe = ProbeObject>
    static std::vector<std::string> Names(NQSceneList& list)
    {
        std::vector<std::string> names;
        list.Walk([&](NQObject* o) { names.push_back(static_cast<Probe*>(o)->name()); });
        return names;
    }

    RecordingLog log;
    ScopedGameLog scopedLog{&log};
    svtest::DriverSandbox box;
    std::unique_ptr<svtest::HeadlessCopy> gl;
    std::unique_ptr<NQSupervisor> sv;
    CallLog calls;
};

// Makes clock the current game clock while it lives.
class ScopedGameClock {
public:
    ScopedGameClock() : previous_(GetCurrentGameClock())
    {
        clock.Reset(0);
        SetCurrentGameClock(&clock);
    }
    ~ScopedGameClock() { SetCurrentGameClock(previous_); }
    ScopedGameClock(const ScopedGameClock&) = delete;
    ScopedGameClock& operator=(const ScopedGameClock&) = delete;

    GameClock clock;

private:
    GameClock* previous_;
};

} // namespace scenetest

#endif
