// Sample files: load_sample turns a definition's file into 32-bit float
// samples (Ogg Vorbis decoded whole, RIFF/WAVE PCM, or headerless raw data
// described by the definition's flags) and keeps them in a process-wide
// cache by file name, so every file is read at most once per run. Also the
// WAV reader and the sound-capture file of "sndrecordstart",
// "sndrecordstop" and "sndrecordtoggle".
//
// RIFF/WAVE as read (little-endian):
//   "RIFF" u32 size "WAVE", then chunks: id[4] u32 size, size bytes of body
//   "fmt " u16 tag (1 = PCM) u16 channels u32 rate u32 byterate
//          u16 blockalign u16 bits [rest of a longer body skipped]
//   "data" samples; other chunks skipped; no pad byte after an odd size.
// A "data" chunk is read only after a PCM "fmt " chunk of 1 or 2 channels;
// 8-bit samples are unsigned, 16, 24 and 32-bit signed.
//
// Capture file (44 bytes, then 16-bit stereo frames of the mixer's output):
//   "RIFF" u32 data+36 "WAVE" "fmt " u32 16 u16 1 u16 2 u32 44100
//   u32 176400 u16 4 u16 16 "data" u32 data bytes
// The sizes are 0 until the capture is finished.
#pragma once

#include <cstdint>

struct NQSoundDef;
struct RaylibFile;

struct WaveInfo {
    int channels;
    int frames;
    int rate;
    int bits;
    unsigned char* data;  // the data chunk's bytes (NQMalloc), owned by the caller
    uint64_t bytes;       // bytes of data actually read
};

// The definition's samples (owned by the cache), or null. Sets the
// definition's frame count, its rate when it had none, and SNDF_STEREO and
// SNDF_16BIT from the file.
float* load_sample(NQSoundDef* def);
// Frees every cached buffer and the cache.
void FreeSampleCache();
// The cached entry of a file name: true and the values when it is cached.
bool GetCachedSample(const char* filename, float** data, float* rate, int* channels, uint64_t* frames);

// 1: read (data may still be absent), 0: cannot be opened, -1: not RIFF/WAVE.
int LoadWave(const char* name, WaveInfo* info);
// The same on an open file at its start: 0 when the first 8 bytes cannot be
// read, -1 when not RIFF/WAVE or its format is refused, else the RIFF size
// (0 when a chunk read hit the end of the file).
int ReadWave(RaylibFile* f, WaveInfo* info);
// Bytes consumed; -1 for a refused format chunk or a data chunk without
// one before it.
int ReadWaveChunk(RaylibFile* f, WaveInfo* info);
// Converts info's data to floats (frames x channels, NQMalloc); null for a
// sample width that is not 8, 16, 24 or 32 bits.
float* ConvertWaveSamples(const WaveInfo* info);

// Capture of the mixer's output. start non-zero opens a new capture file
// (soundout, soundout.01.wav, ... in the data directory); 0 finishes it.
void SetSoundCapture(int start);
void ToggleSoundCapture();
void StartSoundCapture();
void StopSoundCapture();
// The open capture file's path, or null.
const char* GetSoundCapturePath();
// Appends n frames of 16-bit stereo to the open capture (audio thread,
// inside the mixer); nothing when none is open.
void WriteSoundCapture(const int16_t* frames, int n);
