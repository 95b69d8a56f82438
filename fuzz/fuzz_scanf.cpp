// Fuzzes iup.Scanf: the format text with its field lines and conversion
// texts, the values that fill the fields, and what the player types.
// Input: three NUL-separated texts:
//  - the format;
//  - the values, one a line: a line that reads wholly as a number is
//    passed as a number, any other as a string;
//  - the answers, one a line, typed into the fields in order; a first
//    line "!" presses Cancel instead of OK.
// Properties: a refused format shows nothing and returns nothing; a shown
// field's text never exceeds its maximum length; OK returns one value per
// field (a number, a string or nil), Cancel none.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "iup/iup.h"
#include "iup/iupdriver.h"
#include "iup/iuplua5/iupluaint.h"
#include "iup/qd.h"
#include "nq/kernel/gamelog.h"
#include "nq/nqiface/cmdtarget.h"
#include "nq/nqiface/nqwnd.h"

#include "fuzztext.h"

namespace {

using fuzztext::Check;
using fuzztext::QuietLog;

std::vector<std::string> gAnswers;
size_t gFields = 0;
int gShows = 0;

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size() && lines.size() < 64) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

void Fields(Ihandle* e, std::vector<Ihandle*>* out)
{
    for (Ihandle* c = e->firstchild; c; c = c->brother) {
        if (iupIsType(c, IUP_TYPE_TEXT))
            out->push_back(c);
        Fields(c, out);
    }
}

// The player: checks what the form shows, types the answers, presses a
// button through the dialog widget.
void Play()
{
    ++gShows;
    Ihandle* dialog = iupDlgListFirst();
    Check(dialog && dialog->handle, "a shown form is a mapped dialog");
    std::vector<Ihandle*> fields;
    Fields(dialog, &fields);
    gFields = fields.size();
    for (size_t i = 0; i < fields.size(); ++i) {
        const char* value = IupGetAttribute(fields[i], "VALUE");
        int most = IupGetInt(fields[i], "NC");
        Check(value && most >= 1 && std::string(value).size() <= static_cast<size_t>(most),
              "a field's initial text fits its maximum length");
        if (i < gAnswers.size())
            IupStoreAttribute(fields[i], "VALUE", gAnswers[i].c_str());
    }
    bool cancel = !gAnswers.empty() && gAnswers[0] == "!";
    Ihandle* button = IupGetHandle(cancel ? "iupDataEntryCancelButton" : "iupDataEntryOkButton");
    Check(button && button->handle, "the form has its buttons");
    static_cast<NQWnd*>(dialog->handle)->OnCommand(static_cast<NQWnd*>(button->handle)->id, CMD_CLICK);
}

void PushValue(lua_State* L, const std::string& text)
{
    char* end = nullptr;
    double number = strtod(text.c_str(), &end);
    if (!text.empty() && end && *end == 0)
        lua_pushnumber(L, number);
    else
        lua_pushlstring(L, text.data(), text.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog log;
    static lua_State* L = [] {
        SetGameLog(&log);
        qdCreateRegistries();
        IupOpen();
        qdSetModalLoop(Play, nullptr);
        return luaL_newstate();
    }();
    if (size > 4096)
        return 0;
    const std::vector<std::string> parts = fuzztext::SplitOnNul(data, size, 3);
    gAnswers = Lines(parts[2]);
    gFields = 0;
    gShows = 0;
    const std::vector<std::string> values = Lines(parts[1]);
    lua_settop(L, 0);
    Check(lua_checkstack(L, static_cast<int>(values.size()) + 2), "the Lua stack takes the values");
    lua_pushcfunction(L, iupluaScanf);
    lua_pushlstring(L, parts[0].data(), parts[0].size());
    for (const std::string& v : values)
        PushValue(L, v);
    Check(lua_pcall(L, static_cast<int>(values.size()) + 1, LUA_MULTRET, 0) == 0, "a text format never raises");
    const int results = lua_gettop(L);
    if (gShows == 0) {
        Check(results == 0, "a refused format returns nothing");
    } else {
        bool cancelled = !gAnswers.empty() && gAnswers[0] == "!";
        Check(results == (cancelled ? 0 : static_cast<int>(gFields)), "OK returns one value per field");
        for (int i = 1; i <= results; ++i) {
            int type = lua_type(L, i);
            Check(type == LUA_TNUMBER || type == LUA_TSTRING || type == LUA_TNIL, "values are numbers, texts or nil");
        }
    }
    lua_settop(L, 0);
    Check(iupDlgListFirst() == nullptr, "the form is destroyed");
    return 0;
}
