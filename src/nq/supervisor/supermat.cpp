// The supervisor's material and texture registries, the image cache, and
// the reload of every renderer texture after the render driver lost them.
//
// Texture record states:
//   unloaded (handle null) --LoadTexture--> loaded --EvictTexture / renderer
//   loss--> unloaded
// Records leave the registry only when their count reaches 0, and at
// shutdown (FreeAllTextures). Everything here runs on the game thread (or
// the only thread); with proxies, CreateTexture answers a proxy handle at
// once and the driver work is replayed later.
#include "nq/supervisor/supermat.h"

#include <algorithm>
#include <cstdio>

#include "nq/display/gimage.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/supervisor/meshmanager.h"
#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/supervisor.h"
#include "nq/supervisor/supervisorhooks.h"

namespace {

// Source name passed to ProgressTick with a line number.
constexpr const char* kSource = "nq/supervisor/supermat";

NQSupervisorHooks* Hooks()
{
    return GetSupervisorHooks();
}

// The first word of item 7 of "IntroLoaderTextures": the loading screen's
// icon.
const char* IntroTextureName()
{
    // Items are numbered from 0, so item 7 exists only when the list has more than 7 items; a
    // count of 8 makes item 7 the last one.
    if (Hooks()->FXListCount("IntroLoaderTextures") <= 7)
        return nullptr;
    return Hooks()->FXListWord("IntroLoaderTextures", 7, 0);
}

// Frees only the record and its NQStrDup name; the renderer handle is left to the caller.
void FreeTextureRecord(NQTexture* texture)
{
    NQFree(texture->name);
    delete texture;
}

void FreeMaterialRecord(NQMaterial* material)
{
    NQFree(material->name);
    delete material;
}

// A fresh material gets a diffuse of (1, 0.6, 0, 1), specular and factor alpha 1, and one
// reference. Registering it is left to the caller.
NQMaterial* NewMaterial(const char* name)
{
    auto* m = new NQMaterial{};
    const float diffuse[4] = {1.0f, 0.6f, 0.0f, 1.0f};
    std::copy(diffuse, diffuse + 4, m->diffuse);
    m->specular[3] = 1;
    m->factor[3] = 1;
    m->name = name ? NQStrDup(name) : nullptr;
    m->refcount = 1;
    return m;
}

} // namespace

// Member pointers to the eight texture slots, so loops can visit every slot without naming each
// one.
NQTexture* NQMaterial::*const NQMaterial::kSlots[8] = {
    &NQMaterial::texturemap, &NQMaterial::bumpmap,  &NQMaterial::envmap,   &NQMaterial::illummap,
    &NQMaterial::texture5,   &NQMaterial::texture6, &NQMaterial::texture7, &NQMaterial::texture8,
};

// Loads each slot texture that has no handle yet. Without a current supervisor nothing loads, and
// this is returned either way.
NQMaterial* NQMaterial::LoadTextures()
{
    NQSupervisor* sv = CurrentSupervisor();
    for (NQTexture* NQMaterial::*slot : kSlots) {
        NQTexture* texture = this->*slot;
        if (texture && !texture->handle && sv)
            sv->LoadTexture(texture);
    }
    return this;
}

// Loads on first use; the handle can still be null after a failed load.
NQGLTexture* NQTexture::GetHandle()
{
    if (!handle)
        if (NQSupervisor* sv = CurrentSupervisor())
            sv->LoadTexture(this);
    return handle;
}

// ---------------------------------------------------------------------------
// Materials

NQMaterial* NQSupervisor::GetMaterial(const char* name)
{
    // A null name gives a new unregistered material on every call, never a shared one.
    if (!name)
        return NewMaterial(nullptr);
    auto found = m_materials.find(name);
    if (found != m_materials.end()) {
        ++found->second->refcount;
        return found->second;
    }
    NQMaterial* m = NewMaterial(name);
    // The map key is the material's own name copy, so ReleaseMaterial erases the entry before the
    // name is freed.
    m_materials.emplace(m->name, m);
    return m;
}

