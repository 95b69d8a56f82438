// The Lua allocation profiler.
#include "quorvath2/commonlua/luaprofiler.h"

#include <cstdlib>
#include <deque>
#include <map>
#include <string>
#include <utility>

#include "nq/kernel/nqmalloc.h"

namespace {

struct LiveBlock {
    size_t size;
    std::string context;
};

struct LuaAllocProfile {
    std::map<void*, LiveBlock> _allocmap;
    std::map<std::string, size_t> _garbage;
    std::string context = "(init)";
};

// Made before main by static initialisation, destroyed at exit.
std::deque<LuaAllocEvent> g_events;
// Nonzero while RecordingRealloc and RecordingFree queue events; only SetAllocRecording changes
// it.
int g_recording = 0;
// Null until CreateLuaAllocProfile. The hook drains the queue even while it is null, so events
// recorded with no profile are dropped and never charged.
LuaAllocProfile* allocprofinfo = nullptr;

const char kAssertFile[] = "quorvath2/commonlua/lallocprof";

// The new event is always the back element, which RecordingRealloc relies on when it completes the
// event after the call.
void Record(void* ptr, void* newptr, size_t size, char kind)
{
    LuaAllocEvent event{};
    event.ptr = ptr;
    event.newptr = newptr;
    event.size = size;
    event.kind = kind;
    g_events.push_back(event);
}

// ---- Charging events ----------------------------------------------------

void OnAllocate(const LuaAllocEvent& aev)
{
    // An address that is already live means an allocation was charged twice or its release was
    // never seen, so this asserts.
    if (allocprofinfo->_allocmap.find(aev.ptr) != allocprofinfo->_allocmap.end())
        NQAssertFail("allocprofinfo->_allocmap.find(aev.ptr)==allocprofinfo->_allocmap.end()", kAssertFile, 66);
    allocprofinfo->_allocmap[aev.ptr] = {aev.size, allocprofinfo->context};
}

void OnRelease(const LuaAllocEvent& aev)
{
    // An address that is not in the map (allocated before recording or before the profile existed)
    // is ignored, so no garbage is charged for it.
    auto it = allocprofinfo->_allocmap.find(aev.ptr);
    if (it == allocprofinfo->_allocmap.end())
        return;
    // The released bytes go to the context that allocated the block, not to the current one.
    allocprofinfo->_garbage[it->second.context] += it->second.size;
    allocprofinfo->_allocmap.erase(it);
}

// A block that shrinks keeps its context and leaves the difference as
// garbage; a block that grows is all garbage of its old context and a new
// block of the current one.
void OnReallocate(const LuaAllocEvent& aev)
{
    auto& live = allocprofinfo->_allocmap;
    auto it = live.find(aev.ptr);
    const size_t n = aev.size;
    // A block the profile never saw allocated is taken in at its new size, labelled "(init);"
    // followed by the current context.
    if (it == live.end()) {
        live[aev.newptr] = {n, "(init);\n         " + allocprofinfo->context};
        return;
    }
    const size_t s = it->second.size;
    const bool moved = aev.newptr != aev.ptr;
    if (n == s && !moved) {
        printf("useless realloc of %zu bytes in %s\n", s, allocprofinfo->context.c_str());
    } else if (n <= s) {
        allocprofinfo->_garbage[it->second.context] += s - n;
        if (!moved) {
            it->second.size = n;
            return;
        }
        // The old map entry is erased before the new address is inserted, so a moved block keeps
        // its old context under the new key.
        if (live.find(aev.newptr) != live.end())
            NQAssertFail("allocprofinfo->_allocmap.find(aev.newptr)==allocprofinfo->_allocmap.end()", kAssertFile, 95);
        LiveBlock block{n, std::move(it->second.context)};
        live.erase(it);
        live[aev.newptr] = std::move(block);
    } else {
        allocprofinfo->_garbage[it->second.context] += s;
        live.erase(it);
        live[aev.newptr] = {n, allocprofinfo->context};
    }
}

// Any kind other than 'a', 'f' or 'r' is ignored.
void Charge(const LuaAllocEvent& aev)
{
    switch (aev.kind) {
    case 'a': OnAllocate(aev); break;
    case 'f': OnRelease(aev); break;
    case 'r': OnReallocate(aev); break;
    default: break;
    }
}

// ---- Contexts -----------------------------------------------------------

const char* NameOf(const lua_Debug& ar)
{
    return ar.name ? ar.name : "?";
}

// The code position of the function at `level`: "name [source:line]" for a
// Lua function; for a C function the same of the function at level 1 as its
// caller.
std::string DescribeLevel(lua_State* L, int level)
{
    // If no function runs at the level, the current context is returned unchanged. Long texts are
    // truncated to the 1024-byte buffer.
    lua_Debug ar;
    char text[1024];
    if (!lua_getstack(L, level, &ar))
        return allocprofinfo->context;
    lua_getinfo(L, "nSl", &ar);
    // A short_src of "[C]" marks a C function; only then is the caller looked up.
    if (std::string(ar.short_src) != "[C]") {
        snprintf(text, sizeof text, "%s [%s:%d]", NameOf(ar), ar.short_src, ar.currentline);
        return text;
    }
    lua_Debug caller;
    if (!lua_getstack(L, 1, &caller)) {
        snprintf(text, sizeof text, "%s (unknown C caller)", NameOf(ar));
        return text;
    }
    lua_getinfo(L, "nSl", &caller);
    snprintf(text, sizeof text, "%s called by %s [%s:%d]", NameOf(ar), NameOf(caller), caller.short_src,
             caller.currentline);
    return text;
}

// Tail returns leave the context as it is. On a return, level 0 is still the returning function,
// so level 1 (the function returned into) is described instead. With no level 1, the context is
// wrapped, e.g. "f [a.lua:3]" becomes "(unknown C caller of f [a.lua:3])".
void UpdateContext(lua_State* L, lua_Debug* event)
{
    if (event->event == LUA_HOOKTAILRET)
        return;
    int level = 0;
    if (event->event == LUA_HOOKRET) {
        lua_Debug probe;
        if (!lua_getstack(L, 1, &probe)) {
            allocprofinfo->context = "(unknown C caller of " + allocprofinfo->context + ")";
            return;
        }
        level = 1;
    }
    allocprofinfo->context = DescribeLevel(L, level);
}

// The queue is drained before the context moves, so allocations made since the last hook are
// charged to the position that was current while they happened.
void ProfileHook(lua_State* L, lua_Debug* event)
{
    LuaAllocEvent aev;
    while (PopAllocEvent(&aev)) {
        if (allocprofinfo)
            Charge(aev);
    }
    if (allocprofinfo)
        UpdateContext(L, event);
}

}  // namespace

