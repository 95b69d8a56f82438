// The audio mixer and the sound system: the engine's SoundCallback, the
// playing lists and music voices it mixes, master gain with ducking, the
// peak limiter, and the settings the client's console variables drive. The
// NQSupervisor members that start, switch and stop sound output are defined
// beside the mixer in sound.cpp.
//
// Threads and locks:
//   - The driver's audio thread runs SuperSound::GetSamples, which holds the
//     sound mutex for the whole MixOutput. Everything else runs on the game
//     thread.
//   - The sound mutex guards the playing lists, the music voices, the
//     playlist, the mix buffers and the limiter. It exists from
//     NQSupervisor::InitSoundSystem to NQSupervisor::ShutdownSoundSystem.
//   - The sound-on flag, the volumes, the limiter switch and the ducking
//     state are atomics that the audio thread reads without the mutex.
//   - No sound mutex is held while a driver's CloseSound runs, so a driver
//     may join an audio thread that waits for that mutex.
//   - Voice parameters are changed from the game thread without the mutex.
#pragma once

#include <list>
#include <mutex>
#include <string>

#include "nq/supervisor/nqsounddriver.h"
#include "nq/supervisor/soundsource.h"

constexpr int kSoundOutputRate = 44100;  // frames per second
constexpr int kMixFrames = 4096;         // most frames one MixOutput mixes
constexpr int kMixChannels = 2;          // channels the mix buffers hold
constexpr int kMaxDuckCount = 10000;

// The engine's sample source; stateless, all mixer state is process-wide.
class SuperSound : public SoundCallback {
public:
    // Refuses (0, nothing written) a negative frame count or a channel
    // distance other than 2; while sound is off returns frames at once
    // without writing; otherwise MixOutput under the sound mutex.
    int GetSamples(void* out, nq_snd_fmt fmt, int frames, int channels) override;
};

// The mixing step: mixes min(frames, 4096) frames of music, effect and vocal
// voices and writes them to out (floats for format 6, 16-bit otherwise; out
// may be null to advance the voices only). Returns the frames mixed, or 0
// for a refused request (frames < 0, channels != 2). The caller holds the
// sound mutex whenever it exists; ending the music releases it for a moment.
int MixOutput(void* out, nq_snd_fmt fmt, int frames, int channels);

// Ducking: the floor the master gain falls to while muted (clamped to 0..1;
// returns the argument), and the mute requests of the client and of vocal
// voices. MuteSound returns the new gain ramp per output frame.
float SetSoundDuckingLevel(float level);
float GetSoundDuckingLevel();
float MuteSound(int mute, int immediately);
// Current duck count and master gain, for the sound list and tests.
int GetSoundDuckCount();
float GetSoundMasterGain();

// Settings behind "snd_volume", "snd_musicvolume", "snd_performAudioLimiting",
// "snd_mixahead" and "snd_vel". Setters clamp as the console does: volumes to
// 0..1, mix-ahead to 0..5 seconds (the push lead becomes 44100 times it,
// truncated).
void SetSoundVolume(float volume);
float GetSoundVolume();
void SetMusicVolume(float volume);
float GetMusicVolume();
void SetAudioLimiting(int on);
int GetAudioLimiting();
void SetSoundMixAhead(float seconds);
float GetSoundMixAhead();
int GetSoundMixAheadFrames();
void SetSoundVelocity(float velocity);
float GetSoundVelocity();

// Playing lists, music voices and playlist. Guarded by the sound mutex;
// changed only on the game thread except where the mixer steps the playlist
// or ends the music.
struct SoundPlayState {
    std::list<NQSoundHandle*> effects;  // newest first; one reference each
    std::list<NQSoundHandle*> vocals;   // newest first; one reference each
    NQSoundSource* music = nullptr;          // current track, owned
    NQSoundSource* previousMusic = nullptr;  // fading out, owned
    NQSoundSource* musicPrototype = nullptr; // cloned for every track, owned
    char musicName[256] = {};                // file of the last started track
    std::list<std::string> playlist;
    // The entry to play next; end() (the list's head) means no track follows.
    std::list<std::string>::iterator playlistCursor = playlist.end();
};
SoundPlayState& GetSoundPlayState();

// 1 while the mixer may run.
int IsSoundOn();
// The sound mutex, or null while the sound system is not set up.
std::mutex* GetSoundMutex();
