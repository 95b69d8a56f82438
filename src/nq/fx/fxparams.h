// Reading the parameters of a typed object of the effects database as the
// particle groups, emitters and effect instances use them, and the two
// client values they read every frame.
//
// A number parameter is read as fxnumber.h says (the leading decimal
// number, 0 without one); an absent parameter takes the caller's default.
#pragma once

#include <cstdint>

#include "nq/fx/fxnumber.h"
#include "nq/utils/gvector.h"

class FXInfoObject;

// The parameter's number, or fallback when the object or parameter is absent.
float FXParamFloat(const FXInfoObject* obj, const char* name, float fallback);
int FXParamInt(const FXInfoObject* obj, const char* name, int fallback);
// "true" or an integer above 0.
bool FXParamFlag(const FXInfoObject* obj, const char* name);
// Three numbers separated by blanks (ParseGVector); fallback when absent.
// The parts may be "nan" or "inf": check the result with FXFinite.
GVector FXParamVector(const FXInfoObject* obj, const char* name, const GVector& fallback);
inline bool FXFinite(const GVector& v)
{
    return FXFinite(&v.x, 3);
}
// The parameter's text or null.
const char* FXParamText(const FXInfoObject* obj, const char* name);
// The object's name for log lines ("(unnamed)" when it has none).
const char* FXObjectLabel(const FXInfoObject* obj);

// The client's effects quality (console variable "rDoEffects", 0 to 3,
// default 3). The client registers the variable over this value.
extern int32_t rDoEffects;
// The stamp of the present frame: the client game clock's elapsed
// milliseconds, 0 while there is no clock.
int32_t FXFrameStamp();
