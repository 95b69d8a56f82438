// Seeds of the client's command, palette, item-command and element-class
// targets, in the layouts drawn at the top of their sources:
//   fuzz_consolecommands   [flags][console lines]
//   fuzz_radarblips        [flags][lines: @attribute, ?read, #list, !draw,
//                          console lines]
//   fuzz_shippalette       [flags][palette file]
//   fuzz_shipitemcommands  calls [target][method][count][arguments]
//   fuzz_iupclasses        step lines
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#include "fuzzseeds/fuzzseeds.h"
#include "quorvath2/commonlua/luaitem.h"

using namespace std::string_literals;

namespace {

// One leading byte of option bits ahead of the text. Each seed below sets different bits.
std::string Flagged(uint8_t flags, const std::string& text) { return std::string(1, char(flags)) + text; }

// ---- item calls

// The method's index in the "InventoryItem" table; a name the table does
// not hold is an error of this file.
uint8_t Method(const char* name)
{
    // The table ends at the first entry with a null name. The index is cast to one byte, so it
    // stays exact only below 256.
    for (int i = 0; LuaInventoryItem::LuaMethods[i].name; ++i)
        if (!strcmp(LuaInventoryItem::LuaMethods[i].name, name))
            return static_cast<uint8_t>(i);
    // Throws rather than writing a stray index, so a renamed method stops seed generation at once.
    throw std::invalid_argument(std::string("no item method ") + name);
}

std::string Int32(int32_t v)
{
    std::string out(4, '\0');
    // memcpy copies the value in the host's byte order, as do Float and Double below.
    memcpy(out.data(), &v, 4);
    return out;
}

std::string Float(float v)
{
    std::string out(4, '\0');
    memcpy(out.data(), &v, 4);
    return out;
}

std::string Double(double v)
{
    std::string out(8, '\0');
    memcpy(out.data(), &v, 8);
    return out;
}

// Arguments in the target's kinds.
std::string Nil() { return "\x00"s; }
// Each argument starts with a kind byte: 0 nil, 1 false, 2 true, then 3 to 10 for the kinds below.
// The s suffix keeps a leading NUL as a real byte. A plain "\x00" literal would convert to an
// empty string.
std::string Bool(bool v) { return v ? "\x02"s : "\x01"s; }
std::string Integer(int32_t v) { return "\x03"s + Int32(v); }
std::string Number(double v) { return "\x04"s + Double(v); }
// The length is one char, so a string of 256 or more bytes would wrap its length byte.
std::string Text(const std::string& s) { return "\x05"s + char(s.size()) + s; }
std::string VectorArg(float x, float y, float z) { return "\x06"s + Float(x) + Float(y) + Float(z); }
std::string QuaternionArg(float w, float x, float y, float z)
{
    return "\x07"s + Float(w) + Float(x) + Float(y) + Float(z);
}
std::string Item(uint8_t target) { return "\x08"s + char(target); }
std::string IntList(std::initializer_list<int32_t> values)
{
    // A one-byte count of values, followed by four bytes for each value.
    std::string out = "\x09"s + char(values.size());
    for (int32_t v : values)
        out += Int32(v);
    return out;
}
std::string EmptyTable() { return "\x0a"s; }

// target 0 the ship, 1 and 2 the add-ons, 3 an empty value.
std::string Call(uint8_t target, const char* method, std::initializer_list<std::string> arguments = {})
{
    // Brace-initialising a std::string with chars keeps a zero target byte. Each call is three
    // header bytes (target, method index, argument count) followed by the arguments in order.
    std::string out = {char(target), char(Method(method)), char(arguments.size())};
    for (const std::string& a : arguments)
        out += a;
    return out;
}

}  // namespace

std::vector<FuzzSeed> ConsoleCommandSeeds(const FuzzSeedPlace&)
{
    // Covers commands with no, too many and path-like arguments (a parent-directory path and an
    // absolute one), repeated toggles, commands chained with semicolons, and nested quoted script
    // commands. The same lines appear under different option bytes.
    return TextSeeds("commands-", {
        Flagged(0, "dump\ndump a b\ndump ../outside.png\nquery snd\nquery video\nquery video vendor\nquery x y z\n"
                   "msg\nmsg pilot\nmsg pilot hello\ntime\nsndshow\nsndrecordtoggle\nsndrecordstart\nsndrecordstop"),
        Flagged(32, "dump\ndump shot.png\ndump /tmp/shot.png\nquery video\nquery video renderer"),
        Flagged(4 | 8, "Activate\nWeapon1\nMissile3\nMine1\nWeapon6\nThrottle\nThrottle 5\nFlyModeToggle\n"
                       "FlyModeToggle\ntoggleautoaim\nset autoaim 5\ntoggleautoaim"),
        Flagged(2 | 4 | 128, "Activate; Activate\nWeapon2; Weapon3 extra words"),
        Flagged(64 | 16, "Activate\nActivate"),
        Flagged(0, "ConsoleToggle \"Quit\" \"nav; Jettison\"\nHelp \"+TopList\" -TopList\nCharInfo\ntoggleinventory"),
        Flagged(0, "script register mine 3\nmine run \"script jump 44\"\nmine error boom\nscript setcvar hailmsg hi\n"
                   "script getcvar fov\nscript run \"mine run 'script run Quit'\"\nscript register script 9\nscript"),
        Flagged(1, "dump\nset fov 90\nquery snd\nscript register x"),
    });
}

