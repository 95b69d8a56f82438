// The star-map widget of the navigation map element and its map files.
//
// A map file is a Lua script that returns two values: a description table
// and one more value that is ignored. It runs in a Lua state of its own
// with an empty environment (only the gvector constructor, a copy of the
// math table and a few pure functions), with its size, memory and
// instruction count bounded, and only from the archive or below the data
// directory: map files come with data packs, so a hostile one must neither
// reach the game's state nor hang the client.
//
// Kinds: 1 the universe map (items are systems, joined by connection lines,
// with labels), 2 the sector map of one system (items on a 16 x 16 grid;
// an item's key is its id + base x 256). Positions are map units (the
// file's values x 20). Game thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "nq/nqiface/gdialog.h"

class NQButton;
class NQ2DLine;

// Limits of a map file.
constexpr size_t kMapFileMaxBytes = 1 << 20;
constexpr size_t kMapFileMaxMemory = 32 << 20;
constexpr long kMapFileMaxInstructions = 20000000;
constexpr size_t kMapMaxItems = 4096;
constexpr size_t kMapMaxConnections = 65536;   // numbers of [2], two per line

// One item as the file describes it (positions already x 20, colour linear).
struct MapItemDesc {
    float position[3] = {0, 0, 0};
    float labeloffset[3] = {0, 0, 0};
    float color[4] = {0, 0, 0, 1};
    int faction = 0;
    int id = 0;
    std::string desc = "(no desc)";
    std::optional<std::string> icon;
    std::string label;   // at most 15 characters
};

// A map file's description.
struct MapDescription {
    std::vector<MapItemDesc> items;
    std::vector<int> connections;   // 0-based item indices, as read (pairs)
    float bgcolor[3] = {0, 0, 0};
    float fontsize[3] = {0.025f, 1.0f / 15, 0};
    std::optional<std::array<float, 3>> bgpos;    // x 20
    std::optional<std::array<float, 3>> bgsize;   // x 20
    std::optional<std::string> bg;
    std::optional<std::string> bgblend;
};

// Runs map-file text in the sandbox and reads its description. 1: read;
// 0: the script ran but returned no description table (or no item table),
// nothing logged; -1: it did not load or run (the reason logged).
int ReadMapDescription(const char* data, size_t size, const char* name, MapDescription* out);
// Reads a named map file (archive first, then the disk below the data
// directory) and its description; the name must be relative without ".."
// components. Same results; a refused name or missing file is -1.
int ReadMapFile(const char* path, MapDescription* out);
// The material flags of a bgblend word (0 for an unknown word).
uint32_t MapBlendFlags(const char* word);
// The texture name of a bg value: ".jpg" names as they are, others with the
// extension the effects database gives "map_bg_info" (default "dds").
std::string MapBackgroundName(const char* bg);

struct NQMapItem {
    float position[3] = {0, 0, 0};
    float color[4] = {0, 0, 0, 1};
    float dimmed[4] = {0, 0, 0, 0};
    int faction = 0;
    std::string desc;
    std::optional<std::string> icon;
    std::string label;
    float labeloffset[3] = {0, 0, 0};
    int id = 0;
    NQButton* button = nullptr;   // owned through the placed widgets
};

// Owner commands of the control.
enum : int {
    MAPCMD_CLICK = 1000,
    MAPCMD_LONGPRESS = 1001,
    MAPCMD_LEAVE = 65517,
    MAPCMD_ENTER = 65518,
    MAPCMD_FOCUS = 65519,
};

class NQMapControl : public GDialog {
public:
    NQMapControl(CmdTarget* owner, NQWnd* parent);
    ~NQMapControl() override;

    // Loads a map file of the kind; 1 on success, -1 on failure (an empty
    // map stays).
    int LoadMap(int kind, const char* path, unsigned base);
    // The same from a description already read (tests and benchmarks).
    int LoadDescription(int kind, const MapDescription& d, unsigned base);
    void SetRoute(const int* keys, size_t count);
    void ClearRoute();
    void SelectKey(int key);
    void SetCurrentKey(int key);
    // COLORn: colour given linear RGBA (alpha ignored); nothing when no item
    // has the key.
    void SetItemColor(int key, const float* rgb);
    // Moves every placed widget to the current pan and zoom.
    void Layout();
    void RefreshHighlight();
    // The item of a key; null when none.
    NQMapItem* ItemOfKey(int key);
    // The lowest key with an item; false when there is none.
    bool FirstKey(int* key) const;
    // Focuses the item of the lowest key and tells the owner; false without
    // items.
    bool FocusFirstItem();

    void OnCommand(uint64_t id, int code, CmdArg a = {}, CmdArg b = {}) override;
    int OnKey(int key, int down, uint32_t mods) override;
    int OnMouseMove(uint32_t flags, float x, float y) override;
    int OnMouseButton(uint32_t buttons, uint32_t flags, float x, float y) override;
    void OnMouseLeave() override;
    void SetSize(float width, float height) override;
    CmdTarget* SetFocus() override;
    void OnFocusLost() override {}

    struct Placed {
        NQWnd* widget;
        float x, y, z, width, height, depth;
    };

    std::vector<NQMapItem> m_items;
    std::vector<int> m_connections;
    float m_min[2] = {0, 0};
    float m_max[2] = {0, 0};
    std::vector<Placed*> m_lines;   // connection lines (each followed by null)
    std::map<unsigned, size_t> m_itemmap;   // key -> index in m_items
    std::vector<Placed*> m_placed;   // owned records; the widgets are owned too
    std::vector<NQWnd*> m_route;
    float m_pan[2] = {0, 0};
    float m_centre[2] = {0, 0};
    float m_zoom = 1;
    int m_dragmode = 0;   // 0 idle, 1 panning, 2 zooming, 10 locked
    float m_dragpoint[2] = {0, 0};
    int m_kind = 0;
    unsigned m_base = 0;
    int m_focused = 0;
    int m_current = -1;
    int m_clicked = -1;
    // Expires when the control is deleted: code that tells the owner
    // (whose callbacks may delete the control) checks it afterwards.
    std::shared_ptr<int> m_life = std::make_shared<int>(0);

private:
    void Clear();
    Placed* Place(NQWnd* w, float x, float y, float z, float width, float height, float depth);
    void Remove(NQWnd* w);
    void FocusKey(int key);
    void BuildRouteUniverse(const int* keys, size_t count);
    void BuildRouteSector(const int* keys, size_t count);
    int NavigateSector(int key);
    int NavigateOther(int key);
};

struct Ihandle;
// The map control of a navigation map element; null for other elements.
NQMapControl* qdNavmapControl(Ihandle* e);
