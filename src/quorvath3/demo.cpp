// Demo files: recording and playback.
//
// All integers little-endian:
//
//   +----------+-----------+----------+----------+-----------+----------+-----------+---------
//   | start ms | sector id | node u16 | R u32    | R objects | L u32    | L objects | traffic ...
//   | u32      | u32       | (ignored)| count    |           | count    |           | to EOF
//   +----------+-----------+----------+----------+-----------+----------+-----------+---------
//
//   object record:  node u16 | id u16 | type u32 (bit 15: followed) | bits u32 | (bits+7)/8 bytes
//   traffic record: marker u32 | time ms u32 | kind u32 | fields, each u32:
//     0 game event     source | bits | bytes
//     1 object add     node | id | type | bits | bytes
//     2 object remove  node | id
//     3 object update  node | id | bits | bytes
//   marker 1: an item that arrived (played back); marker 2: an item this
//   client sent (the network client records those too; skipped).
//
// Malformed input: a record whose data would exceed 2048 bytes, or an
// unknown marker or kind, ends the demo as corrupt with a log line; object
// counts that the rest of the file cannot hold refuse the demo; a file that
// stops inside a record ends the demo at that point.
//
// Playback: not playing --StartDemo--> playing --StepDemo over, EndPlayback,
// or the end of the frame loop (final)--> EndDemo --> not playing.
#include "quorvath3/demo.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <lua.hpp>
#include <string>

#include "nq/encode/encbuf.h"
#include "nq/input/inputmanager.h"
#include "nq/kernel/clock.h"
#include "nq/kernel/gamelog.h"
#include "nq/kernel/memfile.h"
#include "nq/kernel/raylib.h"
#include "nq/net/eventloop.h"
#include "nq/supervisor/supervisor.h"
#include "nq/utils/mtrand.h"
#include "quorvath2/common/itemdefs.h"
#include "quorvath2/commonlua/luahost.h"
#include "quorvath2/oe/objectdef.h"
#include "quorvath2/oe/objectmanager.h"
#include "quorvath2/oeobjects/stdship.h"
#include "quorvath3/benchmark.h"
#include "quorvath3/clientconsole.h"
#include "quorvath3/clientengine.h"
#include "quorvath3/clientcalls.h"
#include "quorvath3/clientstate.h"
#include "quorvath3/fixedres.h"
#include "quorvath3/gameframe.h"
#include "quorvath3/luainterface.h"
#include "quorvath3/playercamera.h"
#include "quorvath3/safepath.h"
#include "quorvath3/turretseat.h"

