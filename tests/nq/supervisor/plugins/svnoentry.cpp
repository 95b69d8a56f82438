// A shared object that exports no GetDrivers: the loader must close it.
#include "nq/supervisor/nqdriverinfo.h"

NQ_DRIVER_EXPORT int SvNoEntry_Marker() { return 42; }
