/*
 * Reads typed parameters of an effects-database object. The fallback is returned only when the
 * object is null or has no such parameter; a present value with no number reads 0 through
 * FXLeadingFloat and FXLeadingInt.
 */
#include "nq/fx/fxparams.h"

#include <cstring>

#include "nq/fx/fxinfo.h"
#include "nq/kernel/clock.h"

int32_t rDoEffects = 3;

const char* FXParamText(const FXInfoObject* obj, const char* name)
{
    return obj ? obj->GetParam(name) : nullptr;
}

float FXParamFloat(const FXInfoObject* obj, const char* name, float fallback)
{
    const char* value = FXParamText(obj, name);
    return value ? FXLeadingFloat(value) : fallback;
}

int FXParamInt(const FXInfoObject* obj, const char* name, int fallback)
{
    const char* value = FXParamText(obj, name);
    return value ? FXLeadingInt(value) : fallback;
}

bool FXParamFlag(const FXInfoObject* obj, const char* name)
{
    const char* value = FXParamText(obj, name);
    // Only the exact text "true" or a positive leading integer counts: "1" is true, while "TRUE"
    // and "0" are false.
    return value && (strcmp(value, "true") == 0 || FXLeadingInt(value) > 0);
}

GVector FXParamVector(const FXInfoObject* obj, const char* name, const GVector& fallback)
{
    const char* value = FXParamText(obj, name);
    if (!value)
        return fallback;
    // ParseGVector accepts "nan" and "inf", so callers check the result with FXFinite.
    GVector v;
    ParseGVector(&v, value);
    return v;
}

const char* FXObjectLabel(const FXInfoObject* obj)
{
    return obj && obj->name ? obj->name : "(unnamed)";
}

int32_t FXFrameStamp()
{
    GameClock* clock = GetCurrentGameClock();
    // Without a current game clock the stamp is 0.
    return clock ? clock->elapsed : 0;
}
