// Loads a capture sound driver plug-in and finds its record and test hooks.
#ifndef TESTS_DRIVERS_CAPTURESOUND_CAPTUREHOOKS_H
#define TESTS_DRIVERS_CAPTURESOUND_CAPTUREHOOKS_H

#include <dlfcn.h>

#include <cstring>
#include <string>

#include "drivers/capturesound/capturesound.h"
#include "nq/supervisor/nqdriverinfo.h"

// Pointers into one loaded capture plug-in, each typed with decltype of the header's declaration,
// so a signature change there stops this file from compiling instead of breaking at a call. All
// stay null until Load fills them.
struct CaptureSoundHooks {
    void* handle = nullptr;
    // The first entry of the plug-in's driver list; set only when Load reaches its end.
    NQDriverInfo* record = nullptr;
    decltype(&CaptureSoundReset) Reset = nullptr;
    decltype(&CaptureSoundSetManual) SetManual = nullptr;
    decltype(&CaptureSoundSetFailInit) SetFailInit = nullptr;
    decltype(&CaptureSoundSetInvalid) SetInvalid = nullptr;
    decltype(&CaptureSoundSetWavFile) SetWavFile = nullptr;
    decltype(&CaptureSoundPump) Pump = nullptr;
    decltype(&CaptureSoundRead) Read = nullptr;
    decltype(&CaptureSoundAvailable) Available = nullptr;
    decltype(&CaptureSoundFramesPulled) FramesPulled = nullptr;
    decltype(&CaptureSoundLastPull) LastPull = nullptr;
    decltype(&CaptureSoundRunning) Running = nullptr;
    decltype(&CaptureSoundInstances) Instances = nullptr;

    // Opens the plug-in (the same handle when the engine loaded that file
    // already); the empty text on success, else what went wrong.
    std::string Load(const std::string& path)
    {
        // RTLD_NOW resolves every symbol at open, so an unresolved dependency fails here with
        // dlerror's text rather than at a later call.
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return dlerror();
        // Pairs each exported name with the address of the member it fills, so one loop covers
        // every hook.
        struct Entry {
            const char* name;
            void* slot;
        } entries[] = {
            {"CaptureSoundReset", &Reset},         {"CaptureSoundSetManual", &SetManual},
            {"CaptureSoundSetFailInit", &SetFailInit}, {"CaptureSoundSetInvalid", &SetInvalid},
            {"CaptureSoundSetWavFile", &SetWavFile}, {"CaptureSoundPump", &Pump},
            {"CaptureSoundRead", &Read},           {"CaptureSoundAvailable", &Available},
            {"CaptureSoundFramesPulled", &FramesPulled}, {"CaptureSoundLastPull", &LastPull},
            {"CaptureSoundRunning", &Running},     {"CaptureSoundInstances", &Instances},
        };
        // Stops at the first missing symbol. The members before it stay filled, those after it
        // stay null, and the handle stays open either way.
        for (const Entry& e : entries) {
            void* symbol = dlsym(handle, e.name);
            if (!symbol)
                return std::string("no ") + e.name;
            // dlsym yields an object pointer; copying its bytes fills the function-pointer member
            // without a direct cast between the two pointer kinds.
            std::memcpy(e.slot, &symbol, sizeof symbol);  // a function pointer's bytes
        }
        auto getDrivers = reinterpret_cast<NQGetDriversFunc>(dlsym(handle, NQ_GET_DRIVERS_SYMBOL));
        // Fails unless the list exists and holds at least one record; only the first record is
        // kept.
        if (!getDrivers || !getDrivers() || !getDrivers()[0])
            return "no driver record";
        record = getDrivers()[0];
        return "";
    }
};

#endif
