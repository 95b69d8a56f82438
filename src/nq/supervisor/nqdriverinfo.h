// The record a driver plug-in publishes for each driver it offers, and the
// one function such a plug-in exports. Both sides of the plug-in boundary
// compile against this header, so its layout is fixed:
//
//   offset  size  field
//        0     8  name           NUL-terminated; the "VideoDriver"/"AudioDriver" value
//        8     4  versionMajor   must equal the interface version of the type
//       12     4  versionMinor   reported in the log only
//       16     4  type           1 sound driver, 5 render driver
//       20     4  priority       decides among drivers of one type
//       24     8  instantiate    EventHandlerCallRef -> new driver object or null
//       32     8  destroy        deletes an object made by instantiate
//       40     8  setSysFuncs    hands the plug-in the engine's services
//
// A plug-in exports `GetDrivers` under its C name; it returns an array of
// record pointers ended by a null pointer, valid while the plug-in is loaded.
#pragma once

#include <cstddef>
#include <cstdint>

struct NQSysFuncs;

// Opaque window-system event reference passed to instantiate; the engine
// always passes null.
typedef void* EventHandlerCallRef;

enum NQDriverType : int32_t {
    NQ_DRIVER_SOUND = 1,
    NQ_DRIVER_VIDEO = 5,
};

// Interface versions a record's versionMajor must match, by type.
constexpr int32_t NQ_SOUND_DRIVER_VERSION = 10;
constexpr int32_t NQ_VIDEO_DRIVER_VERSION = 140;

struct NQDriverInfo {
    const char* name;
    int32_t versionMajor;
    int32_t versionMinor;
    int32_t type;
    int32_t priority;
    void* (*instantiate)(EventHandlerCallRef);
    void (*destroy)(void*);
    void (*setSysFuncs)(NQSysFuncs*);
};

static_assert(sizeof(NQDriverInfo) == 48, "plug-in record layout");
static_assert(offsetof(NQDriverInfo, versionMajor) == 8, "plug-in record layout");
static_assert(offsetof(NQDriverInfo, type) == 16, "plug-in record layout");
static_assert(offsetof(NQDriverInfo, instantiate) == 24, "plug-in record layout");
static_assert(offsetof(NQDriverInfo, setSysFuncs) == 40, "plug-in record layout");

// The exported entry point of a driver plug-in.
typedef NQDriverInfo** (*NQGetDriversFunc)();
#define NQ_GET_DRIVERS_SYMBOL "GetDrivers"

// Plug-ins declare it with this macro so the name is exported unmangled.
#define NQ_DRIVER_EXPORT extern "C" __attribute__((visibility("default")))
