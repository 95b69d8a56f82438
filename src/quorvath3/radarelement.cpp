// The "radar" element class, its widget and the blip-type table (see
// radarelement.h). Attribute names are compared exactly; per-type names
// carry the type number ("BLIPCOLOR7"); numbers above 23 are ignored.
#include "quorvath3/radarelement.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "iup/icpi.h"
#include "iup/iupdriver.h"
#include "iup/qd.h"
#include "nq/kernel/console.h"
#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/supervisor.h"
#include "quorvath2/common/addon.h"
#include "quorvath2/common/shipitem.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath3/clientconsole.h"
#include "quorvath3/flightcontrol.h"
#include "quorvath3/playercamera.h"
#include "quorvath3/turretseat.h"
#include "quorvath3/radar.h"

// Defaults per blip type, indexed by RadarContact::type and read once by the widget constructor.
// An entry with a null texture (14 to 20) loads no texture and gets m_hasBlipMaterial false, but
// its colour and size are still copied.
const BlipDefault kBlipDefaults[kBlipTypes] = {
    {"images/hud_radar_targetblip.gtx", {1, 0, 0, 1}, 17.066668f},   // 0 selection marker
    {"images/hud_radar_targetblip.gtx", {1, 0, 0, 1}, 17.066668f},   // 1
    {"images/hud_radar_blip.gtx", {0, 0, 1, 1}, 4.266667f},          // 2
    {"images/hud_radar_blip.gtx", {1, 0, 0, 1}, 4.266667f},          // 3
    {"images/hud_radar_blip.gtx", {0, 1, 0, 1}, 6.826667f},          // 4
    {"images/hud_radar_blip.gtx", {1, 0, 0, 1}, 6.826667f},          // 5
    {"images/hud_radar_blip.gtx", {1, 1, 0, 1}, 4.266667f},          // 6
    {"images/hud_radar_blip.gtx", {0, 1, 1, 1}, 6.826667f},          // 7
    {"images/hud_radar_blip.gtx", {1, 1, 1, 1}, 6.826667f},          // 8
    {"images/hud_radar_blip.gtx", {0.6f, 0.6f, 0.6f, 1}, 4.266667f}, // 9
    {"images/hud_radar_blip.gtx", {1, 0, 1, 1}, 4.266667f},          // 10
    {"images/hud_radar_station.gtx", {1, 1, 1, 1}, 12.8f},           // 11
    {"images/hud_radar_flag.gtx", {0, 1, 0, 1}, 6.826667f},          // 12
    {"images/hud_radar_flag.gtx", {0, 1, 0, 1}, 6.826667f},          // 13
    {nullptr, {1, 1, 1, 1}, 0},                                      // 14
    {nullptr, {1, 1, 1, 1}, 0},                                      // 15
    {nullptr, {1, 1, 1, 1}, 0},                                      // 16
    {nullptr, {1, 1, 1, 1}, 0},                                      // 17
    {nullptr, {1, 1, 1, 1}, 0},                                      // 18
    {nullptr, {1, 1, 1, 1}, 0},                                      // 19
    {nullptr, {1, 1, 1, 1}, 0},                                      // 20
    {"images/hud_radar_wormhole.png", {1, 1, 1, 1}, 12.8f},          // 21
    {"images/hud_radar_blip.gtx", {1, 0, 0, 1}, 6.826667f},          // 22
    {"images/hud_radar_blip.gtx", {1, 0, 0, 1}, 6.826667f},          // 23
};

