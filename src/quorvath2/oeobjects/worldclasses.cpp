// WorldObjectClassesRegistered (worldobjects.h): one reference to each
// class's registration keeps every class in a program.
#include "quorvath2/oeobjects/worldobjects.h"

#include "quorvath2/oeobjects/beamfence.h"
#include "quorvath2/oeobjects/fixedobject.h"
#include "quorvath2/oeobjects/navpoint.h"
#include "quorvath2/oeobjects/ngonobject.h"
#include "quorvath2/oeobjects/stationobject.h"
#include "quorvath2/oeobjects/zone.h"

bool WorldObjectClassesRegistered()
{
    const bool registered[] = {NavPointObjectRegistered(), FixedObjectRegistered(), StationObjectRegistered(),
                               NGonObjectRegistered(),     BeamFenceRegistered(),   ZoneClassesRegistered()};
    bool all = true;
    for (bool r : registered)
        all = all && r;
    return all;
}
