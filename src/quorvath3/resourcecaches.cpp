/*
 * Preloads the images, textures and meshes named in three lists of the effects database, moving
 * the loading ticker on once per item, and later releases the images and textures by the same
 * names. ForEachItem does the shared walk: it finds the list through GetFXInfo, ticks before each
 * item, and hands the item's first string (the name) and second string to a per-cache lambda.
 * Images ignore the second string, textures parse it as flags and meshes pass it on as the spec.
 * Items without a name are skipped but still cost a tick.
 */
#include "quorvath3/resourcecaches.h"

#include <cstdint>
#include <cstdlib>

#include "nq/fx/fxinfo.h"
#include "nq/kernel/clock.h"
#include "nq/supervisor/meshmanager.h"
#include "nq/supervisor/nqmesh.h"
#include "nq/supervisor/supervisor.h"

namespace {

constexpr const char* kTickerFile = "../quorvath3/resourcecache";
constexpr uint32_t kTextureFlagBase = 0xe0000000u;
constexpr uint32_t kTextureFlagsWithoutNumber = 0xe0000001u;
constexpr uint32_t kTextureLoadNow = 0x100;

FXInfoList* FindList(const char* listName)
{
    FXInfo* info = GetFXInfo();
    return info ? info->FindList(listName) : nullptr;
}

// Calls load on every item of the list after one loading tick; 0 when a
// tick asks to stop.
template <typename Load>
int ForEachItem(const char* listName, int line, Load load)
{
    FXInfoList* list = FindList(listName);
    if (!list)
        return 1;
    for (const auto& item : list->items) {
        // A refusal from the ticker ends the walk at once; items already loaded keep their
        // references.
        if (!ProgressTick(kTickerFile, line))
            return 0;
        if (const char* name = item->GetString(0))
            load(name, item->GetString(1));
    }
    return 1;
}

}  // namespace

int CacheImages()
{
    NQSupervisor* sv = CurrentSupervisor();
    return ForEachItem("CachedImages", 31, [sv](const char* name, const char*) {
        if (sv)
            sv->GetCachedImage(name);
    });
}

int CacheTextures()
{
    NQSupervisor* sv = CurrentSupervisor();
    return ForEachItem("CachedTextures", 57, [sv](const char* name, const char* flagText) {
        // A numeric text is ORed into the base, e.g. "5" gives 0xe0000005, and 0xe0000105 once the
        // load-now bit is added below; a non-numeric text parses as 0 and gives the bare base.
        uint32_t flags = flagText ? static_cast<uint32_t>(strtoul(flagText, nullptr, 10)) | kTextureFlagBase
                                  : kTextureFlagsWithoutNumber;
        if (sv)
            sv->GetTexture(name, flags | kTextureLoadNow);
    });
}

int CacheObjects()
{
    return ForEachItem("CachedObjects", 84, [](const char* name, const char* spec) {
        if (NQMesh* mesh = GetMesh(name, spec, nullptr))
            ReleaseMesh(mesh);
    });
}

void ReleaseCachedImages()
{
    NQSupervisor* sv = CurrentSupervisor();
    // A release is made for every listed item, whether or not its cache call ran.
    if (FXInfoList* list = FindList("CachedImages"); sv && list)
        for (const auto& item : list->items)
            sv->ReleaseCachedImage(item->GetString(0));
}

void ReleaseCachedTextures()
{
    NQSupervisor* sv = CurrentSupervisor();
    if (FXInfoList* list = FindList("CachedTextures"); sv && list)
        for (const auto& item : list->items)
            if (const char* name = item->GetString(0))
                sv->ReleaseTextureByName(name);
}