namespace {

constexpr const char* kTickerFile = "../quorvath3/dogame";
constexpr uint32_t kObjectRecordHeader = 12;
constexpr uint32_t kFollowedBit = 0x8000;
constexpr int32_t kPrerollStepMs = 64;
constexpr float kPrerollStepSeconds = 0.064f;
constexpr int kEventKindContext = 2;

// An EncodeBuffer over the record memory, set to a known bit length.
class RecordBuffer : public EncodeBuffer {
public:
    RecordBuffer() { SetData(bytes, sizeof bytes); }
    void SetBits(uint32_t bits)
    {
        m_len = static_cast<int>((bits + 7) / 8);
        m_lastbits = static_cast<int>(bits % 8);
        m_ptr = 0;
        m_bit = 7;
    }
    uint8_t bytes[kDemoRecordBytes];
};

enum class Read { Ok, End, Corrupt };

struct Playback {
    RaylibFile* file = nullptr;
    std::string name;
    long size = 0;
    bool playing = false;
    uint32_t startMs = 0;
    uint32_t endMs = 0;
    bool hasEnd = false;
    Object* followed = nullptr;  // counted reference
    RecordBuffer buffer;
};

Playback g_demo;
FILE* g_recording = nullptr;
EventIF* g_sink = nullptr;

EventIF* Sink() { return g_sink ? g_sink : GetClientEngine(); }

bool ReadU32(RaylibFile* f, uint32_t* v)
{
    uint8_t b[4];
    if (rlread(b, 4, f) != 4)
        return false;
    *v = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    return true;
}

bool ReadU16(RaylibFile* f, uint32_t* v)
{
    uint8_t b[2];
    if (rlread(b, 2, f) != 2)
        return false;
    *v = b[0] | (b[1] << 8);
    return true;
}

long Remaining() { return g_demo.size - rlftell(g_demo.file); }

// The data of a record into the buffer; its size is computed in 64 bits so
// that a bit count near 2^32 cannot wrap to a small one.
Read ReadData(uint32_t bits)
{
    uint64_t bytes = (static_cast<uint64_t>(bits) + 7) / 8;
    if (bytes > kDemoRecordBytes) {
        LogOrPrintf("Demo %s: a record of %llu bytes is corrupt; the demo ends.\n", g_demo.name.c_str(),
                    static_cast<unsigned long long>(bytes));
        return Read::Corrupt;
    }
    if (rlread(g_demo.buffer.bytes, static_cast<size_t>(bytes), g_demo.file) != bytes)
        return Read::End;
    g_demo.buffer.SetBits(bits);
    return Read::Ok;
}

struct ObjectRecord {
    uint32_t node = 0, id = 0, type = 0, bits = 0;
};

Read ReadObjectRecord(ObjectRecord* r)
{
    RaylibFile* f = g_demo.file;
    if (!ReadU16(f, &r->node) || !ReadU16(f, &r->id) || !ReadU32(f, &r->type) || !ReadU32(f, &r->bits))
        return Read::End;
    return ReadData(r->bits);
}

// A count of object records the rest of the file cannot hold is refused
// before any of them is read.
bool CountFits(uint32_t count)
{
    if (static_cast<uint64_t>(count) * kObjectRecordHeader <= static_cast<uint64_t>(Remaining()))
        return true;
    LogOrPrintf("Demo %s: %u object records cannot fit in the file; not played.\n", g_demo.name.c_str(), count);
    return false;
}

void RunChunk(const char* format, ...) __attribute__((format(printf, 1, 2)));
void RunChunk(const char* format, ...)
{
    lua_State* L = GetClientLuaState();
    if (!L)
        return;
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    int top = lua_gettop(L);
    if (luaL_loadstring(L, line) == 0)
        lua_pcall(L, 0, 0, 0);
    lua_settop(L, top);
}

void FullCollections(bool restart)
{
    lua_State* L = GetClientLuaState();
    if (!L)
        return;
    lua_gc(L, LUA_GCCOLLECT, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
    lua_gc(L, restart ? LUA_GCRESTART : LUA_GCSTOP, 0);
}

void SetFollowed(Object* object)
{
    if (object)
        object->AddRef();
    if (g_demo.followed)
        g_demo.followed->Release();
    g_demo.followed = object;
}

void SetInputSensors(bool on)
{
    if (InputManager* im = GetInputManager()) {
        im->SetAccelerometerEnabled(on);
        im->SetHeadFlightSuspended(!on);
    }
}

void CloseDemoFile()
{
    if (g_demo.file)
        rlfclose(g_demo.file);
    g_demo.file = nullptr;
}

// A start that cannot go on leaves everything as it was before the file
// was opened.
bool CancelStart()
{
    CloseDemoFile();
    SetFollowed(nullptr);
    SetInputSensors(true);
    return false;
}

bool OpenDemo(const char* name)
{
    g_demo.file = rlfopen(name, "rb", nullptr);
    if (!g_demo.file)
        return false;
    g_demo.name = name;
    rlfseek(g_demo.file, 0, SEEK_END);
    g_demo.size = rlftell(g_demo.file);
    rlfseek(g_demo.file, 0, SEEK_SET);
    return true;
}

// The world and the scene are cleared and the clock set to the recording's
// start; a loading tick before each group may cancel the start.
bool PrepareWorld(uint32_t startMs, uint32_t sector, bool quiet)
{
    static const int kLines[] = {3294, 3298, 3306, 3310, 3314};
    ObjectEngine* oe = GetClientObjectEngine();
    if (!ProgressTick(kTickerFile, kLines[0]))
        return false;
    if (oe)
        oe->Clear();
    if (!ProgressTick(kTickerFile, kLines[1]))
        return false;
    if (GameClock* clock = GetCurrentGameClock())
        clock->Reset(static_cast<int>(startMs));
    if (oe)
        oe->engine_time = static_cast<int32_t>(startMs);
    UninitializeLevelGraphics();
    if (!ProgressTick(kTickerFile, kLines[2]))
        return false;
    // The lights, links and octrees of the scene before start over.
    if (NQSupervisor* sv = CurrentSupervisor())
        sv->ResetLighting();
    if (!ProgressTick(kTickerFile, kLines[3]))
        return false;
    if (!quiet)
        InitializeLevelGraphics(static_cast<int>(sector), 0);
    return ProgressTick(kTickerFile, kLines[4]) != 0;
}

bool AddRecordedObject(const ObjectRecord& r)
{
    if (EventIF* sink = Sink()) {
        g_demo.buffer.BeginRead();
        sink->ObjectAdd(r.node, r.id, r.type, &g_demo.buffer);
    }
    return true;
}

bool ReadSnapshot(const char* name, uint32_t durationMs, bool quiet)
{
    uint32_t count = 0;
    if (!ReadU32(g_demo.file, &count) || !CountFits(count))
        return false;
    ObjectRecord r;
    for (uint32_t i = 0; i < count; ++i) {
        if (ReadObjectRecord(&r) != Read::Ok)
            return false;
        AddRecordedObject(r);
    }
    if (!ReadU32(g_demo.file, &count) || !CountFits(count))
        return false;
    SetFollowed(nullptr);
    bool ticking = count != 0 && !quiet;
    bool followAllowed = durationMs != 0 || strcmp(name, "first.tutorial.rec") != 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (ReadObjectRecord(&r) != Read::Ok)
            return false;
        AddRecordedObject(r);
        if (ticking && !ProgressTick(kTickerFile, 3393))
            return false;
        if ((r.type & kFollowedBit) && followAllowed)
            if (ObjectEngine* oe = GetClientObjectEngine())
                SetFollowed(oe->FindObject(MakeObjectKey(static_cast<uint16_t>(r.id), static_cast<uint16_t>(r.node))));
    }
    return true;
}

void Preroll(uint32_t startMs, uint32_t prerollMs)
{
    int64_t savedMode = GetClockOverrideMode();
    SetClockOverrideMode(kPrerollStepMs);
    GameClock* clock = GetCurrentGameClock();
    if (clock)
        clock->Reset(static_cast<int>(startMs));
    NQSupervisor* sv = CurrentSupervisor();
    for (uint32_t covered = 0; covered < prerollMs; covered += kPrerollStepMs) {
        if (clock)
            clock->Update();
        StepDemo(clock ? static_cast<uint32_t>(clock->GetTime()) : startMs + covered);
        StepObjectEngine();
        if (sv)
            sv->AnimateObjects(kPrerollStepSeconds);
        UpdateCamera(&GetCameraView(), kPrerollStepSeconds);
        UpdateSounds(kPrerollStepSeconds);
    }
    SetClockOverrideMode(savedMode);
    if (clock)
        clock->Reset(static_cast<int>(startMs + prerollMs));
    if (ObjectEngine* oe = GetClientObjectEngine())
        oe->engine_time = static_cast<int32_t>(startMs + prerollMs);
}

// The followed ship's health state is made whole and its speed limit raised
// through its command interface.
void PrepareFollowedShip(Object* ship, const char* name)
{
    ship->Do(1, nullptr);
    ShipHealth* health = nullptr;
    if (ship->Do(7, &health) && health) {
        uint32_t fields[sizeof(ShipHealth) / sizeof(uint32_t)];
        memcpy(fields, health, sizeof fields);
        fields[0] = fields[1] = fields[2] = 0;
        fields[4] = fields[3];
        ShipHealth copy;
        memcpy(&copy, fields, sizeof copy);
        ship->Do(58, &copy);
    }
    float limit = 1000000.0f;
    ship->Do(76, &limit);
    if (strcmp(name, "bigstation29.vm.rec") == 0) {
        int on = 1;
        ship->Do(124, &on);
    }
}

void FollowShip(const char* name, bool quiet)
{
    Object* ship = g_demo.followed;
    GetCameraView().eye = ship->position;
    SelectCameraMode(6, false);
    if (!quiet) {
        InventoryItemDefManager* items = InventoryItemDefManager::Get();
        EnterTurret(items ? items->GetItemType("Blaster01") : 0, ship, -1, -1);
    }
    ObjectDef* def = gObjectManager ? gObjectManager->GetDef(ship->type) : nullptr;
    const char* mesh = def ? def->GetParameter("MeshName") : nullptr;
    RunChunk("DemoStuff.meshname='%s'", mesh ? mesh : "");
    RunChunk("DemoStuff.shipmass=%f", ship->mass);
    RunChunk("DemoStuff.shipmaxspeed=200");
    PrepareFollowedShip(ship, name);
}

void CallDemoShipSpeed()
{
    lua_State* L = GetClientLuaState();
    if (!L || !g_demo.followed)
        return;
    lua_getfield(L, LUA_GLOBALSINDEX, "DemoShipSpeed");
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    const GVector& v = g_demo.followed->velocity;
    lua_pushnumber(L, std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z));
    CallWithTraceback(L, 1, 0);
}

