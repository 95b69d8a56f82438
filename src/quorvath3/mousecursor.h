// The client's one mouse cursor: a GMouse made at start-up from the small or
// the large cursor set (by window size), moved by the window-event layer,
// switched and recoloured by the scripts, drawn once per frame after all
// windows. Cursor 0 is the normal pointer; 1 to 4 are the drag-and-drop
// effects 1, 2, 4 and 8. Game thread only.
#pragma once

class GMouse;
class NQGL;

// Makes the cursor (the previous one deleted) and selects cursor 0; the
// drag layer shows its effects on it.
void CreateMouseCursor(int windowWidth, int windowHeight);
void DeleteMouseCursor();
// Null before CreateMouseCursor and after DeleteMouseCursor.
GMouse* GetMouseCursor();

// True when the window-event layer moves the cursor with the mouse (set by
// every pointer event that the window manager routes).
bool IsCursorMouseDriven();
void SetCursorMouseDriven(bool on);

// Draws the cursor when there is one (the widget skips a hidden cursor).
void DrawMouseCursor(NQGL* gl);
