// The driver loader: finds the plug-ins of the "drivers" directory, checks
// and registers the records they publish, and selects render and sound
// drivers by name or priority.
//
//   ScanDriverDirectory(dir)           every "<dir>/*.so" in listing order
//     LoadDriverPlugin(path)           skip "nqvc" files and unsafe files,
//       dlopen, dlsym("GetDrivers")    dlopen(RTLD_NOW | RTLD_LOCAL)
//       RegisterDriverRecords(array)   version check, setSysFuncs, append
//     plug-in kept when >= 1 record was accepted, closed otherwise
//
//   Select<type>(name)
//     name matches a record -> instantiate -> usable? keep : destroy, drop
//     the record, forget the name, choose again by priority
//
// A relative directory is taken from the directory of the executable, not
// the working directory, and a plug-in file or directory that anyone but its
// owner may write, or that belongs to another user than this process's or
// root, is refused: loading a plug-in runs its code in this process.
#include "nq/supervisor/supervisor.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include "nq/kernel/gamelog.h"
#include "nq/kernel/sysfuncs.h"
#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/nqsounddriver.h"
#include "platform/exepath/exepath.h"
#include "platform/plugin/pluginsuffix.h"

namespace {

constexpr size_t kPathSize = 1024;

bool EndsWith(const char* text, const char* suffix)
{
    size_t n = strlen(text);
    size_t m = strlen(suffix);
    return n >= m && memcmp(text + n - m, suffix, m) == 0;
}

// False, with a log line naming what and why, when path must not be
// trusted: missing, writable by group or others, or owned by another user
// than this process's or root.
bool IsSafePluginPath(const char* what, const char* path)
{
    struct stat st;
    if (stat(path, &st) != 0) {
        LogPrintf(GetGameLog(), "Refusing %s %s: %s\n", what, path, strerror(errno));
        return false;
    }
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        LogPrintf(GetGameLog(), "Refusing %s %s: writable by group or others\n", what, path);
        return false;
    }
    if (st.st_uid != 0 && st.st_uid != geteuid()) {
        LogPrintf(GetGameLog(), "Refusing %s %s: owned by user %u\n", what, path,
                  static_cast<unsigned>(st.st_uid));
        return false;
    }
    return true;
}

// The directory part of path ("." when it has none).
void DirectoryOf(const char* path, char* out, size_t size)
{
    const char* slash = strrchr(path, '/');
    if (!slash)
        snprintf(out, size, ".");
    else if (slash == path)
        snprintf(out, size, "/");
    else
        snprintf(out, size, "%.*s", static_cast<int>(slash - path), path);
}

int RequiredVersion(int32_t type)
{
    switch (type) {
    case NQ_DRIVER_VIDEO:
        return NQ_VIDEO_DRIVER_VERSION;
    case NQ_DRIVER_SOUND:
        return NQ_SOUND_DRIVER_VERSION;
    default:
        return 0;
    }
}

// A record the loader can use: a non-empty name and all three functions.
bool IsWellFormed(const NQDriverInfo* record)
{
    return record && record->name && record->name[0] && record->instantiate && record->destroy &&
           record->setSysFuncs;
}

// Whether a freshly made driver object of the type says it works.
bool IsUsable(int type, void* object)
{
    if (!object)
        return false;
    if (type == NQ_DRIVER_VIDEO)
        return static_cast<NQGL*>(object)->IsValid() != 0;
    return static_cast<int>(*static_cast<NQSoundDriver*>(object)) != 0;
}

} // namespace

void NQSupervisor::ScanDriverDirectory(const char* directory)
{
    char base[kPathSize];
    bool absolute = directory[0] == '/';
    if (!absolute && !GetExecutableDirectory(base, sizeof base)) {
        LogPrintfLevel(GetGameLog(), 1, "Couldn't find driver directory.\n");
        return;
    }
    char dirPath[kPathSize];
    int n = absolute ? snprintf(dirPath, sizeof dirPath, "%s", directory)
                     : snprintf(dirPath, sizeof dirPath, "%s%s%s", base, "/", directory);
    DIR* dir = n < static_cast<int>(sizeof dirPath) ? opendir(dirPath) : nullptr;
    if (!dir) {
        LogPrintfLevel(GetGameLog(), 1, "Couldn't find driver directory.\n");
        return;
    }
    if (IsSafePluginPath("driver directory", dirPath)) {
        while (struct dirent* entry = readdir(dir)) {
            char path[kPathSize];
            if (snprintf(path, sizeof path, "%s%s%s", dirPath, "/", entry->d_name) >= static_cast<int>(sizeof path)) {
                LogPrintfLevel(GetGameLog(), 1, "Driver path too long: %s/%s\n", dirPath, entry->d_name);
                continue;
            }
            if (EndsWith(path, NQ_PLUGIN_SUFFIX))
                LoadDriverPlugin(path);
        }
    }
    closedir(dir);
}

