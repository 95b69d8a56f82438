// Trail lines and their registry (drawn in fxtrail.h).
//
// Ribbon of a trail, vertex pair 2i, 2i + 1 at point i (point 0 the head):
//
//     half width   from widthInitial to widthPeak over [0, peakTime], then
//                  to widthFinal at lifetime
//     texture      (0, age / lifetime) and (1, age / lifetime)
//     colour       the material's colour after pass 0 began; alpha
//                  age / peakTime while the point is younger than peakTime,
//                  and 0 at the head pair so the ribbon starts from nothing
//
// Each segment's side offset (segment x (eye - point), scaled to the half
// width of its first point) serves both its ends; inner pairs get the sum of
// two segments' offsets and are halved.
#include "nq/fx/fxtrail.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <map>

#include "nq/fx/fxemitter.h"
#include "nq/fx/fxmaterial.h"
#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/supermat.h"
#include "nq/supervisor/supervisor.h"

namespace {

// Ordered by address; game thread only.
std::map<NQTrailLine*, FXTrailEmitter*>& Registry()
{
    // Built on first use inside the function, so the map exists before any line registers,
    // whatever order globals are constructed in.
    static std::map<NQTrailLine*, FXTrailEmitter*> registry;
    return registry;
}

// Rejects NaN as well as zero, negative and infinite values, since NaN fails the comparison, and
// falls back to one second.
float CheckedLifetime(float lifetime)
{
    if (lifetime > 0.0f && std::isfinite(lifetime))
        return lifetime;
    LogOrPrintf("NQTrailLine: lifetime %g refused; 1 s used\n", double(lifetime));
    return 1.0f;
}

// Negative signed distance to the plane (a, b, c, d), so a point on the plane counts as in front.
bool BehindPlane(const float* plane, const GVector& p)
{
    return plane[0] * p.x + plane[1] * p.y + plane[2] * p.z + plane[3] < 0.0f;
}

// A segment is hidden only when both ends lie behind the same one of the six planes; ends behind
// different planes still count as visible.
bool SegmentHidden(const float (*frustum)[4], const GVector& a, const GVector& b)
{
    for (int i = 0; i < 6; ++i)
        if (BehindPlane(frustum[i], a) && BehindPlane(frustum[i], b))
            return true;
    return false;
}

// Writes (or adds to) the pair p - off, p + off.
void PutPair(float* v, const GVector& p, const GVector& off, bool add)
{
    // Offset subtracted for the left vertex and added for the right one, matching the 2i, 2i + 1
    // order of the strip.
    const float pair[6] = {p.x - off.x, p.y - off.y, p.z - off.z, p.x + off.x, p.y + off.y, p.z + off.z};
    for (int i = 0; i < 6; ++i)
        v[i] = add ? v[i] + pair[i] : pair[i];
}

void PutColourPair(float* out, const float* c, float alpha)
{
    // Both vertices of a point's pair take the same RGB from c, with the given alpha.
    for (int k = 0; k < 2; ++k, out += 4) {
        memcpy(out, c, 3 * sizeof(float));
        out[3] = alpha;
    }
}

// The record whose colour pass `index` draws with.
NQMaterial* PassRecord(FXMaterial* m, int index)
{
    // Falls back to the material's own record when it has no passes or the index is outside them.
    if (!m->passes.empty() && index >= 0 && index < m->PassCount())
        return m->passes[size_t(index)]->material;
    return m->material;
}

} // namespace