NQMaterial* NQSupervisor::FindMaterial(const char* name)
{
    if (!name)
        return nullptr;
    auto found = m_materials.find(name);
    if (found == m_materials.end())
        return nullptr;
    // A found material gains a reference; FindMaterial never creates one.
    ++found->second->refcount;
    return found->second;
}

void NQSupervisor::AddMaterialRef(NQMaterial* material)
{
    // Unnamed materials are not counted, because ReleaseMaterial destroys them on the first call.
    if (material && material->name)
        ++material->refcount;
}

void NQSupervisor::ReleaseMaterial(NQMaterial* material)
{
    if (!material)
        return;
    if (material->name) {
        // Post-decrement: a count of 3 becomes 2 and returns; a count of 1 becomes 0 and goes on
        // to destroy the material.
        if (material->refcount-- > 1)
            return;
        m_materials.erase(material->name);
    }
    // Slots in release order: base, illumination, bump, reflection, 5 to 8.
    static NQTexture* NQMaterial::*const kReleaseOrder[8] = {
        &NQMaterial::texturemap, &NQMaterial::illummap, &NQMaterial::bumpmap,  &NQMaterial::envmap,
        &NQMaterial::texture5,   &NQMaterial::texture6, &NQMaterial::texture7, &NQMaterial::texture8,
    };
    // Each slot's texture loses one reference, and the slot is cleared.
    for (NQTexture* NQMaterial::*slot : kReleaseOrder) {
        if (material->*slot)
            ReleaseTexture(material->*slot);
        material->*slot = nullptr;
    }
    for (NQEffect* NQMaterial::*program :
         {&NQMaterial::fragmentprogram, &NQMaterial::vertexprogram, &NQMaterial::linkedprogram}) {
        if (material->*program)
            Hooks()->ReleaseEffect(this, material->*program);
        material->*program = nullptr;
    }
    FreeMaterialRecord(material);
}

// Each material loses its name first, so releasing it destroys it at once
// whatever its count.
void NQSupervisor::ReleaseAllMaterials()
{
    NQMaterialMap materials;
    // The swap empties m_materials before anything is destroyed, and the loop runs over the local
    // copy.
    materials.swap(m_materials);
    for (auto& entry : materials) {
        NQMaterial* m = entry.second;
        NQFree(m->name);
        // With no name, ReleaseMaterial skips both the count and the map erase.
        m->name = nullptr;
        ReleaseMaterial(m);
    }
}

// ---------------------------------------------------------------------------
// Textures

NQTexture* NQSupervisor::GetTexture(const char* name, uint32_t flags)
{
    if (!name || !*name)
        return nullptr;
    // NQTEX_NO_TICK suppresses the progress ticks for this call.
    bool tick = !(flags & NQTEX_NO_TICK);
    auto found = m_textures.find(name);
    if (found != m_textures.end()) {
        NQTexture* texture = found->second;
        ++texture->refcount;
        // A texture that is registered but evicted is loaded again by a later Get.
        if (!texture->handle) {
            LoadTexture(texture);
            if (tick)
                ProgressTick(kSource, 235);
        }
        return texture;
    }
    // A tick answer of 0 stops before any record is made.
    if (tick && ProgressTick(kSource, 243) == 0)
        return nullptr;
    // A new named texture starts with a count of 2. The caller's single ReleaseTexture leaves it
    // at 1 and still registered.
    auto* texture = new NQTexture{nullptr, NQStrDup(name), flags, 0, 0, 2};
    // The texture is registered only when loading succeeded and yielded a handle; otherwise the
    // record is freed and null is returned.
    if (LoadTexture(texture) == 1 && texture->handle) {
        m_textures.emplace(texture->name, texture);
        return texture;
    }
    FreeTextureRecord(texture);
    return nullptr;
}

