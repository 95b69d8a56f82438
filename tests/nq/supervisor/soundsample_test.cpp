// Sample files: WAV (8/16/24/32-bit, mono and stereo), raw data, Ogg Vorbis
// through libvorbisfile checked against stb_vorbis on the same file and bit
// for bit against libvorbisfile called directly (also on a chain of a
// stereo and a mono stream, and on a stream claiming more frames than it
// holds), the sample cache, refused files, and the sound-capture file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include <vorbis/vorbisfile.h>

#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

#include "nq/kernel/nqmalloc.h"
#include "soundrig.h"

namespace {

using namespace soundtest;

struct WavCase {
    const char* what;
    int channels;
    int bits;
    std::string data;
    std::vector<float> expected;  // interleaved
};

TEST(SampleFileTest, WavSamplesConvertByWidth)
{
    const WavCase cases[] = {
        {"8-bit unsigned", 1, 8, std::string("\x80\xff\x00\x01", 4), {0.0f, 1.0f, -128.0f / 127.0f, -127.0f / 127.0f}},
        {"16-bit mono", 1, 16, Pcm16({0, 32767, -32768, 16384}), {0.0f, 1.0f, -32768.0f / 32767.0f, 16384.0f / 32767.0f}},
        {"16-bit stereo", 2, 16, Pcm16({100, -100, 32767, 0}), {100 / 32767.0f, -100 / 32767.0f, 1.0f, 0.0f}},
        {"24-bit", 1, 24, std::string("\xff\xff\x7f\x00\x00\x80\x00\x00\x40", 9), {1.0f, -8388608.0f / 8388607.0f, 0.5f}},
        {"32-bit", 1, 32, std::string("\xff\xff\xff\x7f\x00\x00\x00\xc0", 8), {1.0f, -0.5f}},
    };
    for (const WavCase& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryFile file("snd/case.wav", Wav(c.channels, 22050, c.bits, c.data));
        // The flags given are deliberately the opposite of each file's layout, to show that a WAV
        // file's channel count decides SNDF_STEREO.
        TestDef d("snd/case.wav", 0.0f, c.channels == 2 ? 0 : SNDF_STEREO);
        float* data = load_sample(&d.def);
        ASSERT_NE(data, nullptr);
        // 8-bit samples are unsigned around 0x80. Every width is divided by its largest positive
        // value, so the most negative code lands slightly below -1.
        EXPECT_EQ(d.def.frames, c.expected.size() / size_t(c.channels));
        EXPECT_EQ(d.def.rate, 22050.0f);
        EXPECT_EQ((d.def.flags & SNDF_STEREO) != 0, c.channels == 2);
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_NEAR(data[i], c.expected[i], 1e-6) << i;
        FreeSampleCache();
    }
}

TEST(SampleFileTest, WavFlagsFollowTheFileAndALongFormatChunkIsSkipped)
{
    // The LIST chunk ahead of "fmt " must be skipped. The two extra bytes at the end of the format
    // body must be stepped over to find "data".
    const std::string bytes = Riff(Chunk("LIST", "abcd") + Chunk("fmt ", FmtBody(1, 2, 44100, 8, 2)) +
                                   Chunk("data", std::string("\x80\xff\x80\x00", 4)));
    MemoryFile file("snd/long.wav", bytes);
    TestDef d("snd/long.wav", 11025.0f, SNDF_16BIT);
    float* data = load_sample(&d.def);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(d.def.frames, 2u);
    // Eight-bit data clears the definition's SNDF_16BIT, and two channels set SNDF_STEREO.
    EXPECT_EQ(d.def.flags & (SNDF_STEREO | SNDF_16BIT), SNDF_STEREO);
    EXPECT_EQ(d.def.rate, 11025.0f);  // the definition's rate wins
    EXPECT_FLOAT_EQ(data[1], 1.0f);
    FreeSampleCache();
}

TEST(SampleFileTest, RefusedWavFilesGiveNoSamplesAndAreNotReadAsRaw)
{
    RecordingLog log;
    ScopedGameLog scoped(&log);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"data before fmt", Riff(Chunk("data", Pcm16({1000, 2000})) + Chunk("fmt ", FmtBody(1, 1, 44100, 16)))},
        {"float format", Riff(Chunk("fmt ", FmtBody(3, 1, 44100, 32)) + Chunk("data", std::string(8, '\x10')))},
        {"12-bit samples", Wav(1, 44100, 12, std::string(6, '\x10'))},
        {"five channels", Wav(5, 44100, 16, std::string(20, '\x10'))},
        {"zero channels", Wav(0, 44100, 16, std::string(20, '\x10'))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryFile file("snd/bad.wav", c.bytes);
        TestDef d("snd/bad.wav", 0.0f, SNDF_16BIT);
        EXPECT_EQ(load_sample(&d.def), nullptr);
        EXPECT_EQ(d.def.frames, 0u);
        FreeSampleCache();
    }
}