NQTrailLine::NQTrailLine(FXMaterial* material, const GVector* source, unsigned count, float wInitial, float wPeak,
                         float wFinal, float peak, float life)
    : NQTexturedLine(material ? material->GetMaterial() : nullptr, source, count, wInitial),
      lifetime(CheckedLifetime(life)), ages(nullptr), widthInitial(wInitial), widthPeak(wPeak), widthFinal(wFinal),
      peakTime(peak), time(0.0f), effectMaterial(material)
{
    // One age per point slot; zeroed so unused slots start at age 0.
    ages = static_cast<float*>(NQMalloc(size_t(capacity) * sizeof(float)));
    memset(ages, 0, size_t(capacity) * sizeof(float));
    // Eight floats per point: two RGBA colours, one for each edge vertex.
    colours = static_cast<float*>(NQMalloc(size_t(capacity) * 8 * sizeof(float)));
    memset(colours, 0, size_t(capacity) * 8 * sizeof(float));
    // Links the colour array into the strip record, which otherwise has no colours.
    primitive.data.strip.colour = colours;
    if (effectMaterial)
        effectMaterial->SetAge(0.0f);
    pointCount = 0;  // so that the next call lays one point
    SetPointCount(1);
    // Lets a point outlive lifetime by one capacity-th of it; e.g. lifetime 2 s and capacity 4
    // give maxAge 2.5 s.
    maxAge = lifetime + lifetime / float(capacity);
}

NQTrailLine::~NQTrailLine()
{
    Unregister();
    NQFree(ages);
    NQFree(colours);
}

NQObject* NQTrailLine::Clone()
{
    FXMaterial* material = effectMaterial ? effectMaterial->Instance() : nullptr;
    // Passes a null source, so the copy starts with one zeroed point and time 0 rather than this
    // line's points.
    return new NQTrailLine(material, nullptr, capacity, widthInitial, widthPeak, widthFinal, peakTime, lifetime);
}

void NQTrailLine::SetPointCount(unsigned n)
{
    // Requests past capacity are clamped, so AddPoint on a full line keeps the count unchanged.
    if (n > capacity)
        n = capacity;
    // An unchanged count returns early, leaving the texture coordinates as they are.
    if (n == pointCount)
        return;
    pointCount = n;
    LayTexCoords();
}

void NQTrailLine::AddPoint(const GVector& p)
{
    // The count grows first so the shift below covers the new slot; e.g. capacity 3 with 2 points
    // moves 2 entries into slots 1 and 2, and with 3 points the oldest is dropped.
    SetPointCount(pointCount + 1);
    if (pointCount > 1) {
        memmove(points + 1, points, size_t(pointCount - 1) * sizeof(GVector));
        memmove(ages + 1, ages, size_t(pointCount - 1) * sizeof(float));
    }
    points[0] = p;
    ages[0] = 0.0f;
}

void NQTrailLine::SetHead(const GVector& p)
{
    points[0] = p;
    ages[0] = 0.0f;
}

void NQTrailLine::Animate(float seconds)
{
    time += seconds;
    for (uint32_t i = 0; i < pointCount; ++i) {
        ages[i] += seconds;
        // The negated test also treats a NaN age as expired.
        if (!(ages[i] < maxAge)) {
            // Keeps the points before the first expired one; older points need no further ageing.
            SetPointCount(i);
            if (i == 0) {
                RemovePost(NQPOST_SCENE_EFFECT);
                // Point 0 expired, so nothing is left to draw; the line leaves its list and the
                // registry, then deletes itself, and the return below must not touch any member.
                delete this;
            }
            return;
        }
    }
}

float NQTrailLine::WidthAtAge(float a) const
{
    // Rising part; e.g. widths 1 to 3 with peak 0.5 give 2 at age 0.25.
    if (peakTime > a)
        return a * (widthPeak - widthInitial) / peakTime + widthInitial;
    float span = lifetime - peakTime;
    if (!(span > 0.0f))  // peak at or after the end of life: the peak width holds
        return widthPeak;
    // Falling part; e.g. peak width 3, final 0, peak 0.5, lifetime 2 give 1.5 at age 1.25.
    return (a - peakTime) / span * (widthFinal - widthPeak) + widthPeak;
}

