// The sound definitions table, the handles and playing lists of voices made
// from it, and music: single tracks and playlists. The definitions file's
// grammar is drawn in sounddefs.h.
//
// A voice's life: NewSound (stopped, one handle reference for the caller)
//   -> PlaySound / PauseSound from stopped: entered at the front of the
//      effect list, or of the vocal list (which ducks the rest) with one more
//      reference -> stopped (end, StopSound, end of a fade-out)
//   -> ReapSounds drops it from its list -> the last release deletes it.
//
// Playlist: the cursor stands on the entry to play next; the list's end
// means no track follows. The mixer steps it when a track ends (sound.cpp).
#include "nq/supervisor/sounddefs.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "nq/kernel/clock.h"
#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/kernel/raylib.h"
#include "nq/supervisor/sound.h"
#include "nq/supervisor/soundvoices.h"
#include "nq/supervisor/supervisor.h"

namespace {

NQSoundDefTable* g_defs = nullptr;
NQSoundDef g_musicDef;

bool SoundRuns(const NQSupervisor* sv)
{
    return sv && sv->m_sounddriver && IsSoundOn();
}

// The sound mutex for a scope, when it exists.
class SoundScope {
public:
    SoundScope() : mutex_(GetSoundMutex())
    {
        if (mutex_)
            mutex_->lock();
    }
    ~SoundScope()
    {
        if (mutex_)
            mutex_->unlock();
    }
    SoundScope(const SoundScope&) = delete;
    SoundScope& operator=(const SoundScope&) = delete;

private:
    std::mutex* mutex_;
};

void FreeDef(NQSoundDef* def)
{
    delete def->shared;
    NQFree(def->name);
    NQFree(def->filename);
    delete def;
}

NQSoundDef* NewDef(const char* name, const char* filename)
{
    NQSoundDef* def = new NQSoundDef{};
    def->name = NQStrDup(name);
    def->filename = filename ? NQStrDup(filename) : nullptr;
    def->biasdist = 3000.0f;
    return def;
}

// Enters def unless its name is taken; false (def freed) when it was.
bool EnterDef(NQSoundDef* def)
{
    if (!g_defs->emplace(def->name, def).second) {
        FreeDef(def);
        return false;
    }
    return true;
}

// The absolute value of a loop value, saturated at INT_MAX. The range is
// checked before the sign is turned: LONG_MIN has no positive counterpart.
int LoopStartOf(long value)
{
    if (value > 0x7fffffff || value < -0x7fffffff)
        return 0x7fffffff;
    return int(value < 0 ? -value : value);
}

// Applies one key-value pair of a definition block.
void ApplyKey(NQSoundDef* def, long* loopValue, const char* key, const char* value)
{
    const long n = std::strtol(value, nullptr, 10);
    if (!std::strcmp(key, "rate")) {
        def->rate = float(std::atof(value));
    } else if (!std::strcmp(key, "channels")) {
        if (n == 1)
            def->flags &= ~SNDF_STEREO;
        else if (n == 2)
            def->flags |= SNDF_STEREO;
    } else if (!std::strcmp(key, "loop")) {
        *loopValue = n;
        def->flags |= SNDF_LOOP;
    } else if (!std::strcmp(key, "width")) {
        if (n == 8)
            def->flags &= ~SNDF_16BIT;
        else if (n == 16)
            def->flags |= SNDF_16BIT;
    } else if (!std::strcmp(key, "muteinstation")) {
        if (n)
            def->flags |= SNDF_MUTEINSTATION;
    } else if (!std::strcmp(key, "preload")) {
        def->preload = int(n);
    } else if (!std::strcmp(key, "biasdist")) {
        def->biasdist = float(std::atof(value));
    } else if (!std::strcmp(key, "stream")) {
        if (n)
            def->flags |= SNDF_STREAM;
    }
}

// Reads one "sound name file { ... }" block after its "sound". False when an
// error ends the reading; *def is then null.
bool ReadDefinition(RaylibFile* f, NQSoundDef** out)
{
    char name[RL_TOKEN_BUFFER];
    char file[RL_TOKEN_BUFFER];
    char token[RL_TOKEN_BUFFER];
    *out = nullptr;
    const bool hasName = rlReadToken(f, name, 1) && IsTokenWord(name);
    const bool hasFile = rlReadToken(f, file, 1) && IsTokenWord(file);
    NQSoundDef* def = NewDef(hasName ? name : "unknown sound definition", hasFile ? file : nullptr);
    if (rlReadToken(f, token, 1) && std::strcmp(token, "{") != 0) {
        LogPrintf(GetGameLog(), "expected {, got %s\n", token);
        FreeDef(def);
        return false;
    }
    long loopValue = 0;
    while (rlReadToken(f, token, 1) && std::strcmp(token, "}") != 0) {
        char value[RL_TOKEN_BUFFER];
        if (!rlReadToken(f, value, 1)) {
            LogPrintf(GetGameLog(), "%s: expected rvalue\n", token);
            FreeDef(def);
            return false;
        }
        ApplyKey(def, &loopValue, token, value);
    }
    def->loopstart = LoopStartOf(loopValue);
    *out = def;
    return true;
}

void PreloadDefinitions(int* stopped)
{
    for (auto& entry : *g_defs) {
        NQSoundDef* def = entry.second;
        if (!def->preload)
            continue;
        if (!ProgressTick(__FILE__, __LINE__)) {
            *stopped = 1;
            return;
        }
        CreateSharedVoice(def);
    }
}

void ReadPlaylist(const char* name)
{
    SoundPlayState& play = GetSoundPlayState();
    play.playlist.clear();
    play.playlistCursor = play.playlist.end();
    RaylibFile* f = SoundFileNameAllowed("LoadPlaylist", name) ? rlfopen(name, "r", nullptr) : nullptr;
    if (!f) {
        LogPrintf(GetGameLog(), "Unable to open playlist '%s' file.\n", name);
        return;
    }
    char line[512];
    while (rlfgets(line, sizeof line - 1, f)) {
        char* start = line;
        while (*start == ' ')
            ++start;
        size_t len = std::strlen(start);
        while (len > 0 && (start[len - 1] == ' ' || start[len - 1] == '\r' || start[len - 1] == '\n'))
            start[--len] = '\0';
        if (start[0] == '#')
            continue;
        play.playlist.emplace_back(start);
    }
    rlfclose(f);
    if (play.playlist.empty())
        LogPrintf(GetGameLog(), "Playlist '%s' is empty or corrupt.\n", name);
}

}  // namespace

