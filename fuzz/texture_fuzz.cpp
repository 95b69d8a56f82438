// Fuzzes the compressed-texture containers. The first byte picks the reader
// (0 DDS, 1 PVR, 2 KTX, 3 ASTC); the rest is the file. A file that is read
// must be kept whole with a size in range; a DDS is then decoded to pixels
// (all levels, and from its second level on as texture descriptions do),
// and every result must copy and free without faults.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "nq/display/dds.h"
#include "nq/display/gimage.h"
#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/kernel/raylib.h"
#include "fuzztext.h"

namespace {

int (*const kReaders[])(GImage*, RaylibFile*) = {ReadDDS, ReadPVR, ReadKTX, ReadASTC};

void Touch(const GImage& image)
{
    size_t bytes = GImageBufferSize(image);
    if (bytes) {
        volatile uint8_t last = static_cast<const uint8_t*>(image.ptr)[bytes - 1];
        (void)last;
    }
    GImage copy;
    copy.Copy(image);
    copy.Free();
}

void DecodeFromSecondLevel(const GImage& image)
{
    const int shift = DDSDecodedPixelShift(image.ptr, image.size);
    const int levels = GImageLevelCount(image.flags);
    if (shift < 0 || levels < 2)
        return;
    const size_t bytes = GImageChainSize(std::max(1, image.width >> 1), std::max(1, image.height >> 1), shift,
                                         levels - 1);
    void* out = NQMalloc(bytes);
    DecodeDDSImage(image.ptr, image.size, out, image.width, image.height, shift, levels, 1);
    NQFree(out);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzztext::SilenceGameLog();
    if (size < 1)
        return 0;
    const int reader = data[0] % 4;
    void* block = NQMalloc(size);
    memcpy(block, data + 1, size - 1);
    RaylibFile* file = rlOpenMemory(block, size - 1);
    GImage image;
    const int result = kReaders[reader](&image, file);
    rlfclose(file);
    if (result == 0) {
        if (!image.ptr || image.size != size - 1 || memcmp(image.ptr, data + 1, 12) != 0 || image.width < 1 ||
            image.height < 1 || image.width > kGImageMaxDimension || image.height > kGImageMaxDimension)
            abort();
        if (image.format == GIMAGE_DDS) {
            DecodeFromSecondLevel(image);
            image.DecodeDDS();
        }
        Touch(image);
    }
    image.Free();
    return 0;
}