void NQTrailLine::Render(NQGL* gl, int pass)
{
    // Unblended materials draw only in pass 0 and blended ones only in the other passes; a line
    // without either material draws nothing.
    if (!primitive.material || !effectMaterial ||
        ((primitive.material->flags & NQMAT_BLENDED) != 0) == (pass == 0))
        return;
    // Pair 0 is accumulated into by the first PutPair (add true), so it has to start at zero.
    memset(positions, 0, 6 * sizeof(float));
    GVector eye = {0, 0, 0};
    gl->GetCamera(2, &eye, nullptr, nullptr);

    effectMaterial->SetAge(time);
    primitive.material = effectMaterial->GetMaterial();
    if (!primitive.material)
        return;
    const int kind = gl->GetState(NQGL_STATE_RENDER_MODE);
    float c[4] = {1, 1, 1, 1};
    // Opens pass 0 only to read the diffuse colour that pass sets up, then closes it before any
    // drawing.
    if (effectMaterial->BeginPass(gl, 0, kind, false)) {
        if (NQMaterial* record = PassRecord(effectMaterial, 0))
            memcpy(c, record->diffuse, sizeof c);
        effectMaterial->EndPass(gl, kind);
    }
    if (pointCount < 2)
        return;

    NQSupervisor* sv = CurrentSupervisor();
    bool visible = false;
    for (uint32_t i = 0; i + 1 < pointCount; ++i) {
        const GVector& p = points[i];
        const GVector& q = points[i + 1];
        GVector off = Cross(q - p, eye - p);
        const float len2 = Dot(off, off);
        // A near-degenerate segment, along the view ray or of zero length, gets no side offset
        // instead of dividing by a tiny length.
        off = len2 <= 1e-6f ? GVector{0, 0, 0} : off * (WidthAtAge(ages[i]) / std::sqrt(len2));
        PutPair(positions + 6 * i, p, off, true);
        // The next pair is overwritten here and then added to by the following segment, so each
        // inner pair ends as the sum of two offsets.
        PutPair(positions + 6 * (i + 1), q, off, false);
        for (uint32_t j = i; j <= i + 1; ++j) {
            // E.g. age 0.5 s with lifetime 2 s gives texture row 0.25.
            const float v = ages[j] / lifetime;
            float* t = texCoords + 4 * j;
            t[0] = 0.0f, t[1] = v, t[2] = 1.0f, t[3] = v;
            // Young points fade in over peakTime; e.g. age 0.1 with peak 0.4 gives alpha 0.25, and
            // older points take the pass colour's alpha.
            PutColourPair(colours + 8 * j, c, ages[j] < peakTime ? ages[j] / peakTime : c[3]);
        }
        // Without a supervisor there is no frustum, so every segment counts as visible.
        if (!sv || !SegmentHidden(sv->m_frustum, p, q))
            visible = true;
    }
    if (!visible)
        return;
    PutColourPair(colours, c, 0.0f);
    // Only inner pairs hold two offsets; the head and tail pairs are left as they are.
    for (uint32_t i = 1; i + 1 < pointCount; ++i)
        for (int k = 0; k < 6; ++k)
            positions[6 * i + k] *= 0.5f;
    primitive.count = int(2 * pointCount);
    // Draws once for each pass the material agrees to begin.
    for (int i = 0; effectMaterial->BeginPass(gl, i, kind, false); ++i) {
        gl->DrawPrimitive(&primitive, 0);
        effectMaterial->EndPass(gl, kind);
    }
}

void NQTrailLine::AddPost(int kind)
{
    NQObject::AddPost(kind);
}

void NQTrailLine::RemovePost(int kind)
{
    Unregister();
    // The list is left only when the line is posted, while the registry entry goes in either case.
    if (m_post != -1)
        NQObject::RemovePost(kind);
}

void NQTrailLine::Unregister()
{
    auto& registry = Registry();
    auto it = registry.find(this);
    if (it == registry.end())
        return;
    FXTrailEmitter* emitter = it->second;
    // The entry is erased before the emitter is told, so a second call finds nothing and returns
    // at once.
    registry.erase(it);
    if (emitter)
        emitter->DetachLine(this);
}

// ---------------------------------------------------------------------------
// Registry

