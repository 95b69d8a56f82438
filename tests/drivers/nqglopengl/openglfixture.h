// Loads the OpenGL render driver plug-in from the build's "drivers"
// directory, as the engine's loader does, and gives each test a driver
// object drawing off screen (no display, so no window). A machine where EGL
// makes no context skips the tests.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "drivers/nqglheadless/nqglheadless_hooks.h"
#include "drivers/nqglopengl/nqglopengl.h"
#include "nq/supervisor/nqdriverinfo.h"
#include "nq/supervisor/nqgl.h"

inline std::string OpenGLPluginPath() { return std::string(NQ_BINARY_DIR) + "/drivers/" NQGLOPENGL_FILE; }

// The first record of a plug-in file, loaded and kept loaded.
inline NQDriverInfo* PluginRecord(const std::string& path)
{
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(handle, nullptr) << dlerror();
    auto getDrivers = handle ? reinterpret_cast<NQGetDriversFunc>(dlsym(handle, NQ_GET_DRIVERS_SYMBOL)) : nullptr;
    NQDriverInfo** records = getDrivers ? getDrivers() : nullptr;
    return records ? records[0] : nullptr;
}

class OpenGLDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        record = PluginRecord(OpenGLPluginPath());
        ASSERT_NE(record, nullptr);
        gl = static_cast<NQGL*>(record->instantiate(nullptr));
        ASSERT_NE(gl, nullptr);
        if (!gl->IsValid())
            GTEST_SKIP() << "EGL makes no OpenGL context here";
    }
    void TearDown() override
    {
        if (gl)
            record->destroy(gl);
    }

    // The presented frame's pixel at (x, y) as 0xAARRGGBB.
    uint32_t Pixel(int x, int y)
    {
        int pitch = 0;
        const auto* frame = static_cast<const uint8_t*>(gl->LockFrameBuffer(&pitch));
        EXPECT_NE(frame, nullptr);
        if (!frame)
            return 0;
        const uint8_t* p = frame + size_t(y) * size_t(pitch) + size_t(x) * 4;
        uint32_t value = uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        gl->UnlockFrameBuffer();
        return value;
    }

    NQDriverInfo* record = nullptr;
    NQGL* gl = nullptr;
};
