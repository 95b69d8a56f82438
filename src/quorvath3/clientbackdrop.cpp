// The client's live backdrop (clientbackdrop.h).
#include "quorvath3/clientbackdrop.h"

#include "nq/fx/fxbackdrop.h"
#include "nq/fx/fxparticlefield.h"
#include "nq/kernel/gamelog.h"
#include "quorvath3/backdropscript.h"
#include "quorvath3/clientconsole.h"
#include "quorvath3/clientengine.h"
#include "quorvath3/playercamera.h"

namespace {

Background* g_current = nullptr;

bool RunClientBackdropScript(const char* path, uint32_t id, std::vector<BackdropEntry>* out)
{
    lua_State* L = GetClientLuaState();
    if (!L) {
        LogOrPrintf("No Lua state to run %s\n", path);
        return false;
    }
    return RunBackdropScript(L, path, id, out);
}

void ConnectOnce()
{
    static bool connected = false;
    if (connected)
        return;
    connected = true;
    ClientVariables& v = GetClientVariableStorage();
    gHiRezBK = &v.rHiRezBK;
    gDoFogBlobs = &v.rDoFogBlobs;
    gDoSpaceJunk = &v.rDoSpaceJunk;
    ParticleFieldInSpaceView = IsInSpaceView;
    SetBackdropScriptRunner(RunClientBackdropScript);
}

} // namespace

Background* GetCurrentBackground() { return g_current; }

bool CreateCurrentBackground(int id, bool nonSector)
{
    if (g_current)
        return false;
    ConnectOnce();
    g_current = new Background(uint32_t(id), nonSector);
    g_current->Show();
    return true;
}

void DestroyCurrentBackground()
{
    if (!g_current)
        return;
    g_current->Hide();
    delete g_current;
    g_current = nullptr;
}
