// The client's one live sector backdrop (the level's distant scenery, see
// nq/fx/fxbackdrop.h): made and shown by the level-graphics set-up, hidden
// and deleted by its tear-down. The first use points the backdrop's settings
// at the client's console variables and lets it run scripts in the client's
// Lua state.
#pragma once

class Background;

// The live backdrop or null.
Background* GetCurrentBackground();
// Creates and shows the backdrop of id unless one exists; false when none
// was made.
bool CreateCurrentBackground(int id, bool nonSector);
// Hides and deletes it (nothing without one).
void DestroyCurrentBackground();
