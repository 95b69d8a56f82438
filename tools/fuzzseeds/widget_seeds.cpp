// Seeds of the widget classes' input targets: event streams in the layout
// drawn at the top of fuzz/editinput_fuzz.cpp, and canvas line texts (the
// whole input, cut at its first NUL) for fuzz/canvaslines_fuzz.cpp, and
// tree steps (lines) for fuzz/tree_fuzz.cpp.
#include <string>

#include "fuzzseeds/fuzzseeds.h"

using namespace std::string_literals;

namespace {

// Flags, maximum length, then the events.
std::string EditInput(uint8_t flags, uint8_t maxLength, const std::string& events)
{
    return std::string(1, char(flags)) + char(maxLength) + events;
}

std::string Typed(const std::string& text)
{
    std::string out;
    for (char c : text)
        out += "\x00"s + c;
    return out;
}

std::string Pasted(const std::string& text) { return "\x02"s + char(text.size()) + text; }

}  // namespace

std::vector<FuzzSeed> EditInputSeeds(const FuzzSeedPlace&)
{
    return TextSeeds("edit-", {
        EditInput(0, 160, Typed("pilot\x01\xe9") + "\x01\x09\x01\x0a"s + Typed("x") + "\x01\x00"s),
        EditInput(1, 160, Pasted("a\r\nb") + Typed("\rline\r") + "\x01\x0b\x01\x0c\x03\x28\x20"s),
        EditInput(2, 20, Typed("secret") + "\x00\x03\x00\x18"s + Typed("again")),
        EditInput(0, 8, Typed("0123456789") + Pasted("more") + "\x04\x04\x05\x00\x01\x00"s),
        EditInput(4, 160, Typed("read only") + "\x01\x05\x03\x10\x10"s),
        EditInput(17, 255, Pasted(std::string(200, 'w')) + "\x05\x65"s + Typed("\x7f\x08z")),
    });
}

// Line texts: width and colour tokens, joined points, path ends, and the
// malformed forms the parser keeps going past.
std::vector<FuzzSeed> CanvasLineSeeds(const FuzzSeedPlace&)
{
    return TextSeeds("lines-", {
        "w 3;c 255,0,0,255;10,10-20,10-20,20",
        "a 0,255,0,128-5,5-60,5-60,40;0,0-0,100",
        "10,10;20,10;30,30",
        "c 1,2-3,3-4,3;w 0-0,0-1,1",
        "10,10-x-20,10-,-7-30,30;",
        "-5,-5--10,200-300,-40;w 40;c 255,255,255,0-1,1-2,2",
        "w 2;a 9,9,9,9;c 300,-1,70000,1;w",
    });
}

// Tree steps: nodes added at reference nodes, depths, states, selection,
// deletion in each mode, ids, images, and names that only start like node
// attributes.
std::vector<FuzzSeed> TreeSeeds(const FuzzSeedPlace&)
{
    return TextSeeds("tree-", {
        "ADDBRANCH0=weapons\nADDLEAF1=laser\nADDLEAF2=rail\nADDLEAF3=hull\nDEPTH4=1\n@2 7\n@4 9\nDELNODE1=SELECTED",
        "ADDBRANCH=a\nADDBRANCH=b\nSTATE1=COLLAPSED\nVALUE=2\nNAME=renamed\nSTATE=EXPANDED\nDELNODE=CHILDREN",
        "ADDLEAF0=x\nCOLOR1=255 0 0\nCOLOR=1 2\nIMAGE1=images/x.png\nIMAGEEXPANDED0=y\nSETTOP=1\nDELNODE=ALL",
        "DEPTH0=2147483647\nADDLEAF0=deep\nDEPTH1=-9\nADDEXPANDED=NO\nADDBRANCH1=c\nDELNODE2=MARKED\nDELNODE0=NONSENSE",
        "COLORSCHEME=dark\nPARENTDIALOG\nNAME-5=x\nVALUE=99999999999\n@-1 3\n@99 4\nVISIBLE=NO\nACTIVE=OFF",
    });
}
