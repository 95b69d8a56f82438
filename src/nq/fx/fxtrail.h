// Trail lines: `NQTrailLine`, the ribbon a trail emitter leaves behind a
// moving object. Point 0 is the newest and follows the emitter; every point
// ages, and the ribbon's half width, texture row and transparency follow
// each point's age. A point whose age reaches maxAge falls off the tail; the
// line deletes itself when its newest point does.
//
// Ownership: a trail outlives its emitter (it fades after the effect is
// gone), so no one owns a line but the trail-line registry, one ordered map
// for the program from line to emitter:
//
//   emitter creates line   -> entry (line, emitter), line posted to list 0
//   emitter deleted first  -> entry (line, null); the line ages out
//   line leaves its list   -> emitter (if any) forgets the line, entry gone
//   NQTrailLine::DeleteAll -> every line leaves and is deleted (level change)
//
// Game thread only; the registry has no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "nq/fx/nqtexturedline.h"

class FXMaterial;
class FXTrailEmitter;
class FXTrailLineHooks;

// Lines are made with new: a line deletes itself when it expires.
class NQTrailLine : public NQTexturedLine {
public:
    // capacity points (copied from points when it is not null), one in use.
    // A lifetime that is not above 0 is logged and taken as 1 s, so the
    // ageing and the texture rows never divide by zero.
    NQTrailLine(FXMaterial* material, const GVector* points, unsigned capacity, float widthInitial, float widthPeak,
                float widthFinal, float peakTime, float lifetime);
    // Leaves the registry (its emitter forgets it) and its post list.
    ~NQTrailLine() override;

    // A new line of the same material instance, capacity, widths and times,
    // with one point and time 0; not in the registry.
    NQObject* Clone() override;
    // Ages every point; cuts the tail at the first expired point, and
    // deletes the line when that is point 0.
    void Animate(float seconds) override;
    void Render(NQGL* gl, int pass) override;
    void AddPost(int kind) override;
    // Leaves the registry first: the emitter, if any, forgets the line.
    void RemovePost(int kind) override;

    // n limited to capacity; lays the texture coordinates when it changes.
    void SetPointCount(unsigned n);
    // Shifts every point and age one place to the tail (a full line loses
    // its oldest point), then point 0 = p with age 0.
    void AddPoint(const GVector& p);
    // Point 0 = p, age 0.
    void SetHead(const GVector& p);

    // Half width of the ribbon at a point of age a.
    float WidthAtAge(float a) const;

    // Removes and deletes every registered line; the registry ends empty.
    static void DeleteAll();
    // The registry: enters line with its emitter (a line already there keeps
    // its entry with the new emitter).
    static void Register(NQTrailLine* line, FXTrailEmitter* emitter);
    // The emitter of a registered line (null when it has none or is not
    // registered), whether the line is registered, and the number of lines.
    static FXTrailEmitter* EmitterOf(const NQTrailLine* line);
    static bool IsRegistered(const NQTrailLine* line);
    static size_t RegisteredCount();
    // The registered lines in registry order, a copy: stepping one of them
    // may delete it, and the others stay valid.
    static std::vector<NQTrailLine*> Registered();
    // The emitter is going first: the line's entry loses it.
    static void ForgetEmitter(NQTrailLine* line);

    float lifetime;
    float maxAge;
    float* ages;  // capacity ages in seconds, point 0 the newest
    float widthInitial, widthPeak, widthFinal, peakTime;
    float time;  // seconds since creation, the material's age
    FXMaterial* effectMaterial;
    float* colours;  // 2 x capacity RGBA, the draw record's colours

private:
    // Leaves the registry, telling the emitter.
    void Unregister();
};

// What trail emitters use of the trail lines (fxemitter.h): the real lines,
// posted to scene list 0 and entered in the registry. A line whose lifetime
// is not above 0, or whose widths or times are not finite, is refused with a
// log line when the effect is built (no line; the emitter only counts time).
FXTrailLineHooks* GetNQTrailLineHooks();
