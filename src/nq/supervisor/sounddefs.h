// Sound definitions: the table of named sounds read from the definitions
// file ("dat/sndtable.dat") or defined from scripts, and the music
// definition every music voice refers to. The NQSupervisor members that
// create, start and reap voices and play music are declared in supervisor.h
// and defined in sounddefs.cpp.
//
// Definitions file, read with the archive layer's token reader:
//
//   sound <name> <file> {
//       rate 22050  channels 2  loop -5  width 16  muteinstation 1
//       preload 1  biasdist 3000  stream 1
//   }
//   ... repeated; an unknown key is skipped with its value.
//
// Ownership: the table owns its definitions, their name and file-name
// strings and their shared (prototype) voices. It exists while the sound
// system runs and is touched only on the game thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class NQSoundSource;

enum : int {
    SNDF_STEREO = 0x1,
    SNDF_LOOP = 0x2,
    SNDF_16BIT = 0x4,
    SNDF_STREAM = 0x10,
    SNDF_VOCAL = 0x20,
    SNDF_MUTEINSTATION = 0x40,
};

struct NQSoundDef {
    char* name;              // owned (the music definition's points at the music-name buffer)
    char* filename;          // owned, may be null
    NQSoundSource* shared;   // prototype voice, owned, null until created
    uint64_t frames;         // 0 until the sample is loaded or the stream opened
    int loopstart;
    float rate;              // Hz; 0 means the file's own rate
    int flags;
    int preload;
    float biasdist;
};

// The definitions table, ordered by byte-wise name comparison; null while
// the sound system is not running.
typedef std::map<std::string, NQSoundDef*> NQSoundDefTable;
NQSoundDefTable* GetSoundDefinitions();
// Creates the empty table and the music definition with its prototype voice
// (sound system start), and frees them again (shutdown).
void CreateSoundDefinitions();
void FreeSoundDefinitions();
// Reads a definitions file into the table and creates the preloaded
// definitions' shared voices: NQSupervisor::LoadSoundDefinitions. 1 when
// read, 0 when it cannot be opened, there is no table, or the progress
// ticker asked to stop.
int ReadSoundDefinitions(const char* path);
// The definition of name, or null.
NQSoundDef* FindSoundDef(const char* name);
// The music definition: name and file name are the music-name buffer.
NQSoundDef* GetMusicDef();
// The definition's prototype voice, created on first use: streamed for a
// streamed ".ogg" file, else in memory (which loads its sample now).
NQSoundSource* CreateSharedVoice(NQSoundDef* def);
