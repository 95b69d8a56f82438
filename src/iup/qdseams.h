// What the UI driver uses of pieces that come later, and the stand-ins that
// serve until they arrive:
//
//   rich elements  the game's element classes but tabs, sbox and cbox
//                  (registered with the class defaults), matrix cell and
//                  tree node attributes in the element's own table, tree
//                  node ids in a map.
//   client layer   the display size class, the pointer position (weak
//                  defaults the client's own definitions replace).
//
// When a piece arrives, its own header and definitions replace the matching
// lines here. Game thread only.
#pragma once

// ---- Later driver parts and the client ----------------------------------------------

// The platform's display size class (1 smallest); 3 here.
int GetDisplaySizeClass();
// The last pointer position in user-interface pixels (the client's window
// events); 0, 0 here.
float GetMouseX();
float GetMouseY();

// ---- Forgotten elements -----------------------------------------------------------

// An element leaving the set of live elements no longer holds tree node ids.
struct Ihandle;
void qdForgetElement(Ihandle* e);
