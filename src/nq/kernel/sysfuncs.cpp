#include "nq/kernel/sysfuncs.h"

#include "nq/kernel/gamelog.h"
#include "nq/kernel/inifile.h"
#include "nq/kernel/raylibfuncs.h"

NQSysFuncs* FillSysFuncs()
{
    static NQSysFuncs record{};
    record.ini = GetNQIniFuncs();
    record.log = GetNQLogFuncs();
    record.raylib = GetNQraylibFuncs();
    return &record;
}