int NQSupervisor::LoadTexture(NQTexture* texture)
{
    // Returns 0 for a null texture, an already loaded texture, no renderer or a missing name.
    if (!texture || texture->handle || !m_renderer || !texture->name)
        return 0;
    if (strcmp(texture->name, "RENDERTARGET") == 0)
        return 0;
    // The texture is made only when the copy buffer is enabled. The 512 by 512 image is a
    // placeholder, because the renderer applies the render-target size.
    if (strcmp(texture->name, "BGBUFFER") == 0) {
        if (!m_copyBufferEnabled)
            return 0;
        // No pixels: the renderer applies the render-target size.
        GImage target;
        target.bpp = 24;
        target.shift = 2;
        target.width = 512;
        target.height = 512;
        target.format = GIMAGE_888;
        texture->handle = m_renderer->CreateTexture(&target, NQTEX_BGBUFFER);
        texture->width = target.width;
        texture->height = target.height;
        return 1;
    }
    GImage image;
    if (image.loadfile(texture->name) < 0) {
        image.Free();
        return 0;
    }
    texture->width = image.width;
    texture->height = image.height;
    // Returns 1 even if CreateTexture gives a null handle, so GetTexture also checks the handle.
    texture->handle = m_renderer->CreateTexture(&image, texture->flags);
    image.Free();
    return 1;
}

int NQSupervisor::ReleaseTexture(NQTexture* texture)
{
    if (!texture)
        return -1;
    std::vector<NQTexture*>::iterator unnamed = m_unnamedTextures.end();
    if (texture->name) {
        auto found = m_textures.find(texture->name);
        // A named texture must be the record registered under its name; any other record with that
        // name gives -1.
        if (found == m_textures.end() || found->second != texture)
            return -1;
    } else {
        unnamed = std::find(m_unnamedTextures.begin(), m_unnamedTextures.end(), texture);
        if (unnamed == m_unnamedTextures.end())
            return -1;
    }
    // While other references remain, the remaining count is returned and nothing is freed.
    if (texture->refcount-- > 1)
        return texture->refcount;
    if (m_renderer && texture->handle)
        m_renderer->DeleteTexture(texture->handle);
    if (texture->name)
        m_textures.erase(texture->name);
    else
        m_unnamedTextures.erase(unnamed);
    // The count, now 0, is read before the record is freed.
    int count = texture->refcount;
    FreeTextureRecord(texture);
    return count;
}

int NQSupervisor::ReleaseTextureByName(const char* name)
{
    if (!name)
        return -1;
    auto found = m_textures.find(name);
    return found == m_textures.end() ? -1 : ReleaseTexture(found->second);
}

int NQSupervisor::EvictTexture(NQTexture* texture)
{
    // Drops only the renderer texture. The record and its count stay, so LoadTexture or GetHandle
    // can bring it back. The result is 1 in every case.
    if (texture && m_renderer && texture->handle) {
        m_renderer->DeleteTexture(texture->handle);
        texture->handle = nullptr;
    }
    return 1;
}

int NQSupervisor::EvictTextureByName(const char* name)
{
    if (!name)
        return -1;
    auto found = m_textures.find(name);
    return found == m_textures.end() ? -1 : EvictTexture(found->second);
}

void NQSupervisor::EvictAllTextures()
{
    // Only named textures are evicted; unnamed ones keep their handles.
    for (auto& entry : m_textures)
        EvictTexture(entry.second);
}

NQTexture* NQSupervisor::SetTextureImage(GImage* image, uint32_t flags, const char* name, NQGL* renderer)
{
    if (!renderer)
        renderer = m_renderer;
    if (name) {
        auto found = m_textures.find(name);
        // An existing name returns that texture with one more reference and ignores the image.
        if (found != m_textures.end()) {
            ++found->second->refcount;
            return found->second;
        }
    }
    if (!renderer || !image)
        return nullptr;
    NQGLTexture* handle = renderer->CreateTexture(image, flags);
    if (!handle)
        return nullptr;
    // The size comes from the image. Unnamed textures start at a count of 1 and are tracked only
    // in m_unnamedTextures.
    auto* texture = new NQTexture{handle, nullptr, flags, image->width, image->height, 1};
    if (name) {
        texture->refcount = 2;
        texture->name = NQStrDup(name);
        m_textures.emplace(texture->name, texture);
    } else {
        m_unnamedTextures.push_back(texture);
    }
    return texture;
}

