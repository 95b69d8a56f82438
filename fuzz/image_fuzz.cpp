// Fuzzes the image readers. The first byte picks the reader (TGA into a
// fresh record, TGA into a buffer the record already holds, PNG, JPEG); the
// rest is the file. A successful read must describe a buffer of the size it
// claims, and the result must copy, resample and free without faults.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "nq/display/gimage.h"
#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/kernel/raylib.h"
#include "fuzztext.h"

namespace {

enum Reader { kTga, kTgaIntoBuffer, kPng, kJpeg, kReaderCount };

// A record holding a buffer of width x height words, as a texture
// description prepares one for its further levels.
void GiveBuffer(GImage* image, int width, int height)
{
    image->width = width;
    image->height = height;
    image->shift = 2;
    image->format = GIMAGE_8888;
    image->ptr = NQMalloc(size_t(width) * height * 4);
}

void CheckResult(GImage& image, bool intoBuffer)
{
    if (!image.ptr || image.width < 1 || image.height < 1 || image.width > kGImageMaxDimension ||
        image.height > kGImageMaxDimension)
        abort();
    if (intoBuffer)
        return;
    size_t bytes = GImageBufferSize(image);
    volatile uint8_t last = static_cast<uint8_t*>(image.ptr)[bytes - 1];  // the whole buffer is there
    (void)last;
    GImage copy;
    copy.Copy(image);
    if (copy.Resample(copy.width / 2 + 1, copy.height + 3) == 0 && (copy.width != image.width / 2 + 1))
        abort();
    copy.Free();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzztext::SilenceGameLog();
    if (size < 1)
        return 0;
    const Reader reader = Reader(data[0] % kReaderCount);
    void* block = NQMalloc(size);
    memcpy(block, data + 1, size - 1);
    RaylibFile* file = rlOpenMemory(block, size - 1);
    GImage image;
    if (reader == kTgaIntoBuffer)
        GiveBuffer(&image, 1 + data[0] / kReaderCount % 8, 1 + data[0] / (kReaderCount * 8));
    int result = -1;
    switch (reader) {
    case kTga:
    case kTgaIntoBuffer: result = ReadTGA(&image, file); break;
    case kPng: result = ReadPNG(&image, file); break;
    default: result = ReadJPEG(&image, file); break;
    }
    rlfclose(file);
    if (result == 0)
        CheckResult(image, reader == kTgaIntoBuffer);
    image.Free();
    return 0;
}
