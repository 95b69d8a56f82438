// File-system helpers and the process-wide store of named in-memory text files.
// Every memory-file operation is serialised by one mutex, so any thread may
// use them.
#pragma once

#include <cstdarg>

struct MemFile;

class EnumerateFilesCallbackIF {
public:
    virtual ~EnumerateFilesCallbackIF() = default;
    virtual void OnFile(const char* name, int kind, const char* path) = 0;      // kind 2
    virtual void OnDirectory(const char* name, int kind, const char* path) = 0; // kind 1
};

// Memory files first, then the directory's own entries; 1 when the directory
// cannot be opened, 2 after a listing.
int EnumerateFiles(const char* path, EnumerateFilesCallbackIF* callback);
int MakeDir(const char* path);
void MakeParentDirs(const char* path);
int RenameFile(const char* from, const char* to);
int RemoveFile(const char* path);
int FileExists(const char* path);
int IsDirectory(const char* path);
int IsNotDirectory(const char* path);

MemFile* MemFileOpen(const char* name, const char* mode);
int MemFileClose(MemFile* file);
unsigned long MemFilePuts(MemFile* file, const char* text);
int MemFileVPrintf(MemFile* file, const char* format, va_list args);
int MemFilePrintf(MemFile* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
long MemFileAppend(const char* name, const char* text);
int MemFileVAppendf(const char* name, const char* format, va_list args);
int MemFileAppendf(const char* name, const char* format, ...) __attribute__((format(printf, 2, 3)));
int MemFileAppendTimedf(const char* name, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The store's own text; valid until the file is next written to or deleted.
const char* MemFileGetContents(const char* name);
int MemFileDelete(const char* name);
void MemFileDeleteByPrefix(const char* prefix);
int MemFileEnumerate(const char* path, EnumerateFilesCallbackIF* callback);
