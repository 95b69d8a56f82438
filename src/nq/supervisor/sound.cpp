// The audio mixer and the sound system's start, driver switch and shutdown.
//
//   audio thread: driver -> SuperSound::GetSamples -> [sound mutex] MixOutput
//
//   MixOutput, n = min(frames, 4096):
//     music voice (overwrite, steps the playlist) --+
//     previous music voice (add, fading out) -------+--> main mix  --+
//     effect list voices (add) ---------------------+                |
//                                                                    v
//     vocal list voices (add) ----> vocal mix ----> out = main * limiter gain
//                                                         * master gain + vocal
//   Music and effects are ducked and limited; vocals are neither.
//
// Sound system states and the functions that move between them:
//
//   off --InitSoundSystem--> running --SwitchSoundDriver--> switching
//    ^                         |  ^                            |
//    |                         |  +------ a driver started ----+
//    +---ShutdownSoundSystem---+          no driver started ---+--> off
//
// While switching the sound-on flag is 0, so callbacks return at once. The
// old driver's CloseSound runs before the switch takes the sound mutex: a
// callback that passed the flag test just before it was cleared can still
// finish its mix, and the driver can join its audio thread.
#include "nq/supervisor/sound.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "nq/supervisor/sounddefs.h"
#include "nq/supervisor/soundlist.h"
#include "nq/supervisor/soundsample.h"
#include "nq/supervisor/supervisor.h"

namespace {

std::atomic<int> g_soundOn{0};
std::optional<std::mutex> g_soundMutex;
SuperSound* g_superSound = nullptr;

std::atomic<float> g_volume{1.0f};
std::atomic<float> g_musicVolume{1.0f};
std::atomic<int> g_limiting{1};
float g_mixAhead = 0.2f;
int g_mixAheadFrames = 8820;
float g_soundVelocity = 3000.0f;

// Ducking: changed by the game thread at any time, stepped per output frame.
std::atomic<float> g_duckFloor{0.25f};
std::atomic<float> g_masterGain{1.0f};
std::atomic<float> g_gainRamp{0.0f};
std::atomic<int> g_duckCount{0};

// Peak limiter, under the sound mutex. A peak at or above the level drops
// the gain to 1 / (peak + 0.05) at once; the gain holds for a second (while
// peaks stay above 0.9) and then climbs linearly back to 1 over one second.
struct Limiter {
    float level = 1.0f;
    float gain = 1.0f;
    float levelStep = 0.0f;
    float gainStep = 0.0f;
    int hold = 0;

    void Reset() { *this = Limiter(); }