std::vector<FuzzSeed> RadarBlipSeeds(const FuzzSeedPlace&)
{
    // Covers numbers past 32 bits, a number with trailing letters, and attribute lines with too
    // few colour components or unknown type names. It also covers list lines that mix quoted and
    // unquoted values.
    return TextSeeds("radar-", {
        Flagged(0, "radarhide 3 4 5\nradarshow 4\nradartoggle 1 23 24 0 -1\nradarhide 4294967299\nradarshow 3abc"),
        Flagged(2, "radarshow 1 2 3\nradartoggle 7; radartoggle 7; radarhide 99999999999999999999\nRadarNext\n"
                   "RadarNone\nLocalRadarPrev"),
        Flagged(1, "@BLIPCOLOR7=0 255 51\n@BLIPCOLOR7=255 0\n@BLIPSIZE3=9.5\n@BLIPSIZE24=1\n"
                   "@BLIPTEXTURE12=images/x.gtx\n"
                   "@BLIPSCALE=2\n?HASCOLOROVER\n!"),
        Flagged(1, "@TYPE=ARROW\n!\n@TYPE=WRAPAROUND\n!\n@TYPE=LEADOFF\n!\n@TYPE=3D\n!\n@TYPE=sideways\n@PORTID=2\n!"),
        Flagged(0, "@UV=0 0 1 1\n@UV=1 2\n@ARROWSIZE=-5\n@COLOROVER=255 0 0\n@IMAGE=images/scope.png\n@IMAGEOVER=x\n"
                   "@BGCOLOR=1 2 3\n#BLIPSIZE0=4, BLIPCOLOR23=\"1 2 3 4\", RASTERSIZE=64x64\n?BLIPSIZE0"),
    });
}

std::vector<FuzzSeed> ShipPaletteSeeds(const FuzzSeedPlace&)
{
    // Covers valid palettes, a 300-entry one built in a loop, a non-vector element, values beyond
    // float range, and 0/0. It also covers a line that writes globals and calls setfenv and
    // os.exit, a leading #! line, and an unclosed table.
    return TextSeeds("palette-", {
        Flagged(0, "ShipPalette = {gvector(1, 0, 0), gvector(0, 1, 0), gvector(0, 0, 1)}"),
        Flagged(1, "ShipPalette = {gvector(0.5, 1, 0), gvector(0.2, 0.2, 0.2)}"),
        Flagged(0, "ShipPalette = {} for i = 0, 299 do ShipPalette[i + 1] = gvector(i / 300, 0, 0) end"),
        Flagged(0, "ShipPalette = {gvector(1, 0, 0), 'red'}"),
        Flagged(1, "ShipPalette = {gvector(1e39, -1e39, 0/0)}"),
        Flagged(0, "ShipPalette = {gvector(1, 0, 0)} _G.Escaped = true setfenv(1, {}) os.exit(3)"),
        Flagged(0, "#!shebang line\nShipPalette = {gvector(0, 0, 0)}"),
        Flagged(0, "ShipPalette = {gvector(1, 0, 0)"),
        Flagged(0, "local t = {} for i = 1, 10 do t[i] = gvector(i, i, i) end ShipPalette = t"),
    });
}

