// Stand-ins for the readers and the decoder declared in gimageseams.h.
#include "nq/display/gimageseams.h"

#include "nq/kernel/gamelog.h"

namespace {

// Logs the reader's name and returns -1, the value the readers use for an unusable file.
int NotYet(const char* reader)
{
    LogOrPrintf("%s: this texture format is not supported yet.\n", reader);
    return -1;
}

} // namespace

int ReadGTX(GImage*, RaylibFile*) { return NotYet("ReadGTX"); }
int ReadDDS(GImage*, RaylibFile*) { return NotYet("ReadDDS"); }
int ReadPVR(GImage*, RaylibFile*) { return NotYet("ReadPVR"); }
int ReadKTX(GImage*, RaylibFile*) { return NotYet("ReadKTX"); }
int ReadASTC(GImage*, RaylibFile*) { return NotYet("ReadASTC"); }

// Writes nothing to output and returns 13, which the header gives for nothing decoded.
int DecodeDDSImage(const void*, uint32_t, void*, int, int, int, int, int) { return 13; }