TEST(SampleFileTest, ADataChunkLongerThanTheFileReadsOnlyWhatIsThere)
{
    std::string bytes = Riff(Chunk("fmt ", FmtBody(1, 1, 44100, 16)) + Chunk("data", Pcm16({1, 2, 3})));
    // The data chunk's size field is the four bytes before the six data bytes. Zeroing its low
    // byte and setting its high byte to 0x7f turns 6 into 0x7f000000.
    bytes[bytes.size() - 6 - 4] = '\x00';
    bytes[bytes.size() - 6 - 1] = '\x7f';  // data size 0x7f000000
    MemoryFile file("snd/short.wav", bytes);
    WaveInfo info;
    ASSERT_EQ(LoadWave("snd/short.wav", &info), 1);
    // Only the six bytes actually present are read, giving three 16-bit frames.
    EXPECT_EQ(info.bytes, 6u);
    EXPECT_EQ(info.frames, 3);
    NQFree(info.data);
}

TEST(SampleFileTest, RawFilesFollowTheDefinitionsFlags)
{
    std::string wide;
    for (int i = 0; i < 2050; ++i)
        Put16(&wide, uint16_t(int16_t(i - 1025)));
    MemoryFile stereo("snd/wide.raw", wide);
    TestDef d("snd/wide.raw", 0.0f, SNDF_16BIT | SNDF_STEREO);
    float* data = load_sample(&d.def);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(d.def.frames, 1025u);  // 4100 bytes over five 1024-byte reads
    EXPECT_EQ(d.def.rate, 0.0f);
    // The raw values count up from -1025, so the first float is -1025/32767 and the last of the
    // 2050 is 1024/32767.
    EXPECT_FLOAT_EQ(data[0], -1025 / 32767.0f);
    EXPECT_FLOAT_EQ(data[2049], 1024 / 32767.0f);

    // (A file of fewer than 8 bytes counts as a WAV file without data.)
    MemoryFile narrow("snd/narrow.raw", std::string("\x7f\x80\x00\x01\x02\x03\x04\x05\x06", 9));
    // With no flags on the definition, the bytes read as signed 8-bit mono. 0x7f gives 1.0 and
    // 0x80 gives -128/127, unlike WAV's unsigned bytes. The definition's own rate is 8000.
    TestDef n("snd/narrow.raw", 8000.0f);
    data = load_sample(&n.def);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(n.def.frames, 9u);
    EXPECT_FLOAT_EQ(data[0], 1.0f);
    EXPECT_FLOAT_EQ(data[1], -128.0f / 127.0f);
    FreeSampleCache();
}

TEST(SampleFileTest, TheCacheSharesOneBufferAndKeepsItsOwnKey)
{
    auto file = std::make_unique<MemoryFile>("snd/shared.wav", Wav(1, 22050, 16, Pcm16({5, 6, 7})));
    auto first = std::make_unique<TestDef>("snd/shared.wav");
    float* data = load_sample(&first->def);
    ASSERT_NE(data, nullptr);
    file.reset();   // the second load reads nothing from disk
    first.reset();  // nor needs the first definition's name
    TestDef second("snd/shared.wav", 0.0f, SNDF_STEREO);
    // The same pointer comes back from the cache. The frames, rate and cleared SNDF_STEREO are
    // copied from the first load's file, not the second definition.
    EXPECT_EQ(load_sample(&second.def), data);
    EXPECT_EQ(second.def.frames, 3u);
    EXPECT_EQ(second.def.rate, 22050.0f);
    EXPECT_EQ(second.def.flags & SNDF_STEREO, 0);
    // A failure is cached too.
    TestDef missing("snd/missing.wav");
    EXPECT_EQ(load_sample(&missing.def), nullptr);
    MemoryFile late("snd/missing.wav", Wav(1, 22050, 16, Pcm16({5})));
    // The cached failure is returned even though the file now exists.
    EXPECT_EQ(load_sample(&missing.def), nullptr);
    FreeSampleCache();
}