int NQSupervisor::LoadDriverPlugin(const char* path)
{
    // The voice-chat library lies beside the drivers and is not one.
    if (strstr(path, "nqvc"))
        return 0;
    // A symbolic link is judged, and loaded, by the file it resolves to.
    char resolved[PATH_MAX];
    if (!realpath(path, resolved)) {
        LogPrintf(GetGameLog(), "Refusing driver %s: %s\n", path, strerror(errno));
        return 0;
    }
    char directory[kPathSize];
    DirectoryOf(resolved, directory, sizeof directory);
    if (!IsSafePluginPath("driver directory", directory) || !IsSafePluginPath("driver", resolved))
        return 0;

    void* handle = dlopen(resolved, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        LogPrintf(GetGameLog(), "Can't load driver %s: %s\n", path, why ? why : "unknown error");
        return 0;
    }
    auto getDrivers = reinterpret_cast<NQGetDriversFunc>(dlsym(handle, NQ_GET_DRIVERS_SYMBOL));
    if (!getDrivers) {
        LogPrintfLevel(GetGameLog(), 1, "Module %s wasn't compiled with module info\n", path);
        dlclose(handle);
        return 0;
    }
    NQDriverInfo** records = getDrivers();
    int accepted = records ? RegisterDriverRecords(records, handle) : 0;
    if (accepted == 0) {
        dlclose(handle);
        return 0;
    }
    m_pluginList.push_back(handle);
    return accepted;
}

int NQSupervisor::RegisterDriverRecords(NQDriverInfo** records, void* handle)
{
    int accepted = 0;
    for (; *records; ++records) {
        NQDriverInfo* record = *records;
        if (!IsWellFormed(record)) {
            LogPrintfLevel(GetGameLog(), 1, "Skipping a malformed driver record (no name or a missing function).\n");
            continue;
        }
        LogPrintfLevel(GetGameLog(), 0,
                       "Found driver: \"%s\".  Type %d, Version %d.%d.  Load @0x%016" PRIxPTR "\n",
                       record->name, record->type, record->versionMajor, record->versionMinor,
                       reinterpret_cast<uintptr_t>(handle));
        LogPrintfLevel(GetGameLog(), 0, "Instantiate address: %p\n",
                       reinterpret_cast<void*>(record->instantiate));
        int required = RequiredVersion(record->type);
        if (record->versionMajor != required) {
            LogPrintfLevel(GetGameLog(), 1, " NOTE: \"%s\" is not version %d.\n", record->name, required);
            continue;
        }
        record->setSysFuncs(FillSysFuncs());
        m_driverList.push_back(record);
        ++accepted;
    }
    return accepted;
}

NQDriverInfo* NQSupervisor::ChooseByPriority(int type) const
{
    NQDriverInfo* chosen = nullptr;
    // Render drivers must beat -100; a sound driver only has to exist.
    int best = -100;
    for (NQDriverInfo* record : m_driverList) {
        if (record->type != type)
            continue;
        bool first = type == NQ_DRIVER_SOUND && !chosen;
        if (first || record->priority > best) {
            chosen = record;
            best = record->priority;
        }
    }
    return chosen;
}

void NQSupervisor::DropDriverRecord(NQDriverInfo* record)
{
    m_driverList.erase(std::remove(m_driverList.begin(), m_driverList.end(), record), m_driverList.end());
}

// Selection for both types; the current record of the type is kept in step.
void* NQSupervisor::SelectDriver(int type, const char* name)
{
    NQDriverInfo*& current = type == NQ_DRIVER_VIDEO ? m_currentvideodriverinfo : m_currentsounddriverinfo;
    for (;;) {
        NQDriverInfo* record = nullptr;
        if (name) {
            for (NQDriverInfo* candidate : m_driverList)
                if (candidate->type == type && candidate->name && strcmp(candidate->name, name) == 0) {
                    record = candidate;
                    break;
                }
        }
        if (!record)
            record = ChooseByPriority(type);
        if (!record) {
            current = nullptr;
            return nullptr;
        }
        void* object = record->instantiate(nullptr);
        current = record;
        if (IsUsable(type, object))
            return object;
        current = nullptr;
        if (object)
            record->destroy(object);
        DropDriverRecord(record);
        name = nullptr;
    }
}

NQGL* NQSupervisor::SelectVideoDriver(const char* name)
{
    return static_cast<NQGL*>(SelectDriver(NQ_DRIVER_VIDEO, name));
}

NQSoundDriver* NQSupervisor::SelectSoundDriver(const char* name)
{
    return static_cast<NQSoundDriver*>(SelectDriver(NQ_DRIVER_SOUND, name));
}

const char* NQSupervisor::GetVideoDriverName() const
{
    return m_currentvideodriverinfo ? m_currentvideodriverinfo->name : nullptr;
}

const char* NQSupervisor::GetAudioDriverName() const
{
    return m_currentsounddriverinfo ? m_currentsounddriverinfo->name : nullptr;
}