    float Step(float left, float right)
    {
        float peak = std::fmax(std::fabs(left), std::fabs(right));
        if (hold > 0) {
            --hold;
        } else {
            gain -= gainStep;
            level -= levelStep;
            if (level < 1.0f)
                Reset();
        }
        if (peak >= level) {
            level = peak + 0.05f;
            hold = kSoundOutputRate;
            levelStep = (level - 1.0f) / kSoundOutputRate;
            gain = 1.0f / level;
            gainStep = (1.0f / level - 1.0f) / kSoundOutputRate;
        }
        if (double(peak) > 0.9)
            hold = kSoundOutputRate;
        return gain;
    }
};
Limiter g_limiter;

// Push painting, game thread. Positions count frames since the start and
// wrap at 2^32; they are compared by their signed difference.
uint32_t g_lastPlayCursor = 0;
uint32_t g_wrapCount = 0;
uint32_t g_writePosition = 0;

alignas(64) float g_mainMix[kMixFrames * kMixChannels];
alignas(64) float g_vocalMix[kMixFrames * kMixChannels];
int16_t g_captureMix[kMixFrames * kMixChannels];  // 16-bit copy for the capture file

SoundPlayState g_play;

float Clamp(float value, float low, float high)
{
    // NaN ends at low.
    return value > high ? high : (value > low ? value : low);
}

const char* DriverName(const NQDriverInfo* record)
{
    return record && record->name ? record->name : "(null)";
}

// Takes the sound mutex for a scope when the sound system is set up.
class SoundLock {
public:
    SoundLock() : mutex_(g_soundMutex ? &*g_soundMutex : nullptr)
    {
        if (mutex_)
            mutex_->lock();
    }
    ~SoundLock()
    {
        if (mutex_)
            mutex_->unlock();
    }
    SoundLock(const SoundLock&) = delete;
    SoundLock& operator=(const SoundLock&) = delete;

private:
    std::mutex* mutex_;
};

bool SoundRuns(const NQSupervisor* sv)
{
    return sv && sv->m_sounddriver && g_soundOn.load();
}

// Ends the music from inside MixOutput. StopMusic takes the sound mutex
// itself, so the mixer lets go of it meanwhile.
void StopMusicFromMixer()
{
    NQSupervisor* sv = CurrentSupervisor();
    if (!SoundRuns(sv) || !g_soundMutex)
        return;
    g_soundMutex->unlock();
    sv->StopMusic();
    g_soundMutex->lock();
}

// Starts the track at the playlist cursor and moves the cursor on, from the
// last entry back to the first. The cursor stands on an entry.
void StartTrackAtCursor()
{
    if (NQSupervisor* sv = CurrentSupervisor())
        sv->PlayMusicTrack(g_play.playlistCursor->c_str(), 1.0f);
    if (++g_play.playlistCursor == g_play.playlist.end())
        g_play.playlistCursor = g_play.playlist.begin();
}

bool PlaylistContinues()
{
    return !g_play.playlist.empty() && g_play.playlistCursor != g_play.playlist.end();
}

// Drops the failed track (the entry before the cursor) from the playlist.
// False when that was the cursor's own entry, which leaves no track to play.
bool DropFailedTrack()
{
    std::list<std::string>& list = g_play.playlist;
    auto failed = g_play.playlistCursor == list.begin() ? std::prev(list.end())
                                                        : std::prev(g_play.playlistCursor);
    bool wasCursor = failed == g_play.playlistCursor;
    list.erase(failed);
    if (wasCursor)
        g_play.playlistCursor = list.end();
    return !wasCursor;
}

// Mixes the music over the first n frames of the main mix, stepping the
// playlist when a track ends inside the call, and returns the frames it
// wrote. A playlist whose tracks all end without a frame would step for
// ever; after more silent starts in a row than it has entries the music
// stops.
int MixMusic(int n, int channels, float gain)
{
    int left = n;
    size_t silentStarts = 0;
    while (g_play.music) {
        int r = g_play.music->Mix(0, g_mainMix, channels, NQ_SND_FMT_F32_STEREO, 1, gain,
                                  (n - left) * channels, left);
        if (r >= left)
            return n;
        bool stop;
        if (r >= 0) {
            silentStarts = r == 0 ? silentStarts + 1 : 0;
            stop = !PlaylistContinues() || silentStarts > g_play.playlist.size();
            if (!stop)
                StartTrackAtCursor();
            left -= r;
        } else {
            stop = !PlaylistContinues() || !DropFailedTrack();
            if (!stop)
                StartTrackAtCursor();
        }
        if (stop) {
            StopMusicFromMixer();
            break;
        }
    }
    return n - left;
}

void MixList(const std::list<NQSoundHandle*>& list, float* mix, int channels, float gain, int n)
{
    for (NQSoundHandle* handle : list)
        if (handle->voice)
            handle->voice->Mix(0, mix, channels, NQ_SND_FMT_F32_STEREO, 0, gain, 0, n);
}

int16_t ToSample16(float value)
{
    float s = value * 32768.0f;
    if (s >= 32767.0f)
        return 32767;
    if (s > -32768.0f)
        return int16_t(s);
    return s <= -32768.0f ? -32768 : 0;  // 0 for NaN
}

// Master gain, limiter and format conversion of n frames into out.
void WriteOutput(void* out, nq_snd_fmt fmt, int n, int channels)
{
    const bool limiting = g_limiting.load(std::memory_order_relaxed) != 0;
    const float ramp = g_gainRamp.load(std::memory_order_relaxed);
    const float floor = g_duckFloor.load(std::memory_order_relaxed);
    const float startGain = g_masterGain.load(std::memory_order_relaxed);
    float master = startGain;
    float* outF = static_cast<float*>(out);
    int16_t* outS = static_cast<int16_t*>(out);
    for (int k = 0; k < n * channels; k += channels) {
        master += ramp;
        if (master > 1.0f)
            master = 1.0f;
        else if (master < floor)
            master = floor;
        float scale = (limiting ? g_limiter.Step(g_mainMix[k], g_mainMix[k + 1]) : 1.0f) * master;
        float l = g_mainMix[k] * scale + g_vocalMix[k];
        float r = g_mainMix[k + 1] * scale + g_vocalMix[k + 1];
        g_captureMix[k] = ToSample16(l);
        g_captureMix[k + 1] = ToSample16(r);
        if (fmt == NQ_SND_FMT_F32_STEREO) {
            outF[k] = l;
            outF[k + 1] = r;
        } else {
            outS[k] = ToSample16(l);
            outS[k + 1] = ToSample16(r);
        }
    }
    // A mute request made during the call wins over the stepped gain.
    float expected = startGain;
    g_masterGain.compare_exchange_strong(expected, master, std::memory_order_relaxed);
    // Clearing only the gain would leave the level and steps of a recovery
    // behind and drive the gain above 1 when limiting comes back.
    if (!limiting)
        g_limiter.Reset();
}

bool MixRequestValid(int frames, int channels)
{
    return frames >= 0 && channels == kMixChannels;
}

}  // namespace

