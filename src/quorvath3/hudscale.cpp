/*
 * Picks the 3D field of view and the HUD design size from the screen size. FieldOfViewForAspect
 * interpolates linearly over kFieldOfViewPoints, which must stay sorted by rising aspect.
 * HUDDesignSizeFor looks up an exact user-interface size in kDesignRows and falls back on the
 * aspect. ComputeHUDScale joins the two: it stores the field of view and hands it to the
 * supervisor, then stores the design size in rHUDxscale and rHUDyscale.
 */
#include "quorvath3/hudscale.h"

#include "nq/supervisor/supervisor.h"
#include "quorvath3/clientconsole.h"
#include "quorvath3/fixedres.h"

namespace {

// The field of view falls linearly between these points.
struct FieldOfViewPoint {
    double aspect;
    double degrees;
};
constexpr FieldOfViewPoint kFieldOfViewPoints[] = {
    {4.0 / 3.0, 75}, {1.6, 65}, {5.0 / 3.0, 62}, {16.0 / 9.0, 60},
};

// One row per screen size with its design size.
struct DesignRow {
    int width, height;
    HUDDesignSize size;
};
constexpr DesignRow kDesignRows[] = {
    {800, 600, {640, 480}},
    {1024, 768, {700, 525}},  {1280, 960, {700, 525}},  {960, 600, {700, 525}},
    {1280, 1024, {700, 525}}, {800, 480, {700, 525}},   {1600, 1200, {700, 525}},
    {1280, 800, {720, 540}},  {1280, 768, {720, 540}},  {1280, 720, {720, 540}}, {1024, 600, {720, 540}},
    {1360, 768, {768, 576}},  {1366, 768, {768, 576}},  {1440, 900, {768, 576}},
    {1600, 900, {820, 615}},  {1680, 1050, {820, 615}},
    {1920, 1200, {900, 675}}, {1920, 1080, {900, 675}}, {2560, 1024, {900, 675}},
    {2560, 1600, {940, 705}},
};
constexpr HUDDesignSize kNarrowDesign = {700, 525};
constexpr HUDDesignSize kWideDesign = {768, 576};

}  // namespace

float FieldOfViewForAspect(double aspect)
{
    const FieldOfViewPoint* previous = &kFieldOfViewPoints[0];
    // Aspects at or below 4/3 stay at the first point's 75 degrees, and so does NaN, for which
    // every comparison is false.
    if (!(aspect > previous->aspect))  // also a NaN aspect
        return static_cast<float>(previous->degrees);
    // The first pass meets the first point again; it cannot match, because aspect is already above
    // it, so the division below never has a zero width.
    for (const FieldOfViewPoint& point : kFieldOfViewPoints) {
        if (aspect <= point.aspect) {
            // Example: aspect 1.7 lies between 5/3 and 16/9, so t = (1.7 - 1.6667) / (1.7778 -
            // 1.6667) = 0.3, and the result is 62 + 0.3 * (60 - 62) = 61.4 degrees.
            double t = (aspect - previous->aspect) / (point.aspect - previous->aspect);
            return static_cast<float>(previous->degrees + t * (point.degrees - previous->degrees));
        }
        previous = &point;
    }
    // Aspects wider than the last point stay at its 60 degrees.
    return static_cast<float>(previous->degrees);
}

HUDDesignSize HUDDesignSizeFor(float width, float height, double aspect)
{
    for (const DesignRow& row : kDesignRows)
        if (width == static_cast<float>(row.width) && height == static_cast<float>(row.height))
            return row.size;
    // A size missing from the table, such as 1024x576 with aspect 1.78, gets the wide design size
    // 768x576.
    return aspect <= 4.0 / 3.0 ? kNarrowDesign : kWideDesign;
}

void ComputeHUDScale()
{
    // The field of view follows the scene target's aspect, while the design size is looked up by
    // the user-interface screen's size.
    double aspect = static_cast<double>(GetSceneTargetWidth()) / GetSceneTargetHeight();
    ClientVariables& variables = GetClientVariableStorage();
    variables.fov = FieldOfViewForAspect(aspect);
    NQSupervisor* sv = CurrentSupervisor();
    // Without a supervisor the field of view is only stored.
    if (sv)
        sv->SetFieldOfView(variables.fov);
    float width = GetUIScreenWidth();
    // With this renderer capability the width is divided by three before the lookup, so a
    // 5760x1080 screen is looked up as 1920x1080.
    if (sv && sv->GetRendererCap7())
        width /= 3;
    HUDDesignSize size = HUDDesignSizeFor(width, GetUIScreenHeight(), aspect);
    variables.rHUDxscale = size.width;
    variables.rHUDyscale = size.height;
}
