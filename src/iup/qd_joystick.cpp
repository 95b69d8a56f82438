// The "joystick" element: a calibration view of one controller axis from
// -1000 to 1000. It draws the saturation points, the dead-zone points, the
// centre and the live raw value (set by the scripts as RAWVALUE), and lets
// the player drag the four points; every change is reported through ACTION.
//
//   x .. LEFTSAT  LEFTSAT .. LEFTDEAD  LEFTDEAD .. RIGHTDEAD  .. RIGHTSAT  .. x + w
//      grey            white                 grey               white      grey
//   handles: the saturation points below the bar, the dead-zone points above
//
// Points by number: 1 LEFTSAT, 2 LEFTDEAD, 3 RIGHTDEAD, 4 RIGHTSAT, 5 the
// centre (reported only). A drag keeps LEFTSAT <= LEFTDEAD <= RIGHTDEAD <=
// RIGHTSAT within -1000 .. 1000 and pulls the centre inside the dead zone.
// Values set by scripts are taken as given.
//
// Drag state: idle --first-button press on a handle--> dragging (mouse
// capture held, drag value = the point's value) --release, or the focus
// lost--> idle. Game thread only.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "iup/icpi.h"
#include "iup/qd.h"
#include "iup/qdcallbackkinds.h"
#include "iup/qdclient.h"
#include "nq/kernel/gamelog.h"
#include "nq/nqiface/nqwnd.h"

namespace {

enum Point { NONE = 0, LEFTSAT = 1, LEFTDEAD = 2, RIGHTDEAD = 3, RIGHTSAT = 4, CENTER = 5 };

class NQiupJoystickCalibrator : public NQWnd {
public:
    explicit NQiupJoystickCalibrator(Ihandle* element) : NQWnd(nullptr, nullptr, WK_SEGMENTED), m_element(element)
    {
        m_flags = WF_SHOWN;
    }
    ~NQiupJoystickCalibrator() override
    {
        if (CmdTarget::capture == this)
            ReleaseCapture();
    }

    void Draw(NQGL* gl) override;
    int OnMouseMove(uint32_t flags, float x, float y) override;
    int OnMouseButton(uint32_t buttons, uint32_t flags, float x, float y) override;
    void OnFocusLost() override;

    // The value of a point (1..5), 0 for none.
    float& Value(int point);

    float m_leftsat = 0, m_rightsat = 0, m_leftdead = 0, m_rightdead = 0, m_center = 0, m_rawvalue = 0;
    float m_lastx = 0;
    int m_grabbed = NONE;
    float m_drag = 0;

private:
    // The screen x of an axis value.
    int X(float v) const { return qdSat(std::floor((v + 1000.0) * (m_size[0] / 2000.0) + m_pos[0])); }
    int HitTestPoint(float px, float py) const;
    void MovePoint(int point, float v);
    void Report(int point, float value);