Read DispatchGameEvent(EventIF* sink, uint32_t source, uint32_t bits, bool* over)
{
    RecordBuffer& buffer = g_demo.buffer;
    buffer.BeginRead();
    int kind = bits > 0 ? buffer.GetUInt8(kEventKindContext) : -1;
    if (kind == 15)
        *over = true;
    else if (kind != 6 && kind != 12 && sink) {
        buffer.BeginRead();
        sink->GameEvent(&buffer, source, 0);
    }
    return Read::Ok;
}

// One traffic record after its marker and time; played when `play`.
Read ReadTraffic(bool play, bool* over)
{
    RaylibFile* f = g_demo.file;
    uint32_t kind, node, id = 0, type = 0, bits = 0;
    if (!ReadU32(f, &kind) || !ReadU32(f, &node))
        return Read::End;
    if (kind > 3) {
        LogOrPrintf("Demo %s: unknown record kind %u; the demo ends.\n", g_demo.name.c_str(), kind);
        return Read::Corrupt;
    }
    if (kind != 0 && !ReadU32(f, &id))
        return Read::End;
    if (kind == 1 && !ReadU32(f, &type))
        return Read::End;
    if (kind != 2) {
        if (!ReadU32(f, &bits))
            return Read::End;
        Read data = ReadData(bits);
        if (data != Read::Ok)
            return data;
    }
    EventIF* sink = Sink();
    if (!play || !sink)
        return Read::Ok;
    g_demo.buffer.BeginRead();
    switch (kind) {
    case 0: return DispatchGameEvent(sink, node, bits, over);
    case 1: sink->ObjectAdd(node, id, type, &g_demo.buffer); break;
    case 2: sink->ObjectRemove(node, id); break;
    default: sink->ObjectUpdate(node, id, &g_demo.buffer); break;
    }
    return Read::Ok;
}

