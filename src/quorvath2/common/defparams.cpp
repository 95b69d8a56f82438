// Shared definition parameters, read with the rules of every definition
// reader (paramread.h).
#include "quorvath2/common/defparams.h"

#include <cmath>

#include "quorvath2/oe/paramtable.h"
#include "quorvath2/oeobjects/paramread.h"

DefParams DefParams::Take(ParameterTable& table)
{
    // Each Take makes a fresh table, never shared with an earlier handle; it is held as const, so
    // no handle can change it later.
    auto owned = std::make_shared<ParameterTable>();
    *owned = table;
    DefParams params;
    params.table_ = std::move(owned);
    return params;
}

const char* DefParams::Get(const char* key) const
{
    // A default-constructed handle has no table, so Get gives null and the numeric getters give
    // their fallback.
    return table_ ? ParamText(*table_, key) : nullptr;
}

long DefParams::GetInt(const char* key, long fallback) const
{
    return table_ ? ParamInt(*table_, key, fallback) : fallback;
}

unsigned long DefParams::GetUInt(const char* key, unsigned long fallback) const
{
    return table_ ? ParamUnsigned(*table_, key, fallback) : fallback;
}

float DefParams::GetFloat(const char* key, float fallback) const
{
    return table_ ? ParamFloat(*table_, key, fallback) : fallback;
}

int32_t TruncateToInt32(double value)
{
    // NaN is checked first, because every comparison below is false for NaN.
    if (std::isnan(value))
        return 0;
    // Both bounds are exact doubles: 3e9 gives INT32_MAX, -3e9 gives INT32_MIN, and -3.9 truncates
    // to -3.
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}
