// Object definitions: lazy prototypes and instances cloned from them.
//
//   AddObjectDef --> ObjectDef (no prototype)
//        first GetPrototype / EnsurePrototype / Instantiate / BuildAllPrototypes
//          --> BuildPrototype (factory) --> prototype with one reference,
//              stamped with typeId, classType, genericClassType
//   Instantiate --> prototype->Clone() + AddRef + SetState(state) --> caller
//   SetParameters / repeated definition --> BuildPrototype again (re-read)
//   ~ObjectDef --> prototype->Release() (never valid, so it is destroyed)
#include "quorvath2/oe/objectdef.h"

#include <cstring>
#include <string>

#include "quorvath2/oe/memreport.h"
#include "quorvath2/oe/object.h"

ObjectDef::~ObjectDef()
{
    if (prototype)
        prototype->Release();
    prototype = nullptr;
}

Object* ObjectDef::GetPrototype()
{
    if (!prototype) {
        BuildPrototype();
        if (prototype) {
            prototype->type = typeId;
            prototype->collision_class = classType;
            prototype->category = genericClassType;
        }
    }
    return prototype;
}

Object* ObjectDef::Instantiate(const _object* state)
{
    Object* proto = GetPrototype();
    if (!proto)
        return nullptr;
    Object* clone = proto->Clone();
    if (!clone)
        return nullptr;
    clone->AddRef();
    clone->SetState(state);
    return clone;
}

void ObjectDef::SetParameter(const char* key, const char* value)
{
    params.SetParameter(key, value);
}

const char* ObjectDef::GetParameter(const char* key)
{
    return params.GetParameter(key);
}

void ObjectDef::SetParameters(ParameterTable& table)
{
    params = table;
    if (prototype)
        BuildPrototype();
}

uint64_t ObjectDef::ReportMemory(MemoryReport& report, const char* path)
{
    const std::string base(path ? path : "");
    uint64_t bytes = sizeof(ObjectDef);
    if (prototype)
        bytes += prototype->ReportMemory(report, (base + ".prototype").c_str());
    bytes += params.ReportMemory(report, (base + ".params").c_str());
    const uint64_t nameBytes = name ? strlen(name) + 1 : 0;
    report.Add(base + ".object_name", nameBytes);
    bytes += nameBytes;
    report.Add(base, bytes);
    return bytes;
}
