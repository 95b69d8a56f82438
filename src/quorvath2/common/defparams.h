// The parameters of one item or add-on definition, shared between the
// definition and everything built from it.
//
// A definition's key/value table is frozen once the definition takes it over:
// a redefinition installs a new table instead of changing the old one, and a
// clear drops the definition's reference only. Items and add-ons hold the
// table they last read, so the texts they point at stay valid for as long as
// they live, whatever happens to the definition.
#pragma once

#include <cstdint>
#include <memory>

class ParameterTable;

class DefParams {
public:
    DefParams() = default;

    // Moves the pairs of `table` into a new shared table; `table` is left
    // empty.
    static DefParams Take(ParameterTable& table);

    bool Empty() const { return !table_; }
    const ParameterTable* Table() const { return table_.get(); }
    // Two handles share one table.
    bool SameTable(const DefParams& other) const { return table_ == other.table_; }

    // The value text for `key`, or null (no table, no such key). The text
    // lives as long as any handle to this table.
    const char* Get(const char* key) const;
    // The value by the definition reading rules (paramread.h): strtol /
    // strtoul (base 10) or strtod; `fallback` when the key is missing or its
    // text does not begin with a number.
    long GetInt(const char* key, long fallback) const;
    unsigned long GetUInt(const char* key, unsigned long fallback) const;
    float GetFloat(const char* key, float fallback) const;

private:
    std::shared_ptr<const ParameterTable> table_;
};

// Truncates toward zero into the int32 range: values beyond it saturate,
// NaN gives 0. Counts read from scripts and add-ons pass through it so that
// a wild value never reaches an undefined conversion.
int32_t TruncateToInt32(double value);