int SuperSound::GetSamples(void* out, nq_snd_fmt fmt, int frames, int channels)
{
    if (!MixRequestValid(frames, channels))
        return 0;
    if (!g_soundOn.load())
        return frames;
    std::lock_guard<std::mutex> lock(*g_soundMutex);
    return MixOutput(out, fmt, frames, channels);
}

int MixOutput(void* out, nq_snd_fmt fmt, int frames, int channels)
{
    if (!MixRequestValid(frames, channels))
        return 0;
    const int n = frames < kMixFrames ? frames : kMixFrames;
    const float effectGain = g_volume.load(std::memory_order_relaxed);
    const float musicGain = g_musicVolume.load(std::memory_order_relaxed);

    int written = MixMusic(n, channels, musicGain);
    std::memset(g_mainMix + written * channels, 0, sizeof(float) * (n - written) * channels);

    if (NQSoundSource* previous = g_play.previousMusic) {
        if (previous->Mix(0, g_mainMix, channels, NQ_SND_FMT_F32_STEREO, 0, musicGain, 0, n) < n) {
            delete previous;
            g_play.previousMusic = nullptr;
        }
    }
    MixList(g_play.effects, g_mainMix, channels, effectGain, n);
    std::memset(g_vocalMix, 0, sizeof(float) * n * channels);
    MixList(g_play.vocals, g_vocalMix, channels, effectGain, n);

    if (out && n * channels != 0) {
        WriteOutput(out, fmt, n, channels);
        WriteSoundCapture(g_captureMix, n);
    }
    return n;
}

float SetSoundDuckingLevel(float level)
{
    g_duckFloor.store(Clamp(level, 0.0f, 1.0f));
    return level;
}

float GetSoundDuckingLevel()
{
    return g_duckFloor.load();
}

float MuteSound(int mute, int immediately)
{
    const float floor = g_duckFloor.load();
    const float span = 1.0f - floor;
    float ramp;
    if (immediately) {
        g_duckCount.store(mute ? 1 : 0);
        g_masterGain.store(mute ? floor : 1.0f);
        ramp = mute ? span * -0.01f : span * 0.01f;
    } else {
        int count = g_duckCount.load() + (mute ? 1 : -1);
        if (count <= 0) {
            count = 0;
            ramp = span * 0.0001f;
        } else {
            ramp = span * -0.0001f;
            if (count > kMaxDuckCount)
                count = kMaxDuckCount;
        }
        g_duckCount.store(count);
    }
    g_gainRamp.store(ramp);
    return ramp;
}

int GetSoundDuckCount()
{
    return g_duckCount.load();
}

float GetSoundMasterGain()
{
    return g_masterGain.load();
}

void SetSoundVolume(float volume)
{
    g_volume.store(Clamp(volume, 0.0f, 1.0f));
}

float GetSoundVolume()
{
    return g_volume.load();
}

void SetMusicVolume(float volume)
{
    g_musicVolume.store(Clamp(volume, 0.0f, 1.0f));
}

float GetMusicVolume()
{
    return g_musicVolume.load();
}

void SetAudioLimiting(int on)
{
    g_limiting.store(on);
}

int GetAudioLimiting()
{
    return g_limiting.load();
}