NQTexture* NQSupervisor::UpdateTextureImage(GImage* image, NQTexture* texture, NQGL* renderer)
{
    if (!renderer)
        renderer = m_renderer;
    if (!image || !texture || !renderer)
        return texture;
    if (texture->handle)
        renderer->DeleteTexture(texture->handle);
    // Only the handle is replaced; the stored width and height stay as they were.
    texture->handle = renderer->CreateTexture(image, texture->flags);
    return texture;
}

// Shutdown: the render driver goes afterwards, so renderer textures are not
// deleted one by one.
void NQSupervisor::FreeAllTextures()
{
    // Records are freed without DeleteTexture.
    for (auto& entry : m_textures)
        FreeTextureRecord(entry.second);
    m_textures.clear();
    for (NQTexture* texture : m_unnamedTextures)
        FreeTextureRecord(texture);
    m_unnamedTextures.clear();
    ClearGlowTargetRefs();
}

// ---------------------------------------------------------------------------
// Renderer loss

void NQSupervisor::RecreateRenderTargets()
{
    // The client's restored handler runs last, after the hooks have made the render targets again.
    Hooks()->CreateGlowTargets(this);
    Hooks()->InitShadows(this);
    Hooks()->ClearShadowMapRefs(this);
    if (m_rendererRestoredHandler)
        m_rendererRestoredHandler(m_handlerData[kRestoredSlot]);
}

void NQSupervisor::DispatchDriverEvent()
{
    if (m_driverEventHandler)
        m_driverEventHandler(m_handlerData[kDriverEventSlot]);
}

// The renderer's textures are gone: every handle is cleared (nothing is
// deleted), render targets and programs are made again, then every named
// texture is loaded under the loading screen. Unnamed textures stay without
// a handle; their owners make them again from the renderer-restored handler.
// A tick that reports a quitting window stops the reload at once.
void NQSupervisor::ReloadTextures()
{
    if (m_textures.empty() && m_unnamedTextures.empty() && !Hooks()->HasEffects(this))
        return;
    // Handles are cleared without DeleteTexture. LoadTexture loads only textures whose handle is
    // null, so this clearing is what lets the reload below load them.
    for (auto& entry : m_textures)
        entry.second->handle = nullptr;
    for (NQTexture* texture : m_unnamedTextures)
        texture->handle = nullptr;
    if (m_mainproxy)
        Hooks()->WrapEffectsForProxy(this);
    RecreateRenderTargets();
    Hooks()->ReloadFontTextures();

    NQTexture* intro = nullptr;
    if (const char* introName = IntroTextureName())
        if ((intro = GetTexture(introName, 0x08000110)) != nullptr)
            LoadTexture(intro);

    // The ticker's target is the number of registered textures, so the shown percentage reaches
    // about 100 when each has ticked once.
    auto* ticker = new SimpleProgressTicker(int(m_textures.size() + m_unnamedTextures.size()));
    SetProgressTicker(ticker);
    Hooks()->FXReloadMaterials();
    // A stopped reload leaves the rest without handles; the ticker and the
    // intro texture are given up either way.
    if (ReloadRegisteredTextures())
        CreateAllMeshBuffers();
    SetProgressTicker(nullptr);
    delete ticker;
    if (intro) {
        // Eviction deletes the intro's renderer texture even if other references remain, and the
        // release then drops this function's reference.
        EvictTexture(intro);
        ReleaseTexture(intro);
    }
}

