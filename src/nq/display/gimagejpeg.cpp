// JPEG reader over the archive layer, through libjpeg(-turbo).
//
// The library reports a fatal error by calling error_exit, which must not
// return; the reader leaves the library there with longjmp back to the
// setjmp in ReadJPEG, never with a C++ exception through the library's C
// frames. Everything the abandoned read must release lives in one NQMalloc
// block (JpegRead) whose address does not change, and ReadJPEG holds no C++
// object with a destructor while the library runs.
//
// Abandon codes: 123 the file gave no data at all; 124 the library failed.
// A file that ends early is given an end-of-image marker and decodes with
// what it had ("JWRN_JPEG_EOF").
//
// Output: grey images stay one byte per pixel (GIMAGE_L8); colour images are
// decoded straight into blue, green, red, 255 words (GIMAGE_888). Images of
// other component counts (CMYK) are refused.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "nq/display/gimage.h"
#include "nq/display/gimage_int.h"
#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/kernel/raylib.h"

namespace {

constexpr unsigned kJpegEmptyFile = 123;
constexpr unsigned kJpegLibraryError = 124;
// The decoder takes its fast Huffman path only while a whole MCU's worst
// case (512 bytes a block, 3 KiB for 4:2:0 colour) is buffered, and leaves
// the last such stretch of every buffer to its slow path: refills of 4 KiB
// would send most of a colour file through it. 256 KiB keeps that share near
// one percent.
constexpr size_t kJpegBufferSize = 256 << 10;

struct JpegRead {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr error;
    jpeg_source_mgr source;
    jmp_buf jump;
    unsigned code;
    RaylibFile* file;
    bool atStart;
    bool atEnd;  // the buffer holds the end-of-image marker put in for a file that ended
    uint8_t* pixels;
    JOCTET buffer[kJpegBufferSize];  // last: not cleared at set-up
};

JpegRead* ReadOf(j_common_ptr cinfo) { return reinterpret_cast<JpegRead*>(cinfo); }
JpegRead* ReadOf(j_decompress_ptr cinfo) { return reinterpret_cast<JpegRead*>(cinfo); }

[[noreturn]] void Abandon(JpegRead* read, unsigned code)
{
    read->code = code;
    longjmp(read->jump, 1);
}

void OutputMessage(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    LogOrPrintf("%s\n", text);
}

[[noreturn]] void ErrorExit(j_common_ptr cinfo)
{
    (*cinfo->err->output_message)(cinfo);
    const int* p = cinfo->err->msg_parm.i;
    LogOrPrintf("jpg error exit: msg=%d,  0x%08x 0x%08x 0x%08x 0x%08x 0x%08x 0x%08x 0x%08x 0x%08x\n",
                cinfo->err->msg_code, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
    jpeg_destroy(cinfo);
    LogOrPrintf("throwing %u.\n", kJpegLibraryError);
    Abandon(ReadOf(cinfo), kJpegLibraryError);
}

void InitSource(j_decompress_ptr cinfo) { ReadOf(cinfo)->atStart = true; }

boolean FillInputBuffer(j_decompress_ptr cinfo)
{
    JpegRead* read = ReadOf(cinfo);
    size_t n = rlread(read->buffer, kJpegBufferSize, read->file);
    read->atEnd = n == 0;
    if (n == 0) {
        if (read->atStart)
            Abandon(read, kJpegEmptyFile);
        LogOrPrintf("JWRN_JPEG_EOF\n");
        read->buffer[0] = 0xFF;
        read->buffer[1] = JPEG_EOI;
        n = 2;
    }
    read->atStart = false;
    read->source.next_input_byte = read->buffer;
    read->source.bytes_in_buffer = n;
    return TRUE;
}

// Skipping past the end of the file stops at the end-of-image marker put in
// for it, so the decoder ends there.
void SkipInputData(j_decompress_ptr cinfo, long count)
{
    jpeg_source_mgr* source = cinfo->src;
    while (count > 0 && size_t(count) > source->bytes_in_buffer) {
        count -= long(source->bytes_in_buffer);
        FillInputBuffer(cinfo);
        if (ReadOf(cinfo)->atEnd)
            return;
    }
    if (count > 0) {
        source->next_input_byte += count;
        source->bytes_in_buffer -= size_t(count);
    }
}

void TermSource(j_decompress_ptr) {}

// The record starts zeroed up to its data buffer: the library leaves the
// message parameters it does not use unset, and the error line prints all
// eight.
void SetUp(JpegRead* read, RaylibFile* file)
{
    std::memset(read, 0, offsetof(JpegRead, buffer));
    read->cinfo.err = jpeg_std_error(&read->error);
    read->error.error_exit = ErrorExit;
    read->error.output_message = OutputMessage;
    read->file = file;
    read->atStart = true;
    jpeg_CreateDecompress(&read->cinfo, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
    read->source.init_source = InitSource;
    read->source.fill_input_buffer = FillInputBuffer;
    read->source.skip_input_data = SkipInputData;
    read->source.resync_to_restart = jpeg_resync_to_restart;
    read->source.term_source = TermSource;
    read->cinfo.src = &read->source;
}

// Chooses the output, checks its size and allocates the pixels; the format
// code, or -1 (logged) for an image the engine does not take.
int PrepareOutput(JpegRead* read)
{
    jpeg_decompress_struct& cinfo = read->cinfo;
    int format;
    if (cinfo.num_components == 1) {
        cinfo.out_color_space = JCS_GRAYSCALE;
        format = GIMAGE_L8;
    } else if (cinfo.num_components == 3) {
        cinfo.out_color_space = JCS_EXT_BGRA;
        format = GIMAGE_888;
    } else {
        LogOrPrintf("ReadJPEG: images of %d components are not supported.\n", cinfo.num_components);
        return -1;
    }
    jpeg_calc_output_dimensions(&cinfo);
    if (!GImageSizeAllowed(cinfo.output_width, cinfo.output_height)) {
        LogOrPrintf("ReadJPEG: size %ux%u out of range.\n", cinfo.output_width, cinfo.output_height);
        return -1;
    }
    size_t pixelBytes = format == GIMAGE_L8 ? 1 : 4;
    read->pixels = static_cast<uint8_t*>(NQMalloc(size_t(cinfo.output_width) * cinfo.output_height * pixelBytes));
    return format;
}

// Decodes every row straight into the pixels; false when the library stops
// handing out rows.
bool ReadRows(JpegRead* read, size_t stride)
{
    jpeg_decompress_struct& cinfo = read->cinfo;
    jpeg_start_decompress(&cinfo);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[16];
        JDIMENSION count = 0;
        for (; count < 16 && cinfo.output_scanline + count < cinfo.output_height; ++count)
            rows[count] = read->pixels + size_t(cinfo.output_scanline + count) * stride;
        if (jpeg_read_scanlines(&cinfo, rows, count) == 0)
            return false;
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

// The read proper; may leave through longjmp from any library call.
int Decode(JpegRead* read, GImage* image)
{
    if (jpeg_read_header(&read->cinfo, TRUE) != JPEG_HEADER_OK) {
        LogOrPrintf("ReadJPEG: the file holds no image.\n");
        return -1;
    }
    int format = PrepareOutput(read);
    if (format < 0)
        return -1;
    const size_t stride = size_t(read->cinfo.output_width) * (format == GIMAGE_L8 ? 1 : 4);
    if (!ReadRows(read, stride)) {
        LogOrPrintf("ReadJPEG: the decoder stopped before the last row.\n");
        return -1;
    }
    image->format = format;
    image->bpp = format == GIMAGE_L8 ? 8 : 24;
    image->shift = format == GIMAGE_L8 ? 0 : 2;
    image->width = int32_t(read->cinfo.output_width);
    image->height = int32_t(read->cinfo.output_height);
    GImageReplacePixels(image, read->pixels);
    read->pixels = nullptr;
    return 0;
}

// Destroying twice is harmless: error_exit may have destroyed already.
void Release(JpegRead* read)
{
    jpeg_destroy_decompress(&read->cinfo);
    NQFree(read->pixels);
    NQFree(read);
}

} // namespace

int ReadJPEG(GImage* image, RaylibFile* file)
{
    JpegRead* const read = static_cast<JpegRead*>(NQMalloc(sizeof(JpegRead)));
    SetUp(read, file);
    if (setjmp(read->jump) != 0) {
        LogOrPrintf("caught %u\n", read->code);
        Release(read);
        return -1;
    }
    int result = Decode(read, image);
    Release(read);
    return result;
}
