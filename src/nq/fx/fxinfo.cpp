// The effects database (body follows).
#include "nq/fx/fxinfo.h"

#include <cstring>

#include "nq/kernel/nqmalloc.h"

FXInfoObject::FXInfoObject(int kind, const char* name) : kind(kind), name(NQStrDup(name)) {}
FXInfoObject::~FXInfoObject() { NQFree(name); }
const char* FXInfoObject::GetParam(const char* n) const
{
    if (!n)
        return nullptr;
    auto it = params.find(n);
    return it == params.end() ? nullptr : it->second.c_str();
}
void FXInfoObject::SetParam(const char* n, const char* value)
{
    if (n && value)
        params[n] = value;
}
FXInfoObject* FXEffectDef::GetObject(int i) const
{
    return i >= 0 && i < Count() ? objects[size_t(i)].get() : nullptr;
}
const char* FXStringList::GetString(int i) const
{
    return i >= 0 && i < Count() ? words[size_t(i)].c_str() : nullptr;
}
FXStringList* FXInfoList::GetItem(unsigned i)
{
    if (i < items.size())
        return items[i].get();
    items.push_back(std::make_unique<FXStringList>());
    return items.back().get();
}
FXObjectKind FXObjectKindOf(const char*) { return FXKindUnknown; }
const char* FXObjectKindWord(int) { return nullptr; }
FXInfo::FXInfo() : loaded(0) {}
FXInfo::~FXInfo() { Clear(); }
int FXInfo::Load(const char*) { return 0; }
int FXInfo::LoadFromMemory(const char*, size_t) { return 0; }
void FXInfo::Clear()
{
    lists.clear();
    effects.clear();
    objects.clear();
    backgrounds.clear();
    loaded = 0;
}
FXInfoList* FXInfo::FindList(const char*) const { return nullptr; }
FXEffectDef* FXInfo::FindEffect(const char*) const { return nullptr; }
FXInfoObject* FXInfo::FindObject(const char*) const { return nullptr; }
void FXInfo::Define(const char*, const char*, const char*, const char*) {}
bool FXInfo::ParseErrorSet() { return false; }
void FXInfo::ResetParseError() {}
static FXInfo* g_fxinfo;
FXInfo* GetFXInfo() { return g_fxinfo; }
void SetFXInfo(FXInfo* info) { g_fxinfo = info; }
