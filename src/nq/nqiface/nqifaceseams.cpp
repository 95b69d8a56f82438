// Stand-ins for the input subsystem and the client game layer (see
// nqifaceseams.h).
#include "nq/nqiface/nqifaceseams.h"

#include "nq/supervisor/supervisorseams.h"

std::atomic<bool> StereoMode{false};
std::atomic<bool> HeadMouseMode{false};
float HeadMouseOffset[2] = {0, 0};
std::atomic<bool> ASTCTextures{false};

int GetScreenWidth() { return GetSupervisorSeams()->GetScreenWidth(); }
int GetScreenHeight() { return GetSupervisorSeams()->GetScreenHeight(); }
