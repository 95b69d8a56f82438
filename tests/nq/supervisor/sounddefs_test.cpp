// Sound definitions, handles and playing lists, music and playlists, and
// the sound list window, on a running sound system whose capture driver the
// test pumps.
#include <atomic>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "nq/supervisor/soundlist.h"
#include "nq/supervisor/soundsource.h"
#include "nq/supervisor/supervisorhooks.h"
#include "soundrig.h"

namespace {

using namespace soundtest;

// Each test gets a fresh SoundRig, and SetUp stops the test at once unless the rig's
// InitSoundSystem call returned 1. The rig shuts the sound system down again when the test ends.
class SoundDefsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(rig.started, 1); }
    NQSupervisor* sv() { return rig.sv.get(); }
    SoundRig rig;
};

TEST_F(SoundDefsTest, DefinitionsFileKeepsTheFirstOfANameAndStopsAtAnError)
{
    // The second "click" must be ignored because the first definition of a name is kept. "broken"
    // lacks its "{", so parsing stops there and "after" is never defined. The call still returns
    // 1.
    MemoryFile table("dat/sndtable.dat",
                     "sound click snd/click.wav { rate 11025 channels 2 loop -5 width 16 }\n"
                     "sound click snd/other.wav { rate 8000 }\n"
                     "sound hum snd/hum.ogg { stream 1 muteinstation 1 biasdist 500 colour red preload 0 }\n"
                     "sound broken snd/broken.wav rate 5 }\n"
                     "sound after snd/after.wav { }\n");
    ASSERT_EQ(sv()->LoadSoundDefinitions("dat/sndtable.dat"), 1);
    EXPECT_TRUE(rig.log.Contains("expected {, got rate"));
    NQSoundDef* click = FindSoundDef("click");
    ASSERT_NE(click, nullptr);
    EXPECT_STREQ(click->filename, "snd/click.wav");
    // "loop -5" gives a loop start of 5 and sets SNDF_LOOP. "channels 2" sets SNDF_STEREO and
    // "width 16" sets SNDF_16BIT.
    EXPECT_EQ(click->rate, 11025.0f);
    EXPECT_EQ(click->loopstart, 5);
    EXPECT_EQ(click->flags, SNDF_STEREO | SNDF_LOOP | SNDF_16BIT);
    NQSoundDef* hum = FindSoundDef("hum");
    ASSERT_NE(hum, nullptr);
    // "stream 1" and "muteinstation 1" become flags. "colour red" parses without adding a flag.
    EXPECT_EQ(hum->flags, SNDF_STREAM | SNDF_MUTEINSTATION);
    EXPECT_EQ(hum->biasdist, 500.0f);
    EXPECT_EQ(hum->shared, nullptr);  // not preloaded
    EXPECT_EQ(FindSoundDef("broken"), nullptr);
    EXPECT_EQ(FindSoundDef("after"), nullptr);

    // "music" is not a definition keyword, so loading stops with an error, but the definition
    // before it survives. Its "preload 1" fills shared while the file is read.
    MemoryFile bad("dat/bad.dat", "sound a snd/a.wav { preload 1 }\nmusic b\n");
    EXPECT_EQ(sv()->LoadSoundDefinitions("dat/bad.dat"), 1);
    EXPECT_TRUE(rig.log.Contains("invalid token \"music\" in dat/bad.dat"));
    ASSERT_NE(FindSoundDef("a"), nullptr);
    EXPECT_NE(FindSoundDef("a")->shared, nullptr);  // preloaded
    // An absent file returns 0, and so does a path leading out of the data directory.
    EXPECT_EQ(sv()->LoadSoundDefinitions("dat/none.dat"), 0);
    EXPECT_EQ(sv()->LoadSoundDefinitions("../sndtable.dat"), 0);
}

TEST_F(SoundDefsTest, LoopStartIsTheLoopValuesMagnitudeSaturatedAtIntMax)
{
    struct Case {
        const char* loop;
        int start;
    } cases[] = {
        {"-5", 5},
        {"7", 7},
        {"-2147483647", 2147483647},
        {"-2147483648", 2147483647},
        {"9223372036854775807", 2147483647},
        {"-9223372036854775808", 2147483647},  // has no positive counterpart
        {"-99999999999999999999", 2147483647},
    };
    std::string text;
    // All cases go into one table file, as definitions named l0 to l6.
    for (size_t i = 0; i < std::size(cases); ++i)
        text += "sound l" + std::to_string(i) + " snd/l.wav { loop " + cases[i].loop + " }\n";
    MemoryFile table("dat/loops.dat", text);
    ASSERT_EQ(sv()->LoadSoundDefinitions("dat/loops.dat"), 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        NQSoundDef* def = FindSoundDef(("l" + std::to_string(i)).c_str());
        ASSERT_NE(def, nullptr) << cases[i].loop;
        EXPECT_EQ(def->loopstart, cases[i].start) << cases[i].loop;
        EXPECT_EQ(def->flags, SNDF_LOOP) << cases[i].loop;
    }
}

