// Fuzz targets feed malformed input on purpose: the log lines it earns would
// only drown the fuzzer's own output, so targets send the game log nowhere.
#pragma once

#include "nq/kernel/gamelog.h"

inline void SilenceGameLog()
{
    struct QuietLog : GameLog {
        void Write(const char*) override {}
    };
    static QuietLog quiet;
    SetGameLog(&quiet);
}
