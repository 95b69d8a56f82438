// Console variables: names bound to engine variables, set from text and saved
// as "set" lines of a console script.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Value types of a console variable.
enum ConsoleVariableType {
    kCVarInt = 0,      // int32_t
    kCVarFloat = 1,    // float
    kCVarDouble = 2,   // double
    kCVarString = 3,   // char[kCVarStringSize]
    kCVarUnsigned = 4, // uint32_t
};

constexpr size_t kCVarStringSize = 256;

// Flag bit 0: the variable is not saved.
constexpr uint32_t kCVarNoSave = 1;

struct ConsoleVariable;
using ConsoleVariableCallback = void (*)(ConsoleVariable* variable, const char* changeEvent);

struct ConsoleVariable {
    char* name;        // owned by the table
    void* value;       // the engine variable
    const char* changeEvent;
    ConsoleVariableCallback changeCallback;
    uint32_t flags;    // 8 bits used
    int type;
};

// Variables in the order they were added; no sorting, no duplicate check.
// Pointers from Find stay valid until the next Add or Remove.
class ConsoleVariableTable {
public:
    ConsoleVariableTable() = default;
    ~ConsoleVariableTable();
    ConsoleVariableTable(const ConsoleVariableTable&) = delete;
    ConsoleVariableTable& operator=(const ConsoleVariableTable&) = delete;

    // Nothing for a null name.
    void Add(const char* name, void* value, int type, ConsoleVariableCallback callback,
             const char* changeEvent, uint8_t flags);
    // First variable of exactly that name; null when none.
    ConsoleVariable* Find(const char* name);
    // 1 removed, 0 none of that name.
    int Remove(const char* name);
    // 1 set (the change callback has run), 0 unknown name or refused value.
    int SetFromString(const char* name, const char* text);
    // Writes the value as display text ("%d", "%f", "'%s'", "%u"), cut to
    // size - 1 characters; 0 for a null name, unknown name, null buf or size 0.
    int GetAsString(const char* name, char* buf, size_t size);
    // Appends "set" lines (mode 1 empties the file first); 0 when the file
    // cannot be opened, otherwise fclose's result (0 on success).
    int Save(const char* path, int mode);

    size_t Count() const { return variables_.size(); }

private:
    std::vector<ConsoleVariable> variables_;
};