TEST_F(SoundDefsTest, HandlesPlayStopPauseAndReap)
{
    // One hundred mono frames of 16384 play back as about 16384/32767, which is 0.5.
    MemoryFile wav("snd/beep.wav", Wav(1, 44100, 16, Pcm16(std::vector<int16_t>(100, 16384))));
    ASSERT_EQ(sv()->DefineSound("beep", "snd/beep.wav", 0, 0, 0, 0.0f, 3000.0f), 1);
    // An undefined name still gives a handle, but with no voice. The caller must release it like
    // any other handle.
    NQSoundHandle* undefined = sv()->StartSound("nothing");
    ASSERT_NE(undefined, nullptr);
    EXPECT_EQ(undefined->voice, nullptr);
    ReleaseSoundHandle(undefined);

    NQSoundHandle* h = sv()->NewSound("beep");
    ASSERT_NE(h->voice, nullptr);
    // A fresh handle's voice is in state 0 until it is played.
    EXPECT_EQ(h->voice->GetParam(SNDP_STATE), 0.0f);
    sv()->PauseSound(h);
    // Pausing puts the handle on the effects list. The list's hold is why refs becomes 2.
    EXPECT_EQ(GetSoundPlayState().effects.size(), 1u);
    EXPECT_EQ(h->refs, 2);
    sv()->PlaySound(h);
    sv()->PlaySound(h);  // playing already: unchanged
    EXPECT_EQ(GetSoundPlayState().effects.size(), 1u);
    // At two floats per frame, out[100 * 2] is the left sample of frame 100, the first frame after
    // the sound's end.
    std::vector<float> out = rig.Pump(200);
    EXPECT_NEAR(out[0], 0.5f, 1e-4);
    EXPECT_EQ(out[100 * 2], 0.0f);  // ended after its 100 frames
    rig.Pump(1);                    // the next mix finds it at its end
    // Reaping drops the ended entry and its reference, so refs returns to 1.
    sv()->ReapSounds();
    EXPECT_TRUE(GetSoundPlayState().effects.empty());
    EXPECT_EQ(h->refs, 1);
    sv()->PlaySound(h);  // a handle plays again from the beginning
    EXPECT_NEAR(rig.Pump(1)[0], 0.5f, 1e-4);
    // Stopped and played again before reaping: still one entry, mixed once.
    sv()->StopSound(h);
    sv()->PlaySound(h);
    EXPECT_EQ(GetSoundPlayState().effects.size(), 1u);
    EXPECT_NEAR(rig.Pump(1)[0], 0.5f, 1e-4);
    sv()->StopSound(h);
    sv()->ReapSounds();
    EXPECT_TRUE(GetSoundPlayState().effects.empty());
    ReleaseSoundHandle(h);
}

TEST_F(SoundDefsTest, VocalVoicesDuckUntilBothAreReaped)
{
    // At 50000 frames the voices cannot end in this test. Only StopSound and ReapSounds remove
    // them.
    MemoryFile wav("snd/talk.wav", Wav(1, 44100, 16, Pcm16(std::vector<int16_t>(50000, 1000))));
    sv()->DefineSound("talk", "snd/talk.wav", 1, SNDF_VOCAL, 0, 0.0f, 3000.0f);
    NQSoundHandle* a = sv()->StartSound("talk");
    NQSoundHandle* b = sv()->StartSound("talk");
    EXPECT_EQ(GetSoundPlayState().vocals.size(), 2u);
    // Each playing vocal voice adds one to the duck count, and each one reaped takes one away.
    EXPECT_EQ(GetSoundDuckCount(), 2);
    sv()->StopSound(a);
    sv()->ReapSounds();
    EXPECT_EQ(GetSoundDuckCount(), 1);
    sv()->StopSound(b);
    sv()->ReapSounds();
    EXPECT_EQ(GetSoundDuckCount(), 0);
    ReleaseSoundHandle(a);
    ReleaseSoundHandle(b);
}