namespace {

constexpr uint32_t kTextureFlags = 0xe8000110;
constexpr uint32_t kBlipDrawFlags = 45;
constexpr uint32_t kScreenPoints = 16385;
constexpr uint32_t kScreenStrip = 16389;
// Fraction of the widget's width and height from its centre at which a unit offset lands: a
// contact with right 1 is drawn 0.425 w right of the centre, inside the half-width of 0.5 w.
constexpr float kBlipReach = 0.425f;
// DrawArrow compares the forward share f / length against this cosine and draws nothing when it is
// at least this large.
constexpr float kArrowHideCosine = 0.9659258f;  // 15 degrees off the nose
// A billboard lead-off marker grows with its distance so that it keeps
// about the size of the flat marker.
constexpr float kBillboardScale = 0.0053f / 40.0f;

// The process-wide blip table, null until CreateBlipTable. While it is null, GetBlipType answers
// null, so BuildBlipLists, DrawBlips and the console commands all do nothing.
BlipTypeEntry* g_blips = nullptr;

// Every radar texture is loaded with the same flags; the result is null without a supervisor or
// for a null name, so a failed load leaves a null texture slot.
NQTexture* LoadTexture(const char* name)
{
    NQSupervisor* sv = CurrentSupervisor();
    return sv && name ? sv->GetTexture(name, kTextureFlags) : nullptr;
}

// Tolerates a null texture, so callers can release a slot that was never loaded before they refill
// it.
void ReleaseTexture(NQTexture* texture)
{
    if (NQSupervisor* sv = CurrentSupervisor(); sv && texture)
        sv->ReleaseTexture(texture);
}

// ---- console commands: each argument a type number 1..23

enum class BlipSwitch { Toggle, Hide, Show };

// Packs the action into the console's argument pointer without allocating; BlipCommand casts it
// back.
void* SwitchArgument(BlipSwitch action)
{
    return reinterpret_cast<void*>(static_cast<intptr_t>(action));
}

// Each word is one type number. A word that is not a number reads as 0 and is skipped, so type 0
// cannot be switched from the console: "radarhide 3 7 x" hides types 3 and 7 only.
void BlipCommand(ConsoleWords words, void* argument)
{
    const auto action = static_cast<BlipSwitch>(reinterpret_cast<intptr_t>(argument));
    const int n = CountConsoleWords(words);
    for (int i = 0; i < n; ++i) {
        // The whole number is read, so a large one cannot wrap into 1..23.
        const long long type = strtoll(words[i], nullptr, 10);
        // The range is checked on the 64-bit value before the narrowing cast.
        BlipTypeEntry* entry = type >= 1 && type <= 23 ? GetBlipType(static_cast<int>(type)) : nullptr;
        if (!entry)
            continue;
        // Toggle flips the current state, Show sets it and Hide clears it.
        entry->enabled = action == BlipSwitch::Toggle ? !entry->enabled : action == BlipSwitch::Show;
    }
}

// The argument is the command's own name, so this one function serves every name in
// kTargetCommandNames.
void TargetCommand(ConsoleWords, void* argument)
{
    RunTargetCommand(static_cast<const char*>(argument));
}

// The command is registered only when a console exists.
void AddCommand(const char* name, ConsoleFunction function, void* argument)
{
    auto* command = new CommandFunc(name, function, argument);
    command->kind = kEventClientCommand;
    if (TheCommandConsole)
        TheCommandConsole->Register(command);
}

}  // namespace

// A repeated call keeps the existing table and every entry's enabled state.
void CreateBlipTable()
{
    if (!g_blips)
        g_blips = new BlipTypeEntry[kBlipTypes];
}

// Resetting to null makes later lookups fail cleanly and lets a later CreateBlipTable build a
// fresh table.
void FreeBlipTable()
{
    delete[] g_blips;
    g_blips = nullptr;
}

BlipTypeEntry* GetBlipType(int type)
{
    return g_blips && type >= 0 && type < kBlipTypes ? &g_blips[type] : nullptr;
}

void RegisterRadarCommands()
{
    // The table is created before the commands are registered, so they find entries as soon as
    // they can run.
    CreateBlipTable();
    AddCommand("radartoggle", BlipCommand, SwitchArgument(BlipSwitch::Toggle));
    AddCommand("radarhide", BlipCommand, SwitchArgument(BlipSwitch::Hide));
    AddCommand("radarshow", BlipCommand, SwitchArgument(BlipSwitch::Show));
    // The name strings come from the static command table, so the pointers stay valid for as long
    // as the commands exist.
    for (const char* name : kTargetCommandNames)
        AddCommand(name, TargetCommand, const_cast<char*>(name));
}

// ---------------------------------------------------------------------------
// Widget