void NQTrailLine::DeleteAll()
{
    auto& registry = Registry();
    while (!registry.empty()) {
        // Takes begin() again each round: RemovePost erases the entry, so the loop moves on, and
        // the destructor then finds nothing left to unregister.
        NQTrailLine* line = registry.begin()->first;
        line->RemovePost(NQPOST_SCENE_EFFECT);
        delete line;
    }
}

void NQTrailLine::Register(NQTrailLine* line, FXTrailEmitter* emitter)
{
    if (line)
        Registry()[line] = emitter;
}

FXTrailEmitter* NQTrailLine::EmitterOf(const NQTrailLine* line)
{
    // The const_cast is needed only to match the map's key type; the lookup changes nothing.
    auto it = Registry().find(const_cast<NQTrailLine*>(line));
    return it == Registry().end() ? nullptr : it->second;
}

bool NQTrailLine::IsRegistered(const NQTrailLine* line)
{
    return Registry().count(const_cast<NQTrailLine*>(line)) != 0;
}

size_t NQTrailLine::RegisteredCount()
{
    return Registry().size();
}

std::vector<NQTrailLine*> NQTrailLine::Registered()
{
    std::vector<NQTrailLine*> lines;
    lines.reserve(Registry().size());
    for (const auto& entry : Registry())
        lines.push_back(entry.first);
    return lines;
}

void NQTrailLine::ForgetEmitter(NQTrailLine* line)
{
    auto it = Registry().find(line);
    // The entry stays with a null emitter, so DeleteAll can still reach the line and the line
    // still ages out.
    if (it != Registry().end())
        it->second = nullptr;
}

// ---------------------------------------------------------------------------
// The trail emitters' view of the lines

namespace {

bool Finite(std::initializer_list<float> values)
{
    for (float v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

class TrailLineHooks : public FXTrailLineHooks {
public:
    NQTrailLine* CreateLine(FXTrailEmitter* emitter, FXMaterial* material, int capacity, float widthInitial,
                            float widthPeak, float widthFinal, float peakTime, float lifetime) override
    {
        // The negated lifetime test also refuses NaN; unlike the constructor, which substitutes
        // one second, the hooks refuse the line outright.
        if (capacity < 1 || !(lifetime > 0.0f) ||
            !Finite({widthInitial, widthPeak, widthFinal, peakTime, lifetime})) {
            LogOrPrintf("Trail line refused: %d points, lifetime %g, peak time %g and widths %g %g %g must be "
                        "finite with at least one point and a lifetime above 0\n",
                        capacity, double(lifetime), double(peakTime), double(widthInitial), double(widthPeak),
                        double(widthFinal));
            return nullptr;
        }
        auto* line = new NQTrailLine(material, nullptr, unsigned(capacity), widthInitial, widthPeak, widthFinal,
                                     peakTime, lifetime);
        // Registers before posting, so the line is in the registry by the time it is in a list.
        Enter(line, emitter);
        return line;
    }
    NQTrailLine* CloneLine(NQTrailLine* line, FXTrailEmitter* emitter) override
    {
        // Clone returns a line outside the registry; Enter registers it under the given emitter
        // and posts it.
        auto* copy = line ? static_cast<NQTrailLine*>(line->Clone()) : nullptr;
        if (copy)
            Enter(copy, emitter);
        return copy;
    }
    void SetHead(NQTrailLine* line, const GVector& position) override { line->SetHead(position); }
    void AddPoint(NQTrailLine* line, const GVector& position) override { line->AddPoint(position); }
    void ForgetEmitter(NQTrailLine* line) override { NQTrailLine::ForgetEmitter(line); }

private:
    static void Enter(NQTrailLine* line, FXTrailEmitter* emitter)
    {
        NQTrailLine::Register(line, emitter);
        line->AddPost(NQPOST_SCENE_EFFECT);
    }
};

// One shared instance, whose address is handed to every trail emitter.
TrailLineHooks g_trailLineHooks;

} // namespace

FXTrailLineHooks* GetNQTrailLineHooks()
{
    return &g_trailLineHooks;
}
