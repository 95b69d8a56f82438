// The client's live backdrop (clientbackdrop.h).
#include "quorvath3/clientbackdrop.h"

#include "nq/fx/fxbackdrop.h"
#include "nq/fx/fxinfo.h"
#include "nq/fx/fxparticlefield.h"
#include "nq/kernel/gamelog.h"
#include "nq/nqiface/nqicon.h"
#include "quorvath3/backdropscript.h"
#include "quorvath3/clientconsole.h"
#include "quorvath3/clientengine.h"
#include "quorvath3/fixedres.h"
#include "quorvath3/playercamera.h"

namespace {

// Owned here; at most one backdrop exists at a time.
Background* g_current = nullptr;
// Made on first show and kept for reuse until DeleteBackgroundPicture.
NQIcon* g_picture = nullptr;

constexpr int kPictureItem = 6;

// Word 0 of item 6 of "IntroLoaderTextures"; a fixed picture when the list
// or the item is missing.
const char* BackgroundPictureName()
{
    FXInfo* info = GetFXInfo();
    FXInfoList* list = info ? info->FindList("IntroLoaderTextures") : nullptr;
    const char* name = nullptr;
    // Count must exceed 6, meaning at least 7 items, before item 6 can be indexed.
    if (list && list->Count() > kPictureItem)
        name = list->items[kPictureItem]->GetString(0);
    return name ? name : "images/background.no3d.dds";
}

bool RunClientBackdropScript(const char* path, uint32_t id, std::vector<BackdropEntry>* out)
{
    lua_State* L = GetClientLuaState();
    if (!L) {
        // Logs and fails when there is no Lua state, rather than running the script.
        LogOrPrintf("No Lua state to run %s\n", path);
        return false;
    }
    return RunBackdropScript(L, path, id, out);
}

void ConnectOnce()
{
    // Set on the first backdrop creation only. The backdrop then reads the client variables
    // through these pointers.
    static bool connected = false;
    if (connected)
        return;
    connected = true;
    ClientVariables& v = GetClientVariableStorage();
    gHiRezBK = &v.rHiRezBK;
    gDoFogBlobs = &v.rDoFogBlobs;
    gDoSpaceJunk = &v.rDoSpaceJunk;
    ParticleFieldInSpaceView = IsInSpaceView;
    SetBackdropScriptRunner(RunClientBackdropScript);
}

} // namespace

Background* GetCurrentBackground() { return g_current; }

bool CreateCurrentBackground(int id, bool nonSector)
{
    // An existing backdrop is never replaced; the caller gets false.
    if (g_current)
        return false;
    ConnectOnce();
    g_current = new Background(uint32_t(id), nonSector);
    g_current->Show();
    return true;
}

void DestroyCurrentBackground()
{
    if (!g_current)
        return;
    // Hidden before deletion so that it is no longer shown when freed.
    g_current->Hide();
    delete g_current;
    g_current = nullptr;
}

void BackdropRendererRestored(void*)
{
    if (g_current)
        g_current->CreateTargets();
}

void BackdropDriverEvent(void*)
{
    if (g_current)
        g_current->Rebuild();
}

void ShowBackgroundPicture(bool show)
{
    if (!show) {
        if (g_picture && g_picture->m_post == NQPOST_2D)
            g_picture->RemovePost(NQPOST_2D);
        return;
    }
    if (!g_picture)
        g_picture = new NQIcon(BackgroundPictureName(), nullptr, nullptr);
    NQTexture* t = g_picture->m_material.texturemap;
    // Aspect is 0 without a texture or when the height is 0, and CoverScreen then returns the full
    // screen. For example, a 2:1 picture on a 1280×720 screen becomes 1440×720 at x = −80.
    float aspect = t && t->height > 0 ? float(t->width) / float(t->height) : 0;
    PictureRect r = CoverScreen(aspect, GetUIScreenWidth(), GetUIScreenHeight());
    g_picture->SetPosition(r.x, r.y);
    g_picture->SetSize(r.width, r.height);
    // A post of −1 means the picture is not in a list; posting only then lets repeated shows
    // merely reposition it.
    if (g_picture->m_post == -1)
        g_picture->AddPost(NQPOST_2D);
}

void DeleteBackgroundPicture()
{
    ShowBackgroundPicture(false);
    // Removed from the 2D list first, so nothing posted refers to the freed icon.
    delete g_picture;
    g_picture = nullptr;
}