NQiupRadar::NQiupRadar() : NQIcon(nullptr, nullptr, nullptr)
{
    // Each material is zeroed and then filled from the defaults. Alpha is forced to 1 because
    // per-blip transparency comes from the contact's fade, which BuildBlipLists puts into each
    // point's colour.
    for (int t = 0; t < kBlipTypes; ++t) {
        NQMaterial& m = m_blipMaterials[t];
        memset(&m, 0, sizeof m);
        m_hasBlipMaterial[t] = kBlipDefaults[t].texture != nullptr;
        memcpy(m.diffuse, kBlipDefaults[t].colour, sizeof m.diffuse);
        m.diffuse[3] = 1.0f;
        m.flags = kBlipDrawFlags;
        if (m_hasBlipMaterial[t])
            m.texturemap = LoadTexture(kBlipDefaults[t].texture);
        m_blipSizes[t] = kBlipDefaults[t].size;
    }
    NQGL* gl = CurrentSupervisor() ? CurrentSupervisor()->m_renderer : nullptr;
    // The arrow is 48 pixels on displays at least 1201 pixels high, and 24 otherwise or without a
    // renderer; the ARROWSIZE attribute overrides it later.
    m_arrowSize = gl && gl->displayHeight >= 1201 ? 48.0f : 24.0f;
}

NQiupRadar::~NQiupRadar()
{
    for (NQMaterial& m : m_blipMaterials)
        ReleaseTexture(m.texturemap);
    ReleaseTexture(m_overTexture);
}

// Does nothing when the mode is unchanged. ARROW uses the whole texture, while every other mode
// rebuilds the four-corner quad.
void NQiupRadar::SetMode(int mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    m_primitive.count = 4;
    if (mode == ARROW)
        SetUV(0, 0, 1, 1);
    else
        RebuildQuad();
}

// Every entry is emptied first, so a frame without a radar, or in MODE_3D, leaves all lists empty
// and DrawBlips draws nothing.
void NQiupRadar::BuildBlipLists()
{
    for (int t = 0; t < kBlipTypes; ++t)
        if (BlipTypeEntry* e = GetBlipType(t)) {
            e->count = 0;
            e->positions.clear();  // capacity kept from frame to frame
            e->colours.clear();
        }
    Radar* radar = GetRadar();
    if (!radar || m_mode == MODE_3D)
        return;
    int count = 0;
    const RadarContact* contacts = radar->GetContacts(&count);
    const float x0 = m_pos[0], y0 = m_pos[1], w = m_size[0], h = m_size[1];
    for (int i = 0; i < count; ++i) {
        const RadarContact& c = contacts[i];
        BlipTypeEntry* entry = GetBlipType(c.type);
        // Skips contacts whose type is disabled or outside 0..23, for which GetBlipType is null.
        if (!entry || !entry->enabled)
            continue;
        float px = c.right, py = c.up;
        // FRONT keeps only contacts with forward >= 0 and BACK only those behind, and both place
        // them by right and up directly.
        if (m_mode == FRONT || m_mode == BACK) {
            if ((m_mode == FRONT) != (c.forward >= 0))
                continue;
        } else {
            // The wraparound radius is the angle from the nose over pi, taken along the contact's
            // sideways direction. Straight ahead (forward 1) lands at the centre. A contact at
            // right 1 and forward 0 gets k 0.5, so px is 0.5. A contact behind with some sideways
            // offset reaches k near 1, which is the rim at 0.425 of the size.
            const float k = std::acos(std::fmax(-1.0f, std::fmin(1.0f, c.forward))) / 3.14159265f;
            const float d = std::sqrt(c.right * c.right + c.up * c.up);
            px = d > 0 ? k * c.right / d : 0;
            py = d > 0 ? k * c.up / d : 0;
        }
        // The type's colour gives the RGB, and the contact's fade replaces alpha.
        const float* rgb = m_blipMaterials[c.type].diffuse;
        // Screen y grows downward, so a positive up is subtracted. The third component carries
        // forward.
        entry->positions.insert(entry->positions.end(),
                                {x0 + 0.5f * w + kBlipReach * w * px, y0 + 0.5f * h - kBlipReach * h * py, c.forward});
        entry->colours.insert(entry->colours.end(), {rgb[0], rgb[1], rgb[2], c.fade});
        entry->count += 1;
    }
}

