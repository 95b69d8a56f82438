// Fuzzes the music playlists: the playlist file and the stepping through its
// tracks as the mixer plays them, on a running sound system whose sound
// driver is a stand-in the target pulls samples from.
//
//   input: [playlist text] NUL [bytes of the track "music/track.ogg"]
//
// The playlist is registered as "music/list.txt" and loaded; the mixer then
// mixes about a second, so that tracks end or fail and the playlist steps
// on, dropping the tracks that cannot be played. The music is stopped after
// every input. The mixer always delivers the frames it is asked for.
#include <cstdint>
#include <string>
#include <vector>

#include "nq/kernel/gamelog.h"
#include "nq/kernel/raylib.h"
#include "nq/supervisor/nqsounddriver.h"
#include "nq/supervisor/sound.h"
#include "nq/supervisor/soundsample.h"
#include "nq/supervisor/supervisor.h"

#include "fuzztext.h"

namespace {

constexpr int kFrames = 4096;
constexpr int kPulls = 12;

// A pull driver without a thread: the target asks its source for samples.
class PulledDriver : public NQPullSoundDriver {
public:
    operator int() const override { return 1; }
    int InitSound(nq_snd_fmt, int, SoundCallback* from) override
    {
        source = from;
        return 0;
    }
    void CloseSound() override { source = nullptr; }
    SoundCallback* source = nullptr;
};

struct SoundSystem {
    SoundSystem()
    {
        SetGameLog(&log);
        // No plug-in is looked for and no settings file read.
        NQSupervisor::SetDriverDirectory("fuzz-no-drivers");
        NQSupervisor::SetSettingsFile("fuzz-no-settings.ini");
        supervisor = new NQSupervisor();
        supervisor->m_sounddriver = &driver;
        fuzztext::Check(supervisor->InitSoundSystem() == 1, "the sound system starts");
        SetSoundVolume(1.0f);
        SetMusicVolume(1.0f);
    }
    fuzztext::QuietLog log;
    PulledDriver driver;
    NQSupervisor* supervisor = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static SoundSystem* sound = new SoundSystem();
    if (size > 65536)
        return 0;
    const std::vector<std::string> parts = fuzztext::SplitOnNul(data, size, 2);
    // The track keeps the bytes after the first NUL, NULs included.
    const size_t trackAt = parts[0].size() + 1;
    const uint8_t* track = trackAt < size ? data + trackAt : nullptr;
    rlAddMemoryFile("music/list.txt", parts[0].data(), parts[0].size());
    rlAddMemoryFile("music/track.ogg", track, track ? size - trackAt : 0);
    sound->supervisor->LoadPlaylist("music/list.txt", true, false, 0, 1.0f);
    std::vector<float> out(size_t(kFrames) * 2);
    for (int i = 0; i < kPulls && sound->driver.source; ++i) {
        const int mixed = sound->driver.source->GetSamples(out.data(), NQ_SND_FMT_F32_STEREO, kFrames, 2);
        fuzztext::Check(mixed >= 1 && mixed <= kFrames, "the mixer delivers frames");
    }
    sound->supervisor->StopMusic();
    rlRemoveMemoryFile("music/track.ogg");
    rlRemoveMemoryFile("music/list.txt");
    FreeSampleCache();
    return 0;
}
