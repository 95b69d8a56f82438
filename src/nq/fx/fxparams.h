// Reading the parameters of a typed object of the effects database as the
// particle groups, emitters and effect instances use them, and the two
// client values they read every frame.
//
// A number parameter is the leading decimal number of its value string
// (optional blanks, sign, digits, fraction, exponent); a value without one
// reads as 0, and so does a number too large for a float. An absent
// parameter takes the caller's default.
#pragma once

#include <cstdint>

#include "nq/utils/gvector.h"

class FXInfoObject;

// The leading decimal number of text, 0 when there is none (or text is null).
float FXLeadingFloat(const char* text);
int FXLeadingInt(const char* text);

// The parameter's number, or fallback when the object or parameter is absent.
float FXParamFloat(const FXInfoObject* obj, const char* name, float fallback);
int FXParamInt(const FXInfoObject* obj, const char* name, int fallback);
// "true" or an integer above 0.
bool FXParamFlag(const FXInfoObject* obj, const char* name);
// Three numbers separated by blanks (ParseGVector); fallback when absent.
GVector FXParamVector(const FXInfoObject* obj, const char* name, const GVector& fallback);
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