// Writes an Ogg fixture under name as an archive entry.
std::unique_ptr<MemoryFile> OggEntry(const char* name, const char* fixture)
{
    // The entry stays registered only while the returned object lives, so tests keep it in a local
    // for their whole body.
    std::ifstream in(std::string(SOUND_FIXTURES "/") + fixture, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return std::make_unique<MemoryFile>(name, bytes.str());
}

TEST_F(SoundDefsTest, APlaylistDropsAMissingTrackAndRepeatsTheRest)
{
    auto track = OggEntry("music/one.ogg", "tone220m.ogg");  // 11025 frames
    // The comment line is skipped. The trailing spaces and "\r" are trimmed from the first entry.
    MemoryFile list("music/list.txt", "  # comment\nmusic/one.ogg  \r\nmusic/missing.ogg\n");
    sv()->LoadPlaylist("music/list.txt", true, false, 0, 1.0f);
    EXPECT_STREQ(sv()->GetMusicName(), "music/one.ogg");
    // The missing track is still listed after loading. It is dropped only when the playlist
    // reaches it.
    ASSERT_EQ(GetSoundPlayState().playlist.size(), 2u);
    std::vector<float> out = rig.Pump(4096);
    out = rig.Pump(4096);
    // 3 × 4096 = 12288 frames pass the track's 11025, so the playlist has moved on, dropped the
    // missing entry, and wrapped to the first track.
    out = rig.Pump(4096);  // the first track ended; the missing one was dropped
    EXPECT_EQ(GetSoundPlayState().playlist.size(), 1u);
    EXPECT_STREQ(sv()->GetMusicName(), "music/one.ogg");
    // The first track started again, fading in over a second.
    ASSERT_NE(GetSoundPlayState().music, nullptr);
    EXPECT_EQ(GetSoundPlayState().music->GetParam(SNDP_STATE), 1.0f);
    // While fading in, the restarted tone must be audible in the first 3000 frames of this pump,
    // yet stay far below full level.
    EXPECT_GT(Peak(out, 0, 3000), 0.005f);
    EXPECT_LT(Peak(out, 0, 3000), 0.05f);
}

TEST_F(SoundDefsTest, EmptyPlaylistsLeaveTheMusicAndSingleTracksEndIt)
{
    auto track = OggEntry("music/one.ogg", "tone220m.ogg");
    MemoryFile list("music/empty.txt", "# nothing\n#\n");
    sv()->LoadPlaylist("music/one.ogg", false, true, 0, 1.0f);
    NQSoundSource* playing = GetSoundPlayState().music;
    ASSERT_NE(playing, nullptr);
    // An empty or unreadable playlist only logs a message. The music already playing stays the
    // same object.
    sv()->LoadPlaylist("music/empty.txt", true, false, 0, 1.0f);
    EXPECT_TRUE(rig.log.Contains("Playlist 'music/empty.txt' is empty or corrupt."));
    EXPECT_EQ(GetSoundPlayState().music, playing);
    sv()->LoadPlaylist("music/absent.txt", true, false, 0, 1.0f);
    EXPECT_TRUE(rig.log.Contains("Unable to open playlist 'music/absent.txt' file."));
    // A looping single track plays on past its end ...
    for (int i = 0; i < 4; ++i)
        rig.Pump(4096);
    EXPECT_NE(GetSoundPlayState().music, nullptr);
    // ... one without loop ends the music.
    sv()->LoadPlaylist("music/one.ogg", false, false, 0, 1.0f);
    // Six pumps give 24576 frames, more than twice the track's 11025. Both music and previousMusic
    // must be cleared by then.
    for (int i = 0; i < 6; ++i)
        rig.Pump(4096);
    EXPECT_EQ(GetSoundPlayState().music, nullptr);
    EXPECT_EQ(GetSoundPlayState().previousMusic, nullptr);
}

TEST_F(SoundDefsTest, FadeOutSoundsFadesEveryEffect)
{
    MemoryFile wav("snd/long.wav", Wav(1, 44100, 16, Pcm16(std::vector<int16_t>(40000, 8000))));
    sv()->DefineSound("long", "snd/long.wav", 1, 0, 0, 0.0f, 3000.0f);
    NQSoundHandle* h = sv()->StartSound("long");
    // A 0.05 s fade ends well within the 4096 frames pumped next, while the 40000-frame sound
    // would still be playing without it.
    sv()->FadeOutSounds(0.05f);
    rig.Pump(4096);
    EXPECT_EQ(h->voice->GetParam(SNDP_STATE), 0.0f);
    ReleaseSoundHandle(h);
}

// Records the text lines drawn through the UI hook.
class LineHooks : public NQSupervisorHooks {
public:
    // Keeps only the text and the position. The GL pointer and the last argument are ignored,
    // which is why Draw can be given nullptr.
    void DrawTextLine(NQGL*, const char* text, float x, float y, float) override
    {
        lines.push_back({text, x, y});
    }
    struct Line {
        std::string text;
        float x, y;
    };
    std::vector<Line> lines;
};

TEST_F(SoundDefsTest, TheSoundListNumbersVocalsThenEffects)
{
    MemoryFile wav("snd/list.wav", Wav(1, 44100, 16, Pcm16(std::vector<int16_t>(1000, 1))));
    sv()->DefineSound("fx", "snd/list.wav", 1, 0, 0, 0.0f, 3000.0f);
    sv()->DefineSound("voice", "snd/list.wav", 1, SNDF_VOCAL, 0, 0.0f, 3000.0f);
    std::vector<NQSoundHandle*> handles;
    for (const char* name : {"voice", "voice", "fx", "fx", "fx"})
        handles.push_back(sv()->StartSound(name));
    // With the sound volume set to 0.5, this voice shows 0.8 × 0.5 = 0.40 and the others show
    // 0.50.
    handles[4]->voice->SetParam(SNDP_VOLUME, 0.8f);
    SetSoundVolume(0.5f);
    // After 500 of the 1000 frames, every sound is at 050%.
    rig.Pump(500);  // halfway

    LineHooks hooks;
    NQSupervisorHooks* previous = GetSupervisorHooks();
    SetSupervisorHooks(&hooks);
    ToggleSoundList();
    EXPECT_TRUE(IsSoundListShown());
    // The window draws through whatever hooks are current. The previous hooks are restored before
    // the local LineHooks goes out of scope.
    NQSndListRenderer window;
    window.Draw(nullptr);
    SetSupervisorHooks(previous);
    ToggleSoundList();
    EXPECT_FALSE(IsSoundListShown());

    ASSERT_EQ(hooks.lines.size(), 5u);
    // Vocals come first, labelled "Vocal", and numbering continues through the effects. The first
    // effect line carries handles[4]'s 0.40, so effects are listed newest first.
    const char* expected[] = {
        "Vocal 1: 050% (0.50) voice:snd/list.wav", "Vocal 2: 050% (0.50) voice:snd/list.wav",
        "3: 050% (0.40) fx:snd/list.wav",          "4: 050% (0.50) fx:snd/list.wav",
        "5: 050% (0.50) fx:snd/list.wav",
    };
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(hooks.lines[i].text, expected[i]);
        EXPECT_EQ(hooks.lines[i].x, 0.0f);
        // Lines are drawn at x 0, 15 units apart.
        EXPECT_EQ(hooks.lines[i].y, 15.0f * float(i));
    }
    for (NQSoundHandle* h : handles)
        ReleaseSoundHandle(h);
}

