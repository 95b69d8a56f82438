// Demo recording and playback: a demo is a snapshot of the world followed by
// the network items that reached the client, each with its arrival time.
// Played back, the snapshot rebuilds the scene and the items go to the
// event sink (the ClientEngine) at their recorded times. Demos are read
// through the archive layer; recordings are written to a plain file inside
// the data directory. Game thread only.
#pragma once

#include <cstdint>

class EventIF;
class Object;
struct lua_State;

// Records larger than this end the demo as corrupt.
constexpr uint32_t kDemoRecordBytes = 2048;
// Every recorded object becomes remote during playback.
constexpr uint16_t kDemoPlaybackNode = 32765;

bool StartDemo(const char* name, uint32_t durationMs, bool quiet, uint32_t prerollMs, int unused);
// 0 to go on, non-zero when the demo is over.
int StepDemo(uint32_t nowMs);
void EndDemo(bool final);
bool IsDemoPlaying();
Object* GetDemoFollowedObject();

// Recording: false when the name is refused or the file cannot be made.
bool StartRecording(const char* name);
void StopRecording();
bool IsRecording();

// Where played items go; null restores the ClientEngine.
void SetDemoEventSink(EventIF* sink);

// The frame's demo step: StepDemo while a demo plays, EndDemo when over.
void StepDemoFrame(uint32_t nowMs);

// Lua: Game.StartRecording, StopRecording, StartPlayback, EndPlayback.
int Lua_StartRecording(lua_State* L);
int Lua_StopRecording(lua_State* L);
int Lua_StartPlayback(lua_State* L);
int Lua_EndPlayback(lua_State* L);
