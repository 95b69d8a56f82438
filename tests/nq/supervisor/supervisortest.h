// Helpers for the supervisor's tests: a temporary "drivers" directory with a
// settings file beside it, the built test plug-ins and the headless render
// driver copied into it, and hooks that record the supervisor's calls into
// the engine parts that come later.
#ifndef TESTS_NQ_SUPERVISOR_SUPERVISORTEST_H
#define TESTS_NQ_SUPERVISOR_SUPERVISORTEST_H

#include <dlfcn.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "drivers/nqglheadless/nqglheadless_hooks.h"
#include "nq/kernel/inifile.h"
#include "nq/supervisor/supervisor.h"
#include "nq/supervisor/supervisorhooks.h"

namespace svtest {

inline std::string TestPluginPath(const std::string& name)
{
    return std::string(NQ_BINARY_DIR) + "/tests/nq/supervisor/plugins/" + name + ".so";
}

inline std::string HeadlessPluginPath()
{
    return std::string(NQ_BINARY_DIR) + "/drivers/" NQGLHEADLESS_FILE;
}

// Copies a file byte for byte and gives the copy the mode; false on failure.
inline bool CopyFile(const std::string& from, const std::string& to, mode_t mode)
{
    std::ifstream in(from, std::ios::binary);
    if (!in)
        return false;
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::string data = bytes.str();
    int fd = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return false;
    bool ok = write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
    ok = fchmod(fd, mode) == 0 && ok;
    return close(fd) == 0 && ok;
}

// A temporary directory holding "drivers" (0755) and "config.ini"; the
// supervisor is pointed at both while it lives. Every sandbox gets new file
// paths, so the plug-ins copied into it are fresh instances with their own
// state.
class DriverSandbox {
public:
    DriverSandbox()
    {
        const char* tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/nqsupervisor.XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!mkdtemp(buffer.data()))
            ADD_FAILURE() << "mkdtemp failed";
        root = buffer.data();
        drivers = root + "/drivers";
        settings = root + "/config.ini";
        mkdir(drivers.c_str(), 0755);
        chmod(drivers.c_str(), 0755);
        NQSupervisor::SetDriverDirectory(drivers.c_str());
        NQSupervisor::SetSettingsFile(settings.c_str());
    }
    ~DriverSandbox()
    {
        NQSupervisor::SetDriverDirectory(nullptr);
        NQSupervisor::SetSettingsFile(nullptr);
        chmod(drivers.c_str(), 0755);
        nftw(root.c_str(), [](const char* path, const struct stat*, int, struct FTW*) { return remove(path); },
             16, FTW_DEPTH | FTW_PHYS);
    }
    DriverSandbox(const DriverSandbox&) = delete;
    DriverSandbox& operator=(const DriverSandbox&) = delete;

    // Copies a built file into "drivers" under fileName; the copy's path.
    std::string Install(const std::string& builtPath, const std::string& fileName, mode_t mode = 0644)
    {
        std::string path = drivers + "/" + fileName;
        EXPECT_TRUE(CopyFile(builtPath, path, mode)) << builtPath;
        return path;
    }
    std::string InstallTestPlugin(const std::string& name, const std::string& fileName = "")
    {
        return Install(TestPluginPath(name), fileName.empty() ? name + ".so" : fileName);
    }

    void WriteSettings(const std::string& text)
    {
        std::ofstream(settings, std::ios::binary) << text;
    }
    // The settings value, or "<missing>" when the key is not there.
    std::string Setting(const char* key)
    {
        char value[256];
        GetNQIniFuncs()->GetString("Quorvath", key, "<missing>", value, sizeof value - 1, settings.c_str());
        return value;
    }

    std::string root;
    std::string drivers;
    std::string settings;
};

