// Test hooks of the headless render driver. The plug-in exports them under
// their C names beside GetDrivers; the static library of the same driver
// defines them as ordinary functions. Everything they touch is plug-in wide:
// one trace for all driver objects, one queue of injected window events, and
// the settings that new driver objects start from.
//
// The trace, while switched on (NQGLHeadless_SetTraceEnabled; off at load),
// holds one line per driver call, the operation's name followed by
// its arguments ("SetFieldOfView 60", "CreateTexture 64x64 0x0 -> tex1"), in
// call order. Floats print with %g; driver objects print as their kind and a
// number counted per driver object from 1 (tex1, vb2, prog3), never as an
// address, so equal call sequences give equal traces in every run. Creating
// and destroying a driver object through the plug-in record adds the lines
// "Instantiate" and "Destroy". The trace keeps at most 32 MiB: past that the
// older half is dropped, so a client left running does not grow without end.
//
// Injected events wait in the queue until some driver object's PumpEvents
// delivers them, in order, to the handlers registered on that object;
// ProcessEvents never delivers (in multithreaded mode only the main thread
// pumps the window). A quit request makes ProcessEvents and PumpEvents of
// every live driver object return 0; a new object starts without it.
#pragma once

#include <dlfcn.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "nq/supervisor/nqgl.h"

struct NQDriverInfo;
struct NQSysFuncs;

// The plug-in's file name below the build's "drivers" directory.
#define NQGLHEADLESS_FILE "nqglheadless.so"

enum NQGLHeadlessEventKind : int32_t {
    NQGLHEADLESS_CHAR = 1,            // code
    NQGLHEADLESS_KEY = 2,             // code, down, flags
    NQGLHEADLESS_MOUSE_MOVE = 3,      // flags, x, y, x2, y2
    NQGLHEADLESS_MOUSE_BUTTON = 4,    // code (the button word), flags, x, y, x2, y2
    NQGLHEADLESS_DISPLAY_CHANGE = 5,  // a device reset
    NQGLHEADLESS_DRIVER_EVENT = 6,
};

struct NQGLHeadlessEvent {
    int32_t kind;
    int32_t code;
    int32_t down;
    uint32_t flags;
    float x, y, x2, y2;
};

extern "C" {

// Copies the trace, lines ended by '\n', into buffer (at most size - 1 bytes
// and a terminating zero; nothing when size is 0) and returns its full length.
size_t NQGLHeadless_CopyTrace(char* buffer, size_t size);
void NQGLHeadless_ClearTrace(void);
void NQGLHeadless_InjectEvent(const NQGLHeadlessEvent* event);
void NQGLHeadless_RequestQuit(void);
// The next count SetDisplayMode calls fail (return 0, nothing changes).
void NQGLHeadless_FailSetDisplayMode(int count);
// The next count BeginUpdate calls of vertex, index or constant buffers fail
// (return 0, nothing is handed out).
void NQGLHeadless_FailBufferUpdates(int count);
// What IsValid answers for driver objects created from now on (default 1).
void NQGLHeadless_SetIsValid(int result);
// The mode list of driver objects created from now on (at most 64 modes;
// default 640x480, 800x600, 1024x768, 1280x1024, 1920x1080, all 32 bits).
void NQGLHeadless_SetVideoModes(const NQGLVideoMode* modes, int count);
// The display size new driver objects report before their first mode change
// (default 1024x768x32).
void NQGLHeadless_SetDesktop(int width, int height, int depth);
// Name (at most 63 characters) and priority of the published record (default
// "Headless", 10). The loader reads the record when it scans, so a test that
// wants two headless drivers loads two copies of the file under different
// names and sets each copy's record before the scan.
void NQGLHeadless_SetRecord(const char* name, int priority);
// The services handed over by the engine's setSysFuncs call, or null.
NQSysFuncs* NQGLHeadless_SysFuncs(void);
// Driver objects made through the record and not yet destroyed.
int NQGLHeadless_LiveInstances(void);
// Copies at most size bytes of the texture's pixels (top level, rows top
// first) into out and returns the texture's byte size; -1 when no live
// driver object made the handle. The pixels of a render target are drawn
// from what was recorded into it first; 0 when there is no memory for them.
long NQGLHeadless_ReadTexture(NQGLTexture* texture, void* out, size_t size);
// Nonzero: DrawPrimitive lines end with " [...]", a checksum of each array
// slot of the primitive as its kind uses it ("-" for an absent array),
// DrawBuffers lines with " indices #xxxxxxxx" when the primitive carries an
// index list, and SetMaterial lines with the material's flag word, its eight
// texture slots in brackets ("-" empty, "null" not loaded) and its nineteen
// values (diffuse, ambient, specular and factor colours, specular power,
// illumination, alpha reference):
//   "SetMaterial material 0x10 [tex1 - - - - - - -] 1 1 1 1 ... 8 0 0.5"
// Off by default.
void NQGLHeadless_SetTraceDetail(int on);
// 1: the trace records every driver call from now on; 0: it records nothing
// (and no checksums are taken for it). Off at load and after a reset, so a
// run whose trace nobody reads keeps none: a test that reads it switches it
// on first.
void NQGLHeadless_SetTraceEnabled(int on);
// EndFrame calls of all driver objects so far. Cheap to poll: a program can
// watch for its first frame without copying the trace.
uint64_t NQGLHeadless_FramesEnded(void);
// Thread CPU time that driver objects have spent so far allocating, filling,
// copying and drawing frame and texture pixels (the stand-in's own pixel
// work, which a real driver leaves to the GPU), in nanoseconds, summed over
// all threads. Frames are drawn only when something reads them, so a client
// that reads none adds little here.
uint64_t NQGLHeadless_PixelWorkNanoseconds(void);
// Bytes of pixel memory that driver objects hold now: textures made from
// images, and frames and render targets that something has read or drawn
// into pixels (a frame only recorded holds none).
uint64_t NQGLHeadless_PixelMemoryBytes(void);
// Back to the defaults above: trace, queue, quit request, failure count,
// frame and pixel-work counters cleared, trace recording and detail off.
void NQGLHeadless_Reset(void);

}  // extern "C"

