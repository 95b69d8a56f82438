// Materials and textures: the `NQMaterial` record every primitive is drawn
// with, the registered texture record `NQTexture`, and the loading screen
// that the reload of all renderer textures shows.
//
// The registries themselves are members of NQSupervisor (supervisor.h):
//   materials   name -> NQMaterial   (strcmp order; unnamed ones not kept)
//   textures    name -> NQTexture    plus a list of unnamed textures
//   images      name -> cached GImage with a count
// Get adds a reference, Release gives one back. A named texture the registry
// made starts with count 2: one for the caller, one the registry keeps until
// shutdown, so it can be evicted and loaded again after its users let go.
//
// The render driver and the render-command proxy read both records by their
// layout (SetMaterial, texture slots): the order and widths of the members
// up to the flag word are part of the driver interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include "nq/kernel/clock.h"

class NQEffect;
class NQGL;
struct GImage;
struct NQGLTexture;

// Material flag word.
enum : uint32_t {
    NQMAT_BLENDED = 0x1,               // drawn in the blended lists
    NQMAT_BLEND_ONE = 0x2,
    NQMAT_NO_ZWRITE = 0x4,
    NQMAT_NO_ZTEST = 0x8,
    NQMAT_ALPHA_TEST = 0x10,           // against the alpha-test reference
    NQMAT_BLEND_SRCALPHA = 0x20,
    NQMAT_BLEND_DESTCOLOR = 0x40,
    NQMAT_FILE_CLEARED = 0x100,        // cleared in flag words read from mesh files
    NQMAT_OBJECT_FACTOR = 0x200,       // factor colour from the drawn object
    NQMAT_BLEND_ONEONE = 0x400,
    NQMAT_OBJECT_FACTOR_ALT = 0x1000,  // factor colour from the drawn object
    NQMAT_BLEND_PREMULTIPLIED = 0x2000,
    NQMAT_BGBUFFER = 0x8000,           // base texture is the background copy
};

// Texture flags the engine gives a meaning; the rest belong to the driver.
enum : uint32_t {
    NQTEX_CUBEMAP = 0x4,
    NQTEX_RENDER_TARGET = 0x40,
    NQTEX_NO_TICK = 0x400,  // no progress tick when requested
    NQTEX_FILTER_LINEAR = 0x08000000,
    NQTEX_FILTER_POINT = 0x10000000,
    NQTEX_FILTER_ANISOTROPIC = 0x18000000,
    NQTEX_CLAMP_UVW = 0xe0000000,
    NQTEX_BGBUFFER = 0xe0000050,
};

// A texture by name (or unnamed). The handle is the renderer's texture; it
// is null until loaded and again after eviction or renderer loss.
struct NQTexture {
    NQGLTexture* handle;
    char* name;       // owned; null for an unnamed texture
    uint32_t flags;   // passed to CreateTexture
    int32_t width;
    int32_t height;
    int32_t refcount;

    bool IsLoaded() const { return handle != nullptr; }
    // The handle, loading the texture through the current supervisor first
    // when it has none; null when that fails.
    NQGLTexture* GetHandle();
};

static_assert(offsetof(NQTexture, handle) == 0, "the driver reads the handle first");

struct NQMaterial {
    NQEffect* fragmentprogram;  // kind 1
    NQEffect* vertexprogram;    // kind 0
    NQEffect* linkedprogram;    // kind 2
    NQTexture* texturemap;
    NQTexture* bumpmap;
    NQTexture* envmap;
    NQTexture* illummap;
    NQTexture* texture5;
    NQTexture* texture6;
    NQTexture* texture7;
    NQTexture* texture8;
    float diffuse[4];   // a is the opacity
    float ambient[4];
    float specular[4];
    float factor[4];    // replaced by the object's tint for NQMAT_OBJECT_FACTOR(_ALT)
    float specularpower;
    float illumination;
    float alphareference;
    uint32_t flags;
    char* name;         // owned; null for an unnamed material
    int32_t refcount;   // counted only for named materials

    // The eight slots in member order.
    static NQTexture* NQMaterial::*const kSlots[8];

    // Loads every set slot that is not loaded, in slot order.
    NQMaterial* LoadTextures();
};

static_assert(offsetof(NQMaterial, texturemap) == 24 && offsetof(NQMaterial, diffuse) == 88 &&
                  offsetof(NQMaterial, flags) == 164 && offsetof(NQMaterial, name) == 168,
              "material record layout the driver reads");

// Exact, case-sensitive order of the registries.
struct NQNameLess {
    bool operator()(const char* a, const char* b) const { return strcmp(a, b) < 0; }
};

struct NQCachedImage {
    int32_t refcount;
    GImage* image;  // owned
};

typedef std::map<const char*, NQMaterial*, NQNameLess> NQMaterialMap;    // keys are the materials' names
typedef std::map<const char*, NQTexture*, NQNameLess> NQTextureMap;      // keys are the textures' names
typedef std::map<const char*, NQCachedImage, NQNameLess> NQImageCache;  // keys are owned copies

// The loading screen of a texture reload: four text lines and the intro
// icon, redrawn every tenth tick.
//
//   A  render driver name   (0, 0)
//   B  "Loading textures..." (0, 16)
//   C  driver warning or ""  (0, 32)
//   D  progress "NN%" or a spinner of 1-4 "*"   (0, 2 * (H / 2) - 16)
class SimpleProgressTicker : public ProgressTickerBase {
public:
    // target < 0: the number of steps is unknown and D shows a spinner.
    explicit SimpleProgressTicker(int target);
    ~SimpleProgressTicker() override;
    SimpleProgressTicker(const SimpleProgressTicker&) = delete;
    SimpleProgressTicker& operator=(const SimpleProgressTicker&) = delete;

    // 0 when the window asks to quit.
    int Tick(const char* file, int line) override;
    void SetTarget(int) override {}

    struct Line {
        std::string text;
        float x, y;
    };
    enum { kDriverLine, kLoadingLine, kWarningLine, kProgressLine };

    // Icon size for a base texture of width x height on a screen screenWidth
    // wide: halved in stereo mode, then 0.8 when still 1024 wide or more on a
    // screen narrower than 861.
    static void IconSize(float width, float height, int screenWidth, bool stereo, float* outWidth,
                         float* outHeight);

    const char* m_iconName;  // borrowed from the effects table; may be null
    int m_spinner;
    int m_sinceDraw;
    int m_ticks;
    int m_target;
    Line m_lines[4];
    NQTexture* m_icon;        // the icon's base texture reference, or null
    float m_iconRect[4];      // x, y, width, height

private:
    void UpdateProgressText();
    void DrawScreen(NQGL* gl);
};
