// Fuzzes the element core's attribute texts as scripts give them.
// Input: up to three NUL-separated texts: an attribute list, a key name,
// and a list given again once the dialog is mapped.
//  - The list ("NAME=value, OTHER=\"quoted value\"") is set on every kind
//    of element in a dialog; the typed getters (integer, float, second
//    integer, switch, colour) read every attribute it names and a set of
//    names the driver reads; the own attributes are written out again.
//  - The dialog is mapped and laid out, so the driver reads the values
//    (sizes, margins, colours, fonts, values, scroll bars); the second list
//    goes to the mapped elements, then the dialog is destroyed.
//  - A key name that parses to a code must name that code again; a code
//    made of the name's bytes has a name, and a byte's name parses back.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "iup/iup.h"
#include "iup/iupdriver.h"
#include "iup/qd.h"
#include "nq/kernel/gamelog.h"

#include "fuzztext.h"

namespace {

using fuzztext::Check;
using fuzztext::QuietLog;

// Names the driver reads from elements, beside those the list names.
const char* const kReadNames[] = {"SIZE",   "RASTERSIZE", "VALUE",   "BORDER",     "SCROLLBARSIZE", "MARGIN",
                                  "GAP",    "FONT",       "FGCOLOR", "BGCOLOR",    "ALIGNMENT",     "EXPAND",
                                  "ACTIVE", "VISIBLE",    "TITLE",   "DROPDOWN",   "VISIBLE_ITEMS", "NC",
                                  "POSX",   "POSY",       "XMAX",    "DX",         "3DMODE",        "WORDWRAP",
                                  "UV",     "CENTERUV",   "MARGINX", "FULLSCREEN", "1",             "SPACING"};

// The names of a list, split loosely at ',' and '=' (quotes kept): the
// getters must cope with any name.
std::vector<std::string> ListNames(const std::string& list)
{
    std::vector<std::string> names;
    size_t at = 0;
    while (at < list.size() && names.size() < 32) {
        size_t end = list.find(',', at);
        if (end == std::string::npos)
            end = list.size();
        std::string pair = list.substr(at, end - at);
        std::string name = pair.substr(0, pair.find('='));
        size_t b = name.find_first_not_of(" \t\r\n");
        size_t e = name.find_last_not_of(" \t\r\n");
        if (b != std::string::npos)
            names.push_back(name.substr(b, e - b + 1));
        at = end + 1;
    }
    return names;
}

void ReadTyped(Ihandle* e, const char* name)
{
    IupGetInt(e, name);
    IupGetFloat(e, name);
    IupGetSecondInt(e, name);
    const int on = iupCheck(e, name);
    Check(on >= -1 && on <= 1, "a switch reads 1, 0 or -1");
    // Colour parts are the numbers as given (not clamped to bytes).
    unsigned r = 0, g = 0, b = 0;
    IupGetRGB(e, name, &r, &g, &b);
}

void FuzzAttributes(const std::string& list, const std::string& mappedList)
{
    Ihandle* dropdown = IupList(nullptr);
    IupSetAttribute(dropdown, "DROPDOWN", "YES");
    Ihandle* elements[] = {IupButton("b", nullptr), IupLabel("l"),          IupList(nullptr),  dropdown,
                           IupText(nullptr),        IupMultiLine(nullptr),  IupToggle("t", nullptr),
                           IupCanvas(nullptr),      IupFill()};
    Ihandle* framed = IupLabel("f");
    Ihandle* frame = IupFrame(framed);
    Ihandle* box = IupVbox(frame, nullptr);
    for (Ihandle* e : elements)
        IupAppend(box, e);
    Ihandle* dialog = IupDialog(box);
    const std::vector<std::string> names = ListNames(list);
    for (Ihandle* e : {dialog, box, frame, framed}) {
        IupSetAttributes(e, list.c_str());
        IupGetAttributes(e);
    }
    for (Ihandle* e : elements) {
        IupSetAttributes(e, list.c_str());
        IupGetAttributes(e);
        for (const std::string& name : names)
            ReadTyped(e, name.c_str());
        for (const char* name : kReadNames)
            ReadTyped(e, name);
    }
    IupMap(dialog);
    qdRelayout(dialog);
    for (Ihandle* e : elements)
        IupSetAttributes(e, mappedList.c_str());
    IupSetAttributes(dialog, mappedList.c_str());
    qdRelayout(dialog);
    IupDestroy(dialog);
}

void FuzzKeyName(const std::string& name)
{
    const int code = iupKeyNameToCode(name.c_str());
    if (code != 0) {
        const char* back = iupKeyCodeToName(code);
        Check(back && iupKeyNameToCode(back) == code, "a parsed key name names its code again");
    }
    // Any code has a name; one of a single byte parses back to it.
    int raw = 0;
    for (size_t i = 0; i < name.size() && i < 4; ++i)
        raw = static_cast<int>(static_cast<unsigned>(raw) << 8 | static_cast<uint8_t>(name[i]));
    Check(iupKeyCodeToName(raw) != nullptr, "every code has a name");
    const int low = raw & 0xff;
    Check(iupKeyNameToCode(iupKeyCodeToName(low)) == low, "a byte's name parses back to it");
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
    if (size > 4096)
        return 0;
    const std::vector<std::string> parts = fuzztext::SplitOnNul(data, size, 3);
    FuzzAttributes(parts[0], parts[2]);
    FuzzKeyName(parts[1]);
    return 0;
}
