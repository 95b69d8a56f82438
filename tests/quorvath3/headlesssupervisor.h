// A fixture for client parts that draw: a supervisor whose renderer is a
// headless driver object, in a temporary working directory.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "drivers/nqglheadless/nqglheadless_hooks.h"
#include "nq/supervisor/nqdriverinfo.h"
#include "nq/supervisor/supervisor.h"
#include "quorvath3/clienttest.h"

class HeadlessSupervisorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        NQGLHeadless_Reset();
        gl = static_cast<NQGL*>(NQGLHeadlessRecord()->instantiate(nullptr));
        NQSupervisor::SetDriverDirectory((dir_.Root() / "nodrivers").c_str());
        sv = std::make_unique<NQSupervisor>();
        sv->m_directvideodriver = gl;
        sv->m_renderer = gl;
    }
    void TearDown() override
    {
        sv->m_renderer = nullptr;
        sv->m_directvideodriver = nullptr;
        sv.reset();
        NQSupervisor::SetDriverDirectory(nullptr);
        NQGLHeadlessRecord()->destroy(gl);
        NQGLHeadless_Reset();
    }

    ScopedWorkDir dir_;
    NQGL* gl = nullptr;
    std::unique_ptr<NQSupervisor> sv;
};
