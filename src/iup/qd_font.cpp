// Fonts, colours and textures of the UI driver: the FONT attribute and the
// character and text metrics layout uses, the default font size, the Lua
// functions that extend the engine font, colour texts with their blend
// character, and the textures made from image elements.
//
//   FONT     "<size>[:<face>]"; a leading '+' or '-' makes the size relative
//            to the default character height
//   colour   "r g b [a [blend]]", each 0-255 (alpha 255 when absent); the
//            blend character '+' additive (3), '*' alpha (33), '&'
//            premultiplied (8193), any other none (0); it needs the alpha
//   glyph    texid, tracking, advance, totalwidth (bytes), u0 v0 u1 v1
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "iup/qd.h"
#include "iup/qdclient.h"
#include "nq/nqiface/afont.h"
#include "nq/display/gimage.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/nqiface/nqscrollbar.h"
#include "nq/supervisor/supermat.h"
#include "nq/supervisor/supervisor.h"
#include "quorvath2/commonlua/luahost.h"

// ---- FONT and metrics ---------------------------------------------------------------

bool qdParseFont(const char* font, float* size, const char** face)
{
    float value = 0;
    if (!font || sscanf(font, "%f", &value) != 1 || !std::isfinite(value))
        return false;
    if (font[0] == '+' || font[0] == '-')
        value += qdMetrics.charheight;
    *size = value;
    const char* colon = strchr(font, ':');
    *face = colon && colon[1] ? colon + 1 : nullptr;
    return true;
}

namespace {

// Width and height of a character of the font at a size.
void CharMetrics(const AFont* font, float size, float* width, float* height)
{
    AFontSize choice = font ? font->GetSize(1, size) : AFontSize{nullptr, 1, 1};
    if (!choice.block)
        return;
    int code = choice.block->lastchar < 120 ? 127 : 'x';
    *width = choice.block->Glyph(unsigned(code)).tracking * choice.scale;
    *height = choice.block->h * choice.scale;
}

// The font and size of an element's FONT; false without FONT.
bool ElementFont(Ihandle* e, const AFont** font, float* size)
{
    const char* face = nullptr;
    if (!qdParseFont(IupGetAttribute(e, "FONT"), size, &face))
        return false;
    *font = face ? AFont::GetFont(face) : nullptr;
    if (!*font)
        *font = AFont::GetDefaultFont();
    return true;
}

// The widest line and the height of all lines of a text at a size; with
// wrap and a wrap width above 0 lines break as the text widget breaks them.
void MeasureText(const AFont* font, float size, const char* text, bool wrap, float wrapwidth, float* width,
                 float* height)
{
    AFontSize choice = font->GetSize(1, size);
    int length = int(strlen(text)), lines = 0;
    float widest = 0, unit = TabUnit(choice);
    if (!choice.block)
        return;
    if (wrap && wrapwidth > 0) {
        for (int p = 0; p < length; ++lines) {
            AFontLine line = font->BreakLine(text + p, length - p, p != 0, wrapwidth, choice);
            widest = std::max(widest, line.width);
            p += line.end > line.start ? line.end : line.start + 1;
        }
    } else {
        float w = 0;
        for (int i = 0; i <= length; ++i) {
            unsigned char c = static_cast<unsigned char>(text[i]);
            if (c == 0 || c == '\n') {
                widest = std::max(widest, w);
                w = 0;
                ++lines;
            } else {
                w = c == 9 ? NextTabStop(w, unit) : w + choice.block->Glyph(c).tracking * choice.scale;
            }
        }
    }
    *width = widest;
    *height = float(std::max(lines, 1)) * choice.block->h * choice.scale;
}

}  // namespace

int qdGetCharSize(Ihandle* e, int* width, int* height)
{
    float w = qdMetrics.charwidth, h = qdMetrics.charheight;
    const AFont* font = nullptr;
    float size = 0;
    if (ElementFont(e, &font, &size))
        CharMetrics(font, size, &w, &h);
    *width = qdSat(w);
    *height = qdSat(h);
    return *height;
}

void qdUpdateDefaultMetrics()
{
    CharMetrics(AFont::GetDefaultFont(), qdMetrics.fontsize, &qdMetrics.charwidth, &qdMetrics.charheight);
}

void qdSetDefaultFontSize(float size)
{
    if (!std::isfinite(size) || size <= 0)
        return;
    qdMetrics.fontsize = size;
    qdScrollbarSize = size;
    // The widget kit sizes list scroll bars and text-list rows by it.
    SetUIDefaultFontSize(size);
    qdUpdateDefaultMetrics();
}

void qdGetTextExtent(Ihandle* e, const char* text, int* width, int* height, int wrap)
{
    if (*width != 0 && (!height || *height != 0))
        return;
    int cw = 0, ch = 0;
    qdGetCharSize(e, &cw, &ch);
    const AFont* font = nullptr;
    float size = 0;
    if (!ElementFont(e, &font, &size))
        font = AFont::GetDefaultFont();
    float measuredWidth = 0, measuredHeight = 0;
    float wrapWidth = *width != 0 ? static_cast<float>(*width) : 0;
    MeasureText(font, static_cast<float>(ch), text ? text : "", wrap == 1, wrapWidth, &measuredWidth,
                      &measuredHeight);
    if (*width == 0)
        *width = qdSat(std::ceil(measuredWidth));
    if (height && *height == 0)
        *height = qdSat(measuredHeight);
}