// The driver's record, for tests that link the static library and want the
// driver object without loading the plug-in.
NQDriverInfo* NQGLHeadlessRecord();

// The hooks as function pointers, for tests that reach a loaded plug-in.
struct NQGLHeadlessHooks {
    decltype(&NQGLHeadless_CopyTrace) CopyTrace = nullptr;
    decltype(&NQGLHeadless_ClearTrace) ClearTrace = nullptr;
    decltype(&NQGLHeadless_InjectEvent) InjectEvent = nullptr;
    decltype(&NQGLHeadless_RequestQuit) RequestQuit = nullptr;
    decltype(&NQGLHeadless_FailSetDisplayMode) FailSetDisplayMode = nullptr;
    decltype(&NQGLHeadless_FailBufferUpdates) FailBufferUpdates = nullptr;
    decltype(&NQGLHeadless_SetIsValid) SetIsValid = nullptr;
    decltype(&NQGLHeadless_SetVideoModes) SetVideoModes = nullptr;
    decltype(&NQGLHeadless_SetDesktop) SetDesktop = nullptr;
    decltype(&NQGLHeadless_SetRecord) SetRecord = nullptr;
    decltype(&NQGLHeadless_SysFuncs) SysFuncs = nullptr;
    decltype(&NQGLHeadless_LiveInstances) LiveInstances = nullptr;
    decltype(&NQGLHeadless_ReadTexture) ReadTexture = nullptr;
    decltype(&NQGLHeadless_SetTraceDetail) SetTraceDetail = nullptr;
    decltype(&NQGLHeadless_SetTraceEnabled) SetTraceEnabled = nullptr;
    decltype(&NQGLHeadless_FramesEnded) FramesEnded = nullptr;
    decltype(&NQGLHeadless_PixelWorkNanoseconds) PixelWorkNanoseconds = nullptr;
    decltype(&NQGLHeadless_PixelMemoryBytes) PixelMemoryBytes = nullptr;
    decltype(&NQGLHeadless_Reset) Reset = nullptr;
};

// Fills hooks from a loaded copy of the plug-in; false when a hook is missing.
inline bool NQGLHeadlessResolveHooks(void* handle, NQGLHeadlessHooks* hooks)
{
    auto find = [handle](auto& slot, const char* name) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(handle, name));
        return slot != nullptr;
    };
    return handle && find(hooks->CopyTrace, "NQGLHeadless_CopyTrace") &&
           find(hooks->ClearTrace, "NQGLHeadless_ClearTrace") &&
           find(hooks->InjectEvent, "NQGLHeadless_InjectEvent") &&
           find(hooks->RequestQuit, "NQGLHeadless_RequestQuit") &&
           find(hooks->FailSetDisplayMode, "NQGLHeadless_FailSetDisplayMode") &&
           find(hooks->FailBufferUpdates, "NQGLHeadless_FailBufferUpdates") &&
           find(hooks->SetIsValid, "NQGLHeadless_SetIsValid") &&
           find(hooks->SetVideoModes, "NQGLHeadless_SetVideoModes") &&
           find(hooks->SetDesktop, "NQGLHeadless_SetDesktop") &&
           find(hooks->SetRecord, "NQGLHeadless_SetRecord") &&
           find(hooks->SysFuncs, "NQGLHeadless_SysFuncs") &&
           find(hooks->LiveInstances, "NQGLHeadless_LiveInstances") &&
           find(hooks->ReadTexture, "NQGLHeadless_ReadTexture") &&
           find(hooks->SetTraceDetail, "NQGLHeadless_SetTraceDetail") &&
           find(hooks->SetTraceEnabled, "NQGLHeadless_SetTraceEnabled") &&
           find(hooks->FramesEnded, "NQGLHeadless_FramesEnded") &&
           find(hooks->PixelWorkNanoseconds, "NQGLHeadless_PixelWorkNanoseconds") &&
           find(hooks->PixelMemoryBytes, "NQGLHeadless_PixelMemoryBytes") &&
           find(hooks->Reset, "NQGLHeadless_Reset");
}

// Fills hooks from the plug-in file at path, which something (the engine's
// loader, the test) has already loaded; false when it is not loaded. The
// reference taken here is kept, as the engine keeps its plug-ins loaded.
inline bool NQGLHeadlessResolveHooks(const char* path, NQGLHeadlessHooks* hooks)
{
    return NQGLHeadlessResolveHooks(dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD), hooks);
}

// The trace, one entry per line without its line end.
inline std::vector<std::string> NQGLHeadlessTraceLines(decltype(&NQGLHeadless_CopyTrace) copyTrace)
{
    std::string text;
    for (size_t want = copyTrace(nullptr, 0);;) {
        text.resize(want + 1);
        size_t got = copyTrace(text.data(), text.size());
        if (got <= want) {
            text.resize(got);
            break;
        }
        want = got;  // lines arrived between the two calls
    }
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}