TEST(SampleFileTest, NamesOutsideTheDataDirectoryAreRefused)
{
    RecordingLog log;
    ScopedGameLog scoped(&log);
    // Parent references and absolute paths are refused and logged with the name. A null filename
    // just gives null.
    for (const char* name : {"../secret.wav", "/etc/hostname", "snd/../../x.raw"}) {
        TestDef d(name, 44100.0f);
        EXPECT_EQ(load_sample(&d.def), nullptr) << name;
        EXPECT_TRUE(log.Contains(std::string("refusing ") + name)) << name;
    }
    TestDef none(nullptr);
    EXPECT_EQ(load_sample(&none.def), nullptr);
    FreeSampleCache();
}

TEST(SampleFileTest, OggDecodesLikeASecondDecoder)
{
    for (const char* name : {"tone440s.ogg", "tone220m.ogg"}) {
        SCOPED_TRACE(name);
        std::ifstream in(std::string(SOUND_FIXTURES "/") + name, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        ASSERT_FALSE(bytes.str().empty());
        std::string entry = std::string("snd/") + name;
        MemoryFile file(entry, bytes.str());
        TestDef d(entry.c_str());
        float* data = load_sample(&d.def);
        ASSERT_NE(data, nullptr);

        int channels = 0, rate = 0;
        short* reference = nullptr;
        // stb_vorbis returns 16-bit shorts. Scaled by 32768 they differ from the float decode by
        // less than 2e-3, and the fixtures' tones peak near 0.5.
        int frames = stb_vorbis_decode_memory(reinterpret_cast<const unsigned char*>(bytes.str().data()),
                                              int(bytes.str().size()), &channels, &rate, &reference);
        ASSERT_GT(frames, 0);
        EXPECT_EQ(d.def.frames, uint64_t(frames));
        EXPECT_EQ(d.def.rate, float(rate));
        EXPECT_EQ((d.def.flags & SNDF_STEREO) != 0, channels == 2);
        EXPECT_NE(d.def.flags & SNDF_16BIT, 0);
        float worst = 0.0f, peak = 0.0f;
        for (int i = 0; i < frames * channels; ++i) {
            worst = std::fmax(worst, std::fabs(data[i] - reference[i] / 32768.0f));
            peak = std::fmax(peak, std::fabs(data[i]));
        }
        EXPECT_LT(worst, 2e-3);
        EXPECT_NEAR(peak, 0.5f, 0.05f);
        free(reference);
        FreeSampleCache();
    }
}

std::string Fixture(const char* name)
{
    std::ifstream in(std::string(SOUND_FIXTURES "/") + name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

struct OggBytes {
    const std::string* bytes;
    size_t at;
};

size_t OggBytesRead(void* ptr, size_t size, size_t count, void* source)
{
    auto* o = static_cast<OggBytes*>(source);
    // Copies at most the bytes that remain, so a return of 0 tells libvorbisfile the stream has
    // ended.
    const size_t n = std::min(size * count, o->bytes->size() - o->at);
    std::memcpy(ptr, o->bytes->data() + o->at, n);
    o->at += n;
    return n;
}

int OggBytesSeek(void* source, ogg_int64_t offset, int whence)
{
    auto* o = static_cast<OggBytes*>(source);
    const ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? ogg_int64_t(o->at) : ogg_int64_t(o->bytes->size());
    // Positions before the start or past the end fail with -1 and leave the position unchanged.
    if (base + offset < 0 || base + offset > ogg_int64_t(o->bytes->size()))
        return -1;
    o->at = size_t(base + offset);
    return 0;
}

long OggBytesTell(void* source)
{
    return long(static_cast<OggBytes*>(source)->at);
}

// libvorbisfile called directly, one frame and one channel at a time: a
// stereo first stream gives stereo frames, a one-channel stream (or link)
// is its first channel in every channel. *claimed: the stream's own count.
std::vector<float> DirectDecode(const std::string& bytes, int* channels, int64_t* claimed)
{
    OggBytes source{&bytes, 0};
    OggVorbis_File vf;
    // With no close callback, libvorbisfile never closes the source. Giving seek and tell makes
    // the stream seekable, which ov_pcm_total needs to report a length.
    EXPECT_EQ(ov_open_callbacks(&source, &vf, nullptr, 0, {OggBytesRead, OggBytesSeek, nullptr, OggBytesTell}), 0);
    *channels = ov_info(&vf, -1)->channels == 2 ? 2 : 1;
    *claimed = ov_pcm_total(&vf, -1);
    std::vector<float> out;
    float** pcm;
    int link = 0;
    // Reads up to 4096 frames per call and stops at the end (0) or an error (negative). link is
    // set to the chained stream the frames came from.
    for (long got; (got = ov_read_float(&vf, &pcm, 4096, &link)) > 0;) {
        const int linkChannels = ov_info(&vf, link)->channels;
        for (long i = 0; i < got; ++i)
            for (int c = 0; c < *channels; ++c)
                out.push_back(pcm[linkChannels == 2 ? c : 0][i]);
    }
    ov_clear(&vf);
    return out;
}

uint32_t OggCrc(const std::string& page)
{
    // The Ogg page checksum: CRC-32 with polynomial 0x04c11db7, unreflected, starting at 0 and
    // with no final inversion.
    uint32_t crc = 0;
    for (unsigned char byte : page) {
        crc ^= uint32_t(byte) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 0x80000000u ? crc << 1 ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}

// The stream with its last page's granule position (its length) set to
// `granule`, the page's checksum made anew.
std::string WithLastGranule(std::string bytes, uint64_t granule)
{
    // The last "OggS" capture pattern starts the last page. Its granule position is eight
    // little-endian bytes at offset 6, and its checksum is four bytes at offset 22.
    const size_t page = bytes.rfind("OggS");
    for (int i = 0; i < 8; ++i)
        bytes[page + 6 + size_t(i)] = char(granule >> (8 * i));
    for (int i = 0; i < 4; ++i)
        bytes[page + 22 + size_t(i)] = 0;
    const uint32_t crc = OggCrc(bytes.substr(page));
    for (int i = 0; i < 4; ++i)
        bytes[page + 22 + size_t(i)] = char(crc >> (8 * i));
    return bytes;
}

TEST(SampleFileTest, OggSamplesAreTheLibrarysBitForBit)
{
    const struct {
        const char* what;
        std::string bytes;
        int channels;
        bool overclaims;   // the stream's count is far above its frames
    } cases[] = {
        {"stereo", Fixture("tone440s.ogg"), 2, false},
        {"mono", Fixture("tone220m.ogg"), 1, false},
        {"stereo then mono", Fixture("tone440s.ogg") + Fixture("tone220m.ogg"), 2, false},
        {"mono then stereo", Fixture("tone220m.ogg") + Fixture("tone440s.ogg"), 1, false},
        {"longer stereo", Fixture("tone330l.ogg"), 2, false},
        {"claims 2^40 frames", WithLastGranule(Fixture("tone330l.ogg"), uint64_t(1) << 40), 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int channels = 0;
        int64_t claimed = 0;
        const std::vector<float> direct = DirectDecode(c.bytes, &channels, &claimed);
        ASSERT_EQ(channels, c.channels);
        ASSERT_FALSE(direct.empty());
        // Only the doctored stream claims more than 1000 times as many frames as there are decoded
        // floats.
        EXPECT_EQ(claimed > int64_t(direct.size()) * 1000, c.overclaims) << claimed;
        MemoryFile file("snd/case.ogg", c.bytes);
        TestDef d("snd/case.ogg");
        const float* data = load_sample(&d.def);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ((d.def.flags & SNDF_STEREO) != 0, c.channels == 2);
        ASSERT_EQ(d.def.frames * uint64_t(c.channels), direct.size());
        // The loader's floats must equal the direct decode exactly, across links of different
        // channel counts.
        EXPECT_EQ(std::memcmp(data, direct.data(), direct.size() * sizeof(float)), 0);
        FreeSampleCache();
    }
}

TEST(SampleFileTest, AFileThatIsNotOggFallsBackToWav)
{
    // A file named .ogg that libvorbisfile cannot open is read as WAV from its contents. It yields
    // the WAV's rate and sample.
    MemoryFile file("snd/fake.ogg", Wav(1, 8000, 16, Pcm16({32767})));
    TestDef d("snd/fake.ogg");
    float* data = load_sample(&d.def);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(d.def.rate, 8000.0f);
    EXPECT_FLOAT_EQ(data[0], 1.0f);
    FreeSampleCache();
}

// ---- capture

class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test runs inside its own new temporary directory. TearDown stops any capture,
        // returns to the previous directory, and removes the directory with its files.
        char pattern[] = "/tmp/nqcapture.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        ASSERT_EQ(getcwd(previous, sizeof previous), previous);
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    void TearDown() override
    {
        SetSoundCapture(0);
        EXPECT_EQ(chdir(previous), 0);
        std::string command = "rm -rf '" + dir + "'";
        EXPECT_EQ(system(command.c_str()), 0);
    }
    static std::string Read(const char* name)
    {
        std::ifstream in(name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string dir;
    char previous[4096];
};

TEST_F(CaptureTest, TakesTheFirstFreeNameAndPatchesTheSizes)
{
    fclose(fopen("soundout", "wb"));
    // Only numbered names are candidates. A plain "soundout" is not one, and .01 exists, so .02 is
    // the first free name.
    fclose(fopen("soundout.01.wav", "wb"));
    SetSoundCapture(1);
    ASSERT_STREQ(GetSoundCapturePath(), "soundout.02.wav");
    const int16_t frames[] = {1, -1, 32767, -32768};
    WriteSoundCapture(frames, 2);
    // The 8 bytes of frame data are not yet on disk while the capture stays open. They appear once
    // it stops.
    EXPECT_EQ(Read("soundout.02.wav").size(), 44u);  // the header is written at once
    SetSoundCapture(0);
    EXPECT_EQ(GetSoundCapturePath(), nullptr);
    std::string file = Read("soundout.02.wav");
    std::string expected = "RIFF";
    // The RIFF size is 36 header bytes after the size field, plus 8 data bytes.
    Put32(&expected, 8 + 36);
    expected += "WAVEfmt ";
    Put32(&expected, 16);
    Put16(&expected, 1);
    Put16(&expected, 2);
    Put32(&expected, 44100);
    // 44100 frames × 2 channels × 2 bytes is 176400 bytes per second. The block alignment is 4.
    Put32(&expected, 176400);
    Put16(&expected, 4);
    Put16(&expected, 16);
    expected += "data";
    Put32(&expected, 8);
    expected += Pcm16({1, -1, 32767, -32768});
    EXPECT_EQ(file, expected);
}

TEST_F(CaptureTest, NeverWritesThroughALink)
{
    // "soundout" becomes a link to a path that does not exist.
    ASSERT_EQ(symlink((dir + "/elsewhere").c_str(), "soundout"), 0);  // dangling
    ToggleSoundCapture();
    ASSERT_STREQ(GetSoundCapturePath(), "soundout.01.wav");
    ToggleSoundCapture();
    struct stat st;
    // The link's target is never created. The capture goes to a new numbered file holding just its
    // 44-byte header.
    EXPECT_NE(lstat("elsewhere", &st), 0);
    EXPECT_EQ(Read("soundout.01.wav").size(), 44u);
    StopSoundCapture();  // nothing open: nothing happens
    StartSoundCapture();
    // .01 now exists, so a new capture takes .02.
    EXPECT_STREQ(GetSoundCapturePath(), "soundout.02.wav");
}

}  // namespace
