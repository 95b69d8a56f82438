// Seeds of the sound readers: WAV files of each sample width and layout,
// raw samples, short Ogg Vorbis files encoded here, and sound tables; and of
// the playlists: [playlist text] NUL [the track "music/track.ogg"], the
// sample playlist and playlists of the track, missing tracks and comments,
// with a short encoded track.
#include "fuzzseeds/fuzzseeds.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include <vorbis/vorbisenc.h>

namespace {

// Appends the low `bytes` bytes of value, least significant first: PutLE(v, 0x1234, 2) appends
// 0x34 then 0x12, and higher bytes are dropped.
void PutLE(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// Copies exactly four characters, with no terminator.
void PutTag(std::vector<uint8_t>& out, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(tag[i]));
}

// A WAV file of `frames` frames of a rising ramp; with dataFirst the data
// chunk comes before "fmt " (a layout the reader refuses).
std::vector<uint8_t> Wave(int channels, int rate, int bits, int frames, bool dataFirst = false)
{
    // Integer division: 8, 16, 24 and 32 bits give 1, 2, 3 and 4 bytes per sample.
    const int bytesPerSample = bits / 8;
    std::vector<uint8_t> fmt;
    PutTag(fmt, "fmt ");
    // Chunk length 16, then format tag 1, channels, rate, byte rate and block align. For stereo
    // 16-bit at 44100 Hz the byte rate is 176400 and the block align is 4.
    PutLE(fmt, 16, 4);
    PutLE(fmt, 1, 2);
    PutLE(fmt, uint32_t(channels), 2);
    PutLE(fmt, uint32_t(rate), 4);
    PutLE(fmt, uint32_t(rate * channels * bytesPerSample), 4);
    PutLE(fmt, uint32_t(channels * bytesPerSample), 2);
    PutLE(fmt, uint32_t(bits), 2);
    std::vector<uint8_t> data;
    PutTag(data, "data");
    // For 64 stereo 16-bit frames the data length is 64 * 2 * 2 = 256.
    PutLE(data, uint32_t(frames * channels * bytesPerSample), 4);
    // Each sample is i * 977 cut to the sample width, so 8-bit samples keep only the low byte.
    for (int i = 0; i < frames * channels; ++i)
        PutLE(data, uint32_t(i * 977), bytesPerSample);
    std::vector<uint8_t> out;
    PutTag(out, "RIFF");
    // The RIFF length counts "WAVE" plus both chunks with their headers. For mono 8-bit with 64
    // frames that is 4 + 24 + 72 = 100.
    PutLE(out, uint32_t(4 + fmt.size() + data.size()), 4);
    PutTag(out, "WAVE");
    // Only the order of the two chunks changes; their contents stay the same.
    const std::vector<uint8_t>& first = dataFirst ? data : fmt;
    const std::vector<uint8_t>& second = dataFirst ? fmt : data;
    for (const std::vector<uint8_t>* chunk : {&first, &second})
        for (uint8_t byte : *chunk)
            out.push_back(byte);
    return out;
}

// A short sine tone encoded as Ogg Vorbis.
std::vector<uint8_t> OggTone(int channels, int rate, int frames)
{
    std::vector<uint8_t> out;
    vorbis_info info;
    vorbis_info_init(&info);
    // VBR quality 0.1. If setup fails the result is empty, and the seed then has no bytes.
    if (vorbis_encode_init_vbr(&info, channels, rate, 0.1f) != 0) {
        vorbis_info_clear(&info);
        return out;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);
    auto append = [&out](const ogg_page& page) {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    ogg_packet header, headerComment, headerCode;
    // The three header packets are flushed into their own pages before any audio is submitted.
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    while (ogg_stream_flush(&stream, &page))
        append(page);
    // Each channel gets a sine whose step grows with the channel number (c + 1).
    float** buffer = vorbis_analysis_buffer(&dsp, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            buffer[c][i] = 0.5f * std::sin(float(i) * 0.05f * float(c + 1));
    // Submitting frames and then zero marks the end of the stream, so blockout also yields the
    // final blocks.
    vorbis_analysis_wrote(&dsp, frames);
    vorbis_analysis_wrote(&dsp, 0);
    ogg_packet packet;
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
        vorbis_analysis(&block, nullptr);
        vorbis_bitrate_addblock(&block);
        while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
            ogg_stream_packetin(&stream, &packet);
            while (ogg_stream_pageout(&stream, &page))
                append(page);
        }
    }
    // Flushes the last partial page, which pageout alone would keep back.
    while (ogg_stream_flush(&stream, &page))
        append(page);
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

}  // namespace

std::vector<FuzzSeed> WaveFileSeeds(const FuzzSeedPlace&)
{
    return {{"mono8_22050.wav", Wave(1, 22050, 8, 64)},
            {"stereo16_44100.wav", Wave(2, 44100, 16, 64)},
            {"mono24_44100.wav", Wave(1, 44100, 24, 32)},
            {"stereo32_22050.wav", Wave(2, 22050, 32, 32)},
            {"data_first.wav", Wave(1, 22050, 16, 16, true)}};
}

std::vector<FuzzSeed> RawSampleSeeds(const FuzzSeedPlace&)
{
    std::vector<FuzzSeed> seeds;
    // The flag byte 0..3 comes first, then 128 bytes of i * 7 wrapping at 256.
    for (uint8_t flags = 0; flags < 4; ++flags) {
        FuzzSeed seed{"raw_flags" + std::to_string(flags), {flags}};
        for (int i = 0; i < 128; ++i)
            seed.bytes.push_back(uint8_t(i * 7));
        seeds.push_back(seed);
    }
    return seeds;
}

std::vector<FuzzSeed> OggFileSeeds(const FuzzSeedPlace&)
{
    return {{"mono_22050.ogg", OggTone(1, 22050, 4096)},
            {"stereo_44100.ogg", OggTone(2, 44100, 8192)},
            {"short_mono_44100.ogg", OggTone(1, 44100, 256)}};
}

std::vector<FuzzSeed> SoundTableSeeds(const FuzzSeedPlace& place)
{
    std::vector<FuzzSeed> seeds;
    // A missing or empty file reads as no bytes, and then it adds no seed.
    std::ifstream in(place.sampleDir + "/dat/sndtable.dat", std::ios::binary);
    std::vector<uint8_t> sample{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!sample.empty())
        seeds.push_back({"sndtable.dat", sample});
    // The second table opens a block it never closes and sets a negative loop.
    for (FuzzSeed& seed : TextSeeds("table", {"sound beep sound/beep.wav {\n}\n", "sound a b {\nloop -100\n"}))
        seeds.push_back(std::move(seed));
    return seeds;
}

std::vector<FuzzSeed> PlaylistSeeds(const FuzzSeedPlace& place)
{
    // One mono track of 4096 frames is shared by every playlist.
    const std::vector<uint8_t> track = OggTone(1, 22050, 4096);
    std::vector<std::string> lists = {
        "music/track.ogg\n",
        "# the track, a missing one and the track again\nmusic/track.ogg\nmusic/missing.ogg\n  music/track.ogg  \r\n",
        "music/missing.ogg\n../outside.ogg\n/etc/passwd\n#\n\n",
        "# nothing but comments\n#music/track.ogg\n",
    };
    // The sample playlist, when present, comes last as index 4.
    std::ifstream in(place.sampleDir + "/music/playlist.txt", std::ios::binary);
    std::string sample{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!sample.empty())
        lists.push_back(sample);
    std::vector<FuzzSeed> seeds;
    for (size_t i = 0; i < lists.size(); ++i) {
        // Each seed is the playlist text, a NUL byte, then the track bytes.
        std::vector<uint8_t> bytes(lists[i].begin(), lists[i].end());
        bytes.push_back(0);
        bytes.insert(bytes.end(), track.begin(), track.end());
        seeds.push_back({"playlist-" + std::to_string(i), bytes});
    }
    return seeds;
}