TEST_F(SoundDefsTest, TheSoundListShowsTheMusicUnderTheMixersLock)
{
    auto track = OggEntry("music/one.ogg", "tone220m.ogg");
    sv()->LoadPlaylist("music/one.ogg", false, false, 0, 0.5f);
    rig.Pump(1100);
    std::vector<std::string> lines = NQSndListRenderer::Lines();
    ASSERT_EQ(lines.size(), 1u);
    // The music takes number 0, and its name and filename are both the path. 1100 of 11025 frames
    // is 9.98%, shown as 009%, so the percentage is truncated. 0.50 is the volume passed to
    // LoadPlaylist.
    EXPECT_EQ(lines[0], "0: 009% (0.50) music/one.ogg:music/one.ogg");
    // The audio thread replaces tracks while the game thread reads the list.
    std::atomic<bool> done{false};
    // The mixer thread pumps the capture driver directly. The game-thread loop below keeps
    // replacing the track and building the list until all 200 pumps are done, so both overlap the
    // mixing.
    std::thread mixer([&] {
        for (int i = 0; i < 200; ++i)
            rig.capture.Pump(2048);
        done = true;
    });
    while (!done) {
        sv()->LoadPlaylist("music/one.ogg", false, false, 0, 1.0f);
        NQSndListRenderer::Lines();
    }
    mixer.join();
}

}  // namespace
