// Fuzzes the UI driver's readers of script-given texts: element sizes
// (SIZE and RASTERSIZE, then a whole layout pass), fonts, colours and
// four-number lists.
// Input: up to four NUL-separated texts: size, font, colour, numbers.
//  - Size texts and a whole layout pass of a dialog holding the element
//    run without a fault (sizes may be negative: scripts may ask for that).
//  - A font the reader accepts has a finite size.
//  - Colours come out as finite numbers; a four-number list is read whole
//    (1) or not at all (0).
#include "iup/iup.h"
#include "iup/iupdriver.h"
#include "iup/qd.h"
#include "iup/qdseams.h"
#include "nq/kernel/gamelog.h"
#include "fuzztext.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using fuzztext::Check;
using fuzztext::QuietLog;

void FuzzSizes(const std::string& size)
{
    Ihandle* label = IupLabel("x");
    Ihandle* dialog = IupDialog(IupVbox(label, nullptr));
    IupStoreAttribute(label, "SIZE", size.c_str());
    int w = 0, h = 0;
    int given = qdGetUserSize(label, &w, &h);
    Check(given >= 0 && given <= 3, "a size gives width, height, both or neither");
    IupStoreAttribute(label, "SIZE", nullptr);
    IupStoreAttribute(label, "RASTERSIZE", size.c_str());
    IupStoreAttribute(dialog, "SIZE", size.c_str());
    IupMap(dialog);
    qdRelayout(dialog);
    IupDestroy(dialog);
}

void FuzzFont(const std::string& font)
{
    float size = 0;
    const char* face = nullptr;
    if (qdParseFont(font.c_str(), &size, &face))
        Check(std::isfinite(size), "an accepted font has a finite size");
}

void FuzzColours(const std::string& colour, const std::string& numbers)
{
    float rgba[4] = {0, 0, 0, 0};
    qdParseColor(colour.c_str(), rgba);
    for (float c : rgba)
        Check(std::isfinite(c), "colours are finite");
    float out[4] = {0, 0, 0, 0};
    int read = qdParseFloat4(numbers.c_str(), out);
    Check(read == 0 || read == 1, "a number list is read whole or not at all");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog log;
    static bool opened = [] {
        SetGameLog(&log);
        qdCreateRegistries();
        IupOpen();
        return true;
    }();
    (void)opened;
    std::vector<std::string> parts = fuzztext::SplitOnNul(data, size, 4);
    FuzzSizes(parts[0]);
    FuzzFont(parts[1]);
    FuzzColours(parts[2], parts[3]);
    return 0;
}
