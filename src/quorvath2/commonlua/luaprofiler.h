// The Lua allocation profiler: attributes every live Lua allocation to the
// code position that made it, counts the bytes each position released (its
// garbage), and reports both.
//
// Two halves meet through a process-wide queue of allocation events:
//
//   recording allocator ──(while enabled)──> event queue ──> debug hook
//   (LuaRecordingAlloc on the state)                         (call, return,
//                                                            line events)
//
// The hook drains the queue, charging each event to the current context,
// then moves the context to the code position of the hook event. Turning it
// on is the caller's choice: create the state with LuaRecordingAlloc, call
// EnableLuaAllocProfile, and write the report when wanted. The game itself
// never does. Game thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <lua.hpp>

struct LuaAllocEvent {
    void* ptr;
    void* newptr;
    uint64_t size;
    char kind;  // 'a' allocation, 'r' reallocation, 'f' release
    char pad[7];
};
static_assert(sizeof(LuaAllocEvent) == 32, "an allocation event is 32 bytes");

// realloc, recording {ptr, newptr, newSize, 'r'} (or {newptr, null, newSize,
// 'a'} for a null ptr) while enabled. A failed reallocation records nothing:
// the old block is still the live one.
void* RecordingRealloc(void* ptr, size_t oldSize, size_t newSize);
// Records {ptr, null, size, 'f'} while enabled (for a non-null ptr), then
// frees ptr.
void RecordingFree(void* ptr, size_t size);
// The two above as a lua_Alloc (a new size of 0 releases).
void* LuaRecordingAlloc(void* ud, void* ptr, size_t oldSize, size_t newSize);

void SetAllocRecording(int flag);
// Copies the front event out and removes it; false when the queue is empty.
bool PopAllocEvent(LuaAllocEvent* out);

// The profile state: live blocks by pointer, garbage by context, and the
// current context ("(init)" at creation).
void CreateLuaAllocProfile();
void DestroyLuaAllocProfile();
// Enables recording and installs the hook (call, return and line events).
void EnableLuaAllocProfile(lua_State* L);
// Writes the live blocks grouped by context and the garbage per context,
// each ordered by bytes ascending.
void ReportLuaAllocProfile(FILE* file);