    Ihandle* m_element;
    float m_none = 0;
};

float& NQiupJoystickCalibrator::Value(int point)
{
    switch (point) {
    case LEFTSAT: return m_leftsat;
    case LEFTDEAD: return m_leftdead;
    case RIGHTDEAD: return m_rightdead;
    case RIGHTSAT: return m_rightsat;
    case CENTER: return m_center;
    default: m_none = 0; return m_none;
    }
}

void NQiupJoystickCalibrator::Draw(NQGL* gl)
{
    if (!IsVisible())
        return;
    const float x = m_pos[0], y = m_pos[1], w = m_size[0], h = m_size[1];
    const int top = qdSat(y + 0.3f * h), bottom = qdSat(y + 0.6f * h);
    const float grey = 0.21404114f;   // 0.5 decoded from sRGB
    const int stops[6] = {qdSat(x), X(m_leftsat), X(m_leftdead), X(m_rightdead), X(m_rightsat), qdSat(x + w)};
    for (int band = 0; band < 5; ++band) {
        const float c = band % 2 ? 1.0f : grey;
        SetImmediateColor(c, c, c, 1);
        DrawImmediateRect(gl, stops[band], top, stops[band + 1], bottom);
    }
    const int t = qdSat(0.3f * h), y0 = qdSat(y), y6 = bottom, y9 = qdSat(y + 0.9f * h);
    const int ls = X(m_leftsat), ld = X(m_leftdead), rd = X(m_rightdead), rs = X(m_rightsat);
    SetImmediateColor(1, 1, 1, 1);
    DrawImmediateTriangle(gl, ls, y6, qdSatAdd(ls, t), y9, ls, y9);
    DrawImmediateTriangle(gl, ld, top, qdSatAdd(ld, -t), y0, ld, y0);
    DrawImmediateTriangle(gl, rd, top, rd, y0, qdSatAdd(rd, t), y0);
    DrawImmediateTriangle(gl, rs, y6, rs, y9, qdSatAdd(rs, -t), y9);
    const int l0 = qdSat(y + 0.25f * h), l1 = qdSat(y + 0.75f * h);
    DrawImmediateLine(gl, X(m_center), l0, X(m_center), l1);
    SetImmediateColor(1, 0, 0, 1);
    DrawImmediateLine(gl, X(m_rawvalue), l0, X(m_rawvalue), l1);
    DrawChildren(gl);
}

int NQiupJoystickCalibrator::HitTestPoint(float px, float py) const
{
    const float y = m_pos[1], t = 0.3f * m_size[1];
    if (!(y <= py && py <= y + m_size[1]))
        return NONE;
    if (X(m_leftsat) < px && px < X(m_leftsat) + t)
        return LEFTSAT;
    if (X(m_leftdead) - t < px && px < X(m_leftdead))
        return LEFTDEAD;
    if (X(m_rightdead) < px && px < X(m_rightdead) + t)
        return RIGHTDEAD;
    if (X(m_rightsat) - t < px && px < X(m_rightsat))
        return RIGHTSAT;
    return NONE;
}

int NQiupJoystickCalibrator::OnMouseButton(uint32_t buttons, uint32_t, float x, float y)
{
    if (!(buttons & MB_LEFT))
        return 0;
    m_grabbed = HitTestPoint(x, y);
    if (m_grabbed == NONE && CmdTarget::capture != this)
        return 0;
    if (!(buttons & MB_DOWN)) {
        ReleaseCapture();
        return 1;
    }
    SetCapture();
    m_lastx = x;
    m_drag = Value(m_grabbed);
    return 1;
}

int NQiupJoystickCalibrator::OnMouseMove(uint32_t, float x, float)
{
    if (CmdTarget::capture != this)
        return 0;
    // A calibrator without width has no scale: the pointer moves nothing.
    if (m_size[0] > 0) {
        m_drag += (x - m_lastx) * 2000.0f / m_size[0];
        m_lastx = x;
        MovePoint(m_grabbed, m_drag);
    }
    return 1;
}

void NQiupJoystickCalibrator::OnFocusLost()
{
    if (CmdTarget::capture == this)
        ReleaseCapture();
}

void NQiupJoystickCalibrator::MovePoint(int point, float v)
{
    float moved;
    switch (point) {
    case LEFTSAT: moved = m_leftsat = v < -1000 ? -1000 : std::min(v, m_leftdead); break;
    case LEFTDEAD: moved = m_leftdead = v < m_leftsat ? m_leftsat : std::min(v, m_rightdead); break;
    case RIGHTDEAD: moved = m_rightdead = v < m_leftdead ? m_leftdead : std::min(v, m_rightsat); break;
    case RIGHTSAT: moved = m_rightsat = v < m_rightdead ? m_rightdead : std::min(v, 1000.0f); break;
    default: return;
    }
    const float center = m_center;
    if (m_center < m_leftdead)
        m_center = m_leftdead;
    else if (m_center > m_rightdead)
        m_center = m_rightdead;
    // ACTION may destroy the element, and this widget with it.
    CmdTargetWatch self(this);
    Report(point, moved);
    if (self.Alive() && m_center != center)
        Report(CENTER, m_center);
}

void NQiupJoystickCalibrator::Report(int point, float value)
{
    using ActionCb = int (*)(Ihandle*, int, int);
    if (auto cb = qdCallbackFind<ActionCb>(IupGetAttribute(m_element, "ACTION"), "ACTION"))
        cb(m_element, point, qdSat(value));
}

// ---- Records -------------------------------------------------------------------------

struct qdJoystickData {
    char empty[1] = {0};   // read as text (an attribute listing): ""
    Ihandle* element = nullptr;
    NQiupJoystickCalibrator* widget = nullptr;
};

std::map<Ihandle*, qdJoystickData*> gRecords;

NQiupJoystickCalibrator* Calibrator(Ihandle* e)
{
    auto it = gRecords.find(e);
    if (it == gRecords.end()) {
        LogOrPrintf("joystick: element %p has no calibrator record; ignored\n", static_cast<void*>(e));
        return nullptr;
    }
    return it->second->widget;
}

// ---- Class methods -----------------------------------------------------------------

Ihandle* Create(Iclass*, void**)
{
    Ihandle* e = IupUser();
    if (!e)
        return nullptr;
    auto* d = new qdJoystickData;
    d->element = e;
    d->widget = new NQiupJoystickCalibrator(e);
    gRecords[e] = d;
    iupSetEnv(e, "DATA", d->empty);
    return e;
}

void Destroy(Ihandle* e)
{
    auto it = gRecords.find(e);
    if (it == gRecords.end())
        return;
    qdJoystickData* d = it->second;
    gRecords.erase(it);
    qdReleaseClassWidget(e, d->widget);
    delete d->widget;
    delete d;
    iupSetEnv(e, "DATA", nullptr);
}

int Map(Ihandle* e, Ihandle* parent)
{
    if (NQiupJoystickCalibrator* w = Calibrator(e))
        qdMapClassWidget(e, parent, w);
    return 0;
}

int SetCurrentSize(Ihandle* e, int w, int h)
{
    qdSetClassCurrentSize(e, w, h);
    return 0;
}

// ---- Attributes --------------------------------------------------------------------

struct Field {
    const char* name;
    float NQiupJoystickCalibrator::*value;
    bool readable;   // answered by GETATTR
};

const Field kFields[] = {
    {"RAWVALUE", &NQiupJoystickCalibrator::m_rawvalue, false},
    {"CENTER", &NQiupJoystickCalibrator::m_center, false},
    {"LEFTSAT", &NQiupJoystickCalibrator::m_leftsat, true},
    {"RIGHTSAT", &NQiupJoystickCalibrator::m_rightsat, true},
    {"LEFTDEAD", &NQiupJoystickCalibrator::m_leftdead, true},
    {"RIGHTDEAD", &NQiupJoystickCalibrator::m_rightdead, true},
};

const Field* FindField(const char* name)
{
    for (const Field& f : kFields)
        if (strcmp(f.name, name) == 0)
            return &f;
    return nullptr;
}

void SetAttr(Ihandle* e, const char* name, const char* value)
{
    if (!name)
        return;
    const Field* f = FindField(name);
    if (!value) {
        // Removing a dead-zone point keeps it; the rest is the driver's.
        if (strcmp(name, "LEFTDEAD") != 0 && strcmp(name, "RIGHTDEAD") != 0)
            qdSetAttribute(e, name, value);
        return;
    }
    NQiupJoystickCalibrator* w = f && e ? Calibrator(e) : nullptr;
    if (w)
        w->*(f->value) = static_cast<float>(atof(value));
    else
        qdSetAttribute(e, name, value);
}

char* GetAttr(Ihandle* e, const char* name)
{
    if (!e || !name)
        return nullptr;
    const Field* f = FindField(name);
    if (f && f->readable) {
        auto it = gRecords.find(e);
        if (it != gRecords.end()) {
            static char buffer[16];
            snprintf(buffer, sizeof buffer, "%d", qdSat(it->second->widget->*(f->value)));
            return buffer;
        }
    }
    return qdGetAttribute(e, name);
}

}  // namespace

// ---- Registration -----------------------------------------------------------------------

void IupJoystickOpen()
{
    iupCpiCreateClass("joystick", nullptr, {
        {"SETNATURALSIZE", iupCpiMethod(qdSetClassNaturalSize<128>)},
        {"SETCURRENTSIZE", iupCpiMethod(SetCurrentSize)},
        {"SETPOSITION", iupCpiMethod(qdSetClassPosition)},
        {"CREATE", iupCpiMethod(Create)},
        {"DESTROY", iupCpiMethod(Destroy)},
        {"GETATTR", iupCpiMethod(GetAttr)},
        {"SETATTR", iupCpiMethod(SetAttr)},
        {"MAP", iupCpiMethod(Map)},
    });
}

Ihandle* IupJoystick() { return IupCreate("joystick"); }

NQWnd* qdJoystickWidget(Ihandle* e)
{
    auto it = gRecords.find(e);
    return it == gRecords.end() ? nullptr : it->second->widget;
}
