/*
 * Parses the leading flag-value option pairs shared by the echo tools. It also ends the event loop
 * from a poll callback once a signal or the done predicate asks.
 */
#include "udpecho_common.h"

#include <cstdlib>
#include <cstring>

#include "nq/kernel/gamelog.h"
#include "toolutil.h"

int ParseEchoOptions(int argc, char** argv, int* seconds)
{
    int argi = 1;
    // Options are consumed in pairs, so a final lone "-v" is treated as an operand.
    for (; argi + 1 < argc && argv[argi][0] == '-'; argi += 2) {
        if (!strcmp(argv[argi], "-v"))
            SetLogVerbosity(atoi(argv[argi + 1]));
        else if (!strcmp(argv[argi], "-t"))
            *seconds = atoi(argv[argi + 1]);
        else
            return -1;
    }
    return argi;
}

void StopCheck::OnPoll()
{
    if (StopRequested() || (done_ && done_()))
        loop_->Stop(0);
}