// Draws one batch per non-empty type, so all blips of a type share one material and one point
// size, the type's size times m_blipScale. m_blipBatches counts the batches drawn.
void NQiupRadar::DrawBlips(NQGL* gl)
{
    for (int t = 0; t < kBlipTypes; ++t) {
        BlipTypeEntry* entry = GetBlipType(t);
        if (!entry || entry->count == 0)
            continue;
        NQPrimitive batch;
        memset(&batch, 0, sizeof batch);
        batch.material = &m_blipMaterials[t];
        batch.kind = kScreenPoints;
        batch.count = entry->count;
        batch.data.texturedpoint.position = entry->positions.data();
        batch.data.texturedpoint.color = entry->colours.data();
        batch.data.texturedpoint.defaultsize = m_blipSizes[t] * m_blipScale;
        gl->SetMaterial(m_blipMaterials[t].LoadTextures());
        gl->DrawPrimitive(&batch, 1);
        m_blipBatches += 1;
    }
}

// Points at the selected object, else at the destination; hidden within
// 15 degrees of the nose.
void NQiupRadar::DrawArrow(NQGL* gl)
{
    Radar* radar = GetRadar();
    if (!radar)
        return;
    GVector target;
    if (Object* selected = radar->GetSelectedObject())
        target = selected->position;
    else if (radar->destinationValid)
        target = radar->destinationPosition;
    else
        return;
    // d is projected on the view rows: a is its right part, b its up part and f its forward part.
    const GVector d = target - radar->ViewPosition();
    const Matrix3 m = radar->GetViewOrientation();
    const float a = m.m[0] * d.x + m.m[1] * d.y + m.m[2] * d.z;
    const float b = m.m[3] * d.x + m.m[4] * d.y + m.m[5] * d.z;
    const float f = m.m[6] * d.x + m.m[7] * d.y + m.m[8] * d.z;
    const float length = Length(d);
    // A zero-length offset is never hidden.
    if (length > 0 && f / length >= kArrowHideCosine)
        return;
    // b is negated because screen y grows downward.
    float rx = a, ry = -b;
    const float r2 = rx * rx + ry * ry;
    // When the target lies almost on the view axis, the direction is zeroed and all four corners
    // fall on the centre.
    if (r2 < 1e-6f) {
        rx = ry = 0;
    } else {
        rx /= std::sqrt(r2);
        ry /= std::sqrt(r2);
    }
    // (nx, ny) is the unit normal of the direction. The tip lies w (the widget width) from the
    // centre, the side corners s back and s to either side, and the tail 2s back. For w 128 and s
    // 24 that gives a tip at 128, sides at 104 ±24 and the tail at 80.
    const float nx = -ry, ny = rx, s = m_arrowSize, w = m_size[0];
    const float cx = m_pos[0] + 0.5f * m_size[0], cy = m_pos[1] + 0.5f * m_size[1];
    const float corners[4][2] = {{cx + w * rx, cy + w * ry},
                                 {cx + (w - s) * rx + s * nx, cy + (w - s) * ry + s * ny},
                                 {cx + (w - s) * rx - s * nx, cy + (w - s) * ry - s * ny},
                                 {cx + (w - 2 * s) * rx, cy + (w - 2 * s) * ry}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        m_positions[i][0] = corners[i][0];
        m_positions[i][1] = corners[i][1];
        m_positions[i][2] = 0;
        m_texcoords[i][0] = uv[i][0];
        m_texcoords[i][1] = uv[i][1];
    }
    // DrawLeadOff resets the kind to this strip after drawing, so both modes find it here.
    m_primitive.kind = kScreenStrip;
    gl->SetMaterial(m_material.LoadTextures());
    gl->DrawPrimitive(&m_primitive, 1);
}

// Auto-aim would take the shot: the lead direction lies within the port's
// cone about the ship's nose (in a turret seat the turret's cone, and
// within its own aim limit too).
bool NQiupRadar::AutoAimTakes(Radar& radar, const GVector& lead) const
{
    // A zero autoaim variable means auto-aim never takes the shot.
    if (GetClientVariableStorage().autoaim == 0)
        return false;
    const GVector dir = NormalizeOrZero(lead);
    const Matrix3 m = radar.GetViewOrientation();
    const float nose = Dot(dir, GVector{m.m[6], m.m[7], m.m[8]});
    if (TurretSeatOccupied()) {
        AddOn* weapon = GetTurretWeapon();
        TurretProxyObject* proxy = GetTurretProxy();
        // In a turret seat the nose cosine must exceed the weapon's value 23; a missing weapon or
        // proxy fails the test.
        if (!weapon || !proxy || !(nose > weapon->GetValue(23)))
            return false;
        const Matrix3 turret = ShipAxes(proxy->orientation);
        float limit = 0;
        // limit starts at 0, and proxy->Do(115) fills it.
        proxy->Do(115, &limit);
        return Dot(dir, GVector{turret.m[6], turret.m[7], turret.m[8]}) > limit;
    }
    // When the controlled ship is not a ShipItem, the answer is false.
    auto* item = dynamic_cast<ShipItem*>(GetControlledShip().Get());
    return item && nose > item->GetAutoAimThreshhold(static_cast<uint32_t>(m_portId));
}

