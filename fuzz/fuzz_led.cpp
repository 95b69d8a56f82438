// Fuzzes the LED resource reader. Input: the bytes of one LED file, handed
// in as a memory entry of the resource layer and loaded with IupLoad.
//  - The classes "matrix" (one name), "tabs" (a list of elements) and
//    "ledprobe" (a string, then a list of names) are registered, so class
//    formats are read too.
//  - A load either succeeds or answers a message of the fixed form that
//    fits the reader's buffer; every element it built is destroyed after.
#include <cstdint>
#include <cstring>
#include <string>

#include "iup/icpi.h"
#include "iup/iup.h"
#include "iup/iupdriver.h"
#include "iup/qd.h"
#include "nq/kernel/gamelog.h"
#include "nq/kernel/raylib.h"

#include "fuzztext.h"

namespace {

using fuzztext::Check;
using fuzztext::QuietLog;

constexpr const char* kName = "ui/fuzz.led";
constexpr const char* kPrefix = "led(ui/fuzz.led): bad input at line ";

void DestroyEverything()
{
    while (Ihandle* e = qdAnyLiveHandle()) {
        while (e->parent)
            e = e->parent;
        IupDestroy(e);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog log;
    static bool opened = [] {
        SetGameLog(&log);
        qdCreateRegistries();
        IupOpen();
        IupMatrixOpen();
        IupTabsOpen();
        iupCpiCreateNewClass("ledprobe", "sN");
        return true;
    }();
    (void)opened;
    if (size > 65536)
        return 0;
    rlAddMemoryFile(kName, data, size);
    const char* message = IupLoad(kName);
    if (message) {
        const size_t length = strlen(message);
        Check(length < 512, "the message fits the reader's buffer");
        Check(strncmp(message, kPrefix, strlen(kPrefix)) == 0, "the message names the file and a line");
        Check(length > 0 && message[length - 1] == '\n', "the message ends with a line feed");
    }
    DestroyEverything();
    rlRemoveMemoryFile(kName);
    return 0;
}
