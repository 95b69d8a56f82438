// Fuzzes the UI driver's readers of script-given texts: element sizes
// (SIZE and RASTERSIZE, then a whole layout pass), fonts, colours,
// four-number lists, and the attribute setter and getter tables.
// Input: up to five NUL-separated texts: size, font, colour, numbers,
// attributes.
//  - Size texts and a whole layout pass of a dialog holding the element
//    run without a fault (sizes may be negative: scripts may ask for that).
//  - A font the reader accepts has a finite size.
//  - Colours come out as finite numbers; a four-number list is read whole
//    (1) or not at all (0).
//  - Attributes: lines "NAME=value" ("NAME" alone removes it; "@c" names
//    the table row chosen by the byte c) are set on a shown dialog holding
//    an element of every kind, then every row is read back from each of
//    them: no fault, and every answer but WID is a terminated text.
#include "iup/iup.h"
#include "iup/iupdriver.h"
#include "iup/qd.h"
#include "iup/qdclient.h"
#include "nq/kernel/gamelog.h"
#include "fuzztext.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// The names of the driver's tables and a few numbered list items.
const char* const kNames[] = {
    "ACTIVE", "VALUE", "VISIBLE", "SIZE", "TITLE", "ALPHA", "FGCOLOR", "BGCOLOR", "APPEND", "INSERT",
    "ALIGNMENT", "READONLY", "IMAGE", "IMINACTIVE", "DISABLEDTEXTCOLOR", "RASTERSIZE", "FONT", "UV",
    "VISIBLE_ITEMS", "MARGIN", "IMMOUSEOVER", "IMDISABLED", "IMPRESSED", "POSX", "POSY", "NC", "CARET",
    "SCROLL", "SEGMENTED", "BLENDMODE", "REPOPULATELIST", "MOUSECLICKSOUND", "TABSTOP", "CANVASLINES",
    "3DPOSITION", "3DORIENTATION", "3DSCALE", "3DANCHOROFFSET", "3DALIGNMENT", "3DMODE", "POPUP3D",
    "PASSWORD", "EXPAND", "MULTIPLE", "BORDER", "FULLSCREEN", "CURSOR", "VERTICAL", "MIN", "MAX", "XMIN",
    "XMAX", "YMAX", "YMIN", "DY", "DX", "SCROLLBAR", "X", "Y", "W", "H", "IMMARGIN", "SELECTEDTEXT",
    "SELECTION", "DRAWSIZE", "WID", "CONID", "PROTECTED", "TEXTWIDTH", "1", "2", "3", "7", "SLIDE", "STARTFOCUS",
};
constexpr size_t kNameCount = sizeof kNames / sizeof kNames[0];
constexpr size_t kMaxPairs = 24;

// One element of every kind the driver maps, in one dialog; toggles and
// zbox layers carry names that values can give.
struct Scene {
    std::vector<Ihandle*> elements;
    Ihandle* dialog = nullptr;
    Ihandle* menu = nullptr;

    Scene()
    {
        Ihandle* t1 = IupToggle("t1", nullptr);
        Ihandle* t2 = IupToggle("t2", nullptr);
        Ihandle* z1 = IupLabel("z1");
        Ihandle* z2 = IupButton("z2", nullptr);
        IupSetHandle("t1", t1);
        IupSetHandle("t2", t2);
        IupSetHandle("z1", z1);
        IupSetHandle("z2", z2);
        Ihandle* radio = IupRadio(IupVbox(t1, IupFrame(t2), nullptr));
        Ihandle* zbox = IupZbox(z1, z2, nullptr);
        Ihandle* texts = IupList(nullptr);
        IupSetAttributes(texts, "1=a, 2=b, 3=c");
        Ihandle* multiple = IupList(nullptr);
        IupSetAttributes(multiple, "1=a, 2=b, MULTIPLE=YES");
        Ihandle* dropdown = IupList(nullptr);
        IupSetAttributes(dropdown, "1=a, 2=b, DROPDOWN=YES");
        Ihandle* controls = IupList(nullptr);
        IupAppend(controls, IupLabel("row"));
        Ihandle* canvas = IupCanvas(nullptr);
        IupSetAttributes(canvas, "SCROLLBAR=YES, XMAX=10, YMAX=10");
        Ihandle* segmented = IupLabel(nullptr);
        IupSetAttributes(segmented, "IMAGE=none, SEGMENTED=\"0.25 0.25 0.75 0.75\"");
        Ihandle* item = IupItem("item", nullptr);
        Ihandle* submenu = IupSubmenu("sub", IupMenu(IupItem("inner", nullptr), nullptr));
        menu = IupMenu(item, submenu, IupSeparator(), nullptr);
        IupSetHandle("fuzzmenu", menu);
        Ihandle* fill = IupFill();
        Ihandle* hbox = IupHbox(IupLabel("l"), IupButton("b", nullptr), fill, nullptr);
        Ihandle* vbox = IupVbox(hbox, radio, zbox, texts, multiple, dropdown, controls, IupText(nullptr),
                                IupMultiLine(nullptr), canvas, segmented, IupFrame(IupLabel("f")), nullptr);
        dialog = IupDialog(vbox);
        IupSetAttribute(dialog, "MENU", "fuzzmenu");
        IupShow(dialog);
        Collect(dialog);
        for (Ihandle* e : {menu, item, submenu})
            elements.push_back(e);
    }
    ~Scene()
    {
        IupDestroy(dialog);
        if (qdIsValidHandle(menu))
            IupDestroy(menu);
    }
    void Collect(Ihandle* e)
    {
        elements.push_back(e);
        for (Ihandle* c = e->firstchild; c; c = c->brother)
            Collect(c);
    }
};

// "@c" is the row chosen by the byte c; anything else is the name itself.
std::string NameOf(const std::string& text)
{
    if (text.size() == 2 && text[0] == '@')
        return kNames[static_cast<unsigned char>(text[1]) % kNameCount];
    return text;
}

void ReadEverything(Ihandle* e, const std::string& extra)
{
    for (const char* name : kNames) {
        const char* value = IupGetAttribute(e, name);
        if (value && strcmp(name, "WID") != 0)
            Check(strlen(value) < (1u << 20), "answers are terminated texts");
        qdGetDefaultAttribute(e, name);
    }
    if (!extra.empty()) {
        qdGetAttribute(e, extra.c_str());
        qdGetDefaultAttribute(e, extra.c_str());
    }
}

void FuzzAttributes(const std::string& text)
{
    if (text.empty())
        return;
    Scene scene;
    size_t pairs = 0, start = 0;
    std::string lastName;
    while (start <= text.size() && pairs++ < kMaxPairs) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? text.size() + 1 : end + 1;
        size_t eq = line.find('=');
        std::string name = NameOf(line.substr(0, eq));
        if (name.empty())
            continue;
        lastName = name;
        std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
        for (Ihandle* e : scene.elements)
            if (qdIsValidHandle(e))
                IupStoreAttribute(e, name.c_str(), eq == std::string::npos ? nullptr : value.c_str());
    }
    for (Ihandle* e : scene.elements)
        if (qdIsValidHandle(e))
            ReadEverything(e, lastName);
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
    std::vector<std::string> parts = fuzztext::SplitOnNul(data, size, 5);
    FuzzSizes(parts[0]);
    FuzzFont(parts[1]);
    FuzzColours(parts[2], parts[3]);
    FuzzAttributes(parts[4]);
    return 0;
}