// The lead-off marker's square of half-size h about its point: on the
// screen, or (billboard) in the world facing the camera, whose right and up
// rows span it.
void NQiupRadar::PlaceLeadOffQuad(const GVector& centre, const GVector& right, const GVector& up, float h)
{
    // The corner order suits a strip, with y growing downward, so the first corner (h, -h) is the
    // top-right one.
    const float corners[4][2] = {{h, -h}, {h, h}, {-h, -h}, {-h, h}};  // top-right first, y down
    const float uv[4][2] = {{1, 0}, {1, 1}, {0, 0}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        // Subtracting up turns the downward y into the given up row. The screen call passes up (0,
        // -1, 0), so the corners are plain pixel offsets: with h 16 the first corner is at (x+16,
        // y-16).
        const GVector p = centre + right * corners[i][0] - up * corners[i][1];
        m_positions[i][0] = p.x;
        m_positions[i][1] = p.y;
        m_positions[i][2] = p.z;
        m_texcoords[i][0] = uv[i][0];
        m_texcoords[i][1] = uv[i][1];
    }
}

// The lead-off marker: a square of the widget's width about the lead
// point, in the over look while auto-aim would take the shot. While the
// interface is drawn into the 3D scene (billboard) it is a camera-facing
// square at the point itself, drawn in the world with the camera at the
// origin; otherwise the point is projected onto the HUD.
void NQiupRadar::DrawLeadOff(NQGL* gl, bool billboard)
{
    Radar* radar = GetRadar();
    GVector lead;
    // A negative port id, or no lead point, draws no marker.
    if (!radar || m_portId < 0 || !radar->ComputeLeadPoint(static_cast<uint32_t>(m_portId), &lead))
        return;
    NQSupervisor* sv = CurrentSupervisor();
    // Without a supervisor the camera is taken at the view position, so relative equals lead.
    const GVector camera = sv ? sv->m_eye[0] : radar->ViewPosition();
    // lead is relative to the view position; this makes it relative to the camera.
    const GVector relative = radar->ViewPosition() - camera + lead;
    const float h = m_size[0] * 0.5f;
    uint32_t kind = kScreenStrip;
    if (billboard) {
        const Matrix3& m = radar->ViewOrientation();
        const GVector right{m.m[0], m.m[1], m.m[2]}, up{m.m[3], m.m[4], m.m[5]}, forward{m.m[6], m.m[7], m.m[8]};
        // A point behind or level with the camera is not drawn.
        if (Dot(relative, forward) <= 0)
            return;
        // The half-size grows with distance. At 4000 m with h 16, scale is 4000 × 16 × 0.0053 / 40
        // = 8.48, giving a half-size of about 135.7.
        const float scale = Length(relative) * h * kBillboardScale;
        PlaceLeadOffQuad(relative, right, up, h * scale);
        kind = NQPRIM_STRIP;
    } else {
        float x, y;
        // No clamping here, so a point off the HUD viewport draws no marker.
        if (!radar->ProjectToScreen(gl, relative, false, &x, &y))
            return;
        PlaceLeadOffQuad({x, y, 0}, {1, 0, 0}, {0, -1, 0}, h);
    }
    // The texture and colour are saved and restored after drawing, so the over look lasts only for
    // this draw.
    NQTexture* ownTexture = m_material.texturemap;
    float ownColour[4];
    memcpy(ownColour, m_material.diffuse, sizeof ownColour);
    if (AutoAimTakes(*radar, lead)) {
        m_material.texturemap = m_overTexture;
        memcpy(m_material.diffuse, m_overColour, sizeof m_overColour);
    }
    m_primitive.kind = kind;
    if (billboard) {
        // Push and pop keep the caller's matrix around the identity used for camera-relative
        // points.
        gl->PushMatrix();
        gl->LoadIdentity();
    }
    gl->SetMaterial(m_material.LoadTextures());
    gl->DrawPrimitive(&m_primitive, 1);
    if (billboard)
        gl->PopMatrix();
    m_primitive.kind = kScreenStrip;
    m_material.texturemap = ownTexture;
    memcpy(m_material.diffuse, ownColour, sizeof ownColour);
}

