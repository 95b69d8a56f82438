// Loads the headless render driver plug-in that CMake built into the build's
// "drivers" directory, as the engine's loader does, and gives each test a
// fresh driver object made through the plug-in's record.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "drivers/nqglheadless/nqglheadless_hooks.h"
#include "nq/display/gimage.h"
#include "nq/supervisor/nqdriverinfo.h"
#include "nq/supervisor/nqgl.h"

// A 32-bit image record of the given size over pixels (null: no pixels).
inline GImage TestImage(int width, int height, void* pixels = nullptr)
{
    GImage image;
    image.ptr = pixels;
    image.bpp = 32;
    image.shift = 2;
    image.width = width;
    image.height = height;
    image.format = GIMAGE_8888;
    return image;
}

// The engine's primitive record as the driver reads it (the mesh code
// defines the real one): for the 2D kinds, texture coordinates after the
// colours and, for indexed triangles, the index count and the indices.
struct TestPrimitive {
    void* material = nullptr;
    uint32_t kind = 0;
    int32_t vertexCount = 0;
    const float* positions = nullptr;
    const float* colours = nullptr;
    const float* texcoords = nullptr;
    const void* normals = nullptr;
    intptr_t indexCount = 0;
    const uint16_t* indices = nullptr;

    NQPrimitive* AsPrimitive() { return reinterpret_cast<NQPrimitive*>(this); }
};

// A material texture slot: a record whose first member is the texture.
struct TestTextureSlot {
    NQGLTexture* handle;
};

// The material record as SetMaterial reads it: three program pointers,
// eight texture slots, nineteen values (diffuse, ambient, specular and
// factor colours, specular power, illumination, alpha reference), flags.
struct TestMaterial {
    void* programs[3] = {};
    TestTextureSlot* slots[8] = {};
    float values[19] = {1, 1, 1, 1};
    uint32_t flags = 0;

    NQMaterial* AsMaterial() { return reinterpret_cast<NQMaterial*>(this); }
};

inline std::string HeadlessPluginPath() { return std::string(NQ_BINARY_DIR) + "/drivers/" NQGLHEADLESS_FILE; }

class HeadlessPlugin {
public:
    static HeadlessPlugin& Get()
    {
        static HeadlessPlugin plugin;
        return plugin;
    }
    void* handle = nullptr;
    NQDriverInfo** records = nullptr;
    NQGLHeadlessHooks hooks;
    bool hooksResolved = false;

private:
    HeadlessPlugin()
    {
        handle = dlopen(HeadlessPluginPath().c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return;
        auto getDrivers = reinterpret_cast<NQGetDriversFunc>(dlsym(handle, NQ_GET_DRIVERS_SYMBOL));
        records = getDrivers ? getDrivers() : nullptr;
        hooksResolved = NQGLHeadlessResolveHooks(HeadlessPluginPath().c_str(), &hooks);
    }
};

class HeadlessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HeadlessPlugin& plugin = HeadlessPlugin::Get();
        ASSERT_NE(plugin.handle, nullptr) << dlerror();
        ASSERT_NE(plugin.records, nullptr);
        ASSERT_TRUE(plugin.hooksResolved);
        record = plugin.records[0];
        hooks = plugin.hooks;
        hooks.Reset();
        hooks.SetTraceEnabled(1);
        gl = Create();
        hooks.ClearTrace();
    }

    void TearDown() override
    {
        if (gl)
            record->destroy(gl);
        EXPECT_EQ(hooks.LiveInstances(), 0);
        hooks.Reset();
    }

    NQGL* Create() { return static_cast<NQGL*>(record->instantiate(nullptr)); }

    std::vector<std::string> Trace() { return NQGLHeadlessTraceLines(hooks.CopyTrace); }

    // The trace lines that start with prefix.
    std::vector<std::string> TraceOf(const std::string& prefix)
    {
        std::vector<std::string> lines = Trace();
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [&](const std::string& l) { return l.rfind(prefix, 0) != 0; }),
                    lines.end());
        return lines;
    }

    void Inject(NQGLHeadlessEvent event) { hooks.InjectEvent(&event); }

    NQDriverInfo* record = nullptr;
    NQGLHeadlessHooks hooks;
    NQGL* gl = nullptr;
};