void SetSoundMixAhead(float seconds)
{
    g_mixAhead = Clamp(seconds, 0.0f, 5.0f);
    g_mixAheadFrames = int(kSoundOutputRate * g_mixAhead);
}

float GetSoundMixAhead()
{
    return g_mixAhead;
}

int GetSoundMixAheadFrames()
{
    return g_mixAheadFrames;
}

void SetSoundVelocity(float velocity)
{
    g_soundVelocity = velocity;
}

float GetSoundVelocity()
{
    return g_soundVelocity;
}

SoundPlayState& GetSoundPlayState()
{
    return g_play;
}

int IsSoundOn()
{
    return g_soundOn.load();
}

std::mutex* GetSoundMutex()
{
    return g_soundMutex ? &*g_soundMutex : nullptr;
}

// ---- NQSupervisor: sound output

int NQSupervisor::InitSoundSystem()
{
    if (g_soundMutex)
        return g_soundOn.load();  // already set up
    g_soundMutex.emplace();
    g_soundMutex->lock();
    g_soundOn.store(1);
    g_play.musicName[0] = '\0';
    g_superSound = new SuperSound;
    // The driver may start calling GetSamples inside InitSound; those calls
    // wait on the mutex until the lists are ready.
    if (m_sounddriver && m_sounddriver->InitSound(NQ_SND_FMT_S16_STEREO, kSoundOutputRate, g_superSound) >= 0) {
        g_play.playlist.clear();
        g_play.playlistCursor = g_play.playlist.end();
        CreateSoundDefinitions();
        g_soundMutex->unlock();
        return 1;
    }
    g_soundOn.store(0);
    g_soundMutex->unlock();
    // The record goes with its object, so no driver is left current without
    // one behind it.
    if (m_sounddriver && m_currentsounddriverinfo)
        m_currentsounddriverinfo->destroy(m_sounddriver);
    m_sounddriver = nullptr;
    m_currentsounddriverinfo = nullptr;
    g_soundMutex.reset();
    delete g_superSound;
    g_superSound = nullptr;
    return 0;
}

// Makes driver the sound driver and starts it; on failure destroys it through
// the current record and clears the driver member. True when it runs.
static bool StartSoundDriver(NQSupervisor* sv, NQSoundDriver* driver)
{
    sv->m_sounddriver = driver;
    if (driver->InitSound(NQ_SND_FMT_S16_STEREO, kSoundOutputRate, g_superSound) >= 0) {
        g_soundOn.store(1);
        return true;
    }
    if (sv->m_currentsounddriverinfo)
        sv->m_currentsounddriverinfo->destroy(driver);
    sv->m_sounddriver = nullptr;
    return false;
}

int NQSupervisor::SwitchSoundDriver(NQDriverInfo* wanted)
{
    if (wanted == m_currentsounddriverinfo)
        return 1;
    if (!g_soundMutex)
        return 0;  // the sound system was never started
    g_soundOn.store(0);
    NQDriverInfo* previous = m_currentsounddriverinfo;
    const char* wantedName = wanted ? wanted->name : nullptr;
    const char* previousName = previous ? previous->name : nullptr;
    if (m_sounddriver)
        m_sounddriver->CloseSound();

    std::lock_guard<std::mutex> lock(*g_soundMutex);
    if (m_sounddriver && previous)
        previous->destroy(m_sounddriver);
    m_sounddriver = nullptr;

    NQSoundDriver* driver = SelectSoundDriver(wantedName);
    if (!driver) {
        printf("Unable to load %s; retrying %s.\n", DriverName(wanted), DriverName(previous));
        driver = SelectSoundDriver(previousName);
    }
    if (!driver) {
        printf("Unable to load %s too!  Arrrgh.\n", DriverName(previous));
        fflush(stdout);
        return 0;
    }
    if (StartSoundDriver(this, driver))
        return 1;
    printf("%s loaded but failed to initialize... retrying %s\n", DriverName(wanted), DriverName(previous));
    fflush(stdout);
    driver = SelectSoundDriver(previousName);
    if (!driver)
        return 0;
    if (StartSoundDriver(this, driver))
        return 1;
    m_currentsounddriverinfo = nullptr;
    return 0;
}

