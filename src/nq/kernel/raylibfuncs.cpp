// The resource-file service object lent to driver plug-ins: each operation
// forwards to the layer function of its name.

#include "nq/kernel/raylibfuncs.h"

#include "nq/kernel/raylib.h"

namespace {
// Static storage: built before main and holding no data, so every caller of GetNQraylibFuncs
// shares this one object.
NQraylibFuncs g_raylibFuncs;
}

// Returns the same pointer on each call; it points at a static object, so a plug-in must never
// delete it.
NQraylibFuncsIF* GetNQraylibFuncs() { return &g_raylibFuncs; }

// Every member here forwards to the global function of its name with unchanged arguments; the ::
// prefix is required, since the unqualified name inside the class would call the member itself and
// recurse.
int NQraylibFuncs::rlExists(const char* name) { return ::rlExists(name); }
RaylibFile* NQraylibFuncs::rlfopen(const char* name, const char* mode, const char* password)
{
    return ::rlfopen(name, mode, password);
}
RaylibFile* NQraylibFuncs::rlOpenMemory(void* data, size_t size) { return ::rlOpenMemory(data, size); }
size_t NQraylibFuncs::rlread(void* buf, size_t len, RaylibFile* f) { return ::rlread(buf, len, f); }
// Size and count pass through unmultiplied; the layer function takes their product, saturating at
// SIZE_MAX on overflow.
size_t NQraylibFuncs::rlfread(void* buf, size_t size, size_t count, RaylibFile* f)
{
    return ::rlfread(buf, size, count, f);
}
int NQraylibFuncs::rlfgetc(RaylibFile* f) { return ::rlfgetc(f); }
int NQraylibFuncs::rlfseek(RaylibFile* f, long offset, int whence) { return ::rlfseek(f, offset, whence); }
int NQraylibFuncs::rlfclose(RaylibFile* f) { return ::rlfclose(f); }
int NQraylibFuncs::rlfeof(RaylibFile* f) { return ::rlfeof(f); }
long NQraylibFuncs::rlftell(RaylibFile* f) { return ::rlftell(f); }
int NQraylibFuncs::rlfungetc(int ch, RaylibFile* f) { return ::rlfungetc(ch, f); }
char* NQraylibFuncs::rlfgets(char* buf, int n, RaylibFile* f) { return ::rlfgets(buf, n, f); }
// Little-endian whatever the host: bytes 0x34 then 0x12 give 0x1234, and bytes missing at the end
// count as 0.
unsigned NQraylibFuncs::rlReadRaw16(RaylibFile* f) { return ::rlReadRaw16(f); }
int NQraylibFuncs::rlReadInt8(RaylibFile* f) { return ::rlReadInt8(f); }
int NQraylibFuncs::rlReadInt16(RaylibFile* f) { return ::rlReadInt16(f); }
int NQraylibFuncs::rlReadInt32(RaylibFile* f) { return ::rlReadInt32(f); }
unsigned NQraylibFuncs::rlReadUInt8(RaylibFile* f) { return ::rlReadUInt8(f); }
unsigned NQraylibFuncs::rlReadUInt16(RaylibFile* f) { return ::rlReadUInt16(f); }
unsigned NQraylibFuncs::rlReadUInt32(RaylibFile* f) { return ::rlReadUInt32(f); }
float NQraylibFuncs::rlReadFloat(RaylibFile* f) { return ::rlReadFloat(f); }
