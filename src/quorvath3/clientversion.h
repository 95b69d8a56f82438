// The client's version as the version file "quorvath.lfv" states it.
//
// The file is text, lines of at most 127 characters:
//
//   v<version>            the version itself: taken, reading stops
//   %08x %127s            key (hexadecimal) and value:
//                           key 0             value is the version so far
//                           K1, K2, K3 or K4  value is the version, stop
//                           other keys        skipped
//   anything else         (fewer than two fields) stops the reading
//
// The line keys are HashBytes chains over the platform's words:
//   P = hash("linux64", 0xacce55ed); C = hash("common", P)
//   K1 = C; K2 = hash("pvr", C)
//   K3 = hash("parts", hash("etc1", P)); K4 = hash("parts", hash("astc", P))
// No file, an empty one, or no value gives "???".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct VersionFileKeys {
    uint32_t k1, k2, k3, k4;
};
const VersionFileKeys& GetVersionFileKeys();

// The version of the text (the file's contents); "???" when it gives none.
// The result is at most 127 characters, written to buffer (size >= 128).
void ParseVersionText(const char* text, size_t length, char* buffer, size_t size);

// The text of a version file naming version: the key-0 line and this
// platform's common key K1. A version reads back whole when it has at most
// kMaxWrittenVersion characters and no blanks.
constexpr size_t kMaxWrittenVersion = 118;
std::string MakeVersionFileText(const char* version);

// Game.GetClientVersion: the version of "quorvath.lfv" in the working
// directory, read once and cached for the rest of the process.
const char* GetClientVersion();
// Empties the cache (tests).
void ResetClientVersionCache();
