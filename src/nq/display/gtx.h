// Texture descriptions (".gtx"): how one texture is built from other image
// files. Two forms, told apart by the first four bytes: the text form
// "GTX!" and the older fixed-header form "Kr4d" that holds raw pixels.
#pragma once

#include <cstdint>

struct GImage;
struct RaylibFile;

// Builds the texture the description in the open file describes into image.
// 0, or -1: neither magic; a source the format needs cannot be loaded or does
// not fit the build (other format, too small, too few levels); descriptions
// nested deeper than kGTXMaxNesting; a fixed-header file whose pixels do not
// fit. The sources are loaded with GImage::loadfile.
int ReadGTX(GImage* image, RaylibFile* file);

// How deep descriptions may name descriptions as their sources.
constexpr int kGTXMaxNesting = 8;