std::vector<FuzzSeed> ShipItemCommandSeeds(const FuzzSeedPlace&)
{
    // Creates the ship through target 0. Only the third seed below starts with it, so the other
    // seeds call ship methods with no ship made first.
    const std::string ship =
        Call(0, "CreateShip", {VectorArg(1, 2, 3), QuaternionArg(1, 0, 0, 0), VectorArg(0, 0, 0), Bool(false)});
    // Covers weapon groups holding an out-of-range port, extra arguments, and calls that
    // disconnect or destroy an item before using it again. It also uses target 3, the empty value,
    // and arguments of the wrong kind or with infinite, huge or negative-zero numbers.
    return TextSeeds("itemcalls-", {
        Call(0, "SetWeaponGroup", {Integer(2), Integer(4), IntList({0, 1, 3, 99})}) +
            Call(0, "GetWeaponGroup", {Integer(2)}) + Call(0, "SetSecondaryWeaponGroupID", {Integer(4)}) +
            Call(0, "GetNumWeaponGroups"),
        Call(0, "SetDamage", {Integer(13)}) + Call(0, "GetDamage") +
            Call(0, "SetDamage", {Integer(1), Integer(2), Number(4294967295.0)}) + Call(0, "Heal") +
            Call(0, "GiveDamage", {VectorArg(0, 0, 40), Integer(1)}) + Call(0, "RepReload", {Integer(30)}),
        ship + Call(0, "GetShipObjectID") + Call(0, "GetShipSpeed") + Call(0, "DrainEnergy", {Number(20)}) +
            Call(0, "GetEnergy") + Call(0, "DestroyShip") + Call(0, "GetGunPortPosition", {Integer(2)}),
        Call(0, "DisconnectItem", {Item(1)}) + Call(0, "ConnectItemToPort", {Item(1), Integer(4)}) +
            Call(0, "ConnectItemToDefLoc", {Item(2)}) + Call(0, "GetItemIDAtPort", {Integer(4)}) +
            Call(0, "GetPortIDOfItem", {Item(1)}) + Call(0, "GetPortInfo", {Integer(3)}),
        Call(1, "GetLaserSpeed", {Integer(0)}) + Call(0, "GetAutoAimThreshhold", {Integer(-1)}) +
            Call(2, "GetGridPowerAndUsage") + Call(3, "SetName", {Text("x")}) + Call(0, "SetName", {Text("hull")}) +
            Call(0, "SetMissionData", {Text("data")}) + Call(0, "GetMissionData"),
        Call(1, "Destroy") + Call(1, "GetName") + Call(0, "DisconnectItem", {Item(1)}) + Call(0, "Destroy") +
            Call(0, "GetDamage") + Call(2, "Use", {Nil(), EmptyTable()}),
        Call(0, "SetColor", {Number(1e300)}) + Call(0, "SetOverlayIndex", {Integer(-1)}) + Call(0, "GetColor") +
            Call(0, "SetPrice", {Number(-0.0)}) +
            Call(0, "SetVolume", {Number(std::numeric_limits<double>::infinity())}) +
            Call(0, "SetMass", {Text("12")}) + Call(0, "TakeAmmo", {Integer(5)}),
    });
}

std::vector<FuzzSeed> ElementClassSeeds(const FuzzSeedPlace&)
{
    // Step lines that set attributes with contradictory values (a minimum above the maximum) or
    // unknown words, such as sideways. Other lines carry coordinates near the int minimum or
    // repeat the same step.
    return TextSeeds("classes-", {
        ":tVALUE=1\n:tTABTITLE0=first\n:tTABTYPE=LEFT\n:tTABTYPE=BOTTOM\n:tVALUE=c\n:tREPAINT=YES\n:tFGCOLOR=255 0 0\n"
        ":tALIGNMENT=ARIGHT\nL\nD\n:tVALUE\n-l\n:tVALUE=0\nL\nD",
        ":sDIRECTION=NORTH\n:sVALUE=40\n:sCOLOR=1 2 3\n:sDIRECTION=WEST\nL\n> 0 50 120\n^ 1 0 50 120\n> 1 80 150\n"
        "^ 0 0 80 150\nD",
        ":pMINVALUE=10\n:pMAXVALUE=5\n:pVALUE=7\n:pTYPE=TRINARY\n:pALTVALUE=3\n:pMODE=SEGMENTED\n:pUV=0 0 1 1\n"
        ":pLOWERCOLOR=1 2 3\n:pUPPERTEXTURE=images/bar.png\nD",
        ":jLEFTDEAD=0.1\n:jRIGHTSAT=0.9\n:jCENTER=0.5\n:jRAWVALUE=0.7\n:jLEFTSAT=-3\nL\n> 0 40 300\n^ 1 0 40 300\n"
        "> 1 60 300\n^ 0 0 60 300\nD",
        ":mVALUE=models/ship.gaf\n:mMODE=1\n:mFGCOLOR=9 9 9\n:mREPLACEMENTMATERIALSUFFIX=_red\n:nSECTORMAP=1\n"
        ":nUNIMAP=0\n:nCURRENTID=4\n:nLOCK=YES\n:nBORDER=2\n:nCOLOR=255 255 0\nD\n> 0 60 420\n^ 1 0 60 420",
        "~p 0 0 50 20 100 100 200 40 500 0\n~d -2147483647 -2147483647 10 10 40 40 -2147483647 -2147483647 250 1\n"
        "+ 0.1\n+ 0.2\n!p\n+ 1\n+ 1",
        "L\n*a 3\n> 0 60 200\n> 0 60 600\n= 2\n^ 0 0 60 600 0\n*b 1\n!b\n> 0 300 10\nx\n*c 7\n= 3\n^ 1 0 5 5 1",
        "*a 3\n!d\n> 0 60 600\n*b 3\n-b\n> 0 10 10\n-d\n+ 1",
    });
}
