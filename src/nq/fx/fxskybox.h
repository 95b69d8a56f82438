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
struct GImage;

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

    // The mesh owns the six face records, their arrays and materials.
    NQMesh* mesh;
    NQPrimitive* faces[SKY_FACES];  // kind 5, four vertices, in face order
    float size;
    char* listName;  // owned copy, may be null
    int blend;
    Quaternion orientation;
    int vflip;

private:
    void LoadList(const char* name);
    // The face's material gets white, the blend code and texture, and
    // gives its previous texture back.
    void SetFaceTexture(int face, NQTexture* texture);
};

// The texture coordinates of the faces: (0, b), (1, b), (0, a), (1, a)
// with a = 1, b = 0, or flipped when vflip is set on a driver whose name
// holds "OpenGL 4".
void SkyBoxTexCoords(bool flipped, float out[8]);
// The four corners of face f for half-size s, 12 floats.
void SkyBoxFaceCorners(int face, float s, float out[12]);
// A colour image whose alpha is the mean of the opacity image's red, green
// and blue; false (out untouched) when the two differ in size or are not
// four bytes a pixel.
bool MergeOpacity(const GImage& colour, const GImage& opacity, GImage* out);