void NQSupervisor::ShutdownSoundSystem()
{
    // Also after a switch that started no driver: the lists and the music
    // are still set up then, only the driver is gone.
    if (!g_soundMutex)
        return;
    if (m_sounddriver)
        m_sounddriver->CloseSound();
    for (std::list<NQSoundHandle*>* list : {&g_play.effects, &g_play.vocals}) {
        for (NQSoundHandle* handle : *list)
            ReleaseSoundHandle(handle);
        list->clear();
    }
    CloseSoundList();
    {
        std::lock_guard<std::mutex> lock(*g_soundMutex);
        delete g_play.music;
        delete g_play.previousMusic;
        g_play.music = g_play.previousMusic = nullptr;
    }
    FreeSoundDefinitions();
    SetSoundCapture(0);
    g_play.playlist.clear();
    g_play.playlistCursor = g_play.playlist.end();
    delete g_play.musicPrototype;
    g_play.musicPrototype = nullptr;
    g_soundMutex.reset();
    g_soundOn.store(0);
    delete g_superSound;
    g_superSound = nullptr;
}

void NQSupervisor::PaintSoundBuffer()
{
    if (!m_sounddriver)
        return;
    NQSoundDriver* driver = m_sounddriver;
    driver->BeginPainting();
    const int size = driver->GetBufferSize();
    char* buffer = static_cast<char*>(driver->GetBuffer());
    if (size > 0 && buffer) {
        const uint32_t play = uint32_t(driver->GetCurrentPosition());
        if (play < g_lastPlayCursor)
            ++g_wrapCount;
        g_lastPlayCursor = play;
        const uint32_t absolutePlay = play + uint32_t(size) * g_wrapCount;
        if (int32_t(g_writePosition - absolutePlay) < 0)
            g_writePosition = absolutePlay;
        int64_t count = int32_t(absolutePlay + uint32_t(g_mixAheadFrames) - g_writePosition);
        if (count > size)
            count = size;
        // MixOutput expects the sound mutex held, also on this thread.
        SoundLock lock;
        while (count > 0) {
            const uint32_t index = g_writePosition % uint32_t(size);
            if (count > size - int64_t(index))
                count = size - int64_t(index);
            int mixed = MixOutput(buffer + size_t(index) * 4, NQ_SND_FMT_S16_STEREO, int(count), kMixChannels);
            g_writePosition += uint32_t(mixed);
            count -= mixed;
        }
    }
    driver->EndPainting();
}

void NQSupervisor::ClearSoundDriverBuffer()
{
    if (!SoundRuns(this))
        return;
    SoundLock lock;
    m_sounddriver->BeginPainting();
    const int frames = m_sounddriver->GetBufferSize();
    void* buffer = m_sounddriver->GetBuffer();
    const int sampleSize = m_sounddriver->GetChannelSize();
    const int channels = m_sounddriver->GetNumChannels();
    if (frames > 0 && buffer && sampleSize > 0 && channels > 0)
        std::memset(buffer, 0, size_t(frames) * size_t(sampleSize) * size_t(channels));
    m_sounddriver->EndPainting();
}

void NQSupervisor::SoundHookOn() {}

void NQSupervisor::SoundHookOff() {}

// ---- NQSupervisor: the music the mixer needs

void NQSupervisor::PlayMusicTrack(const char* file, float volume)
{
    if (!m_sounddriver)
        return;
    delete g_play.previousMusic;
    g_play.previousMusic = g_play.music;
    g_play.music = nullptr;
    if (g_play.previousMusic)
        g_play.previousMusic->SetParam(SNDP_FADEOUT, 1.0f);
    if (file && file != g_play.musicName) {
        std::strncpy(g_play.musicName, file, sizeof g_play.musicName - 1);
        g_play.musicName[sizeof g_play.musicName - 1] = '\0';
    }
    if (g_play.musicPrototype)
        g_play.music = g_play.musicPrototype->Clone();
    if (!g_play.music)
        return;
    g_play.music->SetParam(SNDP_VOLUME, volume);
    g_play.music->SetParam(SNDP_STATE, 1.0f);
    if (g_play.previousMusic)
        g_play.music->SetParam(SNDP_FADEIN, 1.0f);
}

void NQSupervisor::StopMusic()
{
    if (!SoundRuns(this))
        return;
    std::lock_guard<std::mutex> lock(*g_soundMutex);
    delete g_play.music;
    delete g_play.previousMusic;
    g_play.music = g_play.previousMusic = nullptr;
}
