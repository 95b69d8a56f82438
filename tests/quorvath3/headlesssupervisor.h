// A supervisor whose renderer is a headless driver object, for client parts
// that draw; and a fixture that makes one in a temporary working directory.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "drivers/nqglheadless/nqglheadless_hooks.h"
#include "nq/supervisor/nqdriverinfo.h"
#include "nq/supervisor/supervisor.h"
#include "quorvath3/clienttest.h"

// Finds no driver plug-ins (root/nodrivers does not exist).
struct HeadlessSupervisor {
    explicit HeadlessSupervisor(const std::filesystem::path& root)
    {
        NQGLHeadless_Reset();
        NQGLHeadless_SetTraceEnabled(1);
        gl = static_cast<NQGL*>(NQGLHeadlessRecord()->instantiate(nullptr));
        NQSupervisor::SetDriverDirectory((root / "nodrivers").c_str());
        sv = std::make_unique<NQSupervisor>();
        sv->m_directvideodriver = gl;
        sv->m_renderer = gl;
    }
    ~HeadlessSupervisor()
    {
        sv->m_renderer = nullptr;
        sv->m_directvideodriver = nullptr;
        sv.reset();
        NQSupervisor::SetDriverDirectory(nullptr);
        NQGLHeadlessRecord()->destroy(gl);
        NQGLHeadless_Reset();
    }
    HeadlessSupervisor(const HeadlessSupervisor&) = delete;
    HeadlessSupervisor& operator=(const HeadlessSupervisor&) = delete;

    NQGL* gl = nullptr;
    std::unique_ptr<NQSupervisor> sv;
};

class HeadlessSupervisorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        headless_ = std::make_unique<HeadlessSupervisor>(dir_.Root());
        gl = headless_->gl;
        sv = headless_->sv.get();
    }
    void TearDown() override
    {
        sv = nullptr;
        gl = nullptr;
        headless_.reset();
    }

    ScopedWorkDir dir_;
    std::unique_ptr<HeadlessSupervisor> headless_;
    NQGL* gl = nullptr;
    NQSupervisor* sv = nullptr;
};
