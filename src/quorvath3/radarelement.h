// The "radar" element class and the blip-type table. The element's widget,
// NQiupRadar, is an icon that draws its background image and on it one point
// batch per blip type from the radar's contact list (FRONT, BACK or
// WRAPAROUND projection), a single arrow toward the target (ARROW), or the
// aim-ahead marker of a weapon port (LEADOFF).
//
// The blip-type table lives from the client's start-up (CreateBlipTable, when
// the console commands are registered) to global teardown (FreeBlipTable):
// 24 entries holding this frame's blip positions and colours and a
// visibility switch that "radartoggle", "radarhide" and "radarshow" change.
// Game thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "nq/nqiface/nqicon.h"

struct Ihandle;

constexpr int kBlipTypes = 24;

struct BlipTypeEntry {
    std::vector<float> positions;  // x, y, depth per blip
    std::vector<float> colours;    // RGBA per blip
    int enabled = 1;
    int count = 0;
};

// Default look of each blip type: texture (null: no material), colour,
// size in pixels.
struct BlipDefault {
    const char* texture;
    float colour[4];
    float size;
};
extern const BlipDefault kBlipDefaults[kBlipTypes];

void CreateBlipTable();
void FreeBlipTable();
// The entry of a type, or null outside 0..23 or without a table.
BlipTypeEntry* GetBlipType(int type);

// The console commands and their registration.
void RegisterRadarCommands();

class NQiupRadar : public NQIcon {
public:
    enum Mode { FRONT, BACK, WRAPAROUND, MODE_3D, ARROW, LEADOFF };

    NQiupRadar();
    ~NQiupRadar() override;
    void Draw(NQGL* gl) override;
    void SetMode(int mode);

    NQMaterial m_blipMaterials[kBlipTypes];
    bool m_hasBlipMaterial[kBlipTypes];
    float m_blipSizes[kBlipTypes];
    NQTexture* m_overTexture = nullptr;
    float m_overColour[4] = {1, 1, 1, 1};
    int m_mode = FRONT;
    int m_portId = -1;
    float m_blipScale = 1.0f;
    float m_arrowSize = 24;
    int m_blipBatches = 0;  // point batches drawn, for tests

    // Fills the blip-type table from the radar's contacts for this widget's
    // place, size and mode.
    void BuildBlipLists();

private:
    void DrawBlips(NQGL* gl);
    void DrawArrow(NQGL* gl);
    void DrawLeadOff(NQGL* gl, bool billboard);
    void PlaceLeadOffQuad(const GVector& centre, const GVector& right, const GVector& up, float h);
    bool AutoAimTakes(class Radar& radar, const GVector& lead) const;
};

// Registers the "radar" element class.
void IupRadarOpen();
// The widget of a radar element, or null.
NQiupRadar* qdRadarWidget(Ihandle* e);
