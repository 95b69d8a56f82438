// Shared definition parameters and the number rules every definition reader
// uses: a key is matched exactly, numbers come from the C library's
// conversions, and text that does not begin with a number gives the default.
#include "quorvath2/common/defparams.h"

#include <cmath>
#include <cstdlib>

#include "quorvath2/oe/paramtable.h"

DefParams DefParams::Take(ParameterTable& table)
{
    auto owned = std::make_shared<ParameterTable>();
    *owned = table;
    DefParams params;
    params.table_ = std::move(owned);
    return params;
}

const char* DefParams::Get(const char* key) const
{
    return table_ ? table_->GetParameter(key) : nullptr;
}

long DefParams::GetInt(const char* key, long fallback) const
{
    const char* text = Get(key);
    if (!text)
        return fallback;
    char* end = nullptr;
    long value = strtol(text, &end, 10);
    return end == text ? fallback : value;
}

unsigned long DefParams::GetUInt(const char* key, unsigned long fallback) const
{
    const char* text = Get(key);
    if (!text)
        return fallback;
    char* end = nullptr;
    unsigned long value = strtoul(text, &end, 10);
    return end == text ? fallback : value;
}

double DefParams::GetFloat(const char* key, double fallback) const
{
    const char* text = Get(key);
    if (!text)
        return fallback;
    char* end = nullptr;
    double value = strtod(text, &end);
    return end == text ? fallback : value;
}

int32_t TruncateToInt32(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}
