// The effects system's answers to the engine's FX hooks: lists, objects and
// run-time definitions of the database installed with SetFXInfo, and the
// effects materials' instance limits, constants, age and pass protocol; and
// the trail lines that trail emitters lay down.
#include "nq/fx/fxhooks.h"

#include "nq/fx/fxemitter.h"
#include "nq/fx/fxinfo.h"
#include "nq/fx/fxmanager.h"
#include "nq/fx/fxmaterial.h"
#include "nq/fx/fxtrail.h"
#include "nq/supervisor/supervisorhooks.h"

namespace {

// Each hook looks up the database (GetFXInfo) or the effect manager at call time rather than
// caching it, so a later SetFXInfo is followed; with nothing installed the hooks fall back to -1,
// null, false or 1 instead of failing.
class FXSystemHooks : public NQFXHooks {
public:
    int ListCount(const char* listName) override
    {
        FXInfoList* list = GetFXInfo() ? GetFXInfo()->FindList(listName) : nullptr;
        // -1 separates a missing list, or no database at all, from a list that exists but is empty
        // (0).
        return list ? list->Count() : -1;
    }
    const char* ListWord(const char* listName, int item, int word) override
    {
        FXInfoList* list = GetFXInfo() ? GetFXInfo()->FindList(listName) : nullptr;
        // The range check is needed because FXInfoList::GetItem appends a new empty item for an
        // index at or past the count, so reading out of range would otherwise grow the list.
        if (!list || item < 0 || item >= list->Count())
            return nullptr;
        return list->GetItem(unsigned(item))->GetString(word);
    }
    bool ObjectExists(const char* name) override { return Object(name) != nullptr; }
    void Define(const char* kind, const char* entry, const char* parameter, const char* value) override
    {
        if (FXInfo* db = GetFXInfo())
            db->Define(kind, entry, parameter, value);
    }
    const char* GetParam(const char* object, const char* parameter) override
    {
        const FXInfoObject* obj = Object(object);
        return obj ? obj->GetParam(parameter) : nullptr;
    }

    NQMaterial* EngineMaterial(FXMaterial* fx) override { return fx ? fx->GetMaterial() : nullptr; }
    const char* MaterialName(FXMaterial* fx) override { return fx ? fx->GetName() : nullptr; }
    // The shared material of the named FXMat object, from the effect manager.
    FXMaterial* GetMaterial(const char* object) override
    {
        FXManager* manager = GetFXManager();
        return manager ? manager->GetMaterial(Object(object)) : nullptr;
    }
    void ReloadMaterials() override
    {
        if (FXManager* manager = GetFXManager())
            manager->ReloadMaterials();
    }
    // With no material the caller is told one instance.
    int InstanceLimit(FXMaterial* fx, int mode) override { return fx ? fx->GetInstanceLimit(mode) : 1; }
    void SetObjectConstants(FXMaterial* fx, NQMeshObject* object, int mode, NQGL* gl) override
    {
        if (fx)
            fx->SetObjectConstants(object, mode, gl);
    }
    void SetAge(FXMaterial* fx, float seconds) override
    {
        if (fx)
            fx->SetAge(seconds);
    }
    bool BeginPass(FXMaterial* fx, NQGL* gl, int pass, int mode, int instance) override
    {
        // False without a material, so the caller skips the pass and must not call EndPass for it.
        return fx && fx->BeginPassInstance(gl, pass, mode, instance);
    }
    void EndPass(FXMaterial* fx, NQGL* gl, int mode) override
    {
        if (fx)
            fx->EndPass(gl, mode);
    }

private:
    // Null both when no database is installed and when the name is absent or null.
    static const FXInfoObject* Object(const char* name)
    {
        return GetFXInfo() ? GetFXInfo()->FindObject(name) : nullptr;
    }
};

// A static object that lives for the whole run, so the pointer handed to SetFXHooks stays valid
// until UninstallFXHooks.
FXSystemHooks g_fxSystemHooks;

} // namespace

void InstallFXHooks()
{
    SetFXHooks(&g_fxSystemHooks);
    SetFXTrailLineHooks(GetNQTrailLineHooks());
}

void UninstallFXHooks()
{
    SetFXHooks(nullptr);
    SetFXTrailLineHooks(nullptr);
}
