// Sample loading (Ogg Vorbis, WAV, raw), the sample cache, the WAV reader
// and the sound-capture file. File formats are drawn in soundsample.h.
//
//   load_sample(def): cache hit -> cached samples
//                     ".ogg" in the name -> decode whole (libvorbisfile)
//                     else / refused / empty -> LoadWave
//                     LoadWave -1 (not RIFF/WAVE) -> raw by the def's flags
//                     every result (also a failure) enters the cache
#include "nq/supervisor/soundsample.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/kernel/raylib.h"
#include "nq/supervisor/sounddefs.h"
#include "nq/supervisor/soundvoices.h"

namespace {

struct SampleEntry {
    float* data;
    float rate;
    int channels;
    uint64_t frames;
};

// The key is the cache's own copy of the file name, so a definition freed
// before the cache leaves no dangling key behind.
std::map<std::string, SampleEntry>* g_cache = nullptr;

constexpr uint32_t kRawChunkBytes = 1024;

uint16_t Get16(const unsigned char* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t Get32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool ReadExact(RaylibFile* f, void* buf, size_t n)
{
    return rlread(buf, n, f) == n;
}

// Bytes left from the current position to the end of the file.
uint64_t RemainingBytes(RaylibFile* f)
{
    long here = rlftell(f);
    if (here < 0 || rlfseek(f, 0, SEEK_END) != 0)
        return 0;
    long end = rlftell(f);
    rlfseek(f, here, SEEK_SET);
    return end > here ? uint64_t(end - here) : 0;
}

bool Skip(RaylibFile* f, uint64_t n)
{
    const uint64_t left = RemainingBytes(f);
    if (n > left)
        n = left;
    return rlfseek(f, long(n), SEEK_CUR) == 0;
}

void SetStereo(NQSoundDef* def, int channels)
{
    if (channels == 1)
        def->flags &= ~SNDF_STEREO;
    else if (channels == 2)
        def->flags |= SNDF_STEREO;
}

int DefChannels(const NQSoundDef* def)
{
    return def->flags & SNDF_STEREO ? 2 : 1;
}

// Frames an Ogg Vorbis file of this many bytes can carry at most: every
// audio packet takes a byte and its lacing value, and yields at most 4096
// frames.
constexpr uint64_t kOggFramesPerByte = 2048;
// Largest buffer made at once on the stream's own frame count (256 MiB);
// a longer stream grows its buffer as the frames arrive.
constexpr uint64_t kOggUpfrontSamples = uint64_t(64) << 20;

// Stores `got` frames of one link's output at out. Two channels into two are
// interleaved; otherwise the link's first channel fills every channel.
void StoreFrames(float* __restrict out, int channels, float** pcm, int linkChannels, long got)
{
    const float* __restrict first = pcm[0];
    if (channels == 1) {
        std::memcpy(out, first, size_t(got) * sizeof(float));
    } else if (linkChannels == 2) {
        const float* __restrict second = pcm[1];
        for (long i = 0; i < got; ++i) {
            out[2 * i] = first[i];
            out[2 * i + 1] = second[i];
        }
    } else {
        for (long i = 0; i < got; ++i)
            out[2 * i] = out[2 * i + 1] = first[i];
    }
}

// Samples of the first buffer: the stream's whole claim when its bytes can
// carry it and it is not huge, else a start that grows.
uint64_t FirstCapacity(uint64_t total, uint64_t fileBytes, int channels)
{
    const uint64_t carried = fileBytes > UINT64_MAX / kOggFramesPerByte ? UINT64_MAX : fileBytes * kOggFramesPerByte;
    const uint64_t frames = total < carried ? total : carried;
    if (frames <= kOggUpfrontSamples / uint64_t(channels))
        return frames * uint64_t(channels);
    return uint64_t(1) << 20;
}

// Decodes up to `total` frames of an open stream into a new buffer, sized
// from the stream's length, left in *data; returns the frames decoded.
uint64_t DecodeOgg(OggVorbis_File* vf, int channels, uint64_t total, uint64_t fileBytes, float** data)
{
    uint64_t capacity = FirstCapacity(total, fileBytes, channels);
    float* out = static_cast<float*>(NQMalloc(size_t(capacity ? capacity : 1) * sizeof(float)));
    uint64_t decoded = 0;
    int section = 0;
    while (decoded < total) {
        float** pcm = nullptr;
        const uint64_t missing = total - decoded;
        const long got = ov_read_float(vf, &pcm, missing > INT_MAX ? INT_MAX : int(missing), &section);
        if (got <= 0)
            break;
        const uint64_t need = (decoded + uint64_t(got)) * uint64_t(channels);
        if (need > capacity) {
            capacity = need > capacity * 2 ? need : capacity * 2;
            float* grown = static_cast<float*>(NQRealloc(out, size_t(capacity) * sizeof(float)));
            if (!grown) {
                LogPrintf(GetGameLog(), "load_sample_ogg: no memory for %llu frames, keeping %llu\n",
                          (unsigned long long)(decoded + uint64_t(got)), (unsigned long long)decoded);
                break;
            }
            out = grown;
        }
        const vorbis_info* link = ov_info(vf, section);
        StoreFrames(out + decoded * uint64_t(channels), channels, pcm, link ? link->channels : 1, got);
        decoded += uint64_t(got);
    }
    // A stream that claimed far more than it held gives the rest back.
    if (decoded && decoded * uint64_t(channels) < capacity / 2) {
        if (float* fitted = static_cast<float*>(NQRealloc(out, size_t(decoded * uint64_t(channels)) * sizeof(float))))
            out = fitted;
    }
    *data = out;
    return decoded;
}

// Decodes a whole Ogg Vorbis file. The frame count comes from the decoded
// samples, never from the stream's own claim; more than two channels keep
// the first; a later link of another channel count fills the buffer's
// channels with its first one.
float* LoadOgg(NQSoundDef* def)
{
    RaylibFile* f = rlfopen(def->filename, "rb", nullptr);
    if (!f) {
        LogPrintf(GetGameLog(), "%s: Couldn't open %s (%s)\n", "load_sample_ogg", def->filename, def->name);
        return nullptr;
    }
    const uint64_t fileBytes = RemainingBytes(f);
    OggVorbis_File vf;
    if (OpenArchiveOgg(f, &vf) != 0) {
        fprintf(stderr, "Input does not appear to be an Ogg bitstream.\n");
        return nullptr;
    }
    vorbis_info* vi = ov_info(&vf, -1);
    const int fileChannels = vi ? vi->channels : 0;
    const int channels = fileChannels == 2 ? 2 : 1;
    SetStereo(def, channels);
    def->flags |= SNDF_16BIT;
    def->rate = vi ? float(vi->rate) : 0.0f;
    float* data = nullptr;
    uint64_t decoded = 0;
    const ogg_int64_t total = ov_seekable(&vf) && fileChannels > 0 ? ov_pcm_total(&vf, -1) : 0;
    if (total > 0)
        decoded = DecodeOgg(&vf, channels, uint64_t(total), fileBytes, &data);
    def->frames = decoded;
    ov_clear(&vf);
    if (decoded == 0) {
        NQFree(data);
        return nullptr;
    }
    return data;
}

float* LoadWaveSample(NQSoundDef* def, int* result)
{
    WaveInfo info;
    *result = LoadWave(def->filename, &info);
    if (*result == 0) {
        LogPrintf(GetGameLog(), "%s: Couldn't open %s (%s)\n", "load_sample", def->filename, def->name);
        return nullptr;
    }
    if (*result < 0 || !info.data)
        return nullptr;
    if (info.bits == 8)
        def->flags &= ~SNDF_16BIT;
    else if (info.bits == 16)
        def->flags |= SNDF_16BIT;
    SetStereo(def, info.channels);
    float* samples = ConvertWaveSamples(&info);
    NQFree(info.data);
    if (!samples) {
        LogPrintf(GetGameLog(), "%s: %d-bit samples are not supported (%s)\n", def->filename, info.bits, def->name);
        return nullptr;
    }
    def->frames = uint64_t(info.frames);
    def->rate = float(info.rate);
    return samples;
}

float* LoadRaw(NQSoundDef* def)
{
    RaylibFile* f = rlfopen(def->filename, "rb", nullptr);
    if (!f) {
        LogPrintf(GetGameLog(), "%s: Couldn't open %s (%s)\n", "load_sample_raw", def->filename, def->name);
        return nullptr;
    }
    const bool wide = def->flags & SNDF_16BIT;
    const uint64_t bytes = RemainingBytes(f);
    const uint64_t frames = bytes / (wide ? 2u : 1u) / (def->flags & SNDF_STEREO ? 2u : 1u);
    const uint64_t samples = frames * uint64_t(DefChannels(def));
    def->frames = frames;
    float* data = samples ? static_cast<float*>(NQMalloc(size_t(samples) * sizeof(float))) : nullptr;
    unsigned char chunk[kRawChunkBytes];
    uint64_t done = 0;
    while (done < samples) {
        size_t got = rlread(chunk, sizeof chunk, f);
        if (got == 0)
            break;
        const size_t width = wide ? 2 : 1;
        for (size_t at = 0; at + width <= got && done < samples; at += width, ++done)
            data[done] = wide ? float(int16_t(Get16(chunk + at))) / 32767.0f : float(int8_t(chunk[at])) / 127.0f;
    }
    rlfclose(f);
    for (; done < samples; ++done)
        data[done] = 0.0f;
    return data;
}

float* LoadFromFile(NQSoundDef* def)
{
    if (!SoundFileNameAllowed("load_sample", def->filename))
        return nullptr;
    if (std::strstr(def->filename, ".ogg")) {
        if (float* data = LoadOgg(def))
            return data;
    }
    int wave = 0;
    float* data = LoadWaveSample(def, &wave);
    if (wave >= 0)
        return data;
    return LoadRaw(def);
}

}  // namespace

bool SoundFileNameAllowed(const char* who, const char* name)
{
    if (name && rlIsSafeRelativeName(name))
        return true;
    LogPrintf(GetGameLog(), "%s: refusing %s outside the data directory\n", who, name ? name : "(null)");
    return false;
}

float* load_sample(NQSoundDef* def)
{
    if (!def || !def->filename)
        return nullptr;
    if (!g_cache)
        g_cache = new std::map<std::string, SampleEntry>;
    auto found = g_cache->find(def->filename);
    if (found != g_cache->end()) {
        const SampleEntry& e = found->second;
        if (def->rate == 0.0f)
            def->rate = e.rate;
        def->frames = e.frames;
        SetStereo(def, e.channels);
        return e.data;
    }
    const float ownRate = def->rate;
    def->rate = 0.0f;
    def->frames = 0;
    float* data = LoadFromFile(def);
    g_cache->emplace(def->filename, SampleEntry{data, def->rate, DefChannels(def), def->frames});
    if (ownRate != 0.0f)
        def->rate = ownRate;
    return data;
}

void FreeSampleCache()
{
    if (!g_cache)
        return;
    for (auto& entry : *g_cache)
        NQFree(entry.second.data);
    delete g_cache;
    g_cache = nullptr;
}

bool GetCachedSample(const char* filename, float** data, float* rate, int* channels, uint64_t* frames)
{
    if (!g_cache || !filename)
        return false;
    auto found = g_cache->find(filename);
    if (found == g_cache->end())
        return false;
    *data = found->second.data;
    *rate = found->second.rate;
    *channels = found->second.channels;
    *frames = found->second.frames;
    return true;
}

// ---- WAV reader

namespace {

// Reads "RIFF" size "WAVE": the RIFF size, or -1 when the file is not one.
int64_t ReadRiffHeader(RaylibFile* f, bool* shortRead)
{
    unsigned char head[12];
    *shortRead = !ReadExact(f, head, 8);
    if (*shortRead)
        return -1;
    if (std::memcmp(head, "RIFF", 4) != 0 || !ReadExact(f, head + 8, 4) || std::memcmp(head + 8, "WAVE", 4) != 0)
        return -1;
    return Get32(head + 4);
}

// The chunk loop: 1 when read (a chunk read may have hit the end), -1 when
// a chunk was refused, which also drops the data read so far.
int ReadWaveChunks(RaylibFile* f, int64_t size, WaveInfo* info)
{
    for (int64_t consumed = 4; consumed < size;) {
        int c = ReadWaveChunk(f, info);
        if (c < 0) {
            NQFree(info->data);
            info->data = nullptr;
            info->frames = 0;
            info->bytes = 0;
            return -1;
        }
        if (c == 0)
            return 0;
        consumed += c;
    }
    return 1;
}

}  // namespace

int LoadWave(const char* name, WaveInfo* info)
{
    std::memset(info, 0, sizeof *info);
    RaylibFile* f = rlfopen(name, "rb", nullptr);
    if (!f)
        return 0;
    bool shortRead = false;
    const int64_t size = ReadRiffHeader(f, &shortRead);
    if (size < 0) {
        rlfclose(f);
        return shortRead ? 1 : -1;
    }
    const int read = ReadWaveChunks(f, size, info);
    rlfclose(f);
    if (read < 0)
        LogPrintf(GetGameLog(), "%s: unsupported WAV format\n", name);
    return 1;
}

int ReadWave(RaylibFile* f, WaveInfo* info)
{
    std::memset(info, 0, sizeof *info);
    bool shortRead = false;
    const int64_t size = ReadRiffHeader(f, &shortRead);
    if (size < 0)
        return shortRead ? 0 : -1;
    const int read = ReadWaveChunks(f, size, info);
    if (read <= 0)
        return read;
    return int(size > 0x7fffffff ? 0x7fffffff : size);
}

int ReadWaveChunk(RaylibFile* f, WaveInfo* info)
{
    unsigned char head[8];
    if (!ReadExact(f, head, 4))
        return 0;
    if (!ReadExact(f, head + 4, 4))
        return 4;
    const uint32_t size = Get32(head + 4);
    const int consumed = size > 0x7fffffff - 8 ? 0x7fffffff : int(size + 8);
    if (std::memcmp(head, "data", 4) == 0) {
        if (info->channels < 1 || info->channels > 2 || info->bits <= 0)
            return -1;  // no PCM format before the samples
        uint64_t bytes = size;
        const uint64_t left = RemainingBytes(f);
        if (bytes > left)
            bytes = left;
        NQFree(info->data);
        info->data = static_cast<unsigned char*>(NQMalloc(bytes ? size_t(bytes) : 1));
        info->bytes = rlread(info->data, size_t(bytes), f);
        const uint64_t frames = info->bytes * 8 / (uint64_t(info->channels) * uint64_t(info->bits));
        info->frames = frames > 0x7fffffff ? 0x7fffffff : int(frames);
        return consumed;
    }
    if (std::memcmp(head, "fmt ", 4) == 0) {
        unsigned char fmt[16];
        if (size < 16 || !ReadExact(f, fmt, 14))
            return 0;
        if (Get16(fmt) != 1)
            return -1;
        if (!ReadExact(f, fmt + 14, 2))
            return 0;
        info->channels = Get16(fmt + 2);
        info->rate = int(Get32(fmt + 4) & 0x7fffffff);
        info->bits = Get16(fmt + 14);
        NQFree(info->data);
        info->data = nullptr;
        info->frames = 0;
        info->bytes = 0;
        if (info->channels < 1 || info->channels > 2)
            return -1;
        if (size == 16)
            return 24;
        Skip(f, size - 16);
        return consumed;
    }
    Skip(f, size);
    return consumed;
}

float* ConvertWaveSamples(const WaveInfo* info)
{
    const int bits = info->bits;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return nullptr;
    const size_t width = size_t(bits / 8);
    const size_t count = size_t(info->frames) * size_t(info->channels);
    if (count * width > info->bytes)
        return nullptr;
    float* out = static_cast<float*>(NQMalloc(count ? count * sizeof(float) : sizeof(float)));
    const unsigned char* p = info->data;
    for (size_t i = 0; i < count; ++i, p += width) {
        switch (bits) {
        case 8: out[i] = float(int8_t(p[0] ^ 0x80)) / 127.0f; break;
        case 16: out[i] = float(int16_t(Get16(p))) / 32767.0f; break;
        case 24: out[i] = float(int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8) / 8388607.0f; break;
        default: out[i] = float(double(int32_t(Get32(p))) / 2147483647.0); break;
        }
    }
    return out;
}

// ---- sound capture

namespace {

std::mutex g_captureMutex;  // guards the capture; the mixer writes under it
FILE* g_capture = nullptr;
std::string g_capturePath;
uint64_t g_captureBytes = 0;

void Put16(unsigned char* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void Put32(unsigned char* p, uint32_t v)
{
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

void CaptureHeader(unsigned char h[44], uint32_t dataBytes, uint32_t riffSize)
{
    std::memcpy(h, "RIFF", 4);
    Put32(h + 4, riffSize);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    Put32(h + 16, 16);
    Put16(h + 20, 1);
    Put16(h + 22, 2);
    Put32(h + 24, 44100);
    Put32(h + 28, 176400);
    Put16(h + 32, 4);
    Put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    Put32(h + 40, dataBytes);
}

// Creates the first free capture path. The file is created anew, never
// opened through a link, and only in the data directory (the current one).
FILE* CreateCaptureFile(std::string* path)
{
    const char* base = "soundout";
    for (unsigned counter = 0; counter < 0xffffffffu; ++counter) {
        char candidate[64];
        if (counter == 0)
            std::snprintf(candidate, sizeof candidate, "%s", base);
        else
            std::snprintf(candidate, sizeof candidate, "%s.%02u.wav", base, counter);
        if (FILE* probe = fopen(candidate, "rb")) {
            fclose(probe);
            continue;
        }
        int fd = open(candidate, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST || errno == ELOOP)
                continue;  // appeared meanwhile, or a dangling link
            return nullptr;
        }
        FILE* file = fdopen(fd, "wb");
        if (!file)
            close(fd);
        else
            *path = candidate;
        return file;
    }
    return nullptr;
}

}  // namespace

void SetSoundCapture(int start)
{
    std::lock_guard<std::mutex> lock(g_captureMutex);
    if (start) {
        if (g_capture)
            return;
        g_capture = CreateCaptureFile(&g_capturePath);
        if (!g_capture)
            return;
        g_captureBytes = 0;
        unsigned char h[44];
        CaptureHeader(h, 0, 0);
        fwrite(h, 1, sizeof h, g_capture);
        fflush(g_capture);
        return;
    }
    if (!g_capture)
        return;
    // The sizes are patched through the handle that created the file, so a
    // file swapped in under the same name is never written.
    const uint32_t bytes = g_captureBytes > 0xffffffffu - 36 ? 0xffffffffu - 36 : uint32_t(g_captureBytes);
    unsigned char size[4];
    fflush(g_capture);
    Put32(size, bytes + 36);
    if (fseek(g_capture, 4, SEEK_SET) == 0)
        fwrite(size, 1, 4, g_capture);
    Put32(size, bytes);
    if (fseek(g_capture, 40, SEEK_SET) == 0)
        fwrite(size, 1, 4, g_capture);
    fclose(g_capture);
    g_capture = nullptr;
    g_capturePath.clear();
}

void ToggleSoundCapture()
{
    bool open;
    {
        std::lock_guard<std::mutex> lock(g_captureMutex);
        open = g_capture != nullptr;
    }
    SetSoundCapture(open ? 0 : 1);
}

void StartSoundCapture()
{
    SetSoundCapture(1);
}

void StopSoundCapture()
{
    SetSoundCapture(0);
}

const char* GetSoundCapturePath()
{
    std::lock_guard<std::mutex> lock(g_captureMutex);
    return g_capture ? g_capturePath.c_str() : nullptr;
}

void WriteSoundCapture(const int16_t* frames, int n)
{
    if (n <= 0)
        return;
    std::lock_guard<std::mutex> lock(g_captureMutex);
    if (!g_capture)
        return;
    unsigned char bytes[4096 * 4];
    for (int done = 0; done < n;) {
        int count = n - done < 4096 ? n - done : 4096;
        for (int i = 0; i < count * 2; ++i)
            Put16(bytes + i * 2, uint16_t(frames[done * 2 + i]));
        g_captureBytes += fwrite(bytes, 1, size_t(count) * 4, g_capture);
        done += count;
    }
}