// True while the plug-in file at path is loaded in this process.
inline bool IsLoaded(const std::string& path)
{
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

// A hook exported by a loaded test plug-in.
template <typename Fn>
Fn PluginHook(const std::string& path, const char* name)
{
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    EXPECT_NE(handle, nullptr) << path << " is not loaded";
    Fn fn = handle ? reinterpret_cast<Fn>(dlsym(handle, name)) : nullptr;
    EXPECT_NE(fn, nullptr) << name;
    if (handle)
        dlclose(handle);
    return fn;
}

// A copy of the headless render driver, opened by the test before the
// supervisor scans, so its record and start settings can be set first. The
// engine's loader then gets the same loaded instance.
struct HeadlessCopy {
    HeadlessCopy(DriverSandbox& box, const std::string& fileName, const char* name, int priority)
    {
        path = box.Install(HeadlessPluginPath(), fileName);
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(handle, nullptr) << dlerror();
        EXPECT_TRUE(NQGLHeadlessResolveHooks(handle, &hooks));
        if (hooks.SetRecord)
            hooks.SetRecord(name, priority);
        if (hooks.SetTraceEnabled)
            hooks.SetTraceEnabled(1);
    }
    std::vector<std::string> Trace() const { return NQGLHeadlessTraceLines(hooks.CopyTrace); }
    // Lines of the trace that start with one of the operation names.
    std::vector<std::string> TraceOf(const std::vector<std::string>& operations) const
    {
        std::vector<std::string> picked;
        for (const std::string& line : Trace())
            for (const std::string& op : operations)
                if (line == op || line.rfind(op + " ", 0) == 0)
                    picked.push_back(line);
        return picked;
    }
    int Count(const std::string& operation) const
    {
        return static_cast<int>(TraceOf({operation}).size());
    }

    std::string path;
    void* handle = nullptr;
    NQGLHeadlessHooks hooks;
};

// Hooks that record every call by name (with the arguments that matter) and
// answer "ShaderList" from a table.
class RecordingHooks : public NQSupervisorHooks {
public:
    RecordingHooks() { SetSupervisorHooks(this); }
    ~RecordingHooks() override { SetSupervisorHooks(nullptr); }
    RecordingHooks(const RecordingHooks&) = delete;
    RecordingHooks& operator=(const RecordingHooks&) = delete;

    struct Registration {
        std::string program;
        ProgramFactory factory;
        int kind;
    };

    int FXListCount(const char* listName) override
    {
        calls.push_back(std::string("FXListCount ") + listName);
        if (std::string(listName) != "ShaderList" || !hasShaderList)
            return -1;
        return static_cast<int>(shaderList.size());
    }
    const char* FXListWord(const char* listName, int item, int word) override
    {
        if (std::string(listName) != "ShaderList" || item < 0 || item >= static_cast<int>(shaderList.size()))
            return nullptr;
        const std::vector<std::string>& words = shaderList[item];
        return word >= 0 && word < static_cast<int>(words.size()) ? words[word].c_str() : nullptr;
    }
    void RegisterProgramFactory(NQSupervisor*, const char* program, ProgramFactory factory, int kind) override
    {
        registrations.push_back({program, factory, kind});
    }
    void WrapEffectsForProxy(NQSupervisor*) override { calls.push_back("WrapEffectsForProxy"); }
    void ReleaseEffectPrograms(NQSupervisor*) override { calls.push_back("ReleaseEffectPrograms"); }
    void FreeEffects(NQSupervisor*) override { calls.push_back("FreeEffects"); }
    void ReloadShaders(NQSupervisor*) override { calls.push_back("ReloadShaders"); }

    NQGL_Proxy* CreateProxy() override
    {
        if (!makeProxies)
            return nullptr;
        calls.push_back("CreateProxy");
        return reinterpret_cast<NQGL_Proxy*>(&proxySlots[proxiesMade++ % 8]);
    }
    void DeleteProxy(NQGL_Proxy* proxy) override { calls.push_back("DeleteProxy " + ProxyName(proxy)); }
    NQGL* ProxyRenderer(NQGL_Proxy* proxy) override
    {
        calls.push_back("ProxyRenderer " + ProxyName(proxy));
        return proxyRenderer;
    }
    void ProxySetDriver(NQGL_Proxy* proxy, NQGL*) override { calls.push_back("ProxySetDriver " + ProxyName(proxy)); }
    void ProxyAttachDriver(NQGL_Proxy* proxy, NQGL*) override
    {
        calls.push_back("ProxyAttachDriver " + ProxyName(proxy));
    }
    void ProxyLock(NQGL_Proxy* proxy) override { calls.push_back("ProxyLock " + ProxyName(proxy)); }
    void ProxyNotifyDisplayChanged(NQGL_Proxy*) override { calls.push_back("ProxyNotifyDisplayChanged"); }
    void ProxyNotifyDriverEvent(NQGL_Proxy*) override { calls.push_back("ProxyNotifyDriverEvent"); }
    int RunOnRenderThread(NQSupervisor* sv, NQGL_Proxy* proxy, NQDriverInfo* record,
                          const NQGLVideoMode* mode) override
    {
        calls.push_back("RunOnRenderThread " + ProxyName(proxy));
        // The proxies here are tokens, so the switch runs on this thread.
        return sv->SwitchVideoDriverDirect(record, mode);
    }

    void CreateGlowTargets(NQSupervisor*) override { calls.push_back("CreateGlowTargets"); }
    void FreeGlowTargets(NQSupervisor*) override { calls.push_back("FreeGlowTargets"); }
    void ResetShadowState(NQSupervisor*) override { calls.push_back("ResetShadowState"); }
    void InitShadows(NQSupervisor*) override { calls.push_back("InitShadows"); }
    void ClearShadowMapRefs(NQSupervisor*) override { calls.push_back("ClearShadowMapRefs"); }
    void FreeShadows(NQSupervisor*) override { calls.push_back("FreeShadows"); }

    NQTexture* GetTexture(NQSupervisor*, const char* name, unsigned flags) override
    {
        calls.push_back("GetTexture " + std::string(name) + " " + std::to_string(flags));
        return reinterpret_cast<NQTexture*>(&textureToken);
    }
    void ReleaseTexture(NQSupervisor*, NQTexture* texture) override
    {
        calls.push_back(texture == reinterpret_cast<NQTexture*>(&textureToken) ? "ReleaseTexture BGBUFFER"
                                                                                : "ReleaseTexture other");
    }
    void ReleaseAllMaterials(NQSupervisor*) override { calls.push_back("ReleaseAllMaterials"); }
    void ClearImageCache(NQSupervisor*) override { calls.push_back("ClearImageCache"); }
    void FreeAllTextures(NQSupervisor*) override { calls.push_back("FreeAllTextures"); }
    void ReloadTextures(NQSupervisor*) override { calls.push_back("ReloadTextures"); }

    void ReleaseMeshBuffers() override { calls.push_back("ReleaseMeshBuffers"); }
    void RestoreRendererLights(NQSupervisor*) override { calls.push_back("RestoreRendererLights"); }
    void CreateFlares() override { calls.push_back("CreateFlares"); }
    void DeleteFlares() override { calls.push_back("DeleteFlares"); }
    void SetLinearColourMode(bool linear) override
    {
        calls.push_back(std::string("SetLinearColourMode ") + (linear ? "1" : "0"));
    }
    void SetZPrepass(int value) override { calls.push_back("SetZPrepass " + std::to_string(value)); }

    // Proxy i of the order they were made: "proxy0" (main), "proxy1"
    // (shadow), "proxy2" to "proxy6" (workers 1 to 5).
    std::string ProxyName(NQGL_Proxy* proxy) const
    {
        for (int i = 0; i < 8; ++i)
            if (reinterpret_cast<const void*>(proxy) == static_cast<const void*>(&proxySlots[i]))
                return "proxy" + std::to_string(i);
        return "unknown";
    }
    // The recorded calls that start with prefix, in order.
    std::vector<std::string> CallsStartingWith(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& c : calls)
            if (c.rfind(prefix, 0) == 0)
                out.push_back(c);
        return out;
    }

    std::vector<std::string> calls;
    std::vector<Registration> registrations;
    bool hasShaderList = false;
    std::vector<std::vector<std::string>> shaderList;
    bool makeProxies = false;
    int proxiesMade = 0;
    char proxySlots[8] = {};
    NQGL* proxyRenderer = nullptr;
    char textureToken = 0;
};

} // namespace svtest

#endif
