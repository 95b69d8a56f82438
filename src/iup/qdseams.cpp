// Stand-ins for the pieces the UI driver uses before they exist (see
// qdseams.h).
#include "iup/qdseams.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "iup/icpi.h"
#include "nq/nqiface/nqwndmanager.h"
#include "iup/qd.h"
#include "iup/qdwidgets.h"

// ---- Widgets ----------------------------------------------------------------------

namespace {

enum class PropKind { Int, Float, String, Color, Vector3 };

PropKind KindOf(int code)
{
    switch (code) {
    case PROP_TEXT: case PROP_VALUE: case PROP_FONT: case PROP_SOUND: case PROP_ADD_ITEM:
        return PropKind::String;
    case PROP_FONTSIZE: case PROP_SCROLLBAR_WIDTH:
        return PropKind::Float;
    case PROP_FORECOLOR: case PROP_BACKCOLOR: case PROP_HOVER_COLOR: case PROP_UNDERLINE_COLOR:
        return PropKind::Color;
    case PROP_3D_OFFSET:
        return PropKind::Vector3;
    default:
        if ((code >= PROP_IMAGE && code <= PROP_IMAGE_CHECKED_DISABLED) ||
            (code >= PROP_PART_IMAGE && code <= PROP_PART_IMAGE_LAST))
            return PropKind::String;
        return PropKind::Int;
    }
}

std::string Floats(const float* f, int n)
{
    std::string text;
    char buffer[32];
    for (int i = 0; i < n; ++i) {
        snprintf(buffer, sizeof buffer, i ? " %g" : "%g", f[i]);
        text += buffer;
    }
    return text;
}

}  // namespace

QDWidget::QDWidget(QDWidgetClass cls, CmdTarget* owner, NQWnd* parent)
    : NQWnd(owner, parent), m_class(cls), m_insets{0, 0, 0, 0}
{
}

void QDWidget::SetProperty(int code, const void* value)
{
    NQWnd::SetProperty(code, value);
    if (!value)
        return;
    if (code == PROP_ROW_WIDGET) {
        m_items.emplace_back("row");
        return;
    }
    switch (KindOf(code)) {
    case PropKind::String: {
        const char* text = *static_cast<const char* const*>(value);
        if (code == PROP_ADD_ITEM)
            m_items.emplace_back(text ? text : "");
        m_props[code] = text ? text : "";
        break;
    }
    case PropKind::Float:
        m_props[code] = Floats(static_cast<const float*>(value), 1);
        break;
    case PropKind::Color: {
        const float* f = static_cast<const WndFloats*>(value)->values;
        m_records[code].assign(f, f + 4);
        m_props[code] = Floats(f, 4);
        break;
    }
    case PropKind::Vector3:
        m_props[code] = Floats(static_cast<const float*>(value), 3);
        break;
    case PropKind::Int:
        if (code == PROP_CLEAR_ITEMS)
            m_items.clear();
        if (code == PROP_SELECTED)
            m_selected.push_back(*static_cast<const int32_t*>(value));
        m_props[code] = std::to_string(*static_cast<const int32_t*>(value));
        break;
    }
}

int QDWidget::GetProperty(int code, void* out)
{
    auto record = m_records.find(code);
    if (record != m_records.end() && out) {
        memcpy(static_cast<WndFloats*>(out)->values, record->second.data(), 4 * sizeof(float));
        return PT_RECORD;
    }
    if (KindOf(code) == PropKind::Color && out) {
        float* v = static_cast<WndFloats*>(out)->values;
        v[0] = v[1] = v[2] = v[3] = 1.0f;
        return PT_RECORD;
    }
    return NQWnd::GetProperty(code, out);
}

std::string QDWidget::Property(int code) const
{
    auto it = m_props.find(code);
    return it == m_props.end() ? std::string() : it->second;
}

void QDWidget::Set(QDSetter setter, std::initializer_list<double> values)
{
    Record(setter, std::vector<double>(values));
}

void QDWidget::Set(QDSetter setter, const float* values, int count)
{
    Record(setter, std::vector<double>(values, values + count));
}

void QDWidget::Record(QDSetter setter, std::vector<double> values)
{
    std::string text;
    char buffer[32];
    for (size_t i = 0; i < values.size(); ++i) {
        snprintf(buffer, sizeof buffer, i ? " %g" : "%g", values[i]);
        text += buffer;
    }
    m_setters[setter] = text;
    m_setvalues[setter] = std::move(values);
}

void QDWidget::SetText(QDSetter setter, const char* text)
{
    m_setvalues.erase(setter);
    m_setters[setter] = text ? text : "";
}

std::string QDWidget::Setter(QDSetter setter) const
{
    auto it = m_setters.find(setter);
    return it == m_setters.end() ? std::string() : it->second;
}

const std::vector<double>* QDWidget::Values(QDSetter setter) const
{
    auto it = m_setvalues.find(setter);
    return it == m_setvalues.end() ? nullptr : &it->second;
}

// ---- Later driver parts and the client ----------------------------------------------

// The client's display size class; this weak stand-in serves programs
// without the client (the driver's tests), and the client's own definition
// replaces it when linked.
__attribute__((weak)) int GetDisplaySizeClass() { return 5; }

// The client's last pointer position; these weak stand-ins (the top-left
// corner) serve programs without the client's window-event routing.
__attribute__((weak)) float GetMouseX() { return 0; }
__attribute__((weak)) float GetMouseY() { return 0; }

// The client's immediate-mode drawing; these weak stand-ins draw nothing
// in programs without the client.
__attribute__((weak)) void SetImmediateColor(float, float, float, float) {}
__attribute__((weak)) void DrawImmediateTriangle(NQGL*, int, int, int, int, int, int) {}
__attribute__((weak)) void DrawImmediateRect(NQGL*, int, int, int, int) {}
__attribute__((weak)) void DrawImmediateLine(NQGL*, int, int, int, int) {}