void NQiupRadar::Draw(NQGL* gl)
{
    if (m_mode == LEADOFF) {
        // State 26 is cleared while the marker draws and then restored; an earlier non-zero value
        // selects the billboard path.
        const int saved = gl->GetState(26);
        gl->SetState(26, 0);
        DrawLeadOff(gl, saved != 0);
        gl->SetState(26, saved);
        return;
    }
    if (m_mode == ARROW) {
        DrawArrow(gl);
        return;
    }
    // The other modes draw the widget's own icon, then the blips over it.
    NQIcon::Draw(gl);
    BuildBlipLists();
    DrawBlips(gl);
}

// ---------------------------------------------------------------------------
// Element class

namespace {

// A one-character buffer handed to the element as DATA, plus the widget the record owns.
struct RadarRecord {
    char empty[1] = {0};
    NQiupRadar* widget = nullptr;
};

// Maps each element to its record; qdRadarWidget finds widgets only through here.
std::map<Ihandle*, RadarRecord*> g_records;

Ihandle* Create(Iclass*, void**)
{
    // When IupUser fails, nothing is allocated.
    Ihandle* e = IupUser();
    if (!e)
        return nullptr;
    auto* record = new RadarRecord;
    record->widget = new NQiupRadar;
    g_records[e] = record;
    iupSetEnv(e, "DATA", record->empty);
    return e;
}

void DestroyElement(Ihandle* e)
{
    auto it = g_records.find(e);
    if (it == g_records.end())
        return;
    RadarRecord* record = it->second;
    // The record leaves the map before its widget is released and deleted, so no lookup reaches a
    // deleted widget.
    g_records.erase(it);
    qdReleaseClassWidget(e, record->widget);
    delete record->widget;
    delete record;
    iupSetEnv(e, "DATA", nullptr);
}

int Map(Ihandle* e, Ihandle* parent)
{
    // Only elements made by Create have a widget to map.
    if (NQiupRadar* widget = qdRadarWidget(e))
        qdMapClassWidget(e, parent, widget);
    return 0;
}

int SetCurrentSize(Ihandle* e, int w, int h)
{
    qdSetClassCurrentSize(e, w, h);
    return 0;
}

// The index found here is the mode passed to SetMode.
const char* const kModes[] = {"FRONT", "BACK", "WRAPAROUND", "3D", "ARROW", "LEADOFF"};

// Matching is exact and case-sensitive; an unknown name gives FRONT.
int ModeOf(const char* value)
{
    for (int i = 0; i < 6; ++i)
        if (strcmp(kModes[i], value) == 0)
            return i;
    return NQiupRadar::FRONT;
}

// "BLIPCOLOR7" with prefix "BLIPCOLOR" gives 7; -1 when the name is not
// the prefix followed by a type number 0..23.
int TypeSuffix(const char* name, const char* prefix)
{
    const size_t n = strlen(prefix);
    // A bare prefix with nothing after it is rejected.
    if (strncmp(name, prefix, n) != 0 || name[n] == 0)
        return -1;
    char* end = nullptr;
    const long type = strtol(name + n, &end, 10);
    // Trailing characters reject the name ("BLIPCOLOR7x" gives -1), and only 0..23 pass, so
    // "BLIPCOLOR-1" gives -1.
    return *end == 0 && type >= 0 && type < kBlipTypes ? static_cast<int>(type) : -1;
}

bool SetPerType(NQiupRadar* radar, const char* name, const char* value)
{
    // Any name with one of these prefixes is claimed even when its suffix is invalid, so
    // "BLIPSIZE99" changes nothing and is not passed on to qdSetAttribute.
    if (!strncmp(name, "BLIPCOLOR", 9) || !strncmp(name, "BLIPSIZE", 8) || !strncmp(name, "BLIPTEXTURE", 11)) {
        if (int t = TypeSuffix(name, "BLIPCOLOR"); t >= 0) {
            int c[4] = {0, 0, 0, 255};
            // At least three numbers are needed, and alpha defaults to 255. Values are not
            // clamped. BuildBlipLists reads only the first three.
            if (sscanf(value, "%d %d %d %d", &c[0], &c[1], &c[2], &c[3]) >= 3)
                for (int i = 0; i < 4; ++i)
                    radar->m_blipMaterials[t].diffuse[i] = static_cast<float>(c[i]) / 255.0f;
        } else if (int t = TypeSuffix(name, "BLIPSIZE"); t >= 0) {
            // A value that is not a number gives size 0.
            radar->m_blipSizes[t] = static_cast<float>(atof(value));
        } else if (int t = TypeSuffix(name, "BLIPTEXTURE"); t >= 0) {
            // The old texture is released first; a name that cannot be loaded leaves the type
            // without a texture.
            ReleaseTexture(radar->m_blipMaterials[t].texturemap);
            radar->m_blipMaterials[t].texturemap = LoadTexture(value);
        }
        return true;
    }
    return false;
}

// Returns false only for names that neither this function nor SetPerType knows.
bool SetWithValue(NQiupRadar* radar, const char* name, const char* value)
{
    float rect[4];
    if (!strcmp(name, "IMAGE"))
        radar->SetImage(value, kTextureFlags);
    else if (!strcmp(name, "IMAGEOVER")) {
        ReleaseTexture(radar->m_overTexture);
        radar->m_overTexture = LoadTexture(value);
    } else if (!strcmp(name, "COLOROVER"))
        qdParseColor(value, radar->m_overColour);
    else if (!strcmp(name, "BLIPSCALE"))
        radar->m_blipScale = static_cast<float>(atof(value));
    else if (!strcmp(name, "TYPE"))
        radar->SetMode(ModeOf(value));
    else if (!strcmp(name, "BGCOLOR"))
        qdApplyColor(radar, value);
    else if (!strcmp(name, "PORTID"))
        radar->m_portId = atoi(value);
    else if (!strcmp(name, "UV")) {
        // The UV rectangle is applied only when all four numbers parse.
        if (qdParseFloat4(value, rect))
            radar->SetUV(rect[0], rect[1], rect[2], rect[3]);
    } else if (!strcmp(name, "ARROWSIZE"))
        radar->m_arrowSize = static_cast<float>(atof(value));
    else
        return SetPerType(radar, name, value);
    return true;
}

void SetAttr(Ihandle* e, const char* name, const char* value)
{
    if (!name)
        return;
    NQiupRadar* radar = e ? qdRadarWidget(e) : nullptr;
    // A null value, a missing widget or an unknown name goes to the generic attribute store, so
    // the widget setters never see a null value.
    if (!radar || !value || !SetWithValue(radar, name, value))
        qdSetAttribute(e, name, value);
}

char* GetAttr(Ihandle* e, const char* name)
{
    if (!e || !name)
        return nullptr;
    static char yes[] = "YES";
    // The answer is always "YES", whatever the widget holds.
    if (!strcmp(name, "HASCOLOROVER"))
        return yes;
    return qdGetAttribute(e, name);
}

}  // namespace

void IupRadarOpen()
{
    // Registers the "radar" class with a natural size of 128 and the create, destroy, attribute
    // and map handlers above.
    iupCpiCreateClass("radar", nullptr, {
        {"SETNATURALSIZE", iupCpiMethod(qdSetClassNaturalSize<128>)},
        {"SETCURRENTSIZE", iupCpiMethod(SetCurrentSize)},
        {"SETPOSITION", iupCpiMethod(qdSetClassPosition)},
        {"CREATE", iupCpiMethod(Create)},
        {"DESTROY", iupCpiMethod(DestroyElement)},
        {"GETATTR", iupCpiMethod(GetAttr)},
        {"SETATTR", iupCpiMethod(SetAttr)},
        {"MAP", iupCpiMethod(Map)},
    });
}

NQiupRadar* qdRadarWidget(Ihandle* e)
{
    // Null for an element not made by Create or already destroyed.
    auto it = g_records.find(e);
    return it == g_records.end() ? nullptr : it->second->widget;
}
