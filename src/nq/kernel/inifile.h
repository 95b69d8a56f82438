// INI settings files ("config.ini" and friends): the settings service that the
// engine and its driver plug-ins read and write keys through.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>

// Settings service lent to driver plug-ins; the slot order is part of the
// plug-in interface.
class NQIniFuncsIF {
public:
    virtual ~NQIniFuncsIF() = default;
    // Stores the key's value, or the default, cut to size - 1 characters and
    // terminated; returns the number of characters stored. Returns 0 and leaves
    // the buffer alone when any pointer is null or size is 0.
    virtual int GetString(const char* section, const char* key, const char* defaultText,
                          char* buffer, unsigned size, const char* file) = 0;
    virtual int GetInt(const char* section, const char* key, int defaultValue, const char* file) = 0;
    // 1 written, 0 failed (the file then keeps its old content).
    virtual int WriteString(const char* section, const char* key, const char* value, const char* file) = 0;
    virtual int WriteInt(const char* section, const char* key, int value, const char* file) = 0;
};

// The one implementation: reads through the resource-file layer (so an archive
// entry of that name wins over the disk), writes the disk file only.
class NQIniFuncs : public NQIniFuncsIF {
public:
    int GetString(const char* section, const char* key, const char* defaultText,
                  char* buffer, unsigned size, const char* file) override;
    int GetInt(const char* section, const char* key, int defaultValue, const char* file) override;
    int WriteString(const char* section, const char* key, const char* value, const char* file) override;
    int WriteInt(const char* section, const char* key, int value, const char* file) override;
};

// The keys of one section of a settings file, read in one open and scan of
// the file: for a caller that reads many keys of a section, instead of one
// scan per key. Each read gives what NQIniFuncs gives for the same section,
// key and file as long as the file is not changed in between.
class IniSection {
public:
    // Reads the first occurrence of section in file through the resource-file
    // layer; a file or section that is missing holds no keys.
    IniSection(const char* section, const char* file);
    // As NQIniFuncs::GetString and GetInt with the section and file given
    // above; a null section or file makes both return 0, as there.
    int GetString(const char* key, const char* defaultText, char* buffer, unsigned size) const;
    int GetInt(const char* key, int defaultValue) const;

private:
    bool readable;
    // The value of each key's first line; empty reads as the default.
    std::map<std::string, std::string, std::less<>> values;
};

// The process-wide settings service, made before main and never destroyed.
NQIniFuncsIF* GetNQIniFuncs();

// Removes leading spaces within the first `length` characters, moving the rest
// to the front, and terminates the result there.
void TrimLeft(char* buffer, size_t length);
// Removes trailing spaces, carriage returns and line feeds in place.
void TrimRight(char* text);
