// The pixel size at which fontgen renders a face for a cell height, shared
// by the tool and by the tests that compare the generated fonts with
// FreeType's own metrics.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

struct FontCellSize {
    bool ok;
    int ppem;        // pixels per em set on the face
    int ascender;    // pixels above the baseline
    int descender;   // pixels below it
};

// The largest pixel size whose ascender and descender fit the cell; the face
// is left set to it.
inline FontCellSize ChooseCellSize(FT_Face face, int cell)
{
    for (int ppem = cell; ppem > 0; --ppem) {
        if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(ppem)))
            return {false, 0, 0, 0};
        int ascender = int((face->size->metrics.ascender + 63) / 64);
        int descender = int((-face->size->metrics.descender + 63) / 64);
        if (ascender + descender <= cell)
            return {true, ppem, ascender, descender};
    }
    return {false, 0, 0, 0};
}
