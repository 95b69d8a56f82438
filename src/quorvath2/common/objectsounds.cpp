// The object-sound table (objectsounds.h) with defaults that make nothing.
#include "quorvath2/common/objectsounds.h"

namespace {

NQ3DObject* CreateNothing(const char*)
{
    return nullptr;
}

void IgnoreSound(NQ3DObject*) {}

ObjectSoundServices gServices = {&CreateNothing, &IgnoreSound, &IgnoreSound};

}  // namespace

const ObjectSoundServices& GetObjectSoundServices()
{
    return gServices;
}

void SetObjectSoundServices(const ObjectSoundServices& services)
{
    gServices.create = services.create ? services.create : &CreateNothing;
    gServices.release = services.release ? services.release : &IgnoreSound;
    gServices.stop = services.stop ? services.stop : &IgnoreSound;
}
