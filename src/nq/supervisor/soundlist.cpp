// The sound list window. The music voices can be deleted by the mixer on
// the audio thread (end of a fade-out, playlist stepping), so their lines
// are read under the sound mutex; the playing lists change only on the game
// thread, which is the one drawing.
#include "nq/supervisor/soundlist.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "nq/supervisor/sound.h"
#include "nq/supervisor/supervisor.h"
#include "nq/supervisor/supervisorhooks.h"

namespace {

// The open overlay window, owned here and null while closed; g_shown is the flag that
// ToggleSoundList checks to choose between opening and closing.
NQSndListRenderer* g_window = nullptr;
bool g_shown = false;
// Each line is drawn 15 pixels below the previous one, with text size 16 passed to DrawTextLine.
constexpr float kLineStep = 15.0f;
constexpr float kLineSize = 16.0f;

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats into a 1024-byte buffer, so vsnprintf truncates any longer line.
std::string Format(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

const char* OrEmpty(const char* text)
{
    return text ? text : "(null)";
}

int Percent(NQSoundSource* voice)
{
    // Scales the progress parameter to a whole percent by truncation, so 0.505 gives 50, printed
    // as "050".
    return int(voice->GetParam(SNDP_PROGRESS) * 100.0f);
}

void AddMusicLine(std::vector<std::string>* lines, NQSoundSource* voice, const char* name)
{
    // A missing voice, or one whose state parameter is 0, adds no line. Both name fields print the
    // music name.
    if (!voice || voice->GetParam(SNDP_STATE) == 0.0f)
        return;
    // The shown volume is the voice's volume times the music volume, so 0.8 × 0.5 prints "0.40".
    lines->push_back(Format("0: %03d%% (%0.2f) %s:%s", Percent(voice),
                            double(voice->GetParam(SNDP_VOLUME) * GetMusicVolume()), name, name));
}

}  // namespace

void SoundListText::SetTextf(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    text_ = text;
}

void SoundListText::SetPosition(float x, float y)
{
    x_ = x;
    y_ = y;
}

void SoundListText::Draw(NQGL* gl)
{
    GetSupervisorHooks()->DrawTextLine(gl, text_.c_str(), x_, y_, kLineSize);
}

std::vector<std::string> NQSndListRenderer::Lines()
{
    std::vector<std::string> lines;
    SoundPlayState& play = GetSoundPlayState();
    // The mixer can delete music voices, so they are read only under the lock. Without a mutex,
    // both music lines are left out.
    if (std::mutex* mutex = GetSoundMutex()) {
        std::lock_guard<std::mutex> lock(*mutex);
        AddMusicLine(&lines, play.music, play.musicName);
        AddMusicLine(&lines, play.previousMusic, play.musicName);
    }
    // Vocals and effects share one counter from 1. A handle without a voice is skipped and uses no
    // number.
    int number = 1;
    const float volume = GetSoundVolume();
    for (NQSoundHandle* h : play.vocals)
        if (h->voice)
            lines.push_back(Format("Vocal %d: %03d%% (%0.2f) %s:%s", number++, Percent(h->voice),
                                   double(h->voice->GetParam(SNDP_VOLUME) * volume),
                                   OrEmpty(h->voice->GetData(SNDP_NAME)), OrEmpty(h->voice->GetData(SNDP_FILENAME))));
    for (NQSoundHandle* h : play.effects)
        if (h->voice)
            lines.push_back(Format("%d: %03d%% (%0.2f) %s:%s", number++, Percent(h->voice),
                                   double(h->voice->GetParam(SNDP_VOLUME) * volume),
                                   OrEmpty(h->voice->GetData(SNDP_NAME)), OrEmpty(h->voice->GetData(SNDP_FILENAME))));
    return lines;
}

void NQSndListRenderer::Draw(NQGL* gl)
{
    float y = 0.0f;
    // Lines() is rebuilt every frame, and the single text_ object is reformatted and moved for
    // each line.
    for (const std::string& line : Lines()) {
        text_.SetTextf("%s", line.c_str());
        text_.SetPosition(0.0f, y);
        text_.Draw(gl);
        y += kLineStep;
    }
}

void ToggleSoundList()
{
    if (!CurrentSupervisor())
        return;
    if (g_shown) {
        CloseSoundList();
        return;
    }
    g_window = new NQSndListRenderer;
    // Registering in the overlay post list is what makes the engine draw it. CloseSoundList
    // removes it from the list before deleting it.
    g_window->AddPost(NQPOST_OVERLAY);
    g_shown = true;
}

bool IsSoundListShown()
{
    return g_shown;
}

void CloseSoundList()
{
    // With no window open, only the flag is cleared.
    if (g_window) {
        g_window->RemovePost(NQPOST_OVERLAY);
        delete g_window;
        g_window = nullptr;
    }
    g_shown = false;
}