// ---- Recording ------------------------------------------------------------

void* RecordingRealloc(void* ptr, size_t oldSize, size_t newSize)
{
    (void)oldSize;
    if (!g_recording)
        return realloc(ptr, newSize);
    // The event is queued first and completed after the call, so the old
    // address is never read once realloc may have freed it.
    Record(ptr, nullptr, newSize, ptr ? 'r' : 'a');
    // The reference is taken right after the push, and realloc does not touch the queue, so it
    // still names this event afterwards.
    LuaAllocEvent& event = g_events.back();
    void* newptr = realloc(ptr, newSize);
    // On failure the event is dropped. On success an 'a' event gets the new address as ptr and an
    // 'r' event gets it as newptr.
    if (!newptr)
        g_events.pop_back();
    else if (event.kind == 'r')
        event.newptr = newptr;
    else
        event.ptr = newptr;
    return newptr;
}

// A null ptr records nothing, and free(nullptr) does nothing.
void RecordingFree(void* ptr, size_t size)
{
    if (g_recording && ptr)
        Record(ptr, nullptr, size, 'f');
    free(ptr);
}

// This follows the lua_Alloc contract: a new size of 0 releases and returns null, and anything
// else reallocates.
void* LuaRecordingAlloc(void*, void* ptr, size_t oldSize, size_t newSize)
{
    if (newSize == 0) {
        RecordingFree(ptr, oldSize);
        return nullptr;
    }
    return RecordingRealloc(ptr, oldSize, newSize);
}

void SetAllocRecording(int flag)
{
    g_recording = flag;
}

// Events come out in the order they were recorded (FIFO).
bool PopAllocEvent(LuaAllocEvent* out)
{
    if (g_events.empty())
        return false;
    *out = g_events.front();
    g_events.pop_front();
    return true;
}

// ---- Profile state and report -------------------------------------------

void CreateLuaAllocProfile()
{
    // Any existing profile is discarded with all its data, and the context starts again at
    // "(init)".
    delete allocprofinfo;
    allocprofinfo = new LuaAllocProfile;
}

void DestroyLuaAllocProfile()
{
    delete allocprofinfo;
    allocprofinfo = nullptr;
}

// This does not create the profile. Without CreateLuaAllocProfile the hook only drains and drops
// events. Line events move the context on every executed line, and a count of 0 turns off count
// events.
void EnableLuaAllocProfile(lua_State* L)
{
    SetAllocRecording(1);
    lua_sethook(L, ProfileHook, LUA_MASKCALL | LUA_MASKRET | LUA_MASKLINE, 0);
}

// Example: live blocks of 16 and 48 bytes under "f [a.lua:3]" form one group of 64 bytes, labelled
// "f [a.lua:3] [2 blocks]". Groups and garbage are each printed smallest first. The garbage
// multimap holds pointers to keys of _garbage, which stays unchanged while the report runs.
void ReportLuaAllocProfile(FILE* file)
{
    if (!allocprofinfo)
        return;
    struct Group {
        size_t total = 0;
        unsigned blocks = 0;
    };
    std::map<std::string, Group> groups;
    size_t grandTotal = 0;
    for (const auto& [ptr, block] : allocprofinfo->_allocmap) {
        Group& g = groups[block.context];
        g.total += block.size;
        g.blocks++;
        grandTotal += block.size;
    }
    // multimap: equal totals keep the order in which they were inserted.
    std::multimap<size_t, std::string> byTotal;
    for (const auto& [context, g] : groups) {
        char label[512];
        snprintf(label, sizeof label, "%s [%u blocks]", context.c_str(), g.blocks);
        byTotal.emplace(g.total, label);
    }
    fprintf(file, "====== currently allocated: %lu bytes ======\n", static_cast<unsigned long>(grandTotal));
    for (const auto& [total, label] : byTotal)
        fprintf(file, "%8zu %s\n", total, label.c_str());
    fprintf(file, "\n====== garbage generated ======\n");
    std::multimap<size_t, const std::string*> garbage;
    for (const auto& [context, bytes] : allocprofinfo->_garbage)
        garbage.emplace(bytes, &context);
    for (const auto& [bytes, context] : garbage)
        fprintf(file, "%8zu %s\n", bytes, context->c_str());
}