NQSoundDefTable* GetSoundDefinitions()
{
    return g_defs;
}

void CreateSoundDefinitions()
{
    if (!g_defs)
        g_defs = new NQSoundDefTable;
    SoundPlayState& play = GetSoundPlayState();
    g_musicDef = NQSoundDef{};
    g_musicDef.name = play.musicName;
    g_musicDef.filename = play.musicName;
    g_musicDef.rate = 44100.0f;
    g_musicDef.flags = SNDF_STEREO | SNDF_LOOP | SNDF_STREAM;
    g_musicDef.preload = 1;
    if (!play.musicPrototype)
        play.musicPrototype = new NQOggVorbisSoundSource(&g_musicDef);
}

void FreeSoundDefinitions()
{
    if (!g_defs)
        return;
    for (auto& entry : *g_defs)
        FreeDef(entry.second);
    delete g_defs;
    g_defs = nullptr;
}

NQSoundDef* FindSoundDef(const char* name)
{
    if (!g_defs || !name)
        return nullptr;
    auto found = g_defs->find(name);
    return found == g_defs->end() ? nullptr : found->second;
}

NQSoundDef* GetMusicDef()
{
    return &g_musicDef;
}

NQSoundSource* CreateSharedVoice(NQSoundDef* def)
{
    if (def->shared)
        return def->shared;
    if ((def->flags & SNDF_STREAM) && def->filename && std::strstr(def->filename, ".ogg"))
        def->shared = new NQOggVorbisSoundSource(def);
    else
        def->shared = new NQStaticSoundSource(def);
    return def->shared;
}

int ReadSoundDefinitions(const char* path)
{
    if (!g_defs || !SoundFileNameAllowed("LoadSoundDefinitions", path))
        return 0;
    RaylibFile* f = rlfopen(path, "r", nullptr);
    if (!f)
        return 0;
    char token[RL_TOKEN_BUFFER];
    while (rlReadToken(f, token, 1)) {
        if (std::strcmp(token, "sound") != 0) {
            LogPrintf(GetGameLog(), "invalid token \"%s\" in %s\n", token, path);
            break;
        }
        NQSoundDef* def = nullptr;
        if (!ReadDefinition(f, &def))
            break;
        EnterDef(def);
    }
    rlfclose(f);
    int stopped = 0;
    PreloadDefinitions(&stopped);
    return stopped ? 0 : 1;
}

// ---- NQSupervisor: definitions and voices

int NQSupervisor::LoadSoundDefinitions(const char* path)
{
    return ReadSoundDefinitions(path);
}

int NQSupervisor::DefineSound(const char* name, const char* filename, int preload, int flags, int loopstart,
                              float rate, float biasdist)
{
    if (!g_defs || !name)
        return 0;
    if (FindSoundDef(name))
        return 1;
    NQSoundDef* def = NewDef(name, filename);
    def->preload = preload;
    def->flags = flags;
    def->loopstart = LoopStartOf(loopstart);
    def->rate = rate;
    def->biasdist = biasdist;
    EnterDef(def);
    if (preload)
        CreateSharedVoice(def);
    return 1;
}

NQSoundHandle* NQSupervisor::NewSound(const char* name)
{
    if (!SoundRuns(this))
        return nullptr;
    NQSoundDef* def = FindSoundDef(name);
    if (!def)
        return NewSoundHandle(nullptr);
    if (!def->shared) {
        CreateSharedVoice(def);
        def->preload = 1;
    }
    return NewSoundHandle(def->shared->Clone());
}

