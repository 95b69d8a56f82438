// GMouse: the user interface's pointer, drawn as a textured quad at the
// pointer position from a set of cursor images, each with a hot spot given
// as fractions of the image size. The client makes one cursor, moves it with
// every pointer event and draws it after all windows. The image names are
// the caller's array (ending with null), kept for Clone; the hot spots are
// copied. Game thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "nq/nqiface/nqwnd.h"
#include "nq/supervisor/nqprimitive.h"
#include "nq/supervisor/supermat.h"

class GMouse : public NQWnd {
public:
    // hotspots holds two floats (fx, fy) per image.
    GMouse(const char* const* images, const float* hotspots);
    ~GMouse() override;

    virtual void SetMousePosition(float x, float y);
    void SetCursor(int n);
    void SetHotSpot(float fx, float fy);
    void SetCustomImage(const char* name);
    void SetCursorImage(int n, const char* name, const float* hotspot);
    // A negative alpha selects the material flags 31 with its magnitude.
    void SetCursorColor(int n, const float* rgba);
    void SetHeadScale(float sx, float sy);
    void GetPosition(float* x, float* y) override;
    // The image size, not the widget's.
    void SetSize(float width, float height) override;
    NQObject* Clone() override;
    void Animate(float) override {}
    void Draw(NQGL* gl) override;

    const char* const* m_imagenames;
    std::vector<float> m_hotspots;        // two per image
    std::vector<NQMaterial> m_materials;  // one per image, texture references held
    NQMaterial m_custom;
    int32_t m_count;
    float m_pointer[2];
    float m_offset[2];
    float m_imagesize[2];
    float m_scale[2];
    float m_headscale[2];
    int32_t m_visible;
    NQMaterial* m_current;
    NQPrimitive m_primitive;
    float m_positions[4][3];
    float m_texcoords[4][2];

private:
    // Image size and hot-spot offset from the current material's texture.
    void TakeImage(int n);
};