// Game-clock times wrap in 32 bits and a server's clock can put them
// anywhere in that range, so times are compared by their signed distance,
// and a demo without a duration has no end time at all.
bool EndReached(uint32_t now) { return g_demo.hasEnd && static_cast<int32_t>(g_demo.endMs - now) <= 0; }

// The due records of the frame; true when the demo is over.
bool ReadDueRecords(uint32_t now)
{
    RaylibFile* f = g_demo.file;
    while (!EndReached(now)) {
        uint32_t marker, time;
        if (!ReadU32(f, &marker) || !ReadU32(f, &time))
            return true;
        if (static_cast<int32_t>(time - now) > 0) {
            rlfseek(f, -8, SEEK_CUR);
            return false;
        }
        if (marker != 1 && marker != 2) {
            LogOrPrintf("Demo %s: unknown record marker %u; the demo ends.\n", g_demo.name.c_str(), marker);
            return true;
        }
        bool over = false;
        if (ReadTraffic(marker == 1, &over) != Read::Ok || over)
            return true;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------

bool StartDemo(const char* name, uint32_t durationMs, bool quiet, uint32_t prerollMs, int)
{
    SeedRandom(4732);
    int64_t loadStart = GetTimeMicroseconds();
    NQSupervisor* sv = CurrentSupervisor();
    if (gClientStartup.unloadTextures && sv)
        sv->EvictAllTextures();
    if (!name || !OpenDemo(name))
        return false;
    SetInputSensors(false);
    uint32_t startMs = 0, sector = 0, ownNode = 0;
    if (!ReadU32(g_demo.file, &startMs) || !ReadU32(g_demo.file, &sector) || !ReadU16(g_demo.file, &ownNode))
        return CancelStart();
    if (sector == 0)
        sector = 200;
    if (!PrepareWorld(startMs, sector, quiet))
        return CancelStart();
    RunChunk("DemoStuff.sectorid=%d", static_cast<int>(sector));
    if (ObjectEngine* oe = GetClientObjectEngine())
        oe->own_node = kDemoPlaybackNode;
    if (!ReadSnapshot(name, durationMs, quiet))
        return CancelStart();
    g_demo.startMs = startMs;
    g_demo.hasEnd = durationMs != 0;
    g_demo.endMs = startMs + durationMs;
    if (prerollMs)
        Preroll(startMs, prerollMs);
    if (g_demo.followed)
        FollowShip(name, quiet);
    g_demo.playing = true;
    if (!quiet) {
        RunChunk("DemoStuff.InitPlayback()");
        FireEvent("STARTDEMO");
    }
    FullCollections(false);
    // The load's render work (uploads, new targets) is part of the load, not
    // of the scene's first frames: in multithreaded mode it is only recorded
    // so far, and Finish waits until the render thread has done it.
    if (NQSupervisor* sv = CurrentSupervisor(); sv && sv->m_renderer)
        sv->m_renderer->Finish();
    if (!BenchmarkTimesLog().empty())
        MemFileAppendf(BenchmarkTimesLog().c_str(), "Scene %s load time: %u ms\n", name,
                       static_cast<uint32_t>((GetTimeMicroseconds() - loadStart) / 1000));
    BeginBenchmarkScene();
    if (GetClockOverrideMode() > 0 && GetTileGridSize() > 1)
        SetTiledCapture(true);
    return true;
}

int StepDemo(uint32_t now)
{
    if (!g_demo.file)
        return 1;
    if (GetClockOverrideMode() == -1)
        return 0;
    bool over = EndReached(now) || ReadDueRecords(now);
    CallDemoShipSpeed();
    return over ? 1 : 0;
}

void EndDemo(bool final)
{
    SetTiledCapture(false);
    if (g_demo.file) {
        EndBenchmarkScene(g_demo.name.c_str());
        CloseDemoFile();
    }
    SetFollowed(nullptr);
    LeaveTurret();
    SelectCameraMode(1, false);
    GetCameraState().viewOrientation = Matrix3{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    if (ObjectEngine* oe = GetClientObjectEngine())
        oe->Clear();
    SetInputSensors(true);
    g_demo.playing = false;
    if (!final)
        FireEvent("ENDDEMO");
    FullCollections(true);
}

bool IsDemoPlaying() { return g_demo.playing; }
Object* GetDemoFollowedObject() { return g_demo.followed; }
void SetDemoEventSink(EventIF* sink) { g_sink = sink; }

void StepDemoFrame(uint32_t now)
{
    if (g_demo.playing && StepDemo(now))
        EndDemo(false);
}

// ---------------------------------------------------------------------------
// Recording

namespace {

void WriteU32(FILE* f, uint32_t v)
{
    uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                    static_cast<uint8_t>(v >> 24)};
    fwrite(b, 1, 4, f);
}

// The recording is created inside the data directory and never through a
// symbolic link, so a script cannot make it overwrite another file.
FILE* CreateRecordingFile(const char* name)
{
    if (!IsSafeDataPath(name)) {
        LogOrPrintf("Refusing to record to %s: recordings stay inside the data directory.\n", name ? name : "(none)");
        return nullptr;
    }
    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return nullptr;
    FILE* f = fdopen(fd, "wb");
    if (!f)
        close(fd);
    return f;
}

}  // namespace

bool StartRecording(const char* name)
{
    FILE* f = CreateRecordingFile(name);
    if (!f)
        return false;
    StopRecording();
    GameClock* clock = GetCurrentGameClock();
    WriteU32(f, clock ? static_cast<uint32_t>(clock->GetTime()) : 0);
    WriteU32(f, static_cast<uint32_t>(GetCurrentSector()));
    if (ObjectEngine* oe = GetClientObjectEngine())
        oe->DumpScene(f);
    g_recording = f;
    if (NetworkIF* network = GetClientNetwork())
        network->recordFile = f;
    return true;
}

void StopRecording()
{
    if (NetworkIF* network = GetClientNetwork(); network && network->recordFile == g_recording)
        network->recordFile = nullptr;
    if (g_recording)
        fclose(g_recording);
    g_recording = nullptr;
}

bool IsRecording() { return g_recording != nullptr; }

// ---------------------------------------------------------------------------
// Lua

namespace {

// Seconds from a script as ms; not positive (or not a number) is 0.
uint32_t SecondsToMs(lua_State* L, int index)
{
    double seconds = lua_tonumber(L, index);
    if (!(seconds > 0))
        return 0;
    return seconds >= 2000000.0 ? 2000000000u : static_cast<uint32_t>(seconds * 1000);
}

}  // namespace

int Lua_StartRecording(lua_State* L)
{
    StartRecording(lua_tostring(L, 1));
    return 0;
}

int Lua_StopRecording(lua_State*)
{
    StopRecording();
    return 0;
}

int Lua_StartPlayback(lua_State* L)
{
    if (g_demo.playing)
        EndDemo(false);
    std::string name = lua_isstring(L, 1) ? lua_tostring(L, 1)
                                          : (gClientStartup.startupDemo ? gClientStartup.startupDemo : "");
    uint32_t duration = SecondsToMs(L, 2);
    bool quiet = lua_tointeger(L, 3) != 0;
    uint32_t preroll = SecondsToMs(L, 4);
    StartDemo(name.c_str(), duration, quiet, preroll, static_cast<int>(lua_tointeger(L, 5)));
    return 0;
}

int Lua_EndPlayback(lua_State* L)
{
    if (g_demo.playing)
        EndDemo(lua_tointeger(L, 1) != 0);
    return 0;
}