// ---- Colours ------------------------------------------------------------------------

namespace {

struct Blend {
    char character;
    int32_t flags;
};
const Blend kBlends[] = {{'+', 3}, {'*', 33}, {'&', 8193}};

int32_t BlendFlags(char c)
{
    for (const Blend& b : kBlends)
        if (b.character == c)
            return b.flags;
    return 0;
}

// Numbers read and, with five fields, the blend character.
int ReadColor(const char* text, float* rgba, char* blend)
{
    int c[4] = {0, 0, 0, 255};
    char b = 0;
    int n = text ? sscanf(text, "%d %d %d %d %c", &c[0], &c[1], &c[2], &c[3], &b) : 0;
    if (n < 3)
        return n;
    for (int i = 0; i < 4; ++i)
        rgba[i] = c[i] / 255.0f;
    if (blend)
        *blend = b;
    return n;
}

}  // namespace

void qdParseColor(const char* text, float* rgba)
{
    if (ReadColor(text, rgba, nullptr) < 3) {
        rgba[0] = rgba[1] = rgba[2] = 0;
        rgba[3] = 1;
        return;
    }
    SRGBToLinearColor(rgba, rgba);
}

void qdApplyColor(NQWnd* widget, const char* text)
{
    float rgba[4];
    char blend = 0;
    if (!widget)
        return;
    int n = ReadColor(text, rgba, &blend);
    if (n < 3)
        return;
    widget->SetBackColor(rgba);
    if (n == 5) {
        int32_t flags = BlendFlags(blend);
        widget->SetProperty(PROP_MATERIAL_FLAGS, &flags);
    }
}

void qdApplyForeColor(NQWnd* widget, const char* text)
{
    float rgba[4];
    if (widget && ReadColor(text, rgba, nullptr) >= 3)
        widget->SetForeColor(rgba);
}

void qdSetColorAlpha(NQWnd* widget, int code, const char* text)
{
    if (!widget || !text)
        return;
    float values[4] = {0, 0, 0, 0};
    WndFloats record{values};
    if (widget->GetProperty(code, &record) != PT_RECORD)
        return;
    long alpha = std::clamp(strtol(text, nullptr, 10), 0L, 255L);
    values[3] = alpha / 255.0f;
    widget->SetProperty(code, &record);
}

int qdParseFloat4(const char* text, float* out)
{
    float f[4];
    if (!text || sscanf(text, "%f %f %f %f", &f[0], &f[1], &f[2], &f[3]) != 4)
        return 0;
    memcpy(out, f, sizeof f);
    return 1;
}

// ---- Image textures --------------------------------------------------------------------
//
// An image element's pixels are one byte per pixel (WIDTH x HEIGHT, as the
// element core stores them). A texture of DEPTH bytes per pixel is made from
// a copy padded with zeros, so the engine never reads past the element's
// pixels. While an image holds a texture its native handle is set (to the
// element itself), so that its destruction reaches the driver, which releases
// the texture once.

namespace {

struct ImageLayout {
    int32_t shift;
    int32_t format;
};

ImageLayout LayoutOfDepth(int depth)
{
    if (depth <= 1)
        return {0, GIMAGE_8bit};
    if (depth == 2)
        return {1, GIMAGE_888};
    if (depth == 3)
        return {2, GIMAGE_888};
    return {2, GIMAGE_8888};
}

}  // namespace

const char* qdGetImageTexture(Ihandle* image, uint32_t flags)
{
    if (!iupIsType(image, IUP_TYPE_IMAGE))
        return nullptr;
    if (const char* cached = iupGetOwnEnv(image, "CACHED_TEXTURE"))
        return cached;
    NQSupervisor* sv = CurrentSupervisor();
    int width = iupTableGetWidth(image->env), height = iupTableGetHeight(image->env);
    int depth = std::clamp(IupGetInt(image, "DEPTH"), 1, 4);
    if (!sv || width <= 0 || height <= 0 || width > kGImageMaxDimension || height > kGImageMaxDimension) {
        printf("qdGetImageTexture: no texture for a %dx%d image\n", width, height);
        return nullptr;
    }
    size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    ImageLayout layout = LayoutOfDepth(depth);
    size_t bytes = pixels << layout.shift;
    GImage record;
    record.ptr = NQMalloc(bytes);
    memset(record.ptr, 0, bytes);
    if (image->data)
        memcpy(record.ptr, image->data, std::min(bytes, pixels));
    record.bpp = 8 * depth;
    record.shift = layout.shift;
    record.width = width;
    record.height = height;
    record.format = layout.format;
    char name[64];
    snprintf(name, sizeof name, "iup_image_%p", static_cast<void*>(image));
    NQTexture* texture = sv->SetTextureImage(&record, flags, name, nullptr);
    NQFree(record.ptr);
    if (!texture)
        return nullptr;
    iupStoreEnv(image, "CACHED_TEXTURE", name);
    image->handle = image;
    return iupGetOwnEnv(image, "CACHED_TEXTURE");
}