NQSoundHandle* NQSupervisor::StartSound(const char* name)
{
    NQSoundHandle* handle = NewSound(name);
    if (handle && handle->voice)
        PlaySound(handle);
    return handle;
}

void NQSupervisor::PlaySound(NQSoundHandle* handle)
{
    if (!SoundRuns(this) || !handle || !handle->voice)
        return;
    const float state = handle->voice->GetParam(SNDP_STATE);
    if (state == 1.0f)
        return;
    if (state == 0.0f)
        AddPlayingSound(handle);
    handle->voice->SetParam(SNDP_STATE, 1.0f);
}

void NQSupervisor::StopSound(NQSoundHandle* handle)
{
    if (!SoundRuns(this) || !handle || !handle->voice)
        return;
    if (handle->voice->GetParam(SNDP_STATE) != 0.0f)
        handle->voice->SetParam(SNDP_STATE, 0.0f);
}

void NQSupervisor::PauseSound(NQSoundHandle* handle)
{
    if (!SoundRuns(this) || !handle || !handle->voice)
        return;
    if (handle->voice->GetParam(SNDP_STATE) == 0.0f)
        AddPlayingSound(handle);
    handle->voice->SetParam(SNDP_STATE, -1.0f);
}

void NQSupervisor::AddPlayingSound(NQSoundHandle* handle)
{
    if (!SoundRuns(this) || !handle || !handle->voice)
        return;
    SoundScope lock;
    SoundPlayState& play = GetSoundPlayState();
    // A voice stopped and played again before the next reaping is still in
    // its list; a second entry would mix it twice per call.
    for (const std::list<NQSoundHandle*>* list : {&play.effects, &play.vocals})
        if (std::find(list->begin(), list->end(), handle) != list->end())
            return;
    if (handle->voice->GetParam(SNDP_VOCAL) != 0.0f) {
        play.vocals.push_front(AddSoundHandleRef(handle));
        MuteSound(1, 0);
    } else {
        play.effects.push_front(AddSoundHandleRef(handle));
    }
}

void NQSupervisor::ReapSounds()
{
    if (!SoundRuns(this))
        return;
    // Handles released after the lock: the last release deletes a voice,
    // which needs no mixer state.
    std::list<NQSoundHandle*> dropped;
    int vocalsDropped = 0;
    {
        SoundScope lock;
        SoundPlayState& play = GetSoundPlayState();
        for (std::list<NQSoundHandle*>* list : {&play.effects, &play.vocals}) {
            for (auto it = list->begin(); it != list->end();) {
                NQSoundHandle* h = *it;
                if (h->voice && h->voice->GetParam(SNDP_STATE) != 0.0f) {
                    ++it;
                    continue;
                }
                dropped.push_back(h);
                vocalsDropped += list == &play.vocals;
                it = list->erase(it);
            }
        }
        for (int i = 0; i < vocalsDropped; ++i)
            MuteSound(0, 0);
    }
    for (NQSoundHandle* h : dropped)
        ReleaseSoundHandle(h);
}

void NQSupervisor::FadeOutSounds(float seconds)
{
    if (!SoundRuns(this))
        return;
    SoundScope lock;
    for (NQSoundHandle* h : GetSoundPlayState().effects)
        if (h->voice)
            h->voice->SetParam(SNDP_FADEOUT, seconds);
}

// ---- NQSupervisor: music

void NQSupervisor::LoadPlaylist(const char* name, bool isPlaylist, bool loop, int loopStart, float volume)
{
    if (!SoundRuns(this) || !name)
        return;
    SoundScope lock;
    SoundPlayState& play = GetSoundPlayState();
    if (isPlaylist) {
        ReadPlaylist(name);
        if (play.playlist.empty())
            return;
        play.playlistCursor = std::next(play.playlist.begin());
        if (play.playlistCursor == play.playlist.end())
            play.playlistCursor = play.playlist.begin();
        g_musicDef.flags &= ~SNDF_LOOP;
        // The track name is copied into the music-name buffer before the
        // list can change.
        std::string first = play.playlist.front();
        PlayMusicTrack(first.c_str(), volume);
        return;
    }
    if (loop) {
        g_musicDef.flags |= SNDF_LOOP;
        g_musicDef.loopstart = LoopStartOf(loopStart);
    } else {
        g_musicDef.flags &= ~SNDF_LOOP;
        play.playlistCursor = play.playlist.end();
    }
    PlayMusicTrack(name, volume);
}

void NQSupervisor::FadeOutMusic(uint8_t seconds)
{
    if (!SoundRuns(this))
        return;
    SoundScope lock;
    if (NQSoundSource* music = GetSoundPlayState().music)
        music->SetParam(SNDP_FADEOUT, float(seconds));
}

const char* NQSupervisor::GetMusicName()
{
    return GetSoundPlayState().musicName;
}
