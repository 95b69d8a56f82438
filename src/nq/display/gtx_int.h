// Parts of the texture-description reader shared between its files; not
// included from outside this folder.
#pragma once

struct GImage;
struct RaylibFile;

// The fixed-header form ("Kr4d"), read after its magic.
int ReadGTXFixed(GImage* image, RaylibFile* file);
