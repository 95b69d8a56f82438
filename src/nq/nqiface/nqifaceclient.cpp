// The client layer's flags that the widget kit reads, and its logical screen
// size (see nqifaceclient.h).
#include "nq/nqiface/nqifaceclient.h"

#include "nq/supervisor/supervisorhooks.h"

std::atomic<bool> StereoMode{false};
std::atomic<bool> HeadMouseMode{false};
float HeadMouseOffset[2] = {0, 0};
std::atomic<bool> ASTCTextures{false};

int GetScreenWidth() { return GetSupervisorHooks()->GetScreenWidth(); }
int GetScreenHeight() { return GetSupervisorHooks()->GetScreenHeight(); }
