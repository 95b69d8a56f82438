// The client's one live sector backdrop (the level's distant scenery, see
// nq/fx/fxbackdrop.h): made and shown by the level-graphics set-up, hidden
// and deleted by its tear-down. The first use points the backdrop's settings
// at the client's console variables and lets it run scripts in the client's
// Lua state.
//
// The 2D background picture stands in for the 3D scene while the scripts
// switch the scene off: it covers the screen keeping its aspect (cut at the
// two longer edges) and lies at the back of the 2D list.
#pragma once

class Background;

// The live backdrop or null.
Background* GetCurrentBackground();
// Creates and shows the backdrop of id unless one exists; false when none
// was made.
bool CreateCurrentBackground(int id, bool nonSector);
// Hides and deletes it (nothing without one).
void DestroyCurrentBackground();

// Handlers for the supervisor: render resources were made again (a display
// change, a driver switch) and the backdrop's targets with them; the driver
// reported a change of its display and the backdrop draws its targets again.
void BackdropRendererRestored(void* context);
void BackdropDriverEvent(void* context);

// Shows (made on first use) or removes the background picture.
void ShowBackgroundPicture(bool show);
// Deletes it (shutdown).
void DeleteBackgroundPicture();

// The rectangle that covers a w x h screen with a picture of aspect
// imageAspect (width / height), centred.
struct PictureRect {
    float x, y, width, height;
};
inline PictureRect CoverScreen(float imageAspect, float w, float h)
{
    if (!(imageAspect > 0) || !(h > 0))
        return {0, 0, w, h};
    if (imageAspect <= w / h)
        return {0, -(w / imageAspect - h) / 2, w, w / imageAspect};
    return {-(h * imageAspect - w) / 2, 0, h * imageAspect, h};
}
