// What the UI fuzz targets share: the toolkit opened once per process, with
// the game log silenced, before the first input.
#pragma once

#include "iup/iup.h"
#include "iup/qd.h"

#include "fuzztext.h"

// Creates the registries, opens the toolkit, then `openClasses` (the
// target's own element classes; may be null). Later calls do nothing.
inline void OpenToolkitOnce(void (*openClasses)())
{
    static const bool opened = [openClasses] {
        fuzztext::SilenceGameLog();
        qdCreateRegistries();
        IupOpen();
        if (openClasses)
            openClasses();
        return true;
    }();
    (void)opened;
}
