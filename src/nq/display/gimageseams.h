// The image code's calls into the texture-description reader and the
// compressed-texture readers and decoder, which come later. Until then
// gimageseams.cpp stands in for them: every reader refuses its file with a
// log line and the decoder decodes nothing. When a part arrives, its real
// definitions replace the matching stand-ins there, and its own header takes
// over the declaration.
#pragma once

#include <cstdint>

struct GImage;
struct RaylibFile;

// Texture description (".gtx") and containers (".dds", ".pvr", ".ktx",
// ".astc"): 0, or -1 when the file cannot be used.
int ReadGTX(GImage* image, RaylibFile* file);
int ReadDDS(GImage* image, RaylibFile* file);
int ReadPVR(GImage* image, RaylibFile* file);
int ReadKTX(GImage* image, RaylibFile* file);
int ReadASTC(GImage* image, RaylibFile* file);

// Decodes the levels from firstLevel on of a DDS file of fileSize bytes into
// output, sized by the caller for those levels at 1 << shift bytes per
// pixel. 4 (BC1) or 5 (other decoded formats); 13 when nothing was decoded.
int DecodeDDSImage(const void* file, uint32_t fileSize, void* output, int width, int height, int shift,
                   int levels, int firstLevel);
