// Fuzzes the effects-definition reader: any input is read as a definition
// file into a fresh database. A failed read must leave the database empty
// and unloaded; a successful one must hold only named objects, effects
// without named components, and run-time definitions on top of it must work.
#include "nq/fx/fxinfo.h"
#include "nq/kernel/gamelog.h"
#include "fuzztext.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzztext::SilenceGameLog();
    FXInfo::ResetParseError();
    FXInfo db;
    if (db.LoadFromMemory(reinterpret_cast<const char*>(data), size) != 1)
        abort();
    if (FXInfo::ParseErrorSet()) {
        if (db.loaded || !db.objects.empty() || !db.effects.empty() || !db.lists.empty() || !db.backgrounds.empty())
            abort();
        return 0;
    }
    for (const auto& entry : db.objects)
        if (!entry.second->name || entry.first != entry.second->name)
            abort();
    for (const auto& entry : db.effects)
        for (int i = 0; i < entry.second->Count(); ++i)
            if (entry.second->GetObject(i)->name)
                abort();
    db.Define("Effect", "fuzz", nullptr, nullptr);
    db.Define("Effect", "fuzz", "P", "1");
    db.Define("FXMat", "fuzzmat", db.objects.empty() ? nullptr : db.objects.begin()->first.c_str(), nullptr);
    if (!db.FindObject("fuzzmat") || db.FindEffect("fuzz")->Count() != 1)
        abort();
    return 0;
}
