// `SkyBox`: a textured cube of six quads drawn around the viewer, centred on
// the camera and turned by its own orientation. Its textures come from an
// effects-database texture list (one item a face, in face order +y, -y, +z,
// +x, -z, -x: "name" or "colour-image opacity-image"), or from six textures
// given directly (the backdrop's pre-rendered targets).
//
// Blend: 0 none (drawn in pass 0), 1 modulate, 2 add, 3 premultiplied
// (drawn in the other passes). Game thread only.
#pragma once

#include <cstdint>

#include "nq/supervisor/nqmesh.h"
#include "nq/supervisor/nqobject.h"
#include "nq/supervisor/nqprimitive.h"

struct NQMaterial;
struct NQTexture;

enum SkyBoxFace : int { SKY_POS_Y, SKY_NEG_Y, SKY_POS_Z, SKY_POS_X, SKY_NEG_Z, SKY_NEG_X, SKY_FACES };

class SkyBox : public NQObject {
public:
    // listName may be null (no textures yet). A name also loads the list.
    SkyBox(const char* listName, int blend, int vflip, float size);
    ~SkyBox() override;
    SkyBox(const SkyBox&) = delete;
    SkyBox& operator=(const SkyBox&) = delete;

    // The material flag word a blend gives its faces.
    static uint32_t BlendCode(int blend);

    NQObject* Clone() override;  // null
    // Reloads the list when face 0's texture was evicted.
    void Animate(float seconds) override;
    // Render with pass 0, then pass 1.
    void Draw(NQGL* gl) override;
    void Render(NQGL* gl, int pass) override;
    // Kind -2 is kept; any other kind becomes the background list.
    void AddPost(int kind) override;
    void RemovePost(int kind) override;

    // Rewrites the face corners for half-size size.
    void SetSize(float size);
    // Switches to another texture list (null: forgets the name). The same
    // name again does nothing.
    void SetTexture(const char* listName);
    // Shows six given textures (one more reference on each).
    void SetTargets(NQTexture* const targets[SKY_FACES]);
    void SetColor(float r, float g, float b, float a);

    NQMesh* mesh;
    NQPrimitive faces[SKY_FACES];
    float positions[SKY_FACES][12];
    float texcoords[SKY_FACES][8];
    float size;
    char* listName;  // owned copy, may be null
    int blend;
    Quaternion orientation;
    int vflip;

private:
    void LoadList(const char* name);
    void SetFaceTexture(int face, NQTexture* texture);
};