// Named textures in name order, then unnamed ones; false when a tick asked
// to stop.
bool NQSupervisor::ReloadRegisteredTextures()
{
    for (auto& entry : m_textures) {
        // A tick answer of 0 stops the reload before the next texture loads.
        if (ProgressTick(kSource, 754) == 0)
            return false;
        LoadTexture(entry.second);
    }
    for (NQTexture* texture : m_unnamedTextures) {
        if (ProgressTick(kSource, 759) == 0)
            return false;
        LoadTexture(texture);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Image cache

GImage* NQSupervisor::GetCachedImage(const char* name)
{
    if (!name)
        return nullptr;
    auto found = m_imageCache.find(name);
    if (found != m_imageCache.end()) {
        // A cached image gains a reference and is shared; the caller must not free it.
        ++found->second.refcount;
        return found->second.image;
    }
    auto* image = new GImage;
    // A failed load caches nothing.
    if (image->loadfile(name) < 0) {
        image->Free();
        delete image;
        return nullptr;
    }
    // The key is a copy owned by the cache and freed when the entry goes.
    m_imageCache.emplace(NQStrDup(name), NQCachedImage{1, image});
    return image;
}

void NQSupervisor::ReleaseCachedImage(const char* name)
{
    if (!name)
        return;
    auto found = m_imageCache.find(name);
    // Post-decrement: a count of 2 becomes 1 and returns, and a count of 1 frees the image.
    if (found == m_imageCache.end() || found->second.refcount-- > 1)
        return;
    // The key is saved before the erase and freed only after it, because the map still holds the
    // key during erase.
    const char* key = found->first;
    found->second.image->Free();
    delete found->second.image;
    m_imageCache.erase(found);
    NQFree(const_cast<char*>(key));
}

void NQSupervisor::ClearImageCache()
{
    // Frees every image whatever its count.
    for (auto& entry : m_imageCache) {
        entry.second.image->Free();
        delete entry.second.image;
        NQFree(const_cast<char*>(entry.first));
    }
    m_imageCache.clear();
}

const char* NQSupervisor::FindCachedImageName(const GImage* image)
{
    // Linear search by pointer; the returned name is the cache's key and lasts only as long as the
    // entry.
    for (auto& entry : m_imageCache)
        if (entry.second.image == image)
            return entry.first;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Loading screen

namespace {

constexpr float kLineSize = 16;

} // namespace

SimpleProgressTicker::SimpleProgressTicker(int target)
    : m_iconName(IntroTextureName()), m_spinner(0), m_sinceDraw(0), m_ticks(0), m_target(target),
      m_icon(nullptr), m_iconRect{0, 0, 0, 0}
{
    NQSupervisor* sv = CurrentSupervisor();
    bool stereo = Hooks()->StereoMode();
    int w = stereo ? Hooks()->GetScreenWidth() : Hooks()->UIScreenWidth();
    int h = stereo ? Hooks()->GetScreenHeight() : Hooks()->UIScreenHeight();
    const char* driverName = sv ? sv->GetVideoDriverName() : nullptr;
    m_lines[kDriverLine] = {driverName ? driverName : "", 0, 0};
    m_lines[kLoadingLine] = {"Loading textures...", 0, 16};
    m_lines[kWarningLine] = {"", 0, 32};
    // Integer halving makes the bottom line's y even: a height of 600 or 601 both give 584.
    m_lines[kProgressLine] = {"/", 0, float(2 * (h / 2) - 16)};

    if (sv && m_iconName)
        m_icon = sv->GetTexture(m_iconName, 0xe8000110);
    if (m_icon) {
        IconSize(float(m_icon->width), float(m_icon->height), w, stereo, &m_iconRect[2], &m_iconRect[3]);
        // Centred on screen: a width of 800 and an icon 512 wide give x = 144.
        m_iconRect[0] = (float(w) - m_iconRect[2]) * 0.5f;
        m_iconRect[1] = (float(h) - m_iconRect[3]) * 0.5f;
    }
    NQGL* gl = sv ? sv->m_renderer : nullptr;
    if (gl) {
        // The alpha is 0 while loading; the destructor sets it back to 1.
        gl->SetClearColour(0, 0, 0, 0);
        const char* renderer = gl->GetString("GL_RENDERER");
        if (renderer && strstr(renderer, "2001") && strstr(renderer, "DRI"))
            m_lines[kWarningLine].text = "Please update your DRI driver.";
    }
    // Key and mouse input is ignored while loading.
    if (sv)
        sv->DetachInputHandlers();
}

SimpleProgressTicker::~SimpleProgressTicker()
{
    NQSupervisor* sv = CurrentSupervisor();
    if (!sv)
        return;
    sv->AttachInputHandlers();
    if (sv->m_renderer)
        sv->m_renderer->SetClearColour(0, 0, 0, 1);
    if (m_icon) {
        // For a registered icon, the renderer texture is deleted even while other references
        // remain, and the release then drops the ticker's reference.
        if (m_iconName && sv->m_textures.count(m_iconName) && m_icon->handle) {
            if (sv->m_renderer)
                sv->m_renderer->DeleteTexture(m_icon->handle);
            m_icon->handle = nullptr;
        }
        sv->ReleaseTexture(m_icon);
    }
}

void SimpleProgressTicker::IconSize(float width, float height, int screenWidth, bool stereo, float* outWidth,
                                    float* outHeight)
{
    // Stereo halves the size first. A 1024 by 512 icon in stereo becomes 512 wide, so the shrink
    // below does not apply.
    float scale = stereo ? 0.5f : 1.0f;
    width *= scale;
    height *= scale;
    // Example: a 1024 by 512 icon on an 800-wide screen, not in stereo, becomes 819.2 by 409.6.
    if (width >= 1024 && screenWidth < 861) {
        width *= 0.8f;
        height *= 0.8f;
    }
    *outWidth = width;
    *outHeight = height;
}

// A target of 0 has nothing to count and shows the spinner.
void SimpleProgressTicker::UpdateProgressText()
{
    char text[32];
    if (m_target > 0) {
        // The product is taken in 64 bits and clamped to 100: 37 ticks of 120 show 30%.
        long long percent = std::min(100LL, (long long)m_ticks * 100 / m_target);
        snprintf(text, sizeof text, "%d%%", int(percent));
    } else {
        // The spinner cycles through one to four stars: 0 gives one star, 3 gives four and 4
        // starts again at one.
        int stars = m_spinner % 4 + 1;
        snprintf(text, sizeof text, "%.*s", stars, "****");
    }
    m_lines[kProgressLine].text = text;
    ++m_spinner;
}

int SimpleProgressTicker::Tick(const char*, int)
{
    ++m_ticks;
    // Every call is counted, but only every tenth call redraws: calls 1 to 9 return 1 at once.
    if (++m_sinceDraw < 10)
        return 1;
    m_sinceDraw = 0;
    UpdateProgressText();
    NQSupervisor* sv = CurrentSupervisor();
    NQGL* gl = sv ? sv->m_renderer : nullptr;
    if (!gl)
        return 1;
    // A 0 from the event step is passed back as the stop answer that GetTexture and
    // ReloadRegisteredTextures check.
    if (sv->ProcessEvents(0) == 0)
        return 0;
    // If the scene fails to begin, drawing is skipped, but PresentFrame is still told the result.
    int begun = gl->BeginScene();
    if (begun) {
        if (Hooks()->StereoMode()) {
            // The head-mounted display's hooks do nothing on this platform.
            for (int eye = 0; eye < 2; ++eye)
                DrawScreen(gl);
        } else {
            Hooks()->BindFixedResolutionTarget(gl);
            gl->Clear(3);
            DrawScreen(gl);
            Hooks()->PresentFixedResolutionTarget(gl);
        }
        gl->EndScene();
    }
    Hooks()->PresentFrame(gl, begun, 1);
    return 1;
}

// The icon, then lines B, C, D, A.
void SimpleProgressTicker::DrawScreen(NQGL* gl)
{
    if (m_icon)
        Hooks()->DrawIcon(gl, m_icon, m_iconRect);
    // Lines are drawn in this order, each at its stored position with the shared line size.
    for (int line : {kLoadingLine, kWarningLine, kProgressLine, kDriverLine})
        Hooks()->DrawTextLine(gl, m_lines[line].text.c_str(), m_lines[line].x, m_lines[line].y, kLineSize);
}
