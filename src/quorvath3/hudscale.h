// The field of view and the HUD's design size, both chosen from the screen
// size: the field of view from the logical screen's aspect, the design size
// from the user-interface screen (a third of its width when the renderer
// spans three screens).
//
//   aspect a      <= 4/3   1.6   5/3   16/9   wider
//   fov (degrees)    75     65    62     60      60   linear in between
//
// Game thread only.
#pragma once

// Field of view in degrees for a screen of the given aspect (width / height).
float FieldOfViewForAspect(double aspect);

struct HUDDesignSize {
    float width;
    float height;
};
// The HUD design size for a user-interface screen of width x height; the
// aspect decides for sizes the table does not list.
HUDDesignSize HUDDesignSizeFor(float width, float height, double aspect);

// Stores the field of view in "fov" (without its change callback) and sets it
// on the supervisor, then stores the design size in "rHUDxscale" and
// "rHUDyscale" (without their change events).
void ComputeHUDScale();