void qdReleaseImageTexture(Ihandle* image)
{
    const char* cached = iupGetOwnEnv(image, "CACHED_TEXTURE");
    NQSupervisor* sv = CurrentSupervisor();
    if (cached && sv)
        sv->ReleaseTextureByName(cached);
    iupSetEnv(image, "CACHED_TEXTURE", nullptr);
}

// ---- Lua functions of the engine font ---------------------------------------------------

namespace {

int LuaAddFontTexture(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    lua_pushinteger(L, AFont::GetDefaultFont()->AddPage(name));
    return 1;
}

int LuaAddFontGlyph(lua_State* L)
{
    int page = static_cast<int>(luaL_checkinteger(L, 1));
    AFontGlyph glyph{static_cast<int8_t>(page), 0, 0, 0, 0, 0, 1, 1};
    lua_pushinteger(L, AFont::GetDefaultFont()->AddGlyph(glyph));
    return 1;
}

int FieldInt(lua_State* L, int table, const char* key)
{
    lua_getfield(L, table, key);
    lua_Number n = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return std::isfinite(n) ? static_cast<int>(std::clamp<lua_Number>(n, INT_MIN, INT_MAX)) : 0;
}

float FieldFloat(lua_State* L, int table, const char* key)
{
    lua_getfield(L, table, key);
    float f = static_cast<float>(lua_tonumber(L, -1));
    lua_pop(L, 1);
    return f;
}

// The integer part of a number modulo 256 (0 to 255); 0 for NaN and the
// infinities.
int GlyphCode(lua_Number n)
{
    double code = std::fmod(std::trunc(n), 256.0);
    if (code < 0)
        code += 256;
    return std::isfinite(code) ? static_cast<int>(code) : 0;
}

// Glyph tables whose code has no slot (below 32) change nothing.
int LuaUpdateFontGlyph(lua_State* L)
{
    int code = GlyphCode(lua_tonumber(L, 1));
    if (!lua_istable(L, 2))
        return 0;
    size_t count = lua_objlen(L, 2);
    for (size_t i = 1; i <= count; ++i) {
        lua_rawgeti(L, 2, static_cast<int>(i));
        if (lua_istable(L, -1)) {
            int t = lua_gettop(L);
            AFontGlyph glyph{static_cast<int8_t>(FieldInt(L, t, "texid")), static_cast<int8_t>(FieldInt(L, t, "tracking")),
                          static_cast<int8_t>(FieldInt(L, t, "advance")),
                          static_cast<int8_t>(FieldInt(L, t, "totalwidth")), FieldFloat(L, t, "u0"),
                          FieldFloat(L, t, "v0"),  FieldFloat(L, t, "u1"), FieldFloat(L, t, "v1")};
            AFont::GetDefaultFont()->SetGlyph(code, glyph, FieldInt(L, t, "height"));
        }
        lua_pop(L, 1);
    }
    return 0;
}

int LuaGetFontGlyphHeights(lua_State* L)
{
    const AFont* font = AFont::GetDefaultFont();
    luaL_checkstack(L, static_cast<int>(font->m_blocks.size()) + 1, "too many size blocks");
    for (const AFontSizeBlock& b : font->m_blocks)
        lua_pushinteger(L, b.h);
    return static_cast<int>(font->m_blocks.size());
}

int LuaGetCurrentFont(lua_State* L)
{
    lua_pushstring(L, AFont::GetDefaultFont()->m_name);
    return 1;
}

int LuaChangeFont(lua_State* L)
{
    const char* face = lua_isstring(L, 1) ? lua_tostring(L, 1) : nullptr;
    lua_pushboolean(L, face && AFont::GetDefaultFont()->LoadFont(face));
    return 1;
}

int LuaSetDefaultFontSize(lua_State* L)
{
    qdSetDefaultFontSize(static_cast<float>(lua_tonumber(L, 1)));
    return 0;
}

const luaL_Reg kFontFunctions[] = {
    {"AddFontTexture", LuaAddFontTexture},
    {"AddFontGlyph", LuaAddFontGlyph},
    {"UpdateFontGlyph", LuaUpdateFontGlyph},
    {"GetFontGlyphHeights", LuaGetFontGlyphHeights},
    {"GetCurrentFont", LuaGetCurrentFont},
    {"ChangeFont", LuaChangeFont},
    {"SetDefaultFontSize", LuaSetDefaultFontSize},
};

}  // namespace

void qdfont_open(lua_State* L)
{
    lua_getglobal(L, "iup");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setglobal(L, "iup");
    }
    for (const luaL_Reg& f : kFontFunctions) {
        lua_pushcfunction(L, f.func);
        lua_setfield(L, -2, f.name);
    }
    lua_pop(L, 1);
}
