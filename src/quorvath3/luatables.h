// The client's smaller Lua tables — nqrender, nqsound, SharedPreferences,
// Analytics, OVR, TextToSpeech, SpeechToText — and the Game functions of
// the display class, preferences, flight mode, desired speed, bind lookups
// and the client's version. Many answer fixed values on this desktop
// platform, so that the same scripts run everywhere. Game thread only.
#pragma once

#include <cstdint>

struct lua_State;

// The module tables in their order: nqinterface, nqrender, nqsound,
// SharedPreferences, Analytics, OVR, TextToSpeech, SpeechToText (one
// luaL_register each).
void RegisterClientModuleTables(lua_State* L);
// The Game functions of these tables, added one by one.
void RegisterClientGameFunctions(lua_State* L);
// Table TestDriver: window events queued in the headless render driver, for
// scripts that act as the person at the keyboard and mouse
// (drivertestlua.cpp).
void RegisterTestDriverLuaFunctions(lua_State* L);

// The sound flags NQLoadSound gives a definition table, and its loop count.
struct SoundDefinitionFlags {
    int flags;
    int loopCount;
};
// The flags and loop count of the sound definition table at index (a
// positive stack index).
SoundDefinitionFlags ReadSoundDefinitionFlags(lua_State* L, int index);
enum : int {
    kSoundFlagStereo = 1,
    kSoundFlagLoop = 2,
    kSoundFlag16Bit = 4,
    kSoundFlagLoopForever = 8,
    kSoundFlagStream = 16,
    kSoundFlagVocal = 32,
};
