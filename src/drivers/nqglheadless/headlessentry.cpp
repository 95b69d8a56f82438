// The plug-in's one exported entry point: the headless render driver's record.
#include "drivers/nqglheadless/headlessgl.h"
#include "nq/supervisor/nqdriverinfo.h"

NQ_DRIVER_EXPORT NQDriverInfo** GetDrivers()
{
    static NQDriverInfo* records[] = {NQGLHeadlessRecord(), nullptr};
    return records;
}
